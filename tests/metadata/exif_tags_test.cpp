/*
 * Checks how raw EXIF values become display text and numbers, from the byte-level conversions up
 * to the contents of the tag tables. Most tests hold a local array of cases and run one loop over
 * it, so a new rule usually needs one new row. Bytes and Fraction build raw component data, while
 * MapOf and PatternOf take value maps and patterns from the real table rows, so those cases also
 * depend on the table text. Results with a decimal separator need a pinned locale first. The last
 * tests compare the tables with lists written out here, so a change to a table row needs the same
 * change in its list.
 */
#include "metadata/exif_tags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "testsupport/temp_folder.h"

namespace pn {
namespace {

// Takes ints so that a case can write 0xB0 or 0xFF without a narrowing error; the cast keeps the
// low eight bits. Appending byte by byte also keeps zeros, at which a string made from a plain
// literal would end.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) {
    out += static_cast<char>(v);
  }
  return out;
}

// A RATIONAL or SRATIONAL component: numerator and denominator, four bytes each, big-endian.
std::string Fraction(std::uint32_t numerator, std::uint32_t denominator) {
  std::string out;
  // The numerator goes first. Negative parts of an SRATIONAL are passed in two's complement, so
  // 0xFFFFFFFF stands for -1.
  for (std::uint32_t v : {numerator, denominator}) {
    // The shifts 24, 16, 8 and 0 put the high byte first: 250 becomes 00 00 00 FA. Data built here
    // must therefore be read with bigEndian set to true.
    for (int shift = 24; shift >= 0; shift -= 8) {
      out += static_cast<char>((v >> shift) & 0xFF);
    }
  }
  return out;
}

// Directory kind 1 picks the Exif table. The text is copied into a string of its own, so a case
// does not depend on how long the returned row lives.
std::string MapOf(std::uint16_t tag) {
  return std::string(TableRowFor(tag, 1).ValueMap);
}
std::string PatternOf(std::uint16_t tag) {
  return std::string(TableRowFor(tag, 1).FormatPattern);
}

