#pragma once

// The Win32 API for the platform layer's Windows files only: nothing above src/platform includes
// this header.
#include <windows.h>

// <windows.h> names these as macros for its A/W pairs; our interfaces have methods of the same
// names (FileSystem::DeleteFile, StateFiles::ReplaceFile).
#undef DeleteFile
#undef ReplaceFile

#include <optional>
#include <string>
#include <string_view>

#include "platform/error_codes.h"
#include "platform/files.h"

namespace pn::platform::win32 {

// Names are UTF-8 above this layer and UTF-16 in the wide Win32 calls; each path is translated
// once, where it meets the system. Bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// A path as the wide file calls take it, always in the "\\?\" form ("\\?\UNC\" for a share),
// which lifts the MAX_PATH limit and turns off the system's clean-up of names: "photo.jpg." keeps
// its dot, "trail " its blank, and "nul.txt" or "aux" is a file, not a device. Only the folder
// part is made full (against the working folder, "/" to "\\", "." and ".." gone); the name
// behind it is kept exactly. A path already in the "\\?\" or "\\.\" form is kept as it is.
// Programs started get the plain form, not this one.
std::wstring SystemPath(std::string_view path);

// True for a path that names its drive and a separator ("C:\x"), or a share ("\\server\x"):
// what it names does not depend on a working folder.
bool IsAbsolute(std::wstring_view path);

// Puts the entries of folder (renames, creations, removals) on disk: FlushFileBuffers on a
// handle to the folder, which NTFS takes. 0 also where the system refuses a folder's flush
// (other file systems, a folder the user may not write to): Windows has no other way to ask for
// it. Else the error of the open (kNotFound for a missing folder).
ErrorCode FlushFolderEntries(const std::string& folder);

// The error of the file call that failed last, as this layer reports it: a missing folder on
// the way (ERROR_PATH_NOT_FOUND) is as missing as a missing file, kNotFound.
ErrorCode LastFileError();

// The local wall-clock time of a UTC file time by the zone's rules on that date (a summer file
// keeps its summer offset in winter), to the millisecond; nothing when it cannot be converted.
std::optional<LocalDateTime> LocalTimeOfFileTime(const FILETIME& utc);

// A file time as 100-nanosecond steps since 1601.
inline std::int64_t FileTimeTicks(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

// Steps of 100 ns between 1601-01-01 and 1970-01-01.
inline constexpr std::int64_t kUnixEpochTicks = 116444736000000000;

}  // namespace pn::platform::win32
