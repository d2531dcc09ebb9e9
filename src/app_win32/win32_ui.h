#pragma once

#include <string>
#include <vector>

#include "app_win32/win32_api.h"
#include "platform/ui_services.h"
#include "shell/launch.h"

namespace pn::app_win32 {

class FileNumberWindow;

// The boxes and questions of the engine and the window logic as Win32 message boxes owned by
// the main window, titled with the program's name; the preview as the preview dialog.
class Win32Ui final : public platform::UiServices {
 public:
  // The main window owns the boxes and its status label is painted before each; nullptr until
  // it exists.
  void SetOwner(FileNumberWindow* owner) { owner_ = owner; }

  void ProcessMessages() override;
  // Only the repaints: clicks and keys wait in the queue until the work is over.
  void ProcessPaintMessages() override;
  bool AskYesNo(const std::string& question) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool ConfirmPreview(const std::string& folder,
                      const std::vector<platform::PreviewRow>& rows) override;

 private:
  HWND BeforeBox();
  int Box(const std::string& text, UINT type);

  FileNumberWindow* owner_ = nullptr;
};

// The system clipboard, as text.
class Win32Clipboard final : public shell::Clipboard {
 public:
  explicit Win32Clipboard(HWND owner = nullptr) : owner_(owner) {}
  void SetOwner(HWND owner) { owner_ = owner; }
  void SetText(const std::string& text) override;

 private:
  HWND owner_;
};

// The clipboard's text (empty when it holds none).
std::string ClipboardText();

// text with a line break in each run of more than maxRun characters without a blank, after at
// most maxRun characters and after a path separator where one is near: a message box breaks
// lines at blanks only, and a long path would otherwise run out of the box.
std::wstring WrapLongWords(const std::wstring& text, std::size_t maxRun = 60);

}  // namespace pn::app_win32
