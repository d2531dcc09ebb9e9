/*
 * Drives the main window without a toolkit: it turns clicks, drops and key presses into numbering
 * passes, undos and e-mails, and limits how often the status label is painted. GoBtnClick runs the
 * chosen action to its end between EnterPass and LeavePass, while busy_ makes the other click,
 * drop, Escape and close handlers return or ask for a stop. A pass writes its texts to
 * StatusPainter, and PassInProgress brackets it with BeginPass, EndPass and the busy cursor. Stops
 * and failures come back as exceptions, which GoBtnClick turns into a label text, a box or the
 * closing of the window.
 */
#include "window/file_number_logic.h"

#include <exception>
#include <iterator>
#include <memory>

#include "numbering/numbering_pass.h"
#include "numbering/pass_journal.h"
#include "numbering/pass_session.h"
#include "numbering/renumber_file.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "shell/launch.h"
#include "support/process_state.h"
#include "support/strings.h"

namespace pn::window {
namespace {

// The actions in the order of the action list. The capture order came after the e-mail action
// and the undo after it; each row says what Go does, so no place in the list means anything.
constexpr ActionRow kActions[] = {
    {"Number files in ascending Name order", GoKind::Number, "Name", true},
    {"Number files in descending Name order", GoKind::Number, "Name", false},
    {"Number files in ascending Date Modified order", GoKind::Number, "Date", true},
    {"Number files in descending Date Modified order", GoKind::Number, "Date", false},
    {"Number files in ascending Date Picture Taken order", GoKind::Number, "Picture", true},
    {"Number files in descending Date Picture Taken order", GoKind::Number, "Picture", false},
    {"Delete the number at the start of the file names", GoKind::Number, "Delete", true},
    {"Send an email to the author", GoKind::Email, nullptr, true},
    {"Number files in ascending Capture Time order", GoKind::Number, "Capture", true},
    {"Number files in descending Capture Time order", GoKind::Number, "Capture", false},
    {"Undo the last numbering of this folder", GoKind::Undo, nullptr, true},
};

// The first line of a text that may hold several (CR LF between them).
std::string FirstLine(const std::string& text) {
  // Without a line break find_first_of gives npos, and substr then returns the whole text.
  return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace

std::span<const ActionRow> Actions() {
  return kActions;
}

const ActionRow* ActionNamed(const std::string& text) {
  for (const ActionRow& row : kActions) {
    if (text == row.text) {
      return &row;
    }
  }
  return nullptr;
}

StatusPainter::StatusPainter(FileNumberView& view) : view_(view) {
  SetClock(nullptr);
}

void StatusPainter::SetClock(Clock clock) {
  // An empty std::function would throw when called, so clock_ is given the steady clock instead.
  clock_ = clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); });
}

// After a painting at 0 ms, a text at 10 ms is held and starts a 50 ms timer; one at 30 ms only
// replaces text_. Whatever paints next therefore shows the newest text, and those in between are
// dropped.
void StatusPainter::SetText(const std::string& text) {
  text_ = text;
  if (!inPass_) {
    Show(false);
  } else if (!lastPaint_ || clock_() - *lastPaint_ >= kPaintInterval) {
    Show(true);
  } else if (!held_) {
    held_ = true;
    view_.StartStatusTimer(kPaintInterval);
  }
}

void StatusPainter::Show(bool paintNow, const std::string& hint) {
  // This showing covers the held text, so its timer is no longer needed.
  if (held_) {
    held_ = false;
    view_.StopStatusTimer();
  }
  if (paintNow) {
    lastPaint_ = clock_();
  }
  view_.ShowStatus(text_, paintNow, hint);
}

void StatusPainter::TimerFired() {
  if (!held_) {
    return;
  }
  // lastPaint_ has a value here, because SetText holds a text only after an earlier painting and
  // BeginPass clears both together.
  const auto since = clock_() - *lastPaint_;
  if (since >= kPaintInterval) {
    Show(true);
  } else {
    // The cast cuts off fractions: with 0.5 ms left it would give a delay of 0, and the added
    // millisecond makes it 1.
    view_.StartStatusTimer(std::chrono::duration_cast<std::chrono::milliseconds>(
        kPaintInterval - since + std::chrono::milliseconds(1)));
  }
}

void StatusPainter::BeginPass() {
  inPass_ = true;
  held_ = false;
  lastPaint_.reset();
}

void StatusPainter::BeforeBox() {
  if (held_) {
    Show(true);
  }
}

void StatusPainter::EndPass() {
  // Must come before inPass_ is cleared, so that a text still held is painted at once as part of
  // the pass.
  BeforeBox();
  inPass_ = false;
}

void StatusPainter::ShowClosingText(const std::string& text, bool box) {
  // Set directly rather than through SetText, which could hold the text back or show it twice.
  text_ = text;
  const bool fits = view_.StatusFits(text);
  // The label is painted before the box below opens, so it does not show an older text behind the
  // box.
  Show(true, fits ? std::string() : text);
  if (!fits && box) {
    platform::Ui().ShowMessage(text);
  }
}

