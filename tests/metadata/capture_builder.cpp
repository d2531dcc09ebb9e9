/*
 * Assembles small but structurally complete TIFF, JPEG, HEIF, QuickTime and PNG byte strings in
 * memory. TiffWriter lays out directories whose offsets are absolute in the TIFF stream, and
 * DateTiff puts the header in front of them; the JPEG and HEIF builders then wrap that stream.
 * Boxes and PNG chunks are nested from the inside out, because a length field can only be written
 * once its payload exists. Where an offset depends on a size, the code first measures with a
 * placeholder and then builds again or patches the value in. The functions share no state, so the
 * same arguments give the same bytes.
 */
#include "metadata/capture_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace pn::test {
namespace {

// One directory entry before layout. The bytes must already be in the stream's byte order, since
// Directory copies them unchanged and derives the element count from their length.
struct Entry {
  std::uint16_t tag;
  std::uint16_t type;
  std::string bytes;  // for type 4 with a pointer: filled in when the target is known
};

class TiffWriter {
 public:
  explicit TiffWriter(bool big) : big_(big) {}
  // Values above 0xFFFF lose their upper bits. 42 becomes 2A 00 in little-endian order and 00 2A
  // in big-endian order.
  std::string U16(std::uint32_t v) const {
    const char a = static_cast<char>(v & 0xFF);
    const char b = static_cast<char>((v >> 8) & 0xFF);
    return big_ ? std::string{b, a} : std::string{a, b};
  }
  std::string U32(std::uint32_t v) const {
    std::string out;
    for (int i = 0; i < 4; ++i) {
      // For big-endian output the first byte comes from a shift of 24, for little-endian from a
      // shift of 0.
      out += static_cast<char>((v >> (8 * (big_ ? 3 - i : i))) & 0xFF);
    }
    return out;
  }
  // Predicts the length of what Directory returns, so both must follow the same layout and padding
  // rules. A directory with one 20-byte date and one pointer takes 2 + 24 + 4 + 20 = 50 bytes.
  static std::size_t SizeOf(const std::vector<Entry>& entries) {
    std::size_t size = 2 + 12 * entries.size() + 4;
    for (const Entry& e : entries) {
      size += e.bytes.size() > 4 ? e.bytes.size() + (e.bytes.size() & 1) : 0;
    }
    return size;
  }
  // The directory at TIFF offset at, its values right behind it.
  std::string Directory(const std::vector<Entry>& entries, std::uint32_t at) const {
    std::string head = U16(static_cast<std::uint32_t>(entries.size()));
    std::string data;
    // Values start behind the entry count, the 12-byte entries and the 4-byte link to the next
    // directory. One entry at offset 26 puts them at 26 + 2 + 12 + 4 = 44.
    const std::uint32_t dataAt = at + static_cast<std::uint32_t>(2 + 12 * entries.size() + 4);
    for (const Entry& e : entries) {
      // The count is in elements, not bytes: type 4 elements are four bytes wide, while the other
      // types used here, 2 and 7, have one-byte elements.
      const auto count =
          static_cast<std::uint32_t>(e.type == 4 ? e.bytes.size() / 4 : e.bytes.size());
      head += U16(e.tag) + U16(e.type) + U32(count);
      // A value of up to four bytes sits in the entry itself, at the front of the field in either
      // byte order. The sub-second text "5" with its NUL is stored as 35 00 00 00.
      if (e.bytes.size() <= 4) {
        head += e.bytes + std::string(4 - e.bytes.size(), '\0');
      } else {
        head += U32(dataAt + static_cast<std::uint32_t>(data.size()));
        data += e.bytes;
        // The pad byte keeps the next value at an even distance from dataAt. It is not part of the
        // entry's count, but SizeOf has to include it.
        if (e.bytes.size() & 1) {
          data += '\0';
        }
      }
    }
    // A next-directory offset of 0 ends the chain. The Exif directory is reached through its
    // pointer entry, not through this link.
    return head + U32(0) + data;
  }

