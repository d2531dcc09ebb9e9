#include "metadata/exif.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "metadata/picture_builder.h"
#include "metadata/picture_cache.h"
#include "metadata/picture_facts.h"
#include "platform/files.h"
#include "testsupport/native.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn {
namespace {

using test::ExifPayload;
using test::Jpeg;
using test::TiffBuilder;
using test::TiffEntry;

// The byte behind 0xFF that starts a JPEG section. APP1 carries EXIF but can also carry XMP, APP13
// carries IPTC, DQT is a quantisation table and COM a comment.
constexpr int kApp0 = 0xE0;
constexpr int kApp1 = 0xE1;
constexpr int kApp2 = 0xE2;
constexpr int kApp13 = 0xED;
constexpr int kDqt = 0xDB;
constexpr int kCom = 0xFE;

// The bytes may be a temporary: callers look at the result after the picture string is gone. The
// reader must stay alive as long as its Exif is used, since that views the reader's own section.
std::unique_ptr<TimgData> LoadJpeg(const std::string& bytes, bool* ok = nullptr) {
  auto reader = std::make_unique<TimgData>(255);
  const bool loaded = reader->LoadBytes(bytes, TPictureKind::Jpeg);
  if (ok != nullptr) {
    *ok = loaded;
  }
  return reader;
}

// EXIF data of a camera: make and model in IFD0, the picture date in the EXIF directory.
std::string CameraExif(const std::string& make, const std::string& model) {
  TiffBuilder tiff;
  // The number returned is what Pointer takes as its target; directory 0 is IFD0 and exists from
  // the start.
  const int exif = tiff.AddDirectory();
  tiff.Add(0, tiff.Ascii(0x010F, make)).Add(0, tiff.Ascii(0x0110, model));
  tiff.Add(0, tiff.Pointer(0x8769, exif));
  tiff.Add(exif, tiff.Ascii(0x9003, "2009:06:04 17:14:35"));
  return ExifPayload(tiff.Build());
}

// Order is what these cases vary. EXIF data counts up to the fifth section, and a fifth APP1 needs
// metadata before it: behind four other sections the scan stops and the load fails, while a COM
// among those four lets it be read.
TEST(JpegReader, SectionRules) {
  const std::string exif = CameraExif("Canon", "EOS");
  const std::string xmp = "http://ns.adobe.com/xap/1.0/\0<x/>";
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> sections;
    // True as soon as one metadata section was kept: EXIF, a comment or IPTC data. So a picture
    // can load without having EXIF data.
    bool loads;
    bool exifFound;
    std::string make;
    std::string comment;
  };
  const Case cases[] = {
      {"EXIF first", {{kApp1, exif}}, true, true, "Canon", ""},
      {"APP1 fifth without earlier metadata stops the scan",
       {{kApp0, "JFIF"}, {kApp2, "x"}, {kDqt, "q"}, {kDqt, "q"}, {kApp1, exif}},
       false,
       false,
       "",
       ""},
      {"a COM among the first four lets the fifth APP1 count",
       {{kApp0, "JFIF"}, {kCom, "note"}, {kDqt, "q"}, {kDqt, "q"}, {kApp1, exif}},
       true,
       true,
       "Canon",
       "note"},
      {"APP1 in sixth place is dropped",
       {{kCom, "note"}, {kApp0, "JFIF"}, {kApp2, "x"}, {kDqt, "q"}, {kDqt, "q"}, {kApp1, exif}},
       true,
       false,
       "",
       "note"},
      {"a second APP1 leaves the first one",
       {{kApp1, exif}, {kApp1, CameraExif("Nikon", "D70")}},
       true,
       true,
       "Canon",
       ""},
      {"an XMP APP1 first is the EXIF section, without tags",
       {{kApp1, xmp}, {kApp1, exif}},
       true,
       true,
       "",
       ""},
      {"two COM sections: the second is the comment",
       {{kCom, "first"}, {kCom, "abc"}},
       true,
       false,
       "",
       "abc"},
      {"IPTC alone is metadata", {{kApp13, "Photoshop 3.0"}}, true, false, "", ""},
      {"no metadata section", {{kApp0, "JFIF"}, {kDqt, "q"}}, false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    const auto reader = LoadJpeg(Jpeg(c.sections), &ok);
    EXPECT_EQ(ok, c.loads);
    EXPECT_EQ(reader->ErrorText, c.loads ? "<none>" : "Not an EXIF file");
    EXPECT_EQ(reader->ExifSectionFound(), c.exifFound);
    EXPECT_EQ(reader->CommentText(), c.comment);
    if (c.exifFound) {
      // Stops this test before the lines below go through a null pointer.
      ASSERT_NE(reader->Exif, nullptr);
      EXPECT_EQ(reader->Exif->MakeText, c.make);
      // An XMP section in the EXIF place counts as found but yields no tags, so the expected make
      // tells whether the list may be empty.
      EXPECT_EQ(reader->Exif->Tags.empty(), c.make.empty());
    }
  }
}

// The reader keeps only the sections it decodes and passes over the others; from a file it reads
// in pieces of at most 64 KiB, so sections that are passed over cross the pieces' edges.
TEST(JpegReader, SectionsPassedOverEndWhereTheyWouldHaveBeenRead) {
  const std::string exif = CameraExif("Canon", "EOS");
  // Near the largest size a section can have, as its length field has 16 bits. Two of these are
  // longer than one 64 KiB piece, so a section has to continue in the next piece.
  const std::string big(65000, 'b');
  // A table that claims 60,000 bytes where the file has ten more.
  const std::string cutShort = std::string("\xFF\xDB\xEA\x60", 4) + std::string(10, 'q');
  const struct {
    const char* name;
    std::string bytes;
    bool loads;
    std::string make;
    std::string comment;
    // With Jpeg's default ending the count is one more than the sections listed: four give 5.
    // Without that ending, the EXIF section and the table that runs past the end give 2, so a
    // section that is cut short is counted too.
    int sections;
  } cases[] = {
      {"large sections before the EXIF data",
       Jpeg({{kApp0, big}, {kApp2, big}, {kApp1, exif}, {kCom, "late note"}}), true, "Canon",
       "late note", 5},
      {"the comment behind two large tables",
       Jpeg({{kCom, "x note"}, {kDqt, big}, {kDqt, big}, {kApp1, exif}}), true, "Canon", "x note",
       5},
      {"a table that runs past the end", Jpeg({{kApp1, exif}}, false) + cutShort, true, "Canon", "",
       2},
      {"a large table first, cut short", Jpeg({{kApp0, big}}, false) + cutShort, false, "", "", 2},
  };
  test::TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("p.jpg", c.bytes);
    // Both ways of loading get the same bytes. The one from memory has no pieces, so a difference
    // between them points to the piecewise reading.
    TimgData fromFile(255);
    TimgData fromMemory(255);
    EXPECT_EQ(fromFile.LoadFile(folder / "p.jpg"), c.loads);
    EXPECT_EQ(fromMemory.LoadBytes(c.bytes, TPictureKind::Jpeg), c.loads);
    for (const TimgData* reader : {&fromFile, &fromMemory}) {
      // Exif may be null in the case that does not load, which then compares as an empty make.
      EXPECT_EQ(reader->Exif != nullptr ? reader->Exif->MakeText : "", c.make);
      EXPECT_EQ(reader->CommentText(), c.comment);
      EXPECT_EQ(reader->SectionCount, c.sections);
    }
  }
}

TEST(JpegReader, StopsAfterTwentySections) {
  // The comment in front is the metadata that lets the load succeed. With 24 sections behind it,
  // the last comment is the 26th section.
  std::vector<std::pair<int, std::string>> sections = {{kCom, "first"}};
  for (int i = 0; i < 24; ++i) {
    sections.push_back({kApp2, std::string(1, static_cast<char>('a' + i))});
  }
  sections.push_back({kCom, "late"});
  bool ok = false;
  const auto reader = LoadJpeg(Jpeg(sections, false), &ok);
  EXPECT_TRUE(ok);
  // Twenty are the first comment and 19 of the APP2 sections. Elsewhere a second comment replaces
  // the first, so "first" shows that the last one was not reached.
  EXPECT_EQ(reader->SectionCount, 20);
  EXPECT_EQ(reader->CommentText(), "first");
}

