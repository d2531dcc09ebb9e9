#include "platform/launch.h"
#include "platform/win32.h"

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

HANDLE HandleOf(ProgramId id) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(id));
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
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // No application name: the system looks the program up the way a command line does (the
  // program's folder, the system folders, PATH) and adds ".exe" where it is missing.
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
    return win32::LastFileError();
  }
  ::CloseHandle(started.hThread);
  id = static_cast<ProgramId>(reinterpret_cast<std::intptr_t>(started.hProcess));
  return 0;
}

ProgramEnd WaitForProgram(ProgramId id) {
  const HANDLE process = HandleOf(id);
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) {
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
