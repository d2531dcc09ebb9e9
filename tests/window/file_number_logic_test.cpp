/*
 * Drives the main window's logic without a toolkit, on real files in temporary folders, and checks
 * what reaches the view, the dialogs and the disk. A test sets the view's fields and calls the
 * logic's handlers, as the toolkit would. A numbering pass runs to its end inside GoBtnClick, so
 * tests that act in the middle of one do so from the hooks ui.onPump and ui.duringPreview. The
 * logic, the picker and the pass also share process-wide state, such as State() and the stop
 * request, which the fixture's guard resets around each test.
 */
#include "window/file_number_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "numbering/numbering_pass.h"
#include "platform/stop_signals.h"
#include "support/process_state.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"
#include "window/preview_texts.h"

namespace pn::window {
namespace {

using Names = std::vector<std::string>;

// A window without a toolkit: it records what the logic made of it. A status text fits when it
// has at most kFits characters and one line.
class FakeView final : public FileNumberView {
 public:
  static constexpr std::size_t kFits = 60;

  std::string folder;
  // The box's caption is no row of the action table, so a Go with this start value finds no action
  // selected.
  std::string action = kActionBox.caption;
  bool preview = true;
  bool explore = false;
  bool exploreVisible = false;
  std::string exploreHint;
  // Holds the controls the logic has set so far. AllEnabled passes over a control without an
  // entry, while operator[] adds one that reads as off.
  std::map<Control, bool> enabled;
  std::string goCaption = kGoBtn.caption;
  Control focus = Control::FolderName;
  bool busyCursor = false;
  // Plays the modal folder picker: it runs inside ShowFolderPicker and takes and returns the
  // folder through State().SelectedFolder.
  std::function<void()> picker;
  // One ShowStatus call as it came. The hint is the text for hovering, empty when the label shows
  // the text whole.
  struct Painted {
    std::string text;
    bool now;
    std::string hint;
  };
  std::vector<Painted> status;
  // Starts are counted and nothing more: no timer runs here, so a test calls TimerFired itself.
  int timerStarts = 0;
  int closes = 0;

  std::string FolderText() const override { return folder; }
  void SetFolderText(const std::string& text) override { folder = text; }
  std::string ActionText() const override { return action; }
  bool PreviewChecked() const override { return preview; }
  bool ExploreChecked() const override { return explore; }
  void SetExplore(bool visible, const std::string& hint) override {
    exploreVisible = visible;
    exploreHint = hint;
  }
  void SetEnabled(Control control, bool on) override { enabled[control] = on; }
  void SetGoCaption(const std::string& caption) override { goCaption = caption; }
  bool HasFocus(Control control) const override { return focus == control; }
  void Focus(Control control) override { focus = control; }
  void SetBusyCursor(bool busy) override { busyCursor = busy; }
  void ShowFolderPicker() override {
    if (picker) {
      picker();
    }
  }
  void ShowStatus(const std::string& text, bool now, const std::string& hint) override {
    status.push_back({text, now, hint});
  }
  bool StatusFits(const std::string& text) const override {
    // size() counts bytes: 60 fit and 61 do not, and a text with a line break does not fit at any
    // length.
    return text.size() <= kFits && text.find_first_of("\r\n") == std::string::npos;
  }
  void StartStatusTimer(std::chrono::milliseconds) override { ++timerStarts; }
  void StopStatusTimer() override {}
  void CloseWindow() override { ++closes; }

  bool AllEnabled() const {
    for (const auto& [control, on] : enabled) {
      if (!on) {
        return false;
      }
    }
    return true;
  }
  std::string Shown() const { return status.empty() ? std::string() : status.back().text; }
};

// The order of the members matters. The guard comes first, so the process state is fresh before
// the others are built and is reset after they are gone; logic comes last because it is given
// view. FormCreate runs in the constructor's body, once all of them exist.
class FileNumberLogicTest : public testing::Test {
 protected:
  FileNumberLogicTest() { logic.FormCreate(); }

  // Picks the action by order name and direction instead of by its place in the table, then
  // reports the change through FolderNameChange, which serves the action box as well as the folder
  // field.
  void Choose(const char* orderName, bool ascending) {
    for (const ActionRow& row : Actions()) {
      // Rows without an order name hold a null pointer, which must not reach the std::string
      // constructor.
      if (row.orderName != nullptr && std::string(row.orderName) == orderName &&
          row.ascending == ascending) {
        view.action = row.text;
        logic.FolderNameChange();
        return;
      }
    }
    FAIL() << orderName;
  }
  // Setting the fake's fields notifies nobody, so FolderNameChange is called by hand before the
  // click. The preview is on by default and an empty answer queue cancels it, so a test that wants
  // a plain pass turns view.preview off first.
  void Go(const std::string& folderText, const std::string& actionText) {
    view.folder = folderText;
    view.action = actionText;
    logic.FolderNameChange();
    logic.GoBtnClick();
  }

