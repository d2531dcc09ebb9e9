/*
 * Builds TIFF, Exif and JPEG byte strings for tests, laid out so that every offset is known in
 * advance. Entry helpers encode values in the builder's byte order, and directories collect these
 * entries unsorted. Nothing is positioned until Build, which recomputes directory offsets from the
 * entries' sizes, writes the directories back to back and then overlays the placed blocks. The
 * fixture functions below assemble maker notes and camera files from these pieces.
 */
#include "metadata/picture_builder.h"

#include <algorithm>

namespace pn::test {
namespace {

// Must agree byte for byte with what Build emits, since OffsetOf sums these sizes. Two entries,
// one holding a 5-byte value, take 2 + 24 + 4 + 6 = 36 bytes.
std::uint32_t DirectorySize(const std::vector<TiffEntry>& entries) {
  std::uint32_t size = 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  for (const TiffEntry& entry : entries) {
    // Pointers, explicit offsets and values of up to 4 bytes fit in the entry's own value field
    // and add no data.
    if (entry.pointsTo < 0 && entry.offset < 0 && entry.value.size() > 4) {
      size += static_cast<std::uint32_t>((entry.value.size() + 1) & ~std::size_t{1});
    }
  }
  return size;
}

}  // namespace

int TiffBuilder::AddDirectory() {
  directories_.emplace_back();
  return static_cast<int>(directories_.size()) - 1;
}

TiffBuilder& TiffBuilder::Add(int directory, TiffEntry entry) {
  directories_.at(static_cast<std::size_t>(directory)).push_back(std::move(entry));
  return *this;
}

// Keeps only the low 16 bits, so larger values and counts wrap.
std::string TiffBuilder::U16(std::uint32_t value) const {
  const char hi = static_cast<char>((value >> 8) & 0xFF);
  const char lo = static_cast<char>(value & 0xFF);
  return bigEndian_ ? std::string{hi, lo} : std::string{lo, hi};
}

std::string TiffBuilder::U32(std::uint32_t value) const {
  return bigEndian_ ? U16(value >> 16) + U16(value & 0xFFFF)
                    : U16(value & 0xFFFF) + U16(value >> 16);
}

// The count is in values, not bytes. One or two values stay inline; three make 6 bytes and move to
// the data area.
TiffEntry TiffBuilder::Short(std::uint16_t tag, std::initializer_list<std::uint32_t> values) const {
  std::string bytes;
  for (const std::uint32_t v : values) {
    bytes += U16(v);
  }
  return {tag, 3, static_cast<std::uint32_t>(values.size()), bytes};
}

TiffEntry TiffBuilder::Long(std::uint16_t tag, std::uint32_t value) const {
  return {tag, 4, 1, U32(value)};
}

TiffEntry TiffBuilder::Rational(std::uint16_t tag, std::uint32_t numerator,
                                std::uint32_t denominator) const {
  return {tag, 5, 1, U32(numerator) + U32(denominator)};
}

// The count includes the terminating NUL, which is added only if the text lacks one; empty text
// becomes a single NUL.
TiffEntry TiffBuilder::Ascii(std::uint16_t tag, const std::string& text) const {
  std::string bytes = text;
  if (bytes.empty() || bytes.back() != '\0') {
    bytes.push_back('\0');
  }
  return {tag, 2, static_cast<std::uint32_t>(bytes.size()), bytes};
}

TiffEntry TiffBuilder::Undefined(std::uint16_t tag, const std::string& bytes) const {
  return {tag, 7, static_cast<std::uint32_t>(bytes.size()), bytes};
}

// Stores the directory's index, not its offset, so entries may still be added to any directory
// before Build resolves it.
TiffEntry TiffBuilder::Pointer(std::uint16_t tag, int directory) const {
  TiffEntry entry{tag, 4, 1, ""};
  entry.pointsTo = directory;
  return entry;
}

TiffBuilder& TiffBuilder::Place(std::uint32_t offset, std::string bytes) {
  placed_.emplace_back(offset, std::move(bytes));
  return *this;
}

// byte0Offset is what the stored offsets count from: pass the note's position in the TIFF for
// offsets relative to the TIFF start. Values are packed without padding, and pointsTo is ignored
// here.
std::string TiffBuilder::MakerNote(const std::string& header, const std::vector<TiffEntry>& entries,
                                   std::int64_t byte0Offset) const {
  std::string note = header + U16(static_cast<std::uint32_t>(entries.size()));
  // Data starts after the header, count, entries and closing link: an 8-byte header and 9 entries
  // give 8 + 2 + 108 + 4 = 122.
  std::size_t dataAt = note.size() + 12 * entries.size() + 4;
  std::string data;
  for (const TiffEntry& entry : entries) {
    note += U16(entry.tag) + U16(entry.format) + U32(entry.count);
    if (entry.offset >= 0) {
      note += U32(static_cast<std::uint32_t>(entry.offset));
    } else if (entry.value.size() <= 4) {
      note += entry.value + std::string(4 - entry.value.size(), '\0');
    } else {
      note += U32(static_cast<std::uint32_t>(byte0Offset + static_cast<std::int64_t>(dataAt)));
      data += entry.value;
      dataAt += entry.value.size();
    }
  }
  return note + U32(0) + data;
}

TiffBuilder& TiffBuilder::DirectoriesAt(std::uint32_t offset) {
  directoriesAt_ = offset;
  return *this;
}

// Valid only once all entries of the earlier directories are in, because each addition moves the
// directories that follow.
std::uint32_t TiffBuilder::OffsetOf(int directory) const {
  std::uint32_t offset = directoriesAt_;
  for (int d = 0; d < directory; ++d) {
    offset += DirectorySize(directories_[static_cast<std::size_t>(d)]);
  }
  return offset;
}

std::string TiffBuilder::Build() const {
  std::string tiff = bigEndian_ ? "MM" : "II";
  tiff += U16(42) + U32(directoriesAt_);
  // Fills the gap up to the first directory with a visible non-zero byte. The header takes 8
  // bytes, so directoriesAt_ has to be at least 8 for the computed offsets to hold.
  tiff.resize(std::max<std::size_t>(tiff.size(), directoriesAt_), '\x5A');
  for (std::size_t d = 0; d < directories_.size(); ++d) {
    const std::vector<TiffEntry>& entries = directories_[d];
    std::uint32_t dataOffset =
        OffsetOf(static_cast<int>(d)) + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    std::string data;
    tiff += U16(static_cast<std::uint32_t>(entries.size()));
    for (const TiffEntry& entry : entries) {
      tiff += U16(entry.tag) + U16(entry.format) + U32(entry.count);
      if (entry.pointsTo >= 0) {
        tiff += U32(OffsetOf(entry.pointsTo));
      } else if (entry.offset >= 0) {
        tiff += U32(static_cast<std::uint32_t>(entry.offset));
      } else if (entry.value.size() <= 4) {
        tiff += entry.value + std::string(4 - entry.value.size(), '\0');
      } else {
        tiff += U32(dataOffset + static_cast<std::uint32_t>(data.size()));
        data += entry.value;
        // Pads to an even length, as DirectorySize counts it; otherwise later directories would
        // drift from their offsets.
        if (data.size() % 2 != 0) {
          data.push_back('\0');
        }
      }
    }
    // The next-directory link is zero, so further directories are reachable only through pointer
    // entries.
    tiff += U32(0) + data;
  }
  // Blocks go in last and in call order, overwriting whatever lies beneath; one beyond the end
  // extends the file with zeros.
  for (const auto& [offset, bytes] : placed_) {
    if (tiff.size() < offset) {
      tiff.resize(offset, '\0');
    }
    tiff.replace(offset, bytes.size(), bytes);
  }
  return tiff;
}

std::string Jpeg(const std::vector<std::pair<int, std::string>>& sections, bool withImage) {
  std::string jpeg = "\xFF\xD8";
  for (const auto& [marker, payload] : sections) {
    // The length field counts its own two bytes but not the marker, which limits a payload to
    // 65533 bytes.
    const std::size_t length = payload.size() + 2;
    jpeg += {'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
             static_cast<char>(length & 0xFF)};
    jpeg += payload;
  }
  if (withImage) {
    // The scan header's length of 8 covers itself and six filler bytes. Without an image, the
    // result stops after the last section, with no end marker.
    jpeg += std::string("\xFF\xDA\x00\x08", 4) + std::string(6, '\x01') + "image data" + "\xFF\xD9";
  }
  return jpeg;
}

std::string ExifPayload(const std::string& tiff) {
  // The explicit length keeps the two NULs, which would otherwise end the literal after "Exif".
  return std::string("Exif\0\0", 6) + tiff;
}

std::string MakerNoteTiff(const MakerNoteFacts& facts) {
  TiffBuilder tiff(facts.bigEndian);
  const int exif = tiff.AddDirectory();
  tiff.Add(0, tiff.Ascii(0x010F, facts.make)).Add(0, tiff.Ascii(0x0110, facts.model));
  tiff.Add(0, tiff.Pointer(0x8769, exif));
  if (!facts.exifVersion.empty()) {
    tiff.Add(exif, tiff.Undefined(0x9000, facts.exifVersion));
  }
  TiffEntry note = tiff.Undefined(0x927C, facts.note);
  // An explicit offset keeps the note out of the directory's data area and pins it where its
  // internal offsets expect it. The directories must end before that point, or Place overwrites
  // them.
  note.offset = kMakerNoteOffset;
  tiff.Add(exif, note).Place(kMakerNoteOffset, facts.note);
  return tiff.Build();
}

MakerNoteFacts SeikoNote() {
  const TiffBuilder tiff(true);
  const std::vector<TiffEntry> entries = {
      {0x0200, 4, 3, tiff.U32(0) + tiff.U32(1) + tiff.U32(2)},
      tiff.Short(0x0201, {2}),
      tiff.Short(0x0203, {7}),
      tiff.Rational(0x0204, 150, 100),
      tiff.Ascii(0x0209, "SEIKO EPSON CAMERA"),
      tiff.Short(0x0300, {1, 2}),
      tiff.Short(0x0F00, {9}),
      tiff.Short(0x7777, {5}),
  };
  // The final flag must match the byte order used to encode the note, as MakerNoteTiff builds the
  // enclosing TIFF from it.
  return {"SEIKO EPSON CORP.", "PhotoPC 3000Z", "0210",
          tiff.MakerNote(std::string("SEIKO\0\1\0", 8), entries, kMakerNoteOffset), true};
}

// The 13-byte undefined value starts 138 bytes into the note, so the text after it lands at the
// odd position 151.
MakerNoteFacts NikonTableBNote() {
  const TiffBuilder tiff;
  const std::vector<TiffEntry> entries = {
      tiff.Short(0x0003, {12}),       tiff.Short(0x0004, {2}),
      tiff.Short(0x0007, {1}),        tiff.Rational(0x0008, 1, 10),
      tiff.Short(0x0009, {3}),        tiff.Rational(0x000A, 0, 100),
      tiff.Short(0x000B, {1}),        tiff.Undefined(0x0F00, "raw data dump"),
      tiff.Ascii(0x0E10, "unlisted"),
  };
  return {"NIKON", "E990", "0210",
          tiff.MakerNote(std::string("Nikon\0\1\0", 8), entries, kMakerNoteOffset), false};
}

std::string CameraJpeg(const CameraFacts& facts) {
  TiffBuilder tiff;
  const int exif = tiff.AddDirectory();
  tiff.Add(0, tiff.Long(0x0100, facts.width)).Add(0, tiff.Long(0x0101, facts.height));
  tiff.Add(0, tiff.Ascii(0x010F, facts.make)).Add(0, tiff.Ascii(0x0110, facts.model));
  tiff.Add(0, tiff.Pointer(0x8769, exif));
  // Without a date the second directory is still written, with zero entries, so the pointer to it
  // stays valid.
  if (!facts.date.empty()) {
    tiff.Add(exif, tiff.Ascii(0x9003, facts.date));
  }
  std::vector<std::pair<int, std::string>> sections = {{0xE1, ExifPayload(tiff.Build())}};
  if (!facts.comment.empty()) {
    sections.push_back({0xFE, facts.comment});
  }
  return Jpeg(sections);
}

}  // namespace pn::test
