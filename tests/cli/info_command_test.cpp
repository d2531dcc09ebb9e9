/*
 * Runs the info command inside the test process and checks its exit code, its text and its JSON.
 * The pictures are fixtures or are put together tag by tag in a temporary folder, so a test can
 * choose the exact bytes. RunInfo takes the options to the command and brings back the code and
 * both streams as strings, which the tests search, compare or parse. Much turns on where a string
 * came from: a picture's bytes are Windows-1252 and must become UTF-8, while numbers in the
 * locale's form are UTF-8 already and must not be converted again.
 */
#include "cli/info_command.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "metadata/picture_builder.h"
#include "platform/errors.h"
#include "platform/locale.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn::cli {
namespace {

// The system's text of a missing file.
#ifdef _WIN32
const std::string kNotFoundText = platform::SystemErrorText(platform::kNotFound);
// Windows names are UTF-16: a name that is not UTF-8 cannot exist there.
const std::string kOddName = "bad name.jpg";
// The name is plain ASCII here, so JSON can hold it unchanged and both constants are the same.
const std::string kOddNameShown = kOddName;
#else
const std::string kNotFoundText = "No such file or directory";
// The byte FF occurs nowhere in UTF-8, so this name is no UTF-8 text although the file system
// takes it. The hex escape ends before the n, which is no hex digit.
const std::string kOddName = "bad\xFFname.jpg";
// In JSON, which holds only UTF-8, the byte that is no UTF-8 becomes U+FFFD.
const std::string kOddNameShown = "bad\xEF\xBF\xBDname.jpg";
#endif
// A folder where a file was wanted is said in the same words on every system.
const std::string kIsAFolderText = "Is a directory";

// Names are taken from the jpeg folder of the fixtures, so a fixture of another kind climbs out
// with "../raw/". Without PN_FIXTURES the path is relative, and the tests must then run from the
// folder that holds tests/fixtures.
std::string Fixture(const std::string& name) {
  const char* root = std::getenv("PN_FIXTURES");
  std::string path = std::string(root != nullptr ? root : "tests/fixtures") + "/jpeg/" + name;
#ifdef _WIN32
  // The tool shows the name behind the last backslash.
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

// text with ICU's Arabic decimal separator (D9 AB) as the pinned locale writes it: Windows'
// Arabic (Egypt) writes "." (Wine too), while the same bytes in a picture stay the picture's.
std::string InLocale(std::string text) {
#ifdef _WIN32
  const std::string separator = platform::UserLocale().decimalSeparator;
  // The search goes on behind the text just put in. If it started at the same place again, a
  // separator that is itself D9 AB would be found and replaced without end.
  for (std::size_t at = 0; (at = text.find("\xD9\xAB", at)) != std::string::npos;
       at += separator.size()) {
    text.replace(at, 2, separator);
  }
#endif
  return text;
}

// What one run gave: the exit code and the full text of both streams. They are kept apart because
// the tests also check which stream a message went to.
struct Output {
  int code;
  std::string out;
  std::string err;
};

// String streams stand in for the terminal or pipe, so the command learns whether it writes to a
// terminal from the options alone. A test sets outIsTerminal and errIsTerminal itself to get that
// behaviour.
Output RunInfo(const InfoOptions& options) {
  std::ostringstream out, err;
  const int code = RunInfoCommand(options, out, err);
  return {code, out.str(), err.str()};
}

// Common ground of the tests: a pinned locale, a folder for built pictures and one ready-made
// picture. Members are destroyed in reverse order, so the folder and the locale go before the
// guard that was set up ahead of them.
class InfoCommandTest : public ::testing::Test {
 protected:
  // A picture whose texts hold Windows-1252 bytes: e-acute in the make, and the degree sign of
  // the Orientation map.
  std::string Cp1252Picture() {
    // The tags go in as make, model and orientation. Tests count on that order: the orientation is
    // looked up later as the element with index 2 of the JSON tags.
    test::TiffBuilder tiff;
    tiff.Add(0, tiff.Ascii(0x010F, "Caf\xE9")).Add(0, tiff.Ascii(0x0110, "X1"));
    tiff.Add(0, tiff.Short(0x0112, {3}));
    // The file name spells the e-acute in UTF-8 (C3 A9), while the make holds it as the single
    // byte E9. A picture thus carries both encodings, and converting the name like the contents
    // would spoil it. E1 is the segment for Exif data, FE the one for a comment.
    folder_.Write("caf\xC3\xA9.jpg", test::Jpeg({{0xE1, test::ExifPayload(tiff.Build())},
                                                 {0xFE, "Note: d\xE9j\xE0 vu"}}));
    return folder_ / "caf\xC3\xA9.jpg";
  }

  // Declared ahead of the locale and the folder, so it is constructed before them and outlives
  // them.
  test::ProcessStateGuard guard_;
  test::ScopedLocale locale_{"C"};
  test::TempFolder folder_;
};

TEST_F(InfoCommandTest, TextShowsTheSummaryAndTags) {
  // The braces fill the options in order: the files, then whether to list the tags, then whether
  // to write JSON. Later tests use the same short form.
  const Output result = RunInfo({{Fixture("Canon_40D.jpg"), Cp1252Picture()}, true, false});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.err, "");
  // Summary lines are written "Name: value" and tag lines "Name = value", so one fact can show
  // twice in two forms, as the flash does here. The lines are searched for one by one, so their
  // order is not checked. The comment is stored as "Note: " and the text, and the summary leaves
  // out its first six characters.
  for (const char* line :
       {"File Name: Canon_40D.jpg\n", "Photo Date: 2008:05:30 15:56:01\n",
        "Make (Model): Canon (Canon EOS 40D)\n", "Dimensions: 100 x 68\n",
        "Exposure Time: 1/160 sec\n", "FNumber: F7.1\n", "ISO: 100\n", "Flash: Yes\n",
        "Flash = On, forced\n", "ExposureTime = 1/160 sec\n", "\nFile Name: caf\xC3\xA9.jpg\n",
        "Make (Model): Caf\xC3\xA9 (X1)\n", "Orientation = Rotated 180\xC2\xB0\n",
        "Comments: d\xC3\xA9j\xC3\xA0 vu\n"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
  }
}

// Formats the summary does not read still show the capture time the capture order takes.
TEST_F(InfoCommandTest, RawFilesShowTheirCaptureTime) {
  // The first file has a capture time to show and the second has none, so one run covers both
  // outcomes.
  const std::string raw = Fixture("../raw/CanonRaw.cr3");
  const std::string png = Fixture("../raw/PNG.png");
  // The whole text is compared below, so the blank line after a picture's block counts too. The
  // message for the PNG file is expected on standard output, not on standard error.
  const Output text = RunInfo({{raw, png}, false, false});
  // A capture time that was read is no "Not an EXIF file"; a file without one still says it.
  EXPECT_EQ(text.out,
            "File Name: CanonRaw.cr3\nCapture Time: 2018-02-21T12:08:56.210 "
            "(DateTimeOriginal, +00:00)\n\n" +
                png + ": Not an EXIF file\n");
  // The JSON gives separate fields to what the text puts on one line: the time, the tag it came
  // from and the offset. Without a capture time they are null, not left out.
  const nlohmann::json all = nlohmann::json::parse(RunInfo({{raw, png}, false, true}).out);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["error"], nullptr);
  EXPECT_EQ(all[1]["error"], "Not an EXIF file");
  EXPECT_EQ(all[0]["capture_time"], "2018-02-21T12:08:56.210");
  EXPECT_EQ(all[0]["capture_source"], "DateTimeOriginal");
  EXPECT_EQ(all[0]["capture_offset"], "+00:00");
  EXPECT_EQ(all[1]["capture_time"], nullptr);
  EXPECT_EQ(all[1]["capture_source"], nullptr);
}

// Five inputs cover the outcomes: a full picture, a missing file, a file that is no picture, a
// picture with just a comment, and a folder. The array keeps the order of the arguments, which the
// indexes below rely on.
TEST_F(InfoCommandTest, JsonHoldsOneObjectPerFile) {
  folder_.Write("notes.txt", "plain text");
  // This picture has a comment segment and no Exif data. The comment is enough for it to count as
  // read, so its error is null further down, unlike that of the text file.
  folder_.Write(kOddName, test::Jpeg({{0xFE, "only a comment"}}));
  const Output result = RunInfo({{Cp1252Picture(), folder_ / "missing.jpg", folder_ / "notes.txt",
                                  folder_ / kOddName, folder_.Path()},
                                 false,
                                 true});
  // The missing file and the folder make the code 1, yet the other files are still reported.
  // Failures are told twice: as a message on standard error and in the file's own object.
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("missing.jpg: " + kNotFoundText + "\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(folder_.Path() + ": " + kIsAFolderText + "\n"), std::string::npos)
      << result.err;
  const nlohmann::json all = nlohmann::json::parse(result.out);
  ASSERT_EQ(all.size(), 5u);

  const nlohmann::json& picture = all[0];
  EXPECT_EQ(picture["file"], folder_ / "caf\xC3\xA9.jpg");
  EXPECT_EQ(picture["error"], nullptr);
  EXPECT_EQ(picture["summary"]["Make (Model)"], "Caf\xC3\xA9 (X1)");
  // The picture stores no size. The summary keeps the display form "0 x 0", while the typed field
  // width below is null, so a reader of the JSON can tell an absent size from a stored 0.
  EXPECT_EQ(picture["summary"]["Dimensions"], "0 x 0");
  // The comment has a field of its own and no place in the JSON summary. That field holds it
  // whole, with the "Note: " that the text output leaves out.
  EXPECT_FALSE(picture["summary"].contains("Comments"));
  EXPECT_EQ(picture["comment"], "Note: d\xC3\xA9j\xC3\xA0 vu");
  // 274 is 0x0112, the orientation tag, and its stored value 3 is shown as a rotation by 180
  // degrees. The degree sign is C2 B0 after the conversion to UTF-8.
  EXPECT_EQ(
      picture["tags"][2],
      (nlohmann::json{{"id", 274}, {"name", "Orientation"}, {"display", "Rotated 180\xC2\xB0"}}));
  EXPECT_EQ(picture["make"], "Caf\xC3\xA9");
  EXPECT_EQ(picture["orientation"], 3);
  EXPECT_EQ(picture["width"], nullptr);

  // Files that cannot be read get an object too, with the system's text as the error and every
  // value null.
  EXPECT_EQ(all[1]["error"], kNotFoundText);
  EXPECT_EQ(all[4]["error"], kIsAFolderText);
  // A sample of the typed fields. They must be present and null even when the file could not be
  // opened, so the objects of good and failed files have the same fields.
  for (const char* field : {"comment", "make", "date_taken", "width", "iso", "gps"}) {
    EXPECT_EQ(all[1][field], nullptr) << field;
  }
  EXPECT_EQ(all[2]["error"], "Not an EXIF file");
  EXPECT_TRUE(all[2]["summary"].empty());
  EXPECT_TRUE(all[2]["tags"].empty());
  EXPECT_EQ(all[2]["comment"], nullptr);
  EXPECT_EQ(all[3]["file"], folder_ / kOddNameShown);
  EXPECT_EQ(all[3]["error"], nullptr);
  EXPECT_EQ(all[3]["comment"], "only a comment");
  EXPECT_EQ(all[3]["make"], nullptr);
}

// One row per rule of the typed fields, each from a built picture.
TEST_F(InfoCommandTest, TypedFieldsFollowTheirNullRules) {
  using Add = std::function<void(test::TiffBuilder&)>;
  // One row: how to fill the picture, which JSON field to read and what it must hold. The type of
  // the expected value matters, because the loop below picks its way of comparing by it: a float
  // is compared with a tolerance, an object member by member, anything else exactly.
  struct Case {
    const char* name;
    Add add;
    const char* field;
    nlohmann::json expected;
  };
  // Makes a signed fraction from an unsigned one: the casts keep the bit pattern, and format 10 is
  // TIFF's signed rational. The shutter speed row needs it, since that tag holds a signed
  // exponent: 3/1 means 2 to the power of -3, which is 0.125 seconds.
  const auto srational = [](test::TiffBuilder& t, std::uint16_t tag, std::int32_t n,
                            std::int32_t d) {
    test::TiffEntry entry =
        t.Rational(tag, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(d));
    entry.format = 10;
    t.Add(0, entry);
  };
  // Returns a function that adds a GPS directory and links it from the main one through tag
  // 0x8825. The inner lambda copies the entries, because it is called in the loop below, long
  // after the argument given here is gone.
  const auto gps = [](std::vector<test::TiffEntry> entries) {
    return [entries](test::TiffBuilder& t) {
      const int directory = t.AddDirectory();
      for (const test::TiffEntry& entry : entries) {
        t.Add(directory, entry);
      }
      t.Add(0, t.Pointer(0x8825, directory));
    };
  };
  // Makes entries and byte strings for the rows and is never written to a file itself. It is built
  // like the builders in the loop, so its numbers have the byte order of the pictures they end up
  // in.
  const test::TiffBuilder b;
  // An entry of format 5, unsigned rational, with as many fractions as there are pairs. The GPS
  // rows need three for an angle: 51/1, 30/1 and 36/1 are 51 + 30/60 + 36/3600 = 51.51 degrees,
  // negative for a reference of S. Without its reference a latitude cannot be given a sign, and
  // then the longitude is null as well, while the altitude stays.
  const auto rationals = [&b](std::uint16_t tag,
                              std::vector<std::pair<std::uint32_t, std::uint32_t>> values) {
    std::string bytes;
    for (const auto& [n, d] : values) {
      bytes += b.U32(n) + b.U32(d);
    }
    return test::TiffEntry{tag, 5, static_cast<std::uint32_t>(values.size()), bytes};
  };
  const std::vector<Case> cases = {
      {"make up to its NUL, trimmed, not cut",
       [](test::TiffBuilder& t) {
         // The length is given because the text holds a NUL in its middle: 39 characters, the NUL
         // and an x make 41 bytes. The leading space and what follows the NUL must go, and the
         // remaining 38 characters must not be cut at 32.
         t.Add(0, t.Ascii(0x010F, std::string(" Maker of a name longer than thirty-two\0x", 41)));
       },
       "make", "Maker of a name longer than thirty-two"},
      {"model absent", [](test::TiffBuilder&) {}, "model", nullptr},
      {"date taken", [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x0132, "2009:06:04 17:14:35")); },
       "date_taken", "2009-06-04T17:14:35"},
      {"date not valid",
       [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x0132, "2009:02:30 17:14:35")); }, "date_taken",
       nullptr},
      {"date not a date", [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x0132, "yesterday")); },
       "date_taken", nullptr},
      {"the three dates as written",
       [](test::TiffBuilder& t) {
         // Three different years, so that a field filled from the wrong tag shows at once. Just
         // 0x9003, the original time, may give 2010.
         t.Add(0, t.Ascii(0x9003, "2010:01:02 03:04:05"))
             .Add(0, t.Ascii(0x9004, "2011:01:02 03:04:05"))
             .Add(0, t.Ascii(0x0132, "2012:01:02 03:04:05"));
       },
       "date_time_original", "2010-01-02T03:04:05"},
      {"a create date of zeros",
       [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x9004, "0000:00:00 00:00:00")); },
       "create_date", nullptr},
      {"sub-seconds as stored", [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x9291, "050")); },
       "sub_sec_time_original", "050"},
      {"sub-seconds that are no digits",
       [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x9292, "5x")); }, "sub_sec_time_digitized",
       nullptr},
      {"the original time's offset",
       [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x9011, "-03:30")); }, "offset_time_original",
       "-03:30"},
      {"capture time with its sub-seconds as a fraction",
       [](test::TiffBuilder& t) {
         // The digits are a decimal fraction, not a count of milliseconds: "5" is five tenths and
         // gives .500. The sub-second field itself keeps the digits as stored, as the row with
         // "050" shows.
         t.Add(0, t.Ascii(0x9003, "2010:01:02 03:04:05")).Add(0, t.Ascii(0x9291, "5"));
       },
       "capture_time", "2010-01-02T03:04:05.500"},
      {"capture time from DateTime when the others are missing",
       [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x0132, "2012:01:02 03:04:05")); },
       "capture_source", "DateTime"},
      {"capture offset shown",
       [](test::TiffBuilder& t) {
         t.Add(0, t.Ascii(0x9003, "2010:01:02 03:04:05")).Add(0, t.Ascii(0x9011, "+09:00"));
       },
       "capture_offset", "+09:00"},
      {"no capture time", [](test::TiffBuilder&) {}, "capture_time", nullptr},
      {"width", [](test::TiffBuilder& t) { t.Add(0, t.Long(0xA002, 4000)); }, "width", 4000},
      {"a stored 0 stays 0", [](test::TiffBuilder& t) { t.Add(0, t.Long(0xA003, 0)); }, "height",
       0},
      {"exposure time", [](test::TiffBuilder& t) { t.Add(0, t.Rational(0x829A, 1, 8)); },
       "exposure_time", 0.125},
      {"exposure time over 0", [](test::TiffBuilder& t) { t.Add(0, t.Rational(0x829A, 1, 0)); },
       "exposure_time", nullptr},
      {"shutter speed", [&](test::TiffBuilder& t) { srational(t, 0x9201, 3, 1); }, "exposure_time",
       0.125},
      {"f-number", [](test::TiffBuilder& t) { t.Add(0, t.Rational(0x829D, 28, 10)); }, "f_number",
       2.8},
      {"aperture", [](test::TiffBuilder& t) { t.Add(0, t.Rational(0x9202, 4, 1)); }, "f_number",
       4.0},
      {"focal length", [](test::TiffBuilder& t) { t.Add(0, t.Rational(0x920A, 55, 2)); },
       "focal_length", 27.5},
      {"35 mm focal length", [](test::TiffBuilder& t) { t.Add(0, t.Short(0xA405, {50})); },
       "focal_length_35mm", 50},
      {"35 mm focal length 0", [](test::TiffBuilder& t) { t.Add(0, t.Short(0xA405, {0})); },
       "focal_length_35mm", nullptr},
      {"35 mm estimate",
       [](test::TiffBuilder& t) {
         t.Add(0, t.Rational(0x920A, 10, 1))
             .Add(0, t.Long(0xA002, 3600))
             .Add(0, t.Long(0xA003, 2400));
         // Pixels per unit across and down, with the unit given by the next tag. The value 3 there
         // is the centimetre, so 3600 pixels at 1000 per centimetre are 36 mm and 2400 are 24 mm.
         // The diagonal of that frame is about 43.2666 mm, and the estimate for a 10 mm lens comes
         // out as very nearly 10.
         t.Add(0, t.Rational(0xA20E, 1000, 1)).Add(0, t.Rational(0xA20F, 1000, 1));
         t.Add(0, t.Short(0xA210, {3}));
       },
       "focal_length_35mm_estimate",
       // A 36 x 24 mm frame, whose diagonal the estimate takes as 43.26661531 mm.
       10 * 43.26661531 / std::sqrt(36.0 * 36 + 24 * 24)},
      {"ISO, its first value",
       [](test::TiffBuilder& t) {
         // One entry with two values. A field for a single number takes the first, 200, and does
         // not turn null or into a list.
         t.Add(0, t.Short(0x8827, {200, 400}));
       },
       "iso", 200},
      {"flash fired", [](test::TiffBuilder& t) { t.Add(0, t.Short(0x9209, {0x19})); }, "flash",
       true},
      {"flash not fired", [](test::TiffBuilder& t) { t.Add(0, t.Short(0x9209, {0x18})); }, "flash",
       false},
      {"flash as text", [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x9209, "1")); }, "flash",
       nullptr},
      {"orientation", [](test::TiffBuilder& t) { t.Add(0, t.Short(0x0112, {6})); }, "orientation",
       6},
      {"orientation out of range", [](test::TiffBuilder& t) { t.Add(0, t.Short(0x0112, {9})); },
       "orientation", nullptr},
      {"no GPS", [](test::TiffBuilder&) {}, "gps", nullptr},
      {"GPS south and west, below sea level",
       gps({b.Ascii(0x0001, "S"), rationals(0x0002, {{51, 1}, {30, 1}, {36, 1}}),
            b.Ascii(0x0003, "W"), rationals(0x0004, {{1, 1}, {54, 1}, {51, 1}}),
            test::TiffEntry{0x0005, 1, 1, std::string(1, '\1')}, rationals(0x0006, {{125, 10}})}),
       "gps",
       {{"latitude", -51.51}, {"longitude", -(1 + 54.0 / 60 + 51.0 / 3600)}, {"altitude", -12.5}}},
      {"GPS without a reference",
       gps({rationals(0x0002, {{51, 1}, {30, 1}, {36, 1}}), b.Ascii(0x0003, "E"),
            rationals(0x0004, {{1, 1}, {0, 1}, {0, 1}}), rationals(0x0006, {{3, 1}})}),
       "gps",
       {{"latitude", nullptr}, {"longitude", nullptr}, {"altitude", 3.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TiffBuilder tiff;
    c.add(tiff);
    folder_.Write("typed.jpg", test::Jpeg({{0xE1, test::ExifPayload(tiff.Build())}}));
    const nlohmann::json all =
        nlohmann::json::parse(RunInfo({{folder_ / "typed.jpg"}, false, true}).out);
    // An assertion that fails ends the whole test, so rows after it are not tried. The
    // expectations further down report and go on.
    ASSERT_EQ(all.size(), 1u);
    // Reading a key that does not exist from a const json object is undefined in this library. The
    // rows that expect null therefore count on the field being written as null, not left out.
    const nlohmann::json& actual = all[0][c.field];
    // The check is for a number of any kind, because a whole value is written without a fraction
    // and comes back from the parser as an integer. The tolerance is relative: for 0.125 it is
    // 1.25e-13.
    if (c.expected.is_number_float()) {
      ASSERT_TRUE(actual.is_number()) << actual;
      EXPECT_NEAR(actual.get<double>(), c.expected.get<double>(),
                  std::abs(c.expected.get<double>()) * 1e-12);
    } else if (c.expected.is_object()) {
      ASSERT_TRUE(actual.is_object()) << actual;
      // The walk follows the expected members, so a member the command writes in addition would
      // not fail the row. Here the tolerance is absolute, since the values are degrees and metres
      // of modest size.
      for (const auto& [key, value] : c.expected.items()) {
        if (value.is_number()) {
          EXPECT_NEAR(actual[key].get<double>(), value.get<double>(), 1e-12) << key;
        } else {
          EXPECT_EQ(actual[key], value) << key;
        }
      }
    } else {
      EXPECT_EQ(actual, c.expected);
    }
  }
  // Whole numbers are written as such.
  test::TiffBuilder tiff;
  tiff.Add(0, tiff.Short(0x8827, {200})).Add(0, tiff.Rational(0x829A, 4, 1));
  folder_.Write("whole.jpg", test::Jpeg({{0xE1, test::ExifPayload(tiff.Build())}}));
  const std::string out = RunInfo({{folder_ / "whole.jpg"}, false, true}).out;
  // The text itself is searched, because after parsing 4 and 4.0 compare equal. The comma ends the
  // number, so neither "4.0" nor "40" would match.
  EXPECT_NE(out.find("\"iso\": 200,"), std::string::npos) << out;
  EXPECT_NE(out.find("\"exposure_time\": 4,"), std::string::npos) << out;
}

TEST_F(InfoCommandTest, MakerNoteLinesFollowTheSummary) {
  const test::TiffBuilder tiff;
  // A Canon note has no header of its own, and offsets inside it count from the start of the
  // picture's TIFF data. The builder is therefore told where the note is going to lie.
  const std::string note =
      tiff.MakerNote("", {tiff.Ascii(0x0009, "Caf\xE9")}, test::kMakerNoteOffset);
  folder_.Write("owner.jpg", test::Jpeg({{0xE1, test::ExifPayload(test::MakerNoteTiff(
                                                    {"Canon", "EOS", "0220", note, false}))}}));
  // Three cases side by side: a note with many lines, a picture that yields no maker lines, and a
  // built note whose owner name needs converting.
  const std::vector<std::string> files = {Fixture("NikonD70.jpg"), Fixture("Pentax.jpg"),
                                          folder_ / "owner.jpg"};

  InfoOptions options{files};
  options.makerNote = true;
  const Output text = RunInfo(options);
  EXPECT_EQ(text.code, 0);
  const std::size_t maker = text.out.find("\nMaker: NIKON CORPORATION\nFamily ID = \"0210\"\n");
  ASSERT_NE(maker, std::string::npos) << text.out;
  // Makes sure that nothing stands between the summary and the note. The position maker is that of
  // the line feed which ends the line before, so the search for the line's start begins one
  // character earlier, and it must find the flash line, the last one of the summary.
  EXPECT_EQ(text.out.rfind("\nFlash: ", maker), text.out.rfind('\n', maker - 1)) << text.out;
  for (const char* line :
       {"\nLens information = 18.0-70.0(mm)  F3.5-F4.5\n", "\nColor Mode = Mode 2 (Adobe RGB)\n",
        "\nMaker: Canon\nOwnerName = \"Caf\xC3\xA9\"\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
  EXPECT_EQ(text.out.find("Maker: PENTAX"), std::string::npos) << text.out;

  options.json = true;
  const nlohmann::json all = nlohmann::json::parse(RunInfo(options).out);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["maker"], "NIKON CORPORATION");
  const std::vector<std::string> lines = all[0]["maker_note"];
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Family ID = \"0210\"");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Lens information = 18.0-70.0(mm)  F3.5-F4.5"),
            lines.end());
  // Nothing to show is an empty name and an empty array when maker notes were asked for. When they
  // were not, as at the end of this test, the two keys are absent.
  EXPECT_EQ(all[1]["maker"], "");
  EXPECT_EQ(all[1]["maker_note"], nlohmann::json::array());
  // In this library, braces around a single string make an array with one element, which is what
  // is wanted here.
  EXPECT_EQ(all[2]["maker_note"], (nlohmann::json{"OwnerName = \"Caf\xC3\xA9\""}));

  options.makerNote = false;
  const nlohmann::json plain = nlohmann::json::parse(RunInfo(options).out);
  EXPECT_FALSE(plain[0].contains("maker"));
  EXPECT_FALSE(plain[0].contains("maker_note"));
  EXPECT_EQ(RunInfo({files}).out.find("Maker: "), std::string::npos);
}

