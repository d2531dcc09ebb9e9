#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/file_number_frm.h"
#include "app/qt_ui.h"
#include "app/settings.h"
#include "shell/find_dir.h"
#include "shell/stub_program.h"
#include "support/process_state.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn::app {
namespace {

using Names = std::vector<std::string>;

// Answers like ScriptedUi and, at every delivery of window messages during an action, records
// whether Go is enabled and what the status label shows, then runs the test's own step.
class PumpObserver final : public platform::UiServices {
 public:
  PumpObserver(test::ScriptedUi& script, TFileNumberFrm& form) : script_(script), form_(form) {
    platform::InstallUiServices(this);
  }
  ~PumpObserver() override { platform::InstallUiServices(&script_); }

  void ProcessMessages() override {
    goEnabled.push_back(form_.GoBtn->isEnabled());
    labels.push_back(form_.FileLbl->Text());
    if (duringPump) {
      duringPump();
    }
  }
  bool AskYesNo(const std::string& question) override { return script_.AskYesNo(question); }
  void ShowMessage(const std::string& text) override { script_.ShowMessage(text); }
  void ShowError(const std::string& text) override { script_.ShowError(text); }

  std::vector<bool> goEnabled;
  std::vector<std::string> labels;
  std::function<void()> duringPump;

 private:
  test::ScriptedUi& script_;
  TFileNumberFrm& form_;
};

class MainWindowTest : public testing::Test {
 protected:
  MainWindowTest() {
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  void Go(const std::string& folderText, int action) {
    form.FolderName->setText(QString::fromStdString(folderText));
    if (action >= 0) {
      form.ActionBox->setCurrentIndex(action);
    }
    form.GoBtn->click();
  }

  test::ProcessStateGuard guard;
  test::ScriptedUi ui;
  test::TempFolder folder;
  TFileNumberFrm form;
};

TEST_F(MainWindowTest, StartsWithTheCreditAndNoActionAndTheExplorerBoxHidden) {
  EXPECT_EQ(form.FileLbl->Text(), CreditText);
  EXPECT_EQ(form.ActionBox->currentText(), "Select action to perform");
  EXPECT_EQ(form.SelectedAction(), -1);
  EXPECT_EQ(form.ActionBox->count(), 8);
  EXPECT_FALSE(form.ExploreChk->isVisible());
}

TEST_F(MainWindowTest, GoChecksTheFolderBeforeTheAction) {
  folder.Write("a.txt");
  struct Case {
    const char* name;
    std::string folderText;
    int action;  // -1: none chosen
    std::string message;
  };
  const Case cases[] = {
      {"empty field, no action", "", -1, "Please enter the name of a folder."},
      {"blank field, a numbering action", " \t ", 0, "Please enter the name of a folder."},
      {"missing folder", folder / "missing", 0, folder / "missing" + " does not exist."},
      {"missing folder, no action", " nowhere ", -1, " nowhere  does not exist."},
      {"valid folder, no action", folder.Path(), -1, "No action selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.messages.clear();
    form.ActionBox->setCurrentIndex(-1);
    Go(c.folderText, c.action);
    EXPECT_EQ(ui.messages, Names{c.message});
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(folder.Names(), Names{"a.txt"});
    EXPECT_TRUE(form.GoBtn->isEnabled());
  }
}

TEST_F(MainWindowTest, NumberingActionsRunEndToEnd) {
  struct Case {
    int action;
    Names before;
    Names after;
  };
  const Case cases[] = {
      {0, {"b.txt", "a.txt", "c.txt"}, {"1_a.txt", "2_b.txt", "3_c.txt"}},
      {1, {"b.txt", "a.txt", "c.txt"}, {"1_c.txt", "2_b.txt", "3_a.txt"}},
      {6, {"1_a.txt", "2_b.txt", "x.txt"}, {"a.txt", "b.txt", "x.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(form.kActionTexts[c.action]);
    test::TempFolder pictures;
    for (const auto& name : c.before) {
      pictures.Write(name);
    }
    Go(pictures.Path(), c.action);
    EXPECT_EQ(pictures.Names(), c.after);
    EXPECT_EQ(form.FileLbl->Text(), "Finished.");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.errors.empty());
  }
  // Choosing another action clears the label.
  form.ActionBox->setCurrentIndex(2);
  EXPECT_EQ(form.FileLbl->Text(), "");
}

TEST_F(MainWindowTest, GoIsDisabledWhileAPassRunsAndNoSecondPassStarts) {
  for (const char* name : {"c.txt", "a.txt", "b.txt"}) {
    folder.Write(name);
  }
  PumpObserver observer(ui, form);
  int nestedClicks = 0;
  observer.duringPump = [&] {
    if (nestedClicks++ == 0) {
      form.GoBtn->click();
      form.GoBtnClick();
    }
  };
  Go(folder.Path(), 0);
  // Messages are delivered once for the listing and once before each file.
  ASSERT_GE(observer.goEnabled.size(), 3u);
  EXPECT_EQ(observer.goEnabled, std::vector<bool>(observer.goEnabled.size(), false));
  const auto shown = [&](const std::string& text) {
    return std::find(observer.labels.begin(), observer.labels.end(), text) -
           observer.labels.begin();
  };
  EXPECT_LT(shown("1/3 Numbering a.txt..."), shown("2/3 Numbering b.txt..."));
  EXPECT_LT(shown("2/3 Numbering b.txt..."), static_cast<long>(observer.labels.size()));
  EXPECT_EQ(folder.Names(), (Names{"1_a.txt", "2_b.txt", "3_c.txt"}));
  EXPECT_EQ(form.FileLbl->Text(), "Finished.");
  EXPECT_TRUE(form.GoBtn->isEnabled());
}

TEST_F(MainWindowTest, StripQuestionAnsweredBothWays) {
  struct Case {
    bool answer;
    Names after;
  };
  const Case cases[] = {
      {true, {"1_a.txt", "2_b.txt"}},
      {false, {"1_b.txt", "2_a.txt"}},  // numbered in the order of the old numbers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? "Yes" : "No");
    test::TempFolder pictures;
    pictures.Write("1_b.txt");
    pictures.Write("2_a.txt");
    ui.questions.clear();
    ui.answers = {c.answer};
    Go(pictures.Path(), 0);
    EXPECT_EQ(ui.questions, Names{"Do you want to strip the numbers off, before numbering?"});
    EXPECT_EQ(pictures.Names(), c.after);
    EXPECT_EQ(form.FileLbl->Text(), "Finished.");
  }
}

TEST_F(MainWindowTest, ARenameErrorIsShownInTheErrorBoxAndTheWindowStaysUsable) {
  // A name one byte short of the limit cannot take a number prefix.
  const std::string longName = std::string(251, 'x') + ".txt";
  folder.Write(longName);
  Go(folder.Path(), 0);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(ui.errors[0].rfind("Unable to rename " + folder / longName + " to ", 0), 0u)
      << ui.errors[0];
  EXPECT_NE(ui.errors[0].find("File name too long"), std::string::npos);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(form.GoBtn->isEnabled());
  EXPECT_EQ(folder.Names(), Names{longName});

  std::filesystem::remove(folder / longName);
  folder.Write("a.txt");
  form.GoBtn->click();
  EXPECT_EQ(folder.Names(), Names{"1_a.txt"});
  EXPECT_EQ(form.FileLbl->Text(), "Finished.");
}

TEST_F(MainWindowTest, EmailActionNeedsNoFolder) {
  test::StubProgram xdgOpen("xdg-open");
  for (const std::string folderText : {"", "/pn-no-such-folder"}) {
    Go(folderText, 7);
  }
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(ui.errors.empty());
  const Names request{"mailto:" + std::string(AuthorAddress) + "?Subject=app_tests"};
  EXPECT_EQ(xdgOpen.Calls(), (std::vector<Names>{request, request}));
}

TEST_F(MainWindowTest, AFailedEmailLeavesTheRequestOnTheClipboard) {
  QtClipboard clipboard;
  shell::InstallClipboard(&clipboard);
  QGuiApplication::clipboard()->setText("before");
  test::StubProgram xdgOpen("xdg-open");
  xdgOpen.SetExitStatus(3);
  Go("", 7);
  shell::InstallClipboard(nullptr);
  const std::string request = "Mailto:" + std::string(AuthorAddress) + "?Subject=app_tests";
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), request);
  EXPECT_EQ(ui.errors, Names{"Unable to send a note as an attempt to process \"" + request +
                             "\" gave an error code of 3\r\n"
                             "The email has been copied to the clipboard for your use."});
  EXPECT_TRUE(form.GoBtn->isEnabled());
}

TEST_F(MainWindowTest, BrowseHandsTheFieldToThePickerAndTakesItsResult) {
  std::filesystem::create_directory(folder / "sub");
  shell::TFindDir picker(nullptr,
                         {[] { return Names{"/"}; }, [](const std::string&) { return ""; }});
  struct Case {
    const char* name;
    std::string field;
    std::string pickerStart;
    std::string open;  // the folder the user opens, "" for OK without a click
    std::string result;
  };
  const Case cases[] = {
      {"OK without a click empties the field", folder.Path(), folder.Path(), "", ""},
      {"an empty field keeps the picker's last start", "", "/", "", ""},
      {"an opened folder comes back", folder.Path(), folder.Path(), folder / "sub", folder / "sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State().SelectedFolder = "/";
    form.FolderName->setText(QString::fromStdString(c.field));
    std::string seen;
    form.SetFolderPicker([&] {
      seen = State().SelectedFolder;
      ASSERT_TRUE(picker.FormActivate());
      if (!c.open.empty()) {
        picker.OpenFolder(c.open);
      }
      picker.OKBtnClick();
    });
    QTest::mouseClick(form.BrowseBtn, Qt::LeftButton);
    EXPECT_EQ(seen, c.pickerStart);
    EXPECT_EQ(form.FolderText(), c.result);
  }
  EXPECT_TRUE(form.ExploreChk->isVisible()) << "an emptied field leaves the box visible";
}

TEST_F(MainWindowTest, ExploreBoxOpensTheFolderOnlyWhenItBecomesChecked) {
  test::StubProgram xdgOpen("xdg-open");
  const std::string photos = folder / "My Photos";
  std::filesystem::create_directory(photos);
  form.FolderName->setText(QString::fromStdString(photos));
  ASSERT_TRUE(form.ExploreChk->isVisible());
  EXPECT_EQ(form.ExploreChk->toolTip().toStdString(), "Click to start Explorer for " + photos);

  QTest::mouseClick(form.ExploreChk, Qt::LeftButton);
  EXPECT_TRUE(form.ExploreChk->isChecked());
  EXPECT_EQ(xdgOpen.Calls(), std::vector<Names>{{photos}});
  QTest::mouseClick(form.ExploreChk, Qt::LeftButton);
  EXPECT_FALSE(form.ExploreChk->isChecked());
  EXPECT_EQ(xdgOpen.Calls().size(), 1u) << "unchecking opens nothing";
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MainWindowTest, TextTypedIntoTheActionBoxAddsNoItem) {
  folder.Write("a.txt");
  form.FolderName->setText(QString::fromStdString(folder.Path()));
  form.ActionBox->setCurrentIndex(0);
  form.ActionBox->lineEdit()->clear();
  QTest::keyClicks(form.ActionBox->lineEdit(), "Number them all");
  QTest::keyClick(form.ActionBox->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(form.ActionBox->count(), 8);
  EXPECT_EQ(form.ActionBox->itemText(7).toStdString(), "Send an email to the author");
  form.GoBtn->click();
  EXPECT_EQ(ui.messages, Names{"No action selected"}) << "the typed text is no action";
  EXPECT_EQ(folder.Names(), Names{"a.txt"});
}

}  // namespace
}  // namespace pn::app
