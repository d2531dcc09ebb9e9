/*
 * Keeps a folder picker's drive and folder lists and works its dialog through FindDirView alone.
 * Start fills the drives and opens the working folder; a later use begins with FormActivate, which
 * brings the drives up to date and settles the starting folder. Choosing a drive and opening a row
 * both end in OpenFolder, which sets current_, rows_ and the drive's remembered folder before it
 * shows them. State().SelectedFolder carries the folder in and out: OKBtnClick writes it, and
 * FormClose, run after it, may empty it.
 */
#include "window/find_dir_logic.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/files.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "platform/ui_services.h"
#include "shell/volumes.h"
#include "support/process_state.h"

namespace pn::window {
namespace {

bool IsSeparator(char c) {
  return c == platform::kPathSeparator || c == '/';
}

bool IsDriveLetterPath(const std::string& path) {
  // std::isalpha is undefined for a negative char, which a UTF-8 byte can be, hence the cast.
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// An absolute path without "." or ".." parts and without trailing separators, unless the
// separator is what makes it a root ("/", "C:\"). A drive letter is made upper case, as the
// drives' roots are listed: "c:\Pics" lies on the drive "C:\".
std::string AbsoluteFolder(const std::string& folder) {
  std::string path = platform::AbsolutePath(folder);
  // Repeats until a call changes nothing, so several trailing separators go however many one call
  // removes.
  for (std::string shorter = platform::WithoutTrailingSeparator(path); shorter != path;
       shorter = platform::WithoutTrailingSeparator(path)) {
    path = std::move(shorter);
  }
  if (IsDriveLetterPath(path)) {
    path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  }
  return path;
}

// "/media/usb2" begins with "/media/usb" but is not on it: folder[10] is '2'. That index is in
// range, as equal lengths are ruled out first.
bool IsOnDrive(const std::string& folder, const std::string& root) {
  if (root.empty() || !folder.starts_with(root)) {
    return false;
  }
  // A root that ends in its separator ("/", "C:\") holds every path that begins with it; any
  // other ("/media/usb") only itself and what lies below a separator after it.
  return folder.size() == root.size() || IsSeparator(root.back()) ||
         IsSeparator(folder[root.size()]);
}

}  // namespace

DriveSource SystemDrives() {
  return {shell::ReachableRoots, shell::DriveVolumeLabel};
}

std::string DriveText(const std::string& root, const std::string& label) {
  const bool driveLetter =
      root.size() == 3 && IsDriveLetterPath(root) && (root[2] == '\\' || root[2] == '/');
  if (driveLetter) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])))) +
           ": " + label;
  }
  return root + ": " + label;
}

// folder must not be empty, as its last character is read. On the root "/", "/home/pics" gives
// open rows "/" at level 0, "/home" at 1 and "/home/pics" at 2, then its sub-folders at level 3.
std::vector<FolderRow> FolderRows(const std::string& root, const std::string& folder) {
  // A folder on no listed drive (a network share) stands alone at the top.
  const std::string& top = IsOnDrive(folder, root) ? root : folder;
  std::vector<FolderRow> rows{{top, top, 0, true}};
  std::string path = top;
  const std::string below = folder.size() > top.size() ? folder.substr(top.size()) : "";
  std::size_t start = 0;
  while (start < below.size()) {
    std::size_t end = start;
    while (end < below.size() && !IsSeparator(below[end])) {
      ++end;
    }
    // Skips empty parts: "/media/usb/a" on the root "/media/usb" leaves "/a", which has nothing
    // before its separator.
    if (end > start) {
      const std::string name = below.substr(start, end - start);
      if (!IsSeparator(path.back())) {
        path += platform::kPathSeparator;
      }
      path += name;
      rows.push_back({name, path, static_cast<int>(rows.size()), true});
    }
    start = end + 1;
  }

  std::vector<platform::FolderEntry> entries;
  platform::Files().ListFolder(folder, entries);
  std::vector<std::pair<std::string, std::string>> subFolders;  // sort key, name
  for (const auto& entry : entries) {
    // Hidden folders stay hidden, as in the desktop's own file dialogs; "." and ".." with them.
    if (entry.isFolder && !entry.name.empty() && entry.name.front() != '.') {
      subFolders.emplace_back(platform::SortKeyIgnoreCase(entry.name), entry.name);
    }
  }
  // Names with the same sort key fall back to the name itself, so their order does not depend on
  // the listing.
  std::sort(subFolders.begin(), subFolders.end());
  const std::string prefix =
      IsSeparator(folder.back()) ? folder : folder + platform::kPathSeparator;
  const int level = static_cast<int>(rows.size());
  for (const auto& [key, name] : subFolders) {
    rows.push_back({name, prefix + name, level, false});
  }
  return rows;
}

FindDirLogic::FindDirLogic(FindDirView& view, DriveSource drives)
    : view_(view), source_(std::move(drives)) {}

void FindDirLogic::Start() {
  for (const auto& root : source_.reachableRoots()) {
    InsertDrive(drives_.size(), root);
  }
  const std::string working = platform::WorkingFolder();
  OpenFolder(working.empty() ? platform::SystemRoot() : working);
}

void FindDirLogic::InsertDrive(std::size_t index, const std::string& root) {
  const DriveRow row{root, DriveText(root, source_.volumeLabel(root))};
  drives_.insert(drives_.begin() + static_cast<std::ptrdiff_t>(index), row);
  view_.InsertDrive(static_cast<int>(index), row);
}