TEST_F(InfoCommandTest, MakerNoteLinesAreConvertedByTheirOrigin) {
  // Under ar_EG a picture's bytes D9 AB spell the decimal separator; they are still the
  // picture's Windows-1252 text, while the lens is a number in the locale's form.
  test::ScopedLocale arabic("ar_EG");
  const test::TiffBuilder tiff;
  // Four fractions of 8 bytes each, 32 bytes in all: 180/10, 550/10, 35/10 and 56/10, which are
  // the shortest and longest focal length, 18.0 and 55.0, and the apertures 3.5 and 5.6.
  const std::string lens = tiff.U32(180) + tiff.U32(10) + tiff.U32(550) + tiff.U32(10) +
                           tiff.U32(35) + tiff.U32(10) + tiff.U32(56) + tiff.U32(10);
  // The first 10 bytes are Nikon's own header, and the next 8 are a TIFF header with the
  // little-endian mark II. Offsets in such a note count from that inner header. It starts 10 bytes
  // into the note, hence the -10.
  const std::string note =
      tiff.MakerNote(std::string("Nikon\0\2\x10\0\0II\x2A\0\x08\0\0\0", 18),
                     {tiff.Ascii(0x0004, "\xD9\xAB"), {0x0084, 5, 4, lens}}, -10);
  folder_.Write("nikon.jpg", test::Jpeg({{0xE1, test::ExifPayload(test::MakerNoteTiff(
                                                    {"NIKON", "D70", "0220", note, false}))}}));
  InfoOptions options{{folder_ / "nikon.jpg"}};
  options.makerNote = true;
  options.json = true;
  const nlohmann::json all = nlohmann::json::parse(RunInfo(options).out);
  // Read as Windows-1252, D9 and AB are two letters of their own, which in UTF-8 are C3 99 and C2
  // AB. The same pair in the lens line is the separator and stays as it is. The literals are split
  // there because a digit right after AB would be taken into the hex escape.
  EXPECT_EQ(all[0]["maker_note"], (nlohmann::json{"Quality = \"\xC3\x99\xC2\xAB\"",
                                                  InLocale("Lens information = 18\xD9\xAB"
                                                           "0-55\xD9\xAB"
                                                           "0(mm)  F3\xD9\xAB"
                                                           "5-F5\xD9\xAB"
                                                           "6")}));
}

