#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui_services.h"
#include "window/file_number_logic.h"

namespace pn::app {

// The status label: it shows what the window logic's StatusPainter paints, shortened in the
// middle where it is too wide, always as plain text. Its text-setting calls are the painter's.
class TFileLabel final : public QLabel, public platform::StatusLabel {
 public:
  // x, y and width give its place; its height is that of one line.
  TFileLabel(QWidget* parent, int x, int y, int width);
  void SetPainter(window::StatusPainter* painter) { painter_ = painter; }

  void SetText(const std::string& text) override { painter_->SetText(text); }
  // The text set last, whole, whether or not it is painted yet.
  std::string Text() const { return painter_->Text(); }
  void SetClock(window::StatusPainter::Clock clock) { painter_->SetClock(std::move(clock)); }
  void BeginPass() { painter_->BeginPass(); }
  void BeforeBox() { painter_->BeforeBox(); }
  void EndPass() { painter_->EndPass(); }

 private:
  window::StatusPainter* painter_ = nullptr;
};

// The main window in Qt: a view of window::FileNumberLogic, which holds its behaviour and
// texts. Closing it while a pass runs stops the pass (its files get their names back), and then
// it closes.
class TFileNumberFrm final : public QWidget, public window::FileNumberView {
 public:
  explicit TFileNumberFrm(QWidget* parent = nullptr);

  // What Browse shows: the folder picker, modally. It reads and writes State().SelectedFolder.
  void SetFolderPicker(std::function<void()> showPicker) { showPicker_ = std::move(showPicker); }

  void FormCreate() { logic_.FormCreate(); }
  void FolderNameChange() { logic_.FolderNameChange(); }
  void BrowseBtnClick() { logic_.BrowseBtnClick(); }
  void ExploreChkClick() { logic_.ExploreChkClick(); }
  void GoBtnClick() { logic_.GoBtnClick(); }
  window::FileNumberLogic& Logic() { return logic_; }

  // The place in the action list of the action that ActionBox shows, -1 when its text is not
  // one of the items.
  int SelectedAction() const;
  std::string PassFolder() const { return logic_.PassFolder(); }

  // Moves the window to the centre of its screen, measured by its frame.
  void CentreOnScreen();

  // FileNumberView
  std::string FolderText() const override;
  void SetFolderText(const std::string& text) override;
  std::string ActionText() const override;
  bool PreviewChecked() const override { return PreviewChk->isChecked(); }
  bool ExploreChecked() const override { return ExploreChk->isChecked(); }
  void SetExplore(bool visible, const std::string& hint) override;
  void SetEnabled(window::Control control, bool enabled) override;
  void SetGoCaption(const std::string& caption) override;
  bool HasFocus(window::Control control) const override;
  void Focus(window::Control control) override;
  void SetBusyCursor(bool busy) override;
  void ShowFolderPicker() override;
  void ShowStatus(const std::string& text, bool paintNow, const std::string& hint) override;
  bool StatusFits(const std::string& text) const override;
  void StartStatusTimer(std::chrono::milliseconds delay) override;
  void StopStatusTimer() override { statusTimer_.stop(); }
  void CloseWindow() override { close(); }

  QLabel* Label1;
  QLineEdit* FolderName;
  QPushButton* BrowseBtn;
  QLabel* Label2;
  QComboBox* ActionBox;
  TFileLabel* FileLbl;
  QCheckBox* PreviewChk;
  QPushButton* GoBtn;
  QCheckBox* ExploreChk;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QWidget* ControlWidget(window::Control control) const;

  window::FileNumberLogic logic_;
  std::function<void()> showPicker_;
  QTimer statusTimer_;
  bool placed_ = false;
  std::optional<QSize> placedWithFrame_;
  bool busyCursor_ = false;
};

}  // namespace pn::app
