#include "platform/arguments.h"
#include "platform/win32.h"
// clang-format off: after <windows.h>
#include <shellapi.h>
// clang-format on

namespace pn::platform {

std::vector<std::string> ProgramArguments(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(win32::Narrow(argv[i]));
  }
  return arguments;
}

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
  // main's argv went through the ANSI code page, which loses every name outside it: take the
  // wide command line instead, split the way the C library splits it for wmain.
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    return {};
  }
  std::vector<std::string> arguments = ProgramArguments(count, wide);
  ::LocalFree(wide);
  return arguments;
}

}  // namespace pn::platform
