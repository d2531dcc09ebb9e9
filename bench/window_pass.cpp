// Times one numbering pass in the main window, as Go runs it: the Qt front end installed, the
// window shown, its messages delivered during the pass. Run it offscreen
// (QT_QPA_PLATFORM=offscreen) or on a display.
//
//   window_pass FOLDER name|date|picture|preview
//
// Starts up and ends as the desktop program does (debug log on). Prints the pass's wall time in
// seconds, and the status label's last text on standard error. "preview" times Go with the
// Preview box checked, by name, until the preview dialog has painted its list; it is then
// cancelled.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/file_number_frm.h"
#include "app/preview_dialog.h"
#include "app/qt_ui.h"
#include "support/startup.h"

namespace {

// The desktop program's answers, but a preview is shown, painted, timed and cancelled.
class TimedPreviewUi final : public pn::platform::UiServices {
 public:
  explicit TimedPreviewUi(pn::app::QtUi& ui) : ui_(ui) {}
  void ProcessMessages() override { ui_.ProcessMessages(); }
  bool AskYesNo(const std::string& question) override { return ui_.AskYesNo(question); }
  void ShowMessage(const std::string& text) override { ui_.ShowMessage(text); }
  void ShowError(const std::string& text) override { ui_.ShowError(text); }
  bool ConfirmPreview(const std::string& folder,
                      const std::vector<pn::platform::PreviewRow>& rows) override {
    pn::app::TPreviewDlg dialog(nullptr, folder, rows);
    dialog.show();
    dialog.repaint();
    QCoreApplication::processEvents();
    shown = std::chrono::steady_clock::now();
    rowsShown = rows.size();
    return false;
  }
  std::chrono::steady_clock::time_point shown;
  std::size_t rowsShown = 0;

 private:
  pn::app::QtUi& ui_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER name|date|picture\n", argv[0]);
    return 2;
  }
  const struct {
    const char* order;
    int action;
  } kActions[] = {{"name", 0}, {"date", 2}, {"picture", 4}, {"preview", 0}};
  const bool preview = std::strcmp(argv[2], "preview") == 0;
  int action = -1;
  for (const auto& row : kActions) {
    if (std::strcmp(argv[2], row.order) == 0) {
      action = row.action;
    }
  }
  if (action < 0) {
    std::fprintf(stderr, "unknown order %s\n", argv[2]);
    return 2;
  }
  pn::InitialiseProcess();
  QApplication application(argc, argv);
  pn::app::QtUi ui;
  TimedPreviewUi timedUi(ui);
  pn::platform::InstallUiServices(&timedUi);
  int exitCode = 0;
  {
    pn::app::TFileNumberFrm form;
    ui.SetOwner(&form);
    pn::CompleteStartUp();
    form.show();
    QCoreApplication::processEvents();
    form.FolderName->setText(QString::fromLocal8Bit(argv[1]));
    form.ActionBox->setCurrentIndex(action);
    form.PreviewChk->setChecked(preview);
    QCoreApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    form.GoBtnClick();
    const auto end = preview ? timedUi.shown : std::chrono::steady_clock::now();
    const std::chrono::duration<double> seconds = end - start;
    std::printf("%.4f\n", seconds.count());
    std::fprintf(stderr, "%s (%zu rows previewed)\n", form.FileLbl->Text().c_str(),
                 timedUi.rowsShown);
    exitCode = preview ? (timedUi.rowsShown > 0 ? 0 : 1)
                       : (form.FileLbl->Text().rfind("Finished.", 0) == 0 ? 0 : 1);
  }
  pn::platform::InstallUiServices(nullptr);
  pn::FinaliseProcess();
  return exitCode;
}
