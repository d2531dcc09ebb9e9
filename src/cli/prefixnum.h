#pragma once

namespace pn::cli {

// The whole command-line tool: parses the arguments, runs the subcommand and returns the exit
// code. 0 success, 1 a file operation failed, 2 bad arguments or folder, 3 a question could not
// be asked.
int RunPrefixNum(int argc, char** argv);

}  // namespace pn::cli
