/*
 * Checks the text that GetPicData and GetPicSummary give for small generated JPEG files, and the
 * cache lines left behind. A lookup adds a line to State().PictureInfoCache made of the path, a
 * TAB and the file's summary with its line breaks turned into TABs; the description is then taken
 * from the line found for that path. Several tests therefore plant labels, TABs or similar paths
 * that a careless search of such a line would pick up. The cache and log settings are shared
 * through State(), so each test runs behind a guard.
 */
#include "metadata/picture_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>

#include "metadata/picture_builder.h"
#include "support/process_state.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn {
namespace {

using test::CameraFacts;
using test::CameraJpeg;

// The baseline picture. Tests copy it and change single fields, so a differing description can be
// traced to the changed field.
const CameraFacts kDated{"2009:06:04 17:14:35", "Canon", "Canon EOS 40D", 2048, 1536, ""};

// Members are destroyed in reverse order, so the folder and the locale go before the guard of the
// process state.
class PictureCacheTest : public ::testing::Test {
 protected:
  // Returns the full path, which is also the key that cache lines begin with. A name may include a
  // subfolder; the test that uses one creates it first.
  std::string Write(const std::string& name, const std::string& bytes) {
    folder_.Write(name, bytes);
    return folder_ / name;
  }
  // Dereferences the cache pointer, so call it only after a lookup has created the cache.
  const PictureInfoList& Lines() { return *State().PictureInfoCache; }

  test::ProcessStateGuard guard_;
  test::ScopedLocale locale_{"C"};
  test::TempFolder folder_;
};

TEST_F(PictureCacheTest, DescriptionsAndTheLinesTheyCost) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string description;  // "<path>" stands for nothing: see linesAdded
    std::size_t linesAdded;
  };
  CameraFacts undated = kDated;
  undated.date.clear();
  CameraFacts anonymous = kDated;
  anonymous.make.clear();
  anonymous.model.clear();
  const Case cases[] = {
      {"dated.jpg", CameraJpeg(kDated), "2009:06:04 17:14:35 2048 x 1536 Canon (Canon EOS 40D)", 1},
      // An empty date: the one read found none, and reading again would find none either.
      {"undated.jpg", CameraJpeg(undated), " 2048 x 1536 Canon (Canon EOS 40D)", 1},
      {"anonymous.jpg", CameraJpeg(anonymous), "2009:06:04 17:14:35 2048 x 1536 ()", 1},
      {"comment only.jpg", test::Jpeg({{0xFE, "just a comment"}}), "-", 1},
      {"not a picture.jpg", "plain text", "-", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.bytes);
    // Before the first lookup the cache may not exist yet, which counts as no lines.
    const std::size_t before = State().PictureInfoCache ? Lines().size() : 0;
    EXPECT_EQ(GetPicData(path), c.description);
    ASSERT_EQ(Lines().size(), before + c.linesAdded);
    for (std::size_t i = before; i < Lines().size(); ++i) {
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(Lines()[i].rfind(path + "\t", 0), 0u) << Lines()[i];
    }
    // A file without usable picture data still costs a line, with nothing behind the TAB.
    if (c.description == "-") {
      EXPECT_EQ(Lines().back(), path + "\t");
    }
  }
  EXPECT_EQ(GetPicData(folder_ / "missing.jpg"), "-");
}

// The comment shows both steps: "Title:" is dropped as the first word, then the CR LF between "a
// day" and "at the beach" becomes a TAB.
TEST_F(PictureCacheTest, CacheLineHoldsTheFlattenedSummary) {
  CameraFacts facts = kDated;
  facts.comment = "Title: a day\r\nat the beach";
  const std::string path = Write("p.jpg", CameraJpeg(facts));
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  GetPicData(path);
  // The file date depends on when the test runs, so the expected text borrows it from the summary,
  // cut at the CR that ends its line.
  const std::string fileDate = GetPicSummary(path).substr(GetPicSummary(path).find("File Date: "));
  EXPECT_EQ(Lines().at(0),
            path + "\tFile Name: p.jpg\tFile Size: 0k\t" + fileDate.substr(0, fileDate.find('\r')) +
                "\tPhoto Date: 2009:06:04 17:14:35\tMake (Model): Canon (Canon EOS 40D)"
                "\tDimensions: 2048 x 1536\tFlash: No\tComments: a day\tat the beach");
}

