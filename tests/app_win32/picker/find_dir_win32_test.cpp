/*
 * Opens the real folder picker and checks both what it shows while open and what it leaves in
 * pn::State().SelectedFolder. A test sets that field as the starting folder and hands a step to
 * Show, which arms a timer and makes the blocking call. The timer fires in the picker's modal
 * loop, where RunStep calls the step with the dialog's handle. The step and its outcome travel
 * through two globals, so one opening runs at a time. The last test also links a drive into a Wine
 * prefix and removes it between two openings.
 */
#include "app_win32/picker/find_dir_win32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/process_state.h"
#include "testsupport/native.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

// The picker is driven by window messages from inside its own modal loop, as a user's clicks
// and keys arrive. Each step first asserts that the dialog exists: without a display every
// handle is null, and comparisons between nulls would pass.
namespace {

using Texts = std::vector<std::string>;

std::string Narrow(const std::wstring& wide) {
  return pn::test::Utf8(std::filesystem::path(wide));
}

std::wstring Wide(const std::string& utf8) {
  return pn::test::FsPath(utf8).wstring();
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder + "\\" + name;
}

HWND Item(HWND dialog, int id) {
  return ::GetDlgItem(dialog, id);
}

std::string WindowText(HWND window) {
  // Text past 511 characters is cut, as the size given counts the terminator.
  wchar_t text[512] = {};
  ::GetWindowTextW(window, text, 512);
  return Narrow(text);
}

// Reads the rows from the control itself, in list order, so that an index into the result is also
// the row number the list's messages take.
Texts FolderRows(HWND dialog) {
  HWND list = Item(dialog, kPickerFoldersId);
  Texts rows;
  // A failed count is LB_ERR, which is -1, so the loop is skipped and the result is empty.
  const auto count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[512] = {};
    ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    rows.push_back(Narrow(text));
  }
  return rows;
}

Texts DriveEntries(HWND dialog) {
  HWND box = Item(dialog, kPickerDrivesId);
  Texts entries;
  const auto count = ::SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[512] = {};
    ::SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    entries.push_back(Narrow(text));
  }
  return entries;
}

// The entry of the drive box that begins with letter; -1 when there is none.
int DriveEntry(HWND dialog, char letter) {
  // The entries come in the box's own order, so the index found here can go straight to
  // ChooseDrive. The letter is compared with its case: 'Z' does not match an entry that begins
  // with 'z'.
  const Texts entries = DriveEntries(dialog);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].empty() && entries[i][0] == letter) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string CurrentDrive(HWND dialog) {
  HWND box = Item(dialog, kPickerDrivesId);
  const auto index = ::SendMessageW(box, CB_GETCURSEL, 0, 0);
  // No selection gives an empty text, which callers can still cut with substr(0, 3) and compare.
  if (index == CB_ERR) {
    return "";
  }
  return DriveEntries(dialog).at(static_cast<std::size_t>(index));
}

// Matches the whole text with its case and gives the first row that fits, or -1. ClickRow turns -1
// into a failure.
int RowOf(HWND dialog, const std::string& text) {
  const Texts rows = FolderRows(dialog);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == text) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// What the modal loop does with a message: the dialog's keys first.
