#include <algorithm>
#include <vector>

#include "platform/error_codes.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "platform/win32.h"

// After <windows.h>, which it needs.
#include <shellapi.h>

namespace pn::platform {
namespace {

// One argument as the C library's command-line splitting gives it back unchanged: quoted when
// it holds a blank or a quote or is empty, with each quote escaped and the backslashes before a
// quote (or before the closing quote) doubled.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The file a program name starts. A name with a folder in it is taken as it is. A bare name is
// looked for as a command line would look, but never in the working folder, where a file named
// like a system tool may wait: this program's own folder, the system folders, then PATH's
// absolute folders; ".exe" is added when the name has no extension. "" when none has it.
std::wstring ProgramFile(const std::wstring& program) {
  if (program.find_first_of(L"\\/:") != std::wstring::npos) {
    return program;
  }
  std::vector<std::wstring> folders;
  const std::string own = OwnProgramPath();
  folders.push_back(win32::Widen(FolderPart(own)));
  wchar_t buffer[MAX_PATH];
  if (const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
      length > 0 && length < MAX_PATH) {
    folders.emplace_back(buffer, length);
  }
  if (const UINT length = ::GetSystemWindowsDirectoryW(buffer, MAX_PATH);
      length > 0 && length < MAX_PATH) {
    folders.emplace_back(buffer, length);
  }
  const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring path(size, L'\0');
  path.resize(size > 0 ? ::GetEnvironmentVariableW(L"PATH", path.data(), size) : 0);
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find(L';', start), path.size());
    std::wstring folder = path.substr(start, end - start);
    std::erase(folder, L'"');
    if (win32::IsAbsolute(folder)) {
      folders.push_back(std::move(folder));
    }
    start = end + 1;
  }
  for (const std::wstring& folder : folders) {
    if (!win32::IsAbsolute(folder)) {
      continue;
    }
    const DWORD needed =
        ::SearchPathW(folder.c_str(), program.c_str(), L".exe", 0, nullptr, nullptr);
    if (needed == 0) {
      continue;
    }
    std::wstring file(needed, L'\0');
    const DWORD length =
        ::SearchPathW(folder.c_str(), program.c_str(), L".exe", needed, file.data(), nullptr);
    if (length > 0 && length < needed) {
      file.resize(length);
      return file;
    }
  }
  return {};
}

HANDLE HandleOf(ProgramId id) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(id));
}

// The Explorer of the Windows folder, by its full path.
std::wstring WindowsExplorer() {
  wchar_t buffer[MAX_PATH];
  const UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return L"C:\\Windows\\explorer.exe";
  }
  std::wstring path(buffer, length);
  if (path.back() != L'\\') {
    path += L'\\';
  }
  return path + L"explorer.exe";
}

bool IsBareExplorer(const std::wstring& program) {
  return ::lstrcmpiW(program.c_str(), L"explorer") == 0 ||
         ::lstrcmpiW(program.c_str(), L"explorer.exe") == 0;
}

ProgramEnd EndOf(HANDLE process) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) {
    return {ProgramEnd::Way::Other, 0};
  }
  return {ProgramEnd::Way::Exited, static_cast<int>(code)};
}

}  // namespace

ErrorCode StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                       ProgramId& id) {
  std::wstring line;
  AppendQuoted(line, win32::Widen(program));
  for (const std::string& argument : arguments) {
    line += L' ';
    AppendQuoted(line, win32::Widen(argument));
  }
  const std::wstring file = ProgramFile(win32::Widen(program));
  if (file.empty()) {
    return kNotFound;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // The program's own file by its full name: the system's search would try the working folder
  // first.
  if (!::CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
    return win32::LastFileError();
  }
  ::CloseHandle(started.hThread);
  id = static_cast<ProgramId>(reinterpret_cast<std::intptr_t>(started.hProcess));
  return 0;
}

ErrorCode OpenProgram(const std::string& program, const std::string& parameters, ProgramId& id) {
  const std::wstring name = win32::Widen(program);
  const std::wstring file = IsBareExplorer(name) ? WindowsExplorer() : ProgramFile(name);
  if (file.empty()) {
    return kNotFound;
  }
  std::wstring arguments;
  if (!parameters.empty()) {
    AppendQuoted(arguments, win32::Widen(parameters));
  }
  SHELLEXECUTEINFOW execute{};
#ifdef _WIN64
  // The shell checks the record's size: the whole record, with its 64-bit handles.
  static_assert(sizeof execute == 112);
#endif
  execute.cbSize = sizeof execute;
  execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  execute.lpVerb = L"open";
  execute.lpFile = file.c_str();
  execute.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
  execute.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&execute)) {
    return win32::LastFileError();
  }
  id = static_cast<ProgramId>(reinterpret_cast<std::intptr_t>(execute.hProcess));
  return 0;
}

std::string FileManagerProgram() {
  return win32::Narrow(WindowsExplorer());
}

bool ExitStatusTellsFailure(const std::string& program) {
  const std::wstring name = win32::Widen(program);
  return !IsBareExplorer(name) && ::lstrcmpiW(name.c_str(), WindowsExplorer().c_str()) != 0;
}

ErrorCode OpenUrl(const std::string& url, ProgramId& id) {
  id = 0;
  const auto result = reinterpret_cast<std::intptr_t>(::ShellExecuteW(
      nullptr, L"open", win32::Widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Above 32 the request was handed over; at or below, the value is the error.
  return result > 32 ? 0 : static_cast<ErrorCode>(result);
}

ProgramEnd WaitForProgram(ProgramId id) {
  const HANDLE process = HandleOf(id);
  if (process == nullptr) {
    return {ProgramEnd::Way::Exited, 0};
  }
  const DWORD waited = ::WaitForSingleObject(process, INFINITE);
  if (waited != WAIT_OBJECT_0) {
    ::CloseHandle(process);
    return {ProgramEnd::Way::Exited, 0};
  }
  const ProgramEnd end = EndOf(process);
  ::CloseHandle(process);
  return end;
}

ProgramState PollProgram(ProgramId id, ProgramEnd& end) {
  const HANDLE process = HandleOf(id);
  const DWORD waited = ::WaitForSingleObject(process, 0);
  if (waited == WAIT_TIMEOUT) {
    return ProgramState::Running;
  }
  if (waited != WAIT_OBJECT_0) {
    ::CloseHandle(process);
    return ProgramState::Lost;
  }
  end = EndOf(process);
  ::CloseHandle(process);
  return ProgramState::Ended;
}

}  // namespace pn::platform
