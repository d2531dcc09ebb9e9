#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>

#include "platform/state_files.h"
#include "testsupport/temp_folder.h"

namespace pn::platform {
namespace {

// POSIX signals and pipes: Windows has neither a hang-up signal nor SIGPIPE, and its console
// stops are the platform's console handler.
#ifndef _WIN32
// In a death test's child: the first signal is only noted (and wakes the descriptor), the
// second ends the process by it.
void RaiseTwice(int signal) {
  InstallStopSignals(false);
  ::raise(signal);
  pollfd ready = {};
  ready.fd = StopSignalDescriptor();
  ready.events = POLLIN;
  if (StopRequested() != signal || ::poll(&ready, 1, 0) != 1) {
    ::_exit(1);
  }
  ::raise(signal);
  ::_exit(2);
}

TEST(StopSignals, TheFirstSignalAsksToStopAndTheSecondEndsTheProcess) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(RaiseTwice(signal), ::testing::KilledBySignal(signal), "");
  }
}

// In a death test's child: a signal ignored before (nohup) is still ignored after, and the
// others are caught as ever.
void RaiseWhatWasIgnored(int ignored) {
  ::signal(ignored, SIG_IGN);
  InstallStopSignals(false);
  ::raise(ignored);
  if (StopRequested() != 0) {
    ::_exit(1);
  }
  const int other = ignored == SIGHUP ? SIGTERM : SIGHUP;
  ::raise(other);
  ::_exit(StopRequested() == other ? 0 : 2);
}

TEST(StopSignals, ASignalIgnoredAtStartStaysIgnored) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(RaiseWhatWasIgnored(signal), ::testing::ExitedWithCode(0), "");
  }
}

void WriteToAClosedPipe() {
  InstallStopSignals(false);
  int ends[2];
  if (::pipe(ends) != 0) {
    ::_exit(1);
  }
  ::close(ends[0]);
  const bool failed = ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
  ::_exit(failed && StopRequested() == 0 ? 0 : 1);
}

TEST(StopSignals, OutputToAClosedPipeFailsInsteadOfEndingTheProcess) {
  EXPECT_EXIT(WriteToAClosedPipe(), ::testing::ExitedWithCode(0), "");
}

#endif

TEST(StopSignals, AStopByTheWindowIsNotASignalToRaise) {
  ClearStopRequest();
  RequestStop(kStopByClose);
  RequestStop(SIGTERM);
  EXPECT_EQ(StopRequested(), kStopByClose) << "the first reason stays";
  RaiseStopSignal(StopRequested());  // returns: nothing to raise
  ClearStopRequest();
  EXPECT_EQ(StopRequested(), 0);
}

TEST(StateFiles, ALockIsExclusiveUntilItsHolderLetsGo) {
  test::TempFolder folder;
  StateFiles& files = NativeStateFiles();
  ErrorCode failure = 0;
  auto first = files.TryLock(folder / "a.lock", failure);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(files.TryLock(folder / "a.lock", failure), nullptr);
  EXPECT_EQ(failure, kWouldBlock);
  first.reset();
  EXPECT_NE(files.TryLock(folder / "a.lock", failure), nullptr);
}

TEST(StateFiles, PatchOverwritesInPlace) {
  test::TempFolder folder;
  StateFiles& files = NativeStateFiles();
  ASSERT_EQ(files.WriteFile(folder / "r", "abcdef"), 0);
  ASSERT_EQ(files.Patch(folder / "r", 2, "X"), 0);
  std::string bytes;
  ASSERT_EQ(files.ReadFile(folder / "r", bytes), 0);
  EXPECT_EQ(bytes, "abXdef");
  EXPECT_EQ(files.Patch(folder / "missing", 0, "X"), kNotFound);
}

}  // namespace
}  // namespace pn::platform