TEST(FormatSize, BytesPerComponentOfEachFormat) {
  // Indexed by the format number, so the 0 in front stands for format 0, which has no size. Format
  // 5 has 8 bytes because a fraction is two four-byte halves.
  const int expected[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  for (int format = 0; format <= 12; ++format) {
    EXPECT_EQ(FormatSize(format), expected[format]) << "format " << format;
  }
  // Numbers on both sides of the known range must give 0 instead of indexing a table. Format
  // numbers come from the picture and can hold anything.
  EXPECT_EQ(FormatSize(13), 0);
  EXPECT_EQ(FormatSize(255), 0);
  EXPECT_EQ(FormatSize(-1), 0);
}

TEST(FormatValue, DecodesComponentsWithMapsAndPatterns) {
  // Number patterns write the locale's decimal separator, so the points expected below need a
  // locale that has one.
  test::ScopedLocale pinned("en_US.UTF-8");
  // The number of components follows from the length of raw divided by the format's size: four
  // bytes as format 3 are two SHORTs, shown as "100, 100". A remainder too short for a component
  // is left out, so three bytes give one SHORT.
  const struct {
    const char* name;
    std::string raw;
    int format;
    // An empty pattern leaves the text as it is. A pattern with %s receives the finished text,
    // maps included; a number pattern receives a number read from the raw bytes instead, so {0, 1,
    // 0, 2} with "%0.1f" gives 1 * 65536 + 2 = 65538.0 and not the list "1, 2".
    std::string pattern;
    // With a map, the label is looked up for the whole text gathered so far. For whole numbers the
    // label takes the number's place, but a fraction stays in front of its label: 1/2 with
    // "1/2:half" gives "1/2half". A component without a label adds neither text nor separator.
    std::string map;
    // Bytes {1, 2} are 1 * 256 + 2 = 258 read big-endian and 2 * 256 + 1 = 513 read little-endian.
    bool bigEndian;
    std::string expected;
  } cases[] = {
      {"Orientation 3 is in its map", Bytes({0, 3}), 3, "", MapOf(0x0112), true, "Rotated 180\xB0"},
      {"Orientation 8", Bytes({8, 0}), 3, "", MapOf(0x0112), false, "Clockwise 90\xB0"},
      {"Orientation 2 is not in its map", Bytes({0, 2}), 3, "", MapOf(0x0112), true, ""},
      {"PhotometricInterpretation 1 is the first item", Bytes({0, 1}), 3, "", MapOf(0x0106), true,
       "Monochrome"},
      {"PhotometricInterpretation 2: the blank after the comma hides it", Bytes({0, 2}), 3, "",
       MapOf(0x0106), true, ""},
      {"ExposureTime 1/250", Fraction(1, 250), 5, PatternOf(0x829A), "", true, "1/250 sec"},
      {"ExposureTime is not reduced", Fraction(10, 2500), 5, PatternOf(0x829A), "", true,
       "10/2500 sec"},
      {"FNumber 28/10", Fraction(28, 10), 5, PatternOf(0x829D), "", true, "F2.8"},
      {"FocalLength 63/10 keeps the leading blank", Fraction(63, 10), 5, PatternOf(0x920A), "",
       true, " 6.30 mm"},
      {"XResolution 72/1", Fraction(72, 1), 5, PatternOf(0x011A), "", true, "72.00"},
      {"ISOSpeedRatings 100", Bytes({0, 100}), 3, "", "", true, "100"},
      {"two ISOSpeedRatings components", Bytes({0, 100, 0, 100}), 3, "", "", true, "100, 100"},
      {"a zero denominator is displayed", Fraction(1, 0), 5, "", "", true, "1/0"},
      {"a zero denominator gives the number 0", Fraction(1, 0), 5, "%5.2f", "", true, " 0.00"},
      {"SSHORT is not sign-extended", Bytes({0xFF, 0xFF}), 8, "", "", true, "65535"},
      {"SBYTE is not sign-extended", Bytes({0xFF}), 6, "", "", true, "255"},
      {"LONG 0xFFFFFFFF is -1", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 4, "", "", true, "-1"},
      {"SLONG 0xFFFFFFFF is -1", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 9, "", "", false, "-1"},
      {"SRATIONAL parts are signed", Fraction(0xFFFFFFFF, 3), 10, "", "", true, "-1/3"},
      {"big-endian SHORT", Bytes({1, 2}), 3, "", "", true, "258"},
      {"little-endian SHORT", Bytes({1, 2}), 3, "", "", false, "513"},
      {"a trailing partial component is dropped", Bytes({0, 7, 0}), 3, "", "", true, "7"},
      {"no whole component", Bytes({7}), 3, "", "", true, ""},
      {"FLOAT is not decoded", Bytes({1, 2, 3, 4}), 11, "", "", true, "-9999.99"},
      {"two DOUBLE components", std::string(16, '\1'), 12, "", "", true, "-9999.99, -9999.99"},
      {"ASCII components", "ab", 2, "", "", true, "?, ?"},
      {"UNDEFINED component", "a", 7, "", "", true, "?"},
      {"format 0 has no size", "abcd", 0, "", "", true, "0"},
      {"format 13 has no size", "abcd", 13, "", "", true, "0"},
      {"an unmapped component adds no separator", Bytes({5, 1}), 1, "", "0:Normal,1:Soft", true,
       "Soft"},
      {"a mapped rational looks up the whole text so far", Fraction(1, 2), 5, "", "1/2:half", true,
       "1/2half"},
      {"a mapped rational not in the map", Fraction(1, 3), 5, "", "1/2:half", true, "1/3"},
      {"a pattern with %s takes the text", Bytes({0, 5}), 3, "<%s>", "", true, "<5>"},
      {"a pattern with %s takes the list", Bytes({0, 5, 0, 6}), 3, "<%s>", "", true, "<5, 6>"},
      {"the map looks up the list, not the pattern's text", Fraction(1, 2), 5, "<%s>", "1/2:half",
       true, "<1/2half>"},
      {"an unmapped first component inside a pattern", Bytes({5, 1}), 1, "<%s>", "0:Normal,1:Soft",
       true, "<Soft>"},
      {"a number pattern reads all bytes", Bytes({0, 1, 0, 2}), 3, "%0.1f", "", true, "65538.0"},
  };
  for (const auto& c : cases) {
    // The case's name goes into the message because the raw bytes would be hard to recognise
    // there. EXPECT lets the remaining cases run after a failure.
    EXPECT_EQ(FormatValue(c.raw, c.format, c.pattern, c.map, c.bigEndian), c.expected) << c.name;
  }
}

TEST(FormatValue, StopsAfter128Components) {
  // Format 1 has one byte per component, so these are 200 components with the value 9, well past
  // the limit.
  const std::string raw(200, '\x09');
  std::string expected = "9";
  // Starts at 1 because the first component stands without a separator. With the "9" above, the
  // loop's 127 rounds make 128 components in all.
  for (int k = 1; k < 128; ++k) {
    expected += ", 9";
  }
  EXPECT_EQ(FormatValue(raw, 1, "", "", true), expected);
}

TEST(FormatValue, WritesTheUserDecimalSeparator) {
  // The same fractions as in the cases above, under a locale with a decimal comma. "1/250 sec"
  // must stay as it is, since its pattern takes text and no number is formatted.
  test::ScopedLocale pinned("de_DE.UTF-8");
  EXPECT_EQ(FormatValue(Fraction(28, 10), 5, "F%0.1f", "", true), "F2,8");
  EXPECT_EQ(FormatValue(Fraction(63, 10), 5, "%5.2f mm", "", true), " 6,30 mm");
  EXPECT_EQ(FormatValue(Fraction(1, 250), 5, "%s sec", "", true), "1/250 sec");
  // 2 to the power -8 is 0.00390625, written with a comma after rounding to four places. The
  // reciprocal 256 is a whole number and has no separator.
  EXPECT_EQ(ShutterText("8/1"), "0,0039 sec (1/256)");
}

TEST(FormatNumber, ReplacesOnlyTheConversionsDecimalPoint) {
  // The separator may be changed only inside the converted number: "v. %0.2f sec." gives "v. 0,50
  // sec." with its own two points untouched. The first conversion takes the value and a second one
  // stays as plain text, while %% still becomes a single percent sign. A pattern without a
  // floating-point conversion, such as "%d items", comes back unchanged.
  const struct {
    const char* locale;
    const char* pattern;
    // 0.125 and 0.375 are exact in binary, so they are true ties and go to the even digit, 0.12
    // and 0.38. 2.675 is stored slightly below its decimal value, so 2.67 is the right result
    // there.
    double value;
    const char* expected;
  } cases[] = {
      {"en_US.UTF-8", "%5.2f mm", 6.3, " 6.30 mm"},
      {"en_US.UTF-8", "F%0.1f", 2.8, "F2.8"},
      {"de_DE.UTF-8", "F%0.1f", 2.8, "F2,8"},
      {"de_DE.UTF-8", "v. %0.2f sec.", 0.5, "v. 0,50 sec."},
      {"de_DE.UTF-8", "%0.0f Degrees", 51.4, "51 Degrees"},
      {"de_DE.UTF-8", "%-6.1f|", -1.24, "-1,2  |"},
      {"de_DE.UTF-8", "%.1e", 2800.0, "2,8e+03"},
      {"de_DE.UTF-8", "%0.0f%% of %0.1f", 50.0, "50% of %0.1f"},
      {"de_DE.UTF-8", "no conversion", 1.5, "no conversion"},
      {"de_DE.UTF-8", "%d items", 1.5, "%d items"},
      // The tables' plain fixed patterns skip printf; they must still round and spell as it does:
      // ties of the exact binary value to even, wider numbers past the width, NaN, infinity and
      // negative zero.
      {"C", "%0.2f", 0.125, "0.12"},
      {"C", "%0.2f", 0.375, "0.38"},
      {"C", "%0.0f", 2.5, "2"},
      {"C", "%0.0f", 3.5, "4"},
      {"C", "%0.2f", 2.675, "2.67"},
      {"C", "%5.2f mm", 12345.678, "12345.68 mm"},
      {"C", "%5.2f", 1e20, "100000000000000000000.00"},
      {"C", "%0.1f", -0.0, "-0.0"},
      {"C", "%0.1f", std::numeric_limits<double>::infinity(), "inf"},
      {"C", "%5.2f", -std::numeric_limits<double>::infinity(), " -inf"},
      {"C", "%0.1f", std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const auto& c : cases) {
    // Made anew in each round, because the locale belongs to the case and must be in force before
    // FormatNumber runs.
    test::ScopedLocale pinned(c.locale);
    EXPECT_EQ(FormatNumber(c.pattern, c.value), c.expected) << c.locale << " " << c.pattern;
  }
}

TEST(MapValue, FindsTheLabelOfTheTrimmedValue) {
  // A key must match as a whole: looking for "1" in "11:Eleven,1:One" passes over the first item.
  // Blanks are trimmed from the value but not from the map's keys, so the key " 2" in
  // "1:Monochrome, 2:RGB" can't be found. A missing key, an empty label and an empty map all give
  // "", so the caller can't tell them apart.
  const struct {
    std::string map;
    std::string value;
    std::string expected;
  } cases[] = {
      {"0:Normal,1:Soft,2:Hard", " 1 ", "Soft"},
      {"0:Normal,1:Soft,2:Hard", "0", "Normal"},
      {"0:Normal,1:Soft,2:Hard", "2", "Hard"},
      {"0:Normal,1:Soft,2:Hard", "3", ""},
      {"0:Normal,1:Soft,2:Hard", "", ""},
      {"11:Eleven,1:One", "1", "One"},
      {"1:One,11:Eleven", "11", "Eleven"},
      {"1:Monochrome, 2:RGB, 6:YCbCr", "2", ""},
      {"1:, 2:x", "1", ""},
      {"", "1", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MapValue(c.map, c.value), c.expected) << c.map << " / '" << c.value << "'";
  }
}

TEST(CleanText, KeepsFiftyCharactersAndDotsControlCodes) {
  // Bytes below 0x20 become dots, while 0x20, 0x7F and the upper half stay. The limit counts the
  // dots too: 49 letters and two line feeds are 51 characters, of which the first 50 remain, the
  // last of them as a dot. The string with a zero byte gives its length, or it would end after the
  // "a".
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"Canon", "Canon"},
      {std::string("a\0b\tc\x1F", 6), "a.b.c."},
      {"\x20\x7F\xB0\xFF", "\x20\x7F\xB0\xFF"},
      {std::string(60, 'x'), std::string(50, 'x')},
      {std::string(49, 'x') + "\n\n", std::string(49, 'x') + "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanText(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(RawToInt, FoldsBytesAndKeepsTheLow32Bits) {
  // Big-endian input shifts the value so far by eight bits for each byte, so a fifth byte pushes
  // the first one out: 1 to 5 give 0x02030405. In little-endian input the fifth byte lies above
  // bit 31 and is lost, which leaves 0x04030201.
  const struct {
    std::string bytes;
    bool bigEndian;
    // Fewer than four bytes are not sign-extended, so 0xFF is 255. With four bytes the top bit
    // becomes the sign, so four times 0xFF is -1.
    std::int32_t expected;
  } cases[] = {
      {"", true, 0},
      {"", false, 0},
      {Bytes({0xFF}), true, 255},
      {Bytes({0xFF, 0xFF}), false, 65535},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), true, -1},
      {Bytes({0x80, 0, 0, 0}), true, INT32_MIN},
      {Bytes({1, 2, 3, 4}), true, 0x01020304},
      {Bytes({1, 2, 3, 4}), false, 0x04030201},
      {Bytes({1, 2, 3, 4, 5}), true, 0x02030405},
      {Bytes({1, 2, 3, 4, 5}), false, 0x04030201},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RawToInt(c.bytes, c.bigEndian), c.expected)
        << c.bytes.size() << " bytes, bigEndian " << c.bigEndian;
  }
}

