#include "metadata/exif.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "metadata/maker_notes.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "support/strings.h"

namespace pn {
namespace {

constexpr std::string_view kNoError = "<none>";
constexpr std::string_view kNotExif = "Not an EXIF file";
constexpr std::int64_t kTiffReadSize = 256000;

// True when count bytes from the 1-based position lie wholly inside a text of size bytes.
bool InRange(std::int64_t position, std::int64_t count, std::size_t size) {
  const auto total = static_cast<std::int64_t>(size);
  return position >= 1 && position - 1 <= total && count <= total - (position - 1);
}

std::int32_t ClampToInt32(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

// Rounded to the nearest integer, halves to even; out-of-range values are clamped.
std::int32_t RoundToInt32(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  const double rounded = std::nearbyint(value);
  if (rounded >= 2147483647.0) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (rounded <= -2147483648.0) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(rounded);
}

// count bytes of data from the 1-based position, clipped to the data: a start below 1 counts
// as 1, a start beyond the end gives nothing, and fewer bytes are taken when the data end first.
std::string_view Clip(std::string_view data, std::int64_t position, std::int64_t count) {
  if (count <= 0) {
    return {};
  }
  const std::int64_t start = position < 1 ? 0 : position - 1;
  if (start >= static_cast<std::int64_t>(data.size())) {
    return {};
  }
  const std::int64_t left = static_cast<std::int64_t>(data.size()) - start;
  return data.substr(static_cast<std::size_t>(start),
                     static_cast<std::size_t>(count < left ? count : left));
}

char LowerAsciiChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = LowerAsciiChar(c);
  }
  return lower;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAsciiChar(a[i]) != LowerAsciiChar(b[i])) {
      return false;
    }
  }
  return true;
}

// The extension of the path's file name from its last "." on, in lower case; "" without one.
std::string ExtensionOf(std::string_view path) {
  const std::string_view name = platform::FileNamePart(path);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : LowerAscii(name.substr(dot));
}

// TableRowFor scans a whole table per call; the tables are read-only once their descriptions
// are complete, so each tag's row is looked up once per process and copied from here after.
const TTagEntry& CachedTableRow(std::uint16_t tag, int kind) {
  struct Rows {
    std::vector<TTagEntry> found;
    std::vector<std::int32_t> index[2];  // per table: -1 not looked up yet, else into found
  };
  static Rows rows = [] {
    Rows fresh;
    fresh.found.push_back(TableRowFor(0, 0));  // the unknown row
    fresh.index[0].assign(65536, -1);
    fresh.index[1].assign(65536, -1);
    return fresh;
  }();
  if (kind != TImageInfo::kMainDirectory && kind != TImageInfo::kThumbnailDirectory &&
      kind != TImageInfo::kGpsDirectory) {
    return rows.found[0];
  }
  std::int32_t& slot = rows.index[kind == TImageInfo::kGpsDirectory ? 1 : 0][tag];
  if (slot < 0) {
    TTagEntry row = TableRowFor(tag, kind);
    if (row.TagId == 0) {
      slot = 0;
    } else {
      slot = static_cast<std::int32_t>(rows.found.size());
      rows.found.push_back(std::move(row));
    }
  }
  return rows.found[static_cast<std::size_t>(slot)];
}

}  // namespace

// Where the scan reads its bytes: an open file or a buffer in memory.
class TimgData::ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte, or -1 at the end.
  virtual int ReadByte() = 0;
  // Up to count bytes; fewer at the end.
  virtual std::string ReadBytes(std::size_t count) = 0;
};

