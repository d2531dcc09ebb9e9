#include "app/file_number_frm.h"

#include <QFontDatabase>
#include <algorithm>
#include <exception>

#include "app/settings.h"
#include "numbering/numbering_pass.h"
#include "numbering/renumber_file.h"
#include "platform/files.h"
#include "shell/launch.h"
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

// The actions before the e-mail action, in the order of ActionBox.
constexpr NumberingAction kNumberingActions[] = {
    {"Name", true},    {"Name", false},    {"Date", true},   {"Date", false},
    {"Picture", true}, {"Picture", false}, {"Delete", true},
};
constexpr int kEmailAction = 7;
static_assert(std::size(kNumberingActions) == kEmailAction);

// Go is off from the click until the action has returned, however it returns: the window keeps
// taking events during a pass, and a second pass must not start inside the first.
class GoDisabled {
 public:
  explicit GoDisabled(QPushButton* go) : go_(go) { go_->setEnabled(false); }
  ~GoDisabled() { go_->setEnabled(true); }
  GoDisabled(const GoDisabled&) = delete;
  GoDisabled& operator=(const GoDisabled&) = delete;

 private:
  QPushButton* go_;
};

}  // namespace

const char* const TFileNumberFrm::kActionTexts[8] = {
    "Number files in ascending Name order",
    "Number files in descending Name order",
    "Number files in ascending Date Modified order",
    "Number files in descending Date Modified order",
    "Number files in ascending Date Picture Taken order",
    "Number files in descending Date Picture Taken order",
    "Delete the number at the start of the file names",
    "Send an email to the author",
};

void TFileLabel::SetText(const std::string& text) {
  setText(FromBytes(text));
  adjustSize();
}

std::string TFileLabel::Text() const {
  return ToBytes(text());
}

TFileNumberFrm::TFileNumberFrm(QWidget* parent) : QWidget(parent) {
  setObjectName("FileNumberFrm");
  setWindowTitle("Prefix File Names with Numbers");
  setFont(WindowFont());
  setFixedSize(339, 159);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  Label1 = new QLabel("Folder containing files to renumber:", this);
  Label1->setGeometry(8, 8, 170, 13);
  Label1->adjustSize();  // labels size themselves to their text
  FolderName = new QLineEdit(this);
  FolderName->setGeometry(8, 27, 241, 21);
  BrowseBtn = new QPushButton("Browse...", this);
  BrowseBtn->setGeometry(256, 25, 75, 25);
  Label2 = new QLabel("Action to perform:", this);
  Label2->setGeometry(8, 59, 88, 13);
  Label2->adjustSize();
  ActionBox = new QComboBox(this);
  ActionBox->setGeometry(8, 78, 323, 21);
  ActionBox->setEditable(true);
  // Typed text never becomes an item, so the e-mail action stays the last one.
  ActionBox->setInsertPolicy(QComboBox::NoInsert);
  for (const char* text : kActionTexts) {
    ActionBox->addItem(text);
  }
  ActionBox->setCurrentIndex(-1);
  ActionBox->setEditText("Select action to perform");
  ActionBox->setToolTip("What do you want to do?");
  FileLbl = new TFileLabel(this);
  FileLbl->move(8, 105);
  GoBtn = new QPushButton("Go", this);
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

int TFileNumberFrm::SelectedAction() const {
  // Typing into the box leaves Qt's current index behind; what counts is the text the user sees.
  return ActionBox->findText(ActionBox->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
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
    shell::ExecuteApp(kFileManagerLauncher, FolderText());
  }
}

void TFileNumberFrm::GoBtnClick() {
  if (!GoBtn->isEnabled()) {
    return;
  }
  const int index = SelectedAction();
  if (index != ActionBox->count() - 1) {
    const std::string folder = FolderText();
    if (!platform::Files().FolderExists(folder)) {
      platform::Ui().ShowMessage(TrimText(folder).empty() ? "Please enter the name of a folder."
                                                          : folder + " does not exist.");
      return;
    }
  }
  GoDisabled busy(GoBtn);
  try {
    RunAction(index);
  } catch (const std::exception& error) {
    // Qt has no default error handler, and no exception may cross its event loop.
    platform::Ui().ShowError(error.what());
  }
}

void TFileNumberFrm::RunAction(int index) {
  if (index < 0) {
    platform::Ui().ShowMessage("No action selected");
  } else if (index == kEmailAction) {
    shell::SendEmail(FileBaseName(platform::OwnProgramPath()), AuthorAddress);
  } else {
    const NumberingAction& action = kNumberingActions[index];
    RunNumberingPass(FolderText(), action.orderName, *FileLbl, action.ascending);
  }
}

}  // namespace pn::app
