#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#ifndef _WIN32
#include <signal.h>
#endif

// What tests need from the operating system beyond the platform layer's interfaces: setting a
// file's date to the nanosecond, dying the way a power cut ends a process, holding a file open
// the way another program would, and running a program with its output caught.
namespace pn::test {

// The std::filesystem path of a UTF-8 path, whatever the narrow code page of the system is.
std::filesystem::path FsPath(const std::string& utf8);
// The UTF-8 text of a std::filesystem path.
std::string Utf8(const std::filesystem::path& path);

// Sets the last write of the file at path (not following a link) to seconds and nanoseconds
// since 1970 UTC. Windows keeps the time to 100 nanoseconds.
void SetWriteTime(const std::string& path, std::int64_t seconds, long nanoseconds = 0);

// Seconds since 1970 of a calendar time read as UTC.
std::int64_t UtcSecondsOf(std::tm when);

// Ends this process at once, with nothing flushed or run: the death of kill -9 or a power cut.
[[noreturn]] void KillThisProcess();

// The death test predicate of a process that KillThisProcess ended.
inline auto KilledLikeAPowerCut() {
#ifdef _WIN32
  return ::testing::ExitedWithCode(9);
#else
  return ::testing::KilledBySignal(SIGKILL);
#endif
}

// Runs the statements (EXPECTs and what they need) with TZ set to zone. On POSIX a change of TZ
// takes effect at once. Windows takes its zone once, when a program starts (Wine from the TZ it
// was started with, which a program it starts inherits too), so there the statements run only
// in the test run that started in that zone (CTest runs the tests that need Berlin a second time
// with TZ=Europe/Berlin), and are left out, with a note, in the others.
#ifdef _WIN32
// The value the environment variable name (TZ, LANG or LC_ALL) had when this program started;
// "" when it was not set.
std::string StartValue(const char* name);
bool StartedInTimeZone(const char* zone);
void NoteTimeZoneLeftOut(const char* zone);
#define PN_IN_TIME_ZONE(zone, ...)                            \
  do {                                                        \
    const ::pn::test::ScopedEnvironment pnZone{{"TZ", zone}}; \
    if (::pn::test::StartedInTimeZone(zone)) {                \
      __VA_ARGS__;                                            \
    } else {                                                  \
      ::pn::test::NoteTimeZoneLeftOut(zone);                  \
    }                                                         \
  } while (false)
#else
#define PN_IN_TIME_ZONE(zone, ...)                            \
  do {                                                        \
    const ::pn::test::ScopedEnvironment pnZone{{"TZ", zone}}; \
    __VA_ARGS__;                                              \
  } while (false)
#endif

// Skips the rest of a test that kills a pass in a death test and then looks at the folder it
// left. On Windows the child of a death test runs the test again from its start, with temporary
// folders of its own, so the parent never sees what the killed pass did.
#ifdef _WIN32
#define PN_SKIP_KILLED_PASS_ON_WINDOWS()                                                        \
  GTEST_SKIP() << "a death test's child on Windows runs the test from its start in folders of " \
                  "its own, so the parent cannot look at what the killed pass left"
#else
#define PN_SKIP_KILLED_PASS_ON_WINDOWS() static_cast<void>(0)
#endif

// Another process of this machine that lives until the object is destroyed (it is then killed
// and collected): a pass of another program run, as the journal sees one.
class LiveProcess {
 public:
  LiveProcess();
  ~LiveProcess();
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;
  // 0 when it could not be started.
  std::uint64_t Id() const { return id_; }

 private:
  std::uint64_t id_ = 0;
#ifdef _WIN32
  void* handle_ = nullptr;
#endif
};

// The id of a process of this machine that was started and has ended (and was collected); 0
// when none could be started.
std::uint64_t EndedProcessId();

// A path of this machine's file system as the program under test names it: under Wine, "/x/y"
// is "Z:\x\y"; elsewhere the path as it is.
std::string ProgramPath(const std::string& hostPath);

#ifdef _WIN32
// Holds a file open, for reading, sharing reading and writing but not deletion: a rename of it
// is refused (ERROR_SHARING_VIOLATION) while the object lives, as while a viewer shows it.
class HeldOpenFile {
 public:
  explicit HeldOpenFile(const std::string& path);
  ~HeldOpenFile();
  HeldOpenFile(const HeldOpenFile&) = delete;
  HeldOpenFile& operator=(const HeldOpenFile&) = delete;
  bool IsOpen() const;

 private:
  void* handle_;
};

// The system's message text of a Win32 error code, as FormatMessageW gives it, in UTF-8 and
// untouched (trailing full stop and line break included).
std::string Win32MessageText(unsigned long code);

// Runs program with arguments (each one argument, quoted for the command line), standard input
// from NUL and standard output and error into the files outPath and errPath. Returns its exit
// code, or -1 when it could not be started.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& outPath, const std::string& errPath);
#endif

}  // namespace pn::test
