#include "shell/find_dir.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "platform/files.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "platform/ui_services.h"
#include "shell/push_button.h"
#include "shell/volumes.h"
#include "support/process_state.h"

namespace pn::shell {
namespace {

constexpr char kInstruction[] = "Select folder by double clicking on its name:";
constexpr int kItemHeight = 16;
// The folder list's design height; it shrinks to the nearest whole number of rows.
constexpr int kFolderListHeight = 148;
// The dialog's 219 pixel wide client area less the list's left edge (16) and width (186).
constexpr int kFolderListRightMargin = 17;

QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Paths travel through the widgets as bytes, so names that are not valid UTF-8 survive.
QVariant PathData(const std::string& path) {
  return QByteArray(path.data(), static_cast<qsizetype>(path.size()));
}

std::string PathFromData(const QVariant& data) {
  const QByteArray bytes = data.toByteArray();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// An absolute path without "." or ".." parts and without a trailing separator.
std::string AbsoluteFolder(const std::string& folder) {
  std::string path = platform::AbsolutePath(folder);
  while (path.size() > 1 && path.back() == platform::kPathSeparator) {
    path.pop_back();
  }
  return path;
}

bool IsOnDrive(const std::string& folder, const std::string& root) {
  if (root == "/") {
    return !folder.empty() && folder.front() == '/';
  }
  return folder == root ||
         (folder.starts_with(root) && folder[root.size()] == platform::kPathSeparator);
}

class FixedHeightDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kItemHeight);
    return size;
  }
};

QFont DialogFont() {
  QFont font = QFontDatabase::hasFamily("MS Sans Serif")
                   ? QFont("MS Sans Serif")
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(10);
  return font;
}

}  // namespace

TDirectoryList::TDirectoryList(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setIndentation(12);
  setUniformRowHeights(true);
  setIconSize(QSize(kItemHeight - 2, kItemHeight - 2));
  setItemDelegate(new FixedHeightDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Long names are cut short rather than scrolled: a scroll bar would cover part of a row.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextElideMode(Qt::ElideMiddle);
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    if (onOpen) {
      onOpen(PathOf(item));
    }
  });
}

int TDirectoryList::WholeRowsHeight(int height) const {
  const int frame = 2 * frameWidth();
  return std::max(height - frame, kItemHeight) / kItemHeight * kItemHeight + frame;
}

std::string TDirectoryList::PathOf(const QTreeWidgetItem* item) {
  return PathFromData(item->data(0, Qt::UserRole));
}

void TDirectoryList::Fill(const std::string& root, const std::string& folder) {
  clear();
  current_ = folder;
  const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

  auto* own = new QTreeWidgetItem(this, QStringList(FromBytes(root)));
  own->setIcon(0, openIcon);
  own->setData(0, Qt::UserRole, PathData(root));
  std::string path = root;
  const std::string below = folder.size() > root.size() ? folder.substr(root.size()) : "";
  std::size_t start = 0;
  while (start < below.size()) {
    const std::size_t end = std::min(below.find(platform::kPathSeparator, start), below.size());
    if (end > start) {
      const std::string name = below.substr(start, end - start);
      if (path.back() != platform::kPathSeparator) {
        path += platform::kPathSeparator;
      }
      path += name;
      own = new QTreeWidgetItem(own, QStringList(FromBytes(name)));
      own->setIcon(0, openIcon);
      own->setData(0, Qt::UserRole, PathData(path));
    }
    start = end + 1;
  }

  std::vector<platform::FolderEntry> entries;
  platform::Files().ListFolder(folder, entries);
  std::vector<std::pair<std::string, std::string>> subFolders;  // sort key, name
  for (const auto& entry : entries) {
    // Hidden folders stay hidden, as in the desktop's own file dialogs.
    if (entry.isFolder && !entry.name.empty() && entry.name.front() != '.') {
      subFolders.emplace_back(platform::SortKeyIgnoreCase(entry.name), entry.name);
    }
  }
  std::sort(subFolders.begin(), subFolders.end());
  const std::string prefix = folder == "/" ? folder : folder + platform::kPathSeparator;
  for (const auto& [key, name] : subFolders) {
    auto* item = new QTreeWidgetItem(own, QStringList(FromBytes(name)));
    item->setIcon(0, closedIcon);
    item->setData(0, Qt::UserRole, PathData(prefix + name));
  }
  expandAll();
  setCurrentItem(own);
  scrollToItem(own);
}