// The longest matching root wins: "/media/usb/a" lies on both "/" and "/media/usb", and 10
// characters beat 1. Gives -1 when no root matches.
int FindDirLogic::DriveIndexFor(const std::string& folder) const {
  int best = -1;
  std::size_t bestLength = 0;
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    const std::string& root = drives_[i].root;
    if (IsOnDrive(folder, root) && (best < 0 || root.size() > bestLength)) {
      best = static_cast<int>(i);
      bestLength = root.size();
    }
  }
  return best;
}

// With "/" and "/media/a" listed and "/" and "/media/b" reachable, the walk keeps row 0, removes
// row 1 and then inserts "/media/b" there. It relies on drives_ being sorted by root.
void FindDirLogic::ReconcileDrives() {
  auto reachable = source_.reachableRoots();
  std::sort(reachable.begin(), reachable.end());
  std::size_t next = 0;
  std::size_t row = 0;
  // Both lists are in path order, so one merge walk adds and removes what differs. Probing a
  // drive can be slow, so the window keeps answering in between.
  while (row < drives_.size() || next < reachable.size()) {
    platform::Ui().ProcessMessages();
    if (row >= drives_.size() || (next < reachable.size() && reachable[next] < drives_[row].root)) {
      InsertDrive(row, reachable[next]);
      ++row;
      ++next;
    } else if (next < reachable.size() && reachable[next] == drives_[row].root) {
      ++row;
      ++next;
    } else {
      // The remembered folder goes first, while the row still holds its key. row stays put, as the
      // next drive moves into its place.
      driveFolders_.erase(drives_[row].root);
      drives_.erase(drives_.begin() + static_cast<std::ptrdiff_t>(row));
      view_.RemoveDrive(static_cast<int>(row));
    }
  }
}

// folder may refer into rows_ or driveFolders_, both changed below, so the work is done on the
// copy in path.
void FindDirLogic::OpenFolder(const std::string& folder) {
  std::string path = AbsoluteFolder(folder);
  if (path.empty()) {
    path = platform::SystemRoot();
  }
  const int drive = DriveIndexFor(path);
  const std::string root =
      drive >= 0 ? drives_[static_cast<std::size_t>(drive)].root : platform::SystemRoot();
  if (drive >= 0) {
    view_.SelectDrive(drive);
  }
  driveFolders_[root] = path;
  current_ = path;
  rows_ = FolderRows(root, path);
  // The open rows come first, so the last of that run is the opened folder's own.
  int own = 0;
  while (static_cast<std::size_t>(own + 1) < rows_.size() &&
         rows_[static_cast<std::size_t>(own + 1)].open) {
    ++own;
  }
  view_.ShowFolders(rows_, own);
}

void FindDirLogic::DriveChosen(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= drives_.size()) {
    return;
  }
  const std::string& root = drives_[static_cast<std::size_t>(index)].root;
  const auto known = driveFolders_.find(root);
  // A remembered folder may have been deleted since; the drive's root is opened then.
  const bool usable = known != driveFolders_.end() && platform::Files().FolderExists(known->second);
  OpenFolder(usable ? known->second : root);
}

void FindDirLogic::RowOpened(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < rows_.size()) {
    OpenFolder(rows_[static_cast<std::size_t>(index)].path);
  }
}

bool FindDirLogic::FormActivate() {
  ReconcileDrives();

  std::string& folder = State().SelectedFolder;
  if (folder.empty()) {
    folder = platform::SystemRoot();
  }
  // Climbs until a folder exists: "/a/b/c" becomes "/a/b", then "/a". A text with no separator
  // left has no parent to try and ends in the message. folder is a reference, so State() holds the
  // shortened text even on failure.
  while (!platform::Files().FolderExists(folder)) {
    std::size_t cut = folder.size();
    while (cut > 0 && !IsSeparator(folder[cut - 1])) {
      --cut;
    }
    if (cut == 0 || folder == platform::SystemRoot()) {
      platform::Ui().ShowMessage(kUnableToLocate + folder);
      return false;
    }
    // Cutting "/missing" leaves the root itself rather than an empty text.
    folder = cut == 1 ? platform::SystemRoot() : folder.substr(0, cut - 1);
  }

  OpenFolder(folder);
  FitLayout();
  view_.ClearFolderSelection();
  return true;
}

// The instruction is shown last and so stays in the label. With label widths of 40 and 210 and 100
// pixels extra, the outer width is 310, and an OK button 60 wide starts at 125.
void FindDirLogic::FitLayout() {
  const int extra = view_.Pixels(kPickerWidthBeyondLabel);
  int outerWidth = view_.ShowLabel(kPickerTitle) + extra;
  outerWidth = std::max(outerWidth, view_.ShowLabel(kPickerInstruction) + extra);
  view_.SetOuterWidth(outerWidth);
  view_.MoveOk((outerWidth - view_.OkWidth()) / 2);
  view_.CenterOnWorkArea();
}

void FindDirLogic::OKBtnClick() {
  State().SelectedFolder = current_;
}

// FormActivate clears the selection, so OK without opening a folder ends with an empty text here.
void FindDirLogic::FormClose() {
  if (!view_.HasFolderSelection()) {
    State().SelectedFolder.clear();
  }
}

}  // namespace pn::window
