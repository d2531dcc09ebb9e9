#pragma once

#include <string>
#include <string_view>

#include "platform/error_codes.h"

namespace pn::platform {

// Appends bytes to the file at path, creating it (readable by all, writable by its owner) when it
// is missing: one open, one write of all the bytes and one close, so that another program may
// read the file between two calls. Returns 0, or the error code of the step that failed (the
// file may then hold part of the bytes).
ErrorCode AppendToFile(const std::string& path, std::string_view bytes);

}  // namespace pn::platform
