#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace pn {

// One line per file: the full path, or (while State().KeyDateModified is set) the 14-digit
// date-modified key, " =" and the full path. Sorting the lines as texts orders the files by key,
// then by path.
using FileList = std::vector<std::string>;

// Appends one line per file of folder, in the order the folder lists them; hidden files are
// included, sub-folders are neither listed nor entered. folder may end in "/"; "/" itself lists
// the root. Lets the front end deliver its pending messages once, before the folder is read.
// A folder that cannot be listed, or an empty folder text, adds nothing and reports nothing.
void LoadFileList(FileList& lines, const std::string& folder);

// Empties lines, then LoadFileList.
void ReloadFileList(FileList& lines, const std::string& folder);

// The full path of a line's file. keyed tells whether the list was built with the date key; the
// key ends at the line's first "=", so a name holding "=" stays whole. The path comes back
// byte for byte: a name may begin or end in a blank.
std::string LinePath(std::string_view line, bool keyed);

// The local date-time of the file's last write; nothing when the file cannot be queried.
std::optional<platform::LocalDateTime> FileDateModified(const std::string& path);

// "yyyymmddhhnnss" of a local date-time with the seconds rounded down to even, so byte order is
// time order. Years outside 0 to 9999 are held at those ends to keep the key 14 digits long.
std::string DateModifiedKey(const platform::LocalDateTime& when);

}  // namespace pn
