/*
 * Checks the times, numbers and dates written for a locale, and how text is compared, sorted and
 * case-folded. All tests but the case-folding one pin a locale with ScopedLocale first; those that
 * change environment variables afterwards call ReloadUserLocale before they look. Sorting has two
 * entries, CompareTextIgnoreCase and SortKeyIgnoreCase, which must agree on the order.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/environment.h"
#include "testsupport/temp_folder.h"

namespace pn::platform {
namespace {

TEST(Locale, ReadsFormatsFromTheEnvironment) {
  const struct {
    const char* lcAll;
    const char* time;
    const char* decimal;
    const char* date;
    const char* otherDate;  // 31 December 2010
  } cases[] = {
#ifdef _WIN32
      // Windows writes the year with four digits. Its German short date is "04.06.2009", Wine's
      // "4.6.2009", so the Swedish one stands in for a date with its parts in another order.
      {"C", ":", ".", "6/4/2009", "12/31/2010"},
      {"en_US.UTF-8", ":", ".", "6/4/2009", "12/31/2010"},
      {"sv_SE.UTF-8", ":", ",", "2009-06-04", "2010-12-31"},
#else
      {"C", ":", ".", "6/4/09", "12/31/10"},
      {"en_US.UTF-8", ":", ".", "6/4/09", "12/31/10"},
      {"de_DE.UTF-8", ":", ",", "04.06.09", "31.12.10"},
#endif
      {"fi_FI.UTF-8", ".", ",", "4.6.2009", "31.12.2010"},
  };
  for (const auto& c : cases) {
    test::ScopedLocale pinned(c.lcAll);
    EXPECT_EQ(UserLocale().timeSeparator, c.time) << c.lcAll;
    EXPECT_EQ(UserLocale().decimalSeparator, c.decimal) << c.lcAll;
    // Each locale's own text, also where the date asked for last comes again.
    EXPECT_EQ(FormatShortDate(2009, 6, 4), c.date) << c.lcAll;
    EXPECT_EQ(FormatShortDate(2009, 6, 4), c.date) << c.lcAll;
    EXPECT_EQ(FormatShortDate(2010, 12, 31), c.otherDate) << c.lcAll;
    // The next case begins with this same date, so a text remembered by date alone would cross
    // into another locale: on POSIX the en_US "6/4/09" would turn up where de_DE expects
    // "04.06.09".
    EXPECT_EQ(FormatShortDate(2009, 6, 4), c.date) << c.lcAll;
  }
}

TEST(Locale, CAndPosixSortIgnoringCaseAndKeepThePosixFormats) {
#ifdef _WIN32
  GTEST_SKIP() << "the locale variables are POSIX's: Windows has the user's locale alone";
#else
  const std::vector<std::string> names = {"b.txt",   "Zebra", "A.jpg", "_x",
                                          "2_a.jpg", "apple", "a.jpg", "10_b.jpg"};
  // This is not byte order: "_" (0x5F) comes before the digits (0x30 to 0x39). "10_b.jpg" precedes
  // "2_a.jpg" because "1" meets "2" first. "A.jpg" and "a.jpg" differ only in case, so their bytes
  // decide, 0x41 before 0x61.
  const std::vector<std::string> ignoringCase = {"_x",    "10_b.jpg", "2_a.jpg", "A.jpg",
                                                 "a.jpg", "apple",    "b.txt",   "Zebra"};
  for (const char* lcAll : {"C", "POSIX", "C.UTF-8", ""}) {
    // "" stands for no locale variable at all.
    test::ScopedLocale pinned(lcAll);
    SetEnvironmentValue("LC_ALL", std::nullopt);
    if (*lcAll != '\0') {
      SetEnvironmentValue("LANG", lcAll);
    }
    // Has to follow the last change of a variable, so that the checks below see this LANG and not
    // the state the pin set up.
    ReloadUserLocale();
    std::vector<std::string> sorted = names;
    // std::sort may swap elements that compare equal, so the expected order is only certain if
    // "A.jpg" and "a.jpg" get different keys.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return SortKeyIgnoreCase(a) < SortKeyIgnoreCase(b);
    });
    EXPECT_EQ(sorted, ignoringCase) << "LANG=" << lcAll;
    EXPECT_LT(CompareTextIgnoreCase("apple", "Banana"), 0) << "LANG=" << lcAll;
    EXPECT_EQ(UserLocale().timeSeparator, ":") << "LANG=" << lcAll;
    EXPECT_EQ(UserLocale().decimalSeparator, ".") << "LANG=" << lcAll;
    EXPECT_EQ(FormatShortDate(2009, 6, 4), "6/4/09") << "LANG=" << lcAll;
  }
#endif
}

TEST(Locale, CategoryVariablesCountWhenLcAllIsUnset) {
#ifdef _WIN32
  GTEST_SKIP() << "the locale variables are POSIX's: Windows has the user's locale alone";
#else
  test::ScopedLocale pinned("C");
  SetEnvironmentValue("LC_ALL", std::nullopt);
  SetEnvironmentValue("LANG", "en_US.UTF-8");
  // A category variable outranks LANG for its own category alone: the decimal separator turns
  // German, while the time locale still comes from LANG, named without its ".UTF-8".
  SetEnvironmentValue("LC_NUMERIC", "de_DE.UTF-8");
  ReloadUserLocale();
  EXPECT_EQ(UserLocale().decimalSeparator, ",");
  EXPECT_EQ(UserLocale().timeLocale, "en_US");
#endif
}

TEST(Locale, ComparesIgnoringCaseAndBreaksTiesByBytes) {
  test::ScopedLocale pinned("en_US.UTF-8");
  EXPECT_LT(CompareTextIgnoreCase("apple", "Banana"), 0);
  EXPECT_GT(CompareTextIgnoreCase("banana", "Apple"), 0);
  EXPECT_LT(CompareTextIgnoreCase("10_b.jpg", "2_a.jpg"), 0) << "not a numeric comparison";
#ifdef _WIN32
  // Windows sorts words: a hyphen inside one weighs less than any letter.
  EXPECT_GT(CompareTextIgnoreCase("a-c", "ab"), 0);
#else
  // Here the hyphen counts as a character that sorts before letters, so "-" against "b" decides.
  // Were it skipped, "ac" would be compared with "ab" and the result would turn round.
  EXPECT_LT(CompareTextIgnoreCase("a-c", "ab"), 0);
#endif
  EXPECT_LT(CompareTextIgnoreCase("\xC3\xA9t\xC3\xA9", "f"), 0)
      << "accented letters sort by letter";
  // Equal but for case: ordered by bytes, so only identical texts compare equal.
  EXPECT_NE(CompareTextIgnoreCase("A.jpg", "a.jpg"), 0);
  EXPECT_EQ(CompareTextIgnoreCase("A.jpg", "A.jpg"), 0);
  EXPECT_EQ(CompareTextIgnoreCase("A.jpg", "a.jpg"), -CompareTextIgnoreCase("a.jpg", "A.jpg"));
}

TEST(Locale, SortKeysOrderLikeTheComparison) {
  test::ScopedLocale pinned("en_US.UTF-8");
  std::vector<std::string> names = {"b.txt",
                                    "A.jpg",
                                    "a.jpg",
                                    "_x",
                                    "10_b.jpg",
                                    "2_a.jpg",
                                    "\xC3\xA9t\xC3\xA9.png",
                                    "Zebra",
                                    "zebra",
                                    "",
                                    "\xFF\xFE invalid UTF-8",
                                    "ab",
                                    "a b",
                                    "20090604171434 =/p"};
  auto byCompare = names;
  std::sort(byCompare.begin(), byCompare.end(),
            [](const auto& a, const auto& b) { return CompareTextIgnoreCase(a, b) < 0; });
  auto byKey = names;
  std::sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) {
    return SortKeyIgnoreCase(a) < SortKeyIgnoreCase(b);
  });
  // The lists can differ if either order leaves two names tied, so the empty name, the invalid
  // UTF-8 and the pair "Zebra" and "zebra" each need a fixed place in both.
  EXPECT_EQ(byKey, byCompare);
  EXPECT_LT(std::find(byKey.begin(), byKey.end(), "a.jpg"),
            std::find(byKey.begin(), byKey.end(), "b.txt"));
}

// German sorts "ä" as an "a"; Swedish has "å", "ä" and "ö" as letters of their own after "z".
TEST(Locale, EachLanguageSortsItsOwnLetters) {
  struct Case {
    const char* locale;
    const char* first;
    const char* second;
  };
  // In each row the first text sorts before the second. "äpfel" precedes "apfelsine" because, with
  // "ä" read as "a", it is the start of the longer word. Swedish puts "å" before "ä" although its
  // bytes are higher (C3 A5 against C3 A4), so byte order would fail that row.
  const Case cases[] = {
      {"de_DE.UTF-8", "\xC3\xA4pfel", "zebra"},     {"de_DE.UTF-8", "\xC3\x84pfel", "Zebra"},
      {"de_DE.UTF-8", "\xC3\xA4pfel", "apfelsine"}, {"sv_SE.UTF-8", "zebra", "\xC3\xA4pfel"},
      {"sv_SE.UTF-8", "\xC3\xA5", "\xC3\xA4"},      {"sv_SE.UTF-8", "\xC3\xA4", "\xC3\xB6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + ": " + c.first + " < " + c.second);
    test::ScopedLocale pinned(c.locale);
    EXPECT_LT(CompareTextIgnoreCase(c.first, c.second), 0);
    EXPECT_GT(CompareTextIgnoreCase(c.second, c.first), 0);
    EXPECT_LT(SortKeyIgnoreCase(c.first), SortKeyIgnoreCase(c.second));
  }
}

TEST(Locale, FoldsCaseSoNamesThatDifferOnlyInCaseMeet) {
  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"IMG_0001.JPG", "img_0001.jpg"},
      {"ÉTÉ", "été"},
#ifdef _WIN32
      {"Straße", "straße"},  // lower case: Windows names fold letter by letter
#else
      {"Straße", "strasse"},
#endif
      {"ΣΙ", "σι"},
      // Bytes that are not UTF-8 stay; ASCII letters around them fold.
      {"A\xFF.JPG", "a\xff.jpg"},
      {"\xC3\x89\xFF", "\xC3\x89\xFF"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // One invalid byte limits the whole text to ASCII folding: "É" becomes "é" in "ÉTÉ" but stays
    // as it is in front of \xFF. Folding can also change the number of letters, as "Straße"
    // becomes "strasse" outside Windows.
    EXPECT_EQ(FoldCase(c.text), c.folded) << c.text;
  }
}

}  // namespace
}  // namespace pn::platform
