#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/commands.h"
#include "numbering/capture_groups.h"

namespace pn::cli {

struct NumberOptions {
  std::string folder;
  // "Name", "Date", "Picture", "Capture", or "Delete" for the strip command.
  std::string orderName = "Name";
  // How "Capture" reads videos and whether it numbers a shot's files together.
  TCaptureOptions capture;
  bool descending = false;
  bool stripFirst = false;
  bool keepNumbers = false;
  bool dryRun = false;
  bool verbose = false;
};

// Adds the subcommands "number", "strip" and "undo".
void AddNumberCommands(CLI::App& app, CommandResult& result);

// Runs one numbering pass on options.folder and returns the exit code: 0 done, 1 a rename was
// refused (its message on standard error), 2 no such folder, 3 the folder looks numbered and
// there was no terminal to ask whether to strip first (nothing renamed), 4 another pass is
// renaming files in the folder; 128 + the signal when a signal stopped the pass (its files put
// back). 1 also when an interrupted pass found first could not be put back whole.
int RunNumberCommand(const NumberOptions& options);

// Undoes the folder's last pass (options.folder, dryRun, verbose) and returns the exit code: 0
// done, 2 no such folder, 4 nothing to undo, the record is another folder's, or another pass is
// renaming files in the folder.
int RunUndoCommand(const NumberOptions& options);

}  // namespace pn::cli
