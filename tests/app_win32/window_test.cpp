#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "app_win32/file_number_window.h"
#include "app_win32/win32_test_support.h"

// DROPFILES, after <windows.h>.
#include <shlobj.h>

#include "testsupport/native.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"
#include "window/file_number_logic.h"

namespace pn::app_win32 {
namespace {

using namespace std::chrono_literals;
using test::HintOf;
using test::PlaceInParent;
using test::Pump;

// Each test gets a new window, shown and with its first messages delivered. The window is declared
// last and so is destroyed first, while ui_ and state_ still exist.
class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    test::PrepareProcess();
    frm_ = std::make_unique<FileNumberWindow>(::GetModuleHandleW(nullptr));
    // Without a display every handle is null, and every comparison below would pass.
    ASSERT_TRUE(::IsWindow(frm_->Handle()));
    ::ShowWindow(frm_->Handle(), SW_SHOW);
    ::SetForegroundWindow(frm_->Handle());
    Pump(50ms, frm_->Handle());
  }

  HWND Item(ControlId id) const { return frm_->Item(id); }
  void Deliver() { Pump(50ms, frm_->Handle()); }

  pn::test::ProcessStateGuard state_;
  pn::test::ScriptedUi ui_;
  std::unique_ptr<FileNumberWindow> frm_;
};

struct ControlRow {
  const char* name;
  ControlId id;
  // A reference to the layout table's own entry, so a change there changes what the tests expect.
  const window::ControlLayout& layout;
};
// The layout tests and the caption test both walk this table; a control left out here is not
// checked by either.
const ControlRow kControlRows[] = {
    {"FolderLabel", kFolderLabelId, window::kFolderLabel},
    {"FolderName", kFolderNameId, window::kFolderName},
    {"BrowseBtn", kBrowseBtnId, window::kBrowseBtn},
    {"ActionLabel", kActionLabelId, window::kActionLabel},
    {"ActionBox", kActionBoxId, window::kActionBox},
    {"FileLbl", kFileLblId, window::kFileLbl},
    {"Preview", kPreviewChkId, window::kPreviewChk},
    {"GoBtn", kGoBtnId, window::kGoBtn},
    {"ExploreChk", kExploreChkId, window::kExploreChk},
};

// The DPI the window is expected at: the prefix's own (96) unless a parent test started this
// program at another.
UINT ExpectedDpi() {
  const char* dpi = std::getenv("PN_EXPECT_DPI");
  return dpi != nullptr ? static_cast<UINT>(std::atoi(dpi)) : 96;
}

// Each control at its place and in the window's font, scaled to dpi.
void ExpectControlsAt(const FileNumberWindow& frm, UINT dpi) {
  for (const ControlRow& row : kControlRows) {
    SCOPED_TRACE(row.name);
    const HWND control = frm.Item(row.id);
    ASSERT_NE(control, nullptr);
    // A drop-down box's window rectangle is its field while the list is closed.
    const RECT place = PlaceInParent(control);
    const window::Place& expected = row.layout.place;
    EXPECT_EQ(place.left, Scaled(expected.x, dpi));
    EXPECT_EQ(place.top, Scaled(expected.y, dpi));
    // Labels have only a lower bound for their width, while the other controls must match exactly.
    if (row.id == kFolderLabelId || row.id == kActionLabelId) {
      // A label grows to its caption's width in a wider font, never shrinks.
      EXPECT_GE(place.right - place.left, Scaled(expected.width, dpi));
      // The caption is measured in the font the label really uses. A new device context starts
      // with the system font, whose widths would be wrong here, and the old font is selected again
      // before the context is released.
      const HDC dc = ::GetDC(control);
      const HGDIOBJ old =
          ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
      SIZE caption{};
      const std::wstring text = Widen(row.layout.caption);
      ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &caption);
      ::SelectObject(dc, old);
      ::ReleaseDC(control, dc);
      EXPECT_GE(place.right - place.left, caption.cx);
    } else {
      EXPECT_EQ(place.right - place.left, Scaled(expected.width, dpi));
    }
    EXPECT_EQ(place.bottom - place.top, Scaled(expected.height, dpi));
    LOGFONTW font{};
    ASSERT_NE(::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)),
                           sizeof font, &font),
              0);
    // 8 points in pixels: at 96 DPI 8 * 96 / 72 is 10.67, rounded to -11; at 144 DPI it is -16.
    // The minus sign asks for the height of the characters without the internal leading.
    EXPECT_EQ(font.lfHeight, -::MulDiv(8, static_cast<int>(dpi), 72));
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");
  }
}