namespace {

// Reads the file in large pieces: marker and length bytes are taken one at a time from the
// piece in memory. Asking for no more than the file holds lets a small file come in one call.
class FileSource final : public TimgData::ByteSource {
 public:
  FileSource(std::FILE* file, std::uint64_t size)
      : file_(file), left_(size), buffer_(new char[kPiece]) {
    std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  int ReadByte() override {
    if (next_ == end_ && !Refill()) {
      return -1;
    }
    return static_cast<unsigned char>(buffer_[next_++]);
  }
  std::string ReadBytes(std::size_t count) override {
    const std::size_t buffered = std::min(count, end_ - next_);
    std::string bytes(buffer_.get() + next_, buffered);
    next_ += buffered;
    if (buffered < count) {
      const std::size_t wanted = count - buffered;
      bytes.resize(count);
      bytes.resize(buffered + Read(bytes.data() + buffered, wanted));
    }
    return bytes;
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;

  // Once the expected size is used up (or was unknown), whole requests go out again, so a
  // file that grew since it was measured is still read to its end.
  std::size_t Read(char* into, std::size_t count) {
    const std::size_t asked =
        left_ > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(count, left_)) : count;
    const std::size_t got = std::fread(into, 1, asked, file_);
    left_ -= std::min<std::uint64_t>(left_, got);
    return got;
  }

  bool Refill() {
    next_ = 0;
    end_ = Read(buffer_.get(), kPiece);
    return end_ > 0;
  }

  std::FILE* file_;
  std::uint64_t left_;
  std::unique_ptr<char[]> buffer_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

class MemorySource final : public TimgData::ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  int ReadByte() override {
    if (next_ >= bytes_.size()) {
      return -1;
    }
    return static_cast<unsigned char>(bytes_[next_++]);
  }
  std::string ReadBytes(std::size_t count) override {
    const std::string_view taken = bytes_.substr(next_, count);
    next_ += taken.size();
    return std::string(taken);
  }

 private:
  std::string_view bytes_;
  std::size_t next_ = 0;
};

// Closes the file however the scan ends.
struct FileCloser {
  std::FILE* file;
  ~FileCloser() { std::fclose(file); }
};

}  // namespace

std::uint16_t tEndInd::Read16(std::int64_t position) const {
  if (!InRange(position, 2, Buffer.size())) {
    throw EReadError("read outside the buffer");
  }
  const auto a = static_cast<unsigned char>(Buffer[static_cast<std::size_t>(position - 1)]);
  const auto b = static_cast<unsigned char>(Buffer[static_cast<std::size_t>(position)]);
  return static_cast<std::uint16_t>(BigEndian ? (a << 8) | b : (b << 8) | a);
}

std::int32_t tEndInd::Read32(std::int64_t position) const {
  if (!InRange(position, 4, Buffer.size())) {
    throw EReadError("read outside the buffer");
  }
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int index = BigEndian ? i : 3 - i;
    value = (value << 8) |
            static_cast<unsigned char>(Buffer[static_cast<std::size_t>(position - 1 + index)]);
  }
  return static_cast<std::int32_t>(value);
}

TimgData::TimgData(std::int32_t buildCode) : BuildCode(buildCode) {
  Reset();
}

TimgData::~TimgData() = default;

void TimgData::Reset() {
  SectionCount = 0;
  ExifSection = nullptr;
  IptcSection = nullptr;
  CommentSection = nullptr;
  FilePath.clear();
  FileTime = {};
  FileLength = 0;
  ErrorText.clear();
  Exif.reset();
  BigEndian = false;
}

bool TimgData::AnyMetadataFound() const {
  return ExifSection != nullptr || CommentSection != nullptr || IptcSection != nullptr;
}

std::string TimgData::CommentText() const {
  if (CommentSection == nullptr || CommentSection->Data.size() < 2) {
    return {};
  }
  return CommentSection->Data.substr(2);
}

void TimgData::CreateExif() {
  Exif = std::make_unique<TImageInfo>(*this, BuildCode);
}

bool TimgData::LoadFile(const std::string& path) {
  Reset();
  platform::FileSystem& files = platform::Files();
  if (!files.FileExists(path)) {
    return false;
  }
  const std::string contentPath = files.ContentPath(path);
  FilePath = path;
  if (const auto written = files.LastWriteTime(path)) {
    // The directory search reports times to two seconds.
    FileTime = *written;
    FileTime.second -= FileTime.second % 2;
    FileTime.millisecond = 0;
  }
  std::error_code sizeError;
  std::uint64_t size = std::filesystem::file_size(contentPath, sizeError);
  if (sizeError) {
    size = 0;
  }
  FileLength = static_cast<std::int32_t>(static_cast<std::uint32_t>(size & 0xFFFFFFFFu));

  ErrorText = kNotExif;
  const std::string extension = ExtensionOf(path);
  const bool jpeg = extension == ".jpg" || extension == ".jpeg" || extension == ".jpe";
  const bool tiff = extension == ".tif" || extension == ".tiff" || extension == ".nef";
  if (!jpeg && !tiff) {
    return false;
  }
  // Only a regular file is read: opening a named pipe called "x.jpg" would wait for a writer
  // forever and hang the whole pass.
  std::error_code kindError;
  std::FILE* file = std::filesystem::is_regular_file(contentPath, kindError)
                        ? std::fopen(contentPath.c_str(), "rb")
                        : nullptr;
  if (file == nullptr) {
    ErrorText = "Illegal Exif construction";
    return false;
  }
  FileCloser closer{file};
  FileSource source(file, size);
  const bool ok = jpeg ? ScanSections(source) : ScanTiff(source);
  if (ok) {
    ErrorText = kNoError;
  }
  return ok;
}

