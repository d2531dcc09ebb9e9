// Writes pictures of the windows for the documentation: the main window at start, its list of
// actions, the preview of a pass, the window after the pass, and the folder picker. Runs without a
// display (QT_QPA_PLATFORM=offscreen).
#include <QAbstractItemView>
#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file_number_frm.h"
#include "app/preview_dialog.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "shell/find_dir.h"
#include "support/process_state.h"

namespace {

bool Save(QWidget& window, const std::string& path) {
  if (!window.grab().save(QString::fromStdString(path), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

namespace pn::shots {

// Answers the preview by drawing it into a picture, and cancels it.
class PreviewShot final : public platform::UiServices {
 public:
  explicit PreviewShot(std::string path) : path_(std::move(path)) {
    platform::InstallUiServices(this);
  }
  ~PreviewShot() override { platform::InstallUiServices(nullptr); }
  void ProcessMessages() override {}
  bool AskYesNo(const std::string&) override { return false; }
  void ShowMessage(const std::string&) override {}
  void ShowError(const std::string&) override {}
  bool ConfirmPreview(const std::string& folder,
                      const std::vector<platform::PreviewRow>& rows) override {
    app::TPreviewDlg dialog(nullptr, folder, rows);
    dialog.resize(560, 220);
    dialog.show();
    saved = Save(dialog, path_);
    return false;
  }
  bool saved = false;

 private:
  std::string path_;
};

}  // namespace pn::shots

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string output = argv[1];
  QApplication application(argc, argv);

  std::string scratch;
  if (pn::platform::MakeTemporaryFolder("pn-shots-", scratch) != 0) {
    std::fprintf(stderr, "cannot create a temporary folder\n");
    return 1;
  }
  // The pass below keeps its journal in the scratch folder, not in the user's state folder.
  pn::platform::SetEnvironmentValue("XDG_STATE_HOME", scratch + "/state");
  const std::string photos = scratch + "/Photos";
  for (const char* name : {"Beach", "Birthday", "Garden", "Mountains"}) {
    std::filesystem::create_directories(photos + "/" + name);
  }
  for (const char* name :
       {"beach.jpg", "dunes.jpg", "2019_harbour.jpg", "lighthouse.jpg", "sunset.jpg"}) {
    std::ofstream(photos + "/Beach/" + name) << name;
  }

  bool saved = true;
  {
    pn::app::TFileNumberFrm form;
    pn::shell::TFindDir picker(&form);
    form.show();
    saved &= Save(form, output + "/main-window.png");
    // The action list opened over the window, every action in view.
    form.ActionBox->showPopup();
    saved &= Save(*form.ActionBox->view()->window(), output + "/main-window-actions.png");
    form.ActionBox->hidePopup();

    form.FolderName->setText(QString::fromStdString(photos + "/Beach"));
    form.ActionBox->setCurrentIndex(0);
    {
      pn::shots::PreviewShot shot(output + "/preview.png");
      form.GoBtnClick();
      saved &= shot.saved;
    }
    form.PreviewChk->setChecked(false);
    form.GoBtnClick();
    form.PreviewChk->setChecked(true);
    saved &= Save(form, output + "/main-window-finished.png");

    pn::State().SelectedFolder = photos;
    if (picker.FormActivate()) {
      picker.show();
      saved &= Save(picker, output + "/folder-picker.png");
      picker.hide();
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return saved ? 0 : 1;
}
