/*
 * Drives the folder dialog through its real widgets with simulated clicks and keys, on a small
 * temporary folder tree. State().SelectedFolder carries data both ways: a test sets the starting
 * folder there, the activation shortens it until it exists, and closing the dialog leaves the
 * result in it. Some tests call FormActivate directly and check the filled lists or the layout.
 * Others run ShowModal, which blocks, so their steps are queued beforehand and must close the
 * dialog themselves.
 */
#include "shell/find_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "support/process_state.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn::shell {
namespace {

std::vector<std::string> DriveTexts(const TFindDir& dialog) {
  std::vector<std::string> texts;
  for (int i = 0; i < dialog.Drives->count(); ++i) {
    texts.push_back(dialog.Drives->itemText(i).toStdString());
  }
  return texts;
}

// The members are built in the order of their declaration and destroyed in reverse. So roots
// exists before dialog, whose callback reads it, and the dialog is gone before the scripted user
// interface and the state guard are.
class FindDirTest : public testing::Test {
 protected:
  FindDirTest() {
    // Folder a gets two visible sub-folders, and a hidden one and a file that the list must leave
    // out.
    std::filesystem::create_directories(folder / "a/b");
    std::filesystem::create_directories(folder / "a/c");
    std::filesystem::create_directories(folder / "a/.hidden");
    folder.Write("a/file.txt");
  }

