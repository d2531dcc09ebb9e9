// The directory walk: the entries of a picture's EXIF directories become the fixed fields and
// the tag list.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>

#include "metadata/exif.h"
#include "metadata/maker_notes.h"
#include "support/strings.h"

namespace pn {
namespace {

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

// A letter and its other case differ in bit 0x20 alone.
bool SameIgnoringAsciiCase(char a, char b) {
  const auto x = static_cast<unsigned char>(a);
  const auto y = static_cast<unsigned char>(b);
  return x == y || ((x ^ y) == 0x20 && (x | 0x20) >= 'a' && (x | 0x20) <= 'z');
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  // Tag names of one length mostly share their start ("FocalPlaneXResolution",
  // "FocalPlaneYResolution"): the last and the middle letter tell most of them apart at once.
  if (!a.empty() && (!SameIgnoringAsciiCase(a.back(), b.back()) ||
                     !SameIgnoringAsciiCase(a[a.size() / 2], b[b.size() / 2]))) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameIgnoringAsciiCase(a[i], b[i])) {
      return false;
    }
  }
  return true;
}

// What the summary makes of a tag it looks up by name.
enum class SummaryUse {
  kNone,      // not looked up: a walk for the summary alone leaves it out
  kEstimate,  // only the 35 mm estimate reads it, as a number: listed without a text
  kShown,     // a line of the summary shows its text
};

SummaryUse SummaryUseOf(std::string_view tagName) {
  static constexpr std::pair<std::string_view, SummaryUse> kNames[] = {
      {"ExposureTime", SummaryUse::kShown},
      {"ShutterSpeedValue", SummaryUse::kShown},
      {"FocalLength", SummaryUse::kShown},
      {"FocalLengthin35mmFilm", SummaryUse::kShown},
      {"FNumber", SummaryUse::kShown},
      {"ISOSpeedRatings", SummaryUse::kShown},
      {"ResolutionUnit", SummaryUse::kEstimate},
      {"FocalPlaneXResolution", SummaryUse::kEstimate},
      {"FocalPlaneYResolution", SummaryUse::kEstimate},
      {"FocalPlaneResolutionUnit", SummaryUse::kEstimate},
  };
  for (const auto& [name, use] : kNames) {
    if (EqualIgnoringAsciiCase(tagName, name)) {
      return use;
    }
  }
  return SummaryUse::kNone;
}

// The tags the summary and the 35 mm estimate look up by name: all a walk for the summary
// alone lists.
bool SummaryLooksUp(std::string_view tagName) {
  return SummaryUseOf(tagName) != SummaryUse::kNone;
}

// A tag's table row, with what a walk for the summary alone does with the tag's entries.
struct CachedRow {
  TTagEntry row;
  // The summary or the 35 mm estimate looks it up: listed.
  bool listedForSummary = false;
  // Its text is made also for the summary alone: a summary line shows it, or its formatter can
  // fail, which ends the directory's walk whether or not anyone reads the text.
  bool textForSummary = false;
  // The summary shows it only when the first ExposureTime listed has no text.
  bool standsInForExposure = false;
};

// TableRowFor scans a whole table per call; the tables are read-only once their descriptions
// are complete, so each tag's row is looked up once per process and copied from here after.
struct CachedRows {
  // A deque: a row handed out stays where it is while later lookups add rows.
  std::deque<CachedRow> found;
  // Per table, by the tag's high byte, then its low byte: nullptr until looked up, then the row
  // (the unknown row for a tag the table lacks). Pictures use a few dozen tags, in a handful of
  // ranges: only the blocks of those are made.
  using Block = std::array<const CachedRow*, 256>;
  std::array<std::unique_ptr<Block>, 256> index[2];

  const CachedRow*& Slot(int table, std::uint16_t tag) {
    std::unique_ptr<Block>& block = index[table][tag >> 8];
    if (!block) {
      block = std::make_unique<Block>();
    }
    return (*block)[tag & 0xFF];
  }
};

CachedRows& Rows() {
  static CachedRows rows = [] {
    CachedRows fresh;
    fresh.found.push_back({TableRowFor(0, 0)});  // the unknown row
    return fresh;
  }();
  return rows;
}