 private:
  bool big_;
};

void AddText(std::vector<Entry>& entries, std::uint16_t tag, const std::string& text) {
  if (!text.empty()) {
    // TIFF text counts its closing NUL, so a 19-character date has a count of 20 and is stored
    // outside the entry.
    entries.push_back({tag, 2, text + std::string(1, '\0')});
  }
}

}  // namespace

// The result is valid only when placed at layout.ifd0At, because its offsets count from the start
// of the stream. Its length does not depend on ifd0At, so a caller may measure it with one offset
// and build it with another.
std::string DateTiffDirectories(const ExifDateFields& dates, const DateTiffLayout& layout) {
  const TiffWriter w(layout.bigEndian);
  std::vector<Entry> ifd0;
  std::vector<Entry> exif;
  if (!layout.previewJpeg.empty()) {
    ifd0.push_back({0x002E, 7, layout.previewJpeg});
  }
  AddText(ifd0, 0x0132, dates.dateTime);
  // Entries are added in ascending tag order, as TIFF requires. That holds for both targets, since
  // the date tags from 0x9003 up also sort behind 0x0132 when they go into IFD0.
  std::vector<Entry>& target = layout.exifIfd ? exif : ifd0;
  AddText(target, 0x9003, dates.dateTimeOriginal);
  AddText(target, 0x9004, dates.createDate);
  AddText(target, 0x9011, dates.offsetTimeOriginal);
  AddText(target, 0x9290, dates.subSecTime);
  AddText(target, 0x9291, dates.subSecTimeOriginal);
  AddText(target, 0x9292, dates.subSecTimeDigitized);
  if (!layout.exifIfd) {
    return w.Directory(ifd0, layout.ifd0At);
  }
  // The pointer's value is known once IFD0's size is: give it a placeholder first.
  ifd0.push_back({0x8769, 4, w.U32(0)});
  // With dateTimeOriginal as the sole date and ifd0At 8, IFD0 holds just the pointer: 2 + 12 + 4 =
  // 18 bytes, so the Exif directory starts at 26.
  const auto exifAt = static_cast<std::uint32_t>(layout.ifd0At + TiffWriter::SizeOf(ifd0));
  // Four bytes replace four bytes, so the size measured above stays true.
  ifd0.back().bytes = w.U32(exifAt);
  return w.Directory(ifd0, layout.ifd0At) + w.Directory(exif, exifAt);
}

// Eight fixed bytes, then afterHeader. A given magic is written as it stands and is not swapped
// for big-endian streams.
std::string DateTiffHeader(const DateTiffLayout& layout) {
  const TiffWriter w(layout.bigEndian);
  return (layout.bigEndian ? "MM" : "II") + (layout.magic.empty() ? w.U16(42) : layout.magic) +
         w.U32(layout.ifd0At) + layout.afterHeader;
}

std::string DateTiff(const ExifDateFields& dates, const DateTiffLayout& layout) {
  std::string out = DateTiffHeader(layout);
  // Without this check the resize below would cut off the end of afterHeader, or of the header
  // itself if ifd0At is below 8.
  if (out.size() > layout.ifd0At) {
    throw std::logic_error("IFD0 would overlap the bytes before it");
  }
  out.resize(layout.ifd0At, '\0');
  return out + DateTiffDirectories(dates, layout);
}

std::string DateJpeg(const ExifDateFields& dates) {
  // The explicit length keeps the two NULs; built from the bare literal, the string would end
  // after "Exif".
  const std::string payload = std::string("Exif\0\0", 6) + DateTiff(dates);
  // The segment length counts its own two bytes but not the marker. Be16 keeps 16 bits, so the
  // payload must not exceed 65,533 bytes.
  const auto size = static_cast<std::uint32_t>(payload.size() + 2);
  return std::string("\xFF\xD8\xFF\xE1", 4) + Be16(size) + payload +
         std::string("\xFF\xDA\x00\x02\xFF\xD9", 6);
}

