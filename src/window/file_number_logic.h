#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/ui_services.h"

namespace pn::window {

// The title of the main window and of the program's message boxes.
inline constexpr char kWindowTitle[] = "Prefix File Names with Numbers";
inline constexpr char kApplicationTitle[] = "Prefix Numbers";

// The status label's text until the first change of the folder field or the action.
inline constexpr char CreditText[] = "Free software: numbers the files of a folder in any order.";

// Where the e-mail action writes to.
inline constexpr char AuthorAddress[] = "prefixnumbers@example.org";

// The controls of the main window that the logic switches on and off or moves the focus to.
enum class Control { FolderName, BrowseBtn, ActionBox, Preview, GoBtn, ExploreChk };

// A control's place at 96 DPI, in the client area (339 by 159).
struct Place {
  int x;
  int y;
  int width;
  int height;
};

// The main window's captions, hints and places. Views scale the places by DPI/96.
struct ControlLayout {
  const char* caption;
  const char* hint;
  Place place;
};
inline constexpr int kClientWidth = 339;
inline constexpr int kClientHeight = 159;
inline constexpr ControlLayout kFolderLabel{
    "Folder containing files to renumber:", "", {8, 8, 170, 13}};
inline constexpr ControlLayout kFolderName{"", "", {8, 27, 241, 21}};
inline constexpr ControlLayout kBrowseBtn{"Browse...", "", {256, 25, 75, 25}};
inline constexpr ControlLayout kActionLabel{"Action to perform:", "", {8, 59, 88, 13}};
inline constexpr ControlLayout kActionBox{
    "Select action to perform", "What do you want to do?", {8, 78, 323, 21}};
inline constexpr ControlLayout kFileLbl{"", "", {8, 105, kClientWidth - 2 * 8, 13}};
inline constexpr ControlLayout kPreviewChk{
    "Preview", "List the new names before renaming", {8, 130, 100, 17}};
inline constexpr ControlLayout kGoBtn{"Go", "Execute selected action", {136, 126, 81, 25}};
inline constexpr ControlLayout kExploreChk{" Explorer", "", {265, 2, 66, 17}};
inline constexpr char kStopCaption[] = "Stop";
inline constexpr char kStoppingCaption[] = "Stopping\xE2\x80\xA6";

// What Go does for an action.
enum class GoKind { Number, Email, Undo };

// One row of the action list: its text, and for a numbering action the order ("Name", "Date",
// "Picture", "Capture", or "Delete" for the strip) and the direction.
struct ActionRow {
  const char* text;
  GoKind go;
  const char* orderName;
  bool ascending;
};

// The actions in the order the action list shows them.
std::span<const ActionRow> Actions();
// The row whose text is exactly text; nullptr when there is none (the prompt, typed text).
const ActionRow* ActionNamed(const std::string& text);

// What the window logic needs of a window: the Qt window and the Win32 window implement it, and
// tests a fake. Texts are UTF-8; the view shows every text as plain text, never as markup.
class FileNumberView {
 public:
  virtual ~FileNumberView() = default;

  virtual std::string FolderText() const = 0;
  virtual void SetFolderText(const std::string& text) = 0;
  // The action box's text, as the user sees it (an item's text, the prompt or typed text).
  virtual std::string ActionText() const = 0;
  virtual bool PreviewChecked() const = 0;
  virtual bool ExploreChecked() const = 0;
  // Shows the Explorer box with this hint; hides it with an empty hint.
  virtual void SetExplore(bool visible, const std::string& hint) = 0;

  virtual void SetEnabled(Control control, bool enabled) = 0;
  virtual void SetGoCaption(const std::string& caption) = 0;
  virtual bool HasFocus(Control control) const = 0;
  virtual void Focus(Control control) = 0;
  // The busy cursor over the window during a pass; boxes show the normal one.
  virtual void SetBusyCursor(bool busy) = 0;