// The first lookup of a tag in a table: kept apart, so that the lookups after it stay small.
[[gnu::noinline]] const CachedRow& LookUpTableRow(const CachedRow*& slot, std::uint16_t tag,
                                                  int kind) {
  CachedRows& rows = Rows();
  TTagEntry row = TableRowFor(tag, kind);
  if (row.TagId == 0) {
    slot = &rows.found[0];
  } else {
    CachedRow cached{std::move(row)};
    const SummaryUse use = SummaryUseOf(cached.row.TagName);
    cached.listedForSummary = use != SummaryUse::kNone;
    cached.textForSummary = use == SummaryUse::kShown || cached.row.Formatter == FlashText ||
                            cached.row.Formatter == WideText;
    cached.standsInForExposure = EqualIgnoringAsciiCase(cached.row.TagName, "ShutterSpeedValue");
    slot = &rows.found.emplace_back(std::move(cached));
  }
  return *slot;
}

const CachedRow& CachedTableRow(std::uint16_t tag, int kind) {
  static CachedRows& rows = Rows();
  if (kind != TImageInfo::kMainDirectory && kind != TImageInfo::kThumbnailDirectory &&
      kind != TImageInfo::kGpsDirectory) {
    return rows.found[0];
  }
  const CachedRow*& slot = rows.Slot(kind == TImageInfo::kGpsDirectory ? 1 : 0, tag);
  return slot != nullptr ? *slot : LookUpTableRow(slot, tag, kind);
}

// The tags whose values the walk keeps in fields of its own, or follows to another directory.
bool FeedsAField(std::uint16_t tag) {
  switch (tag) {
    case 0x0100:
    case 0xA002:
    case 0x0101:
    case 0xA003:
    case 0x010F:
    case 0x0110:
    case 0x0132:
    case 0x9003:
    case 0x9000:
    case 0x9209:
    case 0x927C:
    case 0x014A:
    case 0x8769:
    case 0xA005:
    case 0x8825:
      return true;
    default:
      return false;
  }
}

// Whether a walk for the summary alone makes the text of this tag: the fixed fields read it,
// or its row says so.
bool SummaryNeedsText(std::uint16_t tag, const CachedRow& cached) {
  return tag == 0x010F || tag == 0x0110 || tag == 0x0132 || tag == 0x9003 || cached.textForSummary;
}

}  // namespace

TImageInfo::TImageInfo(TimgData& reader, std::int32_t buildCode)
    : Reader(reader), BuildCode(buildCode) {
  FillDescriptions();
}

std::int32_t TImageInfo::AddTag(const TTagEntry& entry) {
  return AddTag(TTagEntry(entry));
}

