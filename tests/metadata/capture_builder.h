#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds the containers the capture-time readers walk (TIFF headers of the RAW formats, ISO
// boxes, PNG chunks) from readable parts, so each case names what it changes.
namespace pn::test {

// The dates a TIFF stream holds; an empty text leaves its entry out.
struct ExifDateFields {
  std::string dateTimeOriginal;
  std::string createDate;
  std::string dateTime;  // in IFD0
  std::string subSecTimeOriginal;
  std::string subSecTimeDigitized;
  std::string subSecTime;
  std::string offsetTimeOriginal;
};

struct DateTiffLayout {
  bool bigEndian = false;
  // The two bytes after the byte order, as stored ("*\0" little-endian is 42; "RO", "RS", "U\0").
  std::string magic;  // empty: 42 in the byte order
  std::uint32_t ifd0At = 8;
  bool exifIfd = true;  // false: every date goes into IFD0
  // Extra bytes placed right after the header (pixels before IFD0, a CR2's own header).
  std::string afterHeader;
  // An extra IFD0 entry: tag 0x002E holding this JPEG (a RW2 preview); empty: none.
  std::string previewJpeg;
};

// A TIFF stream: header, afterHeader, padding up to ifd0At, IFD0 (DateTime and the Exif IFD
// pointer), the Exif IFD, then the values.
std::string DateTiff(const ExifDateFields& dates, const DateTiffLayout& layout = {});
// Its parts: the header with afterHeader, and what stands from ifd0At on.
std::string DateTiffHeader(const DateTiffLayout& layout);
std::string DateTiffDirectories(const ExifDateFields& dates, const DateTiffLayout& layout);

// A JPEG with dates in its Exif APP1 section, then SOS and EOI.
std::string DateJpeg(const ExifDateFields& dates);

std::string Be16(std::uint32_t value);
std::string Be32(std::uint32_t value);
std::string Be64(std::uint64_t value);

// A box: 32-bit size, type, payload.
std::string Box(const std::string& type, const std::string& payload);
// A full box: version and flags before the payload.
std::string FullBox(const std::string& type, int version, const std::string& payload);
// A box with size 1 and a 64-bit size after the type.
std::string LargeBox(const std::string& type, const std::string& payload);
// A box with size 0: it runs to the end of what holds it.
std::string OpenBox(const std::string& type, const std::string& payload);

// A HEIF file whose meta box holds an Exif item.
struct HeifLayout {
  int ilocVersion = 0;
  int offsetSize = 4;  // 0, 4 or 8
  int lengthSize = 4;
  int baseOffsetSize = 0;
  bool inIdat = false;             // construction method 1: the item in an idat box
  std::string exifPrefix = "six";  // "six": offset 6 then "Exif\0\0"; "tiff": bare; "exif"
  int extents = 1;                 // the item split over this many extents
  bool decoyFirst = false;         // another Exif item (a thumbnail's, dated 1999) listed first
};
std::string Heif(const ExifDateFields& dates, const HeifLayout& layout = {});

// A movie header: creation time in seconds (since 1904 by the format's rules).
std::string MovieHeader(int version, std::uint64_t created);
// QuickTime's metadata: keys and ilst with Apple's creation date; a meta without a full box as
// Apple writes it, or with one as ffmpeg writes it.
std::string AppleKeys(const std::string& creationDate, bool fullBox = false);
// A movie: ftyp, then boxes in the given order.
std::string Movie(const std::vector<std::string>& boxes);

// A PNG chunk with its CRC.
std::string PngChunk(const std::string& type, const std::string& data);
// A PNG: signature, IHDR, the chunks, IEND.
std::string Png(const std::vector<std::string>& chunks);
// Exif bytes as ImageMagick and exiv2 keep them in a text chunk: name line, count, hex lines.
std::string RawProfile(const std::string& bytes);
// bytes compressed with zlib.
std::string Deflate(const std::string& bytes);

// Crafted files whose cost to read does not follow from their size.
// A HEIF whose iloc lists items 1 to items, each of extents extents whose fields are 0 bytes
// wide; iinf names item exifItem the Exif item.
std::string HeifOfEmptyExtents(std::uint32_t items, std::uint32_t extents, std::uint32_t exifItem);
// A PNG of size bytes: IHDR, an IDAT up to the last tail bytes, and in them an eXIf chunk header
// every 8 bytes, each claiming the rest of the tail.
std::string PngOfExifNames(std::size_t size, std::size_t tail);
// QuickTime's metadata whose ilst holds items items under the creation date's index, each of
// boxes empty boxes and no value.
std::string AppleKeysOfEmptyValues(std::uint32_t items, std::uint32_t boxes);
// A PNG of at most size bytes, its chunks between IHDR and IEND all empty.
std::string PngOfEmptyChunks(std::size_t size);

}  // namespace pn::test
