// The byte sources, the date rules, and the readers of the formats built on TIFF and JPEG:
// TIFF and the RAW formats that share its header, JPEG, and RAF (a JPEG inside).
#include <algorithm>
#include <array>
#include <cstring>

#include "metadata/capture_readers.h"

namespace pn::capture {
namespace {

// No real picture asks for more in one read; a crafted size must not allocate gigabytes.
constexpr std::int64_t kMaxRead = 64 * 1024 * 1024;
// Date texts are 20 bytes; a longer value is read only this far.
constexpr std::int64_t kMaxText = 64;
// Cameras write a few dozen entries per directory; a crafted count must not cost a long walk.
constexpr std::int64_t kMaxEntries = 4096;
// Sections before the image data of a real JPEG: a few dozen at most.
constexpr int kMaxSegments = 1024;

// Needs at + 4 bytes to be present. The cast to unsigned char keeps a byte of 0x80 or more from
// being sign-extended into the higher bits of the value.
std::uint32_t Be32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// One walk over one TIFF stream. Offsets inside the stream are relative to base_ and are checked
// against length_ in ReadAt. Texts go straight into the caller's dates_, while the place of an
// embedded JPEG is held in jpegAt_ and jpegLength_ until Read hands it out.
class TiffReader {
 public:
  TiffReader(TByteSource& source, std::int64_t base, std::int64_t length, TExifDates& dates)
      : source_(source), base_(base), length_(length), dates_(dates) {}

  // False speaks only of the header. A directory that is missing or damaged still gives true, with
  // whatever dates were found, possibly none.
  bool Read(std::int64_t* jpegAt, std::int64_t* jpegLength) {
    std::string header;
    if (length_ < 8 || !source_.Read(base_, 8, header)) {
      return false;
    }
    // The byte order has to be settled first, because U16 and U32 below decode by big_.
    if (header.compare(0, 2, "II") == 0) {
      big_ = false;
    } else if (header.compare(0, 2, "MM") == 0) {
      big_ = true;
    } else {
      return false;
    }
    // 42 for TIFF and the RAW formats built on it; Olympus writes "RO" and "RS", Panasonic 0x55.
    const std::uint32_t magic = U16(header, 2);
    if (magic != 42 && magic != 0x4F52 && magic != 0x5352 && magic != 0x55) {
      return false;
    }
    // IFD0 stands where the header says: 16 in a CR2, 24 in a RW2, behind the pixels in what
    // ImageMagick writes.
    WalkDirectory(U32(header, 4), true);
    // The stored offset counts from the start of the stream, so base_ is added to make it an
    // offset in the source. It is not checked against the stream here; ReadJpegDates checks the
    // range before it reads.
    if (jpegAt != nullptr && jpegLength != nullptr) {
      *jpegAt = jpegLength_ > 0 ? base_ + jpegAt_ : 0;
      *jpegLength = jpegLength_;
    }
    return true;
  }

 private:
  std::uint32_t U16(const std::string& bytes, std::size_t at) const {
    const auto a = static_cast<unsigned char>(bytes[at]);
    const auto b = static_cast<unsigned char>(bytes[at + 1]);
    return big_ ? (a << 8) | b : (b << 8) | a;
  }
  std::uint32_t U32(const std::string& bytes, std::size_t at) const {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      // In little-endian data the last byte is the highest, so it is taken first: 08 00 00 00
      // gives 8.
      value = (value << 8) | static_cast<unsigned char>(bytes[at + (big_ ? i : 3 - i)]);
    }
    return value;
  }

  // Reads count bytes at TIFF offset offset, inside the stream.
  bool ReadAt(std::int64_t offset, std::int64_t count, std::string& out) {
    return Inside(offset, count, length_) && source_.Read(base_ + offset, count, out);
  }