TEST(RawToNumber, ReadsIntegersAndTheFirstFraction) {
  // Integer formats fold all their bytes into one 32-bit number, whatever the component count: the
  // SHORTs 1 and 2 give 1 * 65536 + 2 = 65538 big-endian, and 1 + 2 * 65536 = 131073
  // little-endian. Fraction formats use the first eight bytes and leave the rest alone.
  const struct {
    const char* name;
    std::string raw;
    int format;
    bool bigEndian;
    // A zero denominator, data that is too short and a format without a number all give 0, so a
    // result of 0 does not show that the picture stored one.
    double expected;
  } cases[] = {
      {"SHORT", Bytes({0, 100}), 3, true, 100},
      {"two SHORTs give their concatenation", Bytes({0, 1, 0, 2}), 3, true, 65538},
      {"little-endian SHORT pair", Bytes({1, 0, 2, 0}), 3, false, 131073},
      {"SLONG", Bytes({0xFF, 0xFF, 0xFF, 0xFE}), 9, true, -2},
      {"RATIONAL", Fraction(63, 10), 5, true, 6.3},
      {"only the first RATIONAL counts", Fraction(1, 4) + Fraction(9, 1), 5, true, 0.25},
      {"SRATIONAL", Fraction(0xFFFFFFFF, 2), 10, true, -0.5},
      {"zero denominator", Fraction(5, 0), 5, true, 0},
      {"RATIONAL cut short", Bytes({0, 0, 0, 5}), 5, true, 0},
      {"ASCII", "12", 2, true, 0},
      {"UNDEFINED", "12", 7, true, 0},
      {"FLOAT", Bytes({0x3F, 0x80, 0, 0}), 11, true, 0},
      {"DOUBLE", std::string(8, '\1'), 12, true, 0},
      {"format 0", Bytes({1}), 0, true, 0},
      {"format 13", Bytes({1}), 13, true, 0},
  };
  for (const auto& c : cases) {
    // Compares within a few units in the last place, since a quotient such as 63/10 has no exact
    // binary form.
    EXPECT_DOUBLE_EQ(RawToNumber(c.raw, c.format, c.bigEndian), c.expected) << c.name;
  }
}