  // Double-clicks the entry of path in the shown dialog's folder list.
  void DoubleClick(const std::string& path) {
    QTreeWidgetItem* item = dialog.Directories->EntryFor(path);
    ASSERT_NE(item, nullptr) << path;
    // visualItemRect gives viewport coordinates, so the events go to the viewport and not to the
    // list widget itself.
    const QPoint centre = dialog.Directories->visualItemRect(item).center();
    QTest::mouseClick(dialog.Directories->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(dialog.Directories->viewport(), Qt::LeftButton, {}, centre);
  }

  // A single click selects the entry without opening its folder, and that is the difference the OK
  // cases rely on.
  void Click(const std::string& path) {
    QTreeWidgetItem* item = dialog.Directories->EntryFor(path);
    ASSERT_NE(item, nullptr) << path;
    QTest::mouseClick(dialog.Directories->viewport(), Qt::LeftButton, {},
                      dialog.Directories->visualItemRect(item).center());
  }

  test::ProcessStateGuard guard;
  test::ScriptedUi ui;
  test::TempFolder folder;
  std::vector<std::string> roots{"/"};
  // The first callback gives the reachable roots and the second a root's label, here empty. The
  // roots are read through this at each call, so a test can change them after the dialog is built.
  TFindDir dialog{nullptr, {[this] { return roots; }, [](const std::string&) { return ""; }}};
};

TEST_F(FindDirTest, StartingFolderIsShortenedUntilItExists) {
  struct Case {
    std::string start;
    std::string opened;
    std::string selectedFolder;  // as the activation leaves it
  };
  // For a/missing/deeper the last part is dropped twice until a is found, and the shortened text
  // is stored back. An empty start ends at the root. A start that exists is stored untouched, so
  // a/b/ keeps its trailing slash although the list reports a/b as the opened folder.
  const Case cases[] = {
      {"", "/", "/"},
      {"/pn-no-such-folder", "/", "/"},
      {folder / "a/missing/deeper", folder / "a", folder / "a"},
      {folder / "a/b/", folder / "a/b", folder / "a/b/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start '" + c.start + "'");
    State().SelectedFolder = c.start;
    ASSERT_TRUE(dialog.FormActivate());
    EXPECT_EQ(dialog.Directories->CurrentFolder(), c.opened);
    EXPECT_EQ(State().SelectedFolder, c.selectedFolder);
    // Opening the starting folder must not select it, because OK returns a folder only when an
    // entry is selected.
    EXPECT_FALSE(dialog.Directories->HasSelection());
    EXPECT_TRUE(ui.messages.empty());
  }
}

TEST_F(FindDirTest, ListShowsAncestorsAndVisibleSubFolders) {
  State().SelectedFolder = folder / "a";
  ASSERT_TRUE(dialog.FormActivate());
  QTreeWidgetItem* own = dialog.Directories->EntryFor(folder / "a");
  ASSERT_NE(own, nullptr);
  // The count of two shows that .hidden and file.txt were left out.
  ASSERT_EQ(own->childCount(), 2);
  EXPECT_EQ(TDirectoryList::PathOf(own->child(0)), folder / "a/b");
  EXPECT_EQ(TDirectoryList::PathOf(own->child(1)), folder / "a/c");
  // Above it, one entry per folder from the root down, each a level deeper.
  std::vector<std::string> chain;
  // Walking up from the entry meets the deepest folder first, so each name is put at the front and
  // the chain ends up starting at the root.
  for (const QTreeWidgetItem* up = own; up != nullptr; up = up->parent()) {
    chain.insert(chain.begin(), up->text(0).toStdString());
  }
  std::vector<std::string> expected{"/"};
  // relative_path leaves out the leading slash, which is why the root is put into the expected
  // list by hand.
  for (const auto& part : std::filesystem::path(folder / "a").relative_path()) {
    expected.push_back(part.string());
  }
  EXPECT_EQ(chain, expected);
}

TEST_F(FindDirTest, AStartThatNeverReachesAFolderIsReportedAndClosesAtOnce) {
  // The list was first filled for the working folder, and that entry is still selected: the
  // first failed opening leaves the shortened text; once a closing has cleared the selection,
  // a failed opening leaves an empty text.
  State().SelectedFolder = "pn-no-such-folder/deeper";
  // The start is relative, so shortening it never arrives at the root: after "deeper" is dropped
  // there is no parent left to try. ShowModal then returns by itself, with no step queued to close
  // it.
  dialog.ShowModal();
  EXPECT_EQ(ui.messages,
            std::vector<std::string>{"Unable to locate a folder called pn-no-such-folder"});
  EXPECT_EQ(State().SelectedFolder, "pn-no-such-folder");
  EXPECT_FALSE(dialog.isVisible());

  State().SelectedFolder = folder.Path();
  ASSERT_TRUE(dialog.FormActivate());
  dialog.OKBtnClick();
  EXPECT_EQ(State().SelectedFolder, "");

  ui.messages.clear();
  State().SelectedFolder = "pn-no-such-folder";
  dialog.ShowModal();
  EXPECT_EQ(ui.messages,
            std::vector<std::string>{"Unable to locate a folder called pn-no-such-folder"});
  EXPECT_EQ(State().SelectedFolder, "");
}

TEST_F(FindDirTest, DriveListFollowsTheReachableRoots) {
  // The roots are changed before the dialog is built, because its constructor already fills the
  // drive list from them.
  roots = {"/", "/media/a", "/media/c"};
  TFindDir reconciled{nullptr,
                      {[this] { return roots; },
                       [](const std::string& root) { return root == "/media/b" ? "CAMERA" : ""; }}};
  EXPECT_EQ(DriveTexts(reconciled), (std::vector<std::string>{"/: ", "/media/a: ", "/media/c: "}));

  // Against the first list, /media/a is gone and /media/b and /mnt/z are new. The roots arrive
  // unsorted here, yet the entries must come out in order, with the label shown behind the root
  // that has one.
  roots = {"/mnt/z", "/", "/media/b", "/media/c"};
  State().SelectedFolder = "/";
  ASSERT_TRUE(reconciled.FormActivate());
  EXPECT_EQ(DriveTexts(reconciled),
            (std::vector<std::string>{"/: ", "/media/b: CAMERA", "/media/c: ", "/mnt/z: "}));
  // Four roots call for at least four deliveries. The count is a lower bound, as other steps may
  // deliver messages too.
  EXPECT_GE(ui.pumps, 4) << "messages are delivered before each entry is examined";
  EXPECT_EQ(reconciled.Drives->currentIndex(), 0);
}

TEST_F(FindDirTest, OkReturnsTheOpenedFolderOnlyWhenAnEntryIsSelected) {
  struct Case {
    const char* name;
    std::function<void()> act;
    bool ok;  // OK, or the title bar's close button
    std::string result;
  };
  const std::string a = folder / "a";
  const std::string b = folder / "a/b";
  const std::string c = folder / "a/c";
  // Each case starts with a opened. OK gives an empty result when nothing was selected, even
  // though a folder is open. With b opened and a merely clicked, the result is b, since the
  // selection decides whether there is a result and the opened folder decides which. The close
  // button leaves the starting folder in place.
  const Case cases[] = {
      {"OK without a click", [] {}, true, ""},
      {"OK after opening a folder", [&] { DoubleClick(b); }, true, b},
      {"OK after opening one folder and clicking another",
       [&] {
         DoubleClick(b);
         Click(a);
       },
       true, b},
      {"OK after Enter on a selected folder",
       [&] {
         Click(c);
         QTest::keyClick(dialog.Directories, Qt::Key_Return);
       },
       true, c},
      {"close without a click", [] {}, false, ""},
      {"close after opening a folder", [&] { DoubleClick(b); }, false, a},
  };
  // Inside the loop c is the case and hides the folder path c above; the actions captured the
  // path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State().SelectedFolder = a;
    // The activation is called by hand and the dialog shown without ShowModal, whose loop would
    // block before the clicks could be made in line.
    ASSERT_TRUE(dialog.FormActivate());
    dialog.show();
    // The clicks are aimed at widget positions, so the window has to be on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    c.act();
    if (c.ok) {
      QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    } else {
      dialog.close();
    }
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(State().SelectedFolder, c.result);
  }
}

// Runs act once the shown dialog's activation has run: ShowModal posts the activation when it
// opens the dialog, so a step posted from inside the loop comes after it.
void AfterActivation(TFindDir& dialog, std::function<void()> act) {
  // The outer timer is set before ShowModal is entered and could fire ahead of the activation; the
  // inner one is set from within the running loop. With the dialog as context, a pending step is
  // dropped if the dialog is destroyed. Whatever act captures by reference must live until
  // ShowModal returns.
  QTimer::singleShot(0, &dialog,
                     [&dialog, act = std::move(act)] { QTimer::singleShot(0, &dialog, act); });
}

TEST_F(FindDirTest, ShowModalRunsUntilOk) {
  State().SelectedFolder = folder / "a";
  AfterActivation(dialog, [this] {
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Directories->CurrentFolder(), folder / "a");
    DoubleClick(folder / "a/c");
    // Without this ShowModal would not return and the test would hang.
    dialog.OKBtnClick();
  });
  dialog.ShowModal();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(State().SelectedFolder, folder / "a/c");
}

