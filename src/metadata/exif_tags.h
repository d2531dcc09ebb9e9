#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/picture_bytes.h"

namespace pn {

// A formatter turns a tag's display text into its final text.
using TFormatter = std::string (*)(const std::string& displayText);

// Where a text shown for a picture was made, which says how its bytes are encoded: the
// picture's bytes and the tables' texts are Windows-1252; a number written with the user's
// locale carries the locale's decimal separator, in UTF-8, among such bytes; the file's own
// facts are the system's UTF-8.
enum class TTextOrigin : std::uint8_t {
  Picture,  // the picture's bytes as stored (quoted, or with control codes shown as ".")
  Table,    // the tables' texts, and numbers written in plain decimal
  Locale,   // holds a number formatted with the user's locale
  File,     // the file's name, size and date as the system reports them
};

// One row of a tag table, or one entry of a picture's tag list. The name, description, map and
// pattern are texts of the built-in tables, which live as long as the process: an entry only
// views them, so a picture's walk copies no table text.
struct TTagEntry {
  std::int32_t TableId = 0;
  std::uint16_t ValueFormat = 0;
  std::uint16_t IptcCode = 0;
  std::uint16_t TagId = 0;  // 0: unknown; such an entry is never added to a tag list
  std::string_view TagName;
  std::string_view Description;
  std::string_view ValueMap;  // "1:Normal,3:Rotated 180\xB0", or empty
  std::string DisplayText;
  std::string RawBytes;
  std::int32_t ValuePosition = 0;
  std::string_view FormatPattern;  // "%5.2f", "F%0.1f", "%s sec", or empty
  std::int32_t ByteCount = 0;
  TFormatter Formatter = nullptr;
  TTextOrigin TextOrigin = TTextOrigin::Table;  // where DisplayText was made
};

// A built-in table row: what the program ships, before a file's value is filled in.
struct TTagRow {
  std::uint16_t TagId = 0;
  std::string_view TagName;
  std::string_view Description;  // empty: completed from TagName by FillDescriptions
  std::string_view ValueMap;
  std::string_view FormatPattern;
  TFormatter Formatter = nullptr;
};

// 250 tag rows and, last, the terminator (TagId 0, "Unknown") that lookups by number skip.
extern const std::array<TTagRow, 251> ExifTagTable;
// The GPS tags 0x0000 to 0x001E in order; the row of 0x0000 has TagId 0.
extern const std::array<TTagRow, 31> GpsTagTable;

// Bytes per component of each TIFF value format; a format above 12 has size 0.
inline int FormatSize(int format) {
  constexpr int kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return format >= 0 && format < 13 ? kSizes[format] : 0;
}

// Raised by FlashText and WideText when a field they read is not a decimal integer.
class EConvertError : public EPictureError {
 public:
  using EPictureError::EPictureError;
};

// Completes the descriptions of both tables once per process (SpacedName of TagName where a row
// has none). Safe to call again.
void FillDescriptions();

// A copy of the row for tag in the table of the directory kind (1 or 4: EXIF, 2: GPS), with its
// description; the unknown row ("Unknown", TagId 0) when no row has the tag.
TTagEntry TableRowFor(std::uint16_t tag, int kind);

// Index of the first of the 250 tag rows of ExifTagTable named name, ignoring case; -1 if none.
int TableIndexOfName(std::string_view name);

// The display text of a value's bytes; see the formats and patterns of the tag tables.
std::string FormatValue(std::string_view raw, int format, std::string_view pattern,
                        std::string_view map, bool bigEndian);
// Where FormatValue's text for a value of that format, with that pattern, comes from.
TTextOrigin FormatValueOrigin(int format, std::string_view pattern);
// Where the text that one of the formatters below makes comes from; Locale for any other
// function, since its text may hold the locale's separator.
TTextOrigin FormatterOrigin(TFormatter formatter);
// The label of value in map ("0:Normal,1:Soft" and " 1 " give "Soft"), or empty.
std::string MapValue(std::string_view map, std::string_view value);
// The first 50 characters, with every code below 32 replaced by ".".
std::string CleanText(std::string_view text);
// The bytes as an integer in the given byte order; the low 32 bits, signed.
std::int32_t RawToInt(std::string_view bytes, bool bigEndian);
// The value as a number; 0 for formats without one and for a zero denominator.
double RawToNumber(std::string_view raw, int format, bool bigEndian);
// A decimal int32 with optional leading blanks and sign and nothing after the digits; false for
// anything else, including values out of range.
bool ParseDecimal(std::string_view text, std::int32_t& value);
// count fractions of a list such as "51/1, 30/1, 1234/100", by FractionToNumber. Each rest is
// taken from the blank after its ", " and cut to 64 characters; the last number is read from the
// whole last rest. Numbers the list lacks are 0.
std::vector<double> SplitFractions(std::string_view text, std::size_t count);
// "1 1/2" gives 1.5; any text that cannot be parsed, or a zero denominator, gives 0.
double FractionToNumber(std::string_view text);
// "ExposureTime" gives "Exposure Time"; "FNumber" stays "FNumber".
std::string SpacedName(std::string_view name);
// A printf-style pattern with one floating-point conversion ("%5.2f mm", "F%0.1f"), its decimal
// point written with the user's locale decimal separator. Never fails: a conversion that is not
// floating-point, and any after the first, stay in the text as written ("%%" gives "%").
std::string FormatNumber(std::string_view pattern, double value);

// The formatters of the tag tables. FlashText and WideText raise EConvertError (see above);
// ShutterText leaves out its "(1/n)" when n would not fit in 32 bits; the others never fail.
std::string FlashText(const std::string& text);
std::string ShutterText(const std::string& text);
std::string SkipCodePrefix(const std::string& text);
std::string WideText(const std::string& text);
std::string ComponentsText(const std::string& text);
std::string GpsCoordText(const std::string& text);
std::string GpsTimeText(const std::string& text);

}  // namespace pn
