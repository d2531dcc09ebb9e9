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

#include "shell/push_button.h"

namespace pn::shell {
namespace {

using window::kPickerRowHeight;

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

class FixedHeightDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kPickerRowHeight);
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
  setIconSize(QSize(kPickerRowHeight - 2, kPickerRowHeight - 2));
  setItemDelegate(new FixedHeightDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Long names are cut short rather than scrolled: a scroll bar would cover part of a row.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextElideMode(Qt::ElideMiddle);
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    if (onOpen) {
      onOpen(RowOf(item));
    }
  });
}

int TDirectoryList::WholeRowsHeight(int height) const {
  const int frame = 2 * frameWidth();
  return std::max(height - frame, kPickerRowHeight) / kPickerRowHeight * kPickerRowHeight + frame;
}

std::string TDirectoryList::PathOf(const QTreeWidgetItem* item) {
  return PathFromData(item->data(0, Qt::UserRole));
}

void TDirectoryList::Fill(const std::vector<window::FolderRow>& rows, int current) {
  clear();
  current_.clear();
  const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
  // The last entry of each level so far: a row hangs below the one of the level above it.
  std::vector<QTreeWidgetItem*> lastOfLevel;
  QTreeWidgetItem* selected = nullptr;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const window::FolderRow& row = rows[i];
    const auto level = static_cast<std::size_t>(std::max(row.level, 0));
    lastOfLevel.resize(std::min(level, lastOfLevel.size()));
    auto* item = lastOfLevel.empty()
                     ? new QTreeWidgetItem(this, QStringList(FromBytes(row.text)))
                     : new QTreeWidgetItem(lastOfLevel.back(), QStringList(FromBytes(row.text)));
    item->setIcon(0, row.open ? openIcon : closedIcon);
    item->setData(0, Qt::UserRole, PathData(row.path));
    lastOfLevel.push_back(item);
    if (static_cast<int>(i) == current) {
      selected = item;
      current_ = row.path;
    }
  }
  expandAll();
  if (selected != nullptr) {
    setCurrentItem(selected);
    scrollToItem(selected);
  }
}

int TDirectoryList::RowOf(const QTreeWidgetItem* item) const {
  int row = 0;
  for (QTreeWidgetItemIterator it(const_cast<TDirectoryList*>(this)); *it != nullptr; ++it) {
    if (*it == item) {
      return row;
    }
    ++row;
  }
  return -1;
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
      onOpen(RowOf(currentItem()));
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

TFindDir::TFindDir(QWidget* parent, DriveSource drives)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      logic_(*this, std::move(drives)) {
  using namespace window;
  setWindowTitle(kPickerTitle);
  setFont(DialogFont());
  resize(kPickerClientWidth, kPickerClientHeight);

  Label1 = new QLabel(kPickerDesignLabel, this);
  Label1->move(kPickerLabel.x, kPickerLabel.y);
  Label1->adjustSize();
  Drives = new QComboBox(this);
  Drives->setGeometry(kPickerDrives.x, kPickerDrives.y, kPickerDrives.width, kPickerDrives.height);
  Directories = new TDirectoryList(this);
  Directories->setGeometry(kPickerFolders.x, kPickerFolders.y, kPickerFolders.width,
                           Directories->WholeRowsHeight(kPickerFolders.height));
  OKBtn = new TPushButton(kPickerOkCaption, this);
  OKBtn->setGeometry(kPickerOk.x, kPickerOk.y, kPickerOk.width, kPickerOk.height);
  setTabOrder(Directories, Drives);
  setTabOrder(Drives, OKBtn);

  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(Drives, &QComboBox::activated, this, [this](int index) { logic_.DriveChosen(index); });
  Directories->onOpen = [this](int row) { logic_.RowOpened(row); };

  logic_.Start();
}

void TFindDir::InsertDrive(int index, const window::DriveRow& row) {
  // Every entry carries the icon of the first one, the system root.
  const QIcon icon =
      Drives->count() > 0 ? Drives->itemIcon(0) : style()->standardIcon(QStyle::SP_DriveHDIcon);
  Drives->insertItem(index, icon, FromBytes(row.text), PathData(row.root));
}

void TFindDir::RemoveDrive(int index) {
  Drives->removeItem(index);
}

void TFindDir::SelectDrive(int index) {
  Drives->setCurrentIndex(index);
}

void TFindDir::ShowFolders(const std::vector<window::FolderRow>& rows, int current) {
  Directories->Fill(rows, current);
}

bool TFindDir::HasFolderSelection() const {
  return Directories->HasSelection();
}

void TFindDir::ClearFolderSelection() {
  Directories->clearSelection();
}

int TFindDir::ShowLabel(const std::string& text) {
  Label1->setText(FromBytes(text));
  Label1->adjustSize();
  return Label1->width();
}

void TFindDir::SetOuterWidth(int width) {
  resize(width - FrameExtra(this).width(), height());
  FitFolderList();
}

int TFindDir::OkWidth() const {
  return OKBtn->width();
}

void TFindDir::MoveOk(int left) {
  OKBtn->move(left, OKBtn->y());
}

void TFindDir::CenterOnWorkArea() {
  shell::CenterOnWorkArea(this);
}

void TFindDir::OpenFolder(const std::string& folder) {
  logic_.OpenFolder(folder);
}

bool TFindDir::FormActivate() {
  fittedFrame_.reset();
  if (!logic_.FormActivate()) {
    return false;
  }
  RememberFrame();
  return true;
}

void TFindDir::FitToFrame() {
  fittedFrame_.reset();
  logic_.FitLayout();
  RememberFrame();
}

void TFindDir::RememberFrame() {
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
  logic_.OKBtnClick();
  accept();
}

void TFindDir::FormClose() {
  logic_.FormClose();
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
  Directories->resize(width() - Directories->x() - window::kPickerFoldersRightMargin,
                      Directories->height());
}

}  // namespace pn::shell
