#include <stdlib.h>
#include <time.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/environment.h"

namespace pn::platform {

std::optional<std::string> EnvironmentValue(const std::string& name) {
  if (const char* value = ::getenv(name.c_str())) {
    return std::string(value);
  }
  return std::nullopt;
}

ErrorCode SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value) {
  const int result = value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  if (result != 0) {
    return errno;
  }
  // localtime_r reads TZ only when tzset has been called since it changed.
  ::tzset();
  ForgetLocalZone();
  return 0;
}

}  // namespace pn::platform
