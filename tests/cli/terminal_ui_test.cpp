/*
 * Feeds TerminalName a table of raw byte strings and compares each result with the exact text
 * expected, which pins both when a name gets quoted and how it is escaped.
 */
#include "cli/terminal_ui.h"

#include <gtest/gtest.h>

namespace pn::cli {
namespace {

TEST(TerminalName, QuotesNamesWithControlCharactersLikeBash) {
  struct Case {
    const char* what;
    std::string name;
    std::string shown;
  };
  // Bytes 80 to 9f count as controls unless they belong to another character: \xe2\x80\xa6 stays,
  // while \xc2\x85, which decodes to U+0085, and a lone \x9b are escaped. Literals are split
  // before "ab" and "b" because C++ would read those letters as further hex digits.
  const Case cases[] = {
      {"plain", "beach.jpg", "beach.jpg"},
      {"quote and backslash alone", "it's a\\b.jpg", "it's a\\b.jpg"},
      {"accents and other scripts", "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5.jpg",
       "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5.jpg"},
      {"bytes that are no UTF-8 but no control", "caf\xe9\xff.jpg", "caf\xe9\xff.jpg"},
      {"line feed, tab, carriage return", "a\nb\tc\r", "$'a\\nb\\tc\\r'"},
      {"escape and bell", "\x1b[31mred\a", "$'\\x1b[31mred\\x07'"},
      {"delete", "x\x7f", "$'x\\x7f'"},
      {"C1 control in UTF-8", "next\xc2\x85line", "$'next\\xc2\\x85line'"},
      {"C1 control as a byte of its own", "csi\x9b", "$'csi\\x9b'"},
      {"UTF-8 with a continuation byte in the C1 range", "\xe2\x80\xa6.jpg", "\xe2\x80\xa6.jpg"},
      {"quote and backslash once quoted", "it's\n\\", "$'it\\'s\\n\\\\'"},
      {"a control character next to a hex digit", std::string("\x01") + "ab", "$'\\x01ab'"},
      {"NBSP stays",
       "a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalName(c.name), c.shown) << c.what;
  }
}

}  // namespace
}  // namespace pn::cli