void Pump(HWND dialog) {
  // A null window filter takes the messages of every window of this thread, and the loop ends when
  // the queue is empty. Keys posted by PressKey have therefore been handled on return.
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (!::IsDialogMessageW(dialog, &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

// A mouse button on the middle of a row of the folder list; double adds the second click.
void ClickRow(HWND dialog, const std::string& text, bool twice) {
  // The assertions below leave this function alone; the step that called it goes on after a
  // failure.
  HWND list = Item(dialog, kPickerFoldersId);
  const int row = RowOf(dialog, text);
  ASSERT_GE(row, 0) << text;
  RECT rect{};
  ASSERT_NE(::SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row),
                           reinterpret_cast<LPARAM>(&rect)),
            LB_ERR);
  // The item's rectangle is in the list's client coordinates, which mouse messages use too. A row
  // from 32 to 48 is clicked at y = 40.
  const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
  ::SendMessageW(list, WM_LBUTTONUP, 0, point);
  // A double-click reaches a window as down, up, double-click, up; the second press arrives as
  // WM_LBUTTONDBLCLK in place of another WM_LBUTTONDOWN.
  if (twice) {
    ::SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    ::SendMessageW(list, WM_LBUTTONUP, 0, point);
  }
}

// A key pressed on the focused control, through the dialog's loop as the keyboard's keys come.
void PressKey(HWND dialog, HWND control, WPARAM key) {
  ::SetFocus(control);
  ::PostMessageW(control, WM_KEYDOWN, key, 0);
  ::PostMessageW(control, WM_KEYUP, key, 0);
  // The keys are posted and not sent, because IsDialogMessageW sees only what is taken from the
  // queue. Until this call nothing has acted on them.
  Pump(dialog);
}

// Takes a position in the box, as DriveEntry gives it. Callers check for -1 first, since
// CB_SETCURSEL with -1 clears the selection.
void ChooseDrive(HWND dialog, int index) {
  HWND box = Item(dialog, kPickerDrivesId);
  ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // The box tells its dialog only of a choice the user makes.
  ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kPickerDrivesId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(box));
}

// The click is sent, so the dialog has dealt with it when this returns and a step can check the
// result at once.
void PressOk(HWND dialog) {
  ::SendMessageW(Item(dialog, kPickerOkId), BM_CLICK, 0, 0);
}