TEST(JpegReader, MalformedFilesEndTheScan) {
  const std::string exif = CameraExif("Canon", "EOS");
  // The cuts below count from its start: 2 bytes of start marker, 4 for the comment's marker and
  // length, 4 for "note" and 4 for the APP1's marker and length. A length of 13 ends inside the
  // APP1's header and leaves the comment usable. A length of 44 ends 30 bytes into the EXIF data,
  // inside IFD0.
  const std::string whole = Jpeg({{kCom, "note"}, {kApp1, exif}});
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    std::string error;
  };
  const Case cases[] = {
      {"not a JPEG", "GIF89a" + whole, false, "Not an EXIF file"},
      {"empty", "", false, "Not an EXIF file"},
      {"cut after the comment", whole.substr(0, 2 + 4 + 4 + 3), true, "<none>"},
      {"cut inside IFD0: a read error there fails the load", whole.substr(0, 2 + 4 + 4 + 4 + 30),
       false, "Not an EXIF file"},
      {"no sections at all", "\xFF\xD8", false, "Not an EXIF file"},
      {"a section length below 2", std::string("\xFF\xD8\xFF\xFE\x00\x01", 6) + whole.substr(2),
       false, "Not an EXIF file"},
      {"bad byte order mark", Jpeg({{kApp1, std::string("Exif\0\0XX*\0", 10)}}), true, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    const auto reader = LoadJpeg(c.bytes, &ok);
    EXPECT_EQ(ok, c.loads);
    EXPECT_EQ(reader->ErrorText, c.error);
  }
}

