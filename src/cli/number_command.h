#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/commands.h"

namespace pn::cli {

struct NumberOptions {
  std::string folder;
  // "Name", "Date", "Picture", or "Delete" for the strip command.
  std::string orderName = "Name";
  bool descending = false;
  bool stripFirst = false;
  bool keepNumbers = false;
  bool dryRun = false;
  bool verbose = false;
};

// Adds the subcommands "number" and "strip".
void AddNumberCommands(CLI::App& app, CommandResult& result);

// Runs one numbering pass on options.folder and returns the exit code: 0 done, 1 a rename was
// refused (its message on standard error), 2 no such folder, 3 the folder looks numbered and
// there was no terminal to ask whether to strip first (nothing renamed).
int RunNumberCommand(const NumberOptions& options);

}  // namespace pn::cli
