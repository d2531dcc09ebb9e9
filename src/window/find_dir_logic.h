#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "window/file_number_logic.h"

namespace pn::window {

// The folder picker's texts and its places at 96 DPI, in the client area (219 by 252). Views
// scale the places by DPI/96.
inline constexpr char kPickerTitle[] = "Explore";
inline constexpr char kPickerDesignLabel[] = "Select folder";
inline constexpr char kPickerInstruction[] = "Select folder by double clicking on its name:";
inline constexpr char kPickerOkCaption[] = "OK";
inline constexpr char kUnableToLocate[] = "Unable to locate a folder called ";
inline constexpr int kPickerClientWidth = 219;
inline constexpr int kPickerClientHeight = 252;
inline constexpr Place kPickerLabel{0, 0, 59, 13};
inline constexpr Place kPickerDrives{0, 13, 204, 19};
// Anchored left, top and right: it keeps its right margin as the dialog widens. Its height
// shrinks to whole rows.
inline constexpr Place kPickerFolders{16, 39, 186, 148};
inline constexpr int kPickerFoldersRightMargin = kPickerClientWidth - 16 - 186;
inline constexpr int kPickerRowHeight = 16;
inline constexpr Place kPickerOk{89, 224, 60, 20};
// The dialog's outer width is its label's width and this much, at the widest of its two texts.
inline constexpr int kPickerWidthBeyondLabel = 100;

// Where the drive list comes from: the roots that can be reached now, and a root's volume label
// ("" when it has none). Tests pass their own.
struct DriveSource {
  std::function<std::vector<std::string>()> reachableRoots;
  std::function<std::string(const std::string& root)> volumeLabel;
};
// The drives of this machine: "/" and the mounted volumes on POSIX, the drives on Windows.
DriveSource SystemDrives();

// One entry of the drive list.
struct DriveRow {
  std::string root;  // "/", "/media/usb" or "C:\"
  std::string text;  // as the list shows it: "/media/usb: CAMERA", "C: System"
  bool operator==(const DriveRow&) const = default;
};

// A drive's text: the root, ": " and its label; a drive letter's root ("c:\") is shown as its
// letter in upper case ("C: System").
std::string DriveText(const std::string& root, const std::string& label);

// One entry of the folder list: the current folder's ancestors from its drive's root down (open
// folders), then its sub-folders (closed), each level one step further in.
struct FolderRow {
  std::string text;  // the root as it is, else the folder's own name
  std::string path;  // the full path
  int level = 0;     // 0 for the root
  bool open = false;
  bool operator==(const FolderRow&) const = default;
};

// The rows for folder (an absolute path without a trailing separator) on the drive root: the
// ancestors, then the sub-folders that are not hidden, in the user's order ignoring case. A
// folder that cannot be listed gives its ancestors alone.
std::vector<FolderRow> FolderRows(const std::string& root, const std::string& folder);

// What the picker's logic needs of a dialog: the Qt dialog and the Win32 dialog implement it,
// and tests a fake. Texts are UTF-8.
class FindDirView {
 public:
  virtual ~FindDirView() = default;

  virtual void InsertDrive(int index, const DriveRow& row) = 0;
  virtual void RemoveDrive(int index) = 0;
  virtual void SelectDrive(int index) = 0;

  // Shows rows in the folder list and selects the row at current (the opened folder's own).
  virtual void ShowFolders(const std::vector<FolderRow>& rows, int current) = 0;
  virtual bool HasFolderSelection() const = 0;
  virtual void ClearFolderSelection() = 0;

  // Puts text into the label, which sizes itself to it, and returns the label's width.
  virtual int ShowLabel(const std::string& text) = 0;
  // A length of the 96-DPI design in the view's pixels.
  virtual int Pixels(int designPixels) const = 0;
  // Sets the dialog's outer width (the frame included); the folder list widens with it.
  virtual void SetOuterWidth(int width) = 0;
  virtual int OkWidth() const = 0;
  virtual void MoveOk(int left) = 0;
  // Moves the dialog to the middle of the work area (the screen without task bars and panels),
  // measured from the screen's top-left corner.
  virtual void CenterOnWorkArea() = 0;
};

// The modal folder picker. It starts from State().SelectedFolder and leaves the chosen folder
// there: the folder opened in the list when OK is pressed, or an empty text when the dialog
// closes with no entry of the list selected. One instance lives for the whole run and keeps its
// drive list and the folder last opened on each drive between uses.
class FindDirLogic {
 public:
  FindDirLogic(FindDirView& view, DriveSource drives);

  // Lists the drives and opens the working folder (the system's root when there is none); the
  // view is to be built first.
  void Start();

  // Reconciles the drive list, settles the starting folder, opens it and fits the layout.
  // When no starting folder can be located it shows "Unable to locate a folder called " and the
  // shortened text, and returns false: the dialog is then to be closed at once (FormClose too).
  bool FormActivate();
  // Takes the opened folder into State().SelectedFolder; the view then closes the dialog.
  void OKBtnClick();
  // Runs whenever the dialog closes: empties State().SelectedFolder when no entry of the folder
  // list is selected.
  void FormClose();

  // Fits the width to the instruction, centres OK and the dialog. The Qt view runs it again
  // once the window manager has framed the shown dialog.
  void FitLayout();

  // The user chose the drive at index: its folder last opened, else its root.
  void DriveChosen(int index);
  // The user double-clicked the folder row at index, or pressed Enter on it.
  void RowOpened(int index);
  // Makes folder the folder list's current folder and moves the drive list to its drive.
  void OpenFolder(const std::string& folder);

  const std::string& CurrentFolder() const { return current_; }
  const std::vector<DriveRow>& Drives() const { return drives_; }
  const std::vector<FolderRow>& Rows() const { return rows_; }

 private:
  void ReconcileDrives();
  void InsertDrive(std::size_t index, const std::string& root);
  int DriveIndexFor(const std::string& folder) const;

  FindDirView& view_;
  DriveSource source_;
  std::vector<DriveRow> drives_;
  std::vector<FolderRow> rows_;
  std::string current_;
  // The folder last opened on each drive, as a drive letter's current folder.
  std::map<std::string, std::string> driveFolders_;
};

}  // namespace pn::window
