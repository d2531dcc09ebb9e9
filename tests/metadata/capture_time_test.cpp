/*
 * Checks how a file name maps to a capture family, how a local date and time becomes a sortable
 * number, and how a capture time is read from a file on disk. The family and sort key tests work
 * on values in memory, while the reading test needs a fixture picture and a temporary folder.
 * Outside Windows, one test also switches the process-wide C locale, so it has to put the old one
 * back before it ends.
 */
#include "metadata/capture_time.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/temp_folder.h"

namespace pn {
namespace {

TEST(CaptureFamily, IsTakenFromTheExtensionInAnyCase) {
  // Only the last extension counts: IMG_0001.CR2.xmp is a Sidecar and archive.jpg.zip is None. A
  // bare "jpg" has no dot, so it is None too.
  struct Case {
    const char* name;
    TCaptureFamily family;
  } cases[] = {
      {"IMG_0001.JPG", TCaptureFamily::Still},
      {"a.jpeg", TCaptureFamily::Still},
      {"b.Cr2", TCaptureFamily::Still},
      {"c.HEIC", TCaptureFamily::Still},
      {"d.cr3", TCaptureFamily::Still},
      {"e.png", TCaptureFamily::Still},
      {"f.RAF", TCaptureFamily::Still},
      {"g.3fr", TCaptureFamily::Still},
      {"clip.MOV", TCaptureFamily::Video},
      {"clip.mp4", TCaptureFamily::Video},
      {"IMG_0001.CR2.xmp", TCaptureFamily::Sidecar},
      {"notes.txt", TCaptureFamily::None},
      {"jpg", TCaptureFamily::None},
      {"archive.jpg.zip", TCaptureFamily::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaptureFamilyOf(c.name), c.family) << c.name;
  }
}

#ifndef _WIN32
// The window takes the C library's locale from the environment. In a Turkish one, tolower('I')
// is 'I' (its lower case is the dotless i, which is no single byte).
TEST(CaptureFamily, NoLocaleChangesHowAnExtensionIsFolded) {
  test::TempFolder locales;
  const std::string command =
      "localedef -i tr_TR -f UTF-8 '" + (locales / "tr_TR.UTF-8") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "localedef could not make tr_TR.UTF-8";
  test::ScopedEnvironment path({{"LOCPATH", locales.Path().c_str()}});
  // Copied into a string because a later setlocale call may overwrite the storage the returned
  // pointer refers to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "tr_TR.UTF-8"), nullptr);
  // Asked at run time, and kept where the compiler cannot reason about it: it knows tolower as
  // the C locale has it.
  const volatile int upperI = 'I';
  const volatile int lowered = std::tolower(upperI);
  const bool turkish = lowered == 'I';
  // Results are gathered under the Turkish locale and judged after it is restored, since a failed
  // ASSERT returns at once and would leave that locale set for later tests.
  std::vector<std::pair<std::string, TCaptureFamily>> seen;
  for (const char* name :
       {"A.HEIC", "B.HEIF", "C.HIF", "D.AVIF", "E.TIF", "F.TIFF", "G.IIQ", "H.MP4", "I.XMP"}) {
    seen.emplace_back(name, CaptureFamilyOf(name));
  }
  std::setlocale(LC_ALL, before.c_str());
  ASSERT_TRUE(turkish) << "the locale made does not fold as Turkish does";
  for (const auto& [name, family] : seen) {
    const TCaptureFamily expected = name == "H.MP4"   ? TCaptureFamily::Video
                                    : name == "I.XMP" ? TCaptureFamily::Sidecar
                                                      : TCaptureFamily::Still;
    EXPECT_EQ(family, expected) << name;
  }
}
#endif

TEST(CaptureSortKey, SortsAsTheTimeDoes) {
  using T = platform::LocalDateTime;
  // Listed in ascending order, so comparing neighbours is enough. The last two times of 2024
  // differ only in milliseconds, 5 against 120.
  const T times[] = {
      {1904, 1, 1, 0, 0, 0, 0},      {1969, 12, 31, 23, 59, 59, 999}, {1970, 1, 1, 0, 0, 0, 0},
      {2000, 2, 28, 12, 0, 0, 0},    {2000, 2, 29, 0, 0, 0, 0},       {2000, 3, 1, 0, 0, 0, 0},
      {2024, 12, 31, 23, 59, 59, 5}, {2024, 12, 31, 23, 59, 59, 120}, {2025, 1, 1, 0, 0, 0, 0}};
  for (std::size_t i = 1; i < std::size(times); ++i) {
    EXPECT_LT(CaptureSortKey(times[i - 1]), CaptureSortKey(times[i])) << i;
  }
  // 2000 is a leap year, so 28 February to 1 March is two days, or 172800000 milliseconds.
  EXPECT_EQ(CaptureSortKey({2000, 3, 1, 0, 0, 0, 0}) - CaptureSortKey({2000, 2, 28, 0, 0, 0, 0}),
            2 * 86400000LL);
}

TEST(ReadCaptureTime, ReadsAJpegsDateAndNothingFromAFileWithout) {
  const char* root = std::getenv("PN_FIXTURES");
  const std::string fixtures = root != nullptr ? root : "tests/fixtures";
  const auto canon = ReadCaptureTime(fixtures + "/jpeg/Canon_40D.jpg");
  ASSERT_TRUE(canon.has_value());
  EXPECT_EQ(canon->when, (platform::LocalDateTime{2008, 5, 30, 15, 56, 1, 0}));

  test::TempFolder folder;
  // The name has a Still extension, so the empty result must come from the content.
  folder.Write("plain.jpg", "not a picture");
  EXPECT_FALSE(ReadCaptureTime(folder / "plain.jpg").has_value());
  EXPECT_FALSE(ReadCaptureTime(folder / "missing.jpg").has_value());
}

}  // namespace
}  // namespace pn
