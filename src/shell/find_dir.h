#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/find_dir_logic.h"

namespace pn::shell {

// The folder list of the picker: the rows the picker's logic gives, each level indented, with
// open and closed folder icons. Double-click or Enter on an entry opens it; a single click only
// selects it.
class TDirectoryList final : public QTreeWidget {
 public:
  explicit TDirectoryList(QWidget* parent);

  // Shows rows, each below the last row of the level above it, and selects the row at current.
  void Fill(const std::vector<window::FolderRow>& rows, int current);
  const std::string& CurrentFolder() const { return current_; }
  bool HasSelection() const { return !selectedItems().isEmpty(); }
  // The entry whose full path is path; nullptr when the list does not show it.
  QTreeWidgetItem* EntryFor(const std::string& path) const;
  static std::string PathOf(const QTreeWidgetItem* item);
  // The item's place among the rows it was filled with; -1 when it is not among them.
  int RowOf(const QTreeWidgetItem* item) const;
  // The largest outer height up to height that shows whole rows only (at least one).
  int WholeRowsHeight(int height) const;

  // Called with the row of the entry the user opened.
  std::function<void(int row)> onOpen;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // No expand and collapse marks: the list is always fully open.
  void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

 private:
  std::string current_;
};

// What the window manager's frame adds to a window's size: nothing until it has framed the
// window, which on X11 happens some time after the window is first shown.
QSize FrameExtra(const QWidget* window);

// Moves window so that its frame sits in the middle of area.
void CentreFrameIn(QWidget* window, const QRect& area);

// Moves window so that it sits in the middle of its screen's work area (the screen without
// panels), measured from the screen's top-left corner.
void CenterOnWorkArea(QWidget* window);

// The modal folder picker, a view of window::FindDirLogic. It starts from
// State().SelectedFolder and leaves the chosen folder there. One instance lives for the whole
// run and keeps its drive list, folder list and size between uses.
class TFindDir final : public QDialog, private window::FindDirView {
 public:
  // Where the drive list comes from; tests pass their own set of roots.
  using DriveSource = window::DriveSource;
  // The real mounts of this machine.
  static DriveSource SystemDrives() { return window::SystemDrives(); }

  explicit TFindDir(QWidget* parent = nullptr, DriveSource drives = SystemDrives());

  // Shows the dialog modally and runs the activation inside its modal loop, then the dialog
  // until OK or its close button ends it; closes it at once when the activation fails.
  void ShowModal();

  // The logic's activation (window::FindDirLogic::FormActivate), fitted to the shown frame;
  // false when no starting folder could be located: the dialog is then to be closed at once.
  bool FormActivate();
  // Takes the opened folder into State().SelectedFolder and closes the dialog.
  void OKBtnClick();
  // Empties State().SelectedFolder when no entry of the folder list is selected.
  void FormClose();

  // Makes folder the folder list's current folder and moves the drive list to its drive.
  void OpenFolder(const std::string& folder);

  QLabel* Label1;
  QComboBox* Drives;
  TDirectoryList* Directories;
  QPushButton* OKBtn;

 protected:
  void done(int result) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // window::FindDirView
  void InsertDrive(int index, const window::DriveRow& row) override;
  void RemoveDrive(int index) override;
  void SelectDrive(int index) override;
  void ShowFolders(const std::vector<window::FolderRow>& rows, int current) override;
  bool HasFolderSelection() const override;
  void ClearFolderSelection() override;
  int ShowLabel(const std::string& text) override;
  int Pixels(int designPixels) const override { return designPixels; }
  void SetOuterWidth(int width) override;
  int OkWidth() const override;
  void MoveOk(int left) override;
  void CenterOnWorkArea() override;

  void FitFolderList();
  // Fits the layout to the dialog's frame (activation steps 4 to 6) and remembers that frame.
  void FitToFrame();
  void RememberFrame();

  window::FindDirLogic logic_;
  // The frame the layout was last fitted to while the dialog is shown and not yet refitted.
  std::optional<QSize> fittedFrame_;
};

}  // namespace pn::shell