TEST_F(FindDirTest, TheActivationRunsInTheModalLoopAndFitsTheShownFrameEveryTime) {
  // The constructor asks for the roots too, before any modal dialog exists. The flag keeps that
  // request out of the record, so the entries come from the two openings.
  bool probing = false;
  std::vector<bool> modalWhileProbing;
  TFindDir picker{nullptr,
                  {[&] {
                     if (probing) {
                       modalWhileProbing.push_back(QApplication::activeModalWidget() != nullptr &&
                                                   QApplication::activeModalWidget()->isVisible());
                     }
                     return roots;
                   },
                   [](const std::string&) { return ""; }}};
  probing = true;
  std::vector<QRect> frames;
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening == 0 ? "first opening" : "second opening");
    State().SelectedFolder = folder / "a";
    AfterActivation(picker, [&] {
      EXPECT_EQ(QApplication::activeModalWidget(), &picker);
      // The size is read inside the loop, while the window is shown and its frame is part of
      // frameGeometry.
      const QRect frame = picker.frameGeometry();
      frames.push_back(frame);
      EXPECT_GT(frame.width(), picker.width()) << "the shown dialog has a frame";
      EXPECT_EQ(frame.width(), picker.Label1->width() + 100);
      EXPECT_EQ(picker.OKBtn->x(), (frame.width() - picker.OKBtn->width()) / 2);
      const QRect area = picker.screen()->availableGeometry();
      EXPECT_EQ(frame.left(), (area.width() - frame.width()) / 2);
      EXPECT_EQ(frame.top(), (area.height() - frame.height()) / 2);
      picker.OKBtnClick();
    });
    picker.ShowModal();
  }
  // One entry for each opening: the activation asked for the roots once, with the modal dialog
  // already visible.
  EXPECT_EQ(modalWhileProbing, (std::vector<bool>{true, true}));
  ASSERT_EQ(frames.size(), 2u);
  // The second opening must land on the same frame. A width that added the frame to the previous
  // width would grow here.
  EXPECT_EQ(frames[0], frames[1]);
}