// Run at 96 DPI, and at 144 by MainWindowTest.LayoutScalesWithTheSystemDpi.
TEST_F(MainWindowTest, LayoutAtTheSystemDpi) {
  const UINT dpi = frm_->Dpi();
  // The window's own idea of the DPI must match both the expected value and what Windows reports;
  // the sizes below are scaled by it.
  ASSERT_EQ(dpi, ExpectedDpi());
  ASSERT_EQ(::GetDpiForWindow(frm_->Handle()), dpi);
  RECT client{};
  ::GetClientRect(frm_->Handle(), &client);
  EXPECT_EQ(client.right, Scaled(window::kClientWidth, dpi));
  EXPECT_EQ(client.bottom, Scaled(window::kClientHeight, dpi));
  ExpectControlsAt(*frm_, dpi);
  // The report goes to the null device unless a parent test named a file for it.
  std::ofstream report(std::getenv("PN_DPI_REPORT") != nullptr ? std::getenv("PN_DPI_REPORT")
                                                               : "NUL");
  report << "dpi " << dpi << " client " << client.right << "x" << client.bottom << "\n";
}

// Windows takes the DPI once, when a program starts: the layout at 150% is checked by this
// program started again with the prefix's LogPixels at 144, and put back afterwards.
TEST_F(MainWindowTest, LayoutScalesWithTheSystemDpi) {
  // The copy carries this variable. Skipping here keeps it from changing the registry and starting
  // a further copy.
  if (std::getenv("PN_EXPECT_DPI") != nullptr) {
    GTEST_SKIP() << "the started copy";
  }
  HKEY desktop = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                              KEY_READ | KEY_WRITE, nullptr, &desktop, nullptr),
            ERROR_SUCCESS);
  DWORD old = 0;
  DWORD size = sizeof old;
  // Remembers whether the value existed at all, so that it can be removed again afterwards instead
  // of being left behind as 0.
  const bool hadValue = ::RegQueryValueExW(desktop, L"LogPixels", nullptr, nullptr,
                                           reinterpret_cast<BYTE*>(&old), &size) == ERROR_SUCCESS;
  const DWORD dpi = 144;
  ASSERT_EQ(::RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&dpi), sizeof dpi),
            ERROR_SUCCESS);
  pn::test::TempFolder folder;
  const std::string report = folder.Path() + "\\report.txt";
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  // Stays -1 unless RunProgram gives a result, so the check for 0 cannot pass by accident.
  int code = -1;
  {
    // The variables are meant for the copy alone, so their scope ends right after its run.
    pn::test::ScopedEnvironment environment{{"PN_EXPECT_DPI", "144"},
                                            {"PN_DPI_REPORT", report.c_str()}};
    // The filter limits the copy to the one test that checks the layout and writes the report.
    code =
        pn::test::RunProgram(Narrow(self), {"--gtest_filter=MainWindowTest.LayoutAtTheSystemDpi"},
                             folder.Path() + "\\out.txt", folder.Path() + "\\err.txt");
  }
  // The registry is restored before anything is checked, so a failing layout does not leave the
  // user's setting at 144.
  if (hadValue) {
    ::RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old),
                     sizeof old);
  } else {
    ::RegDeleteValueW(desktop, L"LogPixels");
  }
  ::RegCloseKey(desktop);
  std::ifstream out(pn::test::FsPath(folder.Path() + "\\out.txt"));
  const std::string output{std::istreambuf_iterator<char>(out), {}};
  // The copy's output is shown on failure, since its failed checks appear nowhere else.
  EXPECT_EQ(code, 0) << output;
  std::ifstream in(pn::test::FsPath(report));
  std::string line;
  std::getline(in, line);
  // The report proves that the copy really ran at 144. The size is written out instead of computed
  // with Scaled, so a mistake in the scaling itself shows up too.
  EXPECT_EQ(line, "dpi 144 client 509x239");
}

