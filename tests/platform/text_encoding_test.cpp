/*
 * Checks the conversion of single-byte text to UTF-8: ASCII stays as it is, and bytes from 0x80 up
 * become two or three bytes each.
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace pn::platform {
namespace {

TEST(Windows1252ToUtf8, ConvertsThePictureCodePage) {
  EXPECT_EQ(Windows1252ToUtf8("plain"), "plain");
  EXPECT_EQ(Windows1252ToUtf8("\x80 \xB0 \xE9"), "\xE2\x82\xAC \xC2\xB0 \xC3\xA9");
  EXPECT_EQ(Windows1252ToUtf8(""), "");
  // The explicit lengths keep the NUL inside the text, where a bare literal would end at "a".
  EXPECT_EQ(Windows1252ToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Windows1252ToUtf8, TheFiveUndefinedBytesBecomeC1Controls) {
  EXPECT_EQ(Windows1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
}

}  // namespace
}  // namespace pn::platform
