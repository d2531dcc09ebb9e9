/*
 * Drives the real Qt main window and checks file names on disk, status texts, boxes and focus. The
 * fixture shows a fresh form for each test and uses a ScriptedUi whose answers are set beforehand
 * and whose questions, messages and errors are read afterwards. Tests that look inside a pass put
 * a PumpObserver in its place, and those that need real dialogs install QtUi and give ScriptedUi
 * back at the end. As a modal dialog blocks the click that opened it, timers started beforehand
 * answer it; BoxAnswerer does so for message boxes and reads what PaintLog saw painted.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "app/file_number_frm.h"
#include "app/preview_dialog.h"
#include "app/qt_ui.h"
#include "app/settings.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "shell/find_dir.h"
#include "shell/stub_program.h"
#include "support/process_state.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn::app {
namespace {

using Names = std::vector<std::string>;

// Answers like ScriptedUi and, at every delivery of window messages during an action, records
// whether Go is enabled and what the status label shows, then runs the test's own step.
class PumpObserver final : public platform::UiServices {
 public:
  // Takes over as the installed services for its own lifetime, and the destructor puts the script
  // back. It keeps references, so the script and the form must outlive it.
  PumpObserver(test::ScriptedUi& script, TFileNumberFrm& form) : script_(script), form_(form) {
    platform::InstallUiServices(this);
  }
  ~PumpObserver() override { platform::InstallUiServices(&script_); }

  // The state is recorded before the step runs, so an entry shows what the pass had set up and not
  // what the step changed. No Qt events are delivered here: what happens to the form in the middle
  // of a pass comes from duringPump.
  void ProcessMessages() override {
    goEnabled.push_back(form_.GoBtn->isEnabled());
    labels.push_back(form_.FileLbl->Text());
    if (duringPump) {
      duringPump();
    }
  }
  bool AskYesNo(const std::string& question) override { return script_.AskYesNo(question); }
  void ShowMessage(const std::string& text) override { script_.ShowMessage(text); }
  void ShowError(const std::string& text) override { script_.ShowError(text); }

  // goEnabled and labels grow together, one entry for each call. labels holds the label's full
  // text, even one that was not painted yet.
  std::vector<bool> goEnabled;
  std::vector<std::string> labels;
  std::function<void()> duringPump;

 private:
  test::ScriptedUi& script_;
  TFileNumberFrm& form_;
};

// What the status label painted, and the cursor each painting happened under, with repeats of
// the same text run together.
class PaintLog final : public QObject {
 public:
  // The filter sees the label's events before the label does. The label must outlive this object,
  // whose destructor takes the filter off again.
  explicit PaintLog(QLabel* label) : label_(label) { label_->installEventFilter(this); }
  ~PaintLog() override { label_->removeEventFilter(this); }

  // cursors has an entry for each paint event while texts skips repeats, so the two can differ in
  // length and their indexes do not match.
  Names texts;
  std::vector<Qt::CursorShape> cursors;

  std::string Last() const { return texts.empty() ? std::string() : texts.back(); }

 protected:
  // Returns false even for the paint events it records, so the label still gets them and paints as
  // usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::Paint) {
      const std::string text = label_->text().toStdString();
      if (texts.empty() || texts.back() != text) {
        texts.push_back(text);
      }
      cursors.push_back(CurrentCursor());
    }
    return false;
  }

 public:
  // The busy cursor is an application-wide override cursor. Without an override the function
  // reports the arrow, so a caller need not handle null.
  static Qt::CursorShape CurrentCursor() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
  }

 private:
  QLabel* label_;
};

// Answers the real message boxes of the desktop program while they are open: Yes or No to a
// question from answers, OK to the others. For each box it records its text, what the status
// label had painted when it appeared and the cursor over it.
class BoxAnswerer {
 public:
  struct Box {
    std::string text;
    std::string painted;
    Qt::CursorShape cursor;
    Qt::TextFormat format;
  };

  // A box runs its own event loop while it is open, and the timer goes on firing in it, which is
  // how a box gets answered while the click under test is still waiting. paints is kept by
  // reference and must live longer.
  BoxAnswerer(const PaintLog& paints, std::deque<bool> answers)
      : paints_(paints), answers_(std::move(answers)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start(5);
  }

  std::vector<Box> boxes;

 private:
  // Runs every 5 ms and does nothing until a message box is the visible modal window. The box is
  // recorded before the click, because the click closes it.
  void Answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      return;
    }
    boxes.push_back(
        {box->text().toStdString(), paints_.Last(), PaintLog::CurrentCursor(), box->textFormat()});
    // A box without an OK button is taken for a question. Once the answers have run out, a
    // question gets No, so an unexpected one cannot leave the test hanging.
    QAbstractButton* button = box->button(QMessageBox::Ok);
    if (button == nullptr) {
      const bool yes = !answers_.empty() && answers_.front();
      if (!answers_.empty()) {
        answers_.pop_front();
      }
      button = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
    }
    button->click();
  }

  const PaintLog& paints_;
  std::deque<bool> answers_;
  QTimer timer_;
};

class MainWindowTest : public testing::Test {
 protected:
  MainWindowTest() {
    // Go renames at once here; the preview's own tests check the box.
    form.PreviewChk->setChecked(false);
    // Painting, focus and clicks through the window system need a window that is really on the
    // screen, so the tests start only after it is exposed.
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  // A negative action leaves the action box as it is, so a test that wants no action chosen has to
  // clear the box first. The click returns when the action has ended, and callers can check the
  // results at once.
  void Go(const std::string& folderText, int action) {
    form.FolderName->setText(QString::fromStdString(folderText));
    if (action >= 0) {
      form.ActionBox->setCurrentIndex(action);
    }
    form.GoBtn->click();
  }

  // Clicks button through the window system, as a user does: Qt's modality applies, which
  // QAbstractButton::click() and QTest's widget events bypass.
  void RealClick(QWidget* button) {
    // The event goes to the form's window, so the button's centre is converted to the form's
    // coordinates.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                      button->mapTo(&form, button->rect().center()));
  }

  // Members are destroyed in reverse order: form goes first, while the services, the folder and
  // the state guard it was used with still exist.
  test::ProcessStateGuard guard;
  test::ScriptedUi ui;
  test::TempFolder folder;
  TFileNumberFrm form;
};

// The prompt is the text of an editable box and not an item, which is why the index is -1 while a
// text shows. The positions matter beyond this test: others pass 7, 8, 9 and 10 to Go as plain
// numbers, and a new action in between would shift them.
TEST_F(MainWindowTest, StartsWithTheCreditAndNoActionAndTheExplorerBoxHidden) {
  EXPECT_EQ(form.FileLbl->Text(), CreditText);
  EXPECT_EQ(form.ActionBox->currentText(), "Select action to perform");
  EXPECT_EQ(form.SelectedAction(), -1);
  EXPECT_EQ(form.ActionBox->count(), 11);
  EXPECT_EQ(form.ActionBox->itemText(8).toStdString(),
            "Number files in ascending Capture Time order");
  EXPECT_EQ(form.ActionBox->itemText(9).toStdString(),
            "Number files in descending Capture Time order");
  EXPECT_EQ(form.ActionBox->itemText(10).toStdString(), "Undo the last numbering of this folder");
  EXPECT_FALSE(form.ExploreChk->isVisible());
}

TEST_F(MainWindowTest, PreviewIsCheckedAtEveryOpeningAndSitsBetweenTheListAndGo) {
  // A second window is needed because the fixture has already unchecked the box in form.
  TFileNumberFrm fresh;
  EXPECT_TRUE(fresh.PreviewChk->isChecked());
  EXPECT_EQ(fresh.PreviewChk->geometry(), QRect(8, 130, 100, 17));
  EXPECT_EQ(fresh.PreviewChk->text(), "Preview");

  form.FolderName->setText("/tmp");  // the Explorer box shows
  form.activateWindow();
  // Only an active window has a focus widget, and the chain below starts from it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.FolderName->setFocus();
  std::vector<QWidget*> chain = {QApplication::focusWidget()};
  // Each Tab goes to the widget that has the focus at that moment. Five of them after the starting
  // field give six entries, the last being the Explorer box, which is a stop only while it is
  // visible.
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    chain.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(chain, (std::vector<QWidget*>{form.FolderName, form.BrowseBtn, form.ActionBox,
                                          form.PreviewChk, form.GoBtn, form.ExploreChk}));
}

// "typed" is both the field's text before the drop and the mark of a refused case: the drag must
// be accepted exactly when the field is expected to change. Only a single folder is taken; a file
// or two folders leave the field alone.
TEST_F(MainWindowTest, AFolderDroppedOnTheWindowGoesIntoTheField) {
  struct Case {
    const char* name;
    QList<QUrl> urls;
    QString field;
  };
  const QString path = QString::fromStdString(folder.Path());
  folder.Write("a.txt");
  const Case cases[] = {
      {"a folder", {QUrl::fromLocalFile(path)}, path},
      {"a file is no folder", {QUrl::fromLocalFile(path + "/a.txt")}, "typed"},
      {"two folders", {QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)}, "typed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.FolderName->setText("typed");
    QMimeData data;
    data.setUrls(c.urls);
    // The events are built by hand, with the enter before the drop as in a real drag. They point
    // to data, which therefore has to be declared before them.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    EXPECT_EQ(enter.isAccepted(), c.field != "typed");
    EXPECT_EQ(form.FolderName->text(), c.field);
  }
}

// Each round gets new files, since Enter renames them. "2019_c.txt" sorts before "a.txt" by its
// present name and so becomes number 1, with 2019 dropped as if it were an old number.
TEST_F(MainWindowTest, ThePreviewListsEveryFileEnterRenamesAndEscapeCancels) {
  struct Case {
    const char* name;
    int key;
    Names after;
  };
  const Case cases[] = {
      {"Enter: Rename", Qt::Key_Return, {"1_c.txt", "2_a.txt", "3_b.txt"}},
      {"Escape: Cancel", Qt::Key_Escape, {"2019_c.txt", "a.txt", "b.txt"}},
  };
  // The preview is a real dialog, so the real services are installed with the form as their owner.
  QtUi qtUi;
  qtUi.SetOwner(&form);
  platform::InstallUiServices(&qtUi);
  form.PreviewChk->setChecked(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder files;
    for (const char* name : {"b.txt", "a.txt", "2019_c.txt"}) {
      files.Write(name, name);
    }
    std::vector<std::vector<std::string>> shown;
    QTimer answer;
    // Runs inside the dialog's own event loop. It copies the cells out while the dialog is open
    // and then presses the case's key, which ends the dialog and lets Go return.
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<TPreviewDlg*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) {
        return;
      }
      // Stops before the key press, so that another tick cannot read the same dialog twice.
      answer.stop();
      QAbstractItemModel* model = dialog->List->model();
      for (int row = 0; row < model->rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < model->columnCount(); ++column) {
          cells.push_back(model->index(row, column).data().toString().toStdString());
        }
        shown.push_back(cells);
      }
      EXPECT_TRUE(dialog->RenameBtn->isDefault());
      QTest::keyClick(dialog, static_cast<Qt::Key>(c.key));
    });
    // The timer has to run before Go, which does not return until the dialog is closed.
    answer.start(5);
    Go(files.Path(), 0);
    // The year is taken for an old number: the row says so before anything is renamed.
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{
                         {"2019_c.txt", "1_c.txt", "loses its old number"},
                         {"a.txt", "2_a.txt", ""},
                         {"b.txt", "3_b.txt", ""}}));
    EXPECT_EQ(files.Names(), c.after);
  }
  // qtUi ends with this test, so the fixture's services go back in before that.
  platform::InstallUiServices(&ui);
}

TEST_F(MainWindowTest, TheListShowsEveryActionAndIsNoWiderThanItsFirstLongestItem) {
  // Widths are measured in the box's own font, so the comparison holds whatever font the machine
  // uses.
  const QFontMetrics metrics = form.ActionBox->fontMetrics();
  const int longest =
      metrics.horizontalAdvance("Number files in descending Date Picture Taken order");
  for (int i = 0; i < form.ActionBox->count(); ++i) {
    EXPECT_LE(metrics.horizontalAdvance(form.ActionBox->itemText(i)), longest) << i;
  }
  // The list is laid out when it opens, so its scroll bar and row positions are read only while
  // the popup is showing. Row 10 is the last of the 11 actions.
  form.ActionBox->showPopup();
  QAbstractItemView* list = form.ActionBox->view();
  EXPECT_TRUE(list->isVisible());
  EXPECT_FALSE(list->verticalScrollBar()->isVisible()) << "no action is scrolled out of view";
  const QRect last = list->visualRect(list->model()->index(10, 0));
  EXPECT_LE(last.bottom(), list->viewport()->height()) << "the undo is in view";
  form.ActionBox->hidePopup();
}

// With both the folder and the action wrong, the folder's message is the one shown. A field of
// blanks counts as empty, but other text is not trimmed: " nowhere " keeps both its spaces, and
// the second one meets the message's own, which gives two in a row.
TEST_F(MainWindowTest, GoChecksTheFolderBeforeTheAction) {
  folder.Write("a.txt");
  struct Case {
    const char* name;
    std::string folderText;
    int action;  // -1: none chosen
    std::string message;
  };
  const Case cases[] = {
      {"empty field, no action", "", -1, "Please enter the name of a folder."},
      {"blank field, a numbering action", " \t ", 0, "Please enter the name of a folder."},
      {"missing folder", folder / "missing", 0, folder / "missing" + " does not exist."},
      {"missing folder, no action", " nowhere ", -1, " nowhere  does not exist."},
      {"valid folder, no action", folder.Path(), -1, "No action selected"},
      {"empty field, undo (the last item)", "", 10, "Please enter the name of a folder."},
      {"missing folder, undo", folder / "missing", 10, folder / "missing" + " does not exist."},
      {"valid folder, undo, nothing recorded", folder.Path(), 10,
       "Nothing to undo in " + folder.Path() + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are reset in each round: Go leaves the action box alone for -1, so the action of the
    // case before would otherwise still be chosen.
    ui.messages.clear();
    form.ActionBox->setCurrentIndex(-1);
    Go(c.folderText, c.action);
    EXPECT_EQ(ui.messages, Names{c.message});
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(folder.Names(), Names{"a.txt"});
    EXPECT_TRUE(form.GoBtn->isEnabled());
  }
}

// Covers ascending and descending names, taking numbers off, and both capture time orders. Number
// 6 turns "1_a.txt" into "a.txt" and passes over "x.txt", which has no number to lose.
TEST_F(MainWindowTest, NumberingActionsRunEndToEnd) {
  struct Case {
    int action;
    Names before;
    Names after;
  };
  const Case cases[] = {
      {0, {"b.txt", "a.txt", "c.txt"}, {"1_a.txt", "2_b.txt", "3_c.txt"}},
      {1, {"b.txt", "a.txt", "c.txt"}, {"1_c.txt", "2_b.txt", "3_a.txt"}},
      {6, {"1_a.txt", "2_b.txt", "x.txt"}, {"a.txt", "b.txt", "x.txt"}},
      // Files of one name share a number; equal dates modified sort by name.
      {8, {"b.txt", "a.txt", "a.xmp"}, {"1_a.txt", "1_a.xmp", "2_b.txt"}},
      {9, {"b.txt", "a.txt", "a.xmp"}, {"1_b.txt", "2_a.txt", "2_a.xmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(window::Actions()[static_cast<std::size_t>(c.action)].text);
    test::TempFolder pictures;
    // One time is given to all files of a case. Written one after another they would differ
    // slightly, and the order they were written in could decide the numbers instead of their
    // names.
    const auto written = std::filesystem::file_time_type::clock::now();
    for (const auto& name : c.before) {
      pictures.Write(name);
      std::filesystem::last_write_time(pictures / name, written);
    }
    Go(pictures.Path(), c.action);
    EXPECT_EQ(pictures.Names(), c.after);
    EXPECT_EQ(form.FileLbl->Text(), "Finished.");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.errors.empty());
  }
  // Choosing another action clears the label.
  form.ActionBox->setCurrentIndex(2);
  EXPECT_EQ(form.FileLbl->Text(), "");
}

TEST_F(MainWindowTest, DuringAPassGoIsStopAndEveryOtherControlIsOff) {
  for (const char* name : {"c.txt", "a.txt", "b.txt"}) {
    folder.Write(name);
  }
  PumpObserver observer(ui, form);
  std::vector<std::string> captions;
  std::vector<bool> othersOff;
  // Runs at each delivery of messages in the pass, the only moments when the test can look at the
  // window before Go returns.
  observer.duringPump = [&] {
    captions.push_back(form.GoBtn->text().toStdString());
    othersOff.push_back(!form.FolderName->isEnabled() && !form.BrowseBtn->isEnabled() &&
                        !form.ActionBox->isEnabled() && !form.PreviewChk->isEnabled() &&
                        !form.ExploreChk->isEnabled());
  };
  Go(folder.Path(), 0);
  // Messages are delivered once for the listing and once before each file.
  ASSERT_GE(observer.goEnabled.size(), 3u);
  EXPECT_EQ(observer.goEnabled, std::vector<bool>(observer.goEnabled.size(), true));
  EXPECT_EQ(captions, std::vector<std::string>(captions.size(), "Stop"));
  EXPECT_EQ(othersOff, std::vector<bool>(othersOff.size(), true));
  // Gives the position of the first delivery that saw text, or the size of the list when none did.
  // The first check below thus proves that the text for a.txt came before the one for b.txt, and
  // the second that the latter was seen at all.
  const auto shown = [&](const std::string& text) {
    return std::find(observer.labels.begin(), observer.labels.end(), text) -
           observer.labels.begin();
  };
  EXPECT_LT(shown("1/3 Numbering a.txt..."), shown("2/3 Numbering b.txt..."));
  EXPECT_LT(shown("2/3 Numbering b.txt..."), static_cast<long>(observer.labels.size()));
  EXPECT_EQ(folder.Names(), (Names{"1_a.txt", "2_b.txt", "3_c.txt"}));
  EXPECT_EQ(form.FileLbl->Text(), "Finished.");
  EXPECT_EQ(form.GoBtn->text().toStdString(), "Go");
  for (QWidget* control :
       std::initializer_list<QWidget*>{form.FolderName, form.BrowseBtn, form.ActionBox,
                                       form.PreviewChk, form.GoBtn, form.ExploreChk}) {
    EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();
  }
}

// Both ways of stopping have to end alike: the files renamed so far get their old names back, and
// the window is ready for another pass. The files contain their own names, so reading one shows
// that the right file came back under the name.
TEST_F(MainWindowTest, StopOrEscapePutsThePassBackAndKeepsTheWindow) {
  struct Case {
    const char* name;
    std::function<void(TFileNumberFrm&)> stop;
  };
  const Case cases[] = {
      {"Stop clicked", [](TFileNumberFrm& form) { form.GoBtn->click(); }},
      {"Escape pressed", [](TFileNumberFrm& form) { QTest::keyClick(&form, Qt::Key_Escape); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      files.Write(name, name);
    }
    // Made anew in each round; its destructor hands the services back to ui before the next one is
    // built.
    PumpObserver observer(ui, form);
    int pumps = 0;
    std::vector<std::string> afterStop;
    observer.duringPump = [&] {
      // Before the third file: two files have their numbers.
      if (++pumps == 4) {
        c.stop(form);
        // Taken straight after the stop, while the pass is still running: the caption changes at
        // once and the disabled button cannot be clicked again. The escaped bytes are the UTF-8
        // form of an ellipsis. Two entries in all also prove that the stop ran once.
        afterStop.push_back(form.GoBtn->text().toStdString());
        afterStop.push_back(form.GoBtn->isEnabled() ? "enabled" : "disabled");
      }
    };
    Go(files.Path(), 0);
    EXPECT_EQ(afterStop, (std::vector<std::string>{"Stopping\xE2\x80\xA6", "disabled"}));
    EXPECT_EQ(files.Names(), (Names{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(files.Read("a.txt"), "a.txt");
    EXPECT_EQ(form.FileLbl->Text(), "Stopped: 2 files got their names back.");
    EXPECT_TRUE(form.isVisible()) << "Stop never closes the window";
    EXPECT_EQ(form.GoBtn->text().toStdString(), "Go");
    EXPECT_TRUE(form.GoBtn->isEnabled());
    // A stop request left standing would end the next pass as soon as it began.
    EXPECT_EQ(platform::StopRequested(), 0);
  }
}

// After Yes the names are plain "a.txt" and "b.txt" when they are sorted, so a gets 1. After No
// the old numbers decide, b stays first and both files end with the names they had.
TEST_F(MainWindowTest, StripQuestionAnsweredBothWays) {
  struct Case {
    bool answer;
    Names after;
  };
  const Case cases[] = {
      {true, {"1_a.txt", "2_b.txt"}},
      {false, {"1_b.txt", "2_a.txt"}},  // numbered in the order of the old numbers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? "Yes" : "No");
    test::TempFolder pictures;
    pictures.Write("1_b.txt");
    pictures.Write("2_a.txt");
    ui.questions.clear();
    ui.answers = {c.answer};
    Go(pictures.Path(), 0);
    EXPECT_EQ(ui.questions, Names{"Do you want to strip the numbers off, before numbering?"});
    EXPECT_EQ(pictures.Names(), c.after);
    EXPECT_EQ(form.FileLbl->Text(), "Finished.");
  }
}

// The name has 251 + 4 = 255 bytes, and "1_" would make it 257, more than the 255 that common
// Linux file systems allow. The rename is therefore refused by the system itself and needs no
// simulated error.
TEST_F(MainWindowTest, ARenameErrorIsShownInTheErrorBoxAndTheWindowStaysUsable) {
  // A name one byte short of the limit cannot take a number prefix.
  const std::string longName = std::string(251, 'x') + ".txt";
  folder.Write(longName);
  Go(folder.Path(), 0);
  ASSERT_EQ(ui.errors.size(), 1u);
  // rfind with position 0 looks at the start only, so this is a test for a prefix. The system's
  // own reason follows later in the text and is looked for separately.
  EXPECT_EQ(ui.errors[0].rfind("Unable to rename " + folder / longName + " to ", 0), 0u)
      << ui.errors[0];
  EXPECT_NE(ui.errors[0].find("File name too long"), std::string::npos);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(form.GoBtn->isEnabled());
  EXPECT_EQ(folder.Names(), Names{longName});

  // The same window is used again without setting its fields: the folder and the action are still
  // chosen, and a click on Go is enough.
  std::filesystem::remove(folder / longName);
  folder.Write("a.txt");
  form.GoBtn->click();
  EXPECT_EQ(folder.Names(), Names{"1_a.txt"});
  EXPECT_EQ(form.FileLbl->Text(), "Finished.");
}

// An empty field and a missing folder would both bring a message for a numbering action. Here
// neither does, and both rounds send the same request.
TEST_F(MainWindowTest, EmailActionNeedsNoFolder) {
  test::StubProgram xdgOpen("xdg-open");
  for (const std::string folderText : {"", "/pn-no-such-folder"}) {
    Go(folderText, 7);
  }
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(ui.errors.empty());
  const Names request{"mailto:" + std::string(AuthorAddress) + "?Subject=app_tests"};
  EXPECT_EQ(xdgOpen.Calls(), (std::vector<Names>{request, request}));
}

// "before" is put on the clipboard first, so the check proves that the failed request replaced it.
// The exit status of 3 set on the stub comes back as the error code in the message.
TEST_F(MainWindowTest, AFailedEmailLeavesTheRequestOnTheClipboard) {
  QtClipboard clipboard;
  shell::InstallClipboard(&clipboard);
  QGuiApplication::clipboard()->setText("before");
  test::StubProgram xdgOpen("xdg-open");
  xdgOpen.SetExitStatus(3);
  Go("", 7);
  // clipboard is local to the test, so it is taken out again before the checks and before it is
  // destroyed.
  shell::InstallClipboard(nullptr);
  // The clipboard and the message spell it "Mailto:", while the request given to xdg-open begins
  // with "mailto:".
  const std::string request = "Mailto:" + std::string(AuthorAddress) + "?Subject=app_tests";
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), request);
  EXPECT_EQ(ui.errors, Names{"Unable to send a note as an attempt to process \"" + request +
                             "\" gave an error code of 3\r\n"
                             "The email has been copied to the clipboard for your use."});
  EXPECT_TRUE(form.GoBtn->isEnabled());
}

// The picker is never shown. The test runs its steps by hand in the order of a real use:
// FormActivate, perhaps OpenFolder, then OKBtnClick. Its drive source is a fixed "/" without a
// label, so the machine's mounted volumes play no part.
TEST_F(MainWindowTest, BrowseHandsTheFieldToThePickerAndTakesItsResult) {
  std::filesystem::create_directory(folder / "sub");
  shell::TFindDir picker(nullptr,
                         {[] { return Names{"/"}; }, [](const std::string&) { return ""; }});
  struct Case {
    const char* name;
    std::string field;
    std::string pickerStart;
    std::string open;  // the folder the user opens, "" for OK without a click
    std::string result;
  };
  // FormActivate leaves no row selected, so OK alone gives an empty text as the dialog closes.
  // Opening "sub" selects its row, and the folder is kept.
  const Case cases[] = {
      {"OK without a click empties the field", folder.Path(), folder.Path(), "", ""},
      {"an empty field keeps the picker's last start", "", "/", "", ""},
      {"an opened folder comes back", folder.Path(), folder.Path(), folder / "sub", folder / "sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set in each round to a known earlier start. The second case expects to find it unchanged, as
    // an empty field does not overwrite it.
    State().SelectedFolder = "/";
    form.FolderName->setText(QString::fromStdString(c.field));
    std::string seen;
    form.SetFolderPicker([&] {
      // Taken before FormActivate, so it shows what the form handed over and not what the picker
      // made of it.
      seen = State().SelectedFolder;
      ASSERT_TRUE(picker.FormActivate());
      if (!c.open.empty()) {
        picker.OpenFolder(c.open);
      }
      picker.OKBtnClick();
    });
    QTest::mouseClick(form.BrowseBtn, Qt::LeftButton);
    EXPECT_EQ(seen, c.pickerStart);
    EXPECT_EQ(form.FolderText(), c.result);
  }
  EXPECT_TRUE(form.ExploreChk->isVisible()) << "an emptied field leaves the box visible";
}

// The folder's name has a space in it, and the recorded call must hold the path as one argument.
// The box opens the folder on the change to checked only, so two clicks make one call.
TEST_F(MainWindowTest, ExploreBoxOpensTheFolderOnlyWhenItBecomesChecked) {
  test::StubProgram xdgOpen("xdg-open");
  const std::string photos = folder / "My Photos";
  std::filesystem::create_directory(photos);
  form.FolderName->setText(QString::fromStdString(photos));
  ASSERT_TRUE(form.ExploreChk->isVisible());
  EXPECT_EQ(form.ExploreChk->toolTip().toStdString(), "Click to start Explorer for " + photos);

  QTest::mouseClick(form.ExploreChk, Qt::LeftButton);
  EXPECT_TRUE(form.ExploreChk->isChecked());
  EXPECT_EQ(xdgOpen.Calls(), std::vector<Names>{{photos}});
  QTest::mouseClick(form.ExploreChk, Qt::LeftButton);
  EXPECT_FALSE(form.ExploreChk->isChecked());
  EXPECT_EQ(xdgOpen.Calls().size(), 1u) << "unchecking opens nothing";
  EXPECT_TRUE(ui.messages.empty());
}

// An editable combo box adds typed text as a new item on Return unless it is told not to, and that
// would shift or extend the actions. A valid action is chosen first, to show that typing over it
// also gives that choice up.
TEST_F(MainWindowTest, TextTypedIntoTheActionBoxAddsNoItem) {
  folder.Write("a.txt");
  form.FolderName->setText(QString::fromStdString(folder.Path()));
  form.ActionBox->setCurrentIndex(0);
  form.ActionBox->lineEdit()->clear();
  QTest::keyClicks(form.ActionBox->lineEdit(), "Number them all");
  QTest::keyClick(form.ActionBox->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(form.ActionBox->count(), 11);
  EXPECT_EQ(form.ActionBox->itemText(7).toStdString(), "Send an email to the author");
  form.GoBtn->click();
  EXPECT_EQ(ui.messages, Names{"No action selected"}) << "the typed text is no action";
  EXPECT_EQ(folder.Names(), Names{"a.txt"});
}

// The first undo is answered with No and must leave the record usable, as the second one still
// finds it. In between one file is renamed by hand, so the second question counts 2 files instead
// of 3, and "renamed.txt" is left as it is.
TEST_F(MainWindowTest, UndoAsksThenGivesTheLastNumberingItsNamesBack) {
  for (const char* name : {"b.txt", "a.txt", "c.txt"}) {
    folder.Write(name, name);
  }
  Go(folder.Path(), 1);
  // The rest makes no sense without the numbered names, so the test ends here if they are wrong.
  ASSERT_EQ(folder.Names(), (Names{"1_c.txt", "2_b.txt", "3_a.txt"}));
  const std::string question =
      "Give the 3 files of the last numbering in " + folder.Path() + " their names back?";

  // The answer is set only now, for the undo's own question.
  ui.answers = {false};
  Go(folder.Path(), 10);
  EXPECT_EQ(ui.questions, Names{question});
  EXPECT_EQ(folder.Names(), (Names{"1_c.txt", "2_b.txt", "3_a.txt"})) << "No changes nothing";

  std::filesystem::rename(folder / "2_b.txt", folder / "renamed.txt");
  ui.questions.clear();
  ui.answers = {true};
  Go(folder.Path(), 10);
  EXPECT_EQ(ui.questions, Names{"Give the 2 files of the last numbering in " + folder.Path() +
                                " their names back?"});
  EXPECT_EQ(folder.Names(), (Names{"a.txt", "c.txt", "renamed.txt"}));
  EXPECT_EQ(form.FileLbl->Text(), "Finished. 1 file had changed since and kept its name.");
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(ui.errors.empty());
}

// The question counts each file once (a strip-first pass renames it twice), says "1 file",
// rehearses nothing in the log, and is not asked when there is nothing to give back.
TEST_F(MainWindowTest, UndoCountsEachFileOnceLogsNothingAndSaysWhenThereIsNothing) {
  test::TempFolder logs;
  State().DebugLogEnabled = true;
  State().LogFileName = logs / "PrefixNumbers.log";
  // Counts the log's rename entries by their opening words. Each search starts one character after
  // the last hit, so the loop moves on and ends when no more are found.
  const auto renumberLines = [&logs] {
    const std::string log = logs.Read("PrefixNumbers.log");
    std::size_t lines = 0;
    for (std::size_t at = log.find("RenumberFile: "); at != std::string::npos;
         at = log.find("RenumberFile: ", at + 1)) {
      ++lines;
    }
    return lines;
  };
  // Three folders for three outcomes: one file numbered, five files stripped and then numbered,
  // and a pass that fails before it renames anything.
  const std::string one = folder / "one";
  const std::string strip = folder / "strip";
  const std::string refused = folder / "refused";
  for (const std::string& path : {one, strip, refused}) {
    std::filesystem::create_directory(path);
  }
  folder.Write("one/a.txt", "a");
  // All five names have numbers, so Go asks whether to strip them. With Yes, "1_e.txt" first
  // becomes "e.txt" and then "5_e.txt": two renames, but one file in the undo question.
  for (const char* name : {"1_e.txt", "2_d.txt", "4_c.txt", "3_b.txt", "5_a.txt"}) {
    folder.Write(std::string("strip/") + name, name);
  }
  // 250 + 4 = 254 bytes fit, but "1_" in front makes 256, which is over the limit of 255.
  folder.Write("refused/" + std::string(250, 'x') + ".txt", "x");

  Go(one, 0);
  ui.answers = {true};
  Go(strip, 0);
  // The parent folder still holds just its three sub-folders, so the passes left nothing beside
  // them.
  ASSERT_EQ(folder.Names(), (Names{"one", "refused", "strip"}));
  Go(refused, 0);
  ASSERT_EQ(ui.errors.size(), 1u) << "the long name's rename is refused";

  // Counted after the three passes, so that the last check sees only what the undo attempts add.
  const std::size_t logged = renumberLines();
  ui.questions.clear();
  ui.messages.clear();
  // Two answers are enough for three undo attempts, as the refused folder brings a message and no
  // question.
  ui.answers = {false, false};
  Go(one, 10);
  Go(strip, 10);
  Go(refused, 10);
  EXPECT_EQ(ui.questions,
            (Names{"Give the 1 file of the last numbering in " + one + " its name back?",
                   "Give the 5 files of the last numbering in " + strip + " their names back?"}));
  EXPECT_EQ(ui.messages, Names{"Nothing to undo in " + refused + "."});
  EXPECT_EQ(renumberLines(), logged) << "answering No renames and logs nothing";
}

// The first round closes the window before any file is renamed, so the label is just "Stopped.";
// the second does so after two renames and names them. Each round leaves the folder as it found
// it, and the next can use it again.
TEST_F(MainWindowTest, ClosingTheWindowStopsThePassAndPutsItsFilesBack) {
  for (const char* name : {"c.txt", "a.txt", "b.txt"}) {
    folder.Write(name, name);
  }
  // Messages are delivered once for the listing and once before each file: the close comes
  // before the third file, after two renames.
  for (const int closeAt : {2, 4}) {
    SCOPED_TRACE(closeAt);
    // The round before ended with the window closed, so it is shown again.
    form.show();
    PumpObserver observer(ui, form);
    int pumps = 0;
    observer.duringPump = [&] {
      if (++pumps == closeAt) {
        // close() is put off while a pass runs: the window is still visible right after the call
        // and gone once Go has returned.
        form.close();
        EXPECT_TRUE(form.isVisible()) << "the window waits for the pass to stop";
      }
    };
    Go(folder.Path(), 0);
    EXPECT_EQ(folder.Names(), (Names{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(folder.Read("a.txt"), "a.txt");
    EXPECT_EQ(form.FileLbl->Text(),
              closeAt == 2 ? "Stopped." : "Stopped: 2 files got their names back.");
    EXPECT_FALSE(form.isVisible()) << "then it closes";
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(platform::StopRequested(), 0);
  }
}

// Compares widths to tell how the text is drawn: as plain text the tags take up room, as rich text
// they vanish. The two sample labels use the status label's font, or their widths could not be
// compared with its own.
TEST_F(MainWindowTest, TheStatusLabelShowsMarkupAsPlainText) {
  const QString markup = "<b>01_beach.jpg</b>";
  QLabel literal;
  literal.setFont(form.FileLbl->font());
  literal.setTextFormat(Qt::PlainText);
  literal.setText(markup);
  QLabel rich;
  rich.setFont(form.FileLbl->font());
  rich.setText(markup);
  // Makes sure that the two ways of drawing differ in width, for otherwise the last check would
  // prove nothing.
  ASSERT_NE(literal.sizeHint().width(), rich.sizeHint().width());
  form.FileLbl->SetText(markup.toStdString());
  EXPECT_EQ(form.FileLbl->sizeHint().width(), literal.sizeHint().width());
}

TEST_F(MainWindowTest, BoxesShowMarkupAsPlainText) {
  QtUi qtUi;
  qtUi.SetOwner(&form);
  platform::InstallUiServices(&qtUi);
  // Declared outside the block, because the answerer that fills it ends with the block.
  std::vector<BoxAnswerer::Box> boxes;
  {
    // paints comes first, since the answerer refers to it and must be destroyed before it.
    PaintLog paints(form.FileLbl);
    BoxAnswerer answerer(paints, {});
    Go("nope <b>bold</b>", 0);
    boxes = answerer.boxes;
  }
  // The services are put back before the ASSERT below, which leaves the test at once when it
  // fails, while qtUi would be going away.
  platform::InstallUiServices(&ui);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "nope <b>bold</b> does not exist.");
  EXPECT_EQ(boxes[0].format, Qt::PlainText);
}

}  // namespace
}  // namespace pn::app

namespace pn::app {
namespace {

TEST_F(MainWindowTest, IsCentredOnTheScreenByItsFrame) {
  // Lets the window's pending events through first, so that the position and frame read below are
  // settled.
  QCoreApplication::processEvents();
  const QRect frame = form.frameGeometry();
  const QRect screen = form.screen()->geometry();
  // Without a frame, the checks below could not tell centring the frame from centring the client
  // area. On a screen 1920 wide, a frame 400 wide has to start at 760.
  EXPECT_GT(frame.width(), form.width()) << "the shown window has a frame";
  EXPECT_EQ(frame.left(), screen.left() + (screen.width() - frame.width()) / 2);
  EXPECT_EQ(frame.top(), screen.top() + (screen.height() - frame.height()) / 2);
}

// Clicks are made while the picker looks for drives, before the user could have chosen anything.
// They must be lost: the picker has to be modal already, or Browse would open a second time and Go
// would start a pass.
TEST_F(MainWindowTest, NothingReachesTheWindowFromBrowseUntilThePickerCloses) {
  int browseClicks = 0;
  int goClicks = 0;
  QObject::connect(form.BrowseBtn, &QPushButton::clicked, [&] { ++browseClicks; });
  QObject::connect(form.GoBtn, &QPushButton::clicked, [&] { ++goClicks; });
  bool probing = false;
  QWidget* modalWhileProbing = nullptr;
  shell::TFindDir* shown = nullptr;
  // The drive source is also called while the picker is built. probing is still false then, so
  // that call just returns the root and does not touch shown, which is still null.
  shell::TFindDir picker(&form, {[&] {
                                   if (probing) {
                                     // Drives are slow to probe; the user clicks again.
                                     probing = false;
                                     modalWhileProbing = QApplication::activeModalWidget();
                                     RealClick(form.BrowseBtn);
                                     RealClick(form.GoBtn);
                                     // The timer fires when the events are next processed, so the
                                     // OK comes after this call has returned to the picker.
                                     QTimer::singleShot(0, shown, [&] { shown->OKBtnClick(); });
                                   }
                                   return Names{"/"};
                                 },
                                 [](const std::string&) { return ""; }});
  shown = &picker;
  int openings = 0;
  form.SetFolderPicker([&] {
    ++openings;
    picker.ShowModal();
  });
  // Set only after the picker is built and just before the click, so that the next probe is the
  // one made by ShowModal.
  probing = true;
  form.FolderName->setText(QString::fromStdString(folder.Path()));
  RealClick(form.BrowseBtn);
  EXPECT_EQ(openings, 1);
  EXPECT_EQ(browseClicks, 1) << "only the click that opened the picker";
  EXPECT_EQ(goClicks, 0);
  EXPECT_EQ(modalWhileProbing, &picker);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_FALSE(picker.isVisible());
}

// The controls are switched off during an action, which can push the focus elsewhere. The test
// checks that it returns to Go both when Go had it before and when the field did.
TEST_F(MainWindowTest, EnterPressesTheFocusedButtonAndTheFocusComesBackToGo) {
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  folder.Write("a.txt");
  form.FolderName->setText(QString::fromStdString(folder.Path()));
  form.ActionBox->setCurrentIndex(0);
  ASSERT_TRUE(form.ExploreChk->isVisible());

  form.GoBtn->setFocus();
  QTest::keyClick(form.GoBtn, Qt::Key_Return);
  EXPECT_EQ(folder.Names(), Names{"1_a.txt"});
  EXPECT_EQ(QApplication::focusWidget(), form.GoBtn) << "not left on the Explorer box";

  // After an action the focus is on Go again, wherever it was.
  form.FolderName->setFocus();
  // Called directly, because a mouse click or a key on the button could move the focus there by
  // itself and hide a failure.
  form.GoBtnClick();
  EXPECT_EQ(form.FileLbl->Text(), "Finished.");
  EXPECT_EQ(QApplication::focusWidget(), form.GoBtn);

  int openings = 0;
  // A counting function replaces the picker, so no dialog opens and the one call can be checked.
  form.SetFolderPicker([&] { ++openings; });
  form.BrowseBtn->setFocus();
  QTest::keyClick(form.BrowseBtn, Qt::Key_Return);
  EXPECT_EQ(openings, 1);
}

TEST_F(MainWindowTest, ThePassPaintsAtMostEvery50MsYetAlwaysTheFirstTheLastBeforeABoxAndTheEnd) {
  const std::string longName = std::string(251, 'x') + ".txt";  // refuses a number prefix
  // Stands for the label's text after the refused rename, which names the case's folder.
  const std::string kStopped = "<the pass stopped>";
  // Shortens a text as the label does, in the middle and to the label's width. The log records
  // what is painted, so long expected texts need the same treatment.
  const auto shown = [&](const std::string& text) {
    return form.FileLbl->fontMetrics()
        .elidedText(QString::fromStdString(text), Qt::ElideMiddle, form.FileLbl->width())
        .toStdString();
  };
  struct Case {
    const char* name;
    std::chrono::milliseconds step;  // how far the clock moves at each reading
    Names files;
    int action;  // 0: "Name" ascending, 4: "Picture" ascending
    Names painted;
    std::vector<std::pair<std::string, std::string>> boxes;  // text (prefix), painted
  };
  using std::chrono::milliseconds;
  // With a step of 0 the clock never gets 50 ms ahead, so only texts that have to be shown are
  // painted. With 60 ms each reading is past the limit, and every text gets through.
  const Case cases[] = {
      {"frozen clock: the first text and the last",
       milliseconds(0),
       {"a.txt", "b.txt", "c.txt"},
       0,
       {"", "Finished."},
       {}},
      {"60 ms steps: every text",
       milliseconds(60),
       {"a.txt", "b.txt", "c.txt"},
       0,
       {"", "1/3 Numbering a.txt...", "2/3 Numbering b.txt...", "3/3 Numbering c.txt...",
        "Finished."},
       {}},
      {"frozen clock, a rename error: the failing file's text, then that the pass stopped and "
       "why before the error box",
       milliseconds(0),
       {"a.txt", longName},
       0,
       {"", shown("2/2 Numbering " + longName + "..."), kStopped},
       {{"Unable to rename ", kStopped}}},
      {"frozen clock, the strip question: the last picture read before the box",
       milliseconds(0),
       {"1_a.jpg", "2_b.jpg"},
       4,
       {"", "Reading pictures 2/2...", "Finished."},
       {{"Do you want to strip the numbers off", "Reading pictures 2/2..."}}},
  };
  QtUi qtUi;
  qtUi.SetOwner(&form);
  platform::InstallUiServices(&qtUi);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder pictures;
    for (const auto& name : c.files) {
      pictures.Write(name);
    }
    std::chrono::steady_clock::time_point now{};
    // The function refers to this round's now and case, so the next round replaces it, and it is
    // taken out after the loop, when both are gone.
    form.FileLbl->SetClock([&] { return now += c.step; });
    form.FolderName->setText(QString::fromStdString(pictures.Path()));
    // The failing file is the second, so its new name would begin with "2_". The whole text is
    // built first and shortened as one, as the label does it.
    const std::string stopped =
        shown("The pass stopped: Unable to rename " + pictures.Path() + "/" + longName + " to " +
              pictures.Path() + "/2_" + longName + ".");
    const auto expected = [&](std::string text) { return text == kStopped ? stopped : text; };
    form.ActionBox->setCurrentIndex(c.action);
    // Paints still due from choosing the action are done before the log is attached, so they are
    // not counted as part of the pass.
    QCoreApplication::processEvents();
    std::vector<BoxAnswerer::Box> boxes;
    Names painted;
    std::vector<Qt::CursorShape> cursors;
    {
      PaintLog paints(form.FileLbl);
      // The one answer is No, for the strip question; the error box has just OK and uses none.
      BoxAnswerer answerer(paints, {false});
      form.GoBtn->click();
      boxes = answerer.boxes;
      painted = paints.texts;
      cursors = paints.cursors;
    }
    Names expectedPainted;
    std::transform(c.painted.begin(), c.painted.end(), std::back_inserter(expectedPainted),
                   expected);
    EXPECT_EQ(painted, expectedPainted);
    // The pass's texts under the busy cursor; the text that it stopped comes after it.
    const long afterThePass = std::count(c.painted.begin(), c.painted.end(), kStopped);
    EXPECT_EQ(std::count(cursors.begin(), cursors.end(), Qt::WaitCursor),
              static_cast<long>(cursors.size()) - afterThePass)
        << "the busy cursor throughout the pass";
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].text.rfind(c.boxes[i].first, 0), 0u) << boxes[i].text;
      EXPECT_EQ(boxes[i].painted, expected(c.boxes[i].second));
      // A box opened during the pass must suspend the busy cursor, or the user would see it while
      // being asked to click.
      EXPECT_EQ(boxes[i].cursor, Qt::ArrowCursor) << "the normal cursor over a box";
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor ends with the pass";
    EXPECT_TRUE(form.GoBtn->isEnabled());
  }
  form.FileLbl->SetClock(nullptr);
  platform::InstallUiServices(&ui);
}

// The second text comes with the clock unmoved, less than 50 ms after the first, so the label
// keeps showing the first. The clock is then set 60 ms on, and waiting runs the event loop that
// the label's timer needs.
TEST_F(MainWindowTest, AHeldTextIsPaintedWhenThePassStallsOnOneFile) {
  std::chrono::steady_clock::time_point now{};
  form.FileLbl->SetClock([&] { return now; });
  form.FileLbl->BeginPass();
  form.FileLbl->SetText("1/2 Numbering a.txt...");
  form.FileLbl->SetText("2/2 Numbering b.txt...");
  EXPECT_EQ(form.FileLbl->text().toStdString(), "1/2 Numbering a.txt...");
  now += std::chrono::milliseconds(60);
  // No further text comes; the label's own timer paints the held one.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return form.FileLbl->text().toStdString() == "2/2 Numbering b.txt..."; }, 5000));
  // The pass is ended and the clock taken out before now, which the clock function refers to, goes
  // out of scope.
  form.FileLbl->EndPass();
  form.FileLbl->SetClock(nullptr);
}

// Text() gives back the full text, while text() is what the label shows. Cutting in the middle
// keeps the count at the start and the file's ending readable; U+2026 is the ellipsis between
// them.
TEST_F(MainWindowTest, ALongStatusTextIsShortenedInTheMiddle) {
  const std::string text = "1/2 Numbering " + std::string(300, 'y') + "_end.jpg...";
  form.FileLbl->SetText(text);
  EXPECT_EQ(form.FileLbl->Text(), text);
  const QString shown = form.FileLbl->text();
  EXPECT_TRUE(shown.startsWith("1/2 Numbering y")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("_end.jpg...")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  EXPECT_LE(form.FileLbl->fontMetrics().horizontalAdvance(shown), form.FileLbl->width());
  EXPECT_LE(form.FileLbl->geometry().right(), form.width());
}

// HOME points to a temporary folder, so the expected path is known and the user's own home folder
// is not involved.
TEST_F(MainWindowTest, ExplorerBoxOnAnEmptyFieldOpensTheHomeFolderAndReportsFailures) {
  test::TempFolder home;
  test::ScopedEnvironment environment{{"HOME", home.Path().c_str()}};
  test::StubProgram xdgOpen("xdg-open");
  // Text in the field brings the Explorer box up, and clearing the field leaves it there. This is
  // the way to have the box with an empty field.
  form.FolderName->setText("x");
  form.FolderName->clear();
  ASSERT_TRUE(form.ExploreChk->isVisible());
  QTest::mouseClick(form.ExploreChk, Qt::LeftButton);
  EXPECT_EQ(xdgOpen.Calls(), std::vector<Names>{{home.Path()}});
  EXPECT_TRUE(ui.messages.empty());

  const std::string missing = folder / "gone";
  form.FolderName->setText(QString::fromStdString(missing));
  // The exit status 2 is the one xdg-open documents for a file that does not exist. The message
  // has no full stop at its end, unlike the one Go shows for a missing folder.
  xdgOpen.SetExitStatus(2);
  QTest::mouseClick(form.ExploreChk, Qt::LeftButton);  // clears the mark
  QTest::mouseClick(form.ExploreChk, Qt::LeftButton);
  EXPECT_EQ(ui.messages, Names{missing + " does not exist"});
}

}  // namespace
}  // namespace pn::app
