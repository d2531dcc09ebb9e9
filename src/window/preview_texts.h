#pragma once

#include <string>

namespace pn::window {

// The preview dialog's texts, which both windows show.
inline constexpr char kPreviewTitle[] = "Preview";
inline constexpr char kPreviewBeforeColumn[] = "Name now";
inline constexpr char kPreviewAfterColumn[] = "Name after";
inline constexpr char kPreviewNoteColumn[] = "Note";
inline constexpr char kPreviewRenameBtn[] = "Rename";
inline constexpr char kPreviewCancelBtn[] = "Cancel";

// The note column of a row, from its platform::PreviewMark bits ("" for none).
std::string PreviewNote(unsigned marks);
// The line above the list: how many files the pass renames in folder, and how many keep their
// names.
std::string PreviewSummary(const std::string& folder, std::size_t files, std::size_t renamed);

}  // namespace pn::window
