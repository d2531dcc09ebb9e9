#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "numbering/numbering_pass.h"
#include "numbering/overlay_file_system.h"
#include "platform/files.h"
#include "support/process_state.h"

namespace {

class NullLabel final : public pn::platform::StatusLabel {
 public:
  void SetText(const std::string&) override {}
};

// A fresh folder of count empty files whose dates run out of name order.
std::string MakeFolder(long count) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pn-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::abort();
  }
  char path[4096];
  for (long i = 0; i < count; ++i) {
    std::snprintf(path, sizeof path, "%s/picture %06ld.jpg", pattern.c_str(), i);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    const time_t written = 1244128475 + static_cast<time_t>((i * 7919) % count) * 60;
    const timespec times[2] = {{written, 0}, {written, 0}};
    ::futimens(fd, times);
    ::close(fd);
  }
  return pattern;
}

// One whole pass with the debug log on, as the programs run it; the folder is made afresh
// outside the timing before every pass.
void NumberingPass(benchmark::State& state, const char* orderName, bool dryRun) {
  const long count = state.range(0);
  const std::string logFolder = MakeFolder(0);
  pn::State().DebugLogEnabled = !dryRun;
  pn::State().LogFileName = logFolder + "/bench.log";
  NullLabel label;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string folder = MakeFolder(count);
    ::unlink(pn::State().LogFileName.c_str());
    pn::OverlayFileSystem overlay(pn::platform::NativeFileSystem());
    if (dryRun) {
      pn::platform::InstallFileSystem(&overlay);
    }
    state.ResumeTiming();
    pn::RunNumberingPass(folder, orderName, label, true);
    state.PauseTiming();
    pn::platform::InstallFileSystem(nullptr);
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(logFolder);
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK_CAPTURE(NumberingPass, ByName, "Name", false)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(NumberingPass, ByDate, "Date", false)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(NumberingPass, DryRunByName, "Name", true)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
