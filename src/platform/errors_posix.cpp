/*
 * Gives the layer's error codes their errno values, and turns a code into the system's text,
 * trimmed from the end only.
 */
#include <string.h>

#include <cerrno>

#include "platform/errors.h"

namespace pn::platform {

const ErrorCode kNotFound = ENOENT;
const ErrorCode kAlreadyExists = EEXIST;
const ErrorCode kIsAFolder = EISDIR;
const ErrorCode kNotAFolder = ENOTDIR;
const ErrorCode kNameTooLong = ENAMETOOLONG;
const ErrorCode kAcrossDevices = EXDEV;
const ErrorCode kWouldBlock = EWOULDBLOCK;
const ErrorCode kNoLocks = ENOLCK;

std::string SystemErrorText(ErrorCode code) {
  char buffer[256];
  // GNU strerror_r returns a pointer that may or may not be buffer.
  std::string text = strerror_r(code, buffer, sizeof buffer);
  while (!text.empty()) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the test for <= 32
    // and be cut off.
    const auto last = static_cast<unsigned char>(text.back());
    if (last <= 32 || last == 127 || last == '.') {
      text.pop_back();
    } else {
      break;
    }
  }
  return text;
}

}  // namespace pn::platform
