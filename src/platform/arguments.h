#pragma once

#include <string>
#include <vector>

namespace pn::platform {

// The program's command-line arguments as UTF-8, its own name first, from what main received:
// on POSIX argv's bytes as they are (names are byte strings there); on Windows the wide command
// line converted, since main's argv holds it in the ANSI code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace pn::platform
