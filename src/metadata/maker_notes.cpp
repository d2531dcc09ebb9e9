#include "metadata/maker_notes.h"

#include <array>
#include <optional>
#include <utility>

#include "metadata/exif.h"
#include "support/process_state.h"

namespace pn {
namespace {

// What, besides the make, a maker's row asks of the picture.
enum class TMakerCondition {
  None,
  // Nikon's later notes: a TIFF header of their own at byte 10, the directory behind it.
  NikonWithOwnHeader,
  NoteBeginsNikon,
  NoteBeginsQvc,
  // Later Olympus notes: "OLYMPUS\0", then "II" or "MM".
  NoteBeginsOlympusWithOrder,
};

// Where the offsets of values longer than four bytes count from.
enum class TValueOrigin {
  TiffHeader,  // the EXIF data's TIFF header, like the offsets of the picture's own directories
  NoteByte10,  // the TIFF header inside the note
  NoteStart,
};

// The byte order of the note's numbers.
enum class TNoteOrder {
  Picture,  // the EXIF data's
  Intel,    // little-endian whatever the picture's order
  // The order that bytes 10 and 11 name when bytes 10 to 13 are a TIFF header; the picture's
  // otherwise. An editor may write the EXIF data in the other order and keep the note as it was.
  HeaderAt10,
  HeaderAt8,  // the order that bytes 8 and 9 name ("II" or "MM")
};

struct TMakerLayout {
  std::string_view prefix;  // the make's first five letters in upper case
  TMakerCondition condition;
  std::span<const TTagRow> table;
  std::int64_t directoryStart;  // offset in the note, from 0
  TValueOrigin origin;
  TNoteOrder order;
  // The note must hold its values itself: an editor that moved it left offsets that point
  // elsewhere (or, with the maker's footer, says where it stood).
  bool valuesInside = false;
};

// The first row that applies decides; the makers' rows stand in the order they are tried.
const std::array<TMakerLayout, 12> kMakerLayouts = {{
    {"NIKON", TMakerCondition::NikonWithOwnHeader, NikonTableA, 18, TValueOrigin::NoteByte10,
     TNoteOrder::HeaderAt10},
    {"NIKON", TMakerCondition::NoteBeginsNikon, NikonTableB, 8, TValueOrigin::TiffHeader,
     TNoteOrder::Picture},
    {"NIKON", TMakerCondition::None, NikonTableA, 0, TValueOrigin::TiffHeader, TNoteOrder::Picture},
    {"OLYMP", TMakerCondition::NoteBeginsOlympusWithOrder, OlympusHeaderTable, 12,
     TValueOrigin::NoteStart, TNoteOrder::HeaderAt8},
    {"OLYMP", TMakerCondition::None, OlympusTable, 8, TValueOrigin::TiffHeader,
     TNoteOrder::Picture},
    {"CASIO", TMakerCondition::NoteBeginsQvc, CasioTableB, 6, TValueOrigin::TiffHeader,
     TNoteOrder::Picture},
    {"CASIO", TMakerCondition::None, CasioTableA, 0, TValueOrigin::TiffHeader, TNoteOrder::Picture},
    {"FUJIF", TMakerCondition::None, FujiTable, 12, TValueOrigin::NoteStart, TNoteOrder::Intel},
    {"CANON", TMakerCondition::None, CanonTable, 0, TValueOrigin::TiffHeader, TNoteOrder::Picture,
     true},
    {"SEIKO", TMakerCondition::None, SeikoTable, 8, TValueOrigin::TiffHeader, TNoteOrder::Picture},
    {"SANYO", TMakerCondition::None, SanyoTable, 8, TValueOrigin::TiffHeader, TNoteOrder::Picture},
    {"MINOL", TMakerCondition::None, MinoltaTable, 0, TValueOrigin::TiffHeader,
     TNoteOrder::Picture},
}};

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return upper;
}

// The character of the model directly after its first blank ("D" of "NIKON D70"), or its first
// character when it has no blank; 0 when there is none.
char ModelLetter(std::string_view model) {
  const std::size_t blank = model.find(' ');
  const std::size_t at = blank == std::string_view::npos ? 0 : blank + 1;
  return at < model.size() ? model[at] : '\0';
}

// Puts the picture's byte order back however the walk ends.
class ByteOrderGuard {
 public:
  explicit ByteOrderGuard(bool& bigEndian) : bigEndian_(bigEndian), saved_(bigEndian) {}
  ~ByteOrderGuard() { bigEndian_ = saved_; }
  ByteOrderGuard(const ByteOrderGuard&) = delete;
  ByteOrderGuard& operator=(const ByteOrderGuard&) = delete;