TEST(FractionToNumber, ParsesWholeAndFractionOrGivesZero) {
  // The sign belongs to the part it stands before: "-1 1/2" is -1 + 0.5 = -0.5, and "2 -1/2" is 2
  // - 0.5 = 1.5. A fraction is required, so a plain "5" gives 0. So do text around the fraction, a
  // second slash and a number too large for 32 bits. Blanks and tabs at the ends are allowed.
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"1 1/2", 1.5},  {"63/10", 6.3},       {"  10/4 \t", 2.5}, {"-1/4", -0.25}, {"-1 1/2", -0.5},
      {"2 -1/2", 1.5}, {"3/0", 0},           {"abc", 0},         {"", 0},         {"5", 0},
      {"1/2/3", 0},    {"x 1/2", 0},         {"1/2x", 0},        {"1.5/2", 0},    {"/2", 0},
      {"1/", 0},       {"99999999999/1", 0}, {"1  1/2", 1.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(FractionToNumber(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(FlashText, SpellsOutTheFlashBits) {
  // Bit 0 is on or off, bits 1 and 2 are the strobe return, bits 3 and 4 the mode, bit 5 a missing
  // flash function and bit 6 red-eye reduction. So 25 = 16 + 8 + 1 is "On, auto mode", and 95 = 64
  // + 16 + 8 + 4 + 2 + 1 has all but bit 5. The parts appear in that bit order.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"0", "Off"},
      {"1", "On"},
      {"25", "On, auto mode"},
      {"16", "Off, surpressed"},
      {"65", "On, red-eye reduction"},
      {"3", "On, UNKNOWN"},
      {"5", "On, no strobe return"},
      {"7", "On, strobe return"},
      {"9", "On, forced"},
      {"32", "Off, no flash function"},
      {"95", "On, strobe return, auto mode, red-eye reduction"},
      {"127", "On, strobe return, auto mode, no flash function, red-eye reduction"},
      {" 24", "Off, auto mode"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FlashText(c.text), c.expected) << c.text;
  }
}

TEST(FlashText, RaisesOnAValueThatIsNotAnInteger) {
  // A blank in front is accepted, as " 24" above shows, but one behind raises. So do fractions,
  // lists, an empty text and a number that does not fit. The directory walk depends on this error:
  // it ends the directory whose Flash value can't be read.
  for (const char* text : {"25/1", "", "1, 1", "abc", "25 ", "99999999999"}) {
    EXPECT_THROW(FlashText(text), EConvertError) << '"' << text << '"';
  }
}

TEST(ShutterText, GivesSecondsAndTheFraction) {
  test::ScopedLocale pinned("en_US.UTF-8");
  // The time is 2 to the power of minus the value. "6 2/3" gives about 0.0098 seconds, whose
  // reciprocal 101.6 rounds to 102. The fraction in brackets is added for times below one second,
  // so 0 gives a plain "1.0000 sec". "abc" counts as 0, as FractionToNumber reads it.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"8/1", "0.0039 sec (1/256)"},
      {"0/1", "1.0000 sec"},
      {"1/1", "0.5000 sec (1/2)"},
      {"-1/1", "2.0000 sec"},
      {"6 2/3", "0.0098 sec (1/102)"},
      {"abc", "1.0000 sec"},
      // 2 to the power -2000000000 is 0 seconds; no whole reciprocal exists.
      {"2000000000/1", "0.0000 sec"},
      {"-2000000000/1", " inf sec"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShutterText(c.text), c.expected) << c.text;
  }
}

TEST(SkipCodePrefix, DropsTheEightByteCodePrefix) {
  // The eight characters are dropped by count, whatever they are. The dots stand for the zero
  // bytes behind a code name, as CleanText writes them. A text of eight characters or fewer
  // becomes empty and is no error.
  EXPECT_EQ(SkipCodePrefix("ASCII...Hello"), "Hello");
  EXPECT_EQ(SkipCodePrefix("12345678"), "");
  EXPECT_EQ(SkipCodePrefix("abc"), "");
}

TEST(WideText, TakesTheLowBytesOfUcs2Characters) {
  // The input is a list of decimal bytes as FormatValue writes it, taken in pairs of low and high
  // byte: 72 and 105 are "H" and "i". A low byte without its partner at the end is dropped, and a
  // character whose low byte is 0 is left out without ending the text. Numbers keep their low
  // eight bits, so 328 is 72 again and -151 is 105.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"72, 0, 105, 0, 0, 0", "Hi"}, {"72, 0, 105", "H"},       {"72", ""},           {"", ""},
      {"72, junk, 105, 0", "Hi"},    {"328, 0, -151, 0", "Hi"}, {"0, 0, 72, 0", "H"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideText(c.text), c.expected) << c.text;
  }
  // A low byte must be a whole number, or the conversion raises. The word in the high place of
  // "72, junk, 105, 0" passes because high bytes are not converted.
  EXPECT_THROW(WideText("x, 0"), EConvertError);
  EXPECT_THROW(WideText("72, 0, 1/2, 0"), EConvertError);
}

