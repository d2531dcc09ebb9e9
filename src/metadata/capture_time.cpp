/*
 * Sorts file names into capture families by extension, finds a picture's or video's capture time
 * from its content, and turns such a time into a sortable number. The two lookups are independent:
 * the family comes from the name alone, while the reader is picked by the file's first bytes, so a
 * misnamed file still reaches the right one. A failure at any step comes back as an empty
 * optional.
 */
#include "metadata/capture_time.h"

#include <algorithm>
#include <array>

#include "metadata/capture_readers.h"
#include "platform/ascii_fold.h"

namespace pn {
namespace {

std::string LowerExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // No dot gives an empty extension, which matches no list, so the family is None.
  if (dot == std::string_view::npos) {
    return {};
  }
  // ASCII only: in a Turkish locale the C library lower-cases no 'I'.
  std::string extension;
  platform::detail::FoldAscii(name.substr(dot + 1), extension);
  return extension;
}

// The count must equal the number of entries: a spare element would be an empty view and would
// match names without an extension.
constexpr std::array<std::string_view, 24> kStills = {
    "jpg", "jpeg", "jpe", "tif", "tiff", "dng", "nef", "nrw", "cr2",  "arw",  "sr2", "srf",
    "pef", "orf",  "rw2", "rwl", "srw",  "erf", "3fr", "iiq", "heic", "heif", "hif", "avif"};
constexpr std::array<std::string_view, 3> kOtherStills = {"cr3", "png", "raf"};
constexpr std::array<std::string_view, 4> kVideos = {"mp4", "mov", "m4v", "3gp"};

template <std::size_t N>
bool IsOneOf(const std::array<std::string_view, N>& list, std::string_view extension) {
  return std::find(list.begin(), list.end(), extension) != list.end();
}

}  // namespace

TCaptureFamily CaptureFamilyOf(std::string_view name) {
  const std::string extension = LowerExtension(name);
  if (IsOneOf(kStills, extension) || IsOneOf(kOtherStills, extension)) {
    return TCaptureFamily::Still;
  }
  if (IsOneOf(kVideos, extension)) {
    return TCaptureFamily::Video;
  }
  return extension == "xmp" ? TCaptureFamily::Sidecar : TCaptureFamily::None;
}

namespace capture {

std::optional<TCaptureTime> ReadCaptureTimeFrom(TByteSource& source, TVideoClock clock) {
  try {
    std::string head;
    // At least 8 bytes are needed because the box check below takes bytes 4 to 7 of the head.
    if (!source.Read(0, std::min<std::int64_t>(16, source.Size()), head) || head.size() < 8) {
      return std::nullopt;
    }
    const auto starts = [&head](std::string_view magic) { return head.rfind(magic, 0) == 0; };
    if (starts("\xFF\xD8\xFF")) {
      return ReadJpeg(source, 0, source.Size());
    }
    // Signatures holding a zero byte need their length given, or the view would stop at that byte.
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)) ||
        starts("IIRO") || starts("MMOR") || starts("IIRS") ||
        starts(std::string_view("IIU\0", 4))) {
      return ReadTiff(source);
    }
    if (starts("\x89PNG\r\n\x1A\n")) {
      return ReadPng(source);
    }
    if (starts("FUJIFILMCCD-RAW ")) {
      return ReadRaf(source);
    }
    // A box structure: ftyp first, or one of the boxes QuickTime files begin with.
    static constexpr std::array<std::string_view, 7> kFirstBoxes = {"ftyp", "moov", "mdat", "wide",
                                                                    "free", "skip", "pnot"};
    const std::string_view type = std::string_view(head).substr(4, 4);
    if (std::find(kFirstBoxes.begin(), kFirstBoxes.end(), type) != kFirstBoxes.end()) {
      return ReadBoxes(source, clock);
    }
    return std::nullopt;
  } catch (...) {
    // Only allocation can throw in the readers; a file too odd for memory has no capture time.
    return std::nullopt;
  }
}

}  // namespace capture

std::optional<TCaptureTime> ReadCaptureTime(const std::string& path, TVideoClock clock) {
  // Covers opening the file and building the source, which happen outside the inner function's own
  // guard.
  try {
    std::unique_ptr<platform::ReadableFile> file;
    if (platform::Files().OpenForReading(path, file) != 0 || !file ||
        file->Kind() != platform::EntryKind::RegularFile) {
      return std::nullopt;
    }
    capture::TFileBytes source(std::move(file));
    return capture::ReadCaptureTimeFrom(source, clock);
  } catch (...) {
    return std::nullopt;
  }
}

std::int64_t CaptureSortKey(const platform::LocalDateTime& when) {
  // Days from civil date (proleptic Gregorian), then milliseconds of the day.
  const int y = when.year - (when.month <= 2 ? 1 : 0);
  // Rounds down for negative years too: January of year 0 gives y = -1, era -1 and yoe 399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (when.month + 9) % 12;
  // Months count from March, so a leap day comes last in its year: 1 March gives 0, 1 April (153 +
  // 2) / 5 = 31.
  const int doy = (153 * mp + 2) / 5 + when.day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1 January 2000 has y 1999, era 4, doy 306 and doe 146037, so days is 730425.
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe;
  return ((days * 24 + when.hour) * 60 + when.minute) * 60000 +
         static_cast<std::int64_t>(when.second) * 1000 + when.millisecond;
}

}  // namespace pn
