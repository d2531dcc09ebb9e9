#pragma once

#include <string>
#include <vector>

namespace pn::cli {

// The whole command-line tool: parses the arguments (UTF-8, the program's name first), runs the
// subcommand and returns the exit code. 0 success, 1 a file operation failed, 2 bad arguments or
// folder, 3 a question could not be asked.
int RunPrefixNum(const std::vector<std::string>& arguments);

}  // namespace pn::cli
