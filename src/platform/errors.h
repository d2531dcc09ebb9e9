#pragma once

#include <string>

#include "platform/error_codes.h"

namespace pn::platform {

// The system's description of an error code, with every trailing blank, control character and
// full stop removed ("No such file or directory").
std::string SystemErrorText(ErrorCode code);

}  // namespace pn::platform