// A note the walk could not read shows as not readable, never as an empty list; the picture
// itself was read, so error stays null.
TEST_F(InfoCommandTest, AMakerNoteThatCannotBeReadSaysSo) {
  // The note breaks off after the byte order mark of its inner TIFF header: 10 bytes of header and
  // the two letters MM. Reading on from there leaves the buffer.
  const std::string shortNote("Nikon\0\2\x10\0\0MM", 12);
  folder_.Write("short.jpg",
                test::Jpeg({{0xE1, test::ExifPayload(test::MakerNoteTiff(
                                       {"NIKON", "D70", "0221", shortNote, false}))}}));
  // A note that can be read, in the same run, shows that the failure of the first picture does not
  // carry over to the next.
  folder_.Write("seiko.jpg",
                test::Jpeg({{0xE1, test::ExifPayload(test::MakerNoteTiff(test::SeikoNote()))}}));
  InfoOptions options{{folder_ / "short.jpg", folder_ / "seiko.jpg"}};
  options.makerNote = true;
  const Output text = RunInfo(options);
  EXPECT_NE(text.out.find("Maker: NIKON\nMaker note: not readable (read outside the buffer)\n"),
            std::string::npos)
      << text.out;
  // The search starts at the second picture's name, since the message of the first one stands
  // before it and is expected there.
  EXPECT_EQ(text.out.find("Maker note: not readable", text.out.find("seiko.jpg")),
            std::string::npos)
      << text.out;
  options.json = true;
  const nlohmann::json all = nlohmann::json::parse(RunInfo(options).out);
  EXPECT_EQ(all[0]["error"], nullptr);
  EXPECT_EQ(all[0]["maker"], "NIKON");
  EXPECT_TRUE(all[0]["maker_note"].empty());
  // The reason has a field of its own, apart from the file's error. The empty list alone would
  // look the same as a note without entries.
  EXPECT_EQ(all[0]["maker_note_error"], "read outside the buffer");
  EXPECT_EQ(all[1]["maker_note_error"], nullptr);
  EXPECT_FALSE(all[1]["maker_note"].empty());
}

