// The summary: a few lines of a picture's EXIF data and file facts, joined by CR LF.
#include "metadata/exif.h"
#include "platform/locale.h"
#include "platform/paths.h"

namespace pn {

std::string TImageInfo::SummaryText() const {
  if (Reader.ExifSection == nullptr) {
    return {};
  }
  const std::string name(platform::FileNamePart(Reader.FilePath));
  if (Reader.ErrorText != TimgData::kLoadedText) {
    return "File Name: " + name + "\r\nExif Error: " + Reader.ErrorText;
  }
  // A reader that found no file keeps the zero date-time, 30 December 1899.
  const platform::LocalDateTime& t = Reader.FileTime;
  const std::string fileDate = t.year == 0 ? platform::FormatShortDate(1899, 12, 30)
                                           : platform::FormatShortDate(t.year, t.month, t.day);
  std::string text = "File Name: " + name;
  text += "\r\nFile Size: " + std::to_string(Reader.FileLength / 1024) + "k";
  text += "\r\nFile Date: " + fileDate;
  text += "\r\nPhoto Date: " + PictureDateText;
  text += "\r\nMake (Model): " + MakeText + " (" + ModelText + ")";
  text += "\r\nDimensions: " + std::to_string(PixelWidth) + " x " + std::to_string(PixelHeight);
  if (BuildCode == 2 || BuildCode == 255) {
    std::string exposure = DisplayTextOf("ExposureTime");
    if (exposure.empty()) {
      exposure = DisplayTextOf("ShutterSpeedValue");
    }
    const std::pair<const char*, std::string> optional[] = {
        {"Exposure Time: ", exposure},
        {"Focal Length: ", DisplayTextOf("FocalLength")},
        {"Focal Length (35mm): ", DisplayTextOf("FocalLengthin35mmFilm")},
        {"FNumber: ", DisplayTextOf("FNumber")},
        {"ISO: ", DisplayTextOf("ISOSpeedRatings")},
    };
    for (const auto& [label, value] : optional) {
      if (!value.empty()) {
        text += "\r\n" + std::string(label) + value;
      }
    }
  }
  text += (FlashBits & 1) != 0 ? "\r\nFlash: Yes" : "\r\nFlash: No";
  return text;
}

}  // namespace pn
