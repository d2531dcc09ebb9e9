#include "metadata/exif.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/paths.h"

namespace pn {
namespace {

constexpr std::string_view kNotExif = "Not an EXIF file";
constexpr std::string_view kIllegalConstruction = "Illegal Exif construction";
// What a TIFF file's walk reads at least: 256000 bytes behind the header, fewer at the end.
constexpr std::int64_t kTiffReadSize = 256000;
// And at most: the whole file up to this size. A larger file is read in a window of this size
// that holds its first directory, as near the window's middle as the file allows (writers that
// put the directory behind the pixels put its values behind it too).
constexpr std::int64_t kTiffWindowSize = 16 * 1024 * 1024;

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

// The extension of the path's file name from its last "." on, in lower case; "" without one.
std::string ExtensionOf(std::string_view path) {
  const std::string_view name = platform::FileNamePart(path);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : LowerAscii(name.substr(dot));
}

}  // namespace

// Where the scan reads its bytes: an open file or a buffer in memory.
class TimgData::ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte, or -1 at the end.
  virtual int ReadByte() = 0;
  // Appends up to count bytes to into; fewer at the end.
  virtual void ReadBytes(std::size_t count, std::string& into) = 0;
  // Passes over up to count bytes, as ReadBytes would read them, without keeping them.
  virtual void SkipBytes(std::size_t count) = 0;
  // The number of bytes in all, or 0 when not known.
  virtual std::int64_t Size() const = 0;
};

namespace {

// Reads the opened file in large pieces at its own offset: marker and length bytes are taken one
// at a time from the piece in memory. Asking for no more than the file holds lets a small file
// come in one read.
class FileSource final : public TimgData::ByteSource {
 public:
  // The piece is no larger than the file: freeing a 64 KiB block would make the allocator
  // consolidate its free lists after every picture.
  explicit FileSource(platform::ReadableFile& file)
      : file_(file),
        size_(std::max<std::int64_t>(file.Size(), 0)),
        left_(static_cast<std::uint64_t>(size_)),
        piece_(left_ > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(left_, kPiece))
                         : kPiece),
        buffer_(new char[piece_]) {}
  int ReadByte() override {
    if (next_ == end_ && !Refill()) {
      return -1;
    }
    return static_cast<unsigned char>(buffer_[next_++]);
  }
  void ReadBytes(std::size_t count, std::string& into) override {
    const std::size_t buffered = std::min(count, end_ - next_);
    into.append(buffer_.get() + next_, buffered);
    next_ += buffered;
    if (buffered < count) {
      const std::size_t had = into.size();
      into.resize(had + count - buffered);
      into.resize(had + Read(into.data() + had, count - buffered));
    }
  }
  void SkipBytes(std::size_t count) override {
    const std::size_t buffered = std::min(count, end_ - next_);
    next_ += buffered;
    // Past the piece in memory the skipped bytes are never read: the next read starts behind
    // them, and at the end of the file it finds nothing, as a read of them would have.
    if (const std::size_t left = count - buffered; left > 0) {
      offset_ += static_cast<std::int64_t>(left);
      left_ -= std::min<std::uint64_t>(left_, left);
      next_ = end_ = 0;
    }
  }
  std::int64_t Size() const override { return size_; }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;

  // Once the expected size is used up (or was unknown), whole requests go out again, so a
  // file that grew since it was opened is still read to its end. A failed read ends the scan.
  std::size_t Read(char* into, std::size_t count) {
    const std::size_t asked =
        left_ > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(count, left_)) : count;
    platform::ErrorCode error = 0;
    const std::int64_t got = file_.ReadAt(offset_, into, asked, error);
    if (got < 0) {
      throw EReadError("the file cannot be read");
    }
    offset_ += got;
    left_ -= std::min<std::uint64_t>(left_, static_cast<std::uint64_t>(got));
    return static_cast<std::size_t>(got);
  }

  bool Refill() {
    next_ = 0;
    end_ = Read(buffer_.get(), piece_);
    return end_ > 0;
  }

  platform::ReadableFile& file_;
  std::int64_t size_;
  std::int64_t offset_ = 0;
  std::uint64_t left_;
  std::size_t piece_;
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
  void ReadBytes(std::size_t count, std::string& into) override {
    const std::string_view taken = bytes_.substr(next_, count);
    next_ += taken.size();
    into.append(taken);
  }
  void SkipBytes(std::size_t count) override { next_ += bytes_.substr(next_, count).size(); }
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::string_view bytes_;
  std::size_t next_ = 0;
};

}  // namespace

void DropPictureError() noexcept {
#ifdef PN_READER_STRICT
  try {
    throw;
  } catch (const EPictureError&) {
    return;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "picture reader fault: %s\n", error.what());
  } catch (...) {
    std::fputs("picture reader fault: an error of an unknown type\n", stderr);
  }
  std::abort();
#endif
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
  TiffWindowAt = 0;
  TiffFirstDirectory = 0;
  ErrorText.clear();
  Exif.reset();
  Buffer = {};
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
  Exif->ReadEveryTag = ReadEveryTag;
}

bool TimgData::LoadFile(const std::string& path) {
  Reset();
  try {
    return ReadFile(path);
  } catch (...) {
    // A picture never ends a pass, whatever went wrong in reading it.
    DropPictureError();
    ReadingTiff = false;
    ErrorText = kIllegalConstruction;
    return false;
  }
}

