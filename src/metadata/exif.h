#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metadata/exif_tags.h"
#include "metadata/picture_bytes.h"
#include "platform/files.h"

namespace pn {

// A view of the bytes being decoded, with the byte order of the numbers in them. Positions count
// from 1.
class tEndInd {
 public:
  bool BigEndian = false;
  // A view into the section that the reader holds: the reader and its TImageInfo look at the
  // same bytes, and the maker-note walk at a part of them.
  TByteView Buffer;

  // The 16-bit number at position and position + 1. Throws EReadError unless both bytes lie
  // inside Buffer.
  // Both are read for every field of every directory entry: inline.
  std::uint16_t Read16(std::int64_t position) const {
    const std::string_view bytes = Buffer.At(position, 2);
    const auto a = static_cast<unsigned char>(bytes[0]);
    const auto b = static_cast<unsigned char>(bytes[1]);
    return static_cast<std::uint16_t>(BigEndian ? (a << 8) | b : (b << 8) | a);
  }
  // The signed 32-bit number at position to position + 3. Throws EReadError unless all four
  // bytes lie inside Buffer.
  std::int32_t Read32(std::int64_t position) const {
    const std::string_view bytes = Buffer.At(position, 4);
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value = (value << 8) | static_cast<unsigned char>(bytes[BigEndian ? i : 3 - i]);
    }
    return static_cast<std::int32_t>(value);
  }
};

// One marker section as read: Data holds the two length bytes, then the payload, for the
// sections the reader decodes (APP1, APP13 and the comment); of the others it holds the two
// length bytes alone. The only copy of the section's bytes; everything else that reads them
// holds a view.
struct tSection {
  std::string Data;
  std::int32_t Marker = 0;
  std::int32_t Length = 0;
};

class TImageInfo;

// One line of a picture's summary, "Label: value".
struct TSummaryLine {
  std::string Label;  // without its ": "
  std::string Value;
  TTextOrigin Origin = TTextOrigin::Table;
};

// Which scan a byte buffer gets when it is loaded from memory.
enum class TPictureKind { Jpeg, Tiff };

// Reads one picture file: its marker sections up to the image data, and the EXIF data in them.
class TimgData : public tEndInd {
 public:
  static constexpr int kMaxSections = 20;

  explicit TimgData(std::int32_t buildCode);
  ~TimgData();
  TimgData(const TimgData&) = delete;
  TimgData& operator=(const TimgData&) = delete;

  // ErrorText after a load that succeeded.
  static constexpr std::string_view kLoadedText = "<none>";

  // Sections[0] is slot 1; at most slots 1 to 20 are ever filled.
  std::array<tSection, kMaxSections + 1> Sections;
  bool ReadingTiff = false;
  std::int32_t BuildCode = 0;
  std::int32_t SectionCount = 0;
  const tSection* ExifSection = nullptr;
  const tSection* IptcSection = nullptr;
  const tSection* CommentSection = nullptr;
  std::string FilePath;
  // Local time of the last write, to two seconds; all zero when no file was found.
  platform::LocalDateTime FileTime;
  std::int32_t FileLength = 0;
  std::string ErrorText;
  std::unique_ptr<TImageInfo> Exif;
  // A TIFF file's section holds the file's bytes from offset TiffWindowAt on; its first directory
  // (IFD0) is at offset TiffFirstDirectory, which the file's header gives. Both 0 otherwise.
  std::int64_t TiffWindowAt = 0;
  std::int64_t TiffFirstDirectory = 0;
  // Set before LoadFile: whether the walk lists every tag with its display text (the tag list
  // of `info`), or only the tags the summary looks up, with the texts it shows (a pass reads
  // only the summary). The summary and ErrorText are the same either way, and so are the
  // entries listed both ways, in the same order; of those, the ones only the 35 mm estimate
  // reads, and a ShutterSpeedValue behind an ExposureTime with a text, have no text here.
  bool ReadEveryTag = true;

