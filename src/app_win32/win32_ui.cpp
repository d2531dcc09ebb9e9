/*
 * Serves the message loop, the message boxes and the clipboard for the Win32 window. Each box and
 * the preview pass through BeforeBox, which updates the status label and picks the parent window.
 * Texts arrive as UTF-8 and are widened just before the system call.
 */
#include "app_win32/win32_ui.h"

#include <cstring>

#include "app_win32/file_number_window.h"
#include "app_win32/preview_dialog.h"
#include "window/file_number_logic.h"

namespace pn::app_win32 {

void Win32Ui::ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // For the loop that is waiting for it.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    // A message the owner has handled as dialog input must not be dispatched a second time.
    if (owner_ != nullptr && owner_->DialogMessage(msg)) {
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void Win32Ui::ProcessPaintMessages() {
  MSG msg;
  // A WM_PAINT stays pending until its window validates the painted area, so the loop relies on
  // the window procedures doing that.
  while (::PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE | PM_QS_PAINT)) {
    ::DispatchMessageW(&msg);
  }
}

HWND Win32Ui::BeforeBox() {
  if (owner_ == nullptr || !owner_->Open()) {
    return nullptr;
  }
  owner_->Logic().Status().BeforeBox();
  // A box over the preview (or another box) is owned by it.
  const HWND active = ::GetActiveWindow();
  return active != nullptr ? active : owner_->Handle();
}

int Win32Ui::Box(const std::string& text, UINT type) {
  const HWND parent = BeforeBox();
  return ::MessageBoxW(parent, WrapLongWords(Widen(text)).c_str(),
                       Widen(window::kApplicationTitle).c_str(), type);
}

bool Win32Ui::AskYesNo(const std::string& question) {
  return Box(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void Win32Ui::ShowMessage(const std::string& text) {
  Box(text, MB_OK);
}

void Win32Ui::ShowError(const std::string& text) {
  Box(text, MB_OK | MB_ICONERROR);
}

bool Win32Ui::ConfirmPreview(const std::string& folder,
                             const std::vector<platform::PreviewRow>& rows) {
  return ShowPreviewDialog(BeforeBox(), folder, rows);
}

void Win32Clipboard::SetText(const std::string& text) {
  const std::wstring wide = Widen(text);
  if (!::OpenClipboard(owner_)) {
    return;
  }
  ::EmptyClipboard();
  // CF_UNICODETEXT needs the terminator, hence the extra character.
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  if (const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes); memory != nullptr) {
    if (void* data = ::GlobalLock(memory); data != nullptr) {
      std::memcpy(data, wide.c_str(), bytes);
      ::GlobalUnlock(memory);
      // On success the system owns the memory and it must not be freed; only a refused block is
      // still ours.
      if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        ::GlobalFree(memory);
      }
    } else {
      ::GlobalFree(memory);
    }
  }
  ::CloseClipboard();
}

std::string ClipboardText() {
  if (!::OpenClipboard(nullptr)) {
    return {};
  }
  std::string text;
  if (const HANDLE memory = ::GetClipboardData(CF_UNICODETEXT); memory != nullptr) {
    if (const auto* data = static_cast<const wchar_t*>(::GlobalLock(memory)); data != nullptr) {
      // Copied before the clipboard closes, because the memory stays the clipboard's.
      text = Narrow(data);
      ::GlobalUnlock(memory);
    }
  }
  ::CloseClipboard();
  return text;
}

std::wstring WrapLongWords(const std::wstring& text, std::size_t maxRun) {
  // Within the last quarter of a run, a break after a separator keeps a path's parts whole.
  const std::size_t nearEnd = maxRun - maxRun / 4;
  std::wstring wrapped;
  // maxRun must be at least 1, as it divides here.
  wrapped.reserve(text.size() + text.size() / maxRun * 2);
  std::size_t runStart = 0;  // in wrapped
  for (const wchar_t c : text) {
    if (c == L' ' || c == L'\r' || c == L'\n' || c == L'\t') {
      wrapped += c;
      runStart = wrapped.size();
      continue;
    }
    // A low surrogate never starts a new line, so a pair stays whole and the run may grow by one
    // unit.
    if (wrapped.size() - runStart >= maxRun && !IS_LOW_SURROGATE(c)) {
      std::size_t at = wrapped.size();
      const std::size_t separator = wrapped.find_last_of(L"\\/", wrapped.size() - 1);
      // With maxRun 60, nearEnd is 45: a last separator at offset 50 puts the break at 51 and
      // carries 9 characters over, while one at offset 30 is ignored and the break falls at 60.
      if (separator != std::wstring::npos && separator >= runStart + nearEnd) {
        at = separator + 1;
      }
      wrapped.insert(at, L"\r\n");
      runStart = at + 2;
    }
    wrapped += c;
  }
  return wrapped;
}

}  // namespace pn::app_win32