// Maps the window's screen rectangle into the dialog's client area. The RECT is passed as two
// points, left-top and right-bottom, hence the count of 2.
RECT ClientRect(HWND dialog, HWND control) {
  RECT rect{};
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Runs step inside the picker's modal loop, once its activation has run. What the step leaves
// open is closed, so that a failed step does not hold the test up.
struct Opening {
  // Set before the step's checks, so true means that the timer fired during the opening, not that
  // the step passed.
  bool stepRan = false;
  // True when the dialog was still visible after the step and RunStep had to close it.
  bool leftOpen = false;
};
// A timer callback has no parameter for data of its own, so Show leaves the step here for RunStep.
std::function<void(HWND)> pendingStep;
// Points at the local result in Show while the picker is open and is null otherwise; RunStep reads
// it without a check.
Opening* running = nullptr;

VOID CALLBACK RunStep(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  Opening& opening = *running;
  opening.stepRan = true;
  HWND dialog = Win32FolderPickerWindow();
  // A failed ASSERT returns from the function it stands in. Inside this lambda it ends the lambda
  // alone, and the closing below still runs; otherwise the modal loop would go on and Show would
  // not return.
  [&] {
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(::IsWindowVisible(dialog));
    pendingStep(dialog);
  }();
  if (dialog != nullptr && ::IsWindowVisible(dialog)) {
    opening.leftOpen = true;
    ::SendMessageW(dialog, WM_CLOSE, 0, 0);
  }
}

Opening Show(std::function<void(HWND)> step) {
  Opening opening;
  // The step and the result must be in place before the timer is set, as RunStep uses both.
  pendingStep = std::move(step);
  running = &opening;
  // WM_TIMER is handed out when no posted message is waiting, so even a delay of 1 ms lets the
  // dialog's queued messages go first.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 1, RunStep);
  ShowWin32FolderPicker(nullptr);
  // When the picker returns without opening, the timer is still armed. Left alive, it would fire
  // in a later message loop, with running null or pointing at another opening.
  if (!opening.stepRan) {
    ::KillTimer(nullptr, timer);
  }
  running = nullptr;
  return opening;
}

// Gives each test a folder top with three empty sub folders, which the row checks below count on.
class Win32PickerTest : public testing::Test {
 protected:
  Win32PickerTest() {
    // Mixed case and out of order on purpose: the list must show a, b, C, while a plain comparison
    // of characters would put C first.
    for (const char* name : {"b", "C", "a"}) {
      std::filesystem::create_directories(Wide(Join(top, name)));
    }
  }

  pn::test::ProcessStateGuard guard;
  pn::test::ScriptedUi ui;
  pn::test::TempFolder folder;
  // Built from folder.Path(), so folder has to be declared before it.
  const std::string top = Join(folder.Path(), "top");
};

TEST_F(Win32PickerTest, TheDialogHasItsDesignLayoutAt96Dpi) {
  pn::State().SelectedFolder = top;
  const Opening opening = Show([&](HWND dialog) {
    // The pixel numbers below hold at 96 DPI alone, so another setting stops the step here.
    ASSERT_EQ(::GetDpiForWindow(dialog), 96u) << "the prefix's LogPixels";
    EXPECT_EQ(WindowText(dialog), "Explore");
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE));
    // The mask covers three styles and the expected value two of them, which also checks that
    // there is no maximize button.
    EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), WS_SYSMENU | WS_MINIMIZEBOX);

    RECT client{};
    ::GetClientRect(dialog, &client);
    EXPECT_EQ(client.bottom, 252);
    RECT frame{};
    ::GetWindowRect(dialog, &frame);
    const int outerWidth = frame.right - frame.left;

    HWND label = Item(dialog, kPickerLabelId);
    EXPECT_EQ(WindowText(label), "Select folder by double clicking on its name:");
    const RECT labelRect = ClientRect(dialog, label);
    EXPECT_EQ(labelRect.left, 0);
    EXPECT_EQ(labelRect.top, 0);
    EXPECT_EQ(outerWidth, labelRect.right - labelRect.left + 100);

    const RECT drives = ClientRect(dialog, Item(dialog, kPickerDrivesId));
    EXPECT_EQ(drives.left, 0);
    EXPECT_EQ(drives.top, 13);
    EXPECT_EQ(drives.right - drives.left, 204);
    // 19 where the system fits the selection field to the box; Wine keeps the field as high as
    // its font needs, which makes the box 21.
    const int closedHeight = drives.bottom - drives.top;
    EXPECT_TRUE(closedHeight == 19 || closedHeight == 21) << closedHeight;

    HWND list = Item(dialog, kPickerFoldersId);
    const RECT folders = ClientRect(dialog, list);
    EXPECT_EQ(folders.left, 16);
    EXPECT_EQ(folders.top, 39);
    EXPECT_EQ(folders.right, client.right - 17) << "the list widens with the dialog";
    EXPECT_EQ(::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 16);
    RECT inside{};
    ::GetClientRect(list, &inside);
    // At 16 pixels a row, the outer height of 148 checked below has room for nine rows, 144
    // pixels; a tenth would need 160.
    EXPECT_EQ(inside.bottom % 16, 0) << "whole rows only";
    EXPECT_LE(folders.bottom - folders.top, 148);

    HWND ok = Item(dialog, kPickerOkId);
    const RECT okRect = ClientRect(dialog, ok);
    EXPECT_EQ(WindowText(ok), "OK");
    EXPECT_EQ(okRect.top, 224);
    EXPECT_EQ(okRect.right - okRect.left, 60);
    EXPECT_EQ(okRect.bottom - okRect.top, 20);
    // OK is centred on the outer width, frame included, and not on the client area.
    EXPECT_EQ(okRect.left, (outerWidth - 60) / 2);
    EXPECT_EQ(::GetWindowLongPtrW(ok, GWL_STYLE) & BS_DEFPUSHBUTTON, 0) << "not the default";

    LOGFONTW font{};
    const auto handle = reinterpret_cast<HFONT>(::SendMessageW(ok, WM_GETFONT, 0, 0));
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(::GetObjectW(handle, sizeof font, &font), 0);
    // A negative height is that of the characters without the internal leading. 8 points at 96 DPI
    // come to 8 * 96 / 72 = 10.67, rounded to 11.
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"Tahoma");

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT& work = monitor.rcWork;
    EXPECT_EQ(frame.left, (work.right - work.left - outerWidth) / 2);
    EXPECT_EQ(frame.top, (work.bottom - work.top - (frame.bottom - frame.top)) / 2);

    // The focus moves from the folder list to the drive box, OK, and round again.
    HWND drivesBox = Item(dialog, kPickerDrivesId);
    EXPECT_EQ(::GetNextDlgTabItem(dialog, list, FALSE), drivesBox);
    EXPECT_EQ(::GetNextDlgTabItem(dialog, drivesBox, FALSE), ok);
    EXPECT_EQ(::GetNextDlgTabItem(dialog, ok, FALSE), list);
    PressOk(dialog);
  });
  EXPECT_TRUE(opening.stepRan);
  // Shows that OK itself closed the dialog, as RunStep sets leftOpen when it has to do so.
  EXPECT_FALSE(opening.leftOpen);
}

