#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui_services.h"

namespace pn::app {

// The status label; the numbering pass writes its progress into it. A text too wide for the
// window is shortened in the middle. During a pass a text is painted at once only when the last
// painting is at least kPaintInterval ago: a pass sets a text per file, far more often than
// anyone can read, and painting each one would cost more than the renaming. The first text of a
// pass is always painted, a held text is painted by BeforeBox and EndPass (and by a timer when
// the pass stalls), so the text before any box and the last text always reach the screen.
class TFileLabel final : public QLabel, public platform::StatusLabel {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kPaintInterval{50};

  // x, y and width give its place; its height is that of one line.
  TFileLabel(QWidget* parent, int x, int y, int width);

  // Sets text; outside a pass it is painted with the window's next painting.
  void SetText(const std::string& text) override;
  // The text set last, whole, whether or not it is painted yet.
  std::string Text() const { return text_; }

  // The clock that times the painting; tests install their own, nullptr puts the steady clock
  // back.
  void SetClock(Clock clock);
  void BeginPass();
  // Paints a held text now: a box is about to cover the window.
  void BeforeBox();
  // Paints a held text and ends the holding.
  void EndPass();

 private:
  void Show(bool paintNow);

  std::string text_;
  Clock clock_;
  bool inPass_ = false;
  bool held_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastPaint_;
  QTimer stallTimer_;
};

// The main window: a folder field with Browse, the list of eleven actions, Go, the Explorer
// check box and the status label. Messages go through platform::Ui(). Closing it while a pass
// runs stops the pass (its files get their names back), and then it closes.
class TFileNumberFrm final : public QWidget {
 public:
  // The eleven actions in the order of ActionBox; index 7 is the e-mail action, 8 and 9 number
  // by capture time (a shot's files together), 10 is the undo.
  static const char* const kActionTexts[11];

  explicit TFileNumberFrm(QWidget* parent = nullptr);

  // What Browse shows: the folder picker, modally. It reads and writes State().SelectedFolder.
  void SetFolderPicker(std::function<void()> showPicker) { showPicker_ = std::move(showPicker); }

  void FormCreate();
  void FolderNameChange();
  void BrowseBtnClick();
  void ExploreChkClick();
  // Checks the folder and carries out the chosen action. Go stays disabled until the action
  // returns, and gets the focus back if disabling it moved the focus away. A numbering pass
  // shows the busy cursor. A rename error that ends a pass is shown in an error box
  // (platform::Ui().ShowError).
  void GoBtnClick();

  // The index of the action that ActionBox shows, -1 when its text is not one of the items.
  int SelectedAction() const;
  std::string FolderText() const;
  // The folder a pass works in: the typed one as the command-line tool takes its FOLDER.
  std::string PassFolder() const;

  // Moves the window to the centre of its screen, measured by its frame.
  void CentreOnScreen();

  QLabel* Label1;
  QLineEdit* FolderName;
  QPushButton* BrowseBtn;
  QLabel* Label2;
  QComboBox* ActionBox;
  TFileLabel* FileLbl;
  QPushButton* GoBtn;
  QCheckBox* ExploreChk;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void RunAction(int index);
  // Asks whether to give the files of the folder's last pass their names back, and does.
  void UndoLastNumbering();

  std::function<void()> showPicker_;
  bool placed_ = false;
  std::optional<QSize> placedWithFrame_;
  // An action is running; a close asked for meanwhile waits for it to stop.
  bool busy_ = false;
  bool closeAfterAction_ = false;
};

}  // namespace pn::app
