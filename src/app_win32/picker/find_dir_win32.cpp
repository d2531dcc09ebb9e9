#include "app_win32/picker/find_dir_win32.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app_win32/win32_api.h"
#include "window/find_dir_logic.h"

namespace {

using pn::app_win32::Widen;
using pn::window::DriveRow;
using pn::window::FolderRow;
using pn::window::Place;

// The dialog's design font: Tahoma 8 pt, 11 pixels high at 96 DPI.
constexpr int kFontHeight = 11;
// How far each level of the folder list is indented, and the icons' room, at 96 DPI.
constexpr int kIndent = 12;
constexpr int kIconSize = 16;
// The drive box's selection field before it is fitted to the box's design height.
constexpr int kComboEdges = 6;
// The drive box's drop-down list: this many rows.
constexpr int kDropRows = 10;

// A small icon of the shell's for path: a drive's, or a folder's open or closed one (the
// attribute alone, nothing need exist). nullptr when the shell has none.
HICON ShellIcon(const std::wstring& path, DWORD attributes, UINT flags) {
  SHFILEINFOW info{};
  if (::SHGetFileInfoW(path.c_str(), attributes, &info, sizeof info,
                       SHGFI_ICON | SHGFI_SMALLICON | flags) == 0) {
    return nullptr;
  }
  return info.hIcon;
}

class Win32FindDir final : public pn::window::FindDirView {
 public:
  Win32FindDir();
  ~Win32FindDir() override;
  Win32FindDir(const Win32FindDir&) = delete;
  Win32FindDir& operator=(const Win32FindDir&) = delete;

  void ShowModal(HWND owner);
  HWND Window() const { return dialog_; }

  // pn::window::FindDirView
  void InsertDrive(int index, const DriveRow& row) override;
  void RemoveDrive(int index) override;
  void SelectDrive(int index) override;
  void ShowFolders(const std::vector<FolderRow>& rows, int current) override;
  bool HasFolderSelection() const override;
  void ClearFolderSelection() override;
  int ShowLabel(const std::string& text) override;
  int Pixels(int designPixels) const override { return ::MulDiv(designPixels, dpi_, 96); }
  void SetOuterWidth(int width) override;
  int OkWidth() const override;
  void MoveOk(int left) override;
  void CenterOnWorkArea() override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK FolderListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
  void Build();
  HWND Control(const wchar_t* kind, const wchar_t* text, DWORD style, const Place& place, int id);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Command(int id, int code);
  void OpenSelectedRow();
  void Close();
  void Measure(MEASUREITEMSTRUCT& item) const;
  void Draw(const DRAWITEMSTRUCT& item) const;
  void FitFolderList();

  HWND dialog_ = nullptr;
  HWND label_ = nullptr;
  HWND folders_ = nullptr;
  HWND drives_ = nullptr;
  HWND ok_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  bool open_ = false;
  // The owner that the open dialog disabled, to enable again when it closes.
  HWND ownerDisabled_ = nullptr;
  HICON openIcon_ = nullptr;
  HICON closedIcon_ = nullptr;
  std::vector<HICON> driveIcons_;  // one per drive entry, nullptr for none of its own
  std::vector<FolderRow> rows_;
  std::unique_ptr<pn::window::FindDirLogic> logic_;
};

Win32FindDir::Win32FindDir() {
  // The shell's icons need COM on this thread; a mode chosen earlier by the program stays.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);

  // A dialog template with no controls: they are made at their pixel places in Build.
  struct alignas(4) Template {
    DLGTEMPLATE dialog;
    WORD menu;
    WORD windowClass;
    wchar_t title[8];
  };
  static_assert(sizeof pn::window::kPickerTitle <= 8);
  Template blank{};
  blank.dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME;
  const std::wstring title = Widen(pn::window::kPickerTitle);
  title.copy(blank.title, title.size());
  logic_ = std::make_unique<pn::window::FindDirLogic>(*this, pn::window::SystemDrives());
  dialog_ = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), &blank.dialog, nullptr,
                                         DialogProc, reinterpret_cast<LPARAM>(this));
  if (dialog_ != nullptr) {
    logic_->Start();
  }
}

Win32FindDir::~Win32FindDir() {
  if (dialog_ != nullptr) {
    ::DestroyWindow(dialog_);
  }
  for (HICON icon : driveIcons_) {
    if (icon != nullptr) {
      ::DestroyIcon(icon);
    }
  }
  for (HICON icon : {openIcon_, closedIcon_}) {
    if (icon != nullptr) {
      ::DestroyIcon(icon);
    }
  }
  if (font_ != nullptr) {
    ::DeleteObject(font_);
  }
}

