/*
 * Checks the preview dialog's contents, its keys and its hold on the owner window.
 * ShowPreviewDialog blocks until the dialog closes, so a WhenWindowAppears driver is set up before
 * the call and acts on the dialog while it is open. The step copies what it sees into locals of
 * the test and ends with input that closes the dialog. The locals are compared after the call,
 * once Found() has shown that the step had a window to work on.
 */
#include "app_win32/preview_dialog.h"

#include <gtest/gtest.h>

#include "app_win32/win32_test_support.h"
#include "window/preview_texts.h"

namespace pn::app_win32 {
namespace {

using namespace std::chrono_literals;

// Needs a count of at least 1, as the last row is changed after the loop. For 3 rows, "picture
// 0.jpg" becomes "1_picture 0.jpg" and is marked hidden, row 1 has no mark, and "picture 2.jpg"
// keeps its name.
std::vector<platform::PreviewRow> ManyRows(std::size_t count) {
  std::vector<platform::PreviewRow> rows;
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = "picture " + std::to_string(i) + ".jpg";
    rows.push_back({name, std::to_string(i + 1) + "_" + name, i == 0 ? platform::kMarkHidden : 0u});
  }
  // One that keeps its name.
  rows.back().after = rows.back().before;
  // Replaces the marks and does not add to them, so a single row would lose its hidden mark.
  rows.back().marks = platform::kMarkKeepsName;
  return rows;
}

std::string CellText(HWND list, int row, int column) {
  wchar_t text[512] = {};
  LVITEMW item{};
  // Column 0 is the item's own text; higher numbers are its sub items. The row goes in the
  // message's first parameter.
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = static_cast<int>(std::size(text));
  ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return Narrow(text);
}

class PreviewDialogTest : public testing::Test {
 protected:
  void SetUp() override { test::PrepareProcess(); }
};

TEST_F(PreviewDialogTest, ListsEveryRowWithItsNoteUnderTheSummary) {
  const std::vector<platform::PreviewRow> rows = ManyRows(20000);
  std::string summary;
  std::string renameCaption;
  std::string cancelCaption;
  std::vector<std::string> headers;
  LRESULT count = 0;
  std::vector<std::vector<std::string>> cells;
  bool rowsShown = false;
  test::WhenWindowAppears driver(kPreviewClass, [&](HWND dialog) {
    const HWND list = ::GetDlgItem(dialog, kPreviewListId);
    summary = WindowText(::GetDlgItem(dialog, kPreviewSummaryId));
    renameCaption = WindowText(::GetDlgItem(dialog, IDOK));
    cancelCaption = WindowText(::GetDlgItem(dialog, IDCANCEL));
    const HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    // The captions belong to the list's header, a control of its own, and are asked for there
    // column by column.
    for (int column = 0; column < 3; ++column) {
      wchar_t text[64] = {};
      HDITEMW item{};
      item.mask = HDI_TEXT;
      item.pszText = text;
      item.cchTextMax = 64;
      ::SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
      headers.push_back(Narrow(text));
    }
    count = ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    // One row of each kind: the hidden one, one without a mark, and the last, which keeps its
    // name.
    for (const int row : {0, 1, 19999}) {
      cells.push_back({CellText(list, row, 0), CellText(list, row, 1), CellText(list, row, 2)});
    }
    // The last row scrolled into view is drawn from the rows as well.
    rowsShown = ::SendMessageW(list, LVM_ENSUREVISIBLE, 19999, FALSE) != FALSE;
    ::SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_FALSE(ShowPreviewDialog(nullptr, "C:\\pictures", rows));
  // Without this stop, a step that never ran would show up as a row of misleading differences from
  // the empty locals.
  ASSERT_TRUE(driver.Found());
  // 20000 rows in all, of which 19999 get a new name, as the last keeps its own.
  EXPECT_EQ(summary, window::PreviewSummary("C:\\pictures", 20000, 19999));
  EXPECT_EQ(renameCaption, window::kPreviewRenameBtn);
  EXPECT_EQ(cancelCaption, window::kPreviewCancelBtn);
  EXPECT_EQ(headers,
            (std::vector<std::string>{window::kPreviewBeforeColumn, window::kPreviewAfterColumn,
                                      window::kPreviewNoteColumn}));
  EXPECT_EQ(count, 20000);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0], (std::vector<std::string>{"picture 0.jpg", "1_picture 0.jpg",
                                                window::PreviewNote(platform::kMarkHidden)}));
  EXPECT_EQ(cells[1], (std::vector<std::string>{"picture 1.jpg", "2_picture 1.jpg", ""}));
  EXPECT_EQ(cells[2], (std::vector<std::string>{"picture 19999.jpg", "picture 19999.jpg",
                                                window::PreviewNote(platform::kMarkKeepsName)}));
  EXPECT_TRUE(rowsShown);
}

struct KeyRow {
  const char* name;
  int focus;  // the button that has the focus, or the list
  WPARAM key;
  // The answer expected from ShowPreviewDialog: true for renaming, false for cancelling.
  bool renames;
};
// Enter presses the button that has the focus; in the list, which is no button, it counts as
// Rename. Escape cancels even with the focus on Rename.
const KeyRow kKeyRows[] = {
    {"Enter at the start renames", IDOK, VK_RETURN, true},
    {"Enter in the list renames", kPreviewListId, VK_RETURN, true},
    {"Enter on Cancel cancels", IDCANCEL, VK_RETURN, false},
    {"Escape cancels", IDOK, VK_ESCAPE, false},
    {"Space on Cancel cancels", IDCANCEL, VK_SPACE, false},
};

TEST_F(PreviewDialogTest, EnterRenamesAndEscapeCancels) {
  const std::vector<platform::PreviewRow> rows = ManyRows(3);
  for (const KeyRow& row : kKeyRows) {
    SCOPED_TRACE(row.name);
    bool focused = false;
    test::WhenWindowAppears driver(kPreviewClass, [&](HWND dialog) {
      ::SetFocus(::GetDlgItem(dialog, row.focus));
      // Recorded because the answer alone can mislead: had the focus stayed on Rename, Enter would
      // still rename and the list's case would pass untested.
      focused = ::GetFocus() == ::GetDlgItem(dialog, row.focus);
      test::PressKey(row.key);
    });
    EXPECT_EQ(ShowPreviewDialog(nullptr, "C:\\x", rows), row.renames);
    ASSERT_TRUE(driver.Found());
    EXPECT_TRUE(focused);
  }
}

TEST_F(PreviewDialogTest, ClosingTheDialogCancelsAndTheOwnerIsEnabledAgain) {
  // STATIC is a class the system provides, so a plain owner window needs no registration or window
  // procedure here.
  const HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                       0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(::IsWindow(owner));
  bool ownerDisabled = false;
  HWND ownerOfDialog = nullptr;
  test::WhenWindowAppears driver(kPreviewClass, [&](HWND dialog) {
    // Has to be read while the dialog is open, as the owner is enabled again by the time the call
    // returns.
    ownerDisabled = !::IsWindowEnabled(owner);
    ownerOfDialog = ::GetWindow(dialog, GW_OWNER);
    ::SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  EXPECT_FALSE(ShowPreviewDialog(owner, "C:\\x", ManyRows(2)));
  ASSERT_TRUE(driver.Found());
  EXPECT_TRUE(ownerDisabled);
  EXPECT_EQ(ownerOfDialog, owner);
  EXPECT_TRUE(::IsWindowEnabled(owner));
  ::DestroyWindow(owner);
}

}  // namespace
}  // namespace pn::app_win32