 private:
  bool& bigEndian_;
  bool saved_;
};

// Points Buffer at the note for the length of the walk, and back at the EXIF data however it
// ends.
class BufferSwap {
 public:
  BufferSwap(TByteView& buffer, TByteView note) : buffer_(buffer), saved_(buffer) {
    buffer_ = note;
  }
  ~BufferSwap() { buffer_ = saved_; }
  BufferSwap(const BufferSwap&) = delete;
  BufferSwap& operator=(const BufferSwap&) = delete;

 private:
  TByteView& buffer_;
  TByteView saved_;
};

// Where a decoder's text comes from, when it gives a value rather than lines of its own.
TTextOrigin DecoderOrigin(TFormatter decoder) {
  // The colour mode is passed on as stored, or named for Mode 2; the lens is a locale's numbers.
  static constexpr std::pair<TFormatter, TTextOrigin> kOrigins[] = {
      {DecodeNikonColorMode, TTextOrigin::Picture},
      {DecodeNikonLens, TTextOrigin::Locale},
      {DecodeOlympusDirectory, TTextOrigin::Table},
  };
  for (const auto& [known, origin] : kOrigins) {
    if (known == decoder) {
      return origin;
    }
  }
  return TTextOrigin::Locale;
}

bool IsSkipped(std::string_view caption) {
  return UpperAscii(caption) == "SKIP";
}

// The byte order that a TIFF byte-order mark at byte at of the note names: true for "MM", false
// for "II"; none when the bytes there are neither (or, with header, not a whole TIFF header).
std::optional<bool> OrderMarkAt(TByteView note, std::int64_t at, bool header) {
  const std::string_view mark = note.Clipped(at + 1, header ? 4 : 2);
  if (mark == (header ? std::string_view("MM\0*", 4) : std::string_view("MM"))) {
    return true;
  }
  if (mark == (header ? std::string_view("II*\0", 4) : std::string_view("II"))) {
    return false;
  }
  return std::nullopt;
}

// A reader of the note's numbers in the note's byte order; offsets count from 0.
tEndInd NoteReader(TByteView note, bool bigEndian) {
  tEndInd reader;
  reader.Buffer = note;
  reader.BigEndian = bigEndian;
  return reader;
}

// Where a moved note stood when its offsets were written, from the footer that some makers put
// at its end: a TIFF header mark and the note's TIFF offset then. None without a footer.
std::optional<std::int64_t> OriginalNoteOffset(TByteView note) {
  if (note.size() < 8) {
    return std::nullopt;
  }
  const auto order = OrderMarkAt(note, note.size() - 8, true);
  if (!order) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(NoteReader(note, *order).Read32(note.size() - 3));
}

// Whether every value of more than four bytes in the directory at start lies in the note, when
// offset V designates its byte origin + V. Throws EReadError where the directory leaves the note.
bool ValuesLieInNote(TByteView note, bool bigEndian, std::int64_t start, std::int64_t origin) {
  const tEndInd numbers = NoteReader(note, bigEndian);
  const std::int64_t count = numbers.Read16(start + 1);
  for (std::int64_t i = 0; i < count && start + 2 + 12 * (i + 1) <= note.size(); ++i) {
    // Positions count from 1.
    const std::int64_t entry = start + 3 + 12 * i;
    const std::int64_t size = static_cast<std::int64_t>(FormatSize(numbers.Read16(entry + 2))) *
                              static_cast<std::uint32_t>(numbers.Read32(entry + 4));
    const std::int64_t offset = static_cast<std::uint32_t>(numbers.Read32(entry + 8));
    if (size > 4 && !note.Contains(origin + offset + 1, size)) {
      return false;
    }
  }
  return true;
}

}  // namespace