FileNumberLogic::FileNumberLogic(FileNumberView& view) : view_(view), status_(view) {}

std::string FileNumberLogic::PassFolder() const {
  return platform::FolderFromArgument(view_.FolderText());
}

void FileNumberLogic::FormCreate() {
  view_.SetExplore(false, "");
  status_.SetText(CreditText);
}

void FileNumberLogic::FolderNameChange() {
  status_.SetText("");
  const std::string folder = view_.FolderText();
  // An emptied field leaves the Explorer box as it was, so ExploreChkClick can meet an empty
  // folder.
  if (!folder.empty()) {
    view_.SetExplore(true, "Click to start Explorer for " + folder);
  }
}

void FileNumberLogic::BrowseBtnClick() {
  if (busy_) {
    return;
  }
  const std::string folder = view_.FolderText();
  // With an empty field the picker starts from the SelectedFolder already there, at first the
  // system root.
  if (!folder.empty()) {
    State().SelectedFolder = folder;
  }
  view_.ShowFolderPicker();
  view_.SetFolderText(State().SelectedFolder);
}

void FileNumberLogic::ExploreChkClick() {
  if (busy_ || !view_.ExploreChecked()) {
    return;
  }
  // A file manager started without a folder opens the home folder; xdg-open needs it named.
  const std::string folder = view_.FolderText();
  shell::ExecuteApp(platform::FileManagerProgram(),
                    folder.empty() ? platform::HomeFolder() : folder);
}

void FileNumberLogic::TakeFolder(const std::string& folder) {
  // A folder dropped during an action is ignored, so the field goes on naming the folder being
  // worked on.
  if (!busy_) {
    view_.SetFolderText(folder);
  }
}

void FileNumberLogic::EscapePressed() {
  if (busy_) {
    // With busy_ set this takes the Stop branch and cannot start an action.
    GoBtnClick();
  }
}

bool FileNumberLogic::CloseRequested() {
  if (!busy_) {
    return true;
  }
  platform::RequestStop(platform::kStopByClose);
  // Remembered besides the stop request, because the action may finish before it notices the
  // request and then throws no EPassStopped. GoBtnClick closes the window in either case.
  closeAfterAction_ = true;
  return false;
}

void FileNumberLogic::EnterPass(bool stoppable) {
  for (const Control control : {Control::FolderName, Control::BrowseBtn, Control::ActionBox,
                                Control::Preview, Control::ExploreChk}) {
    view_.SetEnabled(control, false);
  }
  if (stoppable) {
    view_.SetGoCaption(kStopCaption);
  } else {
    view_.SetEnabled(Control::GoBtn, false);
  }
}

void FileNumberLogic::LeavePass() {
  // Go is in this list, though not in that of EnterPass, because both an action that cannot be
  // stopped and a click on Stop switch it off. It is enabled before it gets the focus.
  for (const Control control : {Control::FolderName, Control::BrowseBtn, Control::ActionBox,
                                Control::Preview, Control::GoBtn, Control::ExploreChk}) {
    view_.SetEnabled(control, true);
  }
  view_.SetGoCaption(kGoBtn.caption);
  view_.Focus(Control::GoBtn);
}

// Returns only when the action has ended. A click handled in the meantime enters here a second
// time, finds busy_ set and can only ask for the stop; stopping_ lets just the first such click
// through.
void FileNumberLogic::GoBtnClick() {
  if (busy_) {
    // Stop: the pass puts its files back and ends; the window stays.
    if (stoppable_ && !stopping_) {
      stopping_ = true;
      platform::RequestStop(platform::kStopByButton);
      // Off first: the files go back without a painting in between, and the caption paints.
      view_.SetEnabled(Control::GoBtn, false);
      view_.SetGoCaption(kStoppingCaption);
    }
    return;
  }
  const ActionRow* row = ActionNamed(view_.ActionText());
  // Only the e-mail action needs no folder. When no action is chosen the folder is still checked
  // first, so a wrong folder is reported before the missing action.
  if (row == nullptr || row->go != GoKind::Email) {
    const std::string folder = view_.FolderText();
    if (const std::string problem = platform::FolderArgumentProblem(folder); !problem.empty()) {
      platform::Ui().ShowMessage(problem);
      return;
    }
    // The check uses the folder the pass would work in, while the message repeats the text as
    // typed.
    if (!platform::Files().FolderExists(PassFolder())) {
      platform::Ui().ShowMessage(TrimText(folder).empty() ? "Please enter the name of a folder."
                                                          : folder + " does not exist.");
      return;
    }
  }
  if (row == nullptr) {
    platform::Ui().ShowMessage("No action selected");
    return;
  }
  busy_ = true;
  stoppable_ = row->go != GoKind::Email;
  stopping_ = false;
  EnterPass(stoppable_);
  bool closeWindow = false;
  try {
    RunAction(*row);
  } catch (const EPassStopped& stopped) {
    // The label tells how many files got their names back. A stop by a signal or the window's
    // close ends the program; the Stop button leaves the window as it is.
    closeWindow = stopped.Reason() != platform::kStopByButton;
    // Left out when the window is about to close: a text too wide for the label would open a box
    // and hold up the closing.
    if (!closeWindow && !closeAfterAction_) {
      status_.ShowClosingText(status_.Text());
    }
  } catch (const EJournalDamaged& damaged) {
    platform::Ui().ShowError(damaged.what());
  } catch (const EPassRefused& refused) {
    platform::Ui().ShowMessage(refused.what());
  } catch (const ERenameFailed& failed) {
    // The error box shows the whole message.
    status_.ShowClosingText("The pass stopped: " + FirstLine(failed.what()), false);
    platform::Ui().ShowError(failed.what());
  } catch (const std::exception& error) {
    // No exception may cross the toolkit's event loop.
    platform::Ui().ShowError(error.what());
  }
  // Reached after a failure too, since the handlers above let no std::exception out. A stop
  // request that came too late for this action is cleared, so that it does not reach the next one.
  busy_ = false;
  stopping_ = false;
  platform::ClearStopRequest();
  LeavePass();
  if (closeWindow || closeAfterAction_) {
    closeAfterAction_ = false;
    // Comes last: with busy_ already false, a CloseRequested that this call brings about answers
    // true.
    view_.CloseWindow();
  }
}

