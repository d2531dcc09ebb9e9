#pragma once

#include <string>
#include <vector>

namespace pn::platform {

// The program's command-line arguments as UTF-8, its own name first, from what main received:
// on POSIX argv's bytes as they are (names are byte strings there); on Windows, where main's argv
// went through the ANSI code page, the wide command line instead, whatever argv holds.
std::vector<std::string> ProgramArguments(int argc, char** argv);

#ifdef _WIN32
// The arguments wmain received, as UTF-8.
std::vector<std::string> ProgramArguments(int argc, wchar_t** argv);
#endif

}  // namespace pn::platform
