// `prefixnum` with a switch the tool itself never has: run as
//
//   record_cost [--no-record | --no-record-writes] ARGS...
//
// it runs `prefixnum ARGS...` in process, with --no-record keeping no record of the pass's
// renames, with --no-record-writes making the record as always but writing it nowhere, and
// prints to standard error the pass's wall time and the process's peak resident memory.
// compare_record.sh runs the three side by side to tell what the record costs.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/prefixnum.h"
#include "support/process_state.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  if (arguments.size() > 1 && arguments[1] == "--no-record") {
    pn::State().RecordPasses = false;
    arguments.erase(arguments.begin() + 1);
  } else if (arguments.size() > 1 && arguments[1] == "--no-record-writes") {
    pn::State().WritePassRecords = false;
    arguments.erase(arguments.begin() + 1);
  }
  const auto start = std::chrono::steady_clock::now();
  const int code = pn::cli::RunPrefixNum(arguments);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr, "record_cost: %.3f s, peak %ld KiB\n", took.count(), usage.ru_maxrss);
  return code;
}
