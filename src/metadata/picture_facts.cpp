#include "metadata/picture_facts.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "metadata/capture_readers.h"
#include "metadata/exif.h"
#include "support/strings.h"

namespace pn {
namespace {

constexpr int kRational = 5;
constexpr int kSignedRational = 10;

bool IsGps(const TTagEntry& entry) {
  return std::string_view(entry.TagName).substr(0, 3) == "GPS";
}

// The reader's own 35 mm estimate stands in the tag list with no stored bytes.
bool IsEstimate(const TTagEntry& entry) {
  return entry.TagId == 0xA405 && entry.RawBytes.empty() && entry.ValueFormat == 10;
}

// The EXIF (not GPS, not maker-note) or the GPS entry of tag as the picture stores it: the first
// or the last one met.
const TTagEntry* EntryOf(const TImageInfo& exif, std::uint16_t tag, bool gps, bool last) {
  const TTagEntry* found = nullptr;
  for (const TTagEntry& entry : exif.Tags) {
    if (entry.TableId == 0 && entry.TagId == tag && IsGps(entry) == gps && !IsEstimate(entry)) {
      found = &entry;
      if (!last) {
        break;
      }
    }
  }
  return found;
}

std::uint32_t Unsigned32(std::string_view bytes, bool bigEndian) {
  return static_cast<std::uint32_t>(RawToInt(bytes.substr(0, 4), bigEndian));
}

// Component index of an integer or fraction value as a number; empty when the value has no
// such component, is not a number, or is a fraction with a zero denominator.
std::optional<double> NumberAt(const TTagEntry* entry, std::size_t index, bool bigEndian) {
  if (entry == nullptr) {
    return std::nullopt;
  }
  const int format = entry->ValueFormat;
  const int size = FormatSize(format);
  const std::string_view raw = entry->RawBytes;
  if (size == 0 || raw.size() < (index + 1) * static_cast<std::size_t>(size)) {
    return std::nullopt;
  }
  const std::string_view bytes = raw.substr(index * size, size);
  switch (format) {
    case 1:
      return static_cast<double>(static_cast<unsigned char>(bytes[0]));
    case 6:
      return static_cast<double>(static_cast<signed char>(bytes[0]));
    case 3:
      return static_cast<double>(static_cast<std::uint16_t>(RawToInt(bytes, bigEndian)));
    case 8:
      return static_cast<double>(static_cast<std::int16_t>(RawToInt(bytes, bigEndian)));
    case 4:
      return static_cast<double>(Unsigned32(bytes, bigEndian));
    case 9:
      return static_cast<double>(RawToInt(bytes, bigEndian));
    case kRational: {
      const std::uint32_t d = Unsigned32(bytes.substr(4), bigEndian);
      if (d == 0) {
        return std::nullopt;
      }
      return static_cast<double>(Unsigned32(bytes, bigEndian)) / d;
    }
    case kSignedRational: {
      const std::int32_t d = RawToInt(bytes.substr(4, 4), bigEndian);
      if (d == 0) {
        return std::nullopt;
      }
      return static_cast<double>(RawToInt(bytes.substr(0, 4), bigEndian)) / d;
    }
    default:
      return std::nullopt;
  }
}

bool IsInteger(const TTagEntry* entry) {
  if (entry == nullptr) {
    return false;
  }
  const int format = entry->ValueFormat;
  return format == 1 || format == 3 || format == 4 || format == 6 || format == 8 || format == 9;
}

// A text value up to its first NUL, trimmed; empty for an entry that holds no text.
std::optional<std::string> TextOf(const TTagEntry* entry) {
  if (entry == nullptr || entry->ValueFormat != 2) {
    return std::nullopt;
  }
  const std::string_view raw = entry->RawBytes;
  return TrimText(raw.substr(0, raw.find('\0')));
}

bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
      return false;
    }
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "2009:06:04 17:14:35" as "2009-06-04T17:14:35" when the first two words of text form a valid
// date and time in that form.
std::optional<std::string> IsoDate(const std::string& text) {
  const std::string date = WordsFrom(text, 1);
  const std::string_view day = std::string_view(date).substr(0, date.find(' '));
  const std::string rest = WordsFrom(text, 2);
  const std::string_view time = std::string_view(rest).substr(0, rest.find(' '));
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (day.size() != 10 || time.size() != 8 || day[4] != ':' || day[7] != ':' || time[2] != ':' ||
      time[5] != ':' || !Digits(day, 0, 4, y) || !Digits(day, 5, 2, mo) || !Digits(day, 8, 2, d) ||
      !Digits(time, 0, 2, h) || !Digits(time, 3, 2, mi) || !Digits(time, 6, 2, s)) {
    return std::nullopt;
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0) || h > 23 ||
      mi > 59 || s > 59) {
    return std::nullopt;
  }
  std::string iso(day);
  iso[4] = '-';
  iso[7] = '-';
  return iso + "T" + std::string(time);
}