  // Walks IFD0 with first set, then at most one Exif IFD without it. The nested call ignores a
  // further Exif pointer, so the recursion ends after one level whatever the offsets say.
  void WalkDirectory(std::int64_t offset, bool first) {
    std::string countBytes;
    if (offset == 0 || !ReadAt(offset, 2, countBytes)) {
      return;
    }
    // A directory is a 16-bit count followed by 12-byte entries. They are read in a single piece,
    // at most 4096 * 12 = 49152 bytes; a count beyond the limit, or a table reaching out of the
    // stream, drops the whole directory.
    const std::int64_t count = U16(countBytes, 0);
    std::string entries;
    if (count == 0 || count > kMaxEntries || !ReadAt(offset + 2, count * 12, entries)) {
      return;
    }
    std::int64_t exifAt = 0;
    for (std::int64_t i = 0; i < count; ++i) {
      // An entry is the tag (2 bytes), the type (2), the number of components (4) and the value or
      // its offset (4).
      const std::size_t at = static_cast<std::size_t>(i * 12);
      const std::uint32_t tag = U16(entries, at);
      const std::uint32_t type = U16(entries, at + 2);
      const std::uint32_t components = U32(entries, at + 4);
      const std::uint32_t value = U32(entries, at + 8);
      if (tag == 0x8769 && first && (type == 4 || type == 13) && components >= 1) {
        exifAt = value;
      } else if (tag == 0x002E && first && components > 0) {
        // For this tag the value is the JPEG's offset and the component count is its length in
        // bytes.
        jpegAt_ = value;
        jpegLength_ = components;
      } else if (std::string* text = TextOf(tag); text != nullptr && text->empty()) {
        // Types 2 (ASCII) and 7 (UNDEFINED) have one-byte components, so the component count is
        // the text's length in bytes.
        if (type == 2 || type == 7) {
          *text = ReadText(entries.substr(at + 8, 4), value, components);
        }
      }
    }
    // The Exif IFD comes after the loop, so a text that IFD0 itself holds is already filled in and
    // is kept. A pointer back to this same directory is ignored.
    if (exifAt != 0 && exifAt != offset) {
      WalkDirectory(exifAt, false);
    }
  }

  // The field a tag fills, or null for a tag that is not wanted. The caller writes only into an
  // empty field, so the first non-empty text wins when a tag is repeated.
  std::string* TextOf(std::uint32_t tag) {
    switch (tag) {
      case 0x9003:
        return &dates_.dateTimeOriginal;
      case 0x9004:
        return &dates_.createDate;
      case 0x0132:
        return &dates_.dateTime;
      case 0x9291:
        return &dates_.subSecTimeOriginal;
      case 0x9292:
        return &dates_.subSecTimeDigitized;
      case 0x9290:
        return &dates_.subSecTime;
      case 0x9011:
        return &dates_.offsetTimeOriginal;
      case 0x9012:
        return &dates_.offsetTimeDigitized;
      case 0x9010:
        return &dates_.offsetTime;
      default:
        return nullptr;
    }
  }

  // A text value up to its first NUL: in the entry when it fits in four bytes, else at offset.
  std::string ReadText(const std::string& inline_, std::uint32_t offset, std::uint32_t count) {
    std::string text;
    // A short text stands in the entry's own four bytes, taken raw and not through U32, so byte
    // order does not matter: "50" and a NUL with count 3 gives "50".
    if (count <= 4) {
      text = inline_.substr(0, count);
    } else if (!ReadAt(offset, std::min<std::int64_t>(count, kMaxText), text)) {
      return {};
    }
    // Without a NUL, find gives npos and the whole text is kept.
    return text.substr(0, text.find('\0'));
  }

