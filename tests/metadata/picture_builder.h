#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Builds small JPEG and TIFF files from readable parts, so each edge case of the reader is
// spelled out in its test instead of stored as an opaque blob.
namespace pn::test {

// One directory entry. value holds the bytes as stored (already in the builder's byte order);
// values of more than four bytes go to the data area behind the directory.
struct TiffEntry {
  std::uint16_t tag = 0;
  std::uint16_t format = 0;
  std::uint32_t count = 0;
  std::string value;
  int pointsTo = -1;         // index of a directory whose offset becomes the value (LONG)
  std::int64_t offset = -1;  // an explicit value/offset field, for crafted pointers
};

class TiffBuilder {
 public:
  explicit TiffBuilder(bool bigEndian = false) : bigEndian_(bigEndian), directories_(1) {}

  // A new, empty directory; its index. Directory 0 is IFD0.
  int AddDirectory();
  TiffBuilder& Add(int directory, TiffEntry entry);

  std::string U16(std::uint32_t value) const;
  std::string U32(std::uint32_t value) const;

  TiffEntry Short(std::uint16_t tag, std::initializer_list<std::uint32_t> values) const;
  TiffEntry Long(std::uint16_t tag, std::uint32_t value) const;
  TiffEntry Rational(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator) const;
  // The text and one NUL, unless the text already ends in NULs.
  TiffEntry Ascii(std::uint16_t tag, const std::string& text) const;
  TiffEntry Undefined(std::uint16_t tag, const std::string& bytes) const;
  TiffEntry Pointer(std::uint16_t tag, int directory) const;

  // bytes at a fixed TIFF offset, behind the directories (Build() pads with NULs up to it).
  TiffBuilder& Place(std::uint32_t offset, std::string bytes);
  // Puts the directories (and their values) at offset instead of right behind the header, as
  // writers do that put the pixels first; the gap is filled with "pixels".
  TiffBuilder& DirectoriesAt(std::uint32_t offset);

  // A maker note: header, then one directory of entries in this builder's byte order, then the
  // values of more than four bytes. The offset written for a value is its byte in the note plus
  // byte0Offset, which is therefore the offset that designates the note's first byte (the note's
  // TIFF offset when offsets count from the TIFF header, -10 when they count from byte 10).
  std::string MakerNote(const std::string& header, const std::vector<TiffEntry>& entries,
                        std::int64_t byte0Offset) const;

  // The TIFF offset at which directory starts in Build()'s result.
  std::uint32_t OffsetOf(int directory) const;
  // Header ("II" or "MM", 42, the first directory's offset), the directories in index order,
  // then placed bytes.
  std::string Build() const;

 private:
  bool bigEndian_;
  std::vector<std::vector<TiffEntry>> directories_;
  std::uint32_t directoriesAt_ = 8;
  std::vector<std::pair<std::uint32_t, std::string>> placed_;
};

// Where MakerNoteTiff puts the maker note.
constexpr std::uint32_t kMakerNoteOffset = 0x200;

// What a picture with a maker note holds.
struct MakerNoteFacts {
  std::string make;
  std::string model;
  std::string exifVersion;  // "" leaves ExifVersion out
  std::string note;         // built with a TiffBuilder of the same byte order
  bool bigEndian = false;
};

// TIFF bytes: Make and Model in IFD0, ExifVersion and the MakerNote (its value at TIFF offset
// kMakerNoteOffset) in the EXIF directory. Read as a bare TIFF file, or wrapped with
// Jpeg({{0xE1, ExifPayload(...)}}).
std::string MakerNoteTiff(const MakerNoteFacts& facts);

// A JPEG: SOI, then each (marker, payload) section with its length, then SOS and EOI when
// withImage is set.
std::string Jpeg(const std::vector<std::pair<int, std::string>>& sections, bool withImage = true);

// An APP1 payload holding tiff as EXIF data.
std::string ExifPayload(const std::string& tiff);

// What a camera writes, for pictures whose only point is their description.
struct CameraFacts {
  std::string date;  // DateTimeOriginal; "" leaves it out
  std::string make;
  std::string model;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string comment;  // a COM section; "" leaves it out
};

// Two cameras whose notes no fixture has, each with known, skipped and unknown tags and values
// inside and behind the directory: a Seiko (big-endian) and an early Nikon whose note begins
// "Nikon" and whose EXIF version is '0210' (little-endian). Used by the tests and as fuzz seeds.
MakerNoteFacts SeikoNote();
MakerNoteFacts NikonTableBNote();

// A little-endian JPEG with make, model and sizes in IFD0 and the date in the EXIF directory.
std::string CameraJpeg(const CameraFacts& facts);

}  // namespace pn::test