std::optional<double> Coordinate(const TTagEntry* value, const TTagEntry* ref, char negative,
                                 bool bigEndian) {
  const std::optional<std::string> side = TextOf(ref);
  if (!side || side->empty()) {
    return std::nullopt;
  }
  const auto degrees = NumberAt(value, 0, bigEndian);
  const auto minutes = NumberAt(value, 1, bigEndian);
  const auto seconds = NumberAt(value, 2, bigEndian);
  if (!degrees || !minutes || !seconds) {
    return std::nullopt;
  }
  const double position = *degrees + *minutes / 60 + *seconds / 3600;
  return (*side)[0] == negative ? -position : position;
}

// The 35 mm equivalent of the focal length from the sensor's size, as the tag list estimates it
// for a picture that does not carry it.
std::optional<double> Estimate35mm(const TImageInfo& exif, std::optional<double> focal) {
  const bool big = exif.BigEndian;
  if (EntryOf(exif, 0xA405, false, false) != nullptr || !focal || *focal == 0) {
    return std::nullopt;
  }
  auto unit = NumberAt(EntryOf(exif, 0xA210, false, false), 0, big);
  if (!unit || std::lround(*unit) <= 0) {
    unit = NumberAt(EntryOf(exif, 0x0128, false, false), 0, big);
  }
  const long unitCode = unit ? std::lround(*unit) : 0;
  const double mm = unitCode == 2 ? 25.4 : (unitCode == 3 ? 10.0 : 0.0);
  const auto xr = NumberAt(EntryOf(exif, 0xA20E, false, false), 0, big);
  const auto yr = NumberAt(EntryOf(exif, 0xA20F, false, false), 0, big);
  if (mm == 0 || !xr || !yr || std::lround(*xr) <= 0 || std::lround(*yr) <= 0) {
    return std::nullopt;
  }
  const double width = exif.PixelWidth * mm / static_cast<double>(std::lround(*xr));
  const double height = exif.PixelHeight * mm / static_cast<double>(std::lround(*yr));
  if (!(width * height > 0)) {
    return std::nullopt;
  }
  // 43.26661531 mm is the diagonal of a 36 x 24 mm frame.
  return *focal * 43.26661531 / std::sqrt(width * width + height * height);
}

// The TIFF stream the reader walked, with a header of its own. A JPEG's EXIF section holds one
// behind "Exif\0\0"; a TIFF file's section holds the file's bytes from TiffWindowAt on, and the
// header is made again in front of them. Bytes between the two were not read, and reading them
// fails.
class TWalkedTiff final : public capture::TByteSource {
 public:
  explicit TWalkedTiff(const TImageInfo& exif) {
    const tSection* section = exif.Reader.ExifSection;
    if (section == nullptr) {
      return;
    }
    const std::string_view data = section->Data;
    if (!exif.ReadingTiff) {
      window_ = data.size() > 8 ? data.substr(8) : std::string_view();
      return;
    }
    const auto first = static_cast<std::uint32_t>(exif.Reader.TiffFirstDirectory);
    header_ = exif.BigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    for (int i = 0; i < 4; ++i) {
      const int shift = exif.BigEndian ? 24 - 8 * i : 8 * i;
      header_.push_back(static_cast<char>((first >> shift) & 0xFF));
    }
    window_ = data;
    windowAt_ = exif.Reader.TiffWindowAt;
  }
  std::int64_t Size() const override {
    return windowAt_ + static_cast<std::int64_t>(window_.size());
  }
  bool Read(std::int64_t offset, std::int64_t count, std::string& out) override {
    const auto headerSize = static_cast<std::int64_t>(header_.size());
    if (capture::Inside(offset, count, headerSize)) {
      out.assign(header_, static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
      return true;
    }
    if (offset < windowAt_ ||
        !capture::Inside(offset - windowAt_, count, static_cast<std::int64_t>(window_.size()))) {
      return false;
    }
    out.assign(window_.substr(static_cast<std::size_t>(offset - windowAt_),
                              static_cast<std::size_t>(count)));
    return true;
  }

 private:
  std::string header_;
  std::string_view window_;
  std::int64_t windowAt_ = 0;
};

// The dates and the fields that go with them, decoded from the stored bytes. Not every one of
// them has a row in the tag tables, so they are read from the EXIF data itself.
void AddDates(const TImageInfo& exif, TPictureFacts& facts) {
  TWalkedTiff bytes(exif);
  capture::TExifDates dates;
  if (!capture::ReadTiffDates(bytes, 0, bytes.Size(), dates)) {
    return;
  }
  const auto date = [](const std::string& text) -> std::optional<std::string> {
    const auto when = capture::ParseExifDate(text);
    if (!when) {
      return std::nullopt;
    }
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02d", when->year, when->month,
                  when->day, when->hour, when->minute, when->second);
    return std::string(iso);
  };
  const auto digits = [](const std::string& text) -> std::optional<std::string> {
    const std::string trimmed = TrimText(text);
    if (trimmed.empty() || trimmed.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    return trimmed;
  };
  facts.dateTimeOriginal = date(dates.dateTimeOriginal);
  facts.createDate = date(dates.createDate);
  facts.dateTime = date(dates.dateTime);
  facts.subSecTimeOriginal = digits(dates.subSecTimeOriginal);
  facts.subSecTimeDigitized = digits(dates.subSecTimeDigitized);
  facts.subSecTime = digits(dates.subSecTime);
  if (std::string offset = capture::OffsetText(dates.offsetTimeOriginal); !offset.empty()) {
    facts.offsetTimeOriginal = std::move(offset);
  }
}

}  // namespace

