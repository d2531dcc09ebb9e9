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

  // The TIFF offset at which directory starts in Build()'s result.
  std::uint32_t OffsetOf(int directory) const;
  // Header ("II" or "MM", 42, offset 8) and the directories in index order.
  std::string Build() const;

 private:
  bool bigEndian_;
  std::vector<std::vector<TiffEntry>> directories_;
};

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

// A little-endian JPEG with make, model and sizes in IFD0 and the date in the EXIF directory.
std::string CameraJpeg(const CameraFacts& facts);

}  // namespace pn::test
