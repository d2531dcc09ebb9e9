#include "platform/win32.h"
// GDI+ needs the COM declarations that WIN32_LEAN_AND_MEAN leaves out of <windows.h>.
#include <objidl.h>
// clang-format off: after the COM declarations
#include <gdiplus.h>
// clang-format on

#include "platform/graphics.h"

namespace pn::platform {

int StartGraphics(std::uintptr_t& token) {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR started = 0;
  const Gdiplus::Status status = Gdiplus::GdiplusStartup(&started, &input, nullptr);
  token = static_cast<std::uintptr_t>(started);
  return static_cast<int>(status);
}

void StopGraphics(std::uintptr_t token) {
  Gdiplus::GdiplusShutdown(static_cast<ULONG_PTR>(token));
}

}  // namespace pn::platform
