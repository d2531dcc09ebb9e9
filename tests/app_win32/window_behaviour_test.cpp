/*
 * Runs whole passes of the real window with real message boxes and the real preview, on files in a
 * temporary folder. A click sent to Go returns only when the pass is over, so whatever must happen
 * during it is arranged beforehand: WhenWindowAppears answers boxes and the preview from inside
 * their modal loops, and InterruptingUi acts at a chosen look at the message queue. After the
 * click the tests compare the folder, the captions and the focus with what they were before.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "app_win32/file_number_window.h"
#include "app_win32/preview_dialog.h"
#include "app_win32/win32_test_support.h"
#include "app_win32/win32_ui.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"
#include "window/file_number_logic.h"

namespace pn::app_win32 {
namespace {

using namespace std::chrono_literals;

// The window with the program's own boxes and preview (Win32Ui), as PrefixNumbers.exe has it.
class WindowBehaviourTest : public testing::Test {
 protected:
  void SetUp() override {
    test::PrepareProcess();
    frm_ = std::make_unique<FileNumberWindow>(::GetModuleHandleW(nullptr));
    // Without a display every handle is null, and every comparison below would pass.
    ASSERT_TRUE(::IsWindow(frm_->Handle()));
    // The boxes need the window as their owner, so it is set before the services are installed and
    // before the first messages are delivered.
    ui_.SetOwner(frm_.get());
    platform::InstallUiServices(&ui_);
    ::ShowWindow(frm_->Handle(), SW_SHOW);
    ::SetForegroundWindow(frm_->Handle());
    Deliver();
  }
  void TearDown() override {
    // The services and the owner are taken back while both objects still exist. The members then
    // go in reverse order: the window first, then ui_, then state_.
    platform::InstallUiServices(nullptr);
    ui_.SetOwner(nullptr);
  }

  HWND Item(ControlId id) const { return frm_->Item(id); }
  void Deliver() { test::Pump(50ms, frm_->Handle()); }
  void SetFolder(const std::string& folder) {
    ::SendMessageW(Item(kFolderNameId), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(Widen(folder).c_str()));
  }
  void ChooseAction(int row) {
    const HWND actions = Item(kActionBoxId);
    // The box sends no notification for a selection made by a message: the test sends it.
    ::SendMessageW(actions, CB_SETCURSEL, row, 0);
    ::SendMessageW(frm_->Handle(), WM_COMMAND, MAKEWPARAM(kActionBoxId, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(actions));
  }
  void SetPreview(bool checked) {
    ::SendMessageW(Item(kPreviewChkId), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }

  pn::test::ProcessStateGuard state_;
  Win32Ui ui_;
  std::unique_ptr<FileNumberWindow> frm_;
};

struct KeyRow {
  const char* name;
  ControlId focus;
  WPARAM key;
  // The texts of the boxes expected, in order; empty means that no box may appear.
  std::vector<std::string> boxes;
};

TEST_F(WindowBehaviourTest, EnterPressesTheFocusedButtonAndEscapeOutsideAPassDoesNothing) {
  const KeyRow rows[] = {
      {"Enter on Go checks the folder",
       kGoBtnId,
       VK_RETURN,
       {"Please enter the name of a folder."}},
      {"Enter in the folder field presses nothing", kFolderNameId, VK_RETURN, {}},
      {"Enter in the action box presses nothing", kActionBoxId, VK_RETURN, {}},
      {"Escape on Go does nothing", kGoBtnId, VK_ESCAPE, {}},
      {"Escape in the field does nothing", kFolderNameId, VK_ESCAPE, {}},
  };
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> boxes;
    // A closer acts on one window only, so each row makes its own. #32770 is the window class of
    // system dialogs, message boxes among them.
    test::WhenWindowAppears closer(L"#32770", [&boxes](HWND box) {
      // 0xFFFF is the id of a message box's text control. The text is read before the box is told
      // to close.
      boxes.push_back(WindowText(::GetDlgItem(box, 0xFFFF)));
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    ::SetFocus(Item(row.focus));
    test::PressKey(row.key);
    // Enter opens the box from within this call, and its modal loop delivers the closer's ticks.
    // 700 ms gives the timer of 50 ms several chances, also in the rows where nothing should
    // appear.
    test::Pump(700ms, frm_->Handle());
    EXPECT_EQ(boxes, row.boxes);
    ASSERT_TRUE(frm_->Open());
  }
}

// The folder's names and contents.
std::map<std::string, std::string> Contents(const pn::test::TempFolder& folder) {
  // A map is sorted by name, so two states of the folder compare equal whatever order the names
  // were listed in.
  std::map<std::string, std::string> contents;
  for (const std::string& name : folder.Names()) {
    contents[name] = folder.Read(name);
  }
  return contents;
}

TEST_F(WindowBehaviourTest, RenameCarriesOutExactlyThePreviewsRows) {
  pn::test::TempFolder folder;
  // Each file has its own content, which identifies it after the rename. The names start with a
  // letter, a small number and a year.
  const std::map<std::string, std::string> before = {
      {"beach.txt", "sand"}, {"7_sunset.txt", "red sky"}, {"2019_trip.txt", "plane"}};
  for (const auto& [name, text] : before) {
    folder.Write(name, text);
  }
  SetFolder(folder.Path());
  ChooseAction(0);
  ASSERT_TRUE(frm_->PreviewChecked());
  std::vector<std::pair<std::string, std::string>> rows;
  // The rows are copied while the preview is open, because its list is gone once the dialog
  // closes.
  test::WhenWindowAppears driver(kPreviewClass, [&rows](HWND dialog) {
    const HWND list = ::GetDlgItem(dialog, kPreviewListId);
    const auto count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      std::string cells[2];
      for (int column = 0; column < 2; ++column) {
        wchar_t text[MAX_PATH] = {};
        LVITEMW item{};
        // The row goes in the message's wParam; the item itself names only the column and the
        // buffer.
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        cells[column] = Narrow(text);
      }
      rows.emplace_back(cells[0], cells[1]);
    }
    // The key is only posted here. The preview's own loop handles it after this function has
    // returned, and Enter accepts the rows.
    test::PressKey(VK_RETURN);
  });
  // No box is expected in this pass. One that comes is reported and closed, as it would otherwise
  // block the test for good.
  test::WhenWindowAppears boxes(L"#32770", [](HWND box) {
    ADD_FAILURE() << "a box: " << WindowText(::GetDlgItem(box, 0xFFFF));
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  ::SendMessageW(Item(kGoBtnId), BM_CLICK, 0, 0);
  // Without the preview, rows would be empty and the loop below would check nothing.
  ASSERT_TRUE(driver.Found());
  ASSERT_EQ(rows.size(), before.size());
  const std::map<std::string, std::string> after = Contents(folder);
  EXPECT_EQ(after.size(), before.size());
  // A row such as "beach.txt" and its new name passes only if "sand" is now found under that new
  // name. With the equal counts above, no file may be lost or added.
  for (const auto& [was, becomes] : rows) {
    SCOPED_TRACE(was + " -> " + becomes);
    ASSERT_EQ(before.count(was), 1u);
    ASSERT_EQ(after.count(becomes), 1u);
    EXPECT_EQ(after.at(becomes), before.at(was));
  }
  // Rows that all kept their names would satisfy the loop too.
  EXPECT_NE(after, before) << "the pass renamed nothing";
  EXPECT_EQ(WindowText(Item(kGoBtnId)), window::kGoBtn.caption);
  EXPECT_TRUE(frm_->HasFocus(window::Control::GoBtn));
}

TEST_F(WindowBehaviourTest, CancelInThePreviewRenamesNothing) {
  pn::test::TempFolder folder;
  folder.Write("b.txt", "b");
  folder.Write("a.txt", "a");
  SetFolder(folder.Path());
  ChooseAction(1);
  // Escape is posted to the preview's focused control and closes it without consent; Go must then
  // be usable again.
  test::WhenWindowAppears driver(kPreviewClass, [](HWND) { test::PressKey(VK_ESCAPE); });
  ::SendMessageW(Item(kGoBtnId), BM_CLICK, 0, 0);
  ASSERT_TRUE(driver.Found());
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_TRUE(::IsWindowEnabled(Item(kGoBtnId)));
}

// The program's own boxes, with one interruption: at the pass's calls-th look at the window's
// messages, act runs first.
class InterruptingUi final : public platform::UiServices {
 public:
  // Takes the place of inner for as long as the object lives, and the destructor puts inner back.
  // inner must therefore outlive it, and the object must be alive during the click on Go.
  InterruptingUi(Win32Ui& inner, int calls, std::function<void()> act)
      : inner_(inner), calls_(calls), act_(std::move(act)) {
    platform::InstallUiServices(this);
  }
  ~InterruptingUi() override { platform::InstallUiServices(&inner_); }
  InterruptingUi(const InterruptingUi&) = delete;
  InterruptingUi& operator=(const InterruptingUi&) = delete;

  void ProcessMessages() override {
    // With calls at 60, the first 59 looks pass straight through and the 60th runs act_. The count
    // then goes below zero, so act_ does not run a second time. Messages that act_ posts are
    // already in the queue for the inner call that follows.
    if (--calls_ == 0) {
      act_();
    }
    inner_.ProcessMessages();
  }
  void ProcessPaintMessages() override { inner_.ProcessPaintMessages(); }
  bool AskYesNo(const std::string& question) override { return inner_.AskYesNo(question); }
  void ShowMessage(const std::string& text) override { inner_.ShowMessage(text); }
  void ShowError(const std::string& text) override { inner_.ShowError(text); }
  bool ConfirmPreview(const std::string& folder,
                      const std::vector<platform::PreviewRow>& rows) override {
    return inner_.ConfirmPreview(folder, rows);
  }

 private:
  Win32Ui& inner_;
  int calls_;
  std::function<void()> act_;
};

// A folder of files to number, and what the window showed while the pass ran.
struct LongPass {
  pn::test::TempFolder folder;
  std::vector<std::string> names;
  bool renamedSome = false;
  std::string goCaption;
  bool goEnabled = false;
  // Starts true and turns false as soon as one of the four controls in Look is disabled.
  bool othersEnabled = true;

  LongPass() {
    // 200 files keep the pass running well past the look at which it is interrupted. Numbers from
    // 1000 to 1199 have equal width, so the names sort alike as text and as numbers.
    for (int i = 0; i < 200; ++i) {
      folder.Write("file " + std::to_string(1000 + i) + ".txt", std::to_string(i));
    }
    names = folder.Names();
  }
  void Look(const FileNumberWindow& frm) {
    // Compares with the names taken before the pass; any difference means that renaming has begun.
    renamedSome = folder.Names() != names;
    goCaption = WindowText(frm.Item(kGoBtnId));
    goEnabled = ::IsWindowEnabled(frm.Item(kGoBtnId)) != FALSE;
    for (const ControlId id : {kFolderNameId, kBrowseBtnId, kActionBoxId, kPreviewChkId}) {
      othersEnabled = othersEnabled && ::IsWindowEnabled(frm.Item(id)) != FALSE;
    }
  }
};

// Stop (the button or Escape) during a pass: its files get their names back, the window stays.
TEST_F(WindowBehaviourTest, StopOrEscapeDuringAPassPutsTheFilesBackAndKeepsTheWindow) {
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "Escape" : "Stop");
    LongPass pass;
    SetFolder(pass.folder.Path());
    ChooseAction(0);
    // Without the preview no dialog interrupts the pass, so the looks counted are those of the
    // pass itself.
    SetPreview(false);
    const HWND go = Item(kGoBtnId);
    InterruptingUi ui(ui_, 60, [&] {
      pass.Look(*frm_);
      ::SetFocus(go);
      // Either way the input is posted, not sent, so it reaches the window through the message
      // loop of the running pass, as a user's would.
      if (byEscape) {
        test::PressKey(VK_ESCAPE);
      } else {
        ::PostMessageW(go, BM_CLICK, 0, 0);
      }
    });
    test::WhenWindowAppears boxes(L"#32770", [](HWND box) {
      ADD_FAILURE() << "a box: " << WindowText(::GetDlgItem(box, 0xFFFF));
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    ::SendMessageW(go, BM_CLICK, 0, 0);
    // Had nothing been renamed yet, the unchanged names below would prove nothing about putting
    // files back.
    EXPECT_TRUE(pass.renamedSome) << "stopped before any rename";
    EXPECT_EQ(pass.goCaption, window::kStopCaption);
    EXPECT_TRUE(pass.goEnabled);
    EXPECT_FALSE(pass.othersEnabled);
    ASSERT_TRUE(frm_->Open());
    EXPECT_EQ(pass.folder.Names(), pass.names);
    EXPECT_EQ(WindowText(go), window::kGoBtn.caption);
    EXPECT_TRUE(::IsWindowEnabled(go));
    EXPECT_TRUE(::IsWindowEnabled(Item(kBrowseBtnId)));
    EXPECT_TRUE(frm_->HasFocus(window::Control::GoBtn));
  }
}

// Logging off during a pass: the session is held off, the pass puts its files back, and the
// window closes then.
TEST_F(WindowBehaviourTest, EndingTheSessionDuringAPassPutsTheFilesBackAndCloses) {
  LongPass pass;
  SetFolder(pass.folder.Path());
  ChooseAction(0);
  SetPreview(false);
  // Starts as the opposite of the answer expected, so the check fails if the interruption never
  // ran.
  LRESULT answer = TRUE;
  InterruptingUi ui(ui_, 60, [&] {
    pass.Look(*frm_);
    // Sent on the window's own thread, the message is answered at once, in the middle of the pass.
    // FALSE tells Windows that the session may not end now.
    answer = ::SendMessageW(frm_->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
  });
  ::SendMessageW(Item(kGoBtnId), BM_CLICK, 0, 0);
  EXPECT_TRUE(pass.renamedSome) << "stopped before any rename";
  EXPECT_EQ(answer, FALSE);
  // The window has closed by the time the click returns, so the folder is checked without it.
  EXPECT_FALSE(frm_->Open());
  EXPECT_EQ(pass.folder.Names(), pass.names);
}

}  // namespace
}  // namespace pn::app_win32