bool TimgData::ReadFile(const std::string& path) {
  platform::FileSystem& files = platform::Files();
  const std::string extension = ExtensionOf(path);
  const bool jpeg = extension == ".jpg" || extension == ".jpeg" || extension == ".jpe";
  const bool tiff = extension == ".tif" || extension == ".tiff" || extension == ".nef";
  // A picture is opened once, without waiting (a named pipe called "x.jpg" has no writer), and
  // the opened file gives its kind, size and date. Other names are never opened.
  std::unique_ptr<platform::ReadableFile> file;
  const bool opened = (jpeg || tiff) && files.OpenForReading(path, file) == 0;
  const bool regular = opened && file->Kind() == platform::EntryKind::RegularFile;
  // What cannot be read is looked up by its name: nothing there, or a folder, is no file.
  if (!regular && !files.FileExists(path)) {
    return false;
  }
  FilePath = path;
  if (const auto written = opened ? file->LastWrite() : files.LastWriteTime(path)) {
    // The directory search reports times to two seconds.
    FileTime = *written;
    FileTime.second -= FileTime.second % 2;
    FileTime.millisecond = 0;
  }
  std::int64_t size = regular ? file->Size() : 0;
  if (!opened) {
    const auto identity = files.Identity(path);
    size = identity ? identity->size : 0;
  }
  FileLength = static_cast<std::int32_t>(static_cast<std::uint32_t>(size & 0xFFFFFFFF));

  ErrorText = kNotExif;
  if (!jpeg && !tiff) {
    return false;
  }
  // Only a regular file is read; a pipe, socket or device is never read from.
  if (!regular) {
    ErrorText = kIllegalConstruction;
    return false;
  }
  FileSource source(*file);
  const bool ok = jpeg ? ScanSections(source) : ScanTiff(source);
  if (ok) {
    ErrorText = kLoadedText;
  }
  return ok;
}

bool TimgData::LoadBytes(std::string_view bytes, TPictureKind kind) {
  Reset();
  FileLength = static_cast<std::int32_t>(bytes.size() & 0x7FFFFFFF);
  ErrorText = kNotExif;
  try {
    MemorySource source(bytes);
    const bool ok = kind == TPictureKind::Jpeg ? ScanSections(source) : ScanTiff(source);
    if (ok) {
      ErrorText = kLoadedText;
    }
    return ok;
  } catch (...) {
    DropPictureError();
    ReadingTiff = false;
    ErrorText = kIllegalConstruction;
    return false;
  }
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
      // Only the sections the reader decodes are kept; the bytes of the others (tables, frame
      // and scan headers, other applications' data) are passed over.
      if (marker == 0xE1 || marker == 0xED || marker == 0xFE) {
        source.ReadBytes(static_cast<std::size_t>(length - 2), slot.Data);
      } else {
        source.SkipBytes(static_cast<std::size_t>(length - 2));
      }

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
            Buffer = TByteView(slot.Data);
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
  } catch (const EPictureError&) {
    return false;
  }
}

void TimgData::ParseExifSection() {
  if (!Exif) {
    CreateExif();
  }
  if (Buffer.Clipped(3, 5) != std::string_view("Exif\0", 5)) {
    ErrorText = "Incorrect Exif header";
    return;
  }
  const std::string_view order = Buffer.Clipped(9, 2);
  if (order == "II") {
    BigEndian = false;
  } else if (order == "MM") {
    BigEndian = true;
  } else {
    ErrorText = "Invalid Exif alignment marker";
    return;
  }
  Exif->Buffer = Buffer;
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
    std::string header;
    source.ReadBytes(8, header);
    const std::string_view order = std::string_view(header).substr(0, 2);
    if (header.size() == 8 && (order == "II" || order == "MM")) {
      BigEndian = order == "MM";
      Buffer = TByteView(header);
      const std::int64_t first = static_cast<std::uint32_t>(Read32(5));
      Buffer = {};
      const std::int64_t size = source.Size();
      // An offset of 0, or one beyond the file, names no directory.
      if (first != 0 && (size == 0 || first < size)) {
        TiffWindowAt = 8;
        std::int64_t window = kTiffReadSize;
        if (size > 8) {
          window = std::clamp<std::int64_t>(size - 8, kTiffReadSize, kTiffWindowSize);
          if (first + 2 > 8 + window) {
            TiffWindowAt = std::max<std::int64_t>(8, std::min(first - window / 2, size - window));
          }
        }
        source.SkipBytes(static_cast<std::size_t>(TiffWindowAt - 8));
        tSection& slot = Sections[0];
        slot.Data.clear();
        source.ReadBytes(static_cast<std::size_t>(window), slot.Data);
        slot.Marker = 0;
        slot.Length = static_cast<std::int32_t>(slot.Data.size());
        ExifSection = &slot;
        SectionCount = 1;
        TiffFirstDirectory = first;
        CreateExif();
        Exif->ReadingTiff = true;
        Buffer = TByteView(slot.Data);
        Exif->Buffer = Buffer;
        Exif->BigEndian = BigEndian;
        // The file's byte at offset t stands at position t - TiffWindowAt + 1.
        const std::int64_t base = 1 - TiffWindowAt;
        Exif->WalkDirectory(first + base, base, window - base - 7, TImageInfo::kMainDirectory);
        Exif->Estimate35mm();
        ok = true;
      }
    }
  } catch (const EPictureError&) {
    ok = false;
  }
  ReadingTiff = false;
  return ok;
}

}  // namespace pn
