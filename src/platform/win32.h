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

// A path as the wide file calls take it. One that reaches MAX_PATH is made absolute and given
// the "\\?\" prefix, which lifts that limit: folders of pictures nest deep.
std::wstring SystemPath(std::string_view path);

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