// A single word leaves the label with an empty value, while a comment of blanks alone gives no
// Comments line, so the summary ends with Flash. Outer blanks go, but the three spaces inside
// "over   the" stay.
TEST_F(PictureCacheTest, CommentLineDropsTheFirstWord) {
  struct Case {
    const char* comment;
    const char* ending;
  };
  const Case cases[] = {
      {"Hello", "\r\nComments: "},
      {"  Title:  sunset over   the bay \r\n", "\r\nComments: sunset over   the bay"},
      {" \t\r\n ", "\r\nFlash: No"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    CameraFacts facts = kDated;
    facts.comment = c.comment;
    const std::string summary =
        GetPicSummary(Write("c" + std::to_string(n++) + ".jpg", CameraJpeg(facts)));
    // Without this check a summary shorter than the ending would make the subtraction below wrap
    // around and substr throw.
    ASSERT_GE(summary.size(), std::string(c.ending).size());
    EXPECT_EQ(summary.substr(summary.size() - std::string(c.ending).size()), c.ending);
  }
}

// The second lookup reads the changed file and appends a line with the 2020 date, yet the answer
// still comes from the first line, dated 2009.
TEST_F(PictureCacheTest, FirstLineOfAPathWins) {
  const std::string path = Write("a.jpg", CameraJpeg(kDated));
  EXPECT_EQ(GetPicData(path), "2009:06:04 17:14:35 2048 x 1536 Canon (Canon EOS 40D)");
  CameraFacts later = kDated;
  later.date = "2020:01:01 00:00:00";
  Write("a.jpg", CameraJpeg(later));
  EXPECT_EQ(GetPicData(path), "2009:06:04 17:14:35 2048 x 1536 Canon (Canon EOS 40D)");
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_NE(Lines()[1].find("2020:01:01"), std::string::npos);
}

// The longer paths are cached first, so a match on the bare prefix "a.jpg" would return the Nikon
// line. The name with a TAB is harder: its line even begins with the short path and a TAB, just as
// the line of a.jpg does.
TEST_F(PictureCacheTest, OnlyTheExactPathMatches) {
  CameraFacts longer = kDated;
  longer.date = "2001:01:01 01:01:01";
  longer.make = "Nikon";
  const std::string longPath = Write("a.jpg.jpg", CameraJpeg(longer));
  GetPicData(longPath);
#ifndef _WIN32
  // Windows takes no TAB in a name.
  const std::string tabPath = Write("a.jpg\tb.jpg", CameraJpeg(longer));
  GetPicData(tabPath);
#endif
  const std::string shortPath = Write("a.jpg", CameraJpeg(kDated));
  EXPECT_EQ(GetPicData(shortPath), "2009:06:04 17:14:35 2048 x 1536 Canon (Canon EOS 40D)");
#ifdef _WIN32
  // Letter case counts in the cache, but Windows names ignore it: A.JPG is read, and it is a.jpg.
  EXPECT_EQ(LookupPicInfo(folder_ / "A.JPG", "Camera"), "Canon (Canon EOS 40D)");
#else
  EXPECT_EQ(LookupPicInfo(folder_ / "A.JPG", "Camera"), "");  // letter case counts
#endif
}

TEST_F(PictureCacheTest, LabelsInsideThePathAreNotValues) {
  // The picture has no date of its own, so a search of the whole line would find 1999 in the
  // folder name.
  std::filesystem::create_directory(folder_ / "Photo Date: 1999 Dimensions: 1 x 1");
  CameraFacts undated = kDated;
  undated.date.clear();
  const std::string path = Write("Photo Date: 1999 Dimensions: 1 x 1/b.jpg", CameraJpeg(undated));
  EXPECT_EQ(GetPicData(path), " 2048 x 1536 Canon (Canon EOS 40D)");
}

// The description's first two words are the capture key of a pass; a file named like a label,
// a TAB or CR LF in its name, or a label inside a value must not change them.
TEST_F(PictureCacheTest, NamesAndValuesHoldingLabelsAreNotValues) {
  struct Case {
    const char* name;
    CameraFacts facts;
    const char* description;
  };
  // Make stands before Dimensions in the summary, so a search for the first "Dimensions: " would
  // yield 9 x 9 instead of 2048 x 1536.
  CameraFacts labelInMake = kDated;
  labelInMake.make = "Dimensions: 9 x 9";
  CameraFacts undated = kDated;
  undated.date.clear();
  const Case cases[] = {
      {"Photo Date: 1999:01:01 00:00:00.jpg", kDated,
       "2009:06:04 17:14:35 2048 x 1536 Canon (Canon EOS 40D)"},
      {"Make (Model): X (Y).jpg", kDated, "2009:06:04 17:14:35 2048 x 1536 Canon (Canon EOS 40D)"},
      {"Dimensions: 1 x 1.jpg", kDated, "2009:06:04 17:14:35 2048 x 1536 Canon (Canon EOS 40D)"},
#ifndef _WIN32
      // Windows takes no control characters in names.
      {"tab\tPhoto Date: 1999:01:01 00:00:00.jpg", kDated,
       "2009:06:04 17:14:35 2048 x 1536 Canon (Canon EOS 40D)"},
      {"crlf\r\nPhoto Date: 1999:01:01 00:00:00.jpg", kDated,
       "2009:06:04 17:14:35 2048 x 1536 Canon (Canon EOS 40D)"},
#endif
      {"undated Photo Date: 1999.jpg", undated, " 2048 x 1536 Canon (Canon EOS 40D)"},
      {"make.jpg", labelInMake,
       "2009:06:04 17:14:35 2048 x 1536 Dimensions: 9 x 9 (Canon EOS 40D)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetPicData(Write(c.name, CameraJpeg(c.facts))), c.description);
  }
}

// The picture without EXIF data logs its cache line alone; the dated one logs its line and then
// the description, which makes three entries.
TEST_F(PictureCacheTest, DebugLogLines) {
  State().DebugLogEnabled = true;
  State().LogFileName = folder_ / "log.txt";
  const std::string plain = Write("plain.jpg", test::Jpeg({{0xFE, "no exif here"}}));
  const std::string dated = Write("dated.jpg", CameraJpeg(kDated));
  GetPicData(plain);
  GetPicData(dated);
  std::vector<std::string> bodies;
  const std::string log = folder_.Read("log.txt");
  std::size_t start = 0;
  while (start < log.size()) {
    // Entries are split at CR LF, and whatever precedes "GetPicData" in an entry is cut off before
    // comparing.
    const std::size_t end = log.find("\r\n", start);
    const std::string line = log.substr(start, end - start);
    bodies.push_back(line.substr(line.find("GetPicData")));
    start = end + 2;
  }
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0], "GetPicData: info=" + plain + "\t");
  // Compares the beginning only, because the file date further on varies from run to run.
  EXPECT_EQ(bodies[1].rfind("GetPicData: info=" + dated + "\tFile Name: dated.jpg\t", 0), 0u);
  EXPECT_EQ(bodies[2], "GetPicData: 2009:06:04 17:14:35 2048 x 1536 Canon (Canon EOS 40D)");
}

}  // namespace
}  // namespace pn