// Opening a named pipe for reading waits for a writer; a socket cannot be opened; a device
// reads endlessly or not at all. None of them may hold up or end the run.
TEST_F(InfoCommandTest, FilesThatAreNotRegularAreRefusedAndTheRunGoesOn) {
#ifdef _WIN32
  // A device by its device path ("NUL.jpg" in a folder is a file's name like any other).
  const std::vector<std::string> specials = {"\\\\.\\NUL"};
#else
  const std::string pipe = folder_ / "pipe.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string socketPath = folder_ / "socket.jpg";
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its closing NUL must both fit into the address, so the length has to be smaller
  // than the array. The copy below takes one byte more than the length for that NUL.
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Binding is what creates the socket's file in the folder. Nobody has to listen on it for the
  // test.
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  const std::vector<std::string> specials = {pipe, socketPath, "/dev/null"};
#endif
  // Named after the special file in each run, so its output proves that the command went on.
  const std::string picture = Cp1252Picture();

  for (const std::string& special : specials) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(special + (json ? " (JSON)" : " (text)"));
      const Output result = RunInfo({{special, picture}, false, json});
      EXPECT_EQ(result.code, 1);
      // The whole of standard error is compared, so the refusal must be said once and nothing else
      // with it.
      EXPECT_EQ(result.err, "prefixnum: " + special + ": not a regular file\n");
      EXPECT_NE(result.out.find("caf\xC3\xA9.jpg"), std::string::npos) << result.out;
      if (json) {
        const nlohmann::json all = nlohmann::json::parse(result.out);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0]["file"], special);
        EXPECT_EQ(all[0]["error"], "not a regular file");
        EXPECT_EQ(all[1]["error"], nullptr);
      } else {
        // In text mode the refused file leaves no trace on standard output. In JSON it keeps its
        // object, so that the array still matches the arguments.
        EXPECT_EQ(result.out.find(special), std::string::npos) << result.out;
      }
    }
  }
