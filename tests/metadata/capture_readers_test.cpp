// The capture-time readers on real camera files and on containers built byte by byte.
#include "metadata/capture_readers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "metadata/capture_builder.h"
#include "metadata/capture_time.h"
#include "testsupport/native.h"
#include "testsupport/temp_folder.h"

namespace pn {
namespace {

using capture::ReadCaptureTimeFrom;
using capture::TMemoryBytes;
using platform::LocalDateTime;
using test::Be32;
using test::Box;
using test::ExifDateFields;
using test::FullBox;

// Berlin's rules as a POSIX zone, so the tests need no zone database.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// A zone without an offset, so the time in a movie header and the local time agree.
constexpr const char* kUtc = "UTC0";

// The setting is tied to a member's lifetime, so a test has to hold this object in a named local.
// A temporary would be destroyed at the end of its own statement, before the first read.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) : environment_{{"TZ", zone}} {}

 private:
  test::ScopedEnvironment environment_;
};

// Goes straight to the readers from memory, without a file or a name, so what is tested is the
// bytes alone.
std::optional<TCaptureTime> Read(const std::string& bytes, TVideoClock clock = TVideoClock::Utc) {
  TMemoryBytes source(bytes);
  return ReadCaptureTimeFrom(source, clock);
}

// Flattens the time, milliseconds, source and offset into one text, so that a single comparison
// covers them and a failure shows them together. An absent result becomes "none", and an empty
// offset adds nothing, not even a space.
std::string Describe(const std::optional<TCaptureTime>& time) {
  if (!time) {
    return "none";
  }
  const LocalDateTime& t = time->when;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  return std::string(text) + " " + time->source + (time->offset.empty() ? "" : " " + time->offset);
}

// PN_FIXTURES replaces the default root, which is relative to the working directory. The returned
// path ends in a slash, and callers append names directly.
std::string FixtureFolder() {
  const char* root = std::getenv("PN_FIXTURES");
  return std::string(root != nullptr ? root : "tests/fixtures") + "/raw/";
}

// "2005:08:03 18:59:18" and sub-seconds as Describe writes the time.
std::string Expected(const std::string& date, int milliseconds, const std::string& source,
                     const std::string& offset = "") {
  // Picks the date apart by column: year at 0, month at 5, day at 8 and the time from 11. The
  // separators are skipped, so colons in the date turn into the hyphens that Describe writes.
  char text[64];
  std::snprintf(text, sizeof text, "%s-%s-%s %s.%03d", date.substr(0, 4).c_str(),
                date.substr(5, 2).c_str(), date.substr(8, 2).c_str(), date.substr(11, 8).c_str(),
                milliseconds);
  return std::string(text) + " " + source + (offset.empty() ? "" : " " + offset);
}

// Compares the readers with a reference listing of the same camera files, read through
// ReadCaptureTime by path. A photo is expected to give its original time, a movie its header time,
// and a file with neither "none".
TEST(CaptureReaders, CameraFilesGiveTheReferenceTimes) {
  ScopedTimeZone zone(kUtc);
  std::ifstream in(FixtureFolder() + "reference.json");
  ASSERT_TRUE(in) << "reference.json";
  const nlohmann::json reference = nlohmann::json::parse(in);
  // Catches a listing that has lost entries, which the loop would otherwise pass without
  // complaint. Adding or removing a fixture means changing this number too.
  ASSERT_EQ(reference.size(), 7U);
  for (const auto& file : reference) {
    const std::string name = file["SourceFile"];
    std::string expected = "none";
    if (file.contains("ExifIFD:DateTimeOriginal")) {
      // The reference gives the sub-seconds as a number, whose digits are a fraction: 21 is
      // 210 ms.
      std::string digits = file.contains("ExifIFD:SubSecTimeOriginal")
                               ? std::to_string(file["ExifIFD:SubSecTimeOriginal"].get<int>())
                               : "0";
      // The resize pads on the right and also cuts: 5 becomes 500, 21 becomes 210 and 1234 becomes
      // 123. Padding on the left would give 21 ms instead of 210.
      digits.resize(3, '0');
      expected = Expected(file["ExifIFD:DateTimeOriginal"], std::stoi(digits), "DateTimeOriginal",
                          file.value("ExifIFD:OffsetTimeOriginal", ""));
    } else if (file.contains("QuickTime:CreateDate")) {
      // The reference shows the movie header's time as stored: UTC, here the local time too.
      expected = Expected(file["QuickTime:CreateDate"], 0, "mvhd");
    }
    EXPECT_EQ(Describe(ReadCaptureTime(FixtureFolder() + name)), expected) << name;
  }
}

// Files written by the tools that write such files (scripts/capture-fixtures), in Berlin.
TEST(CaptureReaders, ToolMadeFilesGiveTheTimesTheyWereGiven) {
  // Climbs out of raw/ into the folder beside it, so both sets follow the same PN_FIXTURES root.
  const std::string folder = FixtureFolder() + "../capture/";
  const char* camera = "2021-07-04 10:20:30.250 DateTimeOriginal +02:00";
  // The clock belongs to the case because one file can have two right answers: ffmpeg.mp4 appears
  // twice and differs only in how its header time is to be understood.
  struct Case {
    const char* name;
    TVideoClock clock;
    const char* expected;
  } cases[] = {
      {"camera.jpg", TVideoClock::Utc, camera},
      {"phone.heic", TVideoClock::Utc, camera},
      {"phone.avif", TVideoClock::Utc, camera},
      {"imagemagick.png", TVideoClock::Utc, camera},  // eXIf after the image data
      {"exiftool.png", TVideoClock::Utc, "2022-01-15 08:00:00.500 DateTimeOriginal"},
      {"exiv2.png", TVideoClock::Utc, "2022-01-15 09:00:00.125 DateTimeOriginal"},  // zTXt hex
      {"exiftool.tif", TVideoClock::Utc, "2022-02-03 04:05:06.000 DateTimeOriginal"},
      {"imagemagick.tif", TVideoClock::Utc, "none"},
      // 08:20:30 UTC in the movie header, summer time in Berlin.
      {"ffmpeg.mp4", TVideoClock::Utc, "2021-07-04 10:20:30.000 mvhd"},
      {"ffmpeg.mp4", TVideoClock::Local, "2021-07-04 08:20:30.000 mvhd"},
      // Apple's key wins over the movie header (08:20:30 UTC) and is not shifted.
      {"phone.mov", TVideoClock::Utc,
       "2021-01-10 09:20:30.000 com.apple.quicktime.creationdate +01:00"},
  };
  // Berlin rather than UTC, because under UTC an Exif time or Apple date shifted by mistake would
  // look the same as one left alone.
  PN_IN_TIME_ZONE(
      kBerlin, for (const Case& c
                    : cases) {
        EXPECT_EQ(Describe(ReadCaptureTime(folder + c.name, c.clock)), c.expected) << c.name;
      });
}

// The shift has to come from the zone's rules at the movie's own date, not from the offset in
// force when the test runs. Hence a summer and a winter date under the same zone, giving two hours
// and one hour.
TEST(CaptureReaders, MovieTimesAreMadeLocalByTheRulesOfTheirDate) {
  const std::string mov = FixtureFolder() + "QuickTime.mov";  // 2005-08-11 14:03:54 UTC
  // August is summer time in Berlin, so 14:03:54 UTC is expected as 16:03:54. With the Local clock
  // the stored time is taken as it is.
  PN_IN_TIME_ZONE(
      kBerlin, EXPECT_EQ(Describe(ReadCaptureTime(mov)), "2005-08-11 16:03:54.000 mvhd"); EXPECT_EQ(
          Describe(ReadCaptureTime(mov, TVideoClock::Local)), "2005-08-11 14:03:54.000 mvhd"));
  // 2082844800 is the number of seconds from 1904 to 1970, so each sum is a Unix time moved to the
  // movie epoch. 1705320000 is 2024-01-15 12:00 UTC; the sum 3788164800 still fits 32 bits. The
  // time for 2100 gives 6185289600, which does not, and so needs version 1. The case counted from
  // 1970 leaves the constant out: read from 1904, its value would fall in 1958.
  struct Case {
    const char* name;
    const char* zone;
    int version;
    std::uint64_t created;
    TVideoClock clock;
    const char* expected;
  } cases[] = {
      {"summer in Berlin", kBerlin, 0, 1719835200ULL + 2082844800, TVideoClock::Utc,
       "2024-07-01 14:00:00.000 mvhd"},
      {"winter in Berlin", kBerlin, 0, 1705320000ULL + 2082844800, TVideoClock::Utc,
       "2024-01-15 13:00:00.000 mvhd"},
      {"the same under UTC", kUtc, 0, 1705320000ULL + 2082844800, TVideoClock::Utc,
       "2024-01-15 12:00:00.000 mvhd"},
      {"a camera that stores local time", kBerlin, 0, 1705320000ULL + 2082844800,
       TVideoClock::Local, "2024-01-15 12:00:00.000 mvhd"},
      {"version 1: 64 bits", kUtc, 1, 1705320000ULL + 2082844800, TVideoClock::Utc,
       "2024-01-15 12:00:00.000 mvhd"},
      {"version 1 past 2040", kUtc, 1, 4102444800ULL + 2082844800, TVideoClock::Utc,
       "2100-01-01 00:00:00.000 mvhd"},
      {"counted from 1970", kUtc, 0, 1705320000ULL, TVideoClock::Utc,
       "2024-01-15 12:00:00.000 mvhd"},
      {"zero is no time", kUtc, 0, 0, TVideoClock::Utc, "none"},
      {"past year 9999", kUtc, 1, 0xFFFFFFFFFFFFFFFFULL, TVideoClock::Utc, "none"},
  };
  for (const Case& c : cases) {
    // The smallest movie for the purpose: ftyp, a moov with nothing but its header, and one byte
    // of media data.
    const std::string movie =
        test::Movie({Box("moov", test::MovieHeader(c.version, c.created)), Box("mdat", "x")});
    // The zone is set case by case, since the same stored number is expected to give 13:00 in
    // Berlin and 12:00 under UTC.
    PN_IN_TIME_ZONE(c.zone, EXPECT_EQ(Describe(Read(movie, c.clock)), c.expected) << c.name);
  }
}

TEST(CaptureReaders, MoviesPreferCanonsDatesThenApplesKeyThenTheMovieHeader) {
  // 12:00 UTC, which is 13:00 in Berlin. Canon's dates say 09:00 and 10:00 and Apple's key 11:00,
  // so the hour in a result tells which source was used.
  const std::string header = test::MovieHeader(0, 1705320000ULL + 2082844800);
  // Two separate TIFF streams, each with its own header: CMT1 has the DateTime of 09:00 and CMT2
  // the original time of 10:00, which is expected to win. The sub-seconds "07" are a fraction,
  // hence 70 ms. The length of 16 covers the box's identifier.
  const std::string canon = test::Box(
      "uuid", std::string("\x85\xc0\xb6\x87\x82\x0f\x11\xe0\x81\x11\xf4\xce\x46\x2b\x6a\x48", 16) +
                  Box("CMT1", test::DateTiff({.dateTime = "2024:01:15 09:00:00"})) +
                  Box("CMT2", test::DateTiff({.dateTimeOriginal = "2024:01:15 10:00:00",
                                              .subSecTimeOriginal = "07"})));
  // The offset is five and a half hours and Berlin's is one, so converting the time instead of
  // keeping it would show in the result.
  const std::string apple = test::AppleKeys("2024-01-15T11:00:00+0530");
  // Looks much like Apple's metadata, down to a valid date, but the handler is mdir and there is
  // no keys box, so the date must not be taken. The literal is split after \xA9 because the d and
  // a of "day" are hex digits and would become part of the escape.
  const std::string itunes =
      FullBox("meta", 0,
              FullBox("hdlr", 0, Be32(0) + "mdir" + std::string(13, '\0')) +
                  Box("ilst", Box("\xA9"
                                  "day",
                                  Box("data", Be32(1) + Be32(0) + "2024-01-15T11:00:00+0530"))));
  // Where two sources compete, the one expected to lose comes first in the file: Apple's meta
  // stands before Canon's uuid, and udta before moov's own meta. A reader that took the first date
  // it met would fail. The broken key has month 13, which must lead on to the header instead of to
  // no time at all.
  struct Case {
    const char* name;
    std::string movie;
    TVideoClock clock;
    const char* expected;
  } cases[] = {
      {"Canon's uuid", test::Movie({Box("moov", header + apple + canon)}), TVideoClock::Utc,
       "2024-01-15 10:00:00.070 DateTimeOriginal"},
      {"Apple's key: its wall-clock time, its offset shown",
       test::Movie({Box("moov", header + apple)}), TVideoClock::Utc,
       "2024-01-15 11:00:00.000 com.apple.quicktime.creationdate +05:30"},
      {"Apple's key whatever the video clock", test::Movie({Box("moov", header + apple)}),
       TVideoClock::Local, "2024-01-15 11:00:00.000 com.apple.quicktime.creationdate +05:30"},
      {"Apple's key with a fraction and Z",
       test::Movie({Box("moov", header + test::AppleKeys("2024-01-15T11:00:00.25Z"))}),
       TVideoClock::Utc, "2024-01-15 11:00:00.250 com.apple.quicktime.creationdate +00:00"},
      {"Apple's key in udta/meta, where ffmpeg and tag editors keep it",
       test::Movie(
           {Box("moov", header + Box("udta", test::AppleKeys("2024-01-15T11:00:00+0530", true)))}),
       TVideoClock::Utc, "2024-01-15 11:00:00.000 com.apple.quicktime.creationdate +05:30"},
      {"Apple's key in moov/meta before the one in udta/meta",
       test::Movie({Box(
           "moov", header + Box("udta", test::AppleKeys("2024-01-15T09:00:00Z", true)) + apple)}),
       TVideoClock::Utc, "2024-01-15 11:00:00.000 com.apple.quicktime.creationdate +05:30"},
      {"udta/meta of iTunes tags, as ffmpeg writes it by default: the header",
       test::Movie({Box("moov", header + Box("udta", itunes))}), TVideoClock::Utc,
       "2024-01-15 13:00:00.000 mvhd"},
      {"a broken Apple key falls back to the header",
       test::Movie({Box("moov", header + test::AppleKeys("2024-13-15T11:00:00+0530"))}),
       TVideoClock::Utc, "2024-01-15 13:00:00.000 mvhd"},
      {"moov after a 64-bit mdat",
       test::Movie({test::LargeBox("mdat", std::string(100, 'p')), Box("moov", header)}),
       TVideoClock::Utc, "2024-01-15 13:00:00.000 mvhd"},
      {"moov before an mdat of size 0 (to the end of the file)",
       test::Movie({Box("moov", header), test::OpenBox("mdat", std::string(100, 'p'))}),
       TVideoClock::Utc, "2024-01-15 13:00:00.000 mvhd"},
      {"a trak is stepped over",
       test::Movie(
           {Box("moov", Box("trak", FullBox("tkhd", 0, std::string(80, '\xFF'))) + header)}),
       TVideoClock::Utc, "2024-01-15 13:00:00.000 mvhd"},
      {"a QuickTime file without ftyp", Box("moov", header) + Box("mdat", "x"), TVideoClock::Utc,
       "2024-01-15 13:00:00.000 mvhd"},
  };
  // One zone serves the whole table, so the header time is 13:00 wherever a case falls back to it.
  PN_IN_TIME_ZONE(
      kBerlin,
      for (const Case& c
           : cases) { EXPECT_EQ(Describe(Read(c.movie, c.clock)), c.expected) << c.name; });
}

// The expected order is DateTimeOriginal, then CreateDate, then DateTime, and each goes with its
// own sub-second field: SubSecTimeOriginal, SubSecTimeDigitized and SubSecTime. A date that is
// blank, zero or impossible passes the turn to the next one.
TEST(CaptureReaders, TheKeyTakesTheFirstValidDateWithItsOwnSubSeconds) {
  // The fields of a case carry different dates and sub-seconds, so the result shows which pair was
  // used. Among the impossible dates, 2019 has no 29 February, and 2020 has one but no hour 24.
  struct Case {
    const char* name;
    ExifDateFields dates;
    const char* expected;
  } cases[] = {
      {"original with its sub-seconds",
       {.dateTimeOriginal = "2020:05:06 07:08:09",
        .createDate = "2021:01:01 00:00:00",
        .dateTime = "2022:01:01 00:00:00",
        .subSecTimeOriginal = "5",
        .subSecTimeDigitized = "9",
        .subSecTime = "8"},
       "2020-05-06 07:08:09.500 DateTimeOriginal"},
      {"sub-seconds are a fraction: 12 is 120 ms",
       {.dateTimeOriginal = "2020:05:06 07:08:09", .subSecTimeOriginal = "12"},
       "2020-05-06 07:08:09.120 DateTimeOriginal"},
      {"more than three digits are cut",
       {.dateTimeOriginal = "2020:05:06 07:08:09", .subSecTimeOriginal = "987654"},
       "2020-05-06 07:08:09.987 DateTimeOriginal"},
      {"padded with spaces",
       {.dateTimeOriginal = "2020:05:06 07:08:09", .subSecTimeOriginal = "04  "},
       "2020-05-06 07:08:09.040 DateTimeOriginal"},
      {"malformed sub-seconds count as none",
       {.dateTimeOriginal = "2020:05:06 07:08:09", .subSecTimeOriginal = "1a"},
       "2020-05-06 07:08:09.000 DateTimeOriginal"},
      {"another field's sub-seconds are not borrowed",
       {.dateTimeOriginal = "2020:05:06 07:08:09", .subSecTime = "5"},
       "2020-05-06 07:08:09.000 DateTimeOriginal"},
      {"no original: CreateDate with SubSecTimeDigitized",
       {.createDate = "2021:02:03 04:05:06",
        .dateTime = "2022:01:01 00:00:00",
        .subSecTimeOriginal = "1",
        .subSecTimeDigitized = "25"},
       "2021-02-03 04:05:06.250 CreateDate"},
      {"zeros and blanks are no date",
       {.dateTimeOriginal = "0000:00:00 00:00:00",
        .createDate = "    :  :     :  :  ",
        .dateTime = "2022:03:04 05:06:07",
        .subSecTime = "3"},
       "2022-03-04 05:06:07.300 DateTime"},
      {"an impossible date is no date",
       {.dateTimeOriginal = "2019:02:29 10:00:00",
        .createDate = "2020:02:29 24:00:00",
        .dateTime = "2020:02:29 23:59:59"},
       "2020-02-29 23:59:59.000 DateTime"},
      {"the offset is shown, the time stays as written",
       {.dateTimeOriginal = "2020:05:06 07:08:09", .offsetTimeOriginal = "+02:00"},
       "2020-05-06 07:08:09.000 DateTimeOriginal +02:00"},
      {"a malformed offset is not shown",
       {.dateTimeOriginal = "2020:05:06 07:08:09", .offsetTimeOriginal = "02:00"},
       "2020-05-06 07:08:09.000 DateTimeOriginal"},
      {"nothing usable", {.dateTimeOriginal = "2020:05:06", .dateTime = ""}, "none"},
  };
  for (const Case& c : cases) {
    // DateJpeg uses the default layout, so the whole table runs through the APP1 section and a
    // little-endian TIFF stream.
    EXPECT_EQ(Describe(Read(test::DateJpeg(c.dates))), c.expected) << c.name;
  }
  // As fractions, 5 is 500 ms and 12 is 120 ms. Read as whole numbers they would sort the other
  // way round, which is what the comparison of the keys rules out.
  const auto five =
      Read(test::DateJpeg({.dateTimeOriginal = "2020:05:06 07:08:09", .subSecTimeOriginal = "5"}));
  const auto twelve =
      Read(test::DateJpeg({.dateTimeOriginal = "2020:05:06 07:08:09", .subSecTimeOriginal = "12"}));
  // Both values are dereferenced next, so the test has to stop here if either is missing.
  ASSERT_TRUE(five && twelve);
  EXPECT_GT(CaptureSortKey(five->when), CaptureSortKey(twelve->when));
}

TEST(CaptureReaders, TiffFamilyFindsIfd0WhereTheHeaderSays) {
  // DateTime is a day later than the original time, so a reader that settled for it would give a
  // visibly different result.
  const ExifDateFields dates{.dateTimeOriginal = "2019:04:05 06:07:08",
                             .dateTime = "2019:04:06 00:00:00"};
  const char* taken = "2019-04-05 06:07:08.000 DateTimeOriginal";
  // Dated 2018, unlike both dates of the TIFF stream, so the result shows whether it came from the
  // preview.
  const std::string preview = test::DateJpeg({.dateTimeOriginal = "2018:01:02 03:04:05"});
  // Cases differ in the number behind the byte order and in where IFD0 starts. Where afterHeader
  // is given, it lies between the header and IFD0, so reading a directory straight after the
  // header would meet those bytes instead.
  struct Case {
    const char* name;
    test::DateTiffLayout layout;
    const char* expected;
  } cases[] = {
      {"TIFF, little-endian", {}, taken},
      {"TIFF, big-endian", {.bigEndian = true}, taken},
      {"ORF IIRO", {.magic = "RO"}, taken},
      {"ORF MMOR", {.bigEndian = true, .magic = "OR"}, taken},
      {"ORF IIRS", {.magic = "RS"}, taken},
      {"RW2: IFD0 at 24", {.magic = std::string("U\0", 2), .ifd0At = 24}, taken},
      {"CR2: IFD0 at 16 behind CR",
       {.ifd0At = 16, .afterHeader = std::string("CR\2\0\0\0\0\0", 8)},
       taken},
      {"IFD0 behind the pixels",
       {.ifd0At = 20008, .afterHeader = std::string(20000, '\x7F')},
       taken},
      {"IIQ: IFD0 at 0x0A08",
       {.ifd0At = 0x0A08, .afterHeader = "IIII" + std::string(8, '\1')},
       taken},
      {"DNG and NEF keep dates in IFD0 and the Exif IFD alike", {.exifIfd = false}, taken},
      {"RW2 without an Exif IFD: the original time of its JPEG",
       {.magic = std::string("U\0", 2), .ifd0At = 24, .exifIfd = false, .previewJpeg = preview},
       "2018-01-02 03:04:05.000 DateTimeOriginal"},
      {"not a TIFF number", {.magic = std::string("+\0", 2)}, "none"},
      {"IFD0 past the end", {.ifd0At = 0x7FFFFFF0}, "none"},
  };
  for (const Case& c : cases) {
    // With a preview, the TIFF stream itself gets DateTime alone. The original time can then come
    // only from the embedded JPEG, and it is expected to win over the DateTime in IFD0.
    const ExifDateFields fields =
        c.layout.previewJpeg.empty() ? dates : ExifDateFields{.dateTime = dates.dateTime};
    std::string bytes;
    // DateTiff pads up to ifd0At, which would mean a string of almost 2 GiB. So a normal stream is
    // built and its offset patched: the little-endian bytes 08 00 00 00 become F0 00 00 7F, which
    // is 0x7F0000F0 and far past the end.
    if (c.layout.ifd0At == 0x7FFFFFF0) {
      bytes = test::DateTiff(fields);
      bytes[4] = '\xF0';
      bytes[7] = '\x7F';
    } else {
      bytes = test::DateTiff(fields, c.layout);
    }
    EXPECT_EQ(Describe(Read(bytes)), c.expected) << c.name;
  }
}

// Damages one sound stream in three places that a directory walk depends on: the entry count, the
// pointer to the next directory and the range of a value. Each has to end in no time rather than
// in a partial date.
TEST(CaptureReaders, TiffWalkStaysInsideTheStream) {
  // The offsets below rely on this layout: header at 0, IFD0 at 8 with the pointer as its single
  // entry, the Exif directory at 26 and the 20-byte date at 44, for 64 bytes in all.
  std::string tiff = test::DateTiff({.dateTimeOriginal = "2019:04:05 06:07:08"});
  // In IFD0 the count is at 8. The pointer's value is at 18, behind the 2-byte count and the
  // entry's tag, type and element count of 8 bytes. Cutting 10 bytes leaves half of the date.
  struct Case {
    const char* name;
    std::size_t at;     // byte to overwrite
    std::string bytes;  // with these
    std::size_t cutTo;  // then keep this many bytes (0: all)
  } cases[] = {
      {"an entry count beyond the stream", 8, std::string("\xFF\xFF", 2), 0},
      {"the Exif IFD pointer past the end", 8 + 2 + 8, std::string("\xF0\xFF\xFF\x7F", 4), 0},
      {"the date's value cut off", 0, "", tiff.size() - 10},
  };
  for (const Case& c : cases) {
    std::string bytes = tiff;
    // As many bytes go out as come in, so later offsets stay put. The cut case replaces nothing
    // with nothing here and changes the stream at the resize below.
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    if (c.cutTo != 0) {
      bytes.resize(c.cutTo);
    }
    EXPECT_EQ(Describe(Read(bytes)), "none") << c.name;
  }
}

// The same dates are stored under different iloc versions, field widths and item prefixes, and the
// expected text is the same throughout. What varies is the path to the item, never what it holds.
TEST(CaptureReaders, HeifFindsTheExifItemThroughItsLocations) {
  const ExifDateFields dates{.dateTimeOriginal = "2023:08:09 10:11:12",
                             .subSecTimeOriginal = "345",
                             .offsetTimeOriginal = "-04:00"};
  const char* taken = "2023-08-09 10:11:12.345 DateTimeOriginal -04:00";
  // In the case without length fields, the Exif item is the last thing in the file, so reading to
  // the end gives exactly that item. In the decoy case the first Exif item is dated 1999, and the
  // cdsc reference to the picture is what marks the second as the right one.
  struct Case {
    const char* name;
    test::HeifLayout layout;
  } cases[] = {
      {"iloc v0, an offset to the TIFF header", {}},
      {"a bare TIFF header", {.exifPrefix = "tiff"}},
      {"Exif and two NULs first", {.exifPrefix = "exif"}},
      {"iloc v1, 8-byte offsets and lengths", {.ilocVersion = 1, .offsetSize = 8, .lengthSize = 8}},
      {"iloc v2 with a base offset", {.ilocVersion = 2, .baseOffsetSize = 8}},
      {"iloc v1 with a 4-byte base offset", {.ilocVersion = 1, .baseOffsetSize = 4}},
      {"iloc v1 in idat", {.ilocVersion = 1, .inIdat = true}},
      {"iloc v2 in idat", {.ilocVersion = 2, .inIdat = true}},
      {"three extents", {.extents = 3}},
      {"length 0: the rest of the file", {.lengthSize = 0}},
      {"the item that describes the picture, not the first",
       {.ilocVersion = 1, .decoyFirst = true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Read(test::Heif(dates, c.layout))), taken) << c.name;
  }
}

TEST(CaptureReaders, BoxesStayInsideTheirParentsAndTheFile) {
  ScopedTimeZone zone(kUtc);
  const std::string header = test::MovieHeader(0, 1705320000ULL + 2082844800);
  const std::string heif = test::Heif({.dateTimeOriginal = "2023:08:09 10:11:12"});
  // find lands on the type, and the box begins four bytes earlier with its size.
  const std::size_t metaAt = heif.find("meta") - 4;
  // A meta inside the meta box is not the file's meta.
  const std::string nestedMeta =
      Box("ftyp", "heic" + Be32(0) + "mif1") +
      FullBox("meta", 0, FullBox("hdlr", 0, std::string(20, '\0')) + heif.substr(metaAt));
  std::string countBeyond =
      test::Movie({Box("moov", header + test::AppleKeys("2024-01-15T11:00:00Z"))});
  // Points at the type of the keys box. Its count lies 8 bytes on, behind the type and the version
  // and flags, and goes from 2 to 1000 while the box keeps its size.
  const std::size_t keysAt = countBeyond.find("keys");
  countBeyond.replace(keysAt + 8, 4, Be32(1000));
  // Counts that claim more entries than their box holds: the entries there are still read.
  const auto countOf = [&heif](const char* box, std::size_t at) {
    std::string bytes = heif;
    // at counts from the box's type. In iinf the count follows type, version and flags, at 8; in
    // iloc two bytes of field widths come in between, so it is at 10. Both counts become 65,535.
    bytes.replace(bytes.find(box) + at, 2, std::string(2, '\xFF'));
    return bytes;
  };
  // Sizes lie in both directions. The moov past the end claims 100 bytes more than its content,
  // though only its own 8-byte header accounts for part of that. The mvhd claims 200 bytes inside
  // a parent that holds 108. A 64-bit size of 8 is less than the 16-byte header it belongs to, and
  // a size of 4 less than an ordinary header of 8.
  struct Case {
    const char* name;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"an item count beyond iinf", countOf("iinf", 8), "2023-08-09 10:11:12.000 DateTimeOriginal"},
      {"an item count beyond iloc", countOf("iloc", 10),
       "2023-08-09 10:11:12.000 DateTimeOriginal"},
      {"moov past the end of the file",
       test::Movie({Be32(static_cast<std::uint32_t>(header.size() + 100)) + "moov" + header}),
       "none"},
      {"a child past its parent", test::Movie({Box("moov", Be32(200) + "mvhd" + header.substr(8))}),
       "none"},
      {"a 64-bit size past the end",
       test::Movie({Be32(1) + "mdat" + test::Be64(1ULL << 62), Box("moov", header)}), "none"},
      {"a 64-bit size below its header", test::Movie({Be32(1) + "moov" + test::Be64(8) + header}),
       "none"},
      {"a size below the header", test::Movie({Be32(4) + "moov" + header}), "none"},
      {"a nested meta", nestedMeta, "none"},
      {"a key count beyond the box", countBeyond,
       "2024-01-15 11:00:00.000 com.apple.quicktime.creationdate +00:00"},
      {"an Exif item past the end", heif.substr(0, heif.size() - 40), "none"},
      {"only the header of an ftyp", heif.substr(0, 12), "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Read(c.bytes)), c.expected) << c.name;
  }
}

TEST(CaptureReaders, PngKeepsExifInAChunkOrAsHexInText) {
  // Big-endian, unlike the JPEG cases, so the byte order has to be taken from the stream.
  const std::string tiff = test::DateTiff(
      {.dateTimeOriginal = "2021:06:07 08:09:10", .subSecTimeOriginal = "6"}, {.bigEndian = true});
  const std::string exif = std::string("Exif\0\0", 6) + tiff;
  const std::string idat = test::PngChunk("IDAT", test::Deflate(std::string(64, '\0')));
  // Made from the form with the Exif prefix, so a reader must undo the hex and then still find the
  // TIFF header behind six bytes.
  const std::string profile = test::RawProfile(exif);
  const char* taken = "2021-06-07 08:09:10.600 DateTimeOriginal";
  // The literals hold NULs, so their lengths are given. "Raw profile type exif" is 21 characters:
  // 22 adds the closing NUL of the keyword, and 23 also the compression method of zTXt. The 26 of
  // iTXt covers the keyword with its NUL, the compression flag 1, the method 0, and an empty
  // language and translated keyword.
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    const char* expected;
  } cases[] = {
      {"eXIf before the image data", {test::PngChunk("eXIf", tiff), idat}, taken},
      {"eXIf after it", {idat, test::PngChunk("eXIf", tiff)}, taken},
      {"eXIf behind Exif and two NULs", {idat, test::PngChunk("eXIf", exif)}, taken},
      {"a raw profile in tEXt",
       {test::PngChunk("tEXt", std::string("Raw profile type exif\0", 22) + profile), idat},
       taken},
      {"a raw profile in zTXt",
       {idat, test::PngChunk(
                  "zTXt", std::string("Raw profile type exif\0\0", 23) + test::Deflate(profile))},
       taken},
      {"an APP1 profile in compressed iTXt",
       {test::PngChunk("iTXt",
                       std::string("Raw profile type APP1\0\1\0\0\0", 26) + test::Deflate(profile)),
        idat},
       taken},
      {"eXIf wins over text",
       {test::PngChunk("tEXt", std::string("Raw profile type exif\0", 22) +
                                   test::RawProfile(test::DateTiff(
                                       {.dateTimeOriginal = "2000:01:01 00:00:00"}))),
        idat, test::PngChunk("eXIf", tiff)},
       taken},
      {"other text", {test::PngChunk("tEXt", std::string("Comment\0hello", 13)), idat}, "none"},
      {"damaged zlib",
       {test::PngChunk("zTXt", std::string("Raw profile type exif\0\0", 23) + "garbage")},
       "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Read(test::Png(c.chunks))), c.expected) << c.name;
  }
  // A chunk that claims more than the file holds ends the walk.
  std::string cut = test::Png({idat, test::PngChunk("eXIf", tiff)});
  // IEND accounts for 12 of the 30 bytes. The other 18 come off the eXIf chunk: its CRC and the
  // last 14 bytes of its data.
  cut.resize(cut.size() - 30);
  EXPECT_EQ(Describe(Read(cut)), "none");
}

// Writes a file of size bytes (sparse where nothing is written): head at 0, tail at the end.
void WriteSparse(const std::string& path, const std::string& head, const std::string& tail,
                 std::uint64_t size) {
  {
    // The inner scope closes the stream, and so flushes head, before the file is resized.
    std::ofstream out(path, std::ios::binary);
    out << head;
  }
  // Growing the file leaves a hole that reads as zeros. The size must cover head and tail
  // together, or the head would be cut.
  std::filesystem::resize_file(path, size - tail.size());
  // Append mode keeps what is there and writes behind the hole; opening without it would empty the
  // file.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << tail;
}

// Returns the byte count of one complete read and hands the result back through time, so that the
// cost and the answer come from the same pass.
std::int64_t BytesReadFor(const std::string& path, std::optional<TCaptureTime>& time) {
  std::unique_ptr<platform::ReadableFile> file;
  EXPECT_EQ(platform::Files().OpenForReading(path, file), 0) << path;
  // The source takes over the open file, so file is empty from here on.
  capture::TFileBytes source(std::move(file));
  // The Local clock leaves a movie's time as stored. The expected 12:00 then holds in whatever
  // zone the test runs.
  time = ReadCaptureTimeFrom(source, TVideoClock::Local);
  return source.BytesRead();
}

// Writes the same three containers at 25 and 250 MiB, with the capture time at the far end, and
// demands the same number of bytes read for both sizes. A reader that ran through the media data
// would need about ten times as many for the larger file.
TEST(CaptureReaders, BigFilesCostNoMoreReadingThanSmallOnes) {
  test::TempFolder folder;
  const std::string header = test::MovieHeader(0, 1705320000ULL + 2082844800);
  const std::string ftyp = Box("ftyp", "qt  " + Be32(0) + "qt  ");
  const std::string moov = Box("moov", header);
  const ExifDateFields dates{.dateTimeOriginal = "2019:04:05 06:07:08"};
  const std::string png = test::Png({});
  // The 12 bytes are the length, type and CRC of the empty IEND chunk, which pngTail puts back at
  // the end.
  const std::string pngHead = png.substr(0, png.size() - 12);  // without IEND
  const std::string pngTail =
      test::PngChunk("eXIf", test::DateTiff(dates)) + png.substr(pngHead.size());
  for (const std::uint64_t megabytes : {25ULL, 250ULL}) {
    const std::uint64_t size = megabytes << 20;
    const std::string suffix = std::to_string(megabytes);
    // A movie whose moov comes last, behind a 64-bit mdat.
    const std::uint64_t mdatSize = size - ftyp.size() - moov.size();
    // The 64-bit size counts mdat's own 16-byte header, which is written here as the end of the
    // head. mdatSize is therefore what ftyp and moov leave of the file, and moov starts right
    // where mdat ends.
    WriteSparse(folder / ("clip" + suffix + ".mov"), ftyp + Be32(1) + "mdat" + test::Be64(mdatSize),
                moov, size);
    // A TIFF whose IFD0 comes last, behind the pixels.
    test::DateTiffLayout layout{.ifd0At = 0};
    // The length of the directories does not depend on where they stand, so they are measured with
    // an offset of 0. They are then built a second time, because the offsets inside them have to
    // match the final place.
    layout.ifd0At =
        static_cast<std::uint32_t>(size - test::DateTiffDirectories(dates, layout).size());
    const std::string tiffTail = test::DateTiffDirectories(dates, layout);
    WriteSparse(folder / ("raw" + suffix + ".tif"), test::DateTiffHeader(layout), tiffTail, size);
    // A PNG whose eXIf comes behind one big IDAT, as ImageMagick writes it.
    const std::string idatTail = Be32(0) + pngTail;  // the IDAT's CRC, then the chunks after
    // The 8 is the IDAT's length and type. Its CRC is the first part of idatTail and so already
    // taken off, as it must not count as data.
    const std::uint64_t idatSize = size - pngHead.size() - 8 - idatTail.size();
    WriteSparse(folder / ("picture" + suffix + ".png"),
                pngHead + Be32(static_cast<std::uint32_t>(idatSize)) + "IDAT", idatTail, size);
  }
  // Behind a large IDAT, an eXIf is taken only with its CRC: else the name could be pixels.
  std::string badTail = Be32(0) + pngTail;
  // The 12 bytes of IEND follow the chunk, which makes the thirteenth byte from the end the last
  // of its CRC. Flipping one bit leaves the dates themselves intact, so only the CRC can be the
  // reason for the result.
  badTail[badTail.size() - 13] ^= 1;  // the last byte of the eXIf chunk's CRC
  WriteSparse(
      folder / "badcrc.png",
      pngHead + Be32(static_cast<std::uint32_t>((8 << 20) - pngHead.size() - 8 - badTail.size())) +
          "IDAT",
      badTail, 8 << 20);
  EXPECT_EQ(Describe(ReadCaptureTime(folder / "badcrc.png")), "none");
  // mostBytes is a ceiling in terms of the source's own kHead, not an exact figure, with 4,096
  // bytes to spare for headers and directories. The PNG is allowed another 256 KiB.
  const struct {
    const char* name;
    const char* extension;
    const char* expected;
    std::int64_t mostBytes;
  } cases[] = {
      {"clip", ".mov", "2024-01-15 12:00:00.000 mvhd", capture::TFileBytes::kHead + 4096},
      {"raw", ".tif", "2019-04-05 06:07:08.000 DateTimeOriginal",
       capture::TFileBytes::kHead + 4096},
      {"picture", ".png", "2019-04-05 06:07:08.000 DateTimeOriginal",
       capture::TFileBytes::kHead + 256 * 1024 + 4096},
  };
  for (const auto& c : cases) {
    std::optional<TCaptureTime> small;
    std::optional<TCaptureTime> big;
    const std::int64_t smallBytes =
        BytesReadFor(folder / (c.name + std::string("25") + c.extension), small);
    const std::int64_t bigBytes =
        BytesReadFor(folder / (c.name + std::string("250") + c.extension), big);
    // Equality is the real demand, because a ceiling alone would still let the cost grow with the
    // file.
    EXPECT_EQ(smallBytes, bigBytes) << c.name;
    EXPECT_LE(bigBytes, c.mostBytes) << c.name;
    EXPECT_EQ(Describe(small), c.expected) << c.name;
    EXPECT_EQ(Describe(big), c.expected) << c.name;
  }
}

// Counts what a reader asks of the bytes and the work it reports doing on them.
class CountingBytes final : public capture::TByteSource {
 public:
  explicit CountingBytes(const std::string& bytes) : bytes_(bytes) {}
  std::int64_t Size() const override { return bytes_.Size(); }
  bool Read(std::int64_t offset, std::int64_t count, std::string& out) override {
    // Counted before the call is passed on, so a read that fails counts as well.
    ++reads;
    return bytes_.Read(offset, count, out);
  }
  // The conditional picks which counter to add to. Work of any kind other than Extent goes to
  // crcBytes, so a further kind of work would need a branch of its own.
  void Count(capture::TWork work, std::int64_t amount) override {
    (work == capture::TWork::Extent ? extents : crcBytes) += amount;
  }

