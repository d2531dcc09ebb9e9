/*
 * Checks the text helpers, mostly by tables of inputs and expected results that one loop runs
 * through. Positions and word numbers count from 1, which leaves 0 free to mean the end of a scan
 * or nothing found. Failure messages carry the case's name or text, since the loops share their
 * EXPECT lines.
 */
#include "support/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pn {
namespace {

// What one call of NextWord must return, and the value it must leave in the position.
struct ScanStep {
  std::string word;
  int position;
};

// One whole scan: start is given to the first call only, and each later step goes on from the
// position the step before it left.
struct NextWordCase {
  const char* name;
  std::string text;
  char delimiter;
  int start;
  std::vector<ScanStep> steps;
};

// In "ab::cd:" the first word ends at the delimiter in position 3. The second call skips positions
// 3 and 4, takes "cd" and stops at the delimiter in position 7. The third finds no more words and
// gives "" with position 0.
TEST(NextWord, ScansWordsAndPositions) {
  const NextWordCase cases[] = {
      {"runs of delimiters are one separator", "ab::cd:", ':', 1, {{"ab", 3}, {"cd", 7}, {"", 0}}},
      {"a word running to the end comes with position 0", "abc", ' ', 1, {{"abc", 0}, {"", 0}}},
      {"leading delimiters give no word", "::x", ':', 1, {{"x", 0}}},
      {"position 0 stays 0", "abc", ' ', 0, {{"", 0}}},
      {"empty text ends the scan", "", ' ', 1, {{"", 0}}},
      {"a position past the end ends the scan", "abc", ' ', 9, {{"", 0}}},
      {"only delimiters", ":::", ':', 1, {{"", 0}}},
      {"blanks are ordinary characters for another delimiter",
       "a b;c",
       ';',
       1,
       {{"a b", 4}, {"c", 0}}},
  };
  for (const auto& c : cases) {
    // NextWord changes this variable in place, so it is set once per case and not once per step.
    int position = c.start;
    for (const auto& step : c.steps) {
      EXPECT_EQ(NextWord(c.text, c.delimiter, position), step.word) << c.name;
      EXPECT_EQ(position, step.position) << c.name;
    }
  }
}

// Only the blank separates words here, so a tab stays inside its word. Numbers below 1 or past the
// last word give an empty text.
TEST(WordAt, TakesBlankDelimitedWords) {
  const struct {
    std::string text;
    int n;
    std::string expected;
  } cases[] = {
      {"  alpha   beta ", 1, "alpha"},
      {"  alpha   beta ", 2, "beta"},
      {"  alpha   beta ", 3, ""},
      {"  alpha   beta ", 0, ""},
      {"  alpha   beta ", -1, ""},
      {"a\tb c", 1, "a\tb"},
      {"a\tb c", 2, "c"},
      {"", 1, ""},
      {"single", 1, "single"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WordAt(c.text, c.n), c.expected) << '"' << c.text << "\" n=" << c.n;
  }
}

// Blanks between the remaining words are kept as they are; only the two ends of the result are
// trimmed, of tabs and line breaks too.
TEST(WordsFrom, TakesTheRestTrimmed) {
  const struct {
    std::string text;
    int n;
    std::string expected;
  } cases[] = {
      {"one  two three ", 2, "two three"},
      {"one  two three ", 1, "one  two three"},
      {"one  two three ", 3, "three"},
      {"one  two three ", 4, ""},
      {"one", 2, ""},
      {"\tone two\r\n", 1, "one two"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WordsFrom(c.text, c.n), c.expected) << '"' << c.text << "\" n=" << c.n;
  }
}

// Text that is too long loses its far end: RightJustify keeps the last characters, LeftJustify the
// first.
TEST(Justify, CutsOrPadsToTheWidth) {
  EXPECT_EQ(RightJustify("7", 3), "  7");
  EXPECT_EQ(RightJustify("0007", 3), "007");
  EXPECT_EQ(RightJustify("abc", 0), "");
  EXPECT_EQ(RightJustify("abc", 3), "abc");
  // Padding a number with zeros: "00" and "3" make "003", of which the last two characters are
  // "03".
  EXPECT_EQ(RightJustify(RepeatText("0", 2) + "3", 2), "03");
  EXPECT_EQ(LeftJustify("abcdef", 2), "ab");
  EXPECT_EQ(LeftJustify("a", 3), "a  ");
  EXPECT_EQ(LeftJustify("", 0), "");
}

TEST(ReverseText, ReversesBytes) {
  EXPECT_EQ(ReverseText("C:\\Photos"), "sotohP\\:C");
  EXPECT_EQ(ReverseText(""), "");
}

// In "aaa" the pattern "aa" matches at the first character, and the search goes on after it, where
// a single "a" is left: "ba". An empty pattern changes nothing.
TEST(ReplaceAll, ReplacesLeftToRightWithoutOverlap) {
  const struct {
    // The fields are in the order of ReplaceAll's parameters, with the replacement before the
    // pattern.
    std::string text, replacement, pattern, expected;
  } cases[] = {
      {"a;b", "_", ";", "a_b"},
      {"aaa", "b", "aa", "ba"},
      {"aaa", "b", "", "aaa"},
      {"abc", "x", "z", "abc"},
      {"a:b:c", "", ":", "abc"},
      {"aa", "aa", "a", "aaaa"},  // the inserted text is never searched again
      {"x\n\ry\r\nz", " ", "\n\r", "x y\r\nz"},
      {"Abc", "x", "a", "Abc"},  // case counts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, c.replacement, c.pattern), c.expected) << c.text;
  }
}

TEST(RepeatText, RepeatsOrGivesNothing) {
  EXPECT_EQ(RepeatText("0", 3), "000");
  EXPECT_EQ(RepeatText("ab", 2), "abab");
  EXPECT_EQ(RepeatText("0", 0), "");
  EXPECT_EQ(RepeatText("0", -1), "");
}

// The result is the position of the first character outside the set, counted from 1, or 0 when
// there is none. An empty text therefore gives 0 with this set of digits.
TEST(VerifyChars, FindsTheFirstCharacterNotAllowed) {
  EXPECT_EQ(VerifyChars("12a4", "0123456789"), 3);
  EXPECT_EQ(VerifyChars("", "0123456789"), 0);
  EXPECT_EQ(VerifyChars("1234", "0123456789"), 0);
  EXPECT_EQ(VerifyChars("x", ""), 1);
}

// Digits and minus signs pass in any order as long as there is a digit, so a true result does not
// promise that the text converts to an integer.
TEST(IsNumber, LooksAtTheCharacterSetOnly) {
  for (const char* yes : {"0", "42", "-7", "1-2", "5-", "--1", "2009-06-04"}) {
    EXPECT_TRUE(IsNumber(yes)) << yes;
  }
  for (const char* no : {"", "-", " 42", "4.2", "+3", "42 ", "1a"}) {
    EXPECT_FALSE(IsNumber(no)) << '"' << no << '"';
  }
}

TEST(TrimText, RemovesControlCharactersAndBlanksAtBothEnds) {
  // The length is given because the text begins with a zero byte, at which a plain C string would
  // end.
  EXPECT_EQ(TrimText(std::string("\0 \t x y \r\n", 10)), "x y");
  EXPECT_EQ(TrimText("   "), "");
  // Where char is signed these bytes are negative, and a signed comparison with the blank would
  // trim them as control characters.
  EXPECT_EQ(TrimText("\xE9t\xE9"), "\xE9t\xE9");  // bytes above 127 are characters
}

}  // namespace
}  // namespace pn