  test::ProcessStateGuard guard;
  test::ScriptedUi ui;
  test::TempFolder folder;
  FakeView view;
  FileNumberLogic logic{view};
};

// Other tests pick rows by position (0 and 1 for numberings, 10 for undo), so a row added or moved
// in the table has to be followed there too.
TEST(ActionTable, ElevenRowsEachSayingWhatGoDoes) {
  ASSERT_EQ(Actions().size(), 11u);
  EXPECT_EQ(std::string(Actions()[7].text), "Send an email to the author");
  EXPECT_EQ(Actions()[7].go, GoKind::Email);
  EXPECT_EQ(Actions()[10].go, GoKind::Undo);
  EXPECT_EQ(ActionNamed("Number files in descending Capture Time order")->orderName,
            std::string("Capture"));
  EXPECT_FALSE(ActionNamed("Number files in descending Capture Time order")->ascending);
  EXPECT_EQ(ActionNamed(kActionBox.caption), nullptr);
  EXPECT_EQ(ActionNamed("number files in ascending name order"), nullptr) << "exact text only";
}

TEST_F(FileNumberLogicTest, StartsWithTheCreditAndExplorerHidden) {
  EXPECT_EQ(view.Shown(), CreditText);
  EXPECT_FALSE(view.exploreVisible);
}

// The first case lacks both a folder and an action and gets the folder's message alone, which
// shows the order of the checks. The last case passes both checks and runs on an empty folder,
// which brings up no message.
TEST_F(FileNumberLogicTest, GoChecksTheFolderBeforeTheAction) {
  const std::string missing = folder.Path() + "/nowhere";
  struct Case {
    std::string folderText;
    std::string action;
    std::vector<std::string> messages;
  };
  const std::string byName = Actions()[0].text;
  const Case cases[] = {
      {"", kActionBox.caption, {"Please enter the name of a folder."}},
      {" \t", byName, {"Please enter the name of a folder."}},
      {missing, byName, {missing + " does not exist."}},
      {folder.Path(), kActionBox.caption, {"No action selected"}},
      {folder.Path(), "typed text", {"No action selected"}},
      {folder.Path(), byName, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folderText + " / " + c.action);
    ui.messages.clear();
    view.preview = false;
    Go(c.folderText, c.action);
    EXPECT_EQ(ui.messages, c.messages);
  }
}

TEST_F(FileNumberLogicTest, FieldChangesClearTheLabelAndShowExplorerWithItsHint) {
  folder.Write("a.txt");
  view.preview = false;
  Go(folder.Path(), Actions()[0].text);
  EXPECT_EQ(view.Shown(), "Finished.");
  Choose("Name", false);
  EXPECT_EQ(view.Shown(), "") << "choosing an action clears the Finished";
  EXPECT_TRUE(view.exploreVisible);
  EXPECT_EQ(view.exploreHint, "Click to start Explorer for " + folder.Path());
  view.folder = "";
  logic.FolderNameChange();
  EXPECT_TRUE(view.exploreVisible) << "an empty field leaves the box as it was";
  EXPECT_EQ(view.exploreHint, "Click to start Explorer for " + folder.Path());
}

// A field with text replaces SelectedFolder before the picker opens, while an empty one leaves the
// earlier folder as the starting point: field "" with "/old" before lets the picker see "/old".
// Afterwards the field takes whatever the picker left.
TEST_F(FileNumberLogicTest, BrowseHandsTheFieldToThePickerAndTakesItsAnswerEvenEmpty) {
  struct Case {
    std::string field;
    std::string before;  // SelectedFolder before Browse
    std::string seen;    // what the picker starts from
    std::string chosen;  // what it leaves
  };
  const Case cases[] = {
      {"/photos", "/old", "/photos", "/photos/2024"},
      {"", "/old", "/old", "/old/x"},
      {"/photos", "/old", "/photos", ""},  // closed without a choice: the field empties
  };
  for (const Case& c : cases) {
    view.folder = c.field;
    State().SelectedFolder = c.before;
    std::string seen;
    view.picker = [&] {
      seen = State().SelectedFolder;
      State().SelectedFolder = c.chosen;
    };
    logic.BrowseBtnClick();
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(view.folder, c.chosen);
  }
}

TEST_F(FileNumberLogicTest, DuringAPassGoIsStopEverythingElseIsOffAndAfterwardsGoHasTheFocus) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    folder.Write(name);
  }
  view.preview = false;
  std::vector<std::string> captions;
  std::vector<bool> othersOff;
  std::vector<bool> busy;
  // Runs inside the pass at each delivery of messages, the one moment when a test can see the
  // window as it is during the work.
  ui.onPump = [&] {
    captions.push_back(view.goCaption);
    othersOff.push_back(!view.enabled[Control::FolderName] && !view.enabled[Control::BrowseBtn] &&
                        !view.enabled[Control::ActionBox] && !view.enabled[Control::Preview] &&
                        !view.enabled[Control::ExploreChk]);
    busy.push_back(view.busyCursor);
    // Nothing that would start a second action does so inside the pass.
    logic.BrowseBtnClick();
    logic.TakeFolder("/elsewhere");
  };
  int pickerOpened = 0;
  view.picker = [&] { ++pickerOpened; };
  // The focus starts on another control, so finding it on Go at the end shows that the logic moved
  // it.
  view.focus = Control::ActionBox;
  Go(folder.Path(), Actions()[0].text);
  // Without this the three comparisons below would also hold for empty vectors, that is, if the
  // hook had never run.
  ASSERT_GE(captions.size(), 3u);
  EXPECT_EQ(captions, std::vector<std::string>(captions.size(), "Stop"));
  EXPECT_EQ(othersOff, std::vector<bool>(othersOff.size(), true));
  EXPECT_EQ(busy, std::vector<bool>(busy.size(), true));
  EXPECT_EQ(pickerOpened, 0);
  EXPECT_EQ(view.folder, folder.Path());
  EXPECT_EQ(folder.Names(), (Names{"1_a.txt", "2_b.txt", "3_c.txt"}));
  EXPECT_EQ(view.goCaption, "Go");
  EXPECT_TRUE(view.AllEnabled());
  EXPECT_EQ(view.focus, Control::GoBtn);
  EXPECT_FALSE(view.busyCursor);
}

