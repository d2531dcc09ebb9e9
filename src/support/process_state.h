#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pn {

// The picture descriptions read so far in this run: lines are only ever appended, and the
// first line of a path wins. FirstLineOf maps a path to the index of its first line, so a
// lookup does not scan the list; its keys view the path at the start of that line, which
// stays where it is, since a deque never moves what it holds when it grows (a pass keeps a
// line per picture, and a second copy of every path would cost a large folder dearly).
struct PictureInfoList {
  std::deque<std::string> Lines;
  std::unordered_map<std::string_view, std::size_t> FirstLineOf;
};

// Everything the process shares between its parts, with the values of a fresh start.
struct ProcessState {
  // Where the folder picker starts; the system root at first.
  std::string SelectedFolder;
  // Set by start-up; every call site that logs tests it first.
  bool DebugLogEnabled = false;
  // The log next to the program file; "debug.log" until process initialisation.
  std::string LogFileName = "debug.log";
  // True while one DebugLog call composes and writes its line.
  bool DebugLogBusy = false;
  // Does not exist until start-up creates it empty; it only grows afterwards.
  std::optional<PictureInfoList> PictureInfoCache;
  // Whether the file list loader prefixes each line with the date-modified key.
  bool KeyDateModified = false;
  // Set by a maker-note decoder whose result is a block of finished lines rather than a value;
  // the maker-note walk clears it before each entry and reads it right after the decoder.
  bool DecoderWroteLines = false;
};

ProcessState& State();

// Back to the values of a fresh start (tests).
void ResetProcessState();

}  // namespace pn