HWND Win32FindDir::Control(const wchar_t* kind, const wchar_t* text, DWORD style,
                           const Place& place, int id) {
  HWND control = ::CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, Pixels(place.x),
                                   Pixels(place.y), Pixels(place.width), Pixels(place.height),
                                   dialog_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

void Win32FindDir::Build() {
  using namespace pn::window;
  const UINT dpi = ::GetDpiForWindow(dialog_);
  dpi_ = dpi == 0 ? 96 : static_cast<int>(dpi);
  font_ = ::CreateFontW(-Pixels(kFontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, L"Tahoma");
  ::SendMessageW(dialog_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  openIcon_ =
      ShellIcon(L"folder", FILE_ATTRIBUTE_DIRECTORY, SHGFI_USEFILEATTRIBUTES | SHGFI_OPENICON);
  closedIcon_ = ShellIcon(L"folder", FILE_ATTRIBUTE_DIRECTORY, SHGFI_USEFILEATTRIBUTES);

  RECT frame{0, 0, Pixels(kPickerClientWidth), Pixels(kPickerClientHeight)};
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(dialog_, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(dialog_, GWL_EXSTYLE));
  ::AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi_));
  ::SetWindowPos(dialog_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  // Made in the order the focus moves: the folder list, the drive box, OK.
  label_ = Control(L"STATIC", Widen(kPickerDesignLabel).c_str(), SS_LEFT | SS_NOPREFIX,
                   kPickerLabel, kPickerLabelId);
  // Without LBS_NOINTEGRALHEIGHT the list shrinks to whole rows.
  folders_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY |
                                   LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                               Pixels(kPickerFolders.x), Pixels(kPickerFolders.y),
                               Pixels(kPickerFolders.width), Pixels(kPickerFolders.height), dialog_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPickerFoldersId)),
                               ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(folders_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  ::SetWindowSubclass(folders_, FolderListProc, 1, reinterpret_cast<DWORD_PTR>(this));
  // A combo box's height is its closed height and its drop-down list's together.
  const Place dropDown{kPickerDrives.x, kPickerDrives.y, kPickerDrives.width,
                       kPickerDrives.height + kDropRows * kPickerRowHeight};
  drives_ =
      Control(WC_COMBOBOXW, L"",
              WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
              dropDown, kPickerDrivesId);
  // The closed box is its selection field and edges whose size the system decides, and which
  // it settles only once the field has a height: the field is fitted until the box has the
  // design height.
  for (int fit = 0; fit < 3; ++fit) {
    RECT closed{};
    ::GetWindowRect(drives_, &closed);
    const auto off = Pixels(kPickerDrives.height) - (closed.bottom - closed.top);
    if (off == 0) {
      break;
    }
    const auto field = ::SendMessageW(drives_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    ::SendMessageW(drives_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field + off);
  }
  ok_ = Control(L"BUTTON", Widen(kPickerOkCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON, kPickerOk,
                kPickerOkId);
  FitFolderList();
}

void Win32FindDir::Measure(MEASUREITEMSTRUCT& item) const {
  using pn::window::kPickerDrives;
  using pn::window::kPickerRowHeight;
  // The drive box's selection field keeps the box at its design height; rows are full height.
  const bool field = item.CtlID == kPickerDrivesId && item.itemID == static_cast<UINT>(-1);
  item.itemHeight = static_cast<UINT>(field ? Pixels(kPickerDrives.height) - kComboEdges
                                            : Pixels(kPickerRowHeight));
}

void Win32FindDir::Draw(const DRAWITEMSTRUCT& item) const {
  if (item.itemID == static_cast<UINT>(-1)) {
    ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(COLOR_WINDOW));
    return;
  }
  const bool drive = item.CtlID == kPickerDrivesId;
  std::wstring text;
  HICON icon = nullptr;
  int level = 0;
  if (drive) {
    const auto length = ::SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0);
    text.resize(length > 0 ? static_cast<std::size_t>(length) + 1 : 1);
    ::SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(::wcslen(text.c_str()));
    // A drive the shell gives no icon of its own carries the first entry's.
    if (item.itemID < driveIcons_.size()) {
      icon = driveIcons_[item.itemID];
    }
    if (icon == nullptr && !driveIcons_.empty()) {
      icon = driveIcons_.front();
    }
  } else if (item.itemID < rows_.size()) {
    const FolderRow& row = rows_[item.itemID];
    text = Widen(row.text);
    icon = row.open ? openIcon_ : closedIcon_;
    level = row.level;
  }

  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  const int height = item.rcItem.bottom - item.rcItem.top;
  const int iconSize = std::min(Pixels(kIconSize), height);
  int left = item.rcItem.left + Pixels(2) + level * Pixels(kIndent);
  if (icon != nullptr) {
    ::DrawIconEx(item.hDC, left, item.rcItem.top + (height - iconSize) / 2, icon, iconSize,
                 iconSize, 0, nullptr, DI_NORMAL);
  }
  left += iconSize + Pixels(3);
  RECT textRect{left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom};
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  const HGDIOBJ previous = ::SelectObject(item.hDC, font_);
  ::DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  ::SelectObject(item.hDC, previous);
  if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
    ::DrawFocusRect(item.hDC, &item.rcItem);
  }
}

