/*
 * Shows a modal dialog with its own message loop and answers whether the user confirmed.
 * ShowPreviewDialog builds a PreviewDialog on the stack and calls Run, which creates the window
 * and controls, lays them out and pumps messages until done_ is set. Window messages reach the
 * object through the pointer kept in GWLP_USERDATA; the handlers for buttons and closing just set
 * done_ and renamed_, and Run then destroys the window and returns renamed_. The list fetches its
 * texts through Notify from the caller's vector, so that vector must not change while the dialog
 * is open.
 */
#include "app_win32/preview_dialog.h"

#include <algorithm>
#include <cwchar>

#include "window/preview_texts.h"

namespace pn::app_win32 {
namespace {

// The dialog's client area at 96 DPI.
constexpr int kWidth = 600;
constexpr int kHeight = 420;
constexpr int kMargin = 8;
constexpr int kSummaryHeight = 28;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// Used both to create the window and to compute its frame in Layout; the two must agree or the
// client area comes out the wrong size.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// Good for one Run: done_ and renamed_ are not reset afterwards.
class PreviewDialog {
 public:
  PreviewDialog(const std::string& folder, const std::vector<platform::PreviewRow>& rows)
      : folder_(folder), rows_(rows) {}

  bool Run(HWND owner) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    Register(instance);
    // Passing this lets Procedure find the object from WM_NCCREATE on. The size of 100 by 100 is
    // provisional; Layout sets the real one before the window is shown.
    dialog_ =
        ::CreateWindowExW(kExStyle, kPreviewClass, Widen(window::kPreviewTitle).c_str(), kStyle,
                          CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, owner, nullptr, instance, this);
    // A dialog that cannot be made answers like Cancel, so nothing is confirmed.
    if (dialog_ == nullptr) {
      return false;
    }
    // GetDpiForWindow returns 0 on failure; the floor of 1 keeps dpi_ positive.
    dpi_ = std::max(::GetDpiForWindow(dialog_), 1U);
    CreateControls(instance);
    Layout(owner);
    // An owner that was already disabled is left alone here and at the end, so whoever disabled it
    // keeps control of it.
    const bool ownerWasEnabled = owner != nullptr && ::IsWindowEnabled(owner);
    if (ownerWasEnabled) {
      ::EnableWindow(owner, FALSE);
    }
    ::ShowWindow(dialog_, SW_SHOW);
    ::SetFocus(::GetDlgItem(dialog_, IDOK));
    MSG msg;
    while (!done_) {
      const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
      // 0 is WM_QUIT and -1 an error. Either way done_ was still false, so renamed_ is false too
      // and the answer is the same as for Cancel.
      if (got <= 0) {
        if (got == 0) {
          // For the loop that is waiting for it.
          ::PostQuitMessage(static_cast<int>(msg.wParam));
        }
        break;
      }
      if (!::IsDialogMessageW(dialog_, &msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
    // The owner is enabled before the dialog goes, so that it, not another program, becomes
    // the active window.
    if (ownerWasEnabled) {
      ::EnableWindow(owner, TRUE);
    }
    ::DestroyWindow(dialog_);
    // Deleted after the window, because the controls use this font until they are destroyed.
    if (font_ != nullptr) {
      ::DeleteObject(font_);
    }
    return renamed_;
  }

 private:
  static void Register(HINSTANCE instance) {
    // The window class stays registered for the life of the process, so later dialogs skip this;
    // registering the same name again would fail.
    static bool registered = false;
    if (registered) {
      return;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour stands in for a brush here only when 1 is added to its index.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kPreviewClass;
    ::RegisterClassExW(&windowClass);
    registered = true;
  }

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Null for messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO; those go to
    // DefWindowProcW.
    auto* self = reinterpret_cast<PreviewDialog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
      switch (message) {
        case WM_COMMAND:
          self->Command(LOWORD(wParam));
          return 0;
        // Not passed on, because DefWindowProcW would destroy the window at once. Run must first
        // enable the owner again.
        case WM_CLOSE:
          self->done_ = true;
          return 0;
        case WM_NOTIFY:
          return self->Notify(reinterpret_cast<NMHDR*>(lParam));
        // Just the suggested position is taken. Layout works out the size from the new dpi_, and
        // its null owner keeps the dialog where it was moved.
        case WM_DPICHANGED: {
          self->dpi_ = HIWORD(wParam);
          const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
          ::SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          self->Layout(nullptr);
          return 0;
        }
        default:
          break;
      }
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  // IsDialogMessageW in Run turns Enter and Escape into these same commands, so keys and clicks
  // end up here alike. Other identifiers are ignored.
  void Command(int id) {
    if (id == IDOK) {
      // Enter on Cancel is Cancel; anywhere else it is Rename, the default button.
      renamed_ = ::GetFocus() != ::GetDlgItem(dialog_, IDCANCEL);
      done_ = true;
    } else if (id == IDCANCEL) {
      renamed_ = false;
      done_ = true;
    }
  }

  // The list holds no texts of its own (LVS_OWNERDATA) and asks for a cell's text here when it
  // needs it. Column 0 is the name before, 1 the name after, 2 the note.
  LRESULT Notify(NMHDR* header) {
    if (header->idFrom != kPreviewListId || header->code != LVN_GETDISPINFOW) {
      return 0;
    }
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
    LVITEMW& item = info->item;
    // Requests for something other than text, without a usable buffer or for a row outside rows_
    // are left unanswered.
    if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0 ||
        item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= rows_.size()) {
      return 0;
    }
    const platform::PreviewRow& row = rows_[static_cast<std::size_t>(item.iItem)];
    const std::wstring text = Widen(item.iSubItem == 0   ? row.before
                                    : item.iSubItem == 1 ? row.after
                                                         : window::PreviewNote(row.marks));
    // Longer texts are cut to fit with their terminator: a buffer of 260 characters takes at most
    // 259 of text.
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(item.cchTextMax) - 1);
    std::wmemcpy(item.pszText, text.c_str(), length);
    item.pszText[length] = L'\0';
    return 0;
  }

  void CreateControls(HINSTANCE instance) {
    const auto make = [this, instance](DWORD exStyle, const wchar_t* className,
                                       const std::string& text, DWORD style, int id) {
      return ::CreateWindowExW(
          exStyle, className, Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10,
          dialog_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    // Rows whose name stays the same are listed too but not counted: 10 rows with 2 unchanged give
    // 8.
    std::size_t renamed = 0;
    for (const platform::PreviewRow& row : rows_) {
      renamed += row.before != row.after ? 1 : 0;
    }
    // SS_NOPREFIX keeps an ampersand in the folder's name visible instead of turning it into an
    // underline.
    make(0, L"STATIC", window::PreviewSummary(folder_, rows_.size(), renamed),
         SS_LEFT | SS_NOPREFIX, kPreviewSummaryId);
    const HWND list =
        make(WS_EX_CLIENTEDGE, WC_LISTVIEWW, "",
             LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_SINGLESEL | WS_TABSTOP,
             kPreviewListId);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_GRIDLINES);
    const char* const columns[] = {window::kPreviewBeforeColumn, window::kPreviewAfterColumn,
                                   window::kPreviewNoteColumn};
    for (int column = 0; column < 3; ++column) {
      const std::wstring title = Widen(columns[column]);
      LVCOLUMNW header{};
      header.mask = LVCF_TEXT | LVCF_SUBITEM | LVCF_WIDTH;
      header.pszText = const_cast<wchar_t*>(title.c_str());
      header.iSubItem = column;
      // Provisional, like the controls' sizes above; Layout sets the widths for the current DPI.
      header.cx = 100;
      ::SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&header));
    }
    ::SendMessageW(list, LVM_SETITEMCOUNT, rows_.size(), LVSICF_NOINVALIDATEALL);
    make(0, L"BUTTON", window::kPreviewRenameBtn, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK);
    make(0, L"BUTTON", window::kPreviewCancelBtn, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
  }

  // Places the controls for dpi_; centred over owner when one is given.
  void Layout(HWND owner) {
    const auto scaled = [this](int pixels) { return Scaled(pixels, dpi_); };
    // The old font is deleted at the end of Layout, once the children have been given the new one.
    // It is null at the first call.
    const HFONT old = font_;
    font_ = CreateWindowFont(dpi_);
    for (HWND child = ::GetWindow(dialog_, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
      ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    const int width = scaled(kWidth);
    const int height = scaled(kHeight);
    const int margin = scaled(kMargin);
    const int buttonWidth = scaled(kButtonWidth);
    const int buttonHeight = scaled(kButtonHeight);
    const int listTop = margin + scaled(kSummaryHeight);
    // The list fills what is left between summary and buttons. At 96 DPI listTop is 8 + 28 = 36,
    // buttonTop 420 - 8 - 25 = 387, and the list 387 - 8 - 36 = 343 high.
    const int buttonTop = height - margin - buttonHeight;
    const auto place = [this](int id, int x, int y, int w, int h) {
      ::SetWindowPos(::GetDlgItem(dialog_, id), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(kPreviewSummaryId, margin, margin, width - 2 * margin, scaled(kSummaryHeight) - 4);
    place(kPreviewListId, margin, listTop, width - 2 * margin, buttonTop - margin - listTop);
    place(IDCANCEL, width - margin - buttonWidth, buttonTop, buttonWidth, buttonHeight);
    // Half a margin separates the buttons: at 96 DPI this one starts at 600 - 166 + 4 = 438 and
    // ends at 513, and Cancel starts at 517.
    place(IDOK, width - 2 * (margin + buttonWidth) + margin / 2, buttonTop, buttonWidth,
          buttonHeight);
    const HWND list = ::GetDlgItem(dialog_, kPreviewListId);
    const int nameWidth = scaled(220);
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, nameWidth);
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, nameWidth);
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, 2, LVSCW_AUTOSIZE_USEHEADER);

    // Starts as the client area and is grown by caption and borders, so left and top usually turn
    // negative; the differences below give the outer size.
    RECT frame{0, 0, width, height};
    ::AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, dpi_);
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int x = 0;
    int y = 0;
    RECT over{};
    if (owner != nullptr && ::GetWindowRect(owner, &over)) {
      x = over.left + (over.right - over.left - frameWidth) / 2;
      y = over.top + (over.bottom - over.top - frameHeight) / 2;
      // Kept on the owner's screen.
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      if (::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& area = monitor.rcWork;
        // std::clamp needs a lower bound no greater than the upper. With a work area from 0 to 500
        // and a frame 616 wide, the upper bound would be -116; std::max lifts it to 0, so the left
        // edge stays visible.
        x = std::clamp(
            x, static_cast<int>(area.left),
            std::max(static_cast<int>(area.left), static_cast<int>(area.right) - frameWidth));
        y = std::clamp(
            y, static_cast<int>(area.top),
            std::max(static_cast<int>(area.top), static_cast<int>(area.bottom) - frameHeight));
      }
    } else {
      // Without an owner x and y are ignored and the dialog keeps its place, as after a DPI
      // change.
      flags |= SWP_NOMOVE;
    }
    ::SetWindowPos(dialog_, nullptr, x, y, frameWidth, frameHeight, flags);
    if (old != nullptr) {
      ::DeleteObject(old);
    }
  }

  // References, not copies: the caller's folder and rows must outlive this object.
  const std::string& folder_;
  const std::vector<platform::PreviewRow>& rows_;
  HWND dialog_ = nullptr;
  HFONT font_ = nullptr;
  UINT dpi_ = 96;
  bool done_ = false;
  bool renamed_ = false;
};

}  // namespace

bool ShowPreviewDialog(HWND owner, const std::string& folder,
                       const std::vector<platform::PreviewRow>& rows) {
  PreviewDialog dialog(folder, rows);
  return dialog.Run(owner);
}

}  // namespace pn::app_win32