// Moved to a monitor of another DPI, the window lays itself out for it, and back.
TEST_F(MainWindowTest, ADpiChangeScalesTheControlsAndTheFont) {
  const UINT start = frm_->Dpi();
  // From 96 this goes to 144, 192 and back to 96. The return shows that sizes are taken from the
  // layout each time, as rounding would otherwise add up.
  for (const UINT dpi : {start * 3 / 2, start * 2, start}) {
    SCOPED_TRACE(dpi);
    // Windows sends a proposed window rectangle with this message; the test passes the present
    // one. Only the controls and the font are compared afterwards.
    RECT suggested{};
    ::GetWindowRect(frm_->Handle(), &suggested);
    ::SendMessageW(frm_->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    ASSERT_EQ(frm_->Dpi(), dpi);
    ExpectControlsAt(*frm_, dpi);
  }
}

TEST_F(MainWindowTest, StartsWithCaptionsHintsActionsAndPreviewChecked) {
  EXPECT_EQ(WindowText(frm_->Handle()), window::kWindowTitle);
  for (const ControlRow& row : kControlRows) {
    SCOPED_TRACE(row.name);
    // The status label starts with the credit text, which is checked at the end, and not with its
    // layout caption.
    if (row.id != kFileLblId) {
      EXPECT_EQ(WindowText(Item(row.id)), row.layout.caption);
    }
    if (*row.layout.hint != '\0') {
      EXPECT_EQ(HintOf(frm_->Tooltips(), frm_->Handle(), Item(row.id)), row.layout.hint);
    }
  }
  EXPECT_EQ(frm_->ActionText(), window::kActionBox.caption);
  const HWND actions = Item(kActionBoxId);
  const auto rows = window::Actions();
  // The count is settled first, since the loop reads as many rows from the box as the table has.
  ASSERT_EQ(::SendMessageW(actions, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    wchar_t text[256] = {};
    ::SendMessageW(actions, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(Narrow(text), rows[i].text);
  }
  EXPECT_TRUE(frm_->PreviewChecked());
  EXPECT_FALSE(::IsWindowVisible(Item(kExploreChkId)));
  EXPECT_EQ(WindowText(Item(kFileLblId)), window::CreditText);
}

TEST_F(MainWindowTest, TheActionListShowsAllElevenRowsWithoutAScrollBar) {
  const HWND actions = Item(kActionBoxId);
  ::SendMessageW(actions, CB_SHOWDROPDOWN, TRUE, 0);
  Deliver();
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  // The list of a drop-down box is a window of its own, whose handle is available only through
  // this call.
  ASSERT_TRUE(::GetComboBoxInfo(actions, &info));
  ASSERT_TRUE(::IsWindowVisible(info.hwndList));
  RECT list{};
  ::GetClientRect(info.hwndList, &list);
  const auto item = static_cast<int>(::SendMessageW(actions, CB_GETITEMHEIGHT, 0, 0));
  // The client area must hold eleven full rows, and the style checked next shows that the list did
  // not need a scroll bar.
  EXPECT_GE(list.bottom, 11 * item);
  EXPECT_EQ(::GetWindowLongW(info.hwndList, GWL_STYLE) & WS_VSCROLL, 0);
  ::SendMessageW(actions, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(MainWindowTest, ChoosingAnActionPutsItsTextInTheField) {
  const HWND actions = Item(kActionBoxId);
  // The box sends no notification for a selection made by a message: the test sends it.
  ::SendMessageW(actions, CB_SETCURSEL, 2, 0);
  ::SendMessageW(frm_->Handle(), WM_COMMAND, MAKEWPARAM(kActionBoxId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(actions));
  EXPECT_EQ(frm_->ActionText(), window::Actions()[2].text);
}

TEST_F(MainWindowTest, StatusLabelShortensLongTextsInTheMiddleAndShowsAmpersands) {
  const std::string head = "Numbering 2019 & 2020 holiday pictures from the camera card ";
  const std::string tail = " end of the name.jpg";
  // 60 characters of head, 200 of filler and 20 of tail: far too long for the label, with the
  // filler where the cut should fall.
  const std::string text = head + std::string(200, 'x') + tail;
  frm_->ShowStatus(text, true, "");
  const std::wstring shown = Widen(WindowText(Item(kFileLblId)));
  // The full text is kept although the label shows a shortened one.
  EXPECT_EQ(frm_->StatusText(), text);
  EXPECT_FALSE(frm_->StatusFits(text));
  const std::size_t cut = shown.find(L'\u2026');
  ASSERT_NE(cut, std::wstring::npos) << Narrow(shown);
  // The cut must lie within the 60 characters of head. Further on, head would have too few
  // characters to equal the part shown.
  EXPECT_EQ(Widen(head).substr(0, cut), shown.substr(0, cut));
  // The last ten characters, "e name.jpg", must survive, so the file's extension stays readable.
  EXPECT_EQ(shown.substr(shown.size() - 10), Widen(tail).substr(tail.size() - 10));
  // The shortened text must itself fit, or the label would cut it off a second time.
  EXPECT_TRUE(frm_->StatusFits(Narrow(shown)));

  frm_->ShowStatus("Tom & Jerry.jpg", true, "");
  EXPECT_EQ(WindowText(Item(kFileLblId)), "Tom & Jerry.jpg");
  EXPECT_TRUE(frm_->StatusFits("Tom & Jerry.jpg"));
  // A static control without SS_NOPREFIX would draw "&J" as an underlined J.
  EXPECT_NE(::GetWindowLongW(Item(kFileLblId), GWL_STYLE) & SS_NOPREFIX, 0);
}

TEST_F(MainWindowTest, AClosingTextThatDoesNotFitShowsWholeOnHover) {
  const std::string text = "Finished. " + std::string(30, 'x') + ".cr2 and " +
                           std::string(30, 'y') + ".cr2 have numbers of their own.";
  frm_->Logic().Status().ShowClosingText(text, false);
  EXPECT_EQ(frm_->StatusText(), text);
  // The label differs from the text only because it was shortened; the hint then carries the
  // whole.
  EXPECT_NE(WindowText(Item(kFileLblId)), text);
  EXPECT_EQ(HintOf(frm_->Tooltips(), frm_->Handle(), Item(kFileLblId)), text);
  // A text that fits must also clear the hint, or the previous one would still show on hover.
  frm_->Logic().Status().ShowClosingText("Finished.", false);
  EXPECT_EQ(WindowText(Item(kFileLblId)), "Finished.");
  EXPECT_EQ(HintOf(frm_->Tooltips(), frm_->Handle(), Item(kFileLblId)), "");
}

TEST_F(MainWindowTest, TabWalksTheControlsInTheirOrder) {
  const HWND window = frm_->Handle();
  // The check box starts hidden, and GetNextDlgTabItem passes over hidden controls, so it is shown
  // first to take its place in the order.
  frm_->SetExplore(true, "hint");
  const HWND order[] = {Item(kFolderNameId), Item(kBrowseBtnId), Item(kActionBoxId),
                        Item(kPreviewChkId), Item(kGoBtnId),     Item(kExploreChkId)};
  for (std::size_t i = 0; i < std::size(order); ++i) {
    SCOPED_TRACE(i);
    // The remainder closes the circle: after the last control, index 5, comes (5 + 1) % 6 = 0, the
    // folder field.
    EXPECT_EQ(::GetNextDlgTabItem(window, order[i], FALSE), order[(i + 1) % std::size(order)]);
  }
  // And the keyboard's Tab through the message loop.
  ::SetFocus(Item(kBrowseBtnId));
  test::PressKey(VK_TAB);
  // Deliver hands the key to IsDialogMessage with the main window, and that is what turns Tab into
  // a change of focus.
  Deliver();
  EXPECT_TRUE(frm_->HasFocus(window::Control::ActionBox));
  test::PressKey(VK_TAB);
  Deliver();
  EXPECT_TRUE(frm_->HasFocus(window::Control::Preview));
}

// A DROPFILES block naming path, as the shell posts it with WM_DROPFILES.
HGLOBAL DropOf(const std::wstring& path) {
  // Two more characters than the path: one ends the name, the other ends the list of names. For a
  // path of 4 characters that makes 6 * 2 = 12 bytes after the header.
  const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
  // GHND clears the memory, so the second terminator is already there and only the path with its
  // own is copied.
  const HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(),
              (path.size() + 1) * sizeof(wchar_t));
  ::GlobalUnlock(memory);
  // By the convention of WM_DROPFILES the receiver frees the block with DragFinish, so the tests
  // do not free it.
  return memory;
}

TEST_F(MainWindowTest, AFolderDroppedOnTheWindowGoesIntoTheField) {
  pn::test::TempFolder folder;
  folder.Write("a file.txt", "x");
  ::SendMessageW(frm_->Handle(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(DropOf(Widen(folder.Path() + "\\a file.txt"))), 0);
  // Checked before the second drop, because the folder dropped next fills the field and would hide
  // a wrong entry.
  EXPECT_EQ(frm_->FolderText(), "") << "a file is not a folder";
  ::SendMessageW(frm_->Handle(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(DropOf(Widen(folder.Path()))), 0);
  EXPECT_EQ(frm_->FolderText(), folder.Path());
}

}  // namespace
}  // namespace pn::app_win32
