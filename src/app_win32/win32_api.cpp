/*
 * Converts text between UTF-8 and UTF-16 by asking the system for the length first and filling a
 * string of that size second, and builds the window text helpers on those conversions.
 */
#include "app_win32/win32_api.h"

namespace pn::app_win32 {

std::wstring Widen(std::string_view utf8) {
  // The conversion call fails on a length of 0, so an empty text is answered here.
  if (utf8.empty()) {
    return {};
  }
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
  return utf8;
}

std::string WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  // One character more for the terminator that GetWindowTextW writes; the resize to the returned
  // count drops it again.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
  return Narrow(text);
}

void SetWindowTextUtf8(HWND window, const std::string& text) {
  ::SetWindowTextW(window, Widen(text).c_str());
}

HFONT CreateWindowFont(UINT dpi) {
  // A negative height sets the character height without internal leading: at 144 DPI, 8 * 144 / 72
  // = 16 gives -16.
  return ::CreateFontW(-::MulDiv(8, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
}

}  // namespace pn::app_win32