TEST_F(FileNumberLogicTest, StopEscapeAndCloseStopThePassOnlyCloseEndsTheWindow) {
  struct Case {
    const char* name;
    std::function<void(FileNumberLogic&)> stop;
    int closes;
  };
  const Case cases[] = {
      {"Stop", [](FileNumberLogic& l) { l.GoBtnClick(); }, 0},
      {"Escape", [](FileNumberLogic& l) { l.EscapePressed(); }, 0},
      {"close", [](FileNumberLogic& l) { EXPECT_FALSE(l.CloseRequested()); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      // Each file contains its own name, so reading b.txt later shows that the right file got the
      // name back, not just that the name exists.
      files.Write(name, name);
    }
    view.preview = false;
    // The view lives through all the cases, so its count has to start again for each.
    view.closes = 0;
    int pumps = 0;
    std::vector<std::string> whileStopping;
    ui.onPump = [&] {
      // The 4 depends on how often the pass delivers messages. At that point two of the three
      // files have their new names, which is the 2 in the closing text expected below, so a change
      // in the deliveries shifts both.
      if (++pumps == 4) {  // before the third file
        c.stop(logic);
        whileStopping.push_back(view.goCaption);
        whileStopping.push_back(view.enabled[Control::GoBtn] ? "on" : "off");
        logic.GoBtnClick();  // a second press while stopping does nothing more
      }
    };
    Go(files.Path(), Actions()[0].text);
    // The hook refers to locals of this round of the loop and ui outlives them, so it must be
    // taken off before the round ends.
    ui.onPump = nullptr;
    if (c.closes == 0) {
      EXPECT_EQ(whileStopping, (std::vector<std::string>{kStoppingCaption, "off"}));
    }
    EXPECT_EQ(files.Names(), (Names{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(files.Read("b.txt"), "b.txt");
    EXPECT_EQ(view.Shown(), "Stopped: 2 files got their names back.");
    EXPECT_EQ(view.closes, c.closes);
    EXPECT_EQ(view.goCaption, "Go");
    EXPECT_TRUE(view.AllEnabled());
    EXPECT_EQ(platform::StopRequested(), 0) << "the next pass starts unstopped";
  }
  EXPECT_TRUE(logic.CloseRequested()) << "outside a pass the window closes at once";
}

TEST_F(FileNumberLogicTest, ClosingTextsThatDoNotFitShowWholeOnHoverAndInABox) {
  // A refused rename: the label says that the pass stopped and why, and the error box tells it
  // whole.
  const std::string longName = std::string(251, 'x') + ".txt";  // refuses a number prefix
  folder.Write("a.txt");
  folder.Write(longName);
  view.preview = false;
  Go(folder.Path(), Actions()[0].text);
  ASSERT_EQ(ui.errors.size(), 1u);
  // rfind with position 0 finds the text at the very start or not at all, which makes this a check
  // of the beginning.
  EXPECT_EQ(ui.errors[0].rfind("Unable to rename " + (folder / longName), 0), 0u) << ui.errors[0];
  // The label gets the first line of the error, up to the carriage return. If there were none,
  // find would return npos and substr would keep the whole text.
  const std::string stopped =
      "The pass stopped: " + ui.errors[0].substr(0, ui.errors[0].find('\r'));
  EXPECT_EQ(view.Shown(), stopped);
  EXPECT_EQ(view.status.back().hint, stopped) << "too long for the label: whole on hover";
  EXPECT_TRUE(ui.messages.empty()) << "the error box already shows it whole";

  // A closing text too long for the label: on hover, and in a box.
  ui.errors.clear();
  // 61 characters are the shortest text that the fake label refuses. "Finished." below has 9 and
  // so brings neither a hint nor a box.
  logic.Status().ShowClosingText(std::string(FakeView::kFits + 1, 'f'));
  EXPECT_EQ(view.status.back().hint, std::string(FakeView::kFits + 1, 'f'));
  EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(FakeView::kFits + 1, 'f')});
  ui.messages.clear();
  logic.Status().ShowClosingText("Finished.");
  EXPECT_EQ(view.status.back().hint, "");
  EXPECT_TRUE(ui.messages.empty());
}

// With the clock standing still, "1/3" is painted at once, "2/3" is held and starts the timer, and
// "3/3" takes its place without a second start. BeforeBox then paints the held text without
// waiting for the interval.
TEST_F(FileNumberLogicTest, StatusPaintingIsThrottledButKeepsTheFirstTheLastAndTheTextBeforeABox) {
  // A clock moved by hand: it stands still until the test adds to it, so the result does not
  // depend on the machine's speed.
  std::chrono::steady_clock::time_point now{};
  StatusPainter& painter = logic.Status();
  painter.SetClock([&] { return now; });
  view.status.clear();
  painter.BeginPass();
  painter.SetText("1/3");
  painter.SetText("2/3");
  painter.SetText("3/3");
  EXPECT_EQ(view.status.size(), 1u) << "only the first is painted at once";
  EXPECT_EQ(view.timerStarts, 1) << "a held text waits for the timer";
  painter.BeforeBox();
  EXPECT_EQ(view.Shown(), "3/3");
  EXPECT_TRUE(view.status.back().now);
  painter.SetText("Finished.");
  // "Finished." was set at the same instant as the texts before it, so it is still held; one full
  // interval makes it due.
  now += StatusPainter::kPaintInterval;
  painter.TimerFired();
  EXPECT_EQ(view.Shown(), "Finished.") << "the timer paints a held text once its time came";
  painter.EndPass();
  // The clock function refers to the local variable now, while the painter belongs to the fixture
  // and lives on after this body.
  painter.SetClock(nullptr);
}

// The files' contents tell them apart: for each row of the preview, the file now at row.after must
// hold what row.before held. So the list shown and the renames done are compared file by file, not
// just as sets of names.
TEST_F(FileNumberLogicTest, PreviewListsThePlanAndRenameCarriesOutExactlyIt) {
  folder.Write("c.txt", "c");
  folder.Write("2019_trip.txt", "t");
  folder.Write("a.txt", "a");
  ui.previewAnswers = {true};
  Go(folder.Path(), Actions()[0].text);
  ASSERT_EQ(ui.previews.size(), 1u);
  const auto& rows = ui.previews[0];
  ASSERT_EQ(rows.size(), 3u);
  std::map<std::string, std::string> contents = {
      {"c.txt", "c"}, {"2019_trip.txt", "t"}, {"a.txt", "a"}};
  Names after;
  for (const auto& row : rows) {
    EXPECT_EQ(folder.Read(row.after), contents[row.before]) << row.before << " -> " << row.after;
    after.push_back(row.after);
    // The leading "2019_" has the form of a number prefix and is taken for an old number, which
    // the preview has to announce.
    if (row.before == "2019_trip.txt") {
      EXPECT_EQ(PreviewNote(row.marks), "loses its old number");
    }
  }
  // The rows come in the order of the plan, while Names sorts by bytes.
  std::sort(after.begin(), after.end());
  EXPECT_EQ(folder.Names(), after);
  EXPECT_EQ(view.Shown(), "Finished.");
}

TEST_F(FileNumberLogicTest, PreviewCancelOrAChangeMeanwhileRenamesNothing) {
  struct Case {
    const char* name;
    bool rename;
    bool change;
    // Each entry is a part that the message at the same position must contain, not its full text.
    std::vector<std::string> messages;
    // An empty label means that the case leaves the label unchecked.
    std::string label;
  };
  const Case cases[] = {
      {"Cancel", false, false, {}, "Cancelled."},
      {"a file changed before Rename", true, true, {"changed"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder files;
    files.Write("b.txt", "b");
    files.Write("a.txt", "a");
    ui.messages.clear();
    ui.previews.clear();
    ui.previewAnswers = {c.rename};
    ui.duringPreview = [&] {
      if (c.change) {
        // Six bytes replace one, so the change shows in the file's size even where time stamps are
        // too coarse to tell the two writes apart.
        files.Write("a.txt", "longer");
      }
    };
    Go(files.Path(), Actions()[1].text);
    EXPECT_EQ(ui.previews.size(), 1u);
    EXPECT_EQ(files.Names(), (Names{"a.txt", "b.txt"})) << "nothing renamed, no record left";
    // The loop below indexes both lists with one counter, so a difference in length has to end the
    // test here.
    ASSERT_EQ(ui.messages.size(), c.messages.size());
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_NE(ui.messages[i].find(c.messages[i]), std::string::npos) << ui.messages[i];
    }
    if (!c.label.empty()) {
      EXPECT_EQ(view.Shown(), c.label);
    }
    // The step refers to this round's files and case, which are gone in the next round.
    ui.duringPreview = nullptr;
  }
}

// With a Yes, 1_b.txt and 2_a.txt lose their numbers and are then ordered as a.txt and b.txt,
// giving 1_a.txt and 2_b.txt. The contents "a" in 1_a.txt confirm that the old numbers did not
// decide the order.
TEST_F(FileNumberLogicTest, PreviewAsksTheStripQuestionOnceBeforeTheListAndHoldsTheFolder) {
  folder.Write("1_b.txt", "b");
  folder.Write("2_a.txt", "a");
  // A single Yes is queued, so a second question would be answered No, besides showing up in the
  // count of questions.
  ui.answers = {true};
  ui.previewAnswers = {true};
  bool refusedMeanwhile = false;
  ui.duringPreview = [&] {
    EXPECT_EQ(ui.questions.size(), 1u) << "asked before the list";
    // Another pass on the folder while the preview is open is refused.
    test::RecordingLabel other;
    // The refusal arrives as an exception. It is caught here, so it does not travel through the
    // outer pass that is showing the preview, and the flag carries the result out.
    try {
      RunNumberingPass(folder.Path(), "Delete", other, true);
    } catch (const std::exception&) {
      refusedMeanwhile = true;
    }
  };
  Go(folder.Path(), Actions()[0].text);
  EXPECT_TRUE(refusedMeanwhile);
  EXPECT_EQ(ui.questions.size(), 1u) << "not asked again by Rename";
  EXPECT_EQ(folder.Names(), (Names{"1_a.txt", "2_b.txt"}));
  EXPECT_EQ(folder.Read("1_a.txt"), "a");
}

// Three undos in a row: No leaves 1_a.txt as it is and the numbering can still be undone, Yes
// restores a.txt, and the third finds nothing left and says so instead of asking. One file has to
// give "1 file" and "its name" in the question.
TEST_F(FileNumberLogicTest, UndoAsksWithTheCountInTheRightNumber) {
  folder.Write("a.txt", "a");
  view.preview = false;
  Go(folder.Path(), Actions()[0].text);
  ui.answers = {false};
  Go(folder.Path(), Actions()[10].text);
  EXPECT_EQ(ui.questions.back(),
            "Give the 1 file of the last numbering in " + folder.Path() + " its name back?");
  EXPECT_EQ(folder.Names(), Names{"1_a.txt"});
  ui.answers = {true};
  Go(folder.Path(), Actions()[10].text);
  EXPECT_EQ(folder.Names(), Names{"a.txt"});
  EXPECT_EQ(view.Shown(), "Finished.");
  Go(folder.Path(), Actions()[10].text);
  EXPECT_EQ(ui.messages.back(), "Nothing to undo in " + folder.Path() + ".");
}

}  // namespace
}  // namespace pn::window