TEST(ComponentsText, NamesTheFirstFourValueBytes) {
  // The first character, a quote, is skipped, then at most four bytes are named: 1 to 6 are Y, Cb,
  // Cr, R, G and B. So 1, 2, 3, 4, 5 gives "YCbCrR" without the G. A byte without a name, such as
  // 7 or the closing quote, adds nothing.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"\"\x01\x02\x03\"", "YCbCr"},
      {"\"\x04\x05\x06\x01\"", "RGBY"},
      {"\"\x01\x02\x03\x04\x05\"", "YCbCrR"},
      {"\"\x07\x01", "Y"},
      {"\"", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComponentsText(c.text), c.expected);
  }
}

TEST(GpsFormatters, SplitThreeFractions) {
  // The locale's comma must not show up here: the parts are written as whole numbers.
  test::ScopedLocale pinned("de_DE.UTF-8");
  // Coordinates carry the fraction of a minute over into the seconds: 3075/100 is 30.75 minutes,
  // shown as 30 minutes and 0.75 * 60 = 45 seconds. Times don't: 307/10 minutes round to 31 and
  // the seconds stay 0. Fractions missing from the list count as 0.
  const struct {
    TFormatter formatter;
    const char* text;
    const char* expected;
  } cases[] = {
      {GpsCoordText, "51/1, 30/1, 15/1", "51 Degrees 30 Minutes 15 Seconds"},
      {GpsCoordText, "51/1, 30/1, 1234/100", "51 Degrees 30 Minutes 12 Seconds"},
      {GpsCoordText, "51/1, 305/10, 0/1", "51 Degrees 30 Minutes 30 Seconds"},
      {GpsCoordText, "51/1, 3075/100, 0/1", "51 Degrees 30 Minutes 45 Seconds"},
      {GpsCoordText, "51/1", "51 Degrees 0 Minutes 0 Seconds"},
      {GpsCoordText, "", "0 Degrees 0 Minutes 0 Seconds"},
      {GpsTimeText, "14/1, 5/1, 3/1", "14:5:3"},
      {GpsTimeText, "14/1, 307/10, 0/1", "14:31:0"},
      {GpsTimeText, "7/1, 8/1", "7:8:0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.formatter(c.text), c.expected) << c.text;
  }
}

TEST(SpacedName, BlankBeforeACapitalAfterANonCapital) {
  // A run of capitals stays together, so "ISOSpeed" is not split. Digits and the slash count as
  // non-capitals, which gives "T4 Options" and "TIFF/ EPStandard ID". No blank goes in before the
  // second character, so "xResolution" stays whole while "xyZ" is split.
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"ExposureTime", "Exposure Time"},
      {"ISOSpeedRatings", "ISOSpeed Ratings"},
      {"GPSVersionID", "GPSVersion ID"},
      {"FNumber", "FNumber"},
      {"xResolution", "xResolution"},
      {"xyZ", "xy Z"},
      {"T4Options", "T4 Options"},
      {"TIFF/EPStandardID", "TIFF/ EPStandard ID"},
      {"Make", "Make"},
      {"A", "A"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SpacedName(c.name), c.expected) << c.name;
  }
}

