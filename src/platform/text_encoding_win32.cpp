#include "platform/text_encoding.h"
#include "platform/win32.h"

namespace pn::platform {

std::string Windows1252ToUtf8(std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  constexpr UINT kWindows1252 = 1252;
  const int size = static_cast<int>(bytes.size());
  // One UTF-16 unit per byte: every character of the code page is in the BMP.
  std::wstring wide(bytes.size(), L'\0');
  const int length = ::MultiByteToWideChar(kWindows1252, 0, bytes.data(), size, wide.data(), size);
  if (length <= 0) {
    return std::string(bytes);
  }
  wide.resize(static_cast<std::size_t>(length));
  return win32::Narrow(wide);
}

}  // namespace pn::platform
