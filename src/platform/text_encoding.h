#pragma once

#include <string>
#include <string_view>

namespace pn::platform {

// Text stored in the Windows-1252 code page (the texts inside pictures) as UTF-8. The five bytes
// that code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the
// same number. Where the system cannot convert at all, the bytes come back unchanged.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace pn::platform
