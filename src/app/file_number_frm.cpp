#include "app/file_number_frm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>
#include <algorithm>

#include "platform/paths.h"
#include "shell/find_dir.h"
#include "shell/push_button.h"

namespace pn::app {
namespace {

QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToBytes(const QString& text) {
  return text.toUtf8().toStdString();
}

QFont WindowFont() {
  QFont font = QFontDatabase::hasFamily("Tahoma")
                   ? QFont("Tahoma")
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  return font;
}

void Place(QWidget* widget, const window::ControlLayout& layout) {
  widget->setGeometry(layout.place.x, layout.place.y, layout.place.width, layout.place.height);
  if (*layout.hint != '\0') {
    widget->setToolTip(layout.hint);
  }
}

// The one folder dropped on the window, or nothing.
std::optional<QString> DroppedFolder(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) {
    return std::nullopt;
  }
  const QUrl url = data->urls().front();
  if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir()) {
    return std::nullopt;
  }
  return url.toLocalFile();
}

}  // namespace

TFileLabel::TFileLabel(QWidget* parent, int x, int y, int width) : QLabel(parent) {
  setGeometry(x, y, width, fontMetrics().height());
  // File names are shown as they are, never read as markup.
  setTextFormat(Qt::PlainText);
}

TFileNumberFrm::TFileNumberFrm(QWidget* parent) : QWidget(parent), logic_(*this) {
  setObjectName("FileNumberFrm");
  setWindowTitle(window::kWindowTitle);
  setFont(WindowFont());
  setFixedSize(window::kClientWidth, window::kClientHeight);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setAcceptDrops(true);

  // Enter presses a focused button here as Space does.
  Label1 = new QLabel(window::kFolderLabel.caption, this);
  Place(Label1, window::kFolderLabel);
  Label1->adjustSize();  // labels size themselves to their text
  FolderName = new QLineEdit(this);
  Place(FolderName, window::kFolderName);
  BrowseBtn = new shell::TPushButton(window::kBrowseBtn.caption, this);
  Place(BrowseBtn, window::kBrowseBtn);
  Label2 = new QLabel(window::kActionLabel.caption, this);
  Place(Label2, window::kActionLabel);
  Label2->adjustSize();
  ActionBox = new QComboBox(this);
  Place(ActionBox, window::kActionBox);
  ActionBox->setEditable(true);
  // Typed text never becomes an item, so the list keeps its rows.
  ActionBox->setInsertPolicy(QComboBox::NoInsert);
  for (const window::ActionRow& row : window::Actions()) {
    ActionBox->addItem(row.text);
  }
  // Every action in view at once: a scroll bar would hide the undo at the end.
  ActionBox->setMaxVisibleItems(static_cast<int>(window::Actions().size()));
  ActionBox->setCurrentIndex(-1);
  ActionBox->setEditText(window::kActionBox.caption);
  // Sized to its text, as wide as the window lets it be.
  FileLbl = new TFileLabel(this, window::kFileLbl.place.x, window::kFileLbl.place.y,
                           window::kFileLbl.place.width);
  FileLbl->SetPainter(&logic_.Status());
  PreviewChk = new QCheckBox(window::kPreviewChk.caption, this);
  Place(PreviewChk, window::kPreviewChk);
  PreviewChk->setChecked(true);
  GoBtn = new shell::TPushButton(window::kGoBtn.caption, this);
  Place(GoBtn, window::kGoBtn);
  ExploreChk = new QCheckBox(window::kExploreChk.caption, this);
  // Where the font is wider than the one the layout was drawn for, the box grows to the left.
  const window::Place& explore = window::kExploreChk.place;
  const int exploreWidth = std::max(explore.width, ExploreChk->sizeHint().width());
  ExploreChk->setGeometry(explore.x + explore.width - exploreWidth, explore.y, exploreWidth,
                          explore.height);

  setTabOrder(FolderName, BrowseBtn);
  setTabOrder(BrowseBtn, ActionBox);
  setTabOrder(ActionBox, PreviewChk);
  setTabOrder(PreviewChk, GoBtn);
  setTabOrder(GoBtn, ExploreChk);

  statusTimer_.setSingleShot(true);
  connect(&statusTimer_, &QTimer::timeout, this, [this] { logic_.StatusTimerFired(); });
  connect(FolderName, &QLineEdit::textChanged, this, [this] { FolderNameChange(); });
  connect(ActionBox, &QComboBox::editTextChanged, this, [this] { FolderNameChange(); });
  connect(ActionBox, &QComboBox::currentIndexChanged, this, [this] { FolderNameChange(); });
  connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
  connect(ExploreChk, &QCheckBox::clicked, this, [this] { ExploreChkClick(); });
  connect(GoBtn, &QPushButton::clicked, this, [this] { GoBtnClick(); });

  FormCreate();
}