  TByteSource& source_;
  std::int64_t base_;
  std::int64_t length_;
  TExifDates& dates_;
  bool big_ = false;
  std::int64_t jpegAt_ = 0;
  std::int64_t jpegLength_ = 0;
};

// The caller must have checked that text reaches at + count. On failure value holds the digits
// read before the bad character.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

bool TMemoryBytes::Read(std::int64_t offset, std::int64_t count, std::string& out) {
  if (!Inside(offset, count, Size()) || count > kMaxRead) {
    return false;
  }
  out.assign(bytes_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
  return true;
}

// file must not be null, as its size is asked for here. The size comes from file_, which is
// declared before size_ and so is already set.
TFileBytes::TFileBytes(std::unique_ptr<platform::ReadableFile> file)
    : file_(std::move(file)), size_(file_->Size()) {}

bool TFileBytes::ReadFromFile(std::int64_t offset, std::int64_t count, std::string& out) {
  out.resize(static_cast<std::size_t>(count));
  std::int64_t done = 0;
  // ReadAt may deliver less than asked, so the rest is requested again until all is there. An
  // error or an early end gives false, with out only partly filled.
  while (done < count) {
    platform::ErrorCode error = 0;
    const std::int64_t got = file_->ReadAt(offset + done, out.data() + done,
                                           static_cast<std::size_t>(count - done), error);
    if (got <= 0) {
      return false;
    }
    done += got;
    bytesRead_ += got;
  }
  return true;
}

bool TFileBytes::Read(std::int64_t offset, std::int64_t count, std::string& out) {
  if (!Inside(offset, count, size_) || count > kMaxRead) {
    return false;
  }
  if (!headRead_) {
    // Set before the attempt, so a head that cannot be read is tried only once. head_ then stays
    // empty and reads go to the file.
    headRead_ = true;
    if (!ReadFromFile(0, std::min(kHead, size_), head_)) {
      head_.clear();
    }
  }
  // A read that runs past the end of the head is not pieced together; all of it comes from the
  // file.
  if (Inside(offset, count, static_cast<std::int64_t>(head_.size()))) {
    out.assign(head_, static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
    return true;
  }
  return ReadFromFile(offset, count, out);
}

// The length test comes first, as the indexing after it relies on 19 characters. Anything behind
// them is ignored, and both date separators must be the same character.
std::optional<platform::LocalDateTime> ParseExifDate(std::string_view text) {
  platform::LocalDateTime when;
  if (text.size() < 19 || (text[4] != ':' && text[4] != '-') || text[7] != text[4] ||
      (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':' ||
      !Digits(text, 0, 4, when.year) || !Digits(text, 5, 2, when.month) ||
      !Digits(text, 8, 2, when.day) || !Digits(text, 11, 2, when.hour) ||
      !Digits(text, 14, 2, when.minute) || !Digits(text, 17, 2, when.second)) {
    return std::nullopt;
  }
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int y = when.year;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is checked before it indexes kDays. February gets 28 + 1 days in a leap year, so
  // 2024:02:29 passes and 2023:02:29 does not; a date of zeros fails on the year.
  if (y < 1 || when.month < 1 || when.month > 12 || when.day < 1 ||
      when.day > kDays[static_cast<std::size_t>(when.month - 1)] + (when.month == 2 && leap) ||
      when.hour > 23 || when.minute > 59 || when.second > 59) {
    return std::nullopt;
  }
  return when;
}

// Surrounding spaces are dropped. Digits past the third are cut off, not rounded, but still have
// to be digits: "1239" gives 123, "123x" gives 0.
int SubSecondMilliseconds(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  if (first == std::string_view::npos) {
    return 0;
  }
  const std::string_view digits = text.substr(first, last - first + 1);
  int value = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') {
      return 0;
    }
    if (i < 3) {
      value = value * 10 + (digits[i] - '0');
    }
  }
  // Missing places are filled with zeros: "5" goes from 5 to 50 to 500.
  for (std::size_t i = digits.size(); i < 3; ++i) {
    value *= 10;
  }
  return value;
}

std::string OffsetText(std::string_view text) {
  int hours = 0;
  int minutes = 0;
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' ||
      !Digits(text, 1, 2, hours) || !Digits(text, 4, 2, minutes) || hours > 23 || minutes > 59) {
    return {};
  }
  return std::string(text);
}

// Each row ties a date to its own sub-seconds and offset, so parts of different dates are never
// mixed. The rows hold references into dates and live only for this call.
std::optional<TCaptureTime> CaptureTimeOf(const TExifDates& dates) {
  const struct {
    const std::string& date;
    const std::string& subSeconds;
    const std::string& offset;
    const char* source;
  } rules[] = {
      {dates.dateTimeOriginal, dates.subSecTimeOriginal, dates.offsetTimeOriginal,
       "DateTimeOriginal"},
      {dates.createDate, dates.subSecTimeDigitized, dates.offsetTimeDigitized, "CreateDate"},
      {dates.dateTime, dates.subSecTime, dates.offsetTime, "DateTime"},
  };
  for (const auto& rule : rules) {
    if (auto when = ParseExifDate(rule.date)) {
      when->millisecond = SubSecondMilliseconds(rule.subSeconds);
      return TCaptureTime{*when, rule.source, OffsetText(rule.offset)};
    }
  }
  return std::nullopt;
}

// The stream must lie inside the source as a whole; the reader's own checks against length then
// keep its reads inside the source too. When this gives false, jpegAt and jpegLength are left
// untouched.
bool ReadTiffDates(TByteSource& source, std::int64_t base, std::int64_t length, TExifDates& dates,
                   std::int64_t* jpegAt, std::int64_t* jpegLength) {
  if (!Inside(base, length, source.Size())) {
    return false;
  }
  return TiffReader(source, base, length, dates).Read(jpegAt, jpegLength);
}

// Walks the sections by absolute offset up to end, which is why the Inside calls below take end as
// their size.
bool ReadJpegDates(TByteSource& source, std::int64_t start, std::int64_t length,
                   TExifDates& dates) {
  std::string bytes;
  if (!Inside(start, length, source.Size()) || length < 4 || !source.Read(start, 2, bytes) ||
      bytes != "\xFF\xD8") {
    return false;
  }
  const std::int64_t end = start + length;
  std::int64_t at = start + 2;
  for (int segment = 0; segment < kMaxSegments; ++segment) {
    if (!Inside(at, 2, end) || !source.Read(at, 2, bytes) || bytes[0] != '\xFF') {
      return false;
    }
    const auto marker = static_cast<unsigned char>(bytes[1]);
    if (marker == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) {  // the image data: no metadata behind it
      return false;
    }
    // These markers stand alone, with no length field behind them, so only their two bytes are
    // skipped.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    if (!Inside(at + 2, 2, end) || !source.Read(at + 2, 2, bytes)) {
      return false;
    }
    // The length counts its own two bytes but not the marker, so less than 2 is invalid and the
    // next section starts at at + 2 + size.
    const std::int64_t size =
        (static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]);
    if (size < 2 || !Inside(at + 2, size, end)) {
      return false;
    }
    // The least useful size is 2 for the length, 6 for the "Exif" name and 8 for a TIFF header. An
    // APP1 section with another name is passed over like any other.
    if (marker == 0xE1 && size >= 2 + 6 + 8 && source.Read(at + 4, 6, bytes) &&
        std::memcmp(bytes.data(), "Exif\0\0", 6) == 0) {
      // The TIFF stream starts behind the marker (2), the length (2) and the name (6). Of size,
      // the length field and the name are taken off: a section of size 108 leaves 100 bytes.
      return ReadTiffDates(source, at + 10, size - 8, dates);
    }
    at += 2 + size;
  }
  return false;
}

