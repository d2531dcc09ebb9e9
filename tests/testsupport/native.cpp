/*
 * Implements the tests' operating system helpers twice, once on the Win32 API and once on POSIX
 * calls, with the preprocessor choosing one half. Both halves convert paths, set file times, end
 * the current process and provide the ids of a living and of an ended process. The Windows half
 * also holds files open, fetches system messages and runs programs with redirected output. There,
 * UTF-8 text goes through Wide before a system call, and child processes are built from a command
 * line that Quoted prepares.
 */
#include "testsupport/native.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace pn::test {

#ifdef _WIN32

namespace {

// Converts in two calls: the first only measures, the second fills a string of that size. Empty
// text returns early because the system function treats a length of 0 as an error.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

// The way back from Wide, with the same two calls and the same early return for empty text.
std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) {
    return {};
  }
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
  return utf8;
}

// One argument as the C runtime of the started program splits its command line: quoted, with
// backslashes doubled only where a quote follows them.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A run of n backslashes before a quote becomes 2n + 1, the last one escaping the quote: one
    // backslash and a quote are written as three backslashes and a quote. Before any other
    // character the run is written unchanged.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows these, so they are doubled; otherwise an argument ending in a
  // backslash would escape that quote and run into the next argument.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// The TRUE in the security attributes lets a child process inherit the handle. The caller closes
// it, and gets INVALID_HANDLE_VALUE when the file cannot be opened.
HANDLE InheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The zones the tests name, each under one name: a POSIX rule and its zone's name give the
// same times under Wine.
std::string ZoneName(const char* zone) {
  // An unset zone is treated like an empty one, and both count as UTC.
  const std::string name = zone != nullptr ? zone : "";
  if (name.empty() || name == "UTC" || name == "UTC0") {
    return "UTC";
  }
  if (name == "CET-1CEST,M3.5.0,M10.5.0/3") {
    return "Europe/Berlin";
  }
  return name;
}

// The zone and language this program started in, read before any test changes them.
const std::string kStartZone = ZoneName(std::getenv("TZ"));
const std::string kStartLanguage = std::getenv("LANG") != nullptr ? std::getenv("LANG") : "";
const std::string kStartLcAll = std::getenv("LC_ALL") != nullptr ? std::getenv("LC_ALL") : "";

}  // namespace

std::string StartValue(const char* name) {
  const std::string variable = name;
  return variable == "TZ" ? kStartZone : variable == "LANG" ? kStartLanguage : kStartLcAll;
}

// Both sides have been through ZoneName, so the POSIX rule for Berlin matches a run started with
// TZ=Europe/Berlin.
bool StartedInTimeZone(const char* zone) {
  return ZoneName(zone) == kStartZone;
}

void NoteTimeZoneLeftOut(const char* zone) {
  std::printf("[  NOTE    ] checks in the time zone %s left out: this run started in %s\n", zone,
              kStartZone.c_str());
}

