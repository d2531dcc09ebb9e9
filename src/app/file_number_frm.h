#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/ui_services.h"

namespace pn::app {

// The status label; the numbering pass writes its progress into it.
class TFileLabel final : public QLabel, public platform::StatusLabel {
 public:
  using QLabel::QLabel;
  // Shows text and sizes the label to it.
  void SetText(const std::string& text) override;
  std::string Text() const;
};

// The main window: a folder field with Browse, the list of eight actions, Go, the Explorer
// check box and the status label. Messages go through platform::Ui().
class TFileNumberFrm final : public QWidget {
 public:
  // The eight actions in the order of ActionBox; the last is the e-mail action.
  static const char* const kActionTexts[8];

  explicit TFileNumberFrm(QWidget* parent = nullptr);

  // What Browse shows: the folder picker, modally. It reads and writes State().SelectedFolder.
  void SetFolderPicker(std::function<void()> showPicker) { showPicker_ = std::move(showPicker); }

  void FormCreate();
  void FolderNameChange();
  void BrowseBtnClick();
  void ExploreChkClick();
  // Checks the folder and carries out the chosen action. Go stays disabled until the action
  // returns; a rename error that ends a pass is shown in an error box (platform::Ui().ShowError).
  void GoBtnClick();

  // The index of the action that ActionBox shows, -1 when its text is not one of the items.
  int SelectedAction() const;
  std::string FolderText() const;

  QLabel* Label1;
  QLineEdit* FolderName;
  QPushButton* BrowseBtn;
  QLabel* Label2;
  QComboBox* ActionBox;
  TFileLabel* FileLbl;
  QPushButton* GoBtn;
  QCheckBox* ExploreChk;

 private:
  void RunAction(int index);

  std::function<void()> showPicker_;
};

}  // namespace pn::app
