/*
 * Tests the folder picker's logic against a real folder tree, with a view that records what it is
 * shown and keeps its selections as list boxes would. The folder goes in and comes out through
 * State().SelectedFolder: FormActivate opens it and clears the selection, the test then plays the
 * user's clicks, and OKBtnClick and FormClose settle the text that is left. The drives come from
 * two functions of the fixture, so a test plugs one in or pulls it out by assigning roots before
 * the next FormActivate. The folder vol serves as a second drive inside the first.
 */
#include "window/find_dir_logic.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/process_state.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn::window {
namespace {

using Texts = std::vector<std::string>;

// Adds a separator without looking at the end of folder, so a folder that already ends in one,
// such as "/", would get two.
std::string Join(const std::string& folder, const std::string& name) {
  return folder + platform::kPathSeparator + name;
}

// The root of the drive that holds path: "/" on POSIX, "C:\" on Windows.
std::string RootOf(const std::string& path) {
  // In "/tmp/x" the first separator is at 0, which leaves "/"; in "C:\Temp" it is at 2, which
  // leaves "C:\". A path without a separator gives an empty text, since npos + 1 wraps to 0.
  return path.substr(0, path.find(platform::kPathSeparator) + 1);
}

// Records what the logic shows; the user's clicks are the test's calls.
class FakeView final : public FindDirView {
 public:
  std::vector<DriveRow> drives;
  // Index into drives, or -1 for none. Inserting and removing adjust it so that it stays with the
  // same drive.
  int currentDrive = -1;
  std::vector<FolderRow> rows;
  int selectedRow = -1;
  Texts changes;  // "+text at index", "-text at index"
  // What the label measures for each text; the scale of a view at 144 DPI is 1.5.
  std::function<int(const std::string&)> labelWidth = [](const std::string& text) {
    return static_cast<int>(text.size()) * 5;
  };
  double scale = 1.0;
  std::string label;
  int outerWidth = 0;
  int okLeft = -1;
  // The layout calls in the order they came, since the order is part of what is tested.
  Texts layoutSteps;

  void InsertDrive(int index, const DriveRow& row) override {
    drives.insert(drives.begin() + index, row);
    changes.push_back("+" + row.text + " at " + std::to_string(index));
    // A row put in at or before the current one pushes it down: with 1 current, an insertion at 1
    // makes it 2.
    if (currentDrive >= index) {
      ++currentDrive;
    }
  }
  void RemoveDrive(int index) override {
    // The text has to be noted before the erase takes the row away.
    changes.push_back("-" + drives[static_cast<std::size_t>(index)].text + " at " +
                      std::to_string(index));
    drives.erase(drives.begin() + index);
    // Removing the current drive leaves none selected; removing one above it moves the index up by
    // one.
    if (currentDrive == index) {
      currentDrive = -1;
    } else if (currentDrive > index) {
      --currentDrive;
    }
  }
  void SelectDrive(int index) override { currentDrive = index; }
  void ShowFolders(const std::vector<FolderRow>& shown, int current) override {
    rows = shown;
    selectedRow = current;
  }
  bool HasFolderSelection() const override { return selectedRow >= 0; }
  void ClearFolderSelection() override { selectedRow = -1; }
  // Showing a text is also how the logic measures it, so label ends up holding the last text
  // measured.
  int ShowLabel(const std::string& text) override {
    label = text;
    return labelWidth(text);
  }
  // The cast cuts off any fraction: 60 design pixels at a scale of 1.5 give 90.
  int Pixels(int designPixels) const override { return static_cast<int>(designPixels * scale); }
  void SetOuterWidth(int width) override {
    outerWidth = width;
    layoutSteps.push_back("width");
  }
  int OkWidth() const override { return Pixels(kPickerOk.width); }
  void MoveOk(int left) override {
    okLeft = left;
    layoutSteps.push_back("ok");
  }
  void CenterOnWorkArea() override { layoutSteps.push_back("centre"); }

