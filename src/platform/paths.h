#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace pn::platform {

// The folder separator: "/" on POSIX, where a ":" is an ordinary name character; "\" on
// Windows, where a drive's colon ends a folder part too ("C:x.jpg" is x.jpg in C:'s working
// folder).
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The state folder's own name: beside other programs' folders in %LOCALAPPDATA% on Windows, as
// people read it there; a lower-case word under XDG_STATE_HOME on POSIX.
#ifdef _WIN32
inline constexpr std::string_view kStateFolderName = "Prefix Numbers";
#else
inline constexpr std::string_view kStateFolderName = "prefix-numbers";
#endif

// True when name (one name, without separators) is longer than the system takes in a folder:
// more than 255 bytes (NAME_MAX) on POSIX, more than 255 UTF-16 units on Windows.
bool NameTooLong(std::string_view name);

// The root of the file system, where a folder choice starts: "/" on POSIX, the system drive's
// root ("C:\") on Windows.
std::string SystemRoot();

// The user's home folder, where a file manager opens when given no folder: $HOME when it is an
// absolute path, else the home of the user's account, else SystemRoot(). On Windows
// %USERPROFILE% when it is absolute, else SystemRoot().
std::string HomeFolder();

// The process's working folder; "" when the system cannot tell.
std::string WorkingFolder();

// path made absolute against the working folder and without "." or ".." parts, by its text
// alone: links are not resolved and nothing need exist. A trailing separator stays. On
// Windows a drive-relative path ("C:x") takes that drive's working folder, and "/" becomes "\".
std::string AbsolutePath(const std::string& path);

// Everything up to and including the last separator ("" when there is none). On Windows "/"
// counts as a separator too, and a drive's colon ends the folder part when no separator
// follows: "C:\" is a drive's root, and the folder part of "C:x.jpg" is "C:".
std::string_view FolderPart(std::string_view path);
// The text behind the folder part.
std::string_view FileNamePart(std::string_view path);

// folder without one trailing separator, unless the separator is what makes it a root ("/", and
// on Windows "C:\"): the form in which a folder is listed and compared.
std::string WithoutTrailingSeparator(std::string_view folder);

// A path given on the command line, as the engine takes it: on Windows every "/" becomes "\"
// (the system takes both, the engine splits at "\" alone), and a path relative to a drive's
// working folder ("C:", "C:Pics") is made absolute; on POSIX the argument unchanged.
std::string PathFromArgument(std::string_view argument);

// A folder named on the command line or typed into the window, as the engine takes it. On
// Windows as PathFromArgument, and besides: a quote that ends it is dropped (cmd passes
// "C:\Pics\" as C:\Pics"), "C:" is the drive's root, and where no folder has the name exactly
// as typed, blanks and dots at its end are dropped, as Explorer finds a folder ("C:\Pics " is
// C:\Pics). On POSIX the argument unchanged.
std::string FolderFromArgument(std::string_view argument);

// Why a folder argument cannot be taken, in words for the user; "" when it can. On Windows a
// quote with more text behind it: cmd made one argument of the folder and what followed it.
// Always "" on POSIX, where a quote is a character of a name like any other.
std::string FolderArgumentProblem(std::string_view argument);

// The folder where the programs keep what must outlive a run (the debug logs, the journal of
// passes): "$XDG_STATE_HOME/prefix-numbers", or "$HOME/.local/state/prefix-numbers" when
// XDG_STATE_HOME is unset, empty or not absolute. "" when neither gives an absolute folder. On
// Windows "%LOCALAPPDATA%\Prefix Numbers", "" when LOCALAPPDATA is not absolute.
std::string StateFolder();
// Why StateFolder() is "", in the words a user can act on: the environment values it is made
// from ("neither XDG_STATE_HOME nor HOME names a folder" on POSIX, LOCALAPPDATA on Windows).
std::string_view NoStateFolderReason();

// The folder that holds the programs' debug logs, ending in a separator: StateFolder(), since an
// installed program's own folder (/usr/bin, Program Files) belongs to the administrator and is
// shared by every user. "" when there is no state folder.
std::string LogFolder();

// Makes a new, empty folder under the system's temporary folder ($TMPDIR, else /tmp on POSIX;
// GetTempPathW's on Windows),
// named prefix followed by six random characters, open to the user alone. Returns 0 with path
// set to it, or the error code.
ErrorCode MakeTemporaryFolder(std::string_view prefix, std::string& path);

// Makes StateFolder() and any missing parents (new folders mode 0700). Returns 0 when the
// folder exists afterwards, else the error code of the step that failed (kNotFound when
// StateFolder() is "").
ErrorCode MakeStateFolder();

}  // namespace pn::platform
