#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"

namespace pn::cli {

struct InfoOptions {
  std::vector<std::string> files;
  bool tags = false;
  bool json = false;
  // Also the camera maker's own notes: the maker and one line per entry.
  bool makerNote = false;
};

// Adds the subcommand "info".
void AddInfoCommand(CLI::App& app, CommandResult& result);

// Writes each file's picture summary (and, with tags, its tag list; with makerNote, the maker
// note's maker and lines when a maker was recognised) to out, as text or as one
// JSON array. A file that does not exist or cannot be opened gets a line of its own on err and
// is left out; the others still follow. Returns 1 when any file was missing or unreadable,
// else 0 (a readable file without EXIF data is no failure).
int RunInfoCommand(const InfoOptions& options, std::ostream& out, std::ostream& err);

// Text from a picture (tag values, the comment), stored in the Windows-1252 code page, as UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace pn::cli