TEST(JpegReader, ErrorTextsSurviveOnlyAFailedLoad) {
  // A section too short for its own length after the APP1 makes the load fail, so the text the
  // EXIF parse left stays.
  const std::string broken("\xFF\x01\x00\x01", 4);
  struct Case {
    const char* name;
    std::string app1;
    std::string error;
  };
  // An IFD0 without entries. Its entry count is the two bytes behind the eight-byte header, and
  // the line below sets it to 2000. At 12 bytes an entry that would take 24000 bytes, far more
  // than the section holds even with 900 zeros added.
  TiffBuilder oversized;
  std::string tiff = oversized.Build();
  tiff.replace(8, 2, oversized.U16(2000));
  const Case cases[] = {
      {"no Exif header", "JFXX\0\0II*\0", "Incorrect Exif header"},
      {"no byte order", std::string("Exif\0\0XX*\0\x08\0\0\0", 14),
       "Invalid Exif alignment marker"},
      {"2000 entries in a small section", ExifPayload(tiff) + std::string(900, '\0'),
       "Illegally sized directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = true;
    // Jpeg gets false so that its usual ending does not come between the APP1 and the broken
    // section, which the scan must reach.
    const auto reader = LoadJpeg(Jpeg({{kApp1, c.app1}}, false) + broken, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(reader->ErrorText, c.error);
    EXPECT_TRUE(reader->ExifSectionFound());
    ASSERT_NE(reader->Exif, nullptr);
    EXPECT_TRUE(reader->Exif->Tags.empty());
    // The summary then has just two lines. The file name is empty because the picture came from
    // memory.
    EXPECT_EQ(reader->Exif->SummaryText(), "File Name: \r\nExif Error: " + c.error);
  }
}

TEST(JpegReader, LoadFileChecksExistenceAndExtension) {
  test::ProcessStateGuard guard;
  test::TempFolder folder;
  const std::string jpeg = Jpeg({{kApp1, CameraExif("Canon", "EOS")}});
  // All names get the same good picture, so the extension alone decides. Upper and lower case are
  // alike, and the last extension counts, which rules out "e.jpg.txt".
  for (const char* name : {"a.JPG", "b.jpeg", "c.Jpe", "d.png", "noextension", "e.jpg.txt"}) {
    folder.Write(name, jpeg);
  }
  std::filesystem::create_directory(test::FsPath(folder / "folder.jpg"));
#ifndef _WIN32
  // Opening a named pipe for reading waits for a writer: the reader must not wait for one, nor
  // read a device ("Not an EXIF file" would say it read /dev/null's nothing).
  ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/null", folder / "device.jpg");
  std::filesystem::create_directory_symlink("folder.jpg", folder / "to a folder.jpg");
  std::filesystem::create_symlink("nowhere.jpg", folder / "to nothing.jpg");
#endif
  struct Case {
    const char* name;
    bool loads;
    // Three kinds of failure differ in their text: a wrong extension gives "Not an EXIF file", a
    // missing file or a folder gives an empty text, and a pipe, a device or a link that leads to
    // no regular file gives "Illegal Exif construction".
    std::string error;
  };
  const Case cases[] = {
      {"a.JPG", true, "<none>"},
      {"b.jpeg", true, "<none>"},
      {"c.Jpe", true, "<none>"},
      {"d.png", false, "Not an EXIF file"},
      {"noextension", false, "Not an EXIF file"},
      {"e.jpg.txt", false, "Not an EXIF file"},
      {"missing.jpg", false, ""},
      {"folder.jpg", false, ""},
#ifdef _WIN32
      // A device's reserved name in a folder is a file's name like any other: missing here.
      {"NUL.jpg", false, ""},
#else
      {"pipe.jpg", false, "Illegal Exif construction"},
      {"device.jpg", false, "Illegal Exif construction"},
      {"to a folder.jpg", false, "Illegal Exif construction"},
      {"to nothing.jpg", false, "Illegal Exif construction"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new reader for each name, so no error text is left over from the one before.
    TimgData reader(255);
    EXPECT_EQ(reader.LoadFile(folder / c.name), c.loads);
    EXPECT_EQ(reader.ErrorText, c.error);
  }
  // The size and date are the opened file's; the date to two seconds, as a directory search
  // gives it.
  test::SetWriteTime(folder / "a.JPG", 1000000001, 500000000);
  // The file system's own answer, taken as the reference for year to minute. That keeps the test
  // free of the machine's time zone.
  const std::optional<platform::LocalDateTime> when =
      platform::NativeFileSystem().LastWriteTime(folder / "a.JPG");
  ASSERT_TRUE(when);
  TimgData reader(255);
  ASSERT_TRUE(reader.LoadFile(folder / "a.JPG"));
  EXPECT_EQ(reader.FilePath, folder / "a.JPG");
  EXPECT_EQ(reader.FileLength, static_cast<std::int32_t>(jpeg.size()));
  // The second is 40 and the fraction 0: the file's 41.5 seconds are cut down to an even number.
  EXPECT_EQ(reader.FileTime, (platform::LocalDateTime{when->year, when->month, when->day,
                                                      when->hour, when->minute, 40, 0}));
  EXPECT_EQ(when->second, 41) << "1000000001 is 01:46:41.5 UTC";
  EXPECT_EQ(reader.Exif->MakeText, "Canon");
  // A reader may be loaded again; nothing of the first file remains.
  EXPECT_FALSE(reader.LoadFile(folder / "missing.jpg"));
  EXPECT_EQ(reader.Exif, nullptr);
  EXPECT_TRUE(reader.FilePath.empty());
}

TEST(ExifWalk, FixedFieldsFollowTheWalkOrder) {
  struct Case {
    const char* name;
    bool bigEndian;
    // Stands in IFD0 ahead of the pointer, so it is read first and the EXIF directory's date, read
    // later, replaces it.
    std::string mainDate;  // "" leaves DateTime out
    std::string exifDate;  // "" leaves DateTimeOriginal out
    std::string expectedDate;
  };
  const Case cases[] = {
      {"DateTimeOriginal wins over DateTime", false, "2010:01:01 00:00:00", "2009:06:04 17:14:35",
       "2009:06:04 17:14:35"},
      {"DateTime alone", true, "2010:01:01 10:00:00", "", "2010:01:01 10:00:00"},
      {"no date", false, "", "", ""},
      {"two NULs keep the first as a dot", false, std::string("2009:06:04 17:14:35\0\0", 21), "",
       "2009:06:04 17:14:35."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases use both byte orders, so the fixed fields are checked with each.
    TiffBuilder tiff(c.bigEndian);
    const int exif = tiff.AddDirectory();
    // 4000 by 3000 comes first and must be overwritten by the 640 by 480 further down. Sizes
    // appear as LONG and as SHORT, in both directories, because both forms have to be read.
    tiff.Add(0, tiff.Long(0x0100, 4000)).Add(0, tiff.Short(0x0101, {3000}));
    tiff.Add(0, tiff.Ascii(0x010F, "Canon")).Add(0, tiff.Ascii(0x0110, "Canon EOS 40D"));
    if (!c.mainDate.empty()) {
      tiff.Add(0, tiff.Ascii(0x0132, c.mainDate));
    }
    tiff.Add(0, tiff.Pointer(0x8769, exif));
    tiff.Add(exif, tiff.Short(0x9209, {25}));
    if (!c.exifDate.empty()) {
      tiff.Add(exif, tiff.Ascii(0x9003, c.exifDate));
    }
    tiff.Add(exif, tiff.Short(0xA002, {640})).Add(exif, tiff.Long(0xA003, 480));
    const auto reader = LoadJpeg(Jpeg({{kApp1, ExifPayload(tiff.Build())}}));
    ASSERT_NE(reader->Exif, nullptr);
    const TImageInfo& info = *reader->Exif;
    EXPECT_EQ(info.PictureDateText, c.expectedDate);
    EXPECT_EQ(info.MakeText, "Canon");
    EXPECT_EQ(info.ModelText, "Canon EOS 40D");
    EXPECT_EQ(info.PixelWidth, 640);  // the EXIF directory is walked after IFD0's sizes
    EXPECT_EQ(info.PixelHeight, 480);
    EXPECT_EQ(info.FlashBits, 25);
    // The name is given in lower case to show that the lookup ignores case. 25 is 16 + 8 + 1:
    // fired, in auto mode.
    EXPECT_EQ(info.DisplayTextOf("flash"), "On, auto mode");
  }
}

// IFD0 mixes plain tags, two pointers and entries that must be left out, so one list shows both
// the order and the omissions.
TEST(ExifWalk, TagListKeepsDepthFirstOrderAndSkipsWhatItCannotName) {
  TiffBuilder tiff;
  const int exif = tiff.AddDirectory();
  const int gps = tiff.AddDirectory();
  tiff.Add(0, tiff.Ascii(0x010F, "Canon"));
  tiff.Add(0, tiff.Pointer(0x8769, exif));
  tiff.Add(0, tiff.Short(0x0112, {2}));  // Orientation 2 is not in its map
  tiff.Add(0, tiff.Pointer(0x8825, gps));
  tiff.Add(0, TiffEntry{0x0131, 13, 4, "abcd"});  // format 13: skipped
  tiff.Add(0, TiffEntry{0x013B, 2, 0, ""});       // no components: skipped
  tiff.Add(0, tiff.Short(0xC000, {1}));           // a tag no table knows
  tiff.Add(exif, tiff.Rational(0x829A, 1, 250)).Add(exif, tiff.Rational(0x829D, 28, 10));
  // Twenty bytes: the eight-byte code prefix, then "holiday" between blanks and a zero byte. Just
  // the word should remain.
  tiff.Add(exif, tiff.Undefined(0x9286, std::string("ASCII\0\0\0  holiday  \0", 20)));
  tiff.Add(gps, tiff.Ascii(0x0001, "N"));
  const auto reader = LoadJpeg(Jpeg({{kApp1, ExifPayload(tiff.Build())}}));
  ASSERT_NE(reader->Exif, nullptr);
  std::vector<std::string> listed;
  for (const TTagEntry& entry : reader->Exif->Tags) {
    // Joins name and text, so a failure prints the whole list in reading order.
    listed.push_back(std::string(entry.TagName) + "=" + entry.DisplayText);
  }
  // A directory's tags come before the entry that points to it: ExposureTime stands ahead of
  // ExifOffset, since the walk goes down first and lists the pointer afterwards. The pointer's own
  // text is its offset. Orientation stays in the list with an empty text, unlike the three entries
  // that were skipped.
  const std::vector<std::string> expected = {"Make=Canon",
                                             "ExposureTime=1/250 sec",
                                             "FNumber=F2.8",
                                             "UserComment=holiday",
                                             "ExifOffset=" + std::to_string(tiff.OffsetOf(exif)),
                                             "Orientation=",
                                             "GPSLatitudeRef=N",
                                             "GPSInfo=" + std::to_string(tiff.OffsetOf(gps))};
  EXPECT_EQ(listed, expected);
}

TEST(ExifWalk, LoopsAndDepthAreBounded) {
  // IFD0's EXIF pointer leads back to IFD0: it is walked once.
  TiffBuilder self;
  self.Add(0, self.Ascii(0x010F, "Canon"));
  self.Add(0, self.Pointer(0x8769, 0));
  auto reader = LoadJpeg(Jpeg({{kApp1, ExifPayload(self.Build())}}));
  ASSERT_NE(reader->Exif, nullptr);
  // Make and the pointer. A second visit to IFD0 would list Make again.
  EXPECT_EQ(reader->Exif->Tags.size(), 2u);

  // A chain of 40 nested directories, each with its own width: the walk stops 32 levels down.
  TiffBuilder chain;
  // IFD0 is already there, so 39 more make 40.
  for (int d = 1; d < 40; ++d) {
    chain.AddDirectory();
  }
  for (int d = 0; d < 40; ++d) {
    // The width equals the directory's number and stands before the pointer, so the deepest
    // directory walked is the last to set PixelWidth.
    chain.Add(d, chain.Long(0x0100, static_cast<std::uint32_t>(d)));
    if (d + 1 < 40) {
      chain.Add(d, chain.Pointer(0x8769, d + 1));
    }
  }
  bool ok = false;
  reader = LoadJpeg(Jpeg({{kApp1, ExifPayload(chain.Build())}}), &ok);
  // Reaching the depth limit is not an error. PixelWidth 32 means directories 0 to 32 were walked,
  // 32 steps down from IFD0.
  EXPECT_TRUE(ok);
  EXPECT_EQ(reader->Exif->PixelWidth, 32);

  // A chain of 20 whose last directory leads back to the twelfth: every one is walked once,
  // however many came before.
  TiffBuilder loop;
  for (int d = 1; d < 20; ++d) {
    loop.AddDirectory();
  }
  for (int d = 0; d < 20; ++d) {
    loop.Add(d, loop.Long(0x0100, static_cast<std::uint32_t>(d)));
    // The last directory, number 19, points to number 11, which is the twelfth when counting from
    // one.
    loop.Add(d, loop.Pointer(0x8769, d + 1 < 20 ? d + 1 : 11));
  }
  reader = LoadJpeg(Jpeg({{kApp1, ExifPayload(loop.Build())}}), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(reader->Exif->PixelWidth, 19);
  // Two entries in each of 20 directories. A directory walked twice would make this larger.
  EXPECT_EQ(reader->Exif->Tags.size(), 40u);
}

TEST(ExifWalk, AnErrorEndsOnlyTheDirectoryItHappensIn) {
  TiffBuilder tiff(true);
  const int exif = tiff.AddDirectory();
  tiff.Add(0, tiff.Ascii(0x010F, "Canon"));
  tiff.Add(0, tiff.Pointer(0x8769, exif));
  tiff.Add(0, tiff.Ascii(0x0110, "EOS"));
  // Stands before the entry that fails and must be kept; FocalLength stands behind it and is lost
  // with the rest of the directory.
  tiff.Add(exif, tiff.Rational(0x829A, 1, 60));
  tiff.Add(exif, tiff.Rational(0x9209, 1, 1));  // Flash as a fraction: FlashText cannot read it
  tiff.Add(exif, tiff.Rational(0x920A, 63, 10));
  bool ok = false;
  const auto reader = LoadJpeg(Jpeg({{kApp1, ExifPayload(tiff.Build())}}), &ok);
  EXPECT_TRUE(ok);
  const TImageInfo& info = *reader->Exif;
  EXPECT_EQ(info.DisplayTextOf("ExposureTime"), "1/60 sec");
  EXPECT_EQ(info.IndexOfName("FocalLength"), -1);
  EXPECT_EQ(info.ModelText, "EOS");  // IFD0 goes on after the EXIF pointer

  // The same in IFD0 itself fails the load.
  TiffBuilder main;
  // The same entry as above, this time in IFD0. There is no outer directory left to go on with, so
  // the whole load fails.
  main.Add(0, main.Rational(0x9209, 1, 1));
  LoadJpeg(Jpeg({{kApp1, ExifPayload(main.Build())}}), &ok);
  EXPECT_FALSE(ok);

  // An oversized sub-directory sets the error text and walks nothing of itself; IFD0 goes on.
  TiffBuilder oversized;
  const int sub = oversized.AddDirectory();
  oversized.Add(0, oversized.Pointer(0x8769, sub)).Add(0, oversized.Ascii(0x0110, "EOS"));
  oversized.Add(sub, oversized.Ascii(0x010F, "Canon"));
  std::string bytes = oversized.Build();
  // Overwrites the sub-directory's entry count. The offset counts from the start of the TIFF data,
  // so this must happen before ExifPayload puts its header in front.
  bytes.replace(oversized.OffsetOf(sub), 2, oversized.U16(2000));
  const auto second =
      LoadJpeg(Jpeg({{kApp1, ExifPayload(bytes)}}, false) + std::string("\xFF\x01\x00\x01", 4));
  EXPECT_EQ(second->ErrorText, "Illegally sized directory");
  EXPECT_EQ(second->Exif->ModelText, "EOS");
  EXPECT_EQ(second->Exif->MakeText, "");
}

TEST(ExifWalk, OffsetsOutsideTheSectionNeverReadBeyondIt) {
  TiffBuilder tiff;
  // Setting offset by hand places the value where the entry says, not where the builder would put
  // it.
  TiffEntry farAway{0x010E, 2, 100, ""};
  farAway.offset = 0x7FFFFFF0;  // far beyond the section
  TiffEntry huge{0x010D, 7, 0x7FFFFFFF, ""};
  huge.offset = 0;  // from the section's start, clipped to its end
  TiffEntry negative{0x013B, 2, 20, ""};
  negative.offset = 0xFFFFFFF0;  // a negative offset counts from the section's first byte
  tiff.Add(0, farAway).Add(0, huge).Add(0, negative).Add(0, tiff.Ascii(0x010F, "Canon"));
  bool ok = false;
  const auto reader = LoadJpeg(Jpeg({{kApp1, ExifPayload(tiff.Build())}}), &ok);
  EXPECT_TRUE(ok);
  const TImageInfo& info = *reader->Exif;
  EXPECT_EQ(info.MakeText, "Canon");
  ASSERT_EQ(info.Tags.size(), 4u);
  // The value starts behind the section's end, so nothing of its 100 bytes is left. The entry is
  // still listed.
  EXPECT_EQ(info.Tags[0].ByteCount, 0);
  // The claimed length is cut to what follows offset 0, which is the section's data less eight
  // bytes.
  EXPECT_EQ(info.Tags[1].ByteCount,
            static_cast<std::int32_t>(reader->ExifSection->Data.size()) - 8);
  // 0xFFFFFFF0 is -16 as a signed number. The start moves up to the first byte and the length
  // stays 20, since that much fits.
  EXPECT_EQ(info.Tags[2].ByteCount, 20);
}

TEST(ExifWalk, TimeAndMemoryArePerPictureBounded) {
  // 300 entries each naming the whole section: real pictures hold a few hundred kilobytes of
  // values at most; this one would hold gigabytes.
  TiffBuilder tiff;
  for (int i = 0; i < 300; ++i) {
    TiffEntry whole{0x010D, 7, 60000, ""};
    whole.offset = 0;
    tiff.Add(0, whole);
  }
  const std::string tiffBytes = tiff.Build();
  // Fills the data up to exactly 60000 bytes, so the entries' claimed length is really there. It
  // still fits into one JPEG section.
  const std::string payload = ExifPayload(tiffBytes + std::string(60000 - tiffBytes.size(), 'x'));
  bool ok = true;
  const auto reader = LoadJpeg(Jpeg({{kApp1, payload}}), &ok);
  EXPECT_FALSE(ok);
  // The walk has to give up along the way. Listing all 300 and failing afterwards would use the
  // time and memory the limit is there to save.
  EXPECT_LT(reader->Exif->Tags.size(), 300u);

  // Found by the fuzzer: a bare TIFF file, whose buffer is four times larger, took seconds.
  TiffBuilder wide(true);
  // 2000 values of 250000 bytes would be 500 million bytes. They all name the same data, so the
  // file itself stays small.
  for (int i = 0; i < 2000; ++i) {
    TiffEntry whole{0x010D, 1, 250000, ""};
    whole.offset = 8;
    wide.Add(0, whole);
  }
  TimgData tiffReader(255);
  EXPECT_FALSE(tiffReader.LoadBytes(wide.Build() + std::string(250000, 'x'), TPictureKind::Tiff));
  EXPECT_LT(tiffReader.Exif->Tags.size(), 2000u);

  // Found by the fuzzer: 5000 lists of 128 fractions, each looked up in a value map after every
  // fraction, took seconds.
  TiffBuilder mapped;
  // Tag 0x0103 has a value map, and a map is searched with the whole text so far. The text grows
  // with each of the 128 fractions, so each search costs more than the one before.
  for (int i = 0; i < 5000; ++i) {
    TiffEntry fractions{0x0103, 5, 128, ""};
    fractions.offset = 8;
    mapped.Add(0, fractions);
  }
  std::string values;
  for (int i = 0; i < 128; ++i) {
    values += mapped.U32(1) + mapped.U32(3);
  }
  // The same reader again, after a load that failed: nothing of the first picture's limit may
  // count here.
  EXPECT_FALSE(tiffReader.LoadBytes(mapped.Build() + values, TPictureKind::Tiff));
  EXPECT_LT(tiffReader.Exif->Tags.size(), 5000u);
}

TEST(ExifWalk, Estimate35mm) {
  // Builds the picture with or without its own 35 mm value; the other tags are the ones the
  // estimate works from.
  const auto build = [](bool withOwnValue) {
    TiffBuilder tiff;
    const int exif = tiff.AddDirectory();
    tiff.Add(0, tiff.Pointer(0x8769, exif));
    // 7.2 mm. Unit 2 is inches, so 3072 pixels at 3443 and 2304 at 3442 per inch make a sensor of
    // 22.66 by 17.00 mm with a diagonal of 28.33 mm. A 35 mm frame's 43.27 mm gives 7.2 * 43.27 /
    // 28.33, about 11.00.
    tiff.Add(exif, tiff.Rational(0x920A, 72, 10));
    tiff.Add(exif, tiff.Rational(0xA20E, 344344, 100));  // rounds to 3443
    tiff.Add(exif, tiff.Rational(0xA20F, 344250, 100));  // 3442.5 rounds to 3442
    tiff.Add(exif, tiff.Short(0xA210, {2}));
    tiff.Add(exif, tiff.Short(0xA002, {3072})).Add(exif, tiff.Short(0xA003, {2304}));
    if (withOwnValue) {
      tiff.Add(exif, tiff.Short(0xA405, {28}));
    }
    return Jpeg({{kApp1, ExifPayload(tiff.Build())}});
  };
  // Set before the picture is loaded, because the texts are made during the load.
  test::ScopedLocale locale("C");
  auto reader = LoadJpeg(build(false));
  // The estimate is a bare number, while a value stored in the picture goes through the table's
  // pattern and ends in " mm".
  EXPECT_EQ(reader->Exif->DisplayTextOf("FocalLengthin35mmFilm"), "11.00");
  reader->Exif->Estimate35mm();  // never added twice
  // The pointer, the focal length, two resolutions, their unit, two sizes and one estimate are
  // eight.
  EXPECT_EQ(reader->Exif->TagCount(), 8);
  reader = LoadJpeg(build(true));
  EXPECT_EQ(reader->Exif->DisplayTextOf("FocalLengthIn35mmFilm"), "28.00 mm");
}

// A pass reads each picture for its summary alone, with a walk that lists only the tags the
// summary looks up and leaves out the texts no summary shows. Whatever the picture, that walk
// must come to the full read's summary and error text, and list what it lists as the full read
// does: the real cameras' files and the pictures whose failures end a walk early.
TEST(ExifWalk, TheSummaryWalkEndsWhereTheFullReadEnds) {
  struct Case {
    std::string name;   // the file's name, whose extension says how it is read
    std::string bytes;  // "" reads the fixture of that name
  };
  std::vector<Case> cases;
  // The variable lets the tests run from another working directory; the default path is relative
  // to the current one.
  const char* root = std::getenv("PN_FIXTURES");
  const std::filesystem::path fixtures =
      std::filesystem::path(root != nullptr ? root : "tests/fixtures") / "jpeg";
  for (const auto& file : std::filesystem::directory_iterator(fixtures)) {
    // The .json files beside the pictures are no pictures and are passed over.
    if (file.path().extension() != ".json") {
      cases.push_back({file.path().string(), ""});
    }
  }
  // Guards against an almost empty folder, with which the loop below would pass without having
  // compared real cameras.
  ASSERT_GE(cases.size(), 19u);

  TiffBuilder flashInExif(true);
  const int exif = flashInExif.AddDirectory();
  flashInExif.Add(0, flashInExif.Ascii(0x010F, "Canon"));
  flashInExif.Add(0, flashInExif.Pointer(0x8769, exif));
  flashInExif.Add(0, flashInExif.Ascii(0x0110, "EOS"));
  flashInExif.Add(exif, flashInExif.Rational(0x829A, 1, 60));
  // Flash as a fraction: FlashText cannot read it, and the rest of the directory is lost.
  flashInExif.Add(exif, flashInExif.Rational(0x9209, 1, 1));
  // Stands behind the failing Flash entry, so neither walk may report this date. A light walk that
  // skipped the failure would find it.
  flashInExif.Add(exif, flashInExif.Ascii(0x9003, "2009:06:04 17:14:35"));
  cases.push_back({"flash fraction.jpg", Jpeg({{kApp1, ExifPayload(flashInExif.Build())}})});

  TiffBuilder flashInMain;
  flashInMain.Add(0, flashInMain.Rational(0x9209, 1, 1));
  flashInMain.Add(0, flashInMain.Ascii(0x010F, "Canon"));
  cases.push_back({"flash in IFD0.jpg", Jpeg({{kApp1, ExifPayload(flashInMain.Build())}})});

  // A Windows title that is not a list of numbers: WideText fails before the camera is read.
  TiffBuilder title;
  title.Add(0, title.Ascii(0x010F, "Nikon"));
  title.Add(0, title.Ascii(0x9C9B, "not numbers"));
  title.Add(0, title.Ascii(0x0110, "D70"));
  cases.push_back({"title.jpg", Jpeg({{kApp1, ExifPayload(title.Build())}})});

  // The summary's tags in the forms a formatter does not expect, and a 35 mm estimate.
  TiffBuilder odd;
  const int oddExif = odd.AddDirectory();
  // An ExposureTime stored as text, a ShutterSpeedValue as a whole number and an FNumber of 0/0
  // are read by both walks and must come out alike.
  odd.Add(0, odd.Pointer(0x8769, oddExif));
  odd.Add(oddExif, odd.Ascii(0x829A, "1/60"));
  odd.Add(oddExif, odd.Short(0x9201, {7}));
  odd.Add(oddExif, odd.Rational(0x920A, 72, 10));
  odd.Add(oddExif, odd.Rational(0x829D, 0, 0));
  odd.Add(oddExif, odd.Undefined(0x8827, "ISO"));
  odd.Add(oddExif, odd.Rational(0xA20E, 344344, 100)).Add(oddExif, odd.Short(0xA210, {2}));
  odd.Add(oddExif, odd.Rational(0xA20F, 344250, 100));
  odd.Add(oddExif, odd.Short(0xA002, {3072})).Add(oddExif, odd.Short(0xA003, {2304}));
  odd.Add(oddExif, odd.Undefined(0x9286, std::string("ASCII\0\0\0a comment", 17)));
  cases.push_back({"odd values.jpg", Jpeg({{kApp1, ExifPayload(odd.Build())}})});

  // An ExposureTime without a text: the summary shows the ShutterSpeedValue that follows it.
  TiffBuilder emptyExposure;
  const int emptyExif = emptyExposure.AddDirectory();
  emptyExposure.Add(0, emptyExposure.Pointer(0x8769, emptyExif));
  emptyExposure.Add(emptyExif, emptyExposure.Ascii(0x829A, ""));
  emptyExposure.Add(emptyExif, emptyExposure.Rational(0x9201, 7, 1));
  cases.push_back({"empty exposure.jpg", Jpeg({{kApp1, ExifPayload(emptyExposure.Build())}})});

  TiffBuilder oversized;
  const int sub = oversized.AddDirectory();
  oversized.Add(0, oversized.Pointer(0x8769, sub)).Add(0, oversized.Ascii(0x0110, "EOS"));
  oversized.Add(sub, oversized.Ascii(0x010F, "Canon"));
  std::string oversizedBytes = oversized.Build();
  oversizedBytes.replace(oversized.OffsetOf(sub), 2, oversized.U16(2000));
  cases.push_back({"oversized.jpg", Jpeg({{kApp1, ExifPayload(oversizedBytes)}})});

  // Each maker note is tried in a bare TIFF and in a JPEG, since both ways of reading lead to it.
  for (const auto& [note, name] :
       {std::pair{test::SeikoNote(), "seiko"}, std::pair{test::NikonTableBNote(), "nikon"}}) {
    const std::string tiff = test::MakerNoteTiff(note);
    cases.push_back({std::string(name) + ".tif", tiff});
    cases.push_back({std::string(name) + ".jpg", Jpeg({{kApp1, ExifPayload(tiff)}})});
  }
  test::CameraFacts camera{"2009:06:04 17:14:35",      "Canon", "Canon EOS 40D", 2048, 1536,
                           "Title: a day at the beach"};
  cases.push_back({"camera.jpg", test::CameraJpeg(camera)});

  test::ScopedLocale locale("C");
  test::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.name;
    if (!c.bytes.empty()) {
      // Written to disk because GetPicSummary takes a path. For fixtures the name is already the
      // path.
      folder.Write(c.name, c.bytes);
      path = folder / c.name;
    }
    TimgData full(255);
    const bool fullOk = full.LoadFile(path);
    TimgData light(255);
    // Must come before LoadFile, as the tags are read during the load.
    light.ReadEveryTag = false;
    EXPECT_EQ(light.LoadFile(path), fullOk);
    EXPECT_EQ(light.ErrorText, full.ErrorText);
    // Compares the summary of a fresh read by path with the one made from the full reader and its
    // result.
    EXPECT_EQ(GetPicSummary(path), PicSummaryOf(full, fullOk));
    // Both must have EXIF data or both none; after that one check of full is enough.
    ASSERT_EQ(light.Exif == nullptr, full.Exif == nullptr);
    if (full.Exif == nullptr) {
      continue;
    }
    EXPECT_EQ(light.Exif->SummaryText(), full.Exif->SummaryText());
    // What the light walk lists, the full read lists in the same order, and a lookup by name
    // finds the same entry in both.
    const std::vector<TTagEntry>& all = full.Exif->Tags;
    // Runs forward through the full list and never back. Finding all light entries this way proves
    // that they stand in the same order.
    std::size_t next = 0;
    for (const TTagEntry& entry : light.Exif->Tags) {
      // Compares the raw bytes as well as the name, because a name can occur more than once in a
      // picture.
      while (next < all.size() &&
             (all[next].TagName != entry.TagName || all[next].RawBytes != entry.RawBytes)) {
        ++next;
      }
      ASSERT_LT(next, all.size()) << entry.TagName;
      // Steps past the match, so one entry of the full list can't stand for two of the light one.
      ++next;
      const int inFull = full.Exif->IndexOfName(entry.TagName);
      ASSERT_GE(inFull, 0);
      const TTagEntry& found = all[static_cast<std::size_t>(inFull)];
      const TTagEntry& lightFound =
          light.Exif->Tags[static_cast<std::size_t>(light.Exif->IndexOfName(entry.TagName))];
      EXPECT_EQ(lightFound.RawBytes, found.RawBytes) << entry.TagName;
      // The light walk makes the texts the summary shows: the estimate reads numbers, and a
      // ShutterSpeedValue behind an ExposureTime with a text is never shown.
      const bool estimateOnly =
          entry.TagName == "ResolutionUnit" || entry.TagName == "FocalPlaneXResolution" ||
          entry.TagName == "FocalPlaneYResolution" || entry.TagName == "FocalPlaneResolutionUnit";
      const bool shutterBehindExposure = entry.TagName == "ShutterSpeedValue" &&
                                         !light.Exif->DisplayTextOf("ExposureTime").empty();
      // Where the light walk makes no text it must leave it empty, so an unneeded text fails here
      // as well as a wrong one.
      EXPECT_EQ(lightFound.DisplayText,
                estimateOnly || shutterBehindExposure ? std::string() : found.DisplayText)
          << entry.TagName;
    }
  }
}

TEST(ExifWalk, BareTiffFile) {
  // Big-endian, and passed to the reader without a JPEG around it or an Exif header in front.
  TiffBuilder tiff(true);
  tiff.Add(0, tiff.Ascii(0x010F, "NIKON CORPORATION")).Add(0, tiff.Short(0x0100, {160}));
  TimgData reader(255);
  ASSERT_TRUE(reader.LoadBytes(tiff.Build(), TPictureKind::Tiff));
  EXPECT_EQ(reader.Exif->MakeText, "NIKON CORPORATION");
  EXPECT_EQ(reader.Exif->PixelWidth, 160);
  // The picture's data remembers that it came from a TIFF file. The reader's own flag is down
  // again after the load, so it can't affect the next one.
  EXPECT_TRUE(reader.Exif->ReadingTiff);
  EXPECT_FALSE(reader.ReadingTiff);
  // These bytes start with neither of the two byte order marks.
  EXPECT_FALSE(reader.LoadBytes("PK\x03\x04....", TPictureKind::Tiff));
}

// Image editors and GeoTIFF writers put the pixels first and the directories behind them; the
// header's offset says where IFD0 is.
TEST(ExifWalk, BareTiffFileFollowsTheHeadersDirectoryOffset) {
  constexpr std::uint32_t kPastTheFirstRead = 300000;
  constexpr std::uint32_t kPastAnyWindow = 20 * 1024 * 1024;
  const struct {
    const char* name;
    bool bigEndian;
    std::uint32_t directoriesAt;
    // Replaces the offset in the header without moving the directories, so the two disagree on
    // purpose.
    std::int64_t headerOffset;  // -1: where the directories are
    bool loads;
  } cases[] = {
      {"right behind the header", false, 8, -1, true},
      {"behind a few pixels", true, 1000, -1, true},
      {"behind 300 kB of pixels", false, kPastTheFirstRead, -1, true},
      {"behind 20 MiB of pixels", true, kPastAnyWindow, -1, true},
      {"an offset of 0 names none", false, 1000, 0, false},
      {"an offset beyond the file names none", false, 1000, 0x7FFFFFF0, false},
  };
  test::TempFolder folder;
  for (const auto& c : cases) {
    TiffBuilder tiff(c.bigEndian);
    const int exif = tiff.AddDirectory();
    tiff.Add(0, tiff.Short(0x0100, {640})).Add(0, tiff.Short(0x0101, {480}));
    tiff.Add(0, tiff.Ascii(0x010F, "Scanner Make")).Add(0, tiff.Pointer(0x8769, exif));
    tiff.Add(exif, tiff.Ascii(0x9003, "2021:07:04 12:30:15"));
    tiff.DirectoriesAt(c.directoriesAt);
    std::string bytes = tiff.Build() + std::string(4000, '\0');
    if (c.headerOffset >= 0) {
      // Bytes 4 to 7 of a TIFF header hold the offset of IFD0. U32 writes it in the case's own
      // byte order.
      bytes.replace(4, 4, tiff.U32(static_cast<std::uint32_t>(c.headerOffset)));
    }
    folder.Write("x.tif", bytes);
    // Loading from memory has the whole file at hand, while loading from a file must fetch the
    // directories from far behind the header. Both have to give the same result.
    for (const bool fromFile : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fromFile ? ", from a file" : ", from memory"));
      TimgData reader(255);
      const bool loaded = fromFile ? reader.LoadFile(folder / "x.tif")
                                   : reader.LoadBytes(bytes, TPictureKind::Tiff);
      ASSERT_EQ(loaded, c.loads);
      if (!c.loads) {
        EXPECT_EQ(reader.ErrorText, "Not an EXIF file");
        // There is no EXIF data to look at after a failed load.
        continue;
      }
      EXPECT_EQ(reader.ErrorText, "<none>");
      EXPECT_EQ(reader.Exif->PixelWidth, 640);
      EXPECT_EQ(reader.Exif->PixelHeight, 480);
      EXPECT_EQ(reader.Exif->MakeText, "Scanner Make");
      EXPECT_EQ(reader.Exif->PictureDateText, "2021:07:04 12:30:15");
      // The typed fields read the same directories again, from the bytes the walk read.
      EXPECT_EQ(TypedFactsOf(*reader.Exif).dateTimeOriginal, "2021-07-04T12:30:15");
    }
  }
}

TEST(JpegReader, EachSectionIsHeldOnce) {
  const std::string tiff = test::MakerNoteTiff(test::SeikoNote());
  const struct {
    const char* name;
    std::string bytes;
    TPictureKind kind;
  } cases[] = {
      {"JPEG", Jpeg({{kApp1, ExifPayload(tiff)}}), TPictureKind::Jpeg},
      {"bare TIFF", tiff, TPictureKind::Tiff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimgData reader(255);
    ASSERT_TRUE(reader.LoadBytes(c.bytes, c.kind));
    ASSERT_NE(reader.ExifSection, nullptr);
    // A view, not a copy, so its data pointer is the section's own address. The checks below
    // compare addresses; equal contents alone would also hold for a second copy.
    const std::string_view section = reader.ExifSection->Data;
    // The reader and its TImageInfo view the section's own bytes, and the maker note a part.
    EXPECT_EQ(reader.Buffer.bytes().data(), section.data());
    EXPECT_EQ(reader.Buffer.bytes().size(), section.size());
    EXPECT_EQ(reader.Exif->Buffer.bytes().data(), section.data());
    EXPECT_EQ(reader.Exif->Buffer.bytes().size(), section.size());
    const std::string_view note = reader.Exif->MakerNoteBytes.bytes();
    ASSERT_FALSE(note.empty());
    // With the line after it, this shows that the note lies entirely inside the section.
    EXPECT_GE(note.data(), section.data());
    EXPECT_LE(note.data() + note.size(), section.data() + section.size());
    EXPECT_FALSE(reader.Exif->MakerNoteText.empty());
  }
}

TEST(JpegReader, ReadsOutsideTheViewRaise) {
  // Positions count from 1, so Read16(1) covers the bytes 01 and 02 and gives 0x0201
  // little-endian. In these six bytes the last place for two bytes is 5 and for four bytes 3.
  const std::string section("\x01\x02\x03\x04\x05\x06", 6);
  tEndInd little;
  little.Buffer = TByteView(section);
  tEndInd big;
  big.Buffer = TByteView(section);
  big.BigEndian = true;
  EXPECT_EQ(little.Read16(1), 0x0201);
  EXPECT_EQ(big.Read16(5), 0x0506);
  EXPECT_EQ(little.Read32(3), 0x06050403);
  EXPECT_EQ(big.Read32(1), 0x01020304);
  // A maker note's view ends with the note, though the section goes on.
  tEndInd note;
  // The bytes 02 03 04. Positions start again at 1 within the view, so Read16(2) reads 03 04,
  // which is 0x0403.
  note.Buffer = TByteView(std::string_view(section).substr(1, 3));
  EXPECT_EQ(note.Read16(2), 0x0403);
  // Adding even the length of a read to this would overflow, so the range check must cope with
  // positions at both ends of the type.
  constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max();
  // Position 0 lies before the first byte. Position 6 has one byte left where two are needed, and
  // 4 has three where four are needed. In the note, a read of two bytes at 3 would reach the
  // section's next byte and must raise all the same.
  const struct {
    const tEndInd* view;
    std::int64_t position;
    int bytes;
  } outside[] = {
      {&little, 0, 2},    {&little, -1, 2},   {&little, 6, 2}, {&little, 4, 4},
      {&little, kFar, 2}, {&little, kFar, 4}, {&note, 3, 2},   {&note, 1, 4},
      {&big, -kFar, 4},   {&little, 7, 2},    {&big, 5, 4},
  };
  for (const auto& c : outside) {
    SCOPED_TRACE(testing::Message() << "position " << c.position << ", " << c.bytes << " bytes");
    if (c.bytes == 2) {
      EXPECT_THROW(c.view->Read16(c.position), EReadError);
    } else {
      EXPECT_THROW(c.view->Read32(c.position), EReadError);
    }
  }
}

// Every call of the reader's to the file system fails with an error that is not the reader's.
class BrokenFileSystem final : public platform::ForwardingFileSystem {
 public:
  // Installs itself for the whole process while it lives, and the destructor takes it out again.
  // Nothing else may install a file system in between.
  BrokenFileSystem() : ForwardingFileSystem(platform::NativeFileSystem()) {
    platform::InstallFileSystem(this);
  }
  ~BrokenFileSystem() override { platform::InstallFileSystem(nullptr); }
  bool FileExists(const std::string&) const override { throw std::logic_error("broken"); }
  std::string ContentPath(const std::string&) const override { throw std::logic_error("broken"); }
  std::optional<platform::LocalDateTime> LastWriteTime(const std::string&) const override {
    throw std::logic_error("broken");
  }
  // Failures normally come back as an error code here. Throwing tests the path that no return
  // value covers.
  platform::ErrorCode OpenForReading(const std::string&,
                                     std::unique_ptr<platform::ReadableFile>&) const override {
    throw std::logic_error("broken");
  }
};

TEST(JpegReader, AnyErrorFailsOnlyThatLoad) {
  test::ProcessStateGuard guard;
  test::TempFolder folder;
  folder.Write("a.jpg", Jpeg({{kApp1, CameraExif("Canon", "EOS")}}));
  TimgData reader(255);
  {
    // The inner block ends its life before the second load, which needs the real file system
    // again.
    const BrokenFileSystem broken;
    EXPECT_FALSE(reader.LoadFile(folder / "a.jpg"));
    EXPECT_EQ(reader.ErrorText, "Illegal Exif construction");
    // The flag must not stay set after an exception, or a later load would start from the wrong
    // state.
    EXPECT_FALSE(reader.ReadingTiff);
  }
  // The same reader, not a new one, to show that the failure left nothing behind.
  EXPECT_TRUE(reader.LoadFile(folder / "a.jpg"));
  EXPECT_EQ(reader.Exif->MakeText, "Canon");
}

TEST(ExifWalk, EachTextRecordsWhereItWasMade) {
  // Three directories with one tag for each way a text can come about: copied from the picture,
  // made from table text or plain digits, or formatted with the locale.
  TiffBuilder tiff;
  const int exif = tiff.AddDirectory();
  const int gps = tiff.AddDirectory();
  tiff.Add(0, tiff.Short(0x010F, {7}));  // a make stored as a number
  tiff.Add(0, tiff.Ascii(0x0110, "X1")).Add(0, tiff.Short(0x0112, {3}));
  tiff.Add(0, tiff.Pointer(0x8769, exif)).Add(0, tiff.Pointer(0x8825, gps));
  tiff.Add(exif, tiff.Ascii(0x9003, "2009:06:04 17:14:35"));
  tiff.Add(exif, tiff.Rational(0x829A, 1, 250)).Add(exif, tiff.Rational(0x829D, 28, 10));
  tiff.Add(exif, tiff.Rational(0x9201, 8, 1)).Add(exif, tiff.Short(0x9209, {1}));
  tiff.Add(exif, tiff.Short(0x8827, {100})).Add(exif, tiff.Undefined(0x9101, "\1\2\3"));
  tiff.Add(exif, tiff.Undefined(0x9286, std::string("ASCII\0\0\0note.", 13)));
  // Written out as tag, format, count and data: six single bytes, which hold "H", "i" and a zero
  // character, low byte first.
  tiff.Add(exif, {0x9C9B, 1, 6, std::string("H\0i\0\0\0", 6)});
  // These six tags give the 35 mm estimate its numbers; the picture has no such value of its own.
  tiff.Add(exif, tiff.Rational(0x920A, 72, 10)).Add(exif, tiff.Short(0xA210, {2}));
  tiff.Add(exif, tiff.Rational(0xA20E, 3443, 1)).Add(exif, tiff.Rational(0xA20F, 3442, 1));
  tiff.Add(exif, tiff.Short(0xA002, {3072})).Add(exif, tiff.Short(0xA003, {2304}));
  tiff.Add(gps, tiff.Ascii(0x0001, "N"));
  // Three fractions, 51/1, 30/1 and 0/1, for degrees, minutes and seconds.
  tiff.Add(gps,
           {0x0002, 5, 3,
            tiff.U32(51) + tiff.U32(1) + tiff.U32(30) + tiff.U32(1) + tiff.U32(0) + tiff.U32(1)});
  test::ScopedLocale locale("C");
  bool ok = false;
  const auto reader = LoadJpeg(Jpeg({{kApp1, ExifPayload(tiff.Build())}}), &ok);
  ASSERT_TRUE(ok);
  const TImageInfo& info = *reader->Exif;
  // Picture marks text that came from the file's own characters, such as the model or the comment.
  // Table marks labels, digits and "1/250 sec", in which no number is formatted. Locale marks
  // texts that went through number formatting, and that holds for GPSLatitude even though no
  // separator shows in it.
  const struct {
    const char* tagName;
    const char* display;
    TTextOrigin origin;
  } entries[] = {
      {"Make", "7", TTextOrigin::Table},
      {"Model", "X1", TTextOrigin::Picture},
      {"Orientation", "Rotated 180\xB0", TTextOrigin::Table},
      {"DateTimeOriginal", "2009:06:04 17:14:35", TTextOrigin::Picture},
      {"ExposureTime", "1/250 sec", TTextOrigin::Table},
      {"FNumber", "F2.8", TTextOrigin::Locale},
      {"ShutterSpeedValue", "0.0039 sec (1/256)", TTextOrigin::Locale},
      {"Flash", "On", TTextOrigin::Table},
      {"ISOSpeedRatings", "100", TTextOrigin::Table},
      {"ComponentsConfiguration", "YCbCr", TTextOrigin::Table},
      {"UserComment", "note", TTextOrigin::Picture},
      {"Title", "Hi", TTextOrigin::Picture},
      {"FocalLength", " 7.20 mm", TTextOrigin::Locale},
      {"FocalLengthin35mmFilm", "11.00", TTextOrigin::Locale},
      {"GPSLatitudeRef", "N", TTextOrigin::Picture},
      {"GPSLatitude", "51 Degrees 30 Minutes 0 Seconds", TTextOrigin::Locale},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.tagName);
    const int index = info.IndexOfName(e.tagName);
    ASSERT_GE(index, 0);
    EXPECT_EQ(info.Tags[static_cast<std::size_t>(index)].DisplayText, e.display);
    EXPECT_EQ(info.Tags[static_cast<std::size_t>(index)].TextOrigin, e.origin);
  }
  // The make was stored as a number, so its digits were made by the program. The model is the
  // picture's own text.
  EXPECT_EQ(info.MakeTextOrigin, TTextOrigin::Table);
  EXPECT_EQ(info.ModelTextOrigin, TTextOrigin::Picture);
  EXPECT_EQ(info.PictureDateTextOrigin, TTextOrigin::Picture);

  // One line can join two texts of different origin. "Make (Model)" has a make from Table and a
  // model from Picture, and counts as Picture.
  const std::pair<std::string, TTextOrigin> lines[] = {
      {"File Name", TTextOrigin::File},
      {"File Size", TTextOrigin::File},
      {"File Date", TTextOrigin::File},
      {"Photo Date", TTextOrigin::Picture},
      {"Make (Model)", TTextOrigin::Picture},
      {"Dimensions", TTextOrigin::Table},
      {"Exposure Time", TTextOrigin::Table},
      {"Focal Length", TTextOrigin::Locale},
      {"Focal Length (35mm)", TTextOrigin::Locale},
      {"FNumber", TTextOrigin::Locale},
      {"ISO", TTextOrigin::Table},
      {"Flash", TTextOrigin::Table},
  };
  const std::vector<TSummaryLine> summary = info.SummaryLines();
  // Both arrays are indexed together below, so their lengths must agree first.
  ASSERT_EQ(summary.size(), std::size(lines));
  std::string joined;
  for (std::size_t i = 0; i < summary.size(); ++i) {
    SCOPED_TRACE(lines[i].first);
    EXPECT_EQ(summary[i].Label, lines[i].first);
    EXPECT_EQ(summary[i].Origin, lines[i].second);
    // The line break stands between lines and not after the last one. The joined text must equal
    // SummaryText, so the two can't differ in wording or order.
    joined += (i == 0 ? "" : "\r\n") + summary[i].Label + ": " + summary[i].Value;
  }
  EXPECT_EQ(joined, info.SummaryText());
}

// 4 June 2009 in the US English short date (the C locale's on POSIX); a name with a colon
// where the system takes one.
#ifdef _WIN32
const std::string kShortDate = "6/4/2009";
const std::string kOddName = "My; pic.jpg";
#else
const std::string kShortDate = "6/4/09";
const std::string kOddName = "My: pic.jpg";
#endif

// Gives the tests a temporary folder and a file with a known date, so the summary's "File Date"
// line can be compared. The members are destroyed in reverse order, the folder before the state
// guard.
class SummaryTextTest : public ::testing::Test {
 protected:
  // Writes the JPEG as name with the date modified 2009-06-04 12:00 local time and loads it.
  std::string SummaryOf(const std::string& name, const std::string& bytes) {
    folder_.Write(name, bytes);
    // struct tm counts years from 1900 and months from 0, so 109 and 5 are June 2009. The -1 lets
    // the library work out daylight saving time, and noon keeps the hour well away from a change
    // of date.
    struct tm noon = {};
    noon.tm_year = 109;
    noon.tm_mon = 5;
    noon.tm_mday = 4;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    test::SetWriteTime(folder_ / name, std::mktime(&noon));
    TimgData reader(255);
    // The result is not checked, because the summary depends on whether there is EXIF data. A
    // picture with just a comment loads but has none, and gives "" here.
    reader.LoadFile(folder_ / name);
    return reader.Exif ? reader.Exif->SummaryText() : std::string();
  }

  test::ProcessStateGuard guard_;
  test::TempFolder folder_;
};

TEST_F(SummaryTextTest, FullSummaryLineForLine) {
  TiffBuilder tiff;
  const int exif = tiff.AddDirectory();
  tiff.Add(0, tiff.Ascii(0x010F, "Canon")).Add(0, tiff.Ascii(0x0110, "Canon EOS 40D"));
  tiff.Add(0, tiff.Pointer(0x8769, exif));
  tiff.Add(exif, tiff.Rational(0x829A, 1, 250)).Add(exif, tiff.Rational(0x829D, 28, 10));
  tiff.Add(exif, tiff.Short(0x8827, {100, 200}));
  tiff.Add(exif, tiff.Ascii(0x9003, "2009:06:04 17:14:35"));
  // Bit 0 of 16 is clear, so the flash did not fire and the summary says "No". 63/10 is the 6.30
  // mm.
  tiff.Add(exif, tiff.Short(0x9209, {16})).Add(exif, tiff.Rational(0x920A, 63, 10));
  tiff.Add(exif, tiff.Short(0xA002, {2048})).Add(exif, tiff.Short(0xA003, {1536}));
  tiff.Add(exif, tiff.Short(0xA405, {28}));
  std::string bytes = Jpeg({{kApp1, ExifPayload(tiff.Build())}});
  // Pads the file to exactly 2048 bytes for "2k". The zeros lie behind the picture's data and
  // don't disturb the reading.
  bytes += std::string(2048 - bytes.size(), '\0');
  {
    // The block ends this locale before the German one is set.
    test::ScopedLocale locale("en_US.UTF-8");
    // The second blank after "Focal Length:" belongs to the value: "%5.2f" pads 6.30 to five
    // places. The two ISO values show as a list.
    EXPECT_EQ(SummaryOf(kOddName, bytes), "File Name: " + kOddName +
                                              "\r\n"
                                              "File Size: 2k\r\n"
                                              "File Date: " +
                                              kShortDate +
                                              "\r\n"
                                              "Photo Date: 2009:06:04 17:14:35\r\n"
                                              "Make (Model): Canon (Canon EOS 40D)\r\n"
                                              "Dimensions: 2048 x 1536\r\n"
                                              "Exposure Time: 1/250 sec\r\n"
                                              "Focal Length:  6.30 mm\r\n"
                                              "Focal Length (35mm): 28.00 mm\r\n"
                                              "FNumber: F2.8\r\n"
                                              "ISO: 100, 200\r\n"
                                              "Flash: No");
  }
  test::ScopedLocale locale("de_DE.UTF-8");
  // The same bytes under another locale: the date and the decimal separators have to change.
  const std::string german = SummaryOf("b.jpg", bytes);
#ifndef _WIN32
  // Windows writes "04.06.2009", Wine "4.6.2009".
  EXPECT_NE(german.find("File Date: 04.06.09\r\n"), std::string::npos) << german;
#endif
  EXPECT_NE(german.find("Focal Length:  6,30 mm\r\n"), std::string::npos) << german;
  EXPECT_NE(german.find("FNumber: F2,8\r\n"), std::string::npos) << german;
}

TEST_F(SummaryTextTest, MissingValuesLeaveEmptyValuesOrNoLine) {
  test::ScopedLocale locale("C");
  TiffBuilder tiff;
  const int exif = tiff.AddDirectory();
  tiff.Add(0, tiff.Pointer(0x8769, exif));
  tiff.Add(exif, tiff.Rational(0x9201, 8, 1));  // ShutterSpeedValue only
  tiff.Add(exif, tiff.Short(0x9209, {25}));
  std::string bytes = Jpeg({{kApp1, ExifPayload(tiff.Build())}});
  // One byte short of 1024, which shows that the size is rounded down to 0k.
  bytes += std::string(1023 - bytes.size(), '\0');
  // Photo Date, Make (Model) and Dimensions keep their lines without a value, while Focal Length,
  // FNumber and ISO have none. The exposure time comes from ShutterSpeedValue, 2 to the power -8
  // or 1/256. Flash 25 has bit 0 set, so the line says "Yes".
  EXPECT_EQ(SummaryOf("a.jpg", bytes),
            "File Name: a.jpg\r\n"
            "File Size: 0k\r\n"
            "File Date: " +
                kShortDate +
                "\r\n"
                "Photo Date: \r\n"
                "Make (Model):  ()\r\n"
                "Dimensions: 0 x 0\r\n"
                "Exposure Time: 0.0039 sec (1/256)\r\n"
                "Flash: Yes");

  TiffBuilder bare;
  bare.Add(0, bare.Ascii(0x010F, "X"));
  // Without a Flash tag the line says "No", just as for a flash that did not fire. No exposure
  // line appears, as there is neither of the two tags for it.
  EXPECT_EQ(SummaryOf("c.jpg", Jpeg({{kApp1, ExifPayload(bare.Build())}})),
            "File Name: c.jpg\r\nFile Size: 0k\r\nFile Date: " + kShortDate +
                "\r\nPhoto Date: \r\n"
                "Make (Model): X ()\r\nDimensions: 0 x 0\r\nFlash: No");
  // The load succeeds because of the comment, but without EXIF data there is no summary.
  EXPECT_EQ(SummaryOf("d.jpg", Jpeg({{kCom, "only a comment"}})), "");
}

}  // namespace
}  // namespace pn
