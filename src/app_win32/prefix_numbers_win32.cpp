/*
 * Runs the Win32 program from command line to exit code. It sets DPI awareness and the common
 * controls, answers a help request without starting anything further, then initialises the
 * process, installs the user interface and clipboard services, opens the main window and pumps
 * messages until WM_QUIT. Window and services live in an inner block, so they are gone before
 * FinaliseProcess runs.
 */
#include "app_win32/prefix_numbers_win32.h"

#include <exception>
#include <string>
#include <vector>

#include "app_win32/file_number_window.h"
#include "app_win32/win32_ui.h"
#include "platform/ui_services.h"
#include "shell/launch.h"
#include "support/graphics_session.h"
#include "support/startup.h"

namespace pn::app_win32 {
namespace {

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  // The strings and their array are one allocation, so a single LocalFree releases them. On
  // failure the result stays empty, which is why callers check size() before reading arguments[1].
  if (wchar_t** list = ::CommandLineToArgvW(::GetCommandLineW(), &count); list != nullptr) {
    for (int i = 0; i < count; ++i) {
      arguments.push_back(Narrow(list[i]));
    }
    ::LocalFree(list);
  }
  return arguments;
}

void ShowBox(const std::string& text, UINT type) {
  ::MessageBoxW(nullptr, Widen(text).c_str(), Widen(window::kApplicationTitle).c_str(), type);
}

}  // namespace

int RunPrefixNumbers(HINSTANCE instance) {
  // The manifest asks for this already; a copy started without it scales itself all the same.
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES |
                                                     ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES};
  ::InitCommonControlsEx(&controls);

  const std::vector<std::string> arguments = CommandLineArguments();
  if (arguments.size() > 1 && (arguments[1] == "--help" || arguments[1] == "/?")) {
    ShowBox(window::UsageText("PrefixNumbers"), MB_OK);
    return 0;
  }
  try {
    InitialiseProcess();
  } catch (const EGDIPlus& error) {
    ShowBox(error.what(), MB_OK | MB_ICONERROR);
    return 1;
  }
  int exitCode = 0;
  {
    Win32Ui ui;
    Win32Clipboard clipboard;
    platform::InstallUiServices(&ui);
    shell::InstallClipboard(&clipboard);
    try {
      FileNumberWindow fileNumberFrm(instance);
      fileNumberFrm.QuitOnClose();
      ui.SetOwner(&fileNumberFrm);
      clipboard.SetOwner(fileNumberFrm.Handle());
      if (arguments.size() > 1) {
        fileNumberFrm.Logic().TakeFolder(arguments[1]);
      }
      CompleteStartUp();
      ::ShowWindow(fileNumberFrm.Handle(), SW_SHOWNORMAL);
      ::UpdateWindow(fileNumberFrm.Handle());
      MSG msg;
      // GetMessageW gives 0 for WM_QUIT and -1 for an error; "> 0" ends the loop on both.
      while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!fileNumberFrm.DialogMessage(msg)) {
          ::TranslateMessage(&msg);
          ::DispatchMessageW(&msg);
        }
      }
      exitCode = static_cast<int>(msg.wParam);
      // The window is destroyed at the end of this try block while ui lives on.
      ui.SetOwner(nullptr);
    } catch (const std::exception& error) {
      ShowBox(error.what(), MB_OK | MB_ICONERROR);
      exitCode = 1;
    }
    // Reached after a caught exception too, while ui and clipboard still exist.
    shell::InstallClipboard(nullptr);
    platform::InstallUiServices(nullptr);
  }
  FinaliseProcess();
  return exitCode;
}

}  // namespace pn::app_win32