#ifndef _WIN32
  ::close(socketFd);
#endif
}

// A comment that holds CR LF must not add lines to the summary: the text output shows the
// breaks as \r and \n, and the JSON summary has only the picture's own lines.
TEST_F(InfoCommandTest, CommentLineBreaksCannotForgeSummaryLines) {
  test::TiffBuilder tiff;
  // The picture has neither a date nor a flash tag, so a date or "Flash: Yes" in the output could
  // come from nowhere but the comment.
  tiff.Add(0, tiff.Ascii(0x010F, "Real")).Add(0, tiff.Ascii(0x0110, "Cam"));
  folder_.Write("forged.jpg",
                test::Jpeg({{0xE1, test::ExifPayload(tiff.Build())},
                            {0xFE, "Note: x\r\nPhoto Date: 1999:01:01 00:00:00\r\nFlash: Yes"}}));

  const Output text = RunInfo({{folder_ / "forged.jpg"}});
  EXPECT_NE(text.out.find("\nPhoto Date: \n"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("\nPhoto Date: 1999"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("\nFlash: Yes"), std::string::npos) << text.out;
  // The doubled backslashes stand for the two visible characters \r and \n in the output. The
  // comment thus stays on one line, again without its first six characters.
  EXPECT_NE(text.out.find("\nComments: x\\r\\nPhoto Date: 1999:01:01 00:00:00\\r\\nFlash: Yes\n"),
            std::string::npos)
      << text.out;

  const nlohmann::json all =
      nlohmann::json::parse(RunInfo({{folder_ / "forged.jpg"}, false, true}).out);
  const nlohmann::json& summary = all[0]["summary"];
  EXPECT_EQ(summary["Photo Date"], "");
  EXPECT_EQ(summary["Flash"], "No");
  EXPECT_EQ(summary["Make (Model)"], "Real (Cam)");
  EXPECT_FALSE(summary.contains("Comments"));
  // A forged line could add a key or replace the value of a real one. The count covers the first,
  // the values compared above cover the second.
  EXPECT_EQ(summary.size(), 7u) << summary;
  // The comment field keeps the real line breaks. JSON escapes them inside the string, so they
  // cannot be mistaken for structure there.
  EXPECT_EQ(all[0]["comment"], "Note: x\r\nPhoto Date: 1999:01:01 00:00:00\r\nFlash: Yes");
}

// Each summary line shows bytes from the picture or the tables as Windows-1252, whatever tag
// gave them; a number written with the locale's decimal separator is UTF-8 already.
TEST_F(InfoCommandTest, PictureBytesAreConvertedAndLocaleNumbersAreNot) {
  // One row puts one odd value into one tag under one locale and names the lines it must lead to.
  // Expected lines are written with ICU's Arabic separator and go through InLocale before they are
  // compared.
  struct Case {
    const char* name;
    const char* locale;
    std::function<void(test::TiffBuilder&)> add;
    const char* summaryLine;  // as in the text output
    const char* tagLine;      // "" when the row has no tag line to check
  };
  // Several rows store text in tags that normally hold numbers, such as "1/8" and a degree byte
  // for the exposure time. Such text is shown as it is, which lets a byte above 7F reach summary
  // lines that would otherwise show just digits.
  const std::vector<Case> cases = {
      {"make", "C", [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x010F, "M\xB0")); },
       "Make (Model): M\xC2\xB0 ()", "Make = M\xC2\xB0"},
      {"model", "C", [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x0110, "X\xB0")); },
       "Make (Model):  (X\xC2\xB0)", "Model = X\xC2\xB0"},
      {"date", "C", [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x0132, "2009:01:01 \xB0")); },
       "Photo Date: 2009:01:01 \xC2\xB0", "DateTime = 2009:01:01 \xC2\xB0"},
      {"exposure", "C", [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x829A, "1/8\xB0")); },
       "Exposure Time: 1/8\xC2\xB0", "ExposureTime = 1/8\xC2\xB0"},
      {"focal length", "C", [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x920A, "5\xB0")); },
       "Focal Length: 5\xC2\xB0", "FocalLength = 5\xC2\xB0"},
      {"35 mm focal length", "C", [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0xA405, "7\xB0")); },
       "Focal Length (35mm): 7\xC2\xB0", ""},
      {"f-number", "C", [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x829D, "F2\xB0")); },
       "FNumber: F2\xC2\xB0", "FNumber = F2\xC2\xB0"},
      {"ISO", "C", [](test::TiffBuilder& t) { t.Add(0, t.Ascii(0x8827, "100\xB0")); },
       "ISO: 100\xC2\xB0", "ISOSpeedRatings = 100\xC2\xB0"},
      {"comment", "C", [](test::TiffBuilder&) {}, "Comments: \xC2\xB0", ""},
      {"f-number under ar_EG", "ar_EG",
       [](test::TiffBuilder& t) { t.Add(0, t.Rational(0x829D, 14, 1)); },
       "FNumber: F14\xD9\xAB"
       "0",
       "FNumber = F14\xD9\xAB"
       "0"},
      {"focal length under ar_EG", "ar_EG",
       [](test::TiffBuilder& t) { t.Add(0, t.Rational(0x920A, 55, 2)); },
       "Focal Length: 27\xD9\xAB"
       "50 mm",
       "FocalLength = 27\xD9\xAB"
       "50 mm"},
      // A picture's own bytes that spell the locale's separator are still the picture's.
      {"title under ar_EG", "ar_EG",
       [](test::TiffBuilder& t) {
         // The title is stored in two-byte units: D9 00, AB 00 and a closing zero, 6 bytes in all.
         // As characters they are U+00D9 and U+00AB, whose low bytes together look like the
         // separator.
         t.Add(0, {0x9C9B, 1, 6, std::string("\xD9\0\xAB\0\0\0", 6)});
       },
       "Make (Model):  ()", "Title = \xC3\x99\xC2\xAB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedLocale locale(c.locale);
    test::TiffBuilder tiff;
    c.add(tiff);
    // The comment is the same in all rows, though just one row checks it. Of "first " and the
    // degree byte, the summary shows the degree sign alone, because the first six characters are
    // left out.
    folder_.Write("b0.jpg",
                  test::Jpeg({{0xE1, test::ExifPayload(tiff.Build())}, {0xFE, "first \xB0"}}));
    const Output text = RunInfo({{folder_ / "b0.jpg"}, true});
    const std::string summaryLine = InLocale(c.summaryLine);
    EXPECT_NE(text.out.find("\n" + summaryLine + "\n"), std::string::npos) << text.out;
    if (*c.tagLine != '\0') {
      EXPECT_NE(text.out.find("\n" + InLocale(c.tagLine) + "\n"), std::string::npos) << text.out;
    }
    const nlohmann::json all =
        nlohmann::json::parse(RunInfo({{folder_ / "b0.jpg"}, true, true}).out);
    const std::string line = summaryLine;
    // Splits the expected text line at its first colon and space into the key and the value of the
    // JSON summary. For the model row the key is "Make (Model)", and the value begins with a
    // space, since the make before it is empty.
    const std::size_t colon = line.find(": ");
    const std::string label = line.substr(0, colon);
    const std::string value = line.substr(colon + 2);
    if (label == "Comments") {
      EXPECT_EQ(all[0]["comment"], "first \xC2\xB0");
    } else {
      EXPECT_EQ(all[0]["summary"][label], value);
    }
  }
}

