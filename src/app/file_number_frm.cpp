#include "app/file_number_frm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <exception>
#include <optional>

#include "app/settings.h"
#include "numbering/numbering_pass.h"
#include "numbering/pass_journal.h"
#include "numbering/pass_session.h"
#include "numbering/renumber_file.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "shell/find_dir.h"
#include "shell/launch.h"
#include "shell/push_button.h"
#include "support/process_state.h"
#include "support/strings.h"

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

struct NumberingAction {
  const char* orderName;
  bool ascending;
};

// The numbering actions in the order of ActionBox, the e-mail action left out; the capture
// order came later and follows it.
constexpr NumberingAction kNumberingActions[] = {
    {"Name", true},     {"Name", false},  {"Date", true},    {"Date", false},    {"Picture", true},
    {"Picture", false}, {"Delete", true}, {"Capture", true}, {"Capture", false},
};
constexpr int kEmailAction = 7;
constexpr int kUndoAction = 10;
static_assert(std::size(kNumberingActions) == kUndoAction - 1);

// Go is off from the click until the action has returned, however it returns: the window keeps
// taking events during a pass, and a second pass must not start inside the first. Disabling the
// focused Go moves the focus on, to the Explorer box, where the next Space would open the file
// manager: unless the user has moved it since, the focus comes back to Go.
class GoDisabled {
 public:
  explicit GoDisabled(QPushButton* go) : go_(go) {
    const bool hadFocus = go_->window()->focusWidget() == go_;
    go_->setEnabled(false);
    if (hadFocus) {
      movedTo_ = go_->window()->focusWidget();
    }
  }
  ~GoDisabled() {
    go_->setEnabled(true);
    if (movedTo_ != nullptr && go_->window()->focusWidget() == movedTo_) {
      go_->setFocus(Qt::OtherFocusReason);
    }
  }
  GoDisabled(const GoDisabled&) = delete;
  GoDisabled& operator=(const GoDisabled&) = delete;

 private:
  QPushButton* go_;
  QPointer<QWidget> movedTo_;
};

// A numbering pass: the busy cursor, and the status label holding back its texts.
class PassInProgress {
 public:
  explicit PassInProgress(TFileLabel* label) : label_(label) {
    label_->BeginPass();
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~PassInProgress() {
    label_->EndPass();
    QApplication::restoreOverrideCursor();
  }
  PassInProgress(const PassInProgress&) = delete;
  PassInProgress& operator=(const PassInProgress&) = delete;

 private:
  TFileLabel* label_;
};

}  // namespace

const char* const TFileNumberFrm::kActionTexts[11] = {
    "Number files in ascending Name order",
    "Number files in descending Name order",
    "Number files in ascending Date Modified order",
    "Number files in descending Date Modified order",
    "Number files in ascending Date Picture Taken order",
    "Number files in descending Date Picture Taken order",
    "Delete the number at the start of the file names",
    "Send an email to the author",
    "Number files in ascending Capture Time order",
    "Number files in descending Capture Time order",
    "Undo the last numbering of this folder",
};

TFileLabel::TFileLabel(QWidget* parent, int x, int y, int width) : QLabel(parent) {
  setGeometry(x, y, width, fontMetrics().height());
  SetClock(nullptr);
  stallTimer_.setSingleShot(true);
  connect(&stallTimer_, &QTimer::timeout, this, [this] {
    if (held_ && clock_() - *lastPaint_ >= kPaintInterval) {
      Show(true);
    } else if (held_) {
      stallTimer_.start(kPaintInterval);
    }
  });
}

void TFileLabel::SetClock(Clock clock) {
  clock_ = clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); });
}

void TFileLabel::SetText(const std::string& text) {
  text_ = text;
  if (!inPass_) {
    Show(false);
  } else if (!lastPaint_ || clock_() - *lastPaint_ >= kPaintInterval) {
    Show(true);
  } else if (!held_) {
    held_ = true;
    stallTimer_.start(kPaintInterval);
  }
}

void TFileLabel::Show(bool paintNow) {
  held_ = false;
  stallTimer_.stop();
  setText(fontMetrics().elidedText(FromBytes(text_), Qt::ElideMiddle, width()));
  if (paintNow) {
    lastPaint_ = clock_();
    repaint();
  }
}

void TFileLabel::BeginPass() {
  inPass_ = true;
  held_ = false;
  lastPaint_.reset();
}

void TFileLabel::BeforeBox() {
  if (held_) {
    Show(true);
  }
}

void TFileLabel::EndPass() {
  BeforeBox();
  inPass_ = false;
}

