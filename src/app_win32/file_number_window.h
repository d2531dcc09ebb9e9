#pragma once

#include <memory>
#include <string>

#include "app_win32/win32_api.h"
#include "window/file_number_logic.h"

namespace pn::app_win32 {

// The child windows of the main window, by their control identifiers (never IDOK or IDCANCEL,
// which the dialog keys send).
enum ControlId : int {
  kFolderLabelId = 100,
  kFolderNameId,
  kBrowseBtnId,
  kActionLabelId,
  kActionBoxId,
  kFileLblId,
  kPreviewChkId,
  kGoBtnId,
  kExploreChkId,
};

// The Win32 main window: the controls at the window logic's places, scaled by the window's
// DPI, and the FileNumberView the logic drives. It forwards every user action to the logic and
// holds no text, action index or folder check of its own.
class FileNumberWindow final : public window::FileNumberView {
 public:
  // Makes the window, hidden, centred on its screen at its monitor's DPI, and runs the logic's
  // FormCreate. Throws std::runtime_error when the window cannot be made.
  explicit FileNumberWindow(HINSTANCE instance);
  ~FileNumberWindow() override;
  FileNumberWindow(const FileNumberWindow&) = delete;
  FileNumberWindow& operator=(const FileNumberWindow&) = delete;

  HWND Handle() const { return window_; }
  HWND Item(ControlId id) const { return ::GetDlgItem(window_, id); }
  // The tooltip control that shows the controls' hints.
  HWND Tooltips() const { return tooltips_; }
  UINT Dpi() const { return dpi_; }
  window::FileNumberLogic& Logic() { return *logic_; }
  // The status label's whole text (the label itself may show it shortened).
  const std::string& StatusText() const { return statusText_; }
  // Whether the window still exists (CloseWindow or a close destroys it).
  bool Open() const { return window_ != nullptr; }
  // Ends the message loop (WM_QUIT) when the window goes; the program's window does, a test's not.
  void QuitOnClose() { quitOnClose_ = true; }

  // The dialog keys (Tab, Enter, Escape) for msg when it belongs to this window; true when
  // the message was handled so.
  bool DialogMessage(MSG& msg);

  // FileNumberView
  std::string FolderText() const override;
  void SetFolderText(const std::string& text) override;
  std::string ActionText() const override;
  bool PreviewChecked() const override;
  bool ExploreChecked() const override;
  void SetExplore(bool visible, const std::string& hint) override;
  void SetEnabled(window::Control control, bool enabled) override;
  void SetGoCaption(const std::string& caption) override;
  bool HasFocus(window::Control control) const override;
  void Focus(window::Control control) override;
  void SetBusyCursor(bool busy) override;
  void ShowFolderPicker() override;
  void ShowStatus(const std::string& text, bool paintNow, const std::string& hint) override;
  bool StatusFits(const std::string& text) const override;
  void StartStatusTimer(std::chrono::milliseconds delay) override;
  void StopStatusTimer() override;
  void CloseWindow() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Command(int id, int code, HWND control);
  void CreateControls();
  // Places the controls and sizes the client area for dpi_, with the font for it.
  void ApplyLayout();
  void AddHint(HWND control, const std::string& hint);
  void SetHint(HWND control, const std::string& hint);
  void TakeDroppedFolder(HDROP drop);
  HWND ControlWindow(window::Control control) const;
  // text shortened in the middle with an ellipsis so that it fits the status label.
  std::wstring Elided(const std::wstring& text) const;
  // The width of text in the window's font: in the status label, or in label.
  int TextWidth(const std::wstring& text) const;
  int TextWidth(HWND label, const std::wstring& text) const;

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HWND tooltips_ = nullptr;
  HFONT font_ = nullptr;
  UINT dpi_ = 96;
  HWND lastFocus_ = nullptr;
  bool busyCursor_ = false;
  bool quitOnClose_ = false;
  std::string statusText_;
  std::unique_ptr<window::FileNumberLogic> logic_;
};

}  // namespace pn::app_win32
