#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pn::shell {

// The folder list of the picker: the current folder's ancestors from its drive's root down,
// then its sub-folders, each level indented, with open and closed folder icons. Double-click or
// Enter on an entry opens it; a single click only selects it.
class TDirectoryList final : public QTreeWidget {
 public:
  explicit TDirectoryList(QWidget* parent);

  // Shows folder (an absolute path without a trailing separator) below root and selects the
  // folder's own entry. A folder that cannot be listed shows its ancestors alone.
  void Fill(const std::string& root, const std::string& folder);
  const std::string& CurrentFolder() const { return current_; }
  bool HasSelection() const { return !selectedItems().isEmpty(); }
  // The entry whose full path is path; nullptr when the list does not show it.
  QTreeWidgetItem* EntryFor(const std::string& path) const;
  static std::string PathOf(const QTreeWidgetItem* item);
  // The largest outer height up to height that shows whole rows only (at least one).
  int WholeRowsHeight(int height) const;

  // Called with the full path of the entry the user opened.
  std::function<void(const std::string&)> onOpen;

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

// The modal folder picker. It starts from State().SelectedFolder and leaves the chosen folder
// there: the folder opened in the list when OK is pressed, or an empty text when the dialog
// closes with no entry of the list selected. One instance lives for the whole run and keeps its
// drive list, folder list and size between uses.
class TFindDir final : public QDialog {
 public:
  // Where the drive list comes from; tests pass their own set of roots.
  struct DriveSource {
    std::function<std::vector<std::string>()> reachableRoots;
    std::function<std::string(const std::string& root)> volumeLabel;
  };
  // The real mounts of this machine.
  static DriveSource SystemDrives();

  explicit TFindDir(QWidget* parent = nullptr, DriveSource drives = SystemDrives());

  // Shows the dialog modally and runs the activation inside its modal loop, then the dialog
  // until OK or its close button ends it; closes it at once when the activation fails.
  void ShowModal();

  // Reconciles the drive list, settles the starting folder, opens it and fits the layout.
  // When no starting folder can be located it shows "Unable to locate a folder called " and the
  // shortened text, and returns false: the dialog is then to be closed at once.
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
  void ReconcileDrives();
  void FitFolderList();
  // Fits the width to the instruction, centres OK and the dialog: activation steps 4 to 6.
  void FitToFrame();
  void InsertDrive(int index, const std::string& root);
  std::string DriveAt(int index) const;
  int DriveIndexFor(const std::string& folder) const;
  void DrivesActivated(int index);

  DriveSource drives_;
  // The folder last opened on each drive, as a drive letter's current folder.
  std::map<std::string, std::string> driveFolders_;
  // The frame the layout was last fitted to while the dialog is shown and not yet refitted.
  std::optional<QSize> fittedFrame_;
};

}  // namespace pn::shell
