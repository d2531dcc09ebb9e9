#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace pn::platform {

// The folder separator: "/" on POSIX. A ":" is an ordinary name character here.
inline constexpr char kPathSeparator = '/';

// True when name (one name, without separators) is longer than the system takes in a folder:
// more than 255 bytes (NAME_MAX) on POSIX.
bool NameTooLong(std::string_view name);

// The root of the file system, where a folder choice starts: "/" on POSIX.
std::string SystemRoot();

// The user's home folder, where a file manager opens when given no folder: $HOME when it is an
// absolute path, else the home of the user's account, else SystemRoot().
std::string HomeFolder();

// The process's working folder; "" when the system cannot tell.
std::string WorkingFolder();

// path made absolute against the working folder and without "." or ".." parts, by its text
// alone: links are not resolved and nothing need exist. A trailing separator stays.
std::string AbsolutePath(const std::string& path);

// Everything up to and including the last separator ("" when there is none).
std::string_view FolderPart(std::string_view path);
// The text behind the last separator.
std::string_view FileNamePart(std::string_view path);

// The folder where the programs keep what must outlive a run (the debug logs, the journal of
// passes): "$XDG_STATE_HOME/prefix-numbers", or "$HOME/.local/state/prefix-numbers" when
// XDG_STATE_HOME is unset, empty or not absolute. "" when neither gives an absolute folder.
std::string StateFolder();

// The folder that holds a program's debug log, ending in a separator; "" when there is none.
// On POSIX it is StateFolder(), whatever programPath: an installed program's own folder
// (/usr/bin) belongs to root and is shared by every user. On Windows it is the program file's
// own folder.
std::string LogFolder(std::string_view programPath);

// Makes a new, empty folder under the system's temporary folder ($TMPDIR, else /tmp on POSIX),
// named prefix followed by six random characters, open to the user alone. Returns 0 with path
// set to it, or the error code.
ErrorCode MakeTemporaryFolder(std::string_view prefix, std::string& path);

// Makes StateFolder() and any missing parents (new folders mode 0700). Returns 0 when the
// folder exists afterwards, else the error code of the step that failed (kNotFound when
// StateFolder() is "").
ErrorCode MakeStateFolder();

}  // namespace pn::platform