TPictureFacts TypedFactsOf(const TImageInfo& exif) {
  TPictureFacts facts;
  const bool big = exif.BigEndian;
  const auto main = [&exif](std::uint16_t tag, bool last = false) {
    return EntryOf(exif, tag, false, last);
  };
  facts.make = TextOf(main(0x010F, true));
  facts.model = TextOf(main(0x0110, true));
  // A picture the reader faulted on has no date in its description, so no capture key.
  if (exif.Reader.ErrorText == "<none>") {
    facts.dateTaken = IsoDate(exif.PictureDateText);
  }
  AddDates(exif, facts);
  if (main(0x0100) != nullptr || main(0xA002) != nullptr) {
    facts.width = exif.PixelWidth;
  }
  if (main(0x0101) != nullptr || main(0xA003) != nullptr) {
    facts.height = exif.PixelHeight;
  }

  if (!exif.DisplayTextOf("ExposureTime").empty()) {
    facts.exposureTime = NumberAt(main(0x829A), 0, big);
  } else if (const auto v = NumberAt(main(0x9201), 0, big)) {
    facts.exposureTime = std::pow(2.0, -*v);
  }
  if (const TTagEntry* f = main(0x829D)) {
    facts.fNumber = NumberAt(f, 0, big);
  } else if (const auto v = NumberAt(main(0x9202), 0, big)) {
    facts.fNumber = std::pow(2.0, *v / 2);
  }
  facts.focalLength = NumberAt(main(0x920A), 0, big);
  facts.focalLength35mm = NumberAt(main(0xA405), 0, big);
  if (facts.focalLength35mm == 0.0) {
    facts.focalLength35mm.reset();
  }
  facts.focalLength35mmEstimate = Estimate35mm(exif, facts.focalLength);
  facts.iso = NumberAt(main(0x8827), 0, big);
  if (const TTagEntry* flash = main(0x9209); IsInteger(flash)) {
    if (const auto bits = NumberAt(flash, 0, big)) {
      facts.flash = (static_cast<long long>(*bits) & 1) != 0;
    }
  }
  if (const TTagEntry* orientation = main(0x0112); IsInteger(orientation)) {
    const auto value = NumberAt(orientation, 0, big);
    if (value && *value >= 1 && *value <= 8) {
      facts.orientation = static_cast<int>(*value);
    }
  }

  const auto gps = [&exif](std::uint16_t tag) { return EntryOf(exif, tag, true, false); };
  for (const TTagEntry& entry : exif.Tags) {
    facts.hasGps = facts.hasGps || (entry.TableId == 0 && IsGps(entry));
  }
  if (facts.hasGps) {
    const auto latitude = Coordinate(gps(0x0002), gps(0x0001), 'S', big);
    const auto longitude = Coordinate(gps(0x0004), gps(0x0003), 'W', big);
    if (latitude && longitude) {
      facts.latitude = latitude;
      facts.longitude = longitude;
    }
    facts.altitude = NumberAt(gps(0x0006), 0, big);
    const auto below = NumberAt(gps(0x0005), 0, big);
    if (facts.altitude && below == 1.0) {
      facts.altitude = -*facts.altitude;
    }
  }
  return facts;
}

}  // namespace pn