  // Shows the folder picker modally. It starts from State().SelectedFolder and leaves the
  // chosen folder there.
  virtual void ShowFolderPicker() = 0;

  // The status label: shows text (shortened in the middle where it is too wide), painted at
  // once when paintNow, else with the window's next painting. hint is shown on hover ("" for
  // none).
  virtual void ShowStatus(const std::string& text, bool paintNow, const std::string& hint) = 0;
  // Whether text fits the status label whole, on one line.
  virtual bool StatusFits(const std::string& text) const = 0;
  // Calls FileNumberLogic::StatusTimerFired once after delay; a new start replaces the old one.
  virtual void StartStatusTimer(std::chrono::milliseconds delay) = 0;
  virtual void StopStatusTimer() = 0;

  // Closes the window (the logic has ended what ran in it).
  virtual void CloseWindow() = 0;
};

// The status label's painting. During a pass a text is painted at once only when the last
// painting is at least kPaintInterval ago: a pass sets a text per file, far more often than
// anyone can read, and painting each one would cost more than the renaming. The first text of a
// pass is always painted, a held text is painted by BeforeBox and EndPass (and by the timer
// when the pass stalls), so the text before any box and the last text always reach the screen.
class StatusPainter final : public platform::StatusLabel {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kPaintInterval{50};

  explicit StatusPainter(FileNumberView& view);

  void SetText(const std::string& text) override;
  // The text set last, whole, whether or not it is painted yet.
  const std::string& Text() const { return text_; }
  // Tests install their own clock; nullptr puts the steady clock back.
  void SetClock(Clock clock);
  void BeginPass();
  // Paints a held text now: a box is about to cover the window.
  void BeforeBox();
  // Paints a held text and ends the holding.
  void EndPass();
  // A closing text: painted now; when it does not fit, the label shows it on one line with the
  // whole text on hover, and (with box) a box shows it whole.
  void ShowClosingText(const std::string& text, bool box = true);
  void TimerFired();

 private:
  void Show(bool paintNow, const std::string& hint = {});

  FileNumberView& view_;
  std::string text_;
  Clock clock_;
  bool inPass_ = false;
  bool held_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastPaint_;
};

// The main window's behaviour, with no toolkit: the handlers, the folder check, every text the
// window shows, which controls are on, where the focus goes, and the status painting. Boxes and
// questions go through platform::Ui().
class FileNumberLogic {
 public:
  explicit FileNumberLogic(FileNumberView& view);

  // The window has been made: Explorer hidden, the credit in the label.
  void FormCreate();
  // The folder field or the action changed.
  void FolderNameChange();
  void BrowseBtnClick();
  void ExploreChkClick();
  // Outside a pass: checks the folder and carries out the chosen action; during a pass: Stop.
  void GoBtnClick();
  // Escape in the main window: stops a running pass; nothing otherwise.
  void EscapePressed();
  // The window is asked to close: true when it may close now. During a pass it stops the pass,
  // and the window closes once the files are back.
  bool CloseRequested();
  // A folder named on the command line or dropped on the window.
  void TakeFolder(const std::string& folder);
  void StatusTimerFired() { status_.TimerFired(); }

  bool Busy() const { return busy_; }
  StatusPainter& Status() { return status_; }
  // The folder a pass works in: the typed one as the command-line tool takes its FOLDER.
  std::string PassFolder() const;

 private:
  class PassInProgress;

  void RunAction(const ActionRow& row);
  void RunNumbering(const ActionRow& row);
  void UndoLastNumbering();
  // Switches the controls off for an action (Go turns into Stop when it can be stopped) and back
  // on, the focus on Go.
  void EnterPass(bool stoppable);
  void LeavePass();

  FileNumberView& view_;
  StatusPainter status_;
  bool busy_ = false;
  bool stoppable_ = false;
  bool stopping_ = false;
  bool closeAfterAction_ = false;
};

// The usage that --help shows (standard output on Linux, a box on Windows).
std::string UsageText(const std::string& programName);

}  // namespace pn::window
