#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "metadata/exif_tags.h"

namespace pn::cli {

struct InfoOptions {
  std::vector<std::string> files;
  bool tags = false;
  bool json = false;
  // Also the camera maker's own notes: the maker and one line per entry.
  bool makerNote = false;
  // Where the output goes to a terminal, control characters from a picture are shown as \xNN
  // instead of being sent (file names are always shown in the $'...' form).
  bool outIsTerminal = false;
  bool errIsTerminal = false;
};

// Adds the subcommand "info".
void AddInfoCommand(CLI::App& app, CommandResult& result);

// Writes each file's picture summary (and, with tags, its tag list; with makerNote, the maker
// note's maker and lines when a maker was recognised) to out, as text or as one
// JSON array. A file that does not exist, cannot be opened or is not a regular file (a named
// pipe, a socket, a device: "not a regular file", never waited on) gets a line of its own on err
// and is left out; the others still follow. Returns 1 when any file was missing or unreadable,
// else 0 (a readable file without EXIF data is no failure).
int RunInfoCommand(const InfoOptions& options, std::ostream& out, std::ostream& err);

// Text that may hold numbers written with the locale's decimal separator (UTF-8 already) among
// Windows-1252 bytes, as UTF-8: the separator stays, the rest is converted.
std::string LocaleTextToUtf8(std::string_view text);

// A text shown for a picture as UTF-8, by where it was made: the picture's and the tables'
// texts are converted whole, a locale's numbers as LocaleTextToUtf8 does, the file's facts not
// at all.
std::string TextToUtf8(std::string_view text, TTextOrigin origin);

// A tag list entry's display text as UTF-8, by the origin recorded with it.
std::string DisplayTextToUtf8(const TTagEntry& entry);

}  // namespace pn::cli