TEST_F(Win32PickerTest, TheListShowsTheAncestorsThenTheSubFolders) {
  pn::State().SelectedFolder = top;
  const Opening opening = Show([&](HWND dialog) {
    const Texts rows = FolderRows(dialog);
    // The root, top and its three sub folders make five; folders between the root and top add
    // more.
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows.front(), top.substr(0, 3)) << "the drive's root first";
    // Only the end is compared, because the number of ancestors depends on where the temporary
    // folder lies.
    EXPECT_EQ(Texts(rows.end() - 4, rows.end()), (Texts{"top", "a", "b", "C"}));
    EXPECT_EQ(CurrentDrive(dialog).substr(0, 3), top.substr(0, 1) + ": ");
    EXPECT_EQ(::SendMessageW(Item(dialog, kPickerFoldersId), LB_GETCURSEL, 0, 0), LB_ERR)
        << "nothing is selected until the user clicks";
  });
  EXPECT_TRUE(opening.stepRan);
}

TEST_F(Win32PickerTest, OkReturnsTheFolderOpenedByMouseOrKeyboard) {
  struct Case {
    const char* name;
    std::function<void(HWND)> act;  // ends by closing the dialog
    // What SelectedFolder holds after the dialog has closed.
    std::string result;
  };
  const std::string b = Join(top, "b");
  const std::string c = Join(top, "C");
  // Opening a folder and pressing OK returns that folder. OK or closing with no click before it
  // leaves the field empty, while closing after a click keeps the starting folder, top. A single
  // click alone does not change what OK returns: with b opened and top clicked, the result is b.
  const Case cases[] = {
      {"OK at once", [](HWND dialog) { PressOk(dialog); }, ""},
      {"a double-click, then OK",
       [](HWND dialog) {
         ClickRow(dialog, "b", true);
         EXPECT_EQ(FolderRows(dialog).back(), "b") << "b is opened";
         PressOk(dialog);
       },
       b},
      {"a double-click, a click on another folder, then OK",
       [](HWND dialog) {
         ClickRow(dialog, "b", true);
         ClickRow(dialog, "top", false);
         PressOk(dialog);
       },
       b},
      {"arrows to a folder, Enter, then OK",
       [](HWND dialog) {
         HWND list = Item(dialog, kPickerFoldersId);
         // The rows end in a, b, C, so two steps down from a land on C.
         ClickRow(dialog, "a", false);
         PressKey(dialog, list, VK_DOWN);
         PressKey(dialog, list, VK_DOWN);
         PressKey(dialog, list, VK_RETURN);
         EXPECT_TRUE(::IsWindowVisible(dialog)) << "Enter in the list opens, it does not close";
         EXPECT_EQ(FolderRows(dialog).back(), "C");
         PressOk(dialog);
       },
       c},
      {"Enter on the drive box does nothing; on OK it presses OK",
       [](HWND dialog) {
         // With b opened first, the result tells a press of OK from a plain close: OK gives b,
         // closing would give top.
         ClickRow(dialog, "b", true);
         PressKey(dialog, Item(dialog, kPickerDrivesId), VK_RETURN);
         EXPECT_TRUE(::IsWindowVisible(dialog));
         PressKey(dialog, Item(dialog, kPickerOkId), VK_RETURN);
         EXPECT_FALSE(::IsWindowVisible(dialog));
       },
       b},
      {"closed without a click", [](HWND dialog) { ::SendMessageW(dialog, WM_CLOSE, 0, 0); }, ""},
      {"closed after opening a folder",
       [](HWND dialog) {
         ClickRow(dialog, "a", true);
         ::SendMessageW(dialog, WM_CLOSE, 0, 0);
       },
       top},
      {"Escape after a click",
       [](HWND dialog) {
         ClickRow(dialog, "a", false);
         PressKey(dialog, Item(dialog, kPickerFoldersId), VK_ESCAPE);
       },
       top},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, as the case before has left its own result in the field.
    pn::State().SelectedFolder = top;
    const Opening opening = Show(c.act);
    EXPECT_TRUE(opening.stepRan);
    EXPECT_FALSE(opening.leftOpen);
    EXPECT_EQ(pn::State().SelectedFolder, c.result);
  }
}

