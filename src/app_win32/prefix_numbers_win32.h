#pragma once

#include "app_win32/win32_api.h"

namespace pn::app_win32 {

// The program PrefixNumbers.exe: "--help" or "/?" shows the usage in a box; otherwise the main
// window, with the folder named first on the command line in its field, until it closes.
// Returns the exit code.
int RunPrefixNumbers(HINSTANCE instance);

}  // namespace pn::app_win32
