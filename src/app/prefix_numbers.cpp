/*
 * Runs the Qt program from its command line to its exit code. RunPrefixNumbers answers a request
 * for help first, then sets the window's life between InitialiseProcess and FinaliseProcess. The
 * UI services and the clipboard are installed before the main window is built and taken away after
 * the event loop has ended, so they are in place for as long as the window works.
 */
#include "app/prefix_numbers.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>

#include "app/file_number_frm.h"
#include "app/qt_ui.h"
#include "platform/stop_signals.h"
#include "shell/find_dir.h"
#include "support/graphics_session.h"
#include "support/startup.h"
#include "support/strings.h"
#include "window/file_number_logic.h"

namespace pn::app {

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : kIconSizes) {
    // The first arg fills both %1 places and the second fills %2: size 16 gives
    // :/icons/16x16/apps/org.example.PrefixNumbers.png.
    icon.addFile(QStringLiteral(":/icons/%1x%1/apps/%2.png").arg(size).arg(kDesktopFileName),
                 QSize(size, size));
  }
  return icon;
}

void TakeFolderArgument(TFileNumberFrm& form, const QStringList& arguments) {
  if (arguments.size() > 1) {
    form.Logic().TakeFolder(arguments.at(1).toUtf8().toStdString());
  }
}

int RunPrefixNumbers(int argc, char** argv) {
  // Looked for before any start-up, so help needs no graphics session.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "/?") == 0) {
      std::fputs((ReplaceAll(window::UsageText("PrefixNumbers"), "\n", "\r\n") + "\n").c_str(),
                 stdout);
      std::fflush(stdout);
      return 0;
    }
  }
  try {
    InitialiseProcess();
  } catch (const EGDIPlus& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  // Declared outside the block, whose end destroys the window and the application before
  // FinaliseProcess runs.
  int exitCode = 0;
  {
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(kDesktopFileName);
    QApplication::setWindowIcon(ProgramIcon());
    QtUi ui;
    QtClipboard clipboard;
    platform::InstallUiServices(&ui);
    shell::InstallClipboard(&clipboard);

    TFileNumberFrm fileNumberFrm;
    ui.SetOwner(&fileNumberFrm);
    shell::TFindDir findDir(&fileNumberFrm);
    fileNumberFrm.SetFolderPicker([&findDir] { findDir.ShowModal(); });
    TakeFolderArgument(fileNumberFrm, QCoreApplication::arguments());

    CompleteStartUp();

    // SIGINT, SIGTERM and SIGHUP close the window; a pass running then stops first.
    platform::InstallStopSignals();
    QSocketNotifier stopSignal(platform::StopSignalDescriptor(), QSocketNotifier::Read);
    QObject::connect(&stopSignal, &QSocketNotifier::activated, &fileNumberFrm,
                     [&fileNumberFrm, &stopSignal] {
                       // Nothing here reads the descriptor, so the notifier would go on firing for
                       // as long as it stays readable.
                       stopSignal.setEnabled(false);
                       fileNumberFrm.close();
                     });

    fileNumberFrm.show();  // it centres itself on the screen
    exitCode = application.exec();

    shell::InstallClipboard(nullptr);
    platform::InstallUiServices(nullptr);
  }
  FinaliseProcess();
  return exitCode;
}

}  // namespace pn::app
