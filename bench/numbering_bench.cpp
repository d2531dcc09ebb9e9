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
#include "numbering/pass_session.h"
#include "platform/files.h"
#include "platform/paths.h"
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

// A state folder of the benchmark's own (XDG_STATE_HOME), so the journal of its passes never
// lands in the user's; with blocked, XDG_STATE_HOME names a plain file and no journal can be
// kept.
class ScopedStateHome {
 public:
  explicit ScopedStateHome(bool blocked = false) : home_(MakeFolder(0)) {
    const std::string file = home_ + "/file";
    ::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0600));
    ::setenv("XDG_STATE_HOME", blocked ? file.c_str() : home_.c_str(), 1);
  }
  ~ScopedStateHome() {
    ::unsetenv("XDG_STATE_HOME");
    std::filesystem::remove_all(home_);
  }
  ScopedStateHome(const ScopedStateHome&) = delete;
  ScopedStateHome& operator=(const ScopedStateHome&) = delete;

 private:
  std::string home_;
};

// One whole pass with the debug log on, as the programs run it; the folder is made afresh
// outside the timing before every pass.
void NumberingPass(benchmark::State& state, const char* orderName, bool dryRun) {
  const long count = state.range(0);
  const ScopedStateHome home;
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

// The size of the one record in the state folder, 0 when there is none.
double RecordBytes() {
  std::error_code none;
  for (const auto& entry : std::filesystem::directory_iterator(pn::platform::StateFolder(), none)) {
    if (entry.path().extension() == ".journal") {
      return static_cast<double>(entry.file_size());
    }
  }
  return 0;
}

// A pass by name with the journal kept in a fresh state folder, or with the state folder
// unwritable (XDG_STATE_HOME under a plain file), so the pass runs without one.
void PassWithJournal(benchmark::State& state, bool journal) {
  const long count = state.range(0);
  const ScopedStateHome home(!journal);
  pn::State().DebugLogEnabled = false;
  NullLabel label;
  double recordBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string folder = MakeFolder(count);
    state.ResumeTiming();
    pn::RunNumberingPass(folder, "Name", label, true);
    state.PauseTiming();
    recordBytes = RecordBytes();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
  state.counters["record_bytes"] = recordBytes;
  state.SetItemsProcessed(state.iterations() * count);
}

// Undoing a whole pass by name; the pass itself is outside the timing.
void UndoPass(benchmark::State& state) {
  const long count = state.range(0);
  const ScopedStateHome home;
  pn::State().DebugLogEnabled = false;
  NullLabel label;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string folder = MakeFolder(count);
    pn::RunNumberingPass(folder, "Name", label, true);
    state.ResumeTiming();
    pn::UndoLastPass(folder, label);
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK_CAPTURE(PassWithJournal, Journal, true)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(PassWithJournal, NoJournal, false)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(UndoPass)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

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
