/*
 * Converts with a single ucnv_convert call into a worst-case buffer, then trims it to the length
 * written.
 */
#include <unicode/ucnv.h>

#include "platform/text_encoding.h"

namespace pn::platform {

std::string Windows1252ToUtf8(std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  // A Windows-1252 character takes at most three UTF-8 bytes, as the euro sign (0x80) does.
  std::string out(bytes.size() * 3 + 1, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      ucnv_convert("UTF-8", "windows-1252", out.data(), static_cast<int32_t>(out.size()),
                   bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) {
    return std::string(bytes);
  }
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace pn::platform
