#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace pn {

// How the capture order treats a file, by its extension (any case).
enum class TCaptureFamily {
  None,     // not opened: keyed by its date modified
  Still,    // a picture: JPEG, TIFF and the RAW formats built on it, HEIF/AVIF, CR3, PNG, RAF
  Video,    // MP4, MOV, M4V, 3GP
  Sidecar,  // .xmp: never opened, joins the file it names
};

TCaptureFamily CaptureFamilyOf(std::string_view name);

// How a video's movie header time (seconds since 1904 in UTC by the format's rules) is read:
// as UTC and made local by the zone rules at that instant, or as local time already (many
// cameras store local time there).
enum class TVideoClock { Utc, Local };

struct TCaptureTime {
  // Wall-clock time as the file writes it; milliseconds from the sub-second fields.
  platform::LocalDateTime when;
  // Where it came from, for `info`: "DateTimeOriginal", "CreateDate", "DateTime", ...
  std::string source;
  // The offset the file names for it ("+02:00"), shown but never applied; empty when none.
  std::string offset;
};

// The capture time of the file now known as path, read through platform::Files() (so a dry run
// reads the same bytes); the first bytes, not the name, pick the reader. Nothing when the file
// has none, cannot be read or is damaged: the caller falls back to its date modified. Never
// throws.
std::optional<TCaptureTime> ReadCaptureTime(const std::string& path,
                                            TVideoClock clock = TVideoClock::Utc);

// A wall-clock time as one number that sorts as the time does (milliseconds from year 1).
std::int64_t CaptureSortKey(const platform::LocalDateTime& when);

}  // namespace pn