  Texts DriveTexts() const {
    Texts texts;
    for (const auto& drive : drives) {
      texts.push_back(drive.text);
    }
    return texts;
  }
  // Compares whole paths exactly and returns -1 when there is no such row; Open and Click assert
  // on that before going on.
  int RowOf(const std::string& path) const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].path == path) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
};

class FindDirLogicTest : public testing::Test {
 protected:
  FindDirLogicTest() {
    // The mix of cases shows whether sorting ignores them, as plain byte order would put "C"
    // first. The entry .hidden and the file below must not appear in the folder list.
    for (const char* name : {"b", "C", "a", ".hidden"}) {
      std::filesystem::create_directories(Join(Join(folder.Path(), "top"), name));
    }
    folder.Write(Join("top", "file.txt"));
    std::filesystem::create_directories(Join(Join(folder.Path(), "vol"), "sub"));
    // Comes after the tree is made. Start already fills the drive list from roots, so the first
    // root's label is read here and not at the first activation.
    logic.Start();
  }

  // Opens the entry of path, as a double-click does.
  void Open(const std::string& path) {
    const int row = view.RowOf(path);
    // A failed ASSERT leaves this helper, not the test, so a missing row is at least not handed to
    // the logic as -1.
    ASSERT_GE(row, 0) << path;
    logic.RowOpened(row);
  }
  // Selects the entry of path, as a single click does.
  void Click(const std::string& path) {
    // A click changes nothing but the view's selection; the logic learns of it later by asking
    // HasFolderSelection.
    view.selectedRow = view.RowOf(path);
    ASSERT_GE(view.selectedRow, 0) << path;
  }

  // The members build on one another in this order: the paths come from folder, roots comes from
  // root, and logic is last because its functions read the members above it.
  test::ProcessStateGuard guard;
  test::ScriptedUi ui;
  test::TempFolder folder;
  const std::string root = RootOf(folder.Path());
  const std::string top = Join(folder.Path(), "top");
  const std::string volume = Join(folder.Path(), "vol");
  Texts roots{root};
  Texts labels;  // the roots whose label was read, in order
  FakeView view;
  // The first function lists the drives' roots and the second reads a drive's label. Both look at
  // the fixture's members at each call, so a test can change roots at any time.
  FindDirLogic logic{view,
                     {[this] { return roots; },
                      [this](const std::string& drive) {
                        labels.push_back(drive);
                        return drive == volume ? std::string("CAMERA") : std::string();
                      }}};
};