QTreeWidgetItem* TDirectoryList::EntryFor(const std::string& path) const {
  for (QTreeWidgetItemIterator it(const_cast<TDirectoryList*>(this)); *it != nullptr; ++it) {
    if (PathOf(*it) == path) {
      return *it;
    }
  }
  return nullptr;
}

void TDirectoryList::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      currentItem() != nullptr) {
    event->accept();
    if (onOpen) {
      onOpen(PathOf(currentItem()));
    }
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

QSize FrameExtra(const QWidget* window) {
  // The native window reads its frame afresh; the widget's frame geometry catches up only with
  // the next move of the window.
  if (const QWindow* native = window->windowHandle(); native != nullptr && window->isVisible()) {
    const QMargins margins = native->frameMargins();
    return {margins.left() + margins.right(), margins.top() + margins.bottom()};
  }
  return window->frameGeometry().size() - window->size();
}

void CentreFrameIn(QWidget* window, const QRect& area) {
  const QSize frame = window->size() + FrameExtra(window);
  const QPoint topLeft(area.x() + (area.width() - frame.width()) / 2,
                       area.y() + (area.height() - frame.height()) / 2);
  if (QWindow* native = window->windowHandle(); native != nullptr && window->isVisible()) {
    native->setFramePosition(topLeft);
  } else {
    window->move(topLeft);
  }
}

void CenterOnWorkArea(QWidget* window) {
  if (const QScreen* screen = window->screen()) {
    // Measured from the screen's top-left corner, whatever panels take of it.
    const QRect area = screen->availableGeometry();
    CentreFrameIn(window, QRect(screen->geometry().topLeft(), area.size()));
  }
}

TFindDir::DriveSource TFindDir::SystemDrives() {
  return {ReachableRoots, DriveVolumeLabel};
}

TFindDir::TFindDir(QWidget* parent, DriveSource drives)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      drives_(std::move(drives)) {
  setWindowTitle("Explore");
  setFont(DialogFont());
  resize(219, 252);

  Label1 = new QLabel("Select folder", this);
  Label1->move(0, 0);
  Label1->adjustSize();
  Drives = new QComboBox(this);
  Drives->setGeometry(0, 13, 204, 19);
  Directories = new TDirectoryList(this);
  Directories->setGeometry(16, 39, 186, Directories->WholeRowsHeight(kFolderListHeight));
  OKBtn = new TPushButton("OK", this);
  OKBtn->setGeometry(89, 224, 60, 20);
  setTabOrder(Directories, Drives);
  setTabOrder(Drives, OKBtn);

  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(Drives, &QComboBox::activated, this, [this](int index) { DrivesActivated(index); });
  Directories->onOpen = [this](const std::string& folder) { OpenFolder(folder); };

  const auto roots = drives_.reachableRoots();
  for (const auto& root : roots) {
    InsertDrive(Drives->count(), root);
  }
  const std::string working = platform::WorkingFolder();
  OpenFolder(working.empty() ? platform::SystemRoot() : working);
}

void TFindDir::InsertDrive(int index, const std::string& root) {
  // Every entry carries the icon of the first one, the system root.
  const QIcon icon =
      Drives->count() > 0 ? Drives->itemIcon(0) : style()->standardIcon(QStyle::SP_DriveHDIcon);
  Drives->insertItem(index, icon, FromBytes(root + ": " + drives_.volumeLabel(root)),
                     PathData(root));
}

std::string TFindDir::DriveAt(int index) const {
  return PathFromData(Drives->itemData(index));
}

int TFindDir::DriveIndexFor(const std::string& folder) const {
  int best = -1;
  std::size_t bestLength = 0;
  for (int i = 0; i < Drives->count(); ++i) {
    const std::string root = DriveAt(i);
    if (IsOnDrive(folder, root) && (best < 0 || root.size() > bestLength)) {
      best = i;
      bestLength = root.size();
    }
  }
  return best;
}

void TFindDir::ReconcileDrives() {
  auto reachable = drives_.reachableRoots();
  std::sort(reachable.begin(), reachable.end());
  std::size_t next = 0;
  int row = 0;
  // Both lists are in path order, so one merge walk adds and removes what differs.
  while (row < Drives->count() || next < reachable.size()) {
    platform::Ui().ProcessMessages();
    if (row >= Drives->count() || (next < reachable.size() && reachable[next] < DriveAt(row))) {
      InsertDrive(row, reachable[next]);
      ++row;
      ++next;
    } else if (next < reachable.size() && reachable[next] == DriveAt(row)) {
      ++row;
      ++next;
    } else {
      driveFolders_.erase(DriveAt(row));
      Drives->removeItem(row);
    }
  }
}

void TFindDir::OpenFolder(const std::string& folder) {
  const std::string path = AbsoluteFolder(folder);
  const int drive = DriveIndexFor(path);
  const std::string root = drive >= 0 ? DriveAt(drive) : platform::SystemRoot();
  if (drive >= 0) {
    Drives->setCurrentIndex(drive);
  }
  driveFolders_[root] = path;
  Directories->Fill(root, path);
}

void TFindDir::DrivesActivated(int index) {
  const std::string root = DriveAt(index);
  const auto known = driveFolders_.find(root);
  const bool usable = known != driveFolders_.end() && platform::Files().FolderExists(known->second);
  OpenFolder(usable ? known->second : root);
}

bool TFindDir::FormActivate() {
  ReconcileDrives();

  std::string& folder = State().SelectedFolder;
  if (folder.empty()) {
    folder = platform::SystemRoot();
  }
  while (!platform::Files().FolderExists(folder)) {
    const std::size_t cut = folder.rfind(platform::kPathSeparator);
    if (cut == std::string::npos || folder == platform::SystemRoot()) {
      platform::Ui().ShowMessage("Unable to locate a folder called " + folder);
      return false;
    }
    // Cutting "/missing" leaves the root itself rather than an empty text.
    folder = cut == 0 ? platform::SystemRoot() : folder.substr(0, cut);
  }

  OpenFolder(folder);

  FitToFrame();

  Directories->clearSelection();
  return true;
}

void TFindDir::FitToFrame() {
  fittedFrame_.reset();
  const int frameExtra = FrameExtra(this).width();
  Label1->setText(windowTitle());
  Label1->adjustSize();
  int outerWidth = Label1->width() + 100;
  Label1->setText(kInstruction);
  Label1->adjustSize();
  outerWidth = std::max(outerWidth, Label1->width() + 100);
  resize(outerWidth - frameExtra, height());
  FitFolderList();
  OKBtn->move((outerWidth - OKBtn->width()) / 2, OKBtn->y());
  CenterOnWorkArea(this);
  // A window manager frames a newly shown window some time after it is shown; until then the
  // frame reads as none. Once it has come the layout is fitted again, once.
  fittedFrame_ = isVisible() ? std::optional<QSize>(FrameExtra(this)) : std::nullopt;
}

bool TFindDir::event(QEvent* event) {
  // The frame is there by the first painting after the window manager has mapped the window.
  if (fittedFrame_ && (event->type() == QEvent::Paint || event->type() == QEvent::Move) &&
      FrameExtra(this) != *fittedFrame_) {
    fittedFrame_.reset();
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) {
        FitToFrame();
        fittedFrame_.reset();
      }
    });
  }
  return QDialog::event(event);
}

void TFindDir::ShowModal() {
  // The activation runs inside the dialog's own modal loop: from the click on Browse until the
  // dialog closes nothing reaches the main window, not even while the drives are probed, and
  // the layout is fitted to the frame of the shown dialog.
  QTimer::singleShot(0, this, [this] {
    if (!FormActivate()) {
      reject();
    }
  });
  exec();
}

void TFindDir::OKBtnClick() {
  State().SelectedFolder = Directories->CurrentFolder();
  accept();
}

void TFindDir::FormClose() {
  if (!Directories->HasSelection()) {
    State().SelectedFolder.clear();
  }
}

void TFindDir::done(int result) {
  fittedFrame_.reset();
  FormClose();
  QDialog::done(result);
}

void TFindDir::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitFolderList();
}

void TFindDir::FitFolderList() {
  // The folder list is anchored left, top and right: it widens with the dialog.
  Directories->resize(width() - Directories->x() - kFolderListRightMargin, Directories->height());
}

}  // namespace pn::shell
