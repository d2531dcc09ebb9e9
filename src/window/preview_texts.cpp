/*
 * Builds the preview's texts from mark bits and file counts, keeping no state.
 */
#include "window/preview_texts.h"

#include "platform/ui_services.h"

namespace pn::window {

// Joins the texts of the set bits in table order, not in bit order; bits without an entry add
// nothing.
std::string PreviewNote(unsigned marks) {
  struct Note {
    unsigned mark;
    const char* text;
  };
  static constexpr Note kNotes[] = {
      {platform::kMarkLosesPrefix, "loses its old number"},
      {platform::kMarkKeepsName, "keeps its name"},
      {platform::kMarkHidden, "hidden"},
      {platform::kMarkSplitName, "taken apart: a number of its own"},
  };
  std::string note;
  for (const Note& each : kNotes) {
    if ((marks & each.mark) != 0) {
      if (!note.empty()) {
        note += ", ";
      }
      note += each.text;
    }
  }
  return note;
}

// A single file gets its own sentence, so "1 files" is never written. With 5 files and 3 renamed,
// the text begins "3 of the 5 files in".
std::string PreviewSummary(const std::string& folder, std::size_t files, std::size_t renamed) {
  const std::string shown = platform::Ui().ShownName(folder);
  if (files == 1) {
    return renamed == 1 ? "The 1 file in " + shown + " gets the name on its right."
                        : "The 1 file in " + shown + " keeps its name.";
  }
  return std::to_string(renamed) + " of the " + std::to_string(files) + " files in " + shown +
         " get the names on their right.";
}

}  // namespace pn::window