// The text is the root, a colon, a blank and the label. A drive letter's root already has its
// colon, so it loses its separator and the letter becomes a capital: "c:\" labelled "System" gives
// "C: System".
TEST(DriveTextTest, ShowsTheRootAndItsLabel) {
  struct Case {
    const char* root;
    const char* label;
    const char* text;
  };
  const Case cases[] = {
      {"/", "", "/: "},
      {"/media/usb", "CAMERA", "/media/usb: CAMERA"},
      {"c:\\", "System", "C: System"},
      {"D:/", "", "D: "},
      // Only a letter, a colon and a separator make a drive letter's root.
      {"/c:\\", "x", "/c:\\: x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DriveText(c.root, c.label), c.text) << c.root;
  }
}

TEST_F(FindDirLogicTest, TheFolderListShowsAncestorsThenVisibleSubFoldersIgnoringCase) {
  State().SelectedFolder = top;
  ASSERT_TRUE(logic.FormActivate());
  EXPECT_EQ(logic.CurrentFolder(), top);

  // The expected ancestors are built from the path's text. For "/tmp/x/top" they are "/" at level
  // 0, "tmp" at 1, "x" at 2 and "top" at 3, all open; the sub-folders follow at level 4.
  std::vector<FolderRow> expected{{root, root, 0, true}};
  std::string path = root;
  for (std::size_t start = root.size(); start < top.size();) {
    std::size_t end = top.find(platform::kPathSeparator, start);
    // The last part has no separator after it and runs to the end of the text.
    end = end == std::string::npos ? top.size() : end;
    // The root brings its own separator, so one is added from the second part on; otherwise the
    // first path would read "//tmp".
    if (path.back() != platform::kPathSeparator) {
      path += platform::kPathSeparator;
    }
    path += top.substr(start, end - start);
    // The size before the push is the number of rows above, which is also the level of this one.
    expected.push_back(
        {top.substr(start, end - start), path, static_cast<int>(expected.size()), true});
    start = end + 1;
  }
  const int level = static_cast<int>(expected.size());
  for (const char* name : {"a", "b", "C"}) {
    expected.push_back({name, Join(top, name), level, false});
  }
  ASSERT_EQ(view.rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(view.rows[i].text, expected[i].text);
    EXPECT_EQ(view.rows[i].path, expected[i].path);
    EXPECT_EQ(view.rows[i].level, expected[i].level);
    EXPECT_EQ(view.rows[i].open, expected[i].open);
  }
  // Opening selects the folder's own entry; the activation then clears the selection.
  logic.OpenFolder(Join(top, "C"));
  EXPECT_EQ(view.selectedRow, view.RowOf(Join(top, "C")));
  EXPECT_TRUE(view.rows.back().open) << "C has no sub-folders: its own entry is last";
}

TEST_F(FindDirLogicTest, AFolderThatCannotBeListedShowsItsAncestorsAlone) {
  // The folder was never created: the ancestors come from the path itself, and the last row is the
  // folder asked for, still marked open.
  const auto rows = FolderRows(root, Join(top, "gone"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().path, Join(top, "gone"));
  EXPECT_TRUE(rows.back().open);
}

// The path "missing/deeper" under top loses its last part twice before a folder is found. A
// separator at the end does not count as shortening: top opens, but SelectedFolder keeps the text
// as it was given.
TEST_F(FindDirLogicTest, TheStartingFolderIsShortenedUntilItExists) {
  struct Case {
    std::string start;
    std::string opened;
    std::string selectedFolder;  // as the activation leaves it
  };
  const Case cases[] = {
      {"", platform::SystemRoot(), platform::SystemRoot()},
      {Join(Join(top, "missing"), "deeper"), top, top},
      {top + platform::kPathSeparator, top, top + platform::kPathSeparator},
      {Join(top, "b"), Join(top, "b"), Join(top, "b")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start '" + c.start + "'");
    State().SelectedFolder = c.start;
    ASSERT_TRUE(logic.FormActivate());
    EXPECT_EQ(logic.CurrentFolder(), c.opened);
    EXPECT_EQ(State().SelectedFolder, c.selectedFolder);
    EXPECT_FALSE(view.HasFolderSelection());
    EXPECT_TRUE(ui.messages.empty());
  }
}

TEST_F(FindDirLogicTest, AStartThatNeverReachesAFolderIsReported) {
  // At the first use the working folder's entry is still selected, so the shortened text stays;
  // once a closing without a selection has passed, a failed opening leaves an empty text.
  const std::string missing = Join("pn-no-such-folder", "deeper");
  State().SelectedFolder = missing;
  EXPECT_FALSE(logic.FormActivate());
  logic.FormClose();
  EXPECT_EQ(ui.messages, Texts{"Unable to locate a folder called pn-no-such-folder"});
  EXPECT_EQ(State().SelectedFolder, "pn-no-such-folder");

  // A round that succeeds: the activation clears the selection and nothing selects an entry again,
  // so the closing empties the text. After it the same missing folder ends in "" instead of the
  // shortened name.
  State().SelectedFolder = top;
  ASSERT_TRUE(logic.FormActivate());
  logic.FormClose();
  EXPECT_EQ(State().SelectedFolder, "");

  ui.messages.clear();
  State().SelectedFolder = missing;
  EXPECT_FALSE(logic.FormActivate());
  logic.FormClose();
  EXPECT_EQ(ui.messages, Texts{"Unable to locate a folder called pn-no-such-folder"});
  EXPECT_EQ(State().SelectedFolder, "");
}

// Opening an entry changes the current folder and selects a row, while a click selects a row and
// no more. With any row selected, OK returns the opened folder, and closing without OK returns the
// text the activation left, here top. With no row selected both return an empty text.
TEST_F(FindDirLogicTest, OkReturnsTheOpenedFolderOnlyWhenAnEntryIsSelected) {
  struct Case {
    const char* name;
    std::function<void()> act;
    bool ok;  // OK, or the title bar's close button
    std::string result;
  };
  const std::string a = Join(top, "a");
  const std::string b = Join(top, "b");
  const Case cases[] = {
      {"OK without a click", [] {}, true, ""},
      {"OK after opening a folder", [&] { Open(b); }, true, b},
      {"OK after opening one folder and clicking another",
       [&] {
         Open(b);
         // With b open, top is still listed as an ancestor, so its row is found. The result stays
         // b because the click opened nothing.
         Click(top);
       },
       true, b},
      {"OK after opening a folder's parent", [&] { Open(folder.Path()); }, true, folder.Path()},
      {"close without a click", [] {}, false, ""},
      {"close after opening a folder", [&] { Open(a); }, false, top},
      {"close after a click", [&] { Click(a); }, false, top},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State().SelectedFolder = top;
    ASSERT_TRUE(logic.FormActivate());
    c.act();
    if (c.ok) {
      logic.OKBtnClick();
    }
    // Closing follows OK as well, so the result is read after FormClose in every case.
    logic.FormClose();
    EXPECT_EQ(State().SelectedFolder, c.result);
  }
}

TEST_F(FindDirLogicTest, TheDriveListFollowsTheReachableRootsInPathOrder) {
  ASSERT_EQ(view.DriveTexts(), Texts{DriveText(root, "")});
  const std::string early = Join(folder.Path(), "a-early");
  const std::string late = Join(folder.Path(), "z-late");

  // Given out of order on purpose; the list has to come out sorted by path.
  roots = {late, root, volume};
  labels.clear();
  State().SelectedFolder = top;
  ASSERT_TRUE(logic.FormActivate());
  EXPECT_EQ(view.DriveTexts(), (Texts{DriveText(root, ""), volume + ": CAMERA", late + ": "}));
  EXPECT_EQ(labels, (Texts{volume, late})) << "only new drives are read";
  EXPECT_GE(ui.pumps, 3) << "messages are delivered before each entry is examined";

  // A stick pulled out and another put in while the picker was closed.
  roots = {early, root, late};
  view.changes.clear();
  ui.pumps = 0;
  // SelectedFolder still holds top, as the picker was activated above but not closed through
  // FormClose.
  ASSERT_TRUE(logic.FormActivate());
  // The old list is root, vol, z-late. a-early goes in at 1, which moves vol to 2, where it is
  // then removed. The two blanks before "at 1" are the one that ends a drive text without a label
  // and the one the view adds.
  EXPECT_EQ(view.changes, (Texts{"+" + early + ":  at 1", "-" + volume + ": CAMERA at 2"}));
  EXPECT_EQ(view.DriveTexts(), (Texts{DriveText(root, ""), early + ": ", late + ": "}));
  // Drives are chosen by index, so the view's list, edited step by step, has to match the logic's
  // own row for row.
  EXPECT_EQ(view.drives, logic.Drives());
  // Four entries are examined: the three roots present now and the one that went.
  EXPECT_GE(ui.pumps, 4);
  EXPECT_EQ(view.currentDrive, 0) << "the opened folder lies on the root's drive";
}

TEST_F(FindDirLogicTest, ADriveOpensOnItsFolderLastOpenedWhileItExists) {
  // The volume lies inside the temporary folder, so both roots are a beginning of its paths and
  // the longer one has to win.
  roots = {root, volume};
  State().SelectedFolder = top;
  ASSERT_TRUE(logic.FormActivate());
  EXPECT_EQ(view.currentDrive, 0);
  logic.OpenFolder(Join(volume, "sub"));
  EXPECT_EQ(view.currentDrive, 1) << "the longest root that holds the folder";
  EXPECT_EQ(view.rows.front().path, volume) << "the list starts at the drive's root";

  logic.DriveChosen(0);
  EXPECT_EQ(logic.CurrentFolder(), top) << "the root drive's folder last opened";
  logic.DriveChosen(1);
  EXPECT_EQ(logic.CurrentFolder(), Join(volume, "sub"));

  std::filesystem::remove(Join(volume, "sub"));
  // Goes to the other drive first, so that choosing the volume again is a real change of drive.
  logic.DriveChosen(0);
  logic.DriveChosen(1);
  EXPECT_EQ(logic.CurrentFolder(), volume) << "a folder that went opens the drive's root";

  // A drive that went and came back starts at its root again.
  std::filesystem::create_directories(Join(volume, "sub"));
  logic.OpenFolder(Join(volume, "sub"));
  roots = {root};
  State().SelectedFolder = top;
  ASSERT_TRUE(logic.FormActivate());
  roots = {root, volume};
  ASSERT_TRUE(logic.FormActivate());
  // The folder sub exists again by now, so landing on the drive's root shows that the remembered
  // folder went with the drive.
  logic.DriveChosen(1);
  EXPECT_EQ(logic.CurrentFolder(), volume);
}

#ifdef _WIN32
TEST_F(FindDirLogicTest, AFolderTypedWithASmallDriveLetterLiesOnItsDrive) {
  std::string typed = top;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold.
  typed[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(typed[0])));
  ASSERT_NE(typed, top);
  State().SelectedFolder = typed;
  ASSERT_TRUE(logic.FormActivate());
  EXPECT_EQ(view.currentDrive, 0);
  EXPECT_EQ(view.rows.front().path, root);
  // The folder takes on the root's spelling, with the capital letter, not the one typed.
  EXPECT_EQ(logic.CurrentFolder(), top);
}
#endif

// The outer width is the wider of the two texts plus 100 design pixels: 230 + 100 = 330, and at a
// scale of 1.5, 345 + 150 = 495. OK, 60 pixels wide in the design, goes in the middle. With 331
// the half is 135.5, and the integer division leaves 135.
TEST_F(FindDirLogicTest, TheWidthFitsTheWiderTextWithOkCentred) {
  struct Case {
    const char* name;
    int titleWidth;
    int instructionWidth;
    double scale;
    int outerWidth;
    int okLeft;
  };
  const Case cases[] = {
      {"the instruction is wider", 40, 230, 1.0, 330, (330 - 60) / 2},
      {"at 144 DPI", 60, 345, 1.5, 495, (495 - 90) / 2},
      {"a title wider than the instruction", 300, 230, 1.0, 400, (400 - 60) / 2},
      {"an odd width rounds toward zero", 40, 231, 1.0, 331, 135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.labelWidth = [&c](const std::string& text) {
      return text == kPickerTitle ? c.titleWidth : c.instructionWidth;
    };
    view.scale = c.scale;
    view.layoutSteps.clear();
    State().SelectedFolder = top;
    ASSERT_TRUE(logic.FormActivate());
    // The title is measured through the same label, so this checks that the instruction is the
    // text that stays in it.
    EXPECT_EQ(view.label, "Select folder by double clicking on its name:");
    EXPECT_EQ(view.outerWidth, c.outerWidth);
    EXPECT_EQ(view.okLeft, c.okLeft);
    // The place of OK and the centring both depend on the width, so the width has to be set first.
    EXPECT_EQ(view.layoutSteps, (Texts{"width", "ok", "centre"}));
  }
}

}  // namespace
}  // namespace pn::window