TmsInfo::TmsInfo(bool readingTiff, TImageInfo& parent, std::int64_t base)
    : readingTiff_(readingTiff),
      parent_(parent),
      makerNotePosition_(parent.MakerNotePosition),
      base_(base) {}

bool TmsInfo::DecodeMakerNote() {
  Maker.clear();
  const std::string prefix = UpperAscii(std::string_view(parent_.MakeText).substr(0, 5));
  const TByteView note = parent_.MakerNoteBytes;
  for (const TMakerLayout& layout : kMakerLayouts) {
    if (prefix != layout.prefix) {
      continue;
    }
    bool applies = true;
    switch (layout.condition) {
      case TMakerCondition::None:
        break;
      case TMakerCondition::NikonWithOwnHeader:
        // Byte-wise, so '0220' and '0221' count as later than '0210'; a bare NEF file may carry
        // no version at all, and then a D-series model tells.
        applies = parent_.ExifVersionText > "0210" ||
                  (parent_.ExifVersionText.empty() && ModelLetter(parent_.ModelText) == 'D' &&
                   readingTiff_);
        break;
      case TMakerCondition::NoteBeginsNikon:
        applies = note.starts_with("Nikon");
        break;
      case TMakerCondition::NoteBeginsQvc:
        applies = note.starts_with("QVC");
        break;
      case TMakerCondition::NoteBeginsOlympusWithOrder:
        applies = note.starts_with(std::string_view("OLYMPUS\0", 8)) &&
                  OrderMarkAt(note, 8, false).has_value();
        break;
    }
    if (!applies) {
      continue;
    }
    std::int64_t origin = 0;
    switch (layout.origin) {
      case TValueOrigin::TiffHeader:
        // The note's first byte stands at TIFF offset position - base, so offset V is its byte
        // V - (position - base).
        origin = base_ - makerNotePosition_;
        break;
      case TValueOrigin::NoteByte10:
        origin = 10;
        break;
      case TValueOrigin::NoteStart:
        origin = 0;
        break;
    }
    parent_.MakerNoteError.clear();
    ByteOrderGuard order(parent_.BigEndian);
    switch (layout.order) {
      case TNoteOrder::Picture:
        break;
      case TNoteOrder::Intel:
        parent_.BigEndian = false;
        break;
      case TNoteOrder::HeaderAt10:
        parent_.BigEndian = OrderMarkAt(note, 10, true).value_or(parent_.BigEndian);
        break;
      case TNoteOrder::HeaderAt8:
        parent_.BigEndian = OrderMarkAt(note, 8, false).value_or(parent_.BigEndian);
        break;
    }
    if (layout.valuesInside) {
      // Offsets written where the note stood then count as they did there.
      if (const auto original = OriginalNoteOffset(note)) {
        origin = -*original;
      }
      bool inside = false;
      try {
        inside = ValuesLieInNote(note, parent_.BigEndian, layout.directoryStart, origin);
      } catch (const EPictureError&) {
        // A directory that leaves the note fails in the walk, which says so.
        inside = true;
      }
      if (!inside) {
        parent_.MakerNoteError = "moved: its offsets point outside the note";
        Maker = parent_.MakeText;
        return true;
      }
    }
    parent_.WalkMakerDirectory(note, layout.table, layout.directoryStart, origin);
    Maker = parent_.MakeText;
    return true;
  }
  return false;
}

void TImageInfo::WalkMakerDirectory(TByteView makerNote, std::span<const TTagRow> table,
                                    std::int64_t start, std::int64_t origin) {
  const TByteView exifData = Buffer;
  BufferSwap swap(Buffer, makerNote);
  try {
    const std::int64_t count = Read16(start + 1);
    const std::int64_t length = Buffer.size();
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t entry = start + 2 + 12 * i;
      // A count that reaches past the note's end ends the walk at its last whole entry.
      if (entry + 12 > length) {
        break;
      }
      WalkMakerEntry(exifData, table, entry, origin);
    }
  } catch (const EPictureError& error) {
    Reader.ErrorText = std::string("Error Detected = ") + error.what();
    MakerNoteError = error.what();
  }
}