// A numbering pass: the busy cursor, and the status label holding back its texts; its closing
// text shown whole.
class FileNumberLogic::PassInProgress {
 public:
  explicit PassInProgress(FileNumberLogic& logic) : logic_(logic) {
    logic_.status_.BeginPass();
    logic_.view_.SetBusyCursor(true);
  }
  // Runs during an exception as well, before the handler in GoBtnClick: the held text is painted
  // and the cursor is normal again by the time an error box opens.
  ~PassInProgress() {
    logic_.status_.EndPass();
    logic_.view_.SetBusyCursor(false);
  }
  // The pass ended as it should: its last text is its closing text.
  void Ended() { logic_.status_.ShowClosingText(logic_.status_.Text()); }
  PassInProgress(const PassInProgress&) = delete;
  PassInProgress& operator=(const PassInProgress&) = delete;

 private:
  FileNumberLogic& logic_;
};

void FileNumberLogic::RunAction(const ActionRow& row) {
  switch (row.go) {
    case GoKind::Email:
      shell::SendEmail(FileBaseName(platform::OwnProgramPath()), AuthorAddress);
      return;
    case GoKind::Undo:
      UndoLastNumbering();
      return;
    case GoKind::Number:
      RunNumbering(row);
      return;
  }
}

// With a preview the planning and the renaming are two separate passes, so the list is confirmed
// in between with the normal cursor and no text held back.
void FileNumberLogic::RunNumbering(const ActionRow& row) {
  const std::string folder = PassFolder();
  if (!view_.PreviewChecked()) {
    PassInProgress pass(*this);
    RunNumberingPass(folder, row.orderName, status_, row.ascending);
    // Skipped when the pass throws; GoBtnClick then decides which text closes it.
    pass.Ended();
    return;
  }
  std::unique_ptr<PlannedPass> plan;
  {
    PassInProgress planning(*this);
    plan = PlanNumberingPass(folder, row.orderName, status_, row.ascending);
    // Clears the last planning text; if it is held, the end of this block paints it before the
    // preview opens.
    status_.SetText("");
  }
  if (!platform::Ui().ConfirmPreview(folder, plan->rows)) {
    status_.SetText("Cancelled.");
    return;
  }
  PassInProgress pass(*this);
  CarryOutPlan(*plan, status_);
  pass.Ended();
}

void FileNumberLogic::UndoLastNumbering() {
  const std::string folder = PassFolder();
  // The question is asked with the folder's lock held, so no pass runs between it and the undo.
  std::unique_ptr<PassInProgress> pass;
  // The callback gets the number of files and answers whether to go on. It creates the
  // PassInProgress only after a yes, so the question appears without the busy cursor; pass is
  // declared outside so that it outlives the callback and covers the undo itself.
  const std::string text = UndoLastPass(folder, status_, [this, &folder, &pass](int files) {
    const std::string shown = platform::Ui().ShownName(folder);
    const std::string question =
        files == 1 ? "Give the 1 file of the last numbering in " + shown + " its name back?"
                   : "Give the " + std::to_string(files) + " files of the last numbering in " +
                         shown + " their names back?";
    if (!platform::Ui().AskYesNo(question)) {
      return false;
    }
    pass = std::make_unique<PassInProgress>(*this);
    return true;
  });
  // pass is empty when the question was declined or not asked, and then there is no pass to close.
  if (pass && !text.empty()) {
    pass->Ended();
  }
}

std::string UsageText(const std::string& programName) {
  return "Usage: " + programName +
         " [FOLDER]\r\n\r\nOpens the window that numbers the files of a folder, with FOLDER in "
         "its folder field.\r\n\r\n  --help, /?  shows this text";
}

}  // namespace pn::window