  std::int64_t reads = 0;
  std::int64_t extents = 0;
  std::int64_t crcBytes = 0;

 private:
  TMemoryBytes bytes_;
};

// Crafted files beside real ones of their size: none costs more reads, extents walked or CRC
// bytes than a real one.
TEST(CaptureReaders, CraftedContainersCostNoMoreThanRealOnes) {
  ScopedTimeZone zone(kUtc);
  const ExifDateFields dates{.dateTimeOriginal = "2019:04:05 06:07:08"};
  const char* taken = "2019-04-05 06:07:08.000 DateTimeOriginal";
  const std::string tiff = test::DateTiff(dates, {.bigEndian = true});
  const std::string movieHeader = test::MovieHeader(0, 1705320000ULL + 2082844800);
  const std::size_t fourMiB = 4 << 20;
  // Equals the stretch of eXIf headers in the crafted PNG, and serves as the ceiling for the CRC
  // bytes spent on it.
  const std::size_t tail = 256 << 10;
  const std::string realHeif = test::Heif(dates, {.extents = 3});
  const std::string realPng =
      test::Png({test::PngChunk("IDAT", std::string(fourMiB, 'p')), test::PngChunk("eXIf", tiff)});
  // libpng writes the image data in chunks of 8 KiB: as many as stay under 4 MiB in all.
  const std::string idat = test::PngChunk("IDAT", std::string(8192, 'p'));
  // A chunk is 8,192 + 12 = 8,204 bytes, and 4 MiB holds 511 of them. Leaving one out, for 510,
  // makes room for the signature, IHDR, eXIf and IEND below the 4 MiB mark.
  std::vector<std::string> idats(fourMiB / idat.size() - 1, idat);
  idats.push_back(test::PngChunk("eXIf", tiff));
  // The ceilings are far below what the files claim. 4,096 items of 65,535 extents are over 268
  // million, and 1,024 items of 512 boxes over half a million. Checking each of the 32,768 eXIf
  // headers to the end of the file would run a CRC over about 4 GiB. Item 9999 has no entry in
  // iloc, so no extent may be walked for it, while item 4096 has one and is allowed 32.
  struct Case {
    const char* name;
    std::string bytes;
    const char* expected;
    std::int64_t mostReads;
    std::int64_t mostExtents;
    std::int64_t mostCrcBytes;
  } cases[] = {
      {"HEIF: an Exif item in three extents", realHeif, taken, 16, 3, 0},
      {"HEIF: 4,096 items of 65,535 extents 0 bytes wide",
       test::HeifOfEmptyExtents(4096, 65535, 9999), "none", 16, 0, 0},
      {"HEIF: the Exif item one of them", test::HeifOfEmptyExtents(4096, 65535, 4096), "none", 16,
       32, 0},
      {"MOV: Apple's keys",
       test::Movie({Box("moov", movieHeader + test::AppleKeys("2024-01-15T11:00:00Z"))}),
       "2024-01-15 11:00:00.000 com.apple.quicktime.creationdate +00:00", 16, 0, 0},
      {"MOV: 1,024 items under the key's index, each of 512 empty boxes",
       test::Movie({Box("moov", movieHeader + test::AppleKeysOfEmptyValues(1024, 512))}),
       "2024-01-15 12:00:00.000 mvhd", 16, 0, 0},
      {"PNG of 4.25 MiB: eXIf behind one IDAT", realPng, taken, 8, 0,
       static_cast<std::int64_t>(tiff.size() + 4)},
      {"PNG of 4.25 MiB: an eXIf header every 8 bytes of the last 256 KiB",
       test::PngOfExifNames(fourMiB + tail, tail), "none", 8, 0, static_cast<std::int64_t>(tail)},
      {"PNG under 4 MiB: 8 KiB IDATs, then eXIf", test::Png(idats), taken,
       fourMiB / capture::TPieceBytes::kPiece + 4, 0, 0},
      {"PNG under 4 MiB: empty chunks", test::PngOfEmptyChunks(fourMiB - 1), "none",
       fourMiB / capture::TPieceBytes::kPiece + 4, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh source for each case, since the counters are never reset.
    CountingBytes source(c.bytes);
    EXPECT_EQ(Describe(ReadCaptureTimeFrom(source, TVideoClock::Utc)), c.expected) << c.name;
    EXPECT_LE(source.reads, c.mostReads) << c.name;
    EXPECT_LE(source.extents, c.mostExtents) << c.name;
    EXPECT_LE(source.crcBytes, c.mostCrcBytes) << c.name;
  }
  // The counts are of work done: the real files report theirs.
  CountingBytes heif(realHeif);
  CountingBytes png(realPng);
  ReadCaptureTimeFrom(heif, TVideoClock::Utc);
  ReadCaptureTimeFrom(png, TVideoClock::Utc);
  EXPECT_EQ(heif.extents, 3);
  // The CRC runs over the chunk's type as well as its data, hence the 4.
  EXPECT_EQ(png.crcBytes, static_cast<std::int64_t>(tiff.size() + 4));
}

// The names contradict the content on purpose: HEIF bytes are called .jpg and JPEG bytes .heic.
// Going by the extension would pick the wrong reader for both.
TEST(CaptureReaders, FirstBytesNotNamesPickTheReader) {
  test::TempFolder folder;
  folder.Write("heif.jpg", test::Heif({.dateTimeOriginal = "2023:08:09 10:11:12"}));
  folder.Write("jpeg.heic", test::DateJpeg({.dateTimeOriginal = "2022:01:02 03:04:05"}));
  folder.Write("text.jpg", "not a picture at all");
  folder.Write("empty.mov", "");
  std::filesystem::create_directory(folder / "folder.jpg");
  EXPECT_EQ(Describe(ReadCaptureTime(folder / "heif.jpg")),
            "2023-08-09 10:11:12.000 DateTimeOriginal");
  EXPECT_EQ(Describe(ReadCaptureTime(folder / "jpeg.heic")),
            "2022-01-02 03:04:05.000 DateTimeOriginal");
  // Covers unknown content, an empty file, a directory with a picture's name and a path that was
  // never created. Each is expected to give no time, like a picture without a date.
  for (const char* name : {"text.jpg", "empty.mov", "folder.jpg", "missing.jpg"}) {
    EXPECT_EQ(Describe(ReadCaptureTime(folder / name)), "none") << name;
  }
}

}  // namespace
}  // namespace pn
