#include <stdlib.h>
#include <time.h>

#include "platform/environment.h"
#include "platform/win32.h"

namespace pn::platform {

// The C library keeps its own copy of the environment beside the process's. _wputenv_s changes
// both, so getenv, GetEnvironmentVariableW and the programs we start all see the same values.
std::optional<std::string> EnvironmentValue(const std::string& name) {
  const std::wstring wideName = win32::Widen(name);
  DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
      return std::nullopt;
    }
    return std::string();
  }
  std::wstring value(size, L'\0');
  size = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  value.resize(size);
  return win32::Narrow(value);
}

ErrorCode SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value) {
  if (name.empty() || name.find('=') != std::string::npos) {
    return ERROR_INVALID_PARAMETER;
  }
  const std::wstring wideName = win32::Widen(name);
  // An empty value removes the variable in the C library; Windows keeps an empty one.
  const std::wstring wideValue = value ? win32::Widen(*value) : std::wstring();
  if (::_wputenv_s(wideName.c_str(), wideValue.c_str()) != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  if (!::SetEnvironmentVariableW(wideName.c_str(), value ? wideValue.c_str() : nullptr)) {
    return static_cast<ErrorCode>(::GetLastError());
  }
  // The C library's local time reads TZ only when _tzset has been called since it changed.
  ::_tzset();
  return 0;
}

}  // namespace pn::platform