TEST(TableRowFor, PicksTheTableByDirectoryKind) {
  // Needed before the loop, which expects descriptions made from the names. The last test of this
  // file compares the rows' descriptions as written, so both can hold in one run only if the
  // completed texts are kept apart from those rows.
  FillDescriptions();
  // Kinds 1 and 4 read the Exif table and kind 2 the GPS table; 0, 3 and 5 find nothing. The kind
  // matters because numbers overlap: 0x0002 is a different tag in each table. A row with a
  // description of its own keeps it, so 0xA216 has no added blanks while 0x9216, with the same
  // name, does.
  const struct {
    std::uint16_t tag;
    int kind;
    const char* name;
    const char* description;
  } cases[] = {
      {0x829A, 1, "ExposureTime", "Exposure Time"},
      {0x829A, 4, "ExposureTime", "Exposure Time"},
      {0x829D, 1, "FNumber", "FNumber"},
      {0xA405, 1, "FocalLengthin35mmFilm", "Focal Length in 35mm Film"},
      {0x83BB, 1, "IPTC/NAA", "IPTC/NAA"},
      {0x9216, 1, "TIFF/EPStandardID", "TIFF/ EPStandard ID"},
      {0xA216, 1, "TIFF/EPStandardID", "TIFF/EPStandardID"},
      {0x0002, 1, "InteroperabilityVersion", "Interoperability Version"},
      {0x0002, 2, "GPSLatitude", "GPSLatitude"},
      {0x001E, 2, "GPSDifferential", "GPSDifferential"},
      {0x829A, 2, "Unknown", ""},
      {0x0002, 0, "Unknown", ""},
      {0x0002, 3, "Unknown", ""},
      {0x0002, 5, "Unknown", ""},
      {0x1234, 1, "Unknown", ""},
      // The terminator is not visited: its description would be "Unknown".
      {0x0000, 1, "Unknown", ""},
      // The first GPS row has tag number 0 and is found as such.
      {0x0000, 2, "GPSVersionID", "GPSVersion ID"},
  };
  for (const auto& c : cases) {
    const TTagEntry row = TableRowFor(c.tag, c.kind);
    const std::string where = std::to_string(c.tag) + " kind " + std::to_string(c.kind);
    EXPECT_EQ(row.TagName, c.name) << where;
    EXPECT_EQ(row.Description, c.description) << where;
    // An unknown tag gets the number 0 and not the number asked for, so callers recognise it by
    // its name.
    EXPECT_EQ(row.TagId, row.TagName == "Unknown" ? 0 : c.tag) << where;
    // The fields from here on belong to a single picture's entry. They must start at zero or
    // empty, so that a row taken from the table carries no value yet.
    EXPECT_EQ(row.TableId, 0) << where;
    EXPECT_EQ(row.ValueFormat, 0) << where;
    EXPECT_EQ(row.IptcCode, 0) << where;
    EXPECT_EQ(row.DisplayText, "") << where;
    EXPECT_EQ(row.RawBytes, "") << where;
    EXPECT_EQ(row.ValuePosition, 0) << where;
    EXPECT_EQ(row.ByteCount, 0) << where;
  }
  // The formatter comes with the table too: number 2 has one as a GPS tag and none as an Exif tag.
  EXPECT_EQ(TableRowFor(0x0002, 2).Formatter, &GpsCoordText);
  EXPECT_EQ(TableRowFor(0x0002, 1).Formatter, nullptr);
  const TTagEntry unknown = TableRowFor(0x1234, 1);
  EXPECT_EQ(unknown.ValueMap, "");
  EXPECT_EQ(unknown.FormatPattern, "");
  EXPECT_EQ(unknown.Formatter, nullptr);
}