bool TimgData::LoadBytes(std::string_view bytes, TPictureKind kind) {
  Reset();
  FileLength = static_cast<std::int32_t>(bytes.size() & 0x7FFFFFFF);
  ErrorText = kNotExif;
  MemorySource source(bytes);
  const bool ok = kind == TPictureKind::Jpeg ? ScanSections(source) : ScanTiff(source);
  if (ok) {
    ErrorText = kNoError;
  }
  return ok;
}

bool TimgData::ScanSections(ByteSource& source) {
  ReadingTiff = false;
  try {
    if (source.ReadByte() != 0xFF || source.ReadByte() != 0xD8) {
      return false;
    }
    SectionCount = 0;
    while (SectionCount < kMaxSections) {
      int marker = 0;
      do {
        marker = source.ReadByte();
      } while (marker == 0xFF);
      const int hi = marker < 0 ? -1 : source.ReadByte();
      const int lo = hi < 0 ? -1 : source.ReadByte();
      if (lo < 0) {
        // The end of the file ends the scan as an EOI marker would.
        return AnyMetadataFound();
      }
      const int n = ++SectionCount;
      const int length = hi * 256 + lo;
      if (length < 2) {
        throw EReadError("section too short to hold its length");
      }
      tSection& slot = Sections[static_cast<std::size_t>(n - 1)];
      slot.Marker = marker;
      slot.Length = length;
      slot.Data.assign({static_cast<char>(hi), static_cast<char>(lo)});
      slot.Data += source.ReadBytes(static_cast<std::size_t>(length - 2));

      // Decided before the fifth section is looked at: metadata must show up among the first four.
      if (n == 5 && !AnyMetadataFound()) {
        return false;
      }
      switch (marker) {
        case 0xD9:
        case 0xDA:
          return AnyMetadataFound();
        case 0xE1:
          if (n > 5 || ExifSection != nullptr) {
            SectionCount = n - 1;
          } else {
            ExifSection = &slot;
            CreateExif();
            Buffer = slot.Data;
            ParseExifSection();
          }
          break;
        case 0xED:
          if (IptcSection == nullptr) {
            IptcSection = &slot;
          }
          break;
        case 0xFE:
          CommentSection = &slot;
          break;
        default:
          break;
      }
    }
    return AnyMetadataFound();
  } catch (const std::exception&) {
    return false;
  }
}

void TimgData::ParseExifSection() {
  if (!Exif) {
    CreateExif();
  }
  const std::string& data = ExifSection->Data;
  if (data.size() < 7 || data.compare(2, 5, std::string_view("Exif\0", 5)) != 0) {
    ErrorText = "Incorrect Exif header";
    return;
  }
  const std::string_view order = data.size() >= 10 ? std::string_view(data).substr(8, 2) : "";
  if (order == "II") {
    BigEndian = false;
  } else if (order == "MM") {
    BigEndian = true;
  } else {
    ErrorText = "Invalid Exif alignment marker";
    return;
  }
  Exif->Buffer = data;
  Exif->BigEndian = BigEndian;
  const std::int64_t first = Read32(13);
  const std::int64_t start = first == 0 ? 17 : first + 9;
  Exif->WalkDirectory(start, 9, ExifSection->Length - 6, TImageInfo::kMainDirectory);
  if (!ErrorText.empty()) {
    Exif->Estimate35mm();
  }
}

bool TimgData::ScanTiff(ByteSource& source) {
  ReadingTiff = true;
  bool ok = false;
  try {
    const std::string order = source.ReadBytes(2);
    if (order == "II" || order == "MM") {
      source.ReadBytes(6);
      tSection& slot = Sections[0];
      slot.Data = source.ReadBytes(kTiffReadSize);
      slot.Marker = 0;
      slot.Length = static_cast<std::int32_t>(slot.Data.size());
      ExifSection = &slot;
      SectionCount = 1;
      CreateExif();
      Exif->ReadingTiff = true;
      Buffer = slot.Data;
      Exif->Buffer = slot.Data;
      BigEndian = order == "MM";
      Exif->BigEndian = BigEndian;
      // The header's directory offset is not read: the first directory follows the header.
      Exif->WalkDirectory(1, -7, kTiffReadSize, TImageInfo::kMainDirectory);
      Exif->Estimate35mm();
      ok = true;
    }
  } catch (const std::exception&) {
    ok = false;
  }
  ReadingTiff = false;
  return ok;
}

