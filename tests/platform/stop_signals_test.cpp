#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "platform/state_files.h"
#include "platform/terminal.h"
#include "testsupport/native.h"
#include "testsupport/temp_folder.h"

namespace pn::platform {
namespace {

// POSIX signals and pipes: Windows has neither a hang-up signal nor SIGPIPE, and its console
// stops are the platform's console handler.
#ifndef _WIN32
// In a death test's child: the first signal is only noted (and wakes the descriptor), the
// second ends the process by it.
void RaiseTwice(int signal) {
  InstallStopSignals();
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
  InstallStopSignals();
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
  InstallStopSignals();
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

// Standard output's flags belong to the open terminal, which the shell and every program it
// starts there share: a stop changes none of them (a later program would find its writes
// refused), and what is written after it is dropped.
TEST(StopSignals, AStopLeavesTheTerminalsFlagsAloneAndDropsLaterOutput) {
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int before = ::fcntl(STDOUT_FILENO, F_GETFL);
    InstallStopSignals();
    PrepareTerminalOutput();
    std::cout << "before the stop\n" << std::flush;
    ::raise(SIGTERM);
    std::cout << "after the stop\n" << std::flush;
    const int after = ::fcntl(STDOUT_FILENO, F_GETFL);
    ::_exit(StopRequested() != SIGTERM ? 3 : after != before ? 4 : (after & O_NONBLOCK) ? 5 : 0);
  }
  std::string shown;
  char buffer[256];
  ssize_t got = 0;
  // The terminal's reading end fails (EIO) once the child and its side are gone.
  while ((got = ::read(terminal, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    shown.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  }
  ::close(terminal);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no stop, 4: flags changed, 5: non-blocking";
  EXPECT_NE(shown.find("before the stop"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("after the stop"), std::string::npos) << shown;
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

// The record of a running pass: its lock is the system's, held through the handle that writes
// it, and tested without making or keeping anything.
TEST(StateFiles, ALockedRecordIsHeldByOneHolderAndTestedWithoutBeingMade) {
  test::TempFolder folder;
  StateFiles& files = NativeStateFiles();
  const std::string path = folder / ".record";
  ErrorCode failure = 0;
  EXPECT_EQ(files.TestLock(path), 0);
  EXPECT_FALSE(std::filesystem::exists(path)) << "testing made nothing";
  EXPECT_EQ(files.OpenLocked(path, false, failure), nullptr);
  EXPECT_EQ(failure, kNotFound);
  auto first = files.OpenLocked(path, true, failure);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->WriteAt(0, "abc"), 0);
  EXPECT_EQ(files.OpenLocked(path, false, failure), nullptr);
  EXPECT_EQ(failure, kWouldBlock);
  EXPECT_EQ(files.TestLock(path), kWouldBlock);
  std::string bytes;
  ASSERT_EQ(files.ReadFile(path, bytes), 0) << "others may read it";
  EXPECT_EQ(bytes, "abc");
  ASSERT_EQ(first->Resize(1), 0);
  ASSERT_EQ(first->Read(bytes), 0);
  EXPECT_EQ(bytes, "a");
  first.reset();
  EXPECT_EQ(files.TestLock(path), 0);
  EXPECT_NE(files.OpenLocked(path, false, failure), nullptr);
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

// Where no lock can be had, the owner a record names tells whether its pass may still run.
TEST(RecordOwner, TellsARunningPassFromOneThatEndedOrRunsElsewhere) {
  const RecordOwner self = ThisProcess();
  EXPECT_FALSE(self.host.empty());
  EXPECT_FALSE(self.boot.empty());
  EXPECT_NE(self.process, 0u);
  // Windows reckons the boot from two clocks that tick apart: asked across seconds, the
  // answer must not move, or a pass would take its own record for another's.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(ThisProcess(), self) << "the same each time it is asked, after " << i * 20 << " ms";
  }
  const test::LiveProcess live;
  ASSERT_NE(live.Id(), 0u);
  const std::uint64_t ended = test::EndedProcessId();
  ASSERT_NE(ended, 0u);
  const std::pair<RecordOwner, OwnerState> rows[] = {
      {self, OwnerState::Running},
      {{self.host, self.boot, live.Id()}, OwnerState::Running},
      {{self.host, self.boot, ended}, OwnerState::Gone},
      {{self.host, "another boot", self.process}, OwnerState::Gone},
      {{self.host, self.boot, 0}, OwnerState::Gone},
      {{"camera-pc", self.boot, self.process}, OwnerState::OtherHost},
  };
  for (const auto& [owner, state] : rows) {
    SCOPED_TRACE(owner.host + " " + owner.boot + " " + std::to_string(owner.process));
    EXPECT_EQ(LookAtOwner(owner), state);
  }
}

#ifndef _WIN32
// A process that has ended but that its parent has not collected yet still answers kill(0).
TEST(RecordOwner, AnEndedProcessNotYetCollectedRunsNoPass) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  const std::string stat = "/proc/" + std::to_string(child) + "/stat";
  std::string line;
  for (int i = 0; i < 200 && line.find(") Z") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(stat);
    std::getline(in, line);
  }
  ASSERT_NE(line.find(") Z"), std::string::npos) << line;
  RecordOwner owner = ThisProcess();
  owner.process = static_cast<std::uint64_t>(child);
  EXPECT_EQ(LookAtOwner(owner), OwnerState::Gone);
  ::waitpid(child, nullptr, 0);
}
#endif

// The folder's birth time stays when it is renamed and differs for a folder made since, even
// one given the removed folder's inode.
TEST(FolderIdentity, KeepsTheBirthTimeThroughARename) {
  test::TempFolder parent;
  const std::string first = parent / "first";
  std::filesystem::create_directory(first);
  FolderIdentity made;
  ASSERT_EQ(IdentifyFolder(first, made), 0);
  if (made.birth == 0) {
    GTEST_SKIP() << "this file system keeps no birth time of a folder";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string moved = parent / "moved";
  std::filesystem::rename(first, moved);
  FolderIdentity renamed;
  ASSERT_EQ(IdentifyFolder(moved, renamed), 0);
  EXPECT_EQ(renamed.inode, made.inode);
#ifdef _WIN32
  // Wine gives the folder's change time for its creation time; Windows keeps the creation.
  if (renamed.birth != made.birth) {
    GTEST_SKIP() << "this system gives the folder's change time for its birth time";
  }
#endif
  EXPECT_EQ(renamed.birth, made.birth);
  std::filesystem::remove(moved);
  const std::string second = parent / "second";
  std::filesystem::create_directory(second);
  FolderIdentity again;
  ASSERT_EQ(IdentifyFolder(second, again), 0);
  EXPECT_NE(again.birth, made.birth);
}

}  // namespace
}  // namespace pn::platform