  // True when path names a .jpg/.jpeg/.jpe (or .tif/.tiff/.nef) file, in any letter case, in
  // which at least one metadata section was found; ErrorText is then "<none>". False with an
  // empty ErrorText when no file exists at path; "Not an EXIF file" for another extension, a
  // file that is not a JPEG or holds no metadata section; "Illegal Exif construction" when the
  // file cannot be opened, or an error that is not the reader's own reached it (the load fails
  // then; the fuzz build stops the process instead). Never throws.
  bool LoadFile(const std::string& path);
  // As LoadFile, for bytes already in memory (no file facts: FilePath empty, FileTime zero,
  // FileLength the buffer's size). Never throws, as LoadFile.
  bool LoadBytes(std::string_view bytes, TPictureKind kind);

  bool ExifSectionFound() const { return ExifSection != nullptr; }
  bool AnyMetadataFound() const;
  // The comment section's payload as stored, or "".
  std::string CommentText() const;
  void Reset();

  // The scan over any byte source; public for the reader's own helpers.
  class ByteSource;

 private:
  // LoadFile without its guard: throws what the scan does not catch.
  bool ReadFile(const std::string& path);
  bool ScanSections(ByteSource& source);
  bool ScanTiff(ByteSource& source);
  void ParseExifSection();
  void CreateExif();
};

// The decoded EXIF data of one picture.
class TImageInfo : public tEndInd {
 public:
  // Directory kinds: which table decodes a directory.
  static constexpr int kMainDirectory = 1;
  static constexpr int kGpsDirectory = 2;
  static constexpr int kThumbnailDirectory = 4;
  // No camera nests deeper than 4; a crafted file must not exhaust the stack.
  static constexpr int kMaxDirectoryDepth = 32;
  // Real pictures stay far below these; a crafted one must not cost unbounded time or memory.
  static constexpr std::int64_t kMaxEntriesWalked = 20000;
  static constexpr std::int64_t kMaxValueBytes = 4 * 1024 * 1024;
  // Decoding a value costs up to its 128 components; a mapped fraction list costs their square.
  static constexpr std::int64_t kMaxComponentsDecoded = 20000;

  TImageInfo(TimgData& reader, std::int32_t buildCode);
  virtual ~TImageInfo() = default;
  TImageInfo(const TImageInfo&) = delete;
  TImageInfo& operator=(const TImageInfo&) = delete;

  std::vector<TTagEntry> Tags;
  TimgData& Reader;
  std::string MakeText;         // at most 32 characters
  std::string ModelText;        // at most 40
  std::string PictureDateText;  // at most 20
  // Where each of the three texts was made: the picture's bytes, unless a camera stored the
  // value as numbers.
  TTextOrigin MakeTextOrigin = TTextOrigin::Picture;
  TTextOrigin ModelTextOrigin = TTextOrigin::Picture;
  TTextOrigin PictureDateTextOrigin = TTextOrigin::Picture;
  std::int32_t PixelHeight = 0;
  std::int32_t PixelWidth = 0;
  std::int32_t FlashBits = 0;
  std::int32_t BuildCode = 0;
  // False: only the tags the summary and the 35 mm estimate look up are listed, and only the
  // texts the summary reads are made (see TimgData::ReadEveryTag).
  bool ReadEveryTag = true;
  TByteView MakerNoteBytes;  // a view into the EXIF section
  bool ReadingTiff = false;
  std::int32_t MakerNotePosition = 0;
  std::string ExifVersionText;  // at most 6
  // Lines "caption = value", each behind a CR LF, of the maker note's entries.
  std::string MakerNoteText;
  // Where each line of MakerNoteText was made, in order: its value's origin (the captions are
  // the tables' texts).
  std::vector<TTextOrigin> MakerNoteLineOrigins;
  // The MakeText of the last maker note that was recognised and walked; "" when none was.
  std::string MakerNoteMaker;
  // Why the last maker note walked could not be read to its end ("read outside the buffer"),
  // or why it was not walked at all (a note whose offsets an editor left pointing elsewhere);
  // "" when it was read whole.
  std::string MakerNoteError;

  std::int32_t TagCount() const { return static_cast<std::int32_t>(Tags.size()); }