// Keeps the low 16 bits only; callers have to stay in range themselves.
std::string Be16(std::uint32_t value) {
  return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

std::string Be32(std::uint32_t value) {
  return Be16(value >> 16) + Be16(value & 0xFFFF);
}

std::string Be64(std::uint64_t value) {
  return Be32(static_cast<std::uint32_t>(value >> 32)) +
         Be32(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
}

// The size includes the 8 header bytes, so an empty payload gives 8. The type must be exactly four
// bytes, but need not be text: AppleKeys passes a binary index.
std::string Box(const std::string& type, const std::string& payload) {
  return Be32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}

std::string FullBox(const std::string& type, int version, const std::string& payload) {
  return Box(type, std::string(1, static_cast<char>(version)) + std::string(3, '\0') + payload);
}

// The 64-bit size counts a 16-byte header: the marker 1, the type and the size field itself.
std::string LargeBox(const std::string& type, const std::string& payload) {
  return Be32(1) + type + Be64(16 + payload.size()) + payload;
}

std::string OpenBox(const std::string& type, const std::string& payload) {
  return Be32(0) + type + payload;
}

namespace {

// A width of 0 leaves the field out altogether. Widths other than 0 and 4 are written as eight
// bytes.
std::string Sized(std::uint64_t value, int size) {
  switch (size) {
    case 0:
      return {};
    case 4:
      return Be32(static_cast<std::uint32_t>(value));
    default:
      return Be64(value);
  }
}

// The offsets inside the TIFF stream count from its own header, so a prefix does not disturb them.
// In the default form the leading 6 is the distance from behind that number to the TIFF header.
std::string ExifItem(const ExifDateFields& dates, const std::string& prefix) {
  const std::string tiff = DateTiff(dates, {.bigEndian = true});
  if (prefix == "tiff") {
    return tiff;
  }
  if (prefix == "exif") {
    return std::string("Exif\0\0", 6) + tiff;
  }
  return Be32(6) + std::string("Exif\0\0", 6) + tiff;
}

// The meta box, its iloc pointing items at the offsets given (in the file or in idat).
std::string HeifMeta(const HeifLayout& layout, const std::vector<std::string>& items,
                     std::uint64_t dataAt) {
  // Item 1 is the picture, items 2 and up the Exif items; the last one describes item 1.
  std::string infos;
  // Gets entries for the Exif items alone; the picture is named in infos but has no location.
  std::string locations;
  // Position within the joined items. It advances in the order in which the items are later
  // concatenated into idat or mdat, so the two loops must agree.
  std::uint64_t at = 0;
  const int v = layout.ilocVersion;
  const auto id = [v](std::uint32_t n) { return v < 2 ? Be16(n) : Be32(n); };
  infos += FullBox("infe", 2, Be16(1) + Be16(0) + "hvc1" + std::string(1, '\0'));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto itemId = static_cast<std::uint32_t>(2 + i);
    infos += FullBox("infe", 2, Be16(itemId) + Be16(0) + "Exif" + std::string(1, '\0'));
    locations += id(itemId);
    // Version 0 has no construction method field, so inIdat takes effect in the locations only
    // with ilocVersion 1 or 2.
    if (v > 0) {
      locations += Be16(layout.inIdat ? 1 : 0);
    }
    locations += Be16(0) + Sized(layout.baseOffsetSize ? dataAt : 0, layout.baseOffsetSize);
    // Only the last item, the one iref ties to the picture, is split; a decoy keeps a single
    // extent.
    const int extents = i + 1 == items.size() ? layout.extents : 1;
    locations += Be16(static_cast<std::uint32_t>(extents));
    const std::size_t piece = items[i].size() / static_cast<std::size_t>(extents);
    for (int e = 0; e < extents; ++e) {
      // The last extent takes the remainder: 100 bytes in three extents become 33, 33 and 34.
      const std::size_t length = e + 1 == extents ? items[i].size() - piece * e : piece;
      // dataAt is written once, either in the base offset or in the extents. In both places it
      // would be added twice.
      locations += Sized((layout.baseOffsetSize ? 0 : dataAt) + at, layout.offsetSize) +
                   Sized(length, layout.lengthSize);
      at += length;
    }
  }
  const std::string iloc =
      FullBox("iloc", v,
              std::string(1, static_cast<char>(layout.offsetSize << 4 | layout.lengthSize)) +
                  std::string(1, static_cast<char>(layout.baseOffsetSize << 4)) +
                  (v < 2 ? Be16(static_cast<std::uint32_t>(items.size()))
                         : Be32(static_cast<std::uint32_t>(items.size()))) +
                  locations);
  // Items are numbered from 2, so the last has id 1 + items.size(): 2 without a decoy, 3 with one.
  const auto described = static_cast<std::uint32_t>(1 + items.size());
  std::string meta =
      FullBox("hdlr", 0, Be32(0) + "pict" + std::string(13, '\0')) + FullBox("pitm", 0, Be16(1)) +
      FullBox("iinf", 0, Be16(static_cast<std::uint32_t>(items.size() + 1)) + infos) +
      FullBox("iref", 0, Box("cdsc", Be16(described) + Be16(1) + Be16(1))) + iloc;
  if (layout.inIdat) {
    std::string data;
    for (const std::string& item : items) {
      data += item;
    }
    meta += Box("idat", data);
  }
  return FullBox("meta", 0, meta);
}

}  // namespace

std::string Heif(const ExifDateFields& dates, const HeifLayout& layout) {
  std::vector<std::string> items;
  if (layout.decoyFirst) {
    items.push_back(ExifItem({.dateTimeOriginal = "1999:01:01 00:00:00"}, layout.exifPrefix));
  }
  items.push_back(ExifItem(dates, layout.exifPrefix));
  const std::string ftyp = Box("ftyp", "heic" + Be32(0) + "mif1heic");
  // The meta box's size does not depend on the offsets in it: measure it, then place the data.
  const std::size_t metaSize = HeifMeta(layout, items, 0).size();
  if (layout.inIdat) {
    // Offsets into idat count from the start of its payload, hence a dataAt of 0.
    return ftyp + HeifMeta(layout, items, 0);
  }
  std::string data;
  for (const std::string& item : items) {
    data += item;
  }
  // Extents need file offsets, so the sizes of ftyp and meta are added, plus 8 for mdat's own
  // header.
  const std::uint64_t dataAt = ftyp.size() + metaSize + 8;
  return ftyp + HeifMeta(layout, items, dataAt) + Box("mdat", data);
}

// Version 1 widens the creation time, modification time and duration to 64 bits; the time scale of
// 600 stays at 32. Version 0 keeps the low 32 bits of created.
std::string MovieHeader(int version, std::uint64_t created) {
  const std::string times = version == 1 ? Be64(created) + Be64(created) + Be32(600) + Be64(0)
                                         : Be32(static_cast<std::uint32_t>(created)) +
                                               Be32(static_cast<std::uint32_t>(created)) +
                                               Be32(600) + Be32(0);
  return FullBox("mvhd", version, times + std::string(80, '\0'));
}

std::string AppleKeys(const std::string& creationDate, bool fullBox) {
  const std::string other = "com.apple.quicktime.make";
  const std::string key = "com.apple.quicktime.creationdate";
  const std::string keys =
      FullBox("keys", 0,
              Be32(2) + Be32(static_cast<std::uint32_t>(8 + other.size())) + "mdta" + other +
                  Be32(static_cast<std::uint32_t>(8 + key.size())) + "mdta" + key);
  // An item's box type is the 1-based index of its key. The date is key 2, so a reader has to
  // resolve the index through keys instead of taking the first value.
  const std::string ilst =
      Box("ilst", Box(Be32(1), Box("data", Be32(1) + Be32(0) + "Apple")) +
                      Box(Be32(2), Box("data", Be32(1) + Be32(0) + creationDate)));
  const std::string children =
      FullBox("hdlr", 0, Be32(0) + "mdta" + std::string(13, '\0')) + keys + ilst;
  return fullBox ? FullBox("meta", 0, children) : Box("meta", children);
}

std::string Movie(const std::vector<std::string>& boxes) {
  std::string out = Box("ftyp", "qt  " + Be32(0) + "qt  ");
  for (const std::string& box : boxes) {
    out += box;
  }
  return out;
}

std::string HeifOfEmptyExtents(std::uint32_t items, std::uint32_t extents, std::uint32_t exifItem) {
  std::string locations;
  for (std::uint32_t id = 1; id <= items; ++id) {
    // An entry takes 6 bytes however many extents it claims: 4,096 items need 24,576 bytes. Ids
    // and counts are 16 bits wide here, so the arguments must fit.
    locations += Be16(id) + Be16(0) + Be16(extents);  // no base offset, no extent fields
  }
  const std::string iloc = FullBox("iloc", 0, std::string(2, '\0') + Be16(items) + locations);
  const std::string iinf = FullBox(
      "iinf", 0,
      Be16(1) + FullBox("infe", 2, Be16(exifItem) + Be16(0) + "Exif" + std::string(1, '\0')));
  return Box("ftyp", "heic" + Be32(0) + "mif1heic") +
         FullBox("meta", 0,
                 FullBox("hdlr", 0, Be32(0) + "pict" + std::string(13, '\0')) +
                     FullBox("pitm", 0, Be16(1)) + iinf + iloc);
}

std::string AppleKeysOfEmptyValues(std::uint32_t items, std::uint32_t boxes) {
  const std::string key = "com.apple.quicktime.creationdate";
  std::string empties;
  for (std::uint32_t i = 0; i < boxes; ++i) {
    empties += Box("free", "");
  }
  std::string list;
  for (std::uint32_t i = 0; i < items; ++i) {
    list += Box(Be32(1), empties);
  }
  return Box("meta", FullBox("hdlr", 0, Be32(0) + "mdta" + std::string(13, '\0')) +
                         FullBox("keys", 0,
                                 Be32(1) + Be32(static_cast<std::uint32_t>(8 + key.size())) +
                                     "mdta" + key) +
                         Box("ilst", list));
}

std::string PngOfExifNames(std::size_t size, std::size_t tail) {
  std::string out = Png({});
  out.resize(out.size() - 12);  // no IEND
  // The 12 covers this chunk's length, type and CRC, which makes the chunk end exactly at size -
  // tail. The PNG head is 33 bytes, so size must exceed tail by at least 45.
  out += Be32(static_cast<std::uint32_t>(size - tail - out.size() - 12)) + "IDAT";
  out.resize(size - tail, 'p');  // the pixels, then their CRC
  while (out.size() < size) {
    out += Be32(static_cast<std::uint32_t>(size - out.size() - 12)) + "eXIf";
  }
  // Trims the last header when tail is not a multiple of 8.
  out.resize(size);
  return out;
}

std::string PngOfEmptyChunks(std::size_t size) {
  const std::string empty = PngChunk("tIME", "");
  const std::size_t frame = Png({}).size();
  std::string chunks;
  // An empty chunk takes 12 bytes, so once the frame fits, the result falls short of size by 11
  // bytes at most.
  while (frame + chunks.size() + empty.size() <= size) {
    chunks += empty;
  }
  return Png({chunks});
}

std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  // The CRC covers the type and the data but not the length.
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return Be32(static_cast<std::uint32_t>(data.size())) + body +
         Be32(static_cast<std::uint32_t>(crc));
}

std::string Png(const std::vector<std::string>& chunks) {
  std::string out = "\x89PNG\r\n\x1A\n" +
                    PngChunk("IHDR", Be32(1) + Be32(1) + std::string("\x08\x00\x00\x00\x00", 5));
  for (const std::string& chunk : chunks) {
    out += chunk;
  }
  return out + PngChunk("IEND", "");
}

std::string RawProfile(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  // The count is right-aligned to 8 columns, so it may have at most 8 digits.
  std::string out = "\nexif\n" + std::string(8 - std::to_string(bytes.size()).size(), ' ') +
                    std::to_string(bytes.size()) + "\n";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    out += kHex[c >> 4];
    out += kHex[c & 15];
    // Breaks the line after 36 bytes, which is 72 hex digits.
    if (i % 36 == 35) {
      out += '\n';
    }
  }
  return out + "\n";
}

std::string Deflate(const std::string& bytes) {
  // size goes in as the capacity for the worst case and comes back as the length used, to which
  // the string is then cut.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size,
           reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
  out.resize(size);
  return out;
}

}  // namespace pn::test