TEST_F(Win32PickerTest, TheStartingFolderIsShortenedUntilItExists) {
  struct Case {
    std::string start;
    Texts lastRows;
  };
  // Missing\deeper loses two parts before it reaches top, and a trailing backslash makes no
  // difference. Empty lastRows mark the case that is checked against the root of C: instead.
  const Case cases[] = {
      {"", {}},
      {Join(Join(top, "Missing"), "deeper"), {"top", "a", "b", "C"}},
      {top + "\\", {"top", "a", "b", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start '" + c.start + "'");
    pn::State().SelectedFolder = c.start;
    const Opening opening = Show([&](HWND dialog) {
      const Texts rows = FolderRows(dialog);
      if (c.lastRows.empty()) {
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front(), "C:\\") << "an empty start opens the system's root";
        EXPECT_EQ(CurrentDrive(dialog).substr(0, 3), "C: ");
      } else {
        ASSERT_GE(rows.size(), c.lastRows.size());
        EXPECT_EQ(Texts(rows.end() - static_cast<std::ptrdiff_t>(c.lastRows.size()), rows.end()),
                  c.lastRows);
      }
      PressOk(dialog);
    });
    EXPECT_TRUE(opening.stepRan);
    // Shortening to a folder that exists is silent. The messages are kept across the cases, so
    // this also leaves the list empty for the count of exactly one below.
    EXPECT_TRUE(ui.messages.empty());
  }

  // A drive that does not exist: the text is shortened to "Q:", reported, and the dialog does
  // not open. After an opening that closed without a selection, the field comes back empty.
  ASSERT_EQ(::GetDriveTypeW(L"Q:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  pn::State().SelectedFolder = "Q:\\a\\b";
  const Opening failed = Show([](HWND) { ADD_FAILURE() << "the dialog opened"; });
  EXPECT_FALSE(failed.stepRan);
  EXPECT_EQ(ui.messages, Texts{"Unable to locate a folder called Q:"});
  EXPECT_EQ(pn::State().SelectedFolder, "");
  // Holds for a null handle as well as for a hidden window.
  EXPECT_FALSE(::IsWindowVisible(Win32FolderPickerWindow()));
}

TEST_F(Win32PickerTest, ChoosingADriveOpensItsFolderLastOpened) {
  pn::State().SelectedFolder = top;
  const Opening opening = Show([&](HWND dialog) {
    const int z = DriveEntry(dialog, 'Z');
    const int own = DriveEntry(dialog, top[0]);
    ASSERT_GE(z, 0) << "Wine's drive of the machine's root";
    ASSERT_GE(own, 0);
    // With both on the same drive, switching away and back would prove nothing.
    ASSERT_NE(z, own);
    ChooseDrive(dialog, z);
    EXPECT_EQ(FolderRows(dialog).front(), "Z:\\");
    ChooseDrive(dialog, own);
    // C is the last row again, so the box went back to top and not to the drive's root.
    EXPECT_EQ(FolderRows(dialog).back(), "C");
    // OK without a click returns an empty text, so top is opened by a double-click before it.
    ClickRow(dialog, "top", true);
    PressOk(dialog);
  });
  EXPECT_TRUE(opening.stepRan);
  EXPECT_EQ(pn::State().SelectedFolder, top);
}

// Starts a program of the machine under Wine (ln, rm); false when it could not start. Wine
// neither waits for such a program nor passes its exit code on: callers wait for what it does.
bool RunUnixProgram(const std::wstring& program, std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, which is why it is taken by value and passed
  // as a mutable buffer.
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

// Whether root names a drive, once it does so (present) or no longer (not present), within a
// few seconds.
bool DriveBecomes(const std::string& root, bool present) {
  // 100 tries with 50 ms between them make about 5 s.
  for (int wait = 0; wait < 100; ++wait) {
    const bool there = ::GetDriveTypeW(Wide(root).c_str()) != static_cast<UINT>(DRIVE_NO_ROOT_DIR);
    if (there == present) {
      return true;
    }
    ::Sleep(50);
  }
  return false;
}

TEST_F(Win32PickerTest, ADriveLinkedInThePrefixComesAndGoesWithTheNextOpening) {
  // Wine's ntdll exports wine_get_version and that of Windows does not, which tells the two apart.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr) {
    GTEST_SKIP() << "drives are linked in a Wine prefix";
  }
  wchar_t prefix[1024] = {};
  ASSERT_GT(::GetEnvironmentVariableW(L"WINEPREFIX", prefix, 1024), 0u)
      << "the tests run with WINEPREFIX set";
  // Goes down from X to the first letter without a drive: with X and W taken it stops at V.
  // Reaching D means that none from X to E was free.
  char letter = 'X';
  while (letter > 'D' && ::GetDriveTypeW(Wide({letter, ':', '\\'}).c_str()) !=
                             static_cast<UINT>(DRIVE_NO_ROOT_DIR)) {
    --letter;
  }
  ASSERT_GT(letter, 'D');
  // The links in dosdevices have lower-case names, so drive X: is the link "x:".
  const std::string lower(1, static_cast<char>(letter - 'A' + 'a'));
  const std::string root{letter, ':', '\\'};

  // The card lives on the machine's own file system, which Wine shows as Z:.
  const std::string card = "/tmp/pn-picker-card-" + std::to_string(::GetCurrentProcessId());
  std::wstring cardOnZ = Wide("Z:" + card);
  // The same folder is needed in two forms: /tmp/... for ln, a program of the machine, and
  // Z:\tmp\... for the calls made through Wine.
  for (wchar_t& ch : cardOnZ) {
    ch = ch == L'/' ? L'\\' : ch;
  }
  std::filesystem::create_directories(std::filesystem::path(cardOnZ) / L"DCIM");
  const std::wstring link = std::wstring(prefix) + L"/dosdevices/" + Wide(lower) + L":";
  // However the test ends, the drive goes and the card with it.
  struct Unplug {
    std::wstring link;
    std::wstring card;
    ~Unplug() {
      // By the end of a full run the link is already gone; -f makes rm accept that.
      RunUnixProgram(L"Z:\\bin\\rm", L"rm -f \"" + link + L"\"");
      // The overload with an error code does not throw, as a destructor must not.
      std::error_code ignored;
      std::filesystem::remove_all(card, ignored);
    }
  } unplug{link, cardOnZ};
  // The guard above exists before the link does, so a failure from here on still removes both.
  ASSERT_TRUE(RunUnixProgram(L"Z:\\bin\\ln", L"ln -s " + Wide(card) + L" \"" + link + L"\""));
  ASSERT_TRUE(DriveBecomes(root, true));

  pn::State().SelectedFolder = top;
  const Opening plugged = Show([&](HWND dialog) {
    const int entry = DriveEntry(dialog, letter);
    ASSERT_GE(entry, 0) << "the new drive is listed";
    ChooseDrive(dialog, entry);
    // The card holds a single folder, so the root and DCIM are the whole list.
    EXPECT_EQ(FolderRows(dialog), (Texts{root, "DCIM"}));
    ClickRow(dialog, "DCIM", true);
    PressOk(dialog);
  });
  EXPECT_TRUE(plugged.stepRan);
  // root ends in a backslash, so the name is added without another: X:\DCIM for drive X.
  EXPECT_EQ(pn::State().SelectedFolder, root + "DCIM");

  ASSERT_TRUE(RunUnixProgram(L"Z:\\bin\\rm", L"rm \"" + link + L"\""));
  // rm may still be running when the call above returns; opening the picker before the drive is
  // gone could list it once more.
  ASSERT_TRUE(DriveBecomes(root, false));
  pn::State().SelectedFolder = top;
  const Opening pulled = Show([&](HWND dialog) {
    EXPECT_EQ(DriveEntry(dialog, letter), -1) << "the drive is gone";
    // The drive of top is still listed, so the missing entry is not just an empty box.
    EXPECT_GE(DriveEntry(dialog, top[0]), 0);
    PressOk(dialog);
  });
  EXPECT_TRUE(pulled.stepRan);
}

}  // namespace