std::filesystem::path FsPath(const std::string& utf8) {
  // The char8_t string makes the path constructor read the bytes as UTF-8 instead of in the narrow
  // code page.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void SetWriteTime(const std::string& path, std::int64_t seconds, long nanoseconds) {
  // FILETIME counts 100 nanoseconds since 1601.
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  // Second 0 of 1970 becomes 116444736000000000 ticks. The division drops what is below a tick:
  // 150 nanoseconds add 1.
  const std::int64_t ticks = (seconds + kSecondsFrom1601To1970) * 10000000 + nanoseconds / 100;
  FILETIME when{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  // Backup semantics let this open folders as well as files, and the right to write attributes is
  // all that SetFileTime needs.
  HANDLE file = ::CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A failed ASSERT returns from this function, so the calls below never get an invalid handle.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  // The null pointer leaves the creation time as it is; last access and last write both get the
  // new time.
  EXPECT_TRUE(::SetFileTime(file, nullptr, &when, &when)) << path;
  ::CloseHandle(file);
}

// The time is taken by value because the conversion normalises the structure it is given.
std::int64_t UtcSecondsOf(std::tm when) {
  return ::_mkgmtime(&when);
}

void KillThisProcess() {
  ::TerminateProcess(::GetCurrentProcess(), 9);
  // TerminateProcess is not declared as never returning, but this function is; abort keeps that
  // promise. The exit code 9 above is the one KilledLikeAPowerCut expects.
  std::abort();
}

std::string ProgramPath(const std::string& hostPath) {
  // Only paths that start with a slash are translated; relative paths and those with a drive
  // letter come back unchanged.
  if (hostPath.empty() || hostPath.front() != '/') {
    return hostPath;
  }
  std::string path = "Z:" + hostPath;
  for (char& c : path) {
    if (c == '/') {
      c = '\\';
    }
  }
  return path;
}

HeldOpenFile::HeldOpenFile(const std::string& path)
    : handle_(::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

HeldOpenFile::~HeldOpenFile() {
  if (IsOpen()) {
    ::CloseHandle(handle_);
  }
}

bool HeldOpenFile::IsOpen() const {
  return handle_ != INVALID_HANDLE_VALUE;
}

std::string Win32MessageText(unsigned long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer and stores its address through the cast pointer, so it has to
  // be released with LocalFree. On failure the length is 0 and the text empty. Inserts are ignored
  // because there are no arguments to fill them with.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length == 0 ? std::string() : Narrow(std::wstring(buffer, length));
  ::LocalFree(buffer);
  return text;
}

namespace {

// The system's command interpreter, started with arguments, suspended when asked: a suspended
// process lives, running nothing, until it is ended. nullptr when it cannot be started.
HANDLE StartInterpreter(const wchar_t* arguments, bool suspended, std::uint64_t& id) {
  wchar_t system[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring program = std::wstring(system) + L"\\cmd.exe";
  // This cannot be const: CreateProcessW may write into the command line it is given.
  std::wstring commandLine = Quoted(program) + L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | (suspended ? CREATE_SUSPENDED : 0), nullptr, nullptr,
                        &startup, &process)) {
    return nullptr;
  }
  ::CloseHandle(process.hThread);
  // The id is written only on success. The thread's handle is already closed, while the process
  // handle passes to the caller, who must close it.
  id = process.dwProcessId;
  return process.hProcess;
}

}  // namespace

// The class declares id_ before handle_, so id_ has its initial 0 before StartInterpreter writes
// the real id into it. Swapping the two members would overwrite that id with 0.
LiveProcess::LiveProcess() : handle_(StartInterpreter(L"/c exit 0", true, id_)) {
  if (handle_ == nullptr) {
    id_ = 0;
  }
}

// Termination is only requested by the first call, so the wait is needed for the process to be
// gone when the destructor returns.
LiveProcess::~LiveProcess() {
  if (handle_ != nullptr) {
    ::TerminateProcess(handle_, 1);
    ::WaitForSingleObject(handle_, INFINITE);
    ::CloseHandle(handle_);
  }
}

std::uint64_t EndedProcessId() {
  std::uint64_t id = 0;
  // Not suspended, so the interpreter runs its exit command and ends by itself.
  const HANDLE process = StartInterpreter(L"/c exit 0", false, id);
  if (process == nullptr) {
    return 0;
  }
  ::WaitForSingleObject(process, INFINITE);
  ::CloseHandle(process);
  return id;
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& outPath, const std::string& errPath) {
  std::wstring commandLine = Quoted(Wide(program));
  for (const auto& argument : arguments) {
    commandLine += L" " + Quoted(Wide(argument));
  }
  HANDLE in = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = InheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = InheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag the three handles below would be ignored.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const BOOL started =
      ::CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  // The child has its own inherited copies, so these are closed whether or not it started, and
  // before the early return. A file that failed to open has nothing to close.
  for (HANDLE handle : {in, out, err}) {
    if (handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
    }
  }
  if (!started) {
    return -1;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

#else

std::filesystem::path FsPath(const std::string& utf8) {
  return std::filesystem::path(utf8);
}

std::string Utf8(const std::filesystem::path& path) {
  return path.string();
}

void SetWriteTime(const std::string& path, std::int64_t seconds, long nanoseconds) {
  // The first entry is the last access, the second the last write; both get the same time.
  const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                             {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::int64_t UtcSecondsOf(std::tm when) {
  return ::timegm(&when);
}

// SIGKILL cannot be caught or blocked, so no handler or exit function runs. The abort is there for
// the promise not to return.
void KillThisProcess() {
  ::raise(SIGKILL);
  std::abort();
}

std::string ProgramPath(const std::string& hostPath) {
  return hostPath;
}

// The child never leaves the loop, so it cannot go on running the test as a second copy. pause
// returns after a handled signal, hence the loop.
LiveProcess::LiveProcess() {
  const pid_t child = ::fork();
  if (child == 0) {
    while (true) {
      ::pause();
    }
  }
  id_ = child > 0 ? static_cast<std::uint64_t>(child) : 0;
}

// The check for 0 matters: kill with id 0 would signal this program's whole process group. Waiting
// afterwards collects the child, which would otherwise stay behind as a zombie.
LiveProcess::~LiveProcess() {
  if (id_ != 0) {
    ::kill(static_cast<pid_t>(id_), SIGKILL);
    ::waitpid(static_cast<pid_t>(id_), nullptr, 0);
  }
}

// The child leaves with _exit, so it neither runs the exit handlers nor flushes the output buffers
// it copied from the parent. Collecting it matters too, as an uncollected child keeps its id in
// use.
std::uint64_t EndedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(0);
  }
  if (child < 0 || ::waitpid(child, nullptr, 0) != child) {
    return 0;
  }
  return static_cast<std::uint64_t>(child);
}

#endif

}  // namespace pn::test
