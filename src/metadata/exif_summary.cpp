// The summary: a few lines of a picture's EXIF data and file facts, joined by CR LF.
#include "metadata/exif.h"
#include "platform/locale.h"
#include "platform/paths.h"

namespace pn {

namespace {

// The origin of a value joined from two texts: a number in the locale's form decides how all of
// it is read, and otherwise the picture's bytes do.
TTextOrigin Joined(TTextOrigin a, TTextOrigin b) {
  if (a == TTextOrigin::Locale || b == TTextOrigin::Locale) {
    return TTextOrigin::Locale;
  }
  if (a == TTextOrigin::Picture || b == TTextOrigin::Picture) {
    return TTextOrigin::Picture;
  }
  return a;
}

}  // namespace

std::vector<TSummaryLine> TImageInfo::SummaryLines() const {
  if (Reader.ExifSection == nullptr) {
    return {};
  }
  const std::string name(platform::FileNamePart(Reader.FilePath));
  if (Reader.ErrorText != TimgData::kLoadedText) {
    // The error texts quote what the picture held.
    return {{"File Name", name, TTextOrigin::File},
            {"Exif Error", Reader.ErrorText, TTextOrigin::Picture}};
  }
  // A reader that found no file keeps the zero date-time, 30 December 1899.
  const platform::LocalDateTime& t = Reader.FileTime;
  const std::string fileDate = t.year == 0 ? platform::FormatShortDate(1899, 12, 30)
                                           : platform::FormatShortDate(t.year, t.month, t.day);
  std::vector<TSummaryLine> lines = {
      {"File Name", name, TTextOrigin::File},
      {"File Size", std::to_string(Reader.FileLength / 1024) + "k", TTextOrigin::File},
      {"File Date", fileDate, TTextOrigin::File},
      {"Photo Date", PictureDateText, PictureDateTextOrigin},
      {"Make (Model)", MakeText + " (" + ModelText + ")", Joined(MakeTextOrigin, ModelTextOrigin)},
      {"Dimensions", std::to_string(PixelWidth) + " x " + std::to_string(PixelHeight),
       TTextOrigin::Table},
  };
  if (BuildCode == 2 || BuildCode == 255) {
    const auto entryNamed = [this](std::string_view tagName) -> const TTagEntry* {
      const int index = IndexOfName(tagName);
      return index < 0 ? nullptr : &Tags[static_cast<std::size_t>(index)];
    };
    const TTagEntry* exposure = entryNamed("ExposureTime");
    if (exposure == nullptr || exposure->DisplayText.empty()) {
      exposure = entryNamed("ShutterSpeedValue");
    }
    const std::pair<const char*, const TTagEntry*> optional[] = {
        {"Exposure Time", exposure},
        {"Focal Length", entryNamed("FocalLength")},
        {"Focal Length (35mm)", entryNamed("FocalLengthin35mmFilm")},
        {"FNumber", entryNamed("FNumber")},
        {"ISO", entryNamed("ISOSpeedRatings")},
    };
    for (const auto& [label, entry] : optional) {
      if (entry != nullptr && !entry->DisplayText.empty()) {
        lines.push_back({label, entry->DisplayText, entry->TextOrigin});
      }
    }
  }
  lines.push_back({"Flash", (FlashBits & 1) != 0 ? "Yes" : "No", TTextOrigin::Table});
  return lines;
}

std::string TImageInfo::SummaryText() const {
  std::string text;
  for (const TSummaryLine& line : SummaryLines()) {
    if (!text.empty()) {
      text += "\r\n";
    }
    text.append(line.Label).append(": ").append(line.Value);
  }
  return text;
}

}  // namespace pn
