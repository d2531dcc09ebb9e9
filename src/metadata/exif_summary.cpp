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

// Hands each line of info's summary to line(label, value, origin), in order; nothing when the
// reader has no EXIF section. Both forms of the summary come from here: the text, which every
// picture of a pass makes, without a list of lines in between.
template <typename Line>
void ForEachSummaryLine(const TImageInfo& info, Line&& line) {
  const TimgData& reader = info.Reader;
  if (reader.ExifSection == nullptr) {
    return;
  }
  const std::string_view name = platform::FileNamePart(reader.FilePath);
  if (reader.ErrorText != TimgData::kLoadedText) {
    // The error texts quote what the picture held.
    line("File Name", name, TTextOrigin::File);
    line("Exif Error", reader.ErrorText, TTextOrigin::Picture);
    return;
  }
  // A reader that found no file keeps the zero date-time, 30 December 1899.
  const platform::LocalDateTime& t = reader.FileTime;
  const std::string fileDate = t.year == 0 ? platform::FormatShortDate(1899, 12, 30)
                                           : platform::FormatShortDate(t.year, t.month, t.day);
  line("File Name", name, TTextOrigin::File);
  line("File Size", std::to_string(reader.FileLength / 1024) + "k", TTextOrigin::File);
  line("File Date", fileDate, TTextOrigin::File);
  line("Photo Date", info.PictureDateText, info.PictureDateTextOrigin);
  std::string camera;
  camera.reserve(info.MakeText.size() + info.ModelText.size() + 3);
  camera.append(info.MakeText).append(" (").append(info.ModelText).append(")");
  line("Make (Model)", camera, Joined(info.MakeTextOrigin, info.ModelTextOrigin));
  line("Dimensions", std::to_string(info.PixelWidth) + " x " + std::to_string(info.PixelHeight),
       TTextOrigin::Table);
  if (info.BuildCode == 2 || info.BuildCode == 255) {
    const auto entryNamed = [&info](std::string_view tagName) -> const TTagEntry* {
      const int index = info.IndexOfName(tagName);
      return index < 0 ? nullptr : &info.Tags[static_cast<std::size_t>(index)];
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
        line(label, entry->DisplayText, entry->TextOrigin);
      }
    }
  }
  line("Flash", (info.FlashBits & 1) != 0 ? "Yes" : "No", TTextOrigin::Table);
}

}  // namespace

std::vector<TSummaryLine> TImageInfo::SummaryLines() const {
  std::vector<TSummaryLine> lines;
  ForEachSummaryLine(*this,
                     [&lines](std::string_view label, std::string_view value, TTextOrigin origin) {
                       lines.push_back({std::string(label), std::string(value), origin});
                     });
  return lines;
}

std::string TImageInfo::SummaryText() const {
  std::string text;
  text.reserve(320);
  ForEachSummaryLine(*this, [&text](std::string_view label, std::string_view value, TTextOrigin) {
    if (!text.empty()) {
      text += "\r\n";
    }
    text.append(label).append(": ").append(value);
  });
  return text;
}

}  // namespace pn
