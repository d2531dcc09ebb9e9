#pragma once

// The Win32 API for the Win32 window's files: the wide calls of Windows 10 and later.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After <windows.h>, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <string_view>

namespace pn::app_win32 {

// Texts are UTF-8 in the engine and the window logic, UTF-16 in the wide calls.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// A window's text as UTF-8.
std::string WindowText(HWND window);
void SetWindowTextUtf8(HWND window, const std::string& text);

// A length in pixels at 96 DPI, scaled to dpi.
inline int Scaled(int pixels, UINT dpi) {
  return ::MulDiv(pixels, static_cast<int>(dpi), 96);
}

// The program's font, Tahoma 8 pt, at dpi (height -11 at 96 DPI). The caller deletes it.
HFONT CreateWindowFont(UINT dpi);

}  // namespace pn::app_win32
