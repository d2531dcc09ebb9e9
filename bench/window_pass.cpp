// Times one numbering pass in the main window, as Go runs it: the Qt front end installed, the
// window shown, its messages delivered during the pass. Run it offscreen
// (QT_QPA_PLATFORM=offscreen) or on a display.
//
//   window_pass FOLDER name|date|picture
//
// Starts up and ends as the desktop program does (debug log on). Prints the pass's wall time in
// seconds, and the status label's last text on standard error.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/file_number_frm.h"
#include "app/qt_ui.h"
#include "support/startup.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER name|date|picture\n", argv[0]);
    return 2;
  }
  const struct {
    const char* order;
    int action;
  } kActions[] = {{"name", 0}, {"date", 2}, {"picture", 4}};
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
  pn::platform::InstallUiServices(&ui);
  int exitCode = 0;
  {
    pn::app::TFileNumberFrm form;
    ui.SetOwner(&form);
    pn::CompleteStartUp();
    form.show();
    QCoreApplication::processEvents();
    form.FolderName->setText(QString::fromLocal8Bit(argv[1]));
    form.ActionBox->setCurrentIndex(action);
    QCoreApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    form.GoBtnClick();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.4f\n", seconds.count());
    std::fprintf(stderr, "%s\n", form.FileLbl->Text().c_str());
    exitCode = form.FileLbl->Text().rfind("Finished.", 0) == 0 ? 0 : 1;
  }
  pn::platform::InstallUiServices(nullptr);
  pn::FinaliseProcess();
  return exitCode;
}