INT_PTR CALLBACK Win32FindDir::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<Win32FindDir*>(lParam);
    ::SetWindowLongPtrW(window, DWLP_USER, lParam);
    self->dialog_ = window;
    self->Build();
    return FALSE;
  }
  auto* self = reinterpret_cast<Win32FindDir*>(::GetWindowLongPtrW(window, DWLP_USER));
  return self == nullptr ? FALSE : self->Handle(message, wParam, lParam);
}

LRESULT CALLBACK Win32FindDir::FolderListProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam, UINT_PTR, DWORD_PTR self) {
  // Enter opens the selected folder: the list asks the dialog for the key, which would
  // otherwise take it for its default button.
  if (message == WM_GETDLGCODE && lParam != 0 &&
      reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN && wParam == VK_RETURN) {
    return DLGC_WANTALLKEYS | ::DefSubclassProc(window, message, wParam, lParam);
  }
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    reinterpret_cast<Win32FindDir*>(self)->OpenSelectedRow();
    return 0;
  }
  if (message == WM_CHAR && wParam == L'\r') {
    return 0;
  }
  if (message == WM_NCDESTROY) {
    ::RemoveWindowSubclass(window, FolderListProc, 1);
  }
  return ::DefSubclassProc(window, message, wParam, lParam);
}

INT_PTR Win32FindDir::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MEASUREITEM:
      Measure(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_DRAWITEM:
      Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_COMMAND:
      Command(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      Close();
      return TRUE;
    case WM_SIZE:
      FitFolderList();
      return FALSE;
    default:
      return FALSE;
  }
}

void Win32FindDir::Command(int id, int code) {
  if (id == kPickerOkId && code == BN_CLICKED) {
    logic_->OKBtnClick();
    Close();
  } else if (id == kPickerFoldersId && code == LBN_DBLCLK) {
    OpenSelectedRow();
  } else if (id == kPickerDrivesId && code == CBN_SELCHANGE) {
    logic_->DriveChosen(static_cast<int>(::SendMessageW(drives_, CB_GETCURSEL, 0, 0)));
  } else if (id == IDOK) {
    // Enter where no button is the default: OK is not, so Enter presses it only when it has
    // the focus, and opens the selected folder in the list.
    if (::GetFocus() == ok_) {
      Command(kPickerOkId, BN_CLICKED);
    } else if (::GetFocus() == folders_) {
      OpenSelectedRow();
    }
  } else if (id == IDCANCEL) {
    Close();
  }
}

void Win32FindDir::OpenSelectedRow() {
  const auto row = ::SendMessageW(folders_, LB_GETCURSEL, 0, 0);
  if (row != LB_ERR) {
    logic_->RowOpened(static_cast<int>(row));
  }
}

void Win32FindDir::Close() {
  if (!open_) {
    return;
  }
  open_ = false;
  logic_->FormClose();
  // The owner comes back before the dialog goes, so that the activation returns to it.
  if (ownerDisabled_ != nullptr) {
    ::EnableWindow(ownerDisabled_, TRUE);
  }
  ::ShowWindow(dialog_, SW_HIDE);
  if (ownerDisabled_ != nullptr) {
    ::SetActiveWindow(ownerDisabled_);
    ownerDisabled_ = nullptr;
  }
}

