// PrefixNumbersScreens.exe OUTPUT-FOLDER: draws the Win32 window's pictures for the documentation
// (scripts/screenshot runs it under Wine): the window at start, its list of actions, the
// preview of a numbering and the window after it. Each picture is the screen under the window,
// frame included, saved as PNG by GDI+.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_win32/file_number_window.h"
#include "app_win32/picker/find_dir_win32.h"
#include "app_win32/preview_dialog.h"
#include "app_win32/win32_api.h"
#include "app_win32/win32_ui.h"
#include "platform/ui_services.h"
#include "support/startup.h"

// GDI+'s headers use min and max unqualified.
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

namespace pn::app_win32 {
namespace {

// Set by wWinMain before Run starts; Capture puts its file names after it.
std::wstring outputFolder;

// Waits while still dispatching messages, so that windows paint and timers fire before a picture
// is taken. A plain Sleep would leave them frozen.
void Pump(int milliseconds) {
  const DWORD end = ::GetTickCount() + static_cast<DWORD>(milliseconds);
  while (::GetTickCount() < end) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(10);
  }
}

bool PngEncoder(CLSID& clsid) {
  UINT count = 0;
  UINT size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  // The size is in bytes and exceeds count times the structure, since the strings that MimeType
  // and its neighbours point to lie in the same block. The buffer must therefore live until the
  // search is over.
  std::string buffer(size, '\0');
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  Gdiplus::GetImageEncoders(count, size, encoders);
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring(encoders[i].MimeType) == L"image/png") {
      clsid = encoders[i].Clsid;
      return true;
    }
  }
  return false;
}

// Saves the screen inside area as name in the output folder.
void Capture(RECT area, const wchar_t* name) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  const HDC screen = ::GetDC(nullptr);
  const HDC memory = ::CreateCompatibleDC(screen);
  const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  // The old bitmap is selected back after the copy, because GDI+ must not be given a bitmap that
  // is still selected into a device context.
  const HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  ::SelectObject(memory, old);
  CLSID png{};
  if (PngEncoder(png)) {
    // This scope ends before DeleteObject below: the GDI bitmap has to outlast the GDI+ object
    // made from it.
    Gdiplus::Bitmap picture(bitmap, nullptr);
    picture.Save((outputFolder + L"\\" + name).c_str(), &png, nullptr);
  }
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
}

RECT RectOf(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return rect;
}

// CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's choice would cause
// is sent by hand.
void Choose(FileNumberWindow& frm, int row) {
  const HWND actions = frm.Item(kActionBoxId);
  ::SendMessageW(actions, CB_SETCURSEL, row, 0);
  ::SendMessageW(frm.Handle(), WM_COMMAND, MAKEWPARAM(kActionBoxId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(actions));
}

// A folder of holiday pictures to number, made fresh in the temporary folder.
std::wstring SampleFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path folder = std::filesystem::path(temp) / L"Holiday 2019";
  // Clears what an earlier run left, so that files it renamed do not appear beside the new ones.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const wchar_t* name :
       {L"beach.jpg", L"sunset.jpg", L"2019_trip.jpg", L"harbour.jpg", L"03_market.jpg",
        L"old town.jpg", L"boat.jpg", L"castle.jpg", L"dinner.jpg", L"lighthouse.jpg"}) {
    std::ofstream(folder / name) << "picture";
  }
  return folder.wstring();
}

// Runs from a message loop every 200 ms until the preview is visible. The timer is killed before
// Pump, which would otherwise dispatch it again and enter this function a second time. The posted
// IDOK then closes the dialog as Rename, unless Cancel has the focus.
void CALLBACK CapturePreview(HWND, UINT, UINT_PTR timer, DWORD) {
  const HWND preview = ::FindWindowW(kPreviewClass, nullptr);
  if (preview == nullptr || !::IsWindowVisible(preview)) {
    return;
  }
  ::KillTimer(nullptr, timer);
  ::UpdateWindow(preview);
  Pump(300);
  Capture(RectOf(preview), L"windows-preview.png");
  ::PostMessageW(preview, WM_COMMAND, IDOK, 0);
}

void CALLBACK CapturePicker(HWND, UINT, UINT_PTR timer, DWORD) {
  const HWND picker = Win32FolderPickerWindow();
  // The picker's window is kept hidden between uses, so its existence alone does not show that it
  // is open.
  if (picker == nullptr || !::IsWindowVisible(picker)) {
    return;
  }
  ::KillTimer(nullptr, timer);
  ::UpdateWindow(picker);
  Pump(300);
  Capture(RectOf(picker), L"windows-folder-picker.png");
  ::PostMessageW(picker, WM_CLOSE, 0, 0);
}

int Run(HINSTANCE instance) {
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  InitialiseProcess();
  Win32Ui ui;
  platform::InstallUiServices(&ui);
  {
    FileNumberWindow frm(instance);
    ui.SetOwner(&frm);
    ::ShowWindow(frm.Handle(), SW_SHOW);
    ::SetForegroundWindow(frm.Handle());
    Pump(800);
    Capture(RectOf(frm.Handle()), L"windows-main-window.png");

    frm.Logic().TakeFolder(Narrow(SampleFolder()));
    const HWND actions = frm.Item(kActionBoxId);
    ::SetFocus(actions);
    ::SendMessageW(actions, CB_SHOWDROPDOWN, TRUE, 0);
    Pump(500);
    // GetComboBoxInfo fails unless cbSize is filled in.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ::GetComboBoxInfo(actions, &info);
    // The open list is a window of its own and may reach past the frame, so the picture covers the
    // smallest rectangle holding both.
    RECT both = RectOf(frm.Handle());
    const RECT list = RectOf(info.hwndList);
    ::UnionRect(&both, &both, &list);
    Capture(both, L"windows-main-window-actions.png");
    ::SendMessageW(actions, CB_SHOWDROPDOWN, FALSE, 0);
    Pump(200);

    // The timer below is set before the click, because SendMessageW returns only when the click
    // has been handled. While a modal dialog is open in between, its own loop dispatches the timer
    // and so lets the callback close it.
    Choose(frm, 0);
    ::SetTimer(nullptr, 0, 200, &CapturePreview);
    ::SendMessageW(frm.Item(kGoBtnId), BM_CLICK, 0, 0);
    Pump(500);
    Capture(RectOf(frm.Handle()), L"windows-main-window-finished.png");

    // The folder picker, opened by Browse on the same folder.
    ::SetTimer(nullptr, 0, 200, &CapturePicker);
    ::SendMessageW(frm.Item(kBrowseBtnId), BM_CLICK, 0, 0);
    Pump(300);
    // The window goes at the end of this block, but ui remains installed a little longer.
    ui.SetOwner(nullptr);
  }
  platform::InstallUiServices(nullptr);
  FinaliseProcess();
  return 0;
}

}  // namespace
}  // namespace pn::app_win32

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // The first entry is the program itself, so a count below 2 means that no output folder was
  // given.
  if (arguments == nullptr || count < 2) {
    return 2;
  }
  // Copies the text, which the LocalFree below releases together with the array.
  pn::app_win32::outputFolder = arguments[1];
  ::LocalFree(arguments);
  return pn::app_win32::Run(instance);
}
