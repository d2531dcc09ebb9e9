/*
 * Checks three services of the Win32 user interface: wrapping of long words, the clipboard, and
 * repainting without taking input. The wrapping is a plain table of texts; the other two tests
 * work on the real clipboard and a real window, so they call PrepareProcess first.
 */
#include "app_win32/win32_ui.h"

#include <gtest/gtest.h>

#include "app_win32/win32_test_support.h"

namespace pn::app_win32 {
namespace {

struct WrapRow {
  const char* name;
  std::wstring text;
  // Counted in UTF-16 units. In the last row the pair takes units 8 and 9, so with a limit of 8
  // the first line grows to 9 units instead of splitting it.
  std::size_t maxRun;
  std::wstring wrapped;
};

TEST(WrapLongWords, BreaksOnlyRunsLongerThanTheBoxTakes) {
  const WrapRow rows[] = {
      {"words with blanks stay", L"a short text with blanks", 8, L"a short text with blanks"},
      {"a run of exactly the limit stays", L"12345678 x", 8, L"12345678 x"},
      {"a longer run breaks after the limit", L"123456789abc", 8, L"12345678\r\n9abc"},
      {"a very long run breaks again", L"aaaaaaaabbbbbbbbcc", 8, L"aaaaaaaa\r\nbbbbbbbb\r\ncc"},
      {"a separator near the end is the break", L"C:\\abcd\\efgh", 8, L"C:\\abcd\\\r\nefgh"},
      {"a separator early in the run is not", L"C:\\abcdefghij", 8, L"C:\\abcde\r\nfghij"},
      {"a line break starts a new run", L"12345\r\n12345678", 8, L"12345\r\n12345678"},
      {"a surrogate pair is never split", L"1234567\U0001F600x", 8, L"1234567\U0001F600\r\nx"},
  };
  for (const WrapRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(WrapLongWords(row.text, row.maxRun), row.wrapped);
  }
}

TEST(Win32Clipboard, HoldsTheTextSetAsUnicode) {
  test::PrepareProcess();
  Win32Clipboard clipboard;
  // The text ends in a letter of two UTF-8 bytes, which comes back equal only if both conversions
  // keep it.
  const std::string text = "Mailto:prefixnumbers@example.org?Subject=Prefix Numbers \xC3\xA9";
  clipboard.SetText(text);
  EXPECT_EQ(ClipboardText(), text);
}

// While a started program runs the window repaints, and clicks and keys wait for the end.
TEST(Win32Ui, PaintingOnlyLeavesInputInTheQueue) {
  test::PrepareProcess();
  const HWND window = ::CreateWindowExW(0, L"STATIC", L"a window", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                        0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(::IsWindow(window));
  test::Pump(std::chrono::milliseconds(50));
  ::InvalidateRect(window, nullptr, TRUE);
  ::PostMessageW(window, WM_KEYDOWN, VK_SPACE, 1);
  // The window must need painting beforehand, or the check after ProcessPaintMessages would pass
  // without any work done.
  ASSERT_TRUE(::GetUpdateRect(window, nullptr, FALSE));
  Win32Ui ui;
  ui.ProcessPaintMessages();
  EXPECT_FALSE(::GetUpdateRect(window, nullptr, FALSE)) << "not repainted";
  MSG msg;
  EXPECT_TRUE(::PeekMessageW(&msg, window, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) << "input taken";
  ::DestroyWindow(window);
}

}  // namespace
}  // namespace pn::app_win32