TImageInfo::TImageInfo(TimgData& reader, std::int32_t buildCode)
    : Reader(reader), BuildCode(buildCode) {
  FillDescriptions();
}

std::int32_t TImageInfo::AddTag(const TTagEntry& entry) {
  return AddTag(TTagEntry(entry));
}

std::int32_t TImageInfo::AddTag(TTagEntry&& entry) {
  if (entry.TagId != 0) {
    Tags.push_back(std::move(entry));
  }
  return TagCount() - 1;
}

int TImageInfo::IndexOfName(std::string_view name) const {
  for (std::size_t i = 0; i < Tags.size(); ++i) {
    if (EqualIgnoringAsciiCase(Tags[i].TagName, name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string TImageInfo::DisplayTextOf(std::string_view name) const {
  const int index = IndexOfName(name);
  return index < 0 ? std::string() : Tags[static_cast<std::size_t>(index)].DisplayText;
}

double TImageInfo::NumberOf(std::string_view name) const {
  const int index = IndexOfName(name);
  if (index < 0) {
    return 0;
  }
  const TTagEntry& entry = Tags[static_cast<std::size_t>(index)];
  return RawToNumber(entry.RawBytes, entry.ValueFormat, BigEndian);
}

void TImageInfo::WalkDirectory(std::int64_t start, std::int64_t base, std::int64_t length,
                               int kind) {
  WalkDirectoryAt(start, base, length, kind, 0);
}

void TImageInfo::WalkDirectoryAt(std::int64_t start, std::int64_t base, std::int64_t length,
                                 int kind, int depth) {
  visitedDirectories_.insert({base, start});
  const std::int64_t count = Read16(start);
  // The start plays no part in this test; entries beyond the buffer fail as reads instead.
  if (2 + 12 * count > base + length) {
    Reader.ErrorText = "Illegally sized directory";
    return;
  }
  for (std::int64_t i = 0; i < count; ++i) {
    WalkEntry(start + 2 + 12 * i, base, length, kind, depth);
  }
}

void TImageInfo::ChargeEntry() {
  if (++entriesWalked_ > kMaxEntriesWalked) {
    throw EReadError("too many directory entries");
  }
}

void TImageInfo::ChargeValueBytes(std::int64_t bytes) {
  valueBytesCopied_ += bytes;
  if (valueBytesCopied_ > kMaxValueBytes) {
    throw EReadError("too many value bytes");
  }
}

void TImageInfo::ChargeComponents(std::int64_t components) {
  componentsDecoded_ += 1 + (components < 128 ? components : 128);
  if (componentsDecoded_ > kMaxComponentsDecoded) {
    throw EReadError("too many values to decode");
  }
}

void TImageInfo::WalkEntry(std::int64_t p, std::int64_t base, std::int64_t length, int kind,
                           int depth) {
  ChargeEntry();
  const std::uint16_t tag = Read16(p);
  const std::uint16_t format = Read16(p + 2);
  const std::int64_t components = Read32(p + 4);
  // At most 8 x 2^31 in magnitude: the product cannot overflow 64 bits.
  const std::int64_t size = static_cast<std::int64_t>(FormatSize(format)) * components;
  if (size == 0) {
    return;
  }
  const std::int64_t v = size > 4 ? Read32(p + 8) + base : p + 8;
  const std::string_view section =
      Reader.ExifSection != nullptr ? std::string_view(Reader.ExifSection->Data) : Buffer;
  const std::string_view raw = Clip(section, v, size);
  ChargeValueBytes(static_cast<std::int64_t>(raw.size()));

  TTagEntry row;
  std::string display;
  if (BuildCode == 2 || BuildCode == 255) {
    ChargeComponents(static_cast<std::int64_t>(raw.size()) / FormatSize(format));
    row = CachedTableRow(tag, kind);
    if (format == 2) {
      display = raw;
      // Cameras store texts with a final NUL; only that one is dropped.
      if (static_cast<std::int64_t>(raw.size()) == size && !raw.empty() && raw.back() == '\0') {
        display.pop_back();
      }
    } else if (format == 7) {
      // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on literal + string.
      display.assign(1, '"');
      display.append(raw.substr(0, raw.find('\0')));
      display.push_back('"');
    } else {
      display = FormatValue(raw, format, row.FormatPattern, row.ValueMap, BigEndian);
    }
    if (row.TagId != 0 && row.Formatter != nullptr) {
      display = row.Formatter(display);
    } else {
      display = CleanText(display);
    }
    if (tag == 0x9286) {
      // UserComment: an 8-byte character-code prefix, then the text; its last byte is dropped.
      display = TrimText(Clip(raw, 9, size - 9));
    }
  }

  switch (tag) {
    case 0x0100:
    case 0xA002:
      PixelWidth = RoundToInt32(RawToNumber(raw, format, BigEndian));
      break;
    case 0x0101:
    case 0xA003:
      PixelHeight = RoundToInt32(RawToNumber(raw, format, BigEndian));
      break;
    case 0x010F:
      MakeText = display.substr(0, 32);
      break;
    case 0x0110:
      ModelText = display.substr(0, 40);
      break;
    case 0x0132:
    case 0x9003:
      PictureDateText = display.substr(0, 20);
      break;
    case 0x9000:
      ExifVersionText = raw.substr(0, 6);
      break;
    case 0x9209:
      FlashBits = RoundToInt32(RawToNumber(raw, format, BigEndian));
      break;
    case 0x927C: {
      MakerNoteBytes = raw;
      MakerNotePosition = ClampToInt32(v);
      TmsInfo makerNote(ReadingTiff, *this, base);
      if (makerNote.DecodeMakerNote()) {
        MakerNoteMaker = makerNote.Maker;
      }
      break;
    }
    case 0x014A:
    case 0x8769:
    case 0xA005:
    case 0x8825: {
      const int subKind = tag == 0x8825 ? kGpsDirectory : kMainDirectory;
      try {
        const std::int64_t s = static_cast<std::int64_t>(Read32(v)) + base;
        if (depth < kMaxDirectoryDepth && !visitedDirectories_.contains({base, s})) {
          WalkDirectoryAt(s, base, length, subKind, depth + 1);
        }
      } catch (const std::exception&) {
        // Only the rest of that sub-directory is lost; this directory goes on.
      }
      break;
    }
    default:
      break;
  }

  // A thumbnail directory's entries would go to a list of their own; nothing walks one.
  if ((BuildCode == 4 || BuildCode == 255) && kind != kThumbnailDirectory) {
    try {
      TTagEntry entry = std::move(row);
      entry.DisplayText = std::move(display);
      entry.RawBytes = raw;
      entry.ByteCount = static_cast<std::int32_t>(raw.size());
      entry.ValuePosition = ClampToInt32(v);
      entry.ValueFormat = format;
      AddTag(std::move(entry));
    } catch (const std::exception&) {
      // A lost entry costs only its line in the tag list.
    }
  }
}

void TImageInfo::Estimate35mm() {
  try {
    if (IndexOfName("FocalLengthin35mmFilm") >= 0) {
      return;
    }
    int unit = RoundToInt32(NumberOf("FocalPlaneResolutionUnit"));
    if (unit <= 0) {
      unit = RoundToInt32(NumberOf("ResolutionUnit"));
    }
    const double mm = unit == 2 ? 25.4 : (unit == 3 ? 10.0 : 0.0);
    const double focal = NumberOf("FocalLength");
    if (mm == 0 || focal == 0) {
      return;
    }
    double width = 0;
    double height = 0;
    const int xr = RoundToInt32(NumberOf("FocalPlaneXResolution"));
    if (xr > 0) {
      width = PixelWidth * mm / xr;
    }
    const int yr = RoundToInt32(NumberOf("FocalPlaneYResolution"));
    if (yr > 0) {
      height = PixelHeight * mm / yr;
    }
    if (!(width * height > 0)) {
      return;
    }
    // 43.26661531 mm is the diagonal of a 36 x 24 mm frame.
    const double equivalent = focal * 43.26661531 / std::sqrt(width * width + height * height);
    const int index = TableIndexOfName("FocalLengthIn35mmFilm");
    if (index < 0) {
      return;
    }
    TTagEntry entry =
        TableRowFor(ExifTagTable[static_cast<std::size_t>(index)].TagId, kMainDirectory);
    entry.DisplayText = FormatNumber("%5.2f", equivalent);
    entry.RawBytes.clear();
    entry.FormatPattern = "%s mm";
    entry.ValueFormat = 10;
    AddTag(entry);
  } catch (const std::exception&) {
    // The estimate is a convenience; without it the summary simply has no 35 mm line.
  }
}

std::string TImageInfo::SummaryText() const {
  if (Reader.ExifSection == nullptr) {
    return {};
  }
  const std::string name(platform::FileNamePart(Reader.FilePath));
  if (Reader.ErrorText != kNoError) {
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
