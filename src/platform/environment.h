#pragma once

#include <optional>
#include <string>

#include "platform/error_codes.h"

namespace pn::platform {

// The value of the environment variable name (UTF-8); nothing when it is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);

// Sets the environment variable name to value (UTF-8), or removes it when value is nothing, for
// this process and the programs it starts from now on. A change of TZ takes effect on the next
// local time read. Returns 0, or the error code when the system refuses (an empty name, or one
// holding "=").
ErrorCode SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value);

}  // namespace pn::platform