// On a terminal, control characters from a picture could move the cursor or retitle the
// window; they are shown as \xNN there, and go out unchanged elsewhere. A file name holding one
// is shown in the $'...' form everywhere.
TEST_F(InfoCommandTest, ControlCharactersAreEscapedOnATerminal) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows takes no control characters in file names";
#else
  test::TiffBuilder tiff;
  // Title is stored as UCS-2: "A", ESC, "]".
  tiff.Add(0, {0x9C9B, 1, 6, std::string("A\0\x1B\0]\0", 6)});
  tiff.Add(0, tiff.Ascii(0x010F, "Cam"));
  // ESC followed by [2J is the sequence that clears a terminal's screen.
  const std::string name = "esc\x1B[2J.jpg";
  folder_.Write(name,
                test::Jpeg({{0xE1, test::ExifPayload(tiff.Build())}, {0xFE, "first bad\x9D"}}));
  const std::string missing = folder_ / "gone\x1B.jpg";

  InfoOptions options{{folder_ / name, missing}, true};
  options.outIsTerminal = true;
  options.errIsTerminal = true;
  const Output shown = RunInfo(options);
  // A line feed is put before the output so that its very first line, the file name, can be found
  // by the same pattern as the others.
  for (const char* line :
       {"\nFile Name: $'esc\\x1b[2J.jpg'\n", "\nTitle = A\\x1b]\n", "\nComments: bad\\x9d\n"}) {
    EXPECT_NE(("\n" + shown.out).find(line), std::string::npos) << line << "\n" << shown.out;
  }
  EXPECT_EQ(shown.out.find('\x1B'), std::string::npos) << shown.out;
  // The message goes to the other stream, which has a terminal flag of its own. The quotes enclose
  // the whole path, not just the part with the control character.
  EXPECT_EQ(shown.err,
            "prefixnum: $'" + folder_.Path() + "/gone\\x1b.jpg': No such file or directory\n");

  const Output piped = RunInfo({{folder_ / name, missing}, true});
  EXPECT_NE(piped.out.find("File Name: $'esc\\x1b[2J.jpg'\n"), std::string::npos) << piped.out;
  EXPECT_NE(piped.out.find("Title = A\x1B]\n"), std::string::npos) << piped.out;
  // Windows-1252 has no character for 9D, and the byte becomes the control character U+009D, which
  // is C2 9D in UTF-8. It goes out like that here, while the terminal above got the visible text
  // \x9d.
  EXPECT_NE(piped.out.find("Comments: bad\xC2\x9D\n"), std::string::npos) << piped.out;
#endif
}

}  // namespace
}  // namespace pn::cli