std::int32_t TImageInfo::AddTag(TTagEntry&& entry) {
  if (entry.TagId != 0 && (ReadEveryTag || SummaryLooksUp(entry.TagName))) {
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

bool TImageInfo::ExposureTextListed() const {
  const int index = IndexOfName("ExposureTime");
  return index >= 0 && !Tags[static_cast<std::size_t>(index)].DisplayText.empty();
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
  visitedDirectories_.Insert({base, start});
  const std::int64_t count = Read16(start);
  // The start plays no part in this test; entries beyond the buffer fail as reads instead.
  if (2 + 12 * count > base + length) {
    Reader.ErrorText = "Illegally sized directory";
    return;
  }
  // Most entries join the tag list: room for them now, still growing by doubling; a camera's
  // directories hold some 60 entries in all. A crafted count claims no more room than a real
  // directory holds.
  const auto room = static_cast<std::size_t>(std::min<std::int64_t>(count, 512));
  if (!ReadEveryTag) {
    // A walk for the summary lists a dozen tags at most.
    Tags.reserve(12);
  } else if (Tags.capacity() - Tags.size() < room) {
    Tags.reserve(std::max({std::size_t{64}, 2 * Tags.capacity(), Tags.size() + room}));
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
  // A copy of the value, clipped to the EXIF data: a value that runs past their end is cut.
  const std::string_view raw = Buffer.Clipped(v, size);
  ChargeValueBytes(static_cast<std::int64_t>(raw.size()));

  // The table's row of the tag, or (for a walk without texts) one that is never listed.
  static const CachedRow kNoRow;
  const bool texts = BuildCode == 2 || BuildCode == 255;
  const CachedRow& cached = texts ? CachedTableRow(tag, kind) : kNoRow;
  const TTagEntry& row = cached.row;
  std::string display;
  TTextOrigin origin = TTextOrigin::Picture;
  if (texts) {
    ChargeComponents(static_cast<std::int64_t>(raw.size()) / FormatSize(format));
  }
  if (!ReadEveryTag && !cached.listedForSummary && !cached.textForSummary && !FeedsAField(tag)) {
    // Most entries: a walk for the summary alone neither lists them nor reads them.
    return;
  }
  if (texts) {
    // A walk for the summary alone leaves out the texts nobody reads; it goes on exactly as it
    // would after making them.
    if (ReadEveryTag ||
        (SummaryNeedsText(tag, cached) && !(cached.standsInForExposure && ExposureTextListed()))) {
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
        origin = FormatValueOrigin(format, row.FormatPattern);
      }
      if (row.TagId != 0 && row.Formatter != nullptr) {
        display = row.Formatter(display);
        origin = FormatterOrigin(row.Formatter);
      } else {
        display = CleanText(display);
      }
      if (tag == 0x9286) {
        // UserComment: an 8-byte character-code prefix, then the text; its last byte is
        // dropped.
        display = TrimText(TByteView(raw).Clipped(9, size - 9));
        origin = TTextOrigin::Picture;
      }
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
      MakeTextOrigin = origin;
      break;
    case 0x0110:
      ModelText = display.substr(0, 40);
      ModelTextOrigin = origin;
      break;
    case 0x0132:
    case 0x9003:
      PictureDateText = display.substr(0, 20);
      PictureDateTextOrigin = origin;
      break;
    case 0x9000:
      ExifVersionText = raw.substr(0, 6);
      break;
    case 0x9209:
      FlashBits = RoundToInt32(RawToNumber(raw, format, BigEndian));
      break;
    case 0x927C: {
      MakerNoteBytes = TByteView(raw);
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
        if (depth < kMaxDirectoryDepth && !visitedDirectories_.Contains({base, s})) {
          WalkDirectoryAt(s, base, length, subKind, depth + 1);
        }
      } catch (const EPictureError&) {
        // Only the rest of that sub-directory is lost; this directory goes on.
      }
      break;
    }
    default:
      break;
  }

  // A thumbnail directory's entries would go to a list of their own; nothing walks one.
  // An entry of an unknown tag is never listed. The entry is made where the list keeps it.
  if ((BuildCode == 4 || BuildCode == 255) && kind != kThumbnailDirectory && row.TagId != 0 &&
      (ReadEveryTag || cached.listedForSummary)) {
    const std::size_t listed = Tags.size();
    try {
      TTagEntry& entry = Tags.emplace_back(row);
      entry.DisplayText = std::move(display);
      entry.TextOrigin = origin;
      entry.RawBytes = raw;
      entry.ByteCount = static_cast<std::int32_t>(raw.size());
      entry.ValuePosition = ClampToInt32(v);
      entry.ValueFormat = format;
    } catch (...) {
      // A lost entry costs only its line in the tag list.
      Tags.resize(listed);
      DropPictureError();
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
    static const int index = TableIndexOfName("FocalLengthIn35mmFilm");
    if (index < 0) {
      return;
    }
    TTagEntry entry =
        CachedTableRow(ExifTagTable[static_cast<std::size_t>(index)].TagId, kMainDirectory).row;
    entry.DisplayText = FormatNumber("%5.2f", equivalent);
    entry.RawBytes.clear();
    entry.FormatPattern = "%s mm";
    entry.ValueFormat = 10;
    entry.TextOrigin = TTextOrigin::Locale;
    AddTag(entry);
  } catch (const EPictureError&) {
    // The estimate is a convenience; without it the summary simply has no 35 mm line.
  }
}

}  // namespace pn