TEST_F(FindDirTest, FolderListShowsWholeRows) {
  State().SelectedFolder = folder / "a";
  ASSERT_TRUE(dialog.FormActivate());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QTreeWidgetItem* own = dialog.Directories->EntryFor(folder / "a");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(dialog.Directories->visualItemRect(own).height(), 16);
  const int shown = dialog.Directories->viewport()->height();
  // The viewport height must be a multiple of the row height of 16, or the last row would be cut
  // off.
  EXPECT_EQ(shown % 16, 0) << shown;
  // Rounding down to whole rows may cost less than one row. With a frame width of 1, for example,
  // 146 pixels remain of 148, which hold nine rows or 144 pixels, above the bound of 130.
  EXPECT_GE(shown, 148 - 16 - 2 * dialog.Directories->frameWidth());
  // A horizontal scroll bar would take its height from the viewport and break the whole rows.
  EXPECT_EQ(dialog.Directories->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  dialog.hide();
}

TEST_F(FindDirTest, EnterPressesOkOnlyWhenOkHasTheFocus) {
  State().SelectedFolder = folder / "a";
  std::vector<std::string> results;
  AfterActivation(dialog, [&] {
    DoubleClick(folder / "a/b");
    dialog.Drives->setFocus();
    // Enter in the drive list must leave the dialog open. The state is recorded at once, because
    // the second Enter, on the button, ends the loop.
    QTest::keyClick(dialog.Drives, Qt::Key_Return);
    results.push_back(dialog.isVisible() ? "open" : "closed");
    dialog.OKBtn->setFocus();
    QTest::keyClick(dialog.OKBtn, Qt::Key_Return);
  });
  dialog.ShowModal();
  EXPECT_EQ(results, std::vector<std::string>{"open"}) << "OK is not the default button";
  EXPECT_FALSE(dialog.OKBtn->isDefault());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(State().SelectedFolder, folder / "a/b");
}

TEST_F(FindDirTest, WidthFitsTheInstructionWithOkCentred) {
  ASSERT_TRUE(dialog.FormActivate());
  EXPECT_EQ(dialog.Label1->text(), "Select folder by double clicking on its name:");
  // The width follows from the label, so the label must have been sized to its text before the
  // dialog is.
  EXPECT_EQ(dialog.frameGeometry().width(), dialog.Label1->width() + 100);
  EXPECT_GT(dialog.Label1->width(), QFontMetrics(dialog.font()).horizontalAdvance("Explore"));
  // The button is centred by the frame's width and not by the client area's: with a frame of 400
  // and a button of 80 it stands at 160.
  EXPECT_EQ(dialog.OKBtn->x(), (dialog.frameGeometry().width() - dialog.OKBtn->width()) / 2);
  EXPECT_EQ(dialog.Directories->width(), dialog.width() - 16 - 17);
}

}  // namespace
}  // namespace pn::shell