TFileNumberFrm::TFileNumberFrm(QWidget* parent) : QWidget(parent) {
  setObjectName("FileNumberFrm");
  setWindowTitle("Prefix File Names with Numbers");
  setFont(WindowFont());
  setFixedSize(339, 159);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  // Enter presses a focused button here as Space does.
  Label1 = new QLabel("Folder containing files to renumber:", this);
  Label1->setGeometry(8, 8, 170, 13);
  Label1->adjustSize();  // labels size themselves to their text
  FolderName = new QLineEdit(this);
  FolderName->setGeometry(8, 27, 241, 21);
  BrowseBtn = new shell::TPushButton("Browse...", this);
  BrowseBtn->setGeometry(256, 25, 75, 25);
  Label2 = new QLabel("Action to perform:", this);
  Label2->setGeometry(8, 59, 88, 13);
  Label2->adjustSize();
  ActionBox = new QComboBox(this);
  ActionBox->setGeometry(8, 78, 323, 21);
  ActionBox->setEditable(true);
  // Typed text never becomes an item, so the actions keep their indexes.
  ActionBox->setInsertPolicy(QComboBox::NoInsert);
  for (const char* text : kActionTexts) {
    ActionBox->addItem(text);
  }
  // Every action in view at once: a scroll bar would hide the undo at the end.
  ActionBox->setMaxVisibleItems(static_cast<int>(std::size(kActionTexts)));
  ActionBox->setCurrentIndex(-1);
  ActionBox->setEditText("Select action to perform");
  ActionBox->setToolTip("What do you want to do?");
  // Sized to its text, as wide as the window lets it be.
  FileLbl = new TFileLabel(this, 8, 105, 339 - 2 * 8);
  // File names are shown as they are, never read as markup.
  FileLbl->setTextFormat(Qt::PlainText);
  GoBtn = new shell::TPushButton("Go", this);
  GoBtn->setGeometry(136, 126, 81, 25);
  GoBtn->setToolTip("Execute selected action");
  ExploreChk = new QCheckBox(" Explorer", this);
  // Where the font is wider than the one the layout was drawn for, the box grows to the left.
  const int exploreWidth = std::max(66, ExploreChk->sizeHint().width());
  ExploreChk->setGeometry(331 - exploreWidth, 2, exploreWidth, 17);

  setTabOrder(FolderName, BrowseBtn);
  setTabOrder(BrowseBtn, ActionBox);
  setTabOrder(ActionBox, GoBtn);
  setTabOrder(GoBtn, ExploreChk);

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

std::string TFileNumberFrm::PassFolder() const {
  return platform::FolderFromArgument(FolderText());
}

int TFileNumberFrm::SelectedAction() const {
  // Typing into the box leaves Qt's current index behind; what counts is the text the user sees.
  return ActionBox->findText(ActionBox->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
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

void TFileNumberFrm::FormCreate() {
  ExploreChk->hide();
  FileLbl->SetText(CreditText);
}

void TFileNumberFrm::FolderNameChange() {
  FileLbl->SetText("");
  const std::string folder = FolderText();
  if (!folder.empty()) {
    ExploreChk->setToolTip(FromBytes("Click to start Explorer for " + folder));
    ExploreChk->show();
  }
}

void TFileNumberFrm::BrowseBtnClick() {
  const std::string folder = FolderText();
  if (!folder.empty()) {
    State().SelectedFolder = folder;
  }
  if (showPicker_) {
    showPicker_();
  }
  FolderName->setText(FromBytes(State().SelectedFolder));
}

void TFileNumberFrm::ExploreChkClick() {
  if (ExploreChk->isChecked()) {
    // A file manager started without a folder opens the home folder; xdg-open needs it named.
    const std::string folder = FolderText();
    shell::ExecuteApp(kFileManagerLauncher, folder.empty() ? platform::HomeFolder() : folder);
  }
}

void TFileNumberFrm::GoBtnClick() {
  if (!GoBtn->isEnabled()) {
    return;
  }
  const int index = SelectedAction();
  if (index != kEmailAction) {
    const std::string folder = FolderText();
    if (const std::string problem = platform::FolderArgumentProblem(folder); !problem.empty()) {
      platform::Ui().ShowMessage(problem);
      return;
    }
    if (!platform::Files().FolderExists(PassFolder())) {
      platform::Ui().ShowMessage(TrimText(folder).empty() ? "Please enter the name of a folder."
                                                          : folder + " does not exist.");
      return;
    }
  }
  GoDisabled busy(GoBtn);
  busy_ = true;
  bool stopped = false;
  try {
    RunAction(index);
  } catch (const EPassStopped&) {
    // The label tells how many files got their names back; the window goes, as asked.
    stopped = true;
  } catch (const EJournalDamaged& damaged) {
    platform::Ui().ShowError(damaged.what());
  } catch (const EPassRefused& refused) {
    platform::Ui().ShowMessage(refused.what());
  } catch (const std::exception& error) {
    // Qt has no default error handler, and no exception may cross its event loop.
    platform::Ui().ShowError(error.what());
  }
  busy_ = false;
  if (stopped || closeAfterAction_) {
    closeAfterAction_ = false;
    platform::ClearStopRequest();
    close();
  }
}

void TFileNumberFrm::closeEvent(QCloseEvent* event) {
  if (busy_) {
    platform::RequestStop(platform::kStopByClose);
    closeAfterAction_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TFileNumberFrm::UndoLastNumbering() {
  const std::string folder = PassFolder();
  // The question is asked with the folder's lock held, so no pass runs between it and the undo.
  std::optional<PassInProgress> pass;
  UndoLastPass(folder, *FileLbl, [this, &folder, &pass](int files) {
    const std::string question =
        files == 1 ? "Give the 1 file of the last numbering in " + folder + " its name back?"
                   : "Give the " + std::to_string(files) + " files of the last numbering in " +
                         folder + " their names back?";
    if (!platform::Ui().AskYesNo(question)) {
      return false;
    }
    pass.emplace(FileLbl);
    return true;
  });
}

void TFileNumberFrm::RunAction(int index) {
  if (index < 0) {
    platform::Ui().ShowMessage("No action selected");
  } else if (index == kEmailAction) {
    shell::SendEmail(FileBaseName(platform::OwnProgramPath()), AuthorAddress);
  } else if (index == kUndoAction) {
    UndoLastNumbering();
  } else {
    const NumberingAction& action = kNumberingActions[index < kEmailAction ? index : index - 1];
    PassInProgress pass(FileLbl);
    RunNumberingPass(PassFolder(), action.orderName, *FileLbl, action.ascending);
  }
}

}  // namespace pn::app