std::optional<TCaptureTime> ReadJpeg(TByteSource& source, std::int64_t start, std::int64_t length) {
  TExifDates dates;
  ReadJpegDates(source, start, length, dates);
  return CaptureTimeOf(dates);
}

std::optional<TCaptureTime> ReadTiff(TByteSource& source) {
  TExifDates dates;
  std::int64_t jpegAt = 0;
  std::int64_t jpegLength = 0;
  if (!ReadTiffDates(source, 0, source.Size(), dates, &jpegAt, &jpegLength)) {
    return std::nullopt;
  }
  // A RW2 without an Exif IFD keeps DateTimeOriginal in the JPEG preview of tag 0x002E.
  if (jpegLength > 0 && dates.dateTimeOriginal.empty()) {
    // Only empty fields are filled, so the dates already found in the TIFF directories stay as
    // they are. A failure here changes nothing.
    ReadJpegDates(source, jpegAt, jpegLength, dates);
  }
  return CaptureTimeOf(dates);
}

// Bytes 84 to 91 hold the JPEG's offset and then its length, both big-endian. ReadJpegDates checks
// them against the source, so a range that does not fit gives no time.
std::optional<TCaptureTime> ReadRaf(TByteSource& source) {
  std::string pointers;
  if (!source.Read(84, 8, pointers)) {
    return std::nullopt;
  }
  return ReadJpeg(source, Be32(pointers, 0), Be32(pointers, 4));
}

}  // namespace pn::capture
