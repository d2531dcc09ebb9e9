#pragma once

// The readers behind ReadCaptureTime, one per container format, over any byte source: the file
// (through platform::Files()) or bytes in memory (tests, the fuzz target). Each reads only the
// structures that lead to the dates, seeking past pixel data, and checks every size and offset
// in 64 bits against the file and the structure that holds it. None throws.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "metadata/capture_time.h"
#include "platform/files.h"

namespace pn::capture {

// The work a reader does on bytes it has read, beyond reading them: what a crafted file could
// make grow without growing the reads.
enum class TWork {
  Extent,   // an extent of a HEIF item location walked
  CrcByte,  // a byte of a PNG chunk whose CRC is checked
};

// Random access to the bytes of one file or buffer.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual std::int64_t Size() const = 0;
  // Exactly count bytes from offset into out. False (out then unspecified) when they do not all
  // lie inside the source or cannot be read.
  virtual bool Read(std::int64_t offset, std::int64_t count, std::string& out) = 0;
  // The readers report here the work they do; a source that measures a reader counts it.
  virtual void Count(TWork /*work*/, std::int64_t /*amount*/) {}
};

// True when count bytes from offset lie inside size bytes; never overflows.
constexpr bool Inside(std::int64_t offset, std::int64_t count, std::int64_t size) {
  return offset >= 0 && count >= 0 && offset <= size && count <= size - offset;
}

// Another source's bytes between from and to, read a piece of up to kPiece bytes at a time: a
// walk of many small structures (chunk headers, the fields of a box) asks the source once a
// piece instead of once a field. A piece ends at the first multiple of kPiece that holds the
// bytes asked for, so the pieces in the first kPiece bytes come from what a file keeps of its
// head, and a field across a multiple costs one read, not two. Reads outside [from, to) or
// longer than a piece go to the source as they are.
class TPieceBytes final : public TByteSource {
 public:
  static constexpr std::int64_t kPiece = 64 * 1024;

  TPieceBytes(TByteSource& source, std::int64_t from, std::int64_t to)
      : source_(source), from_(from), to_(to) {}
  std::int64_t Size() const override { return source_.Size(); }
  bool Read(std::int64_t offset, std::int64_t count, std::string& out) override {
    if (offset < from_ || count > kPiece || !Inside(offset, count, to_)) {
      return source_.Read(offset, count, out);
    }
    if (!Inside(offset - pieceAt_, count, static_cast<std::int64_t>(piece_.size()))) {
      const std::int64_t end = std::min(to_, (offset + count + kPiece - 1) / kPiece * kPiece);
      if (!source_.Read(offset, end - offset, piece_)) {
        piece_.clear();
        return source_.Read(offset, count, out);
      }
      pieceAt_ = offset;
    }
    out.assign(piece_, static_cast<std::size_t>(offset - pieceAt_),
               static_cast<std::size_t>(count));
    return true;
  }
  void Count(TWork work, std::int64_t amount) override { source_.Count(work, amount); }

 private:
  TByteSource& source_;
  std::int64_t from_;
  std::int64_t to_;
  std::int64_t pieceAt_ = 0;
  std::string piece_;
};

class TMemoryBytes final : public TByteSource {
 public:
  explicit TMemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  bool Read(std::int64_t offset, std::int64_t count, std::string& out) override;

 private:
  std::string_view bytes_;
};

// An opened file. The first kHead bytes are read once and kept (where the metadata of most
// formats stands); every other read asks the file for exactly the bytes wanted.
class TFileBytes final : public TByteSource {
 public:
  static constexpr std::int64_t kHead = 64 * 1024;

  explicit TFileBytes(std::unique_ptr<platform::ReadableFile> file);
  std::int64_t Size() const override { return size_; }
  bool Read(std::int64_t offset, std::int64_t count, std::string& out) override;
  // Bytes asked of the file so far.
  std::int64_t BytesRead() const { return bytesRead_; }

 private:
  bool ReadFromFile(std::int64_t offset, std::int64_t count, std::string& out);

  std::unique_ptr<platform::ReadableFile> file_;
  std::int64_t size_ = 0;
  std::string head_;
  bool headRead_ = false;
  std::int64_t bytesRead_ = 0;
};

// The texts of the date entries of one picture's EXIF data, as stored (up to the first NUL);
// empty when absent.
struct TExifDates {
  std::string dateTimeOriginal;  // 0x9003
  std::string createDate;        // 0x9004
  std::string dateTime;          // 0x0132
  std::string subSecTimeOriginal;
  std::string subSecTimeDigitized;
  std::string subSecTime;
  std::string offsetTimeOriginal;  // 0x9011
  std::string offsetTimeDigitized;
  std::string offsetTime;
};

// "YYYY:MM:DD HH:MM:SS" (a '-' or 'T' where cameras and programs put them) as a wall-clock time;
// nothing when empty, all zero, or not a valid date and time.
std::optional<platform::LocalDateTime> ParseExifDate(std::string_view text);
// The milliseconds of a sub-second field: its digits are a fraction ("5" is 500, "12" is 120);
// 0 when it holds no digits or anything else.
int SubSecondMilliseconds(std::string_view text);
// "+HH:MM" or "-HH:MM" when text is one; else "".
std::string OffsetText(std::string_view text);

// The capture time the dates give: DateTimeOriginal with SubSecTimeOriginal, else CreateDate
// with SubSecTimeDigitized, else DateTime with SubSecTime; the first that is a valid date wins.
std::optional<TCaptureTime> CaptureTimeOf(const TExifDates& dates);

// A TIFF stream (header, IFD0 at the header's offset, the Exif IFD it points to) of length
// bytes at base: adds the dates it finds to dates (a date found earlier is kept). jpegAt and
// jpegLength get the JPEG a RW2 keeps in tag 0x002E (0 length when none). False when the bytes
// at base are no TIFF header.
bool ReadTiffDates(TByteSource& source, std::int64_t base, std::int64_t length, TExifDates& dates,
                   std::int64_t* jpegAt = nullptr, std::int64_t* jpegLength = nullptr);

// The dates of the first Exif APP1 section of the JPEG of length bytes at start. False when
// there is no JPEG there or it has no such section.
bool ReadJpegDates(TByteSource& source, std::int64_t start, std::int64_t length, TExifDates& dates);

// Each format's reader: the capture time of the bytes of source, which its first bytes name.
std::optional<TCaptureTime> ReadJpeg(TByteSource& source, std::int64_t start, std::int64_t length);
std::optional<TCaptureTime> ReadTiff(TByteSource& source);
std::optional<TCaptureTime> ReadRaf(TByteSource& source);
std::optional<TCaptureTime> ReadPng(TByteSource& source);
// HEIF, AVIF, CR3 and the MP4/QuickTime family: one box structure.
std::optional<TCaptureTime> ReadBoxes(TByteSource& source, TVideoClock clock);

// Picks the reader by the first bytes of source. Never throws.
std::optional<TCaptureTime> ReadCaptureTimeFrom(TByteSource& source, TVideoClock clock);

}  // namespace pn::capture