TEST(TableIndexOfName, FindsTheFirstRowIgnoringCase) {
  const struct {
    const char* name;
    std::uint16_t tag;  // 0: not found
  } cases[] = {
      {"FNumber", 0x829D},
      {"fnumber", 0x829D},
      {"FocalLengthIn35mmFilm", 0xA405},
      {"InteroperabilityIndex", 0x0001},
      {"ImageUniqueID", 0xA420},
      {"GrayReponseUnit", 0x0122},
      {"FlashEnergy", 0x920B},
      {"SpatialFrequencyResponse", 0x920C},
      {"FocalPlaneXResolution", 0x920E},
      {"FocalPlaneYResolution", 0x920F},
      {"FocalPlaneResolutionUnit", 0x9210},
      {"ImageNumber", 0x9211},
      {"SecurityClassification", 0x9212},
      {"ImageHistory", 0x9213},
      {"SubjectLocation", 0x9214},
      {"ExposureIndex", 0x9215},
      {"tiff/epstandardid", 0x9216},
      {"SensingMethod", 0x9217},
      {"CFAPattern", 0x828E},
      {"Unknown", 0},
      {"GPSLatitude", 0},
      {"FNumbe", 0},
      {"FNumberX", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    const int index = TableIndexOfName(c.name);
    if (c.tag == 0) {
      EXPECT_EQ(index, -1) << c.name;
    } else {
      // These two stop the test before an index outside the table is used in the line after them.
      ASSERT_GE(index, 0) << c.name;
      ASSERT_LT(index, 250) << c.name;
      EXPECT_EQ(ExifTagTable[index].TagId, c.tag) << c.name;
    }
  }
}

TEST(TagTables, ThirteenNamesServeTwoTags) {
  // The keys view the text in the table and are not copies. The table outlives this map, so they
  // stay valid.
  std::map<std::string_view, int> counts;
  // Ends before index 250, the terminator row.
  for (int i = 0; i < 250; ++i) {
    ++counts[ExifTagTable[i].TagName];
  }
  // A std::map is walked in key order, so the names arrive sorted and the expected list has to be
  // in the same byte order.
  std::vector<std::string_view> twice;
  for (const auto& [name, count] : counts) {
    EXPECT_LE(count, 2) << name;
    if (count == 2) {
      twice.push_back(name);
    }
  }
  EXPECT_EQ(twice, (std::vector<std::string_view>{
                       "CFAPattern", "ExposureIndex", "FlashEnergy", "FocalPlaneResolutionUnit",
                       "FocalPlaneXResolution", "FocalPlaneYResolution", "ImageHistory",
                       "ImageNumber", "SecurityClassification", "SensingMethod",
                       "SpatialFrequencyResponse", "SubjectLocation", "TIFF/EPStandardID"}));
}

TEST(TagTables, KeepTheNamesAsShipped) {
  // The spelling of a name is part of what callers see and search for, odd spellings included, so
  // these rows are compared letter by letter. Index 250 is the terminator, which ends the search
  // by name.
  const struct {
    std::size_t index;
    std::uint16_t tag;
    const char* name;
  } exifRows[] = {
      {0, 0x0001, "InteroperabilityIndex"}, {30, 0x0122, "GrayReponseUnit"},
      {31, 0x0123, "GrayReponseCurve"},     {206, 0x9286, "UserComment"},
      {249, 0xA420, "ImageUniqueID"},       {250, 0x0000, "Unknown"},
  };
  for (const auto& r : exifRows) {
    EXPECT_EQ(ExifTagTable[r.index].TagId, r.tag) << r.index;
    EXPECT_EQ(ExifTagTable[r.index].TagName, r.name) << r.index;
  }
  // In this table a row's index is also its tag number, at least for the first row and for 0x1E,
  // which TableRowFor finds under those numbers above.
  EXPECT_EQ(GpsTagTable[0x00].TagName, "GPSVersionID");
  EXPECT_EQ(GpsTagTable[0x12].TagName, "GPSMapDatum");
  EXPECT_EQ(GpsTagTable[0x17].TagName, "GPSDestBearingkRef");
  EXPECT_EQ(GpsTagTable[0x1E].TagName, "GPSDifferential");
  // The degree sign is the single byte B0. In UTF-8 it would take two bytes, and the comparison
  // would fail.
  EXPECT_EQ(TableRowFor(0x0112, 1).ValueMap,
            "1:Normal,3:Rotated 180\xB0,6:CounterClockwise 90\xB0,8:Clockwise 90\xB0");
}

// What one table row should carry beside its number and name. A default-made one is empty in all
// four parts and serves as the expectation for ordinary rows.
struct SpecialRow {
  std::string map;
  std::string pattern;
  std::string description;  // as written in the row, before descriptions are completed
  TFormatter formatter = nullptr;
};

// This helper and the two after it fill one part and leave the others empty. Rows that need a
// description, such as 0xA405 with its pattern as well, are written out in full.
SpecialRow Map(const char* map) {
  return {map, "", "", nullptr};
}
SpecialRow Pattern(const char* pattern) {
  return {"", pattern, "", nullptr};
}
SpecialRow Formatter(TFormatter formatter) {
  return {"", "", "", formatter};
}

// Every row that carries more than a number and a name; all other rows carry nothing more.
TEST(TagTables, RowsWithMapsPatternsDescriptionsAndFormatters) {
  // Shared by three tags, so their maps can't drift apart in this list.
  const char* const kResolutionUnit = "1:None Specified,2:Inch,3:Centimeter";
  // Keyed by tag number and not by name, because a name can stand for two tags: of the two
  // "TIFF/EPStandardID" rows, just 0xA216 has a description.
  const std::map<std::uint16_t, SpecialRow> exif = {
      {0x0103, Map("6:Jpeg,3:Uncompressed,1:TIFF")},
      {0x0106, Map("1:Monochrome, 2:RGB, 6:YCbCr")},
      {0x0112, Map("1:Normal,3:Rotated 180\xB0,6:CounterClockwise 90\xB0,8:Clockwise 90\xB0")},
      {0x011A, Pattern("%5.2f")},
      {0x011B, Pattern("%5.2f")},
      {0x0128, Map(kResolutionUnit)},
      {0x0213, Map("1:Centered,2:Co-sited")},
      {0x829A, Pattern("%s sec")},
      {0x829D, Pattern("F%0.1f")},
      {0x83BB, {"", "", "IPTC/NAA", nullptr}},
      {0x8822, Map("0:Unidentified,1:Manual,2:Normal,3:Aperture priority,4:Shutter priority,"
                   "5:Creative(slow),6:Action(high-speed),7:Portrait mode,8:Landscape mode")},
      {0x9101, Formatter(ComponentsText)},
      {0x9201, Formatter(ShutterText)},
      {0x9202, Pattern("F%0.1f")},
      {0x9205, Pattern("F%0.1f")},
      {0x9207, Map("0:Unknown,1:Average,2:Center,3:Spot,4:MultiSpot,5:MultiSegment,6:Partial")},
      {0x9208, Map("0:Unidentified,1:Daylight,2:Fluorescent,3:Tungsten,10:Flash,17:Std A,"
                   "18:Std B,19:Std C")},
      {0x9209, Formatter(FlashText)},
      {0x920A, Pattern("%5.2f mm")},
      {0x9210, Map(kResolutionUnit)},
      {0x9286, Formatter(SkipCodePrefix)},
      {0x9C9B, Formatter(WideText)},
      {0x9C9C, Formatter(WideText)},
      {0x9C9D, Formatter(WideText)},
      {0x9C9E, Formatter(WideText)},
      {0x9C9F, Formatter(WideText)},
      {0xA001, Map("0:sBW,1:sRGB")},
      {0xA210, Map(kResolutionUnit)},
      {0xA216, {"", "", "TIFF/EPStandardID", nullptr}},
      {0xA217, Map("0:Unknown,1:MonochromeArea,2:OneChipColorArea,3:TwoChipColorArea,"
                   "4:ThreeChipColorArea,5:ColorSequentialArea,6:MonochromeLinear,7:TriLinear,"
                   "8:ColorSequentialLinear")},
      {0xA300, Map("1:Unknown,3:Digital Still Camera")},
      {0xA301, Map("0:Unknown,1:Directly Photographed")},
      {0xA401, Map("0:Normal process,1:Custom process")},
      {0xA402, Map("0:Auto,1:Manual,2:Auto bracket")},
      {0xA403, Map("0:Auto,1:Manual")},
      {0xA405, {"", "%5.2f mm", "Focal Length in 35mm Film", nullptr}},
      {0xA406, Map("0:Standard,1:Landscape,2:Portrait,3:Night scene")},
      {0xA407, Map("0:None,1:Low gain up,2:High gain up,3:Low gain down,4:High gain down")},
      {0xA408, Map("0:Normal,1:Soft,2:Hard")},
      {0xA409, Map("0:Normal,1:Low,2:High")},
      {0xA40A, Map("0:Normal,1:Soft,2:Hard")},
      {0xA40C, Map("0:Unknown,1:Macro,2:Close view,3:Distant view")},
      {0xA420, Map("0:Close view,1:Distant view")},
  };
  const std::map<std::uint16_t, SpecialRow> gps = {
      {0x0002, Formatter(GpsCoordText)}, {0x0004, Formatter(GpsCoordText)},
      {0x0005, Map("0:Sealevel")},       {0x0007, Formatter(GpsTimeText)},
      {0x0014, Formatter(GpsCoordText)}, {0x0016, Formatter(GpsCoordText)},
  };
  auto check = [](const auto& table, const std::map<std::uint16_t, SpecialRow>& special,
                  const char* tableName) {
    // Walks the whole table, the terminator included. A row that gains a map, pattern, description
    // or formatter without an entry in the lists above fails here, and so does a listed row that
    // loses one.
    for (const TTagRow& row : table) {
      const auto found = special.find(row.TagId);
      const SpecialRow expected = found == special.end() ? SpecialRow{} : found->second;
      const std::string where = std::string(tableName) + " " + std::string(row.TagName);
      EXPECT_EQ(row.ValueMap, expected.map) << where;
      EXPECT_EQ(row.FormatPattern, expected.pattern) << where;
      EXPECT_EQ(row.Description, expected.description) << where;
      // Compares function addresses, so a row with the wrong formatter fails as well as one
      // without any.
      EXPECT_EQ(row.Formatter, expected.formatter) << where;
    }
  };
  check(ExifTagTable, exif, "Exif");
  check(GpsTagTable, gps, "GPS");
}

}  // namespace
}  // namespace pn
