#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "metadata/capture_time.h"
#include "numbering/file_list.h"
#include "platform/ui_services.h"

namespace pn {

// Reads the capture time of the file now known as path; nothing when it has none.
using TCaptureReader =
    std::function<std::optional<TCaptureTime>(const std::string& path, TVideoClock clock)>;

// How the capture order reads and groups a folder.
struct TCaptureOptions {
  TVideoClock videoClock = TVideoClock::Utc;
  // The files of one shot (RAW and JPEG, a Live Photo's still and video, their sidecars) share
  // one number.
  bool pairs = true;
  // ReadCaptureTime when empty; tests put in their own.
  TCaptureReader reader;
};

// A folder's files in capture order, ready for one numbering stage.
struct TCaptureList {
  // Bare paths, the members of a group side by side, the groups in ascending order.
  FileList paths;
  // For each path, its group's place in that order (from 0).
  std::vector<std::size_t> groupOf;
  std::size_t groups = 0;
  // Names (number prefix left off) of stills that share a name but were taken more than 2 s
  // after the name's first shot, one list per shared name: each got a number other than the
  // first shot's.
  std::vector<std::vector<std::string>> apart;
};

// Lists folder and orders its files by the time they were taken. Pictures and videos
// (CaptureFamilyOf Still and Video) are read with options.reader; a file without a capture time,
// and every other file, is keyed by its date modified (seconds rounded down to even, as in the
// date-modified order). Files with equal keys sort by path, ignoring case in the user's locale.
//
// With options.pairs, files form groups first: names equal ignoring case once the number prefix
// and extension are left off; one member per extension (ignoring case), a second one stays
// alone. A sidecar (.xmp) joins the file it names ("IMG_0001.CR2.xmp", darktable's
// "IMG_0001_01.CR2.xmp") or the group of its own name ("IMG_0001.xmp"). Stills more than 2 s
// apart are different shots, each in a group of its own (listed in apart); a video joins the one
// nearest its time, other files the earliest. A group is keyed by its earliest still time, else
// its earliest video time, else its earliest date modified. Delivers window messages before each
// file it reads and, when progress is given, shows "Reading pictures 12/345..." in it. A folder
// that cannot be listed gives an empty list. Never throws on a file's contents.
TCaptureList BuildCaptureList(const std::string& folder, const TCaptureOptions& options,
                              platform::StatusLabel* progress = nullptr);

// How many groups the capture order (with pairs) forms of the files of these names by the names
// alone: the times, which may part a name's stills further, are not read. So the capture order
// forms at least this many groups, and at most one per file.
std::size_t NameGroupCount(const std::vector<std::string_view>& names);

// What the final text adds for TCaptureList::apart: "" when empty, else
// " IMG_0001.CR3 was taken more than 2 s apart and has a number of its own." (or "IMG_0001.CR3
// and IMG_0001.HEIC were ... and have numbers of their own.") for each of the first three shared
// names, and the count of the rest.
std::string ApartText(const std::vector<std::vector<std::string>>& apart);

}  // namespace pn