void TImageInfo::WalkMakerEntry(TByteView exifData, std::span<const TTagRow> table,
                                std::int64_t entry, std::int64_t origin) {
  ChargeEntry();
  const std::uint16_t tag = Read16(entry + 1);
  const std::uint16_t format = Read16(entry + 3);
  const std::int64_t count = static_cast<std::uint32_t>(Read32(entry + 5));
  const std::int64_t size = FormatSize(format) * count;
  const std::int64_t p =
      size <= 4 ? entry + 8 : origin + static_cast<std::uint32_t>(Read32(entry + 9));
  std::string_view bytes;
  if (Buffer.Contains(p + 1, size)) {
    bytes = Buffer.At(p + 1, size);
  } else if (const std::int64_t position = MakerNotePosition + p; position >= 1) {
    // A value outside the note is read from the EXIF data where the note's byte p would stand:
    // fewer bytes where the data end, none before their start.
    bytes = exifData.Clipped(position, size);
  }
  ChargeValueBytes(static_cast<std::int64_t>(bytes.size()));

  const TTagRow* row = nullptr;
  for (const TTagRow& candidate : table) {
    if (candidate.TagId == tag) {
      row = &candidate;
      break;
    }
  }
  const std::string_view caption =
      row == nullptr ? "Unknown" : (row->Description.empty() ? row->TagName : row->Description);
  if (IsSkipped(caption) || (BuildCode != 4 && BuildCode != 255)) {
    return;
  }

  std::string valueText;
  if (format == 2 || format == 7) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on literal + string.
    valueText.assign(1, '"');
    valueText.append(format == 2 ? bytes.substr(0, bytes.find('\0')) : bytes);
    valueText.push_back('"');
  } else {
    const std::int64_t componentSize = FormatSize(format);
    ChargeComponents(componentSize == 0 ? 0
                                        : static_cast<std::int64_t>(bytes.size()) / componentSize);
    valueText = FormatValue(bytes, format, {}, row == nullptr ? std::string_view() : row->ValueMap,
                            BigEndian);
  }

  State().DecoderWroteLines = false;
  const bool decoded = row != nullptr && row->Formatter != nullptr;
  const std::string shown = decoded ? row->Formatter(valueText) : CleanText(valueText);
  const bool wroteLines = decoded && State().DecoderWroteLines;
  // Behind decoded lines the record's own numbers follow; they skipped CleanText, so no byte of
  // them may start a line.
  const std::string listed = wroteLines ? DotControlCodes(valueText) : shown;
  const TTextOrigin valueOrigin =
      format == 2 || format == 7 ? TTextOrigin::Picture : TTextOrigin::Table;
  const TTextOrigin listedOrigin =
      decoded && !wroteLines ? DecoderOrigin(row->Formatter) : valueOrigin;
  if (wroteLines) {
    MakerNoteText += shown;
    // The decoder's lines show labels and pieces of the record's values.
    MakerNoteLineOrigins.insert(MakerNoteLineOrigins.end(),
                                static_cast<std::size_t>(CountSeparators(shown, "\r\n")),
                                valueOrigin);
  }
  MakerNoteText.append("\r\n").append(caption).append(" = ").append(listed);
  MakerNoteLineOrigins.push_back(listedOrigin);

  if (row != nullptr) {
    try {
      TTagEntry tagEntry;
      tagEntry.TableId = 1;
      tagEntry.TagId = row->TagId;
      tagEntry.TagName = row->TagName;
      tagEntry.Description = caption;
      tagEntry.ValueMap = row->ValueMap;
      tagEntry.Formatter = row->Formatter;
      tagEntry.DisplayText = listed;
      tagEntry.TextOrigin = listedOrigin;
      tagEntry.RawBytes = bytes;
      tagEntry.ValueFormat = format;
      AddTag(std::move(tagEntry));
    } catch (...) {
      // A lost entry costs only its line in the tag list.
      DropPictureError();
    }
  }
}

}  // namespace pn