  // Walks the directory at start (a TIFF offset t stands at position t + base) and, as their
  // pointers are met, its sub-directories, filling the fixed fields and Tags. Throws EReadError
  // (a read outside Buffer) or EConvertError (a value a formatter cannot read); the directory's
  // walk ends there, the entries before it are kept. Such an error in a sub-directory ends only
  // that sub-directory's walk. An oversized directory sets the reader's ErrorText to "Illegally
  // sized directory" and walks nothing of it.
  void WalkDirectory(std::int64_t start, std::int64_t base, std::int64_t length, int kind);
  // Walks the maker note's directory of 12-byte entries at byte start of makerNote (offsets in it
  // count from 0), naming entries from table: each becomes a line of MakerNoteText, and each
  // the table knows an entry of Tags (TableId 1). A value offset V designates byte origin + V of
  // the note; a value that does not lie wholly in the note is read from the EXIF data where that
  // byte would stand. Entries past the note's end are not read. Any error ends the walk and sets
  // the reader's ErrorText to "Error Detected = " and its message (spent work bounds of the
  // picture included); what was made stays. Buffer views the note during the walk and the EXIF
  // data again on every way out. Throws only what is not one of the reader's own errors.
  void WalkMakerDirectory(TByteView makerNote, std::span<const TTagRow> table, std::int64_t start,
                          std::int64_t origin);
  // Adds the 35 mm equivalent focal length, computed from the sensor size, when the file does
  // not carry it and has what the estimate needs. Throws only what is not one of the reader's
  // own errors.
  void Estimate35mm();
  // Adds entry unless its TagId is 0, or the walk reads only the summary's tags and this is
  // none of them; the index of the last entry either way.
  std::int32_t AddTag(const TTagEntry& entry);
  std::int32_t AddTag(TTagEntry&& entry);
  // The first entry with that TagName, ignoring ASCII case; -1 when none.
  virtual int IndexOfName(std::string_view name) const;
  // That entry's DisplayText, or "".
  virtual std::string DisplayTextOf(std::string_view name) const;
  // That entry's value as a number; 0 when none.
  double NumberOf(std::string_view name) const;
  // The short multi-line summary (lines joined by CR LF), or "" when the reader has no EXIF
  // section. Never throws.
  std::string SummaryText() const;
  // The lines of SummaryText, each with where its value was made; none when it is "".
  std::vector<TSummaryLine> SummaryLines() const;

 private:
  void WalkDirectoryAt(std::int64_t start, std::int64_t base, std::int64_t length, int kind,
                       int depth);
  void WalkEntry(std::int64_t p, std::int64_t base, std::int64_t length, int kind, int depth);
  // One entry of the note that Buffer views; a value outside the note is read from exifData.
  void WalkMakerEntry(TByteView exifData, std::span<const TTagRow> table, std::int64_t entry,
                      std::int64_t origin);
  // The work bounds of one picture, shared by the directory walk and the maker-note walk: each
  // throws EReadError once its bound is passed.
  void ChargeEntry();
  // Whether the first ExposureTime listed has a text: the summary then never shows a
  // ShutterSpeedValue.
  bool ExposureTextListed() const;
  void ChargeValueBytes(std::int64_t bytes);
  void ChargeComponents(std::int64_t components);

  // The directories walked, as (base, start): each is walked once. A camera writes a handful,
  // kept in place; the many more of a crafted file go to a set.
  class VisitedDirectories {
   public:
    using Directory = std::pair<std::int64_t, std::int64_t>;
    bool Contains(const Directory& directory) const {
      const auto end = first_.begin() + static_cast<std::ptrdiff_t>(count_);
      return std::find(first_.begin(), end, directory) != end || rest_.contains(directory);
    }
    void Insert(const Directory& directory) {
      if (Contains(directory)) {
        return;
      }
      if (count_ < first_.size()) {
        first_[count_++] = directory;
      } else {
        rest_.insert(directory);
      }
    }

   private:
    std::array<Directory, 8> first_{};
    std::size_t count_ = 0;
    std::set<Directory> rest_;
  };
  VisitedDirectories visitedDirectories_;
  std::int64_t entriesWalked_ = 0;
  std::int64_t valueBytesCopied_ = 0;
  std::int64_t componentsDecoded_ = 0;
};

}  // namespace pn
