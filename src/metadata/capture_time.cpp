#include "metadata/capture_time.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "metadata/exif.h"
#include "metadata/picture_facts.h"

namespace pn {
namespace {

std::string LowerExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    return {};
  }
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

constexpr std::array<std::string_view, 24> kStills = {
    "jpg", "jpeg", "jpe", "tif", "tiff", "dng", "nef", "nrw", "cr2",  "arw",  "sr2", "srf",
    "pef", "orf",  "rw2", "rwl", "srw",  "erf", "3fr", "iiq", "heic", "heif", "hif", "avif"};
constexpr std::array<std::string_view, 3> kOtherStills = {"cr3", "png", "raf"};
constexpr std::array<std::string_view, 4> kVideos = {"mp4", "mov", "m4v", "3gp"};

template <std::size_t N>
bool IsOneOf(const std::array<std::string_view, N>& list, std::string_view extension) {
  return std::find(list.begin(), list.end(), extension) != list.end();
}

// "YYYY-MM-DDTHH:MM:SS" as the typed record gives it.
std::optional<platform::LocalDateTime> FromIsoDate(const std::string& text) {
  platform::LocalDateTime when;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &when.year, &when.month, &when.day,
                  &when.hour, &when.minute, &when.second) != 6) {
    return std::nullopt;
  }
  return when;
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

std::optional<TCaptureTime> ReadCaptureTime(const std::string& path, TVideoClock /*clock*/) {
  // JPEG only so far, through the picture reader: the date the summary shows.
  const std::string extension = LowerExtension(path);
  if (extension != "jpg" && extension != "jpeg" && extension != "jpe") {
    return std::nullopt;
  }
  try {
    TimgData reader(255);
    if (!reader.LoadFile(path) || !reader.Exif) {
      return std::nullopt;
    }
    const TPictureFacts facts = TypedFactsOf(*reader.Exif);
    if (!facts.dateTaken) {
      return std::nullopt;
    }
    const auto when = FromIsoDate(*facts.dateTaken);
    if (!when) {
      return std::nullopt;
    }
    return TCaptureTime{*when, "DateTime", {}};
  } catch (...) {
    return std::nullopt;
  }
}

std::int64_t CaptureSortKey(const platform::LocalDateTime& when) {
  // Days from civil date (proleptic Gregorian), then milliseconds of the day.
  const int y = when.year - (when.month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (when.month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + when.day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe;
  return ((days * 24 + when.hour) * 60 + when.minute) * 60000 +
         static_cast<std::int64_t>(when.second) * 1000 + when.millisecond;
}

}  // namespace pn