void Win32FindDir::FitFolderList() {
  using namespace pn::window;
  if (folders_ == nullptr) {
    return;
  }
  // Anchored left, top and right: the list widens with the dialog.
  RECT client{};
  ::GetClientRect(dialog_, &client);
  RECT list{};
  ::GetWindowRect(folders_, &list);
  const int width = client.right - Pixels(kPickerFolders.x) - Pixels(kPickerFoldersRightMargin);
  ::SetWindowPos(folders_, nullptr, 0, 0, width, list.bottom - list.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FindDir::InsertDrive(int index, const DriveRow& row) {
  driveIcons_.insert(driveIcons_.begin() + index, ShellIcon(Widen(row.root), 0, 0));
  ::SendMessageW(drives_, CB_INSERTSTRING, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(Widen(row.text).c_str()));
}

void Win32FindDir::RemoveDrive(int index) {
  if (HICON icon = driveIcons_[static_cast<std::size_t>(index)]; icon != nullptr) {
    ::DestroyIcon(icon);
  }
  driveIcons_.erase(driveIcons_.begin() + index);
  ::SendMessageW(drives_, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void Win32FindDir::SelectDrive(int index) {
  ::SendMessageW(drives_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void Win32FindDir::ShowFolders(const std::vector<FolderRow>& rows, int current) {
  rows_ = rows;
  ::SendMessageW(folders_, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(folders_, LB_RESETCONTENT, 0, 0);
  for (const FolderRow& row : rows_) {
    ::SendMessageW(folders_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(row.text).c_str()));
  }
  ::SendMessageW(folders_, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
  ::SendMessageW(folders_, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(folders_, nullptr, TRUE);
}

bool Win32FindDir::HasFolderSelection() const {
  return ::SendMessageW(folders_, LB_GETCURSEL, 0, 0) != LB_ERR;
}

void Win32FindDir::ClearFolderSelection() {
  ::SendMessageW(folders_, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

int Win32FindDir::ShowLabel(const std::string& text) {
  const std::wstring wide = Widen(text);
  ::SetWindowTextW(label_, wide.c_str());
  SIZE size{};
  const HDC context = ::GetDC(label_);
  const HGDIOBJ previous = ::SelectObject(context, font_);
  ::GetTextExtentPoint32W(context, wide.c_str(), static_cast<int>(wide.size()), &size);
  ::SelectObject(context, previous);
  ::ReleaseDC(label_, context);
  ::SetWindowPos(label_, nullptr, 0, 0, size.cx, Pixels(pn::window::kPickerLabel.height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return size.cx;
}

void Win32FindDir::SetOuterWidth(int width) {
  RECT frame{};
  ::GetWindowRect(dialog_, &frame);
  ::SetWindowPos(dialog_, nullptr, 0, 0, width, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int Win32FindDir::OkWidth() const {
  RECT button{};
  ::GetWindowRect(ok_, &button);
  return button.right - button.left;
}

void Win32FindDir::MoveOk(int left) {
  ::SetWindowPos(ok_, nullptr, left, Pixels(pn::window::kPickerOk.y), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FindDir::CenterOnWorkArea() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!::GetMonitorInfoW(::MonitorFromWindow(dialog_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    return;
  }
  RECT frame{};
  ::GetWindowRect(dialog_, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Measured from the screen's top-left corner, whatever the task bar takes of it.
  const int left =
      monitor.rcMonitor.left + (monitor.rcWork.right - monitor.rcWork.left - width) / 2;
  const int top = monitor.rcMonitor.top + (monitor.rcWork.bottom - monitor.rcWork.top - height) / 2;
  ::SetWindowPos(dialog_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FindDir::ShowModal(HWND owner) {
  if (dialog_ == nullptr) {
    return;
  }
  ::SetWindowLongPtrW(dialog_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  if (owner != nullptr && ::IsWindowEnabled(owner)) {
    ownerDisabled_ = owner;
    ::EnableWindow(owner, FALSE);
  }
  open_ = true;
  if (!logic_->FormActivate()) {
    Close();
  } else {
    ::ShowWindow(dialog_, SW_SHOW);
    ::SetFocus(folders_);
  }
  MSG message{};
  while (open_) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) {
        ::PostQuitMessage(static_cast<int>(message.wParam));
      }
      Close();
      break;
    }
    if (!::IsDialogMessageW(dialog_, &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

// Made at the first Browse and kept for the whole run; never destroyed, since the window
// system's own clean-up at exit comes before that of static objects.
Win32FindDir* picker = nullptr;

}  // namespace

void ShowWin32FolderPicker(HWND owner) {
  if (picker == nullptr) {
    picker = new Win32FindDir;
  }
  picker->ShowModal(owner);
}

HWND Win32FolderPickerWindow() {
  return picker == nullptr ? nullptr : picker->Window();
}