std::string TFileNumberFrm::FolderText() const {
  return ToBytes(FolderName->text());
}

void TFileNumberFrm::SetFolderText(const std::string& text) {
  FolderName->setText(FromBytes(text));
}

std::string TFileNumberFrm::ActionText() const {
  // Typing into the box leaves Qt's current index behind; what counts is the text the user sees.
  return ToBytes(ActionBox->currentText());
}

int TFileNumberFrm::SelectedAction() const {
  const window::ActionRow* row = window::ActionNamed(ActionText());
  return row == nullptr ? -1 : static_cast<int>(row - window::Actions().data());
}

void TFileNumberFrm::SetExplore(bool visible, const std::string& hint) {
  ExploreChk->setToolTip(FromBytes(hint));
  ExploreChk->setVisible(visible);
}

QWidget* TFileNumberFrm::ControlWidget(window::Control control) const {
  switch (control) {
    case window::Control::FolderName:
      return FolderName;
    case window::Control::BrowseBtn:
      return BrowseBtn;
    case window::Control::ActionBox:
      return ActionBox;
    case window::Control::Preview:
      return PreviewChk;
    case window::Control::GoBtn:
      return GoBtn;
    case window::Control::ExploreChk:
      return ExploreChk;
  }
  return GoBtn;
}

void TFileNumberFrm::SetEnabled(window::Control control, bool enabled) {
  ControlWidget(control)->setEnabled(enabled);
}

void TFileNumberFrm::SetGoCaption(const std::string& caption) {
  GoBtn->setText(FromBytes(caption));
  // Stopping puts files back without painting in between: the caption shows at once.
  GoBtn->repaint();
}

bool TFileNumberFrm::HasFocus(window::Control control) const {
  return focusWidget() == ControlWidget(control);
}

void TFileNumberFrm::Focus(window::Control control) {
  ControlWidget(control)->setFocus(Qt::OtherFocusReason);
}

void TFileNumberFrm::SetBusyCursor(bool busy) {
  if (busy == busyCursor_) {
    return;
  }
  busyCursor_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void TFileNumberFrm::ShowFolderPicker() {
  if (showPicker_) {
    showPicker_();
  }
}

void TFileNumberFrm::ShowStatus(const std::string& text, bool paintNow, const std::string& hint) {
  // One line: a closing text of several lines shows its first, the rest on hover and in a box.
  const QString whole = FromBytes(text);
  const QString line = whole.section(QRegularExpression("[\r\n]"), 0, 0);
  FileLbl->setText(FileLbl->fontMetrics().elidedText(line, Qt::ElideMiddle, FileLbl->width()));
  FileLbl->setToolTip(FromBytes(hint));
  if (paintNow) {
    FileLbl->repaint();
  }
}

bool TFileNumberFrm::StatusFits(const std::string& text) const {
  const QString whole = FromBytes(text);
  return !whole.contains('\n') && !whole.contains('\r') &&
         FileLbl->fontMetrics().horizontalAdvance(whole) <= FileLbl->width();
}

void TFileNumberFrm::StartStatusTimer(std::chrono::milliseconds delay) {
  statusTimer_.start(delay);
}

void TFileNumberFrm::CentreOnScreen() {
  if (const QScreen* screen = this->screen()) {
    shell::CentreFrameIn(this, screen->geometry());
  }
}

void TFileNumberFrm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!placed_ && !event->spontaneous()) {
    placed_ = true;
    CentreOnScreen();
    // A window manager frames a newly shown window some time after it is shown; until then the
    // frame reads as none. Once it has come the window is centred again, once.
    placedWithFrame_ = shell::FrameExtra(this);
  }
}

bool TFileNumberFrm::event(QEvent* event) {
  // The frame is there by the first painting after the window manager has mapped the window.
  if (placedWithFrame_ && (event->type() == QEvent::Paint || event->type() == QEvent::Move) &&
      shell::FrameExtra(this) != *placedWithFrame_) {
    placedWithFrame_.reset();
    QTimer::singleShot(0, this, [this] { CentreOnScreen(); });
  }
  return QWidget::event(event);
}

void TFileNumberFrm::closeEvent(QCloseEvent* event) {
  if (!logic_.CloseRequested()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TFileNumberFrm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && logic_.Busy()) {
    logic_.EscapePressed();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TFileNumberFrm::dragEnterEvent(QDragEnterEvent* event) {
  if (!logic_.Busy() && DroppedFolder(event->mimeData())) {
    event->acceptProposedAction();
  }
}

void TFileNumberFrm::dropEvent(QDropEvent* event) {
  if (const auto folder = DroppedFolder(event->mimeData())) {
    logic_.TakeFolder(ToBytes(*folder));
    event->acceptProposedAction();
  }
}

}  // namespace pn::app
