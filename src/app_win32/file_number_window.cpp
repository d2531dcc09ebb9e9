/*
 * Shows the main window with plain Win32 controls and passes what the user does to
 * FileNumberLogic, which drives the window through the methods towards the end. The constructor
 * works in a fixed order: window, message procedure, controls, layout, position, and the logic
 * last; until logic_ is set, Handle leaves messages to the system. From then on messages go from
 * WindowProc to Handle, and the controls' notifications on to Command. window_ turns null when the
 * window is destroyed, which may be before this object goes.
 */
#include "app_win32/file_number_window.h"

#include <algorithm>
#include <stdexcept>

#if __has_include("app_win32/picker/find_dir_win32.h")
#include "app_win32/picker/find_dir_win32.h"
// Defined only where the picker's header is found; without it ShowFolderPicker does nothing.
#define PN_WIN32_FOLDER_PICKER 1
#endif

namespace pn::app_win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"PrefixNumbersWindow";
// WS_CLIPCHILDREN keeps the window's background from being painted over the controls. There is no
// sizing border or maximise box, so the size stays the one ApplyLayout sets.
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;
constexpr UINT_PTR kStatusTimer = 1;
// The icon resource (prefix_numbers.rc).
constexpr int kIconResource = 1;
// The action list opens with every row in view.
int VisibleActions() {
  // Serves both the list's minimum of visible rows and the height ApplyLayout gives the box, so
  // the two agree.
  return static_cast<int>(window::Actions().size());
}

// One control as data: CreateControls makes it and adds its hint, ApplyLayout places it. The
// layout is pointed to, not owned.
struct ControlRow {
  ControlId id;
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
  const window::ControlLayout* layout;
};

// In creation order, which is also the order Tab walks.
const ControlRow kControls[] = {
    {kFolderLabelId, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, &window::kFolderLabel},
    {kFolderNameId, L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE,
     &window::kFolderName},
    {kBrowseBtnId, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, &window::kBrowseBtn},
    {kActionLabelId, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, &window::kActionLabel},
    {kActionBoxId, L"COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP, 0,
     &window::kActionBox},
    // SS_NOTIFY: a static control is otherwise transparent to the mouse, and its hint never shows.
    {kFileLblId, L"STATIC", SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0, &window::kFileLbl},
    {kPreviewChkId, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0, &window::kPreviewChk},
    {kGoBtnId, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, &window::kGoBtn},
    {kExploreChkId, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0, &window::kExploreChk},
};

void RegisterWindowClass(HINSTANCE instance) {
  static bool registered = false;
  if (registered) {
    return;
  }
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // Takes the messages sent while the window is being created; the constructor puts WindowProc in
  // its place once the window carries the object's pointer.
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A system colour is given in place of a brush as its index plus one.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  windowClass.hIcon = static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  windowClass.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                                        IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                        ::GetSystemMetrics(SM_CYSMICON), 0));
  // A class that exists already will do. After a throw registered is still false, so the next
  // window tries again.
  if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error("The main window's class cannot be registered.");
  }
  registered = true;
}

// A path that cannot be read gives INVALID_FILE_ATTRIBUTES, which has all bits set; the directory
// bit alone would make it look like a folder.
bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// Throws std::runtime_error when the class or the window cannot be made. The size of 100 by 100 is
// provisional, as the DPI is known only once the window exists; ApplyLayout then sets the real
// one. The object's pointer is stored before WindowProc is installed, because WindowProc looks it
// up for each message.
FileNumberWindow::FileNumberWindow(HINSTANCE instance) : instance_(instance) {
  RegisterWindowClass(instance);
  window_ = ::CreateWindowExW(kWindowExStyle, kWindowClass, Widen(window::kWindowTitle).c_str(),
                              kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr,
                              nullptr, instance, nullptr);
  if (window_ == nullptr) {
    throw std::runtime_error("The main window cannot be made.");
  }
  // The window's own icons, at the sizes of its DPI, which other programs (the task bar) ask
  // the window for.
  dpi_ = std::max(::GetDpiForWindow(window_), 1U);
  for (const auto& [size, metric] : {std::pair{ICON_BIG, SM_CXICON}, {ICON_SMALL, SM_CXSMICON}}) {
    // At 144 DPI, one and a half times the base of 96, a 32-pixel icon becomes 48 pixels.
    // LR_SHARED leaves the loaded icons to the system, so nothing here destroys them.
    const int pixels = ::GetSystemMetricsForDpi(metric, dpi_);
    ::SendMessageW(window_, WM_SETICON, size,
                   reinterpret_cast<LPARAM>(::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                                         IMAGE_ICON, pixels, pixels, LR_SHARED)));
  }
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
  // The controls must exist before the layout, which moves them and measures the labels through
  // their handles.
  CreateControls();
  ApplyLayout();
  // Centred on the screen it opens on.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT frame{};
  if (::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor) &&
      ::GetWindowRect(window_, &frame)) {
    // The work area leaves out the task bar. In an area from 0 to 1920 a frame 500 wide gets its
    // left edge at (1920 - 500) / 2 = 710.
    const RECT& area = monitor.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::DragAcceptFiles(window_, TRUE);
  // Made last: from here on Handle passes messages to it, and FormCreate finds all the controls in
  // place.
  logic_ = std::make_unique<window::FileNumberLogic>(*this);
  logic_->FormCreate();
}

// The window goes before the font its controls draw with. DestroyWindow sends its last messages to
// Handle while logic_ still exists, since members are destroyed only after this body. A window
// closed earlier has left window_ null and is skipped.
FileNumberWindow::~FileNumberWindow() {
  if (window_ != nullptr) {
    ::DestroyWindow(window_);
  }
  if (font_ != nullptr) {
    ::DeleteObject(font_);
  }
}

// Makes the controls at a placeholder size, fills the action list and attaches the hints. The menu
// argument of a child window carries its id, which WM_COMMAND later brings back to Command.
void FileNumberWindow::CreateControls() {
  for (const ControlRow& row : kControls) {
    ::CreateWindowExW(row.exStyle, row.className, Widen(row.layout->caption).c_str(),
                      WS_CHILD | WS_VISIBLE | row.style, 0, 0, 10, 10, window_,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), instance_, nullptr);
  }
  const HWND actions = Item(kActionBoxId);
  // The box has no CBS_SORT, so the rows keep the order of Actions().
  for (const window::ActionRow& row : window::Actions()) {
    ::SendMessageW(actions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(row.text).c_str()));
  }
  ::SendMessageW(actions, CB_SETMINVISIBLE, VisibleActions(), 0);
  // The prompt stands in the field until an action is chosen.
  SetWindowTextUtf8(actions, window::kActionBox.caption);
  ::SendMessageW(Item(kPreviewChkId), BM_SETCHECK, BST_CHECKED, 0);
  ::ShowWindow(Item(kExploreChkId), SW_HIDE);

  // Owned by the window and so destroyed with it. TTS_ALWAYSTIP shows hints while the window is
  // inactive too, and TTS_NOPREFIX leaves ampersands in them as they are.
  tooltips_ =
      ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
  // A control is registered even when its hint is empty, because SetHint only changes the text of
  // a tool that was added before.
  for (const ControlRow& row : kControls) {
    AddHint(Item(row.id), row.layout->hint);
  }
  // The mouse over the action box's field is over its edit control.
  COMBOBOXINFO combo{};
  combo.cbSize = sizeof combo;
  if (::GetComboBoxInfo(actions, &combo) && combo.hwndItem != nullptr) {
    AddHint(combo.hwndItem, window::kActionBox.hint);
  }
}

// Sizes and places everything for dpi_, at the start and again when the DPI changes. The controls
// get the new font before the old one is deleted, since a control goes on drawing with the handle
// it was given.
void FileNumberWindow::ApplyLayout() {
  const HFONT old = font_;
  font_ = CreateWindowFont(dpi_);
  for (const ControlRow& row : kControls) {
    const HWND control = Item(row.id);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    const window::Place& place = row.layout->place;
    int height = Scaled(place.height, dpi_);
    if (row.id == kActionBoxId) {
      // A drop-down box's height is its field's and its list's together; the field's is set
      // apart, six pixels of frame around the item.
      ::SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height - 6);
      // Item 0 is a row of the list, whereas -1 above meant the field.
      const auto item = static_cast<int>(::SendMessageW(control, CB_GETITEMHEIGHT, 0, 0));
      // With 10 rows of 15 pixels and a field of 21, the box is 21 + 150 + 2 = 173 pixels high.
      height += VisibleActions() * item + 2;
    }
    int width = Scaled(place.width, dpi_);
    if (row.id == kFolderLabelId || row.id == kActionLabelId) {
      // A label is as wide as its caption, which a font wider than Windows' own Tahoma (the
      // one Wine draws with, say) would otherwise cut.
      width = std::max(width, TextWidth(control, Widen(row.layout->caption)));
    }
    ::SetWindowPos(control, nullptr, Scaled(place.x, dpi_), Scaled(place.y, dpi_), width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::SendMessageW(tooltips_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  ::SendMessageW(tooltips_, TTM_SETMAXTIPWIDTH, 0, Scaled(480, dpi_));
  // Starts as the client area and is widened by the frame around it, so left and top can turn
  // negative; the window's size is the difference of the edges, not right and bottom.
  RECT frame{0, 0, Scaled(window::kClientWidth, dpi_), Scaled(window::kClientHeight, dpi_)};
  ::AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, dpi_);
  ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Where the text is cut depends on the font and the label's width, so it is cut afresh from
  // statusText_, which holds it whole.
  if (!statusText_.empty()) {
    SetWindowTextW(Item(kFileLblId), Elided(Widen(statusText_)).c_str());
  }
  ::InvalidateRect(window_, nullptr, TRUE);
  if (old != nullptr) {
    ::DeleteObject(old);
  }
}

// TTF_IDISHWND makes the control's handle the tool's id. TTF_SUBCLASS lets the tooltip watch the
// control's mouse messages itself, so the message loop need not relay them.
void FileNumberWindow::AddHint(HWND control, const std::string& hint) {
  const std::wstring text = Widen(hint);
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The tool is found by hwnd and uId together, which must be the pair AddHint used. The action
// box's inner edit control is a tool of its own and keeps its hint when the box's changes.
void FileNumberWindow::SetHint(HWND control, const std::string& hint) {
  const std::wstring text = Widen(hint);
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(tooltips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// For the message loop: true means the message has been dealt with and must not be dispatched
// again. IsDialogMessageW moves the focus on Tab and turns Enter and Escape into the commands IDOK
// and IDCANCEL. With the window gone the answer is false.
bool FileNumberWindow::DialogMessage(MSG& msg) {
  return window_ != nullptr && ::IsDialogMessageW(window_, &msg);
}

LRESULT CALLBACK FileNumberWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  auto* self = reinterpret_cast<FileNumberWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) {
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  return self->Handle(message, wParam, lParam);
}

// A case returns when it has dealt with the message in full and breaks when the system's default
// handling should follow.
LRESULT FileNumberWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // A copy, because WM_NCDESTROY clears window_ and the default procedure at the end still needs
  // the handle.
  const HWND window = window_;
  if (logic_ == nullptr) {
    // The controls' notifications while they are made.
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_TIMER:
      // A window timer repeats until it is killed, and this one is to fire once per start. It is
      // killed before the call, so the logic can start it again from there.
      if (wParam == kStatusTimer) {
        ::KillTimer(window_, kStatusTimer);
        logic_->StatusTimerFired();
        return 0;
      }
      break;
    case WM_SETCURSOR:
      // Go stays a pointer during a pass: it is Stop then.
      if (busyCursor_ && reinterpret_cast<HWND>(wParam) != Item(kGoBtnId)) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        // TRUE ends the handling here; the default would put the class's arrow back.
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      // The focus comes back to the control that had it when the window is active again.
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (const HWND focus = ::GetFocus(); focus != nullptr && ::IsChild(window_, focus)) {
          lastFocus_ = focus;
        }
      } else {
        ::SetFocus(lastFocus_ != nullptr && ::IsWindow(lastFocus_) ? lastFocus_
                                                                   : Item(kFolderNameId));
      }
      // The default procedure is left out because it would give the focus to the window itself.
      return 0;
    case WM_DROPFILES:
      TakeDroppedFolder(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_DPICHANGED: {
      // Both words of wParam hold the same DPI.
      dpi_ = HIWORD(wParam);
      // Only the position is taken from the suggested rectangle; ApplyLayout works out the size
      // from the layout at the new DPI.
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyLayout();
      return 0;
    }
    case WM_CLOSE:
      // When the logic says no the window stays, since returning 0 keeps the default procedure
      // from destroying it.
      if (logic_->CloseRequested()) {
        ::DestroyWindow(window_);
      }
      return 0;
    case WM_QUERYENDSESSION:
      if (!logic_->Busy()) {
        return TRUE;
      }
      // The pass runs further down this thread's stack, so it cannot end before this answer:
      // it is told to stop and put its files back, and the window closes once they are. The
      // session waits until then.
      logic_->CloseRequested();
      return FALSE;
    case WM_DESTROY:
      ::KillTimer(window_, kStatusTimer);
      // Ends the thread's message loop only where that was asked for; otherwise the loop outlives
      // the window.
      if (quitOnClose_) {
        ::PostQuitMessage(0);
      }
      break;
    case WM_NCDESTROY:
      // The last message a window gets. From here DialogMessage, CloseWindow and the destructor
      // see that it is gone.
      window_ = nullptr;
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void FileNumberWindow::Command(int id, int code, HWND control) {
  switch (id) {
    case IDOK:
      // Enter presses the button that has the focus; elsewhere it does nothing.
      if (const HWND focus = ::GetFocus();
          (focus == Item(kBrowseBtnId) || focus == Item(kGoBtnId)) && ::IsWindowEnabled(focus)) {
        // Goes through this method again with the button's id, so that Enter takes the same path
        // as a click.
        Command(::GetDlgCtrlID(focus), BN_CLICKED, focus);
      }
      break;
    case IDCANCEL:
      logic_->EscapePressed();
      break;
    case kFolderNameId:
      // An edit control of one line also sends this when its text is set by the program, so
      // SetFolderText leads here too.
      if (code == EN_CHANGE) {
        logic_->FolderNameChange();
      }
      break;
    case kActionBoxId:
      if (code == CBN_SELCHANGE) {
        // The field takes the chosen row's text only after this notification; the logic reads
        // the field, so it is given the text now.
        const auto row = ::SendMessageW(control, CB_GETCURSEL, 0, 0);
        // CB_ERR means that no row is chosen; the field then keeps its text.
        if (row != CB_ERR) {
          const auto length = ::SendMessageW(control, CB_GETLBTEXTLEN, row, 0);
          // One place more than the length, for the null that CB_GETLBTEXT writes; the resize
          // takes it off again. A text of 4 characters needs 5 places. A failed length is negative
          // and counts as 0.
          std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
          ::SendMessageW(control, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(text.data()));
          text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
          ::SetWindowTextW(control, text.c_str());
        }
        logic_->FolderNameChange();
      } else if (code == CBN_EDITCHANGE) {
        // For typing the field already holds the new text when this arrives, so nothing has to be
        // copied.
        logic_->FolderNameChange();
      }
      break;
    case kBrowseBtnId:
      if (code == BN_CLICKED) {
        logic_->BrowseBtnClick();
      }
      break;
    case kGoBtnId:
      if (code == BN_CLICKED) {
        logic_->GoBtnClick();
      }
      break;
    case kExploreChkId:
      if (code == BN_CLICKED) {
        logic_->ExploreChkClick();
      }
      break;
    default:
      break;
  }
}

// Looks at the first dropped item only. The drop handle is released as soon as the path is copied
// out and must not be used after that. Anything but a folder leaves the field as it was.
void FileNumberWindow::TakeDroppedFolder(HDROP drop) {
  // Without a buffer the call returns the length in characters, not counting the null; hence the
  // extra place in the string.
  const UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
  std::wstring path(length + 1, L'\0');
  path.resize(::DragQueryFileW(drop, 0, path.data(), length + 1));
  ::DragFinish(drop);
  if (!path.empty() && IsDirectory(path)) {
    logic_->TakeFolder(Narrow(path));
  }
}

HWND FileNumberWindow::ControlWindow(window::Control control) const {
  switch (control) {
    case window::Control::FolderName:
      return Item(kFolderNameId);
    case window::Control::BrowseBtn:
      return Item(kBrowseBtnId);
    case window::Control::ActionBox:
      return Item(kActionBoxId);
    case window::Control::Preview:
      return Item(kPreviewChkId);
    case window::Control::GoBtn:
      return Item(kGoBtnId);
    case window::Control::ExploreChk:
      return Item(kExploreChkId);
  }
  return nullptr;
}

std::string FileNumberWindow::FolderText() const {
  return WindowText(Item(kFolderNameId));
}

void FileNumberWindow::SetFolderText(const std::string& text) {
  SetWindowTextUtf8(Item(kFolderNameId), text);
}

// Reads the field rather than the list's selection, so typed text counts as well as a chosen row.
std::string FileNumberWindow::ActionText() const {
  return WindowText(Item(kActionBoxId));
}

bool FileNumberWindow::PreviewChecked() const {
  return ::SendMessageW(Item(kPreviewChkId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool FileNumberWindow::ExploreChecked() const {
  return ::SendMessageW(Item(kExploreChkId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The hint is set before the box is shown. SW_SHOWNA shows it without activating it.
void FileNumberWindow::SetExplore(bool visible, const std::string& hint) {
  const HWND explore = Item(kExploreChkId);
  SetHint(explore, hint);
  ::ShowWindow(explore, visible ? SW_SHOWNA : SW_HIDE);
}

void FileNumberWindow::SetEnabled(window::Control control, bool enabled) {
  ::EnableWindow(ControlWindow(control), enabled ? TRUE : FALSE);
}

// UpdateWindow paints the button at once; otherwise the caption would wait until the message loop
// gets to the painting.
void FileNumberWindow::SetGoCaption(const std::string& caption) {
  SetWindowTextUtf8(Item(kGoBtnId), caption);
  ::UpdateWindow(Item(kGoBtnId));
}

// In the action box the focus lies on the inner edit control, so a child of the control counts as
// the control.
bool FileNumberWindow::HasFocus(window::Control control) const {
  const HWND focus = ::GetFocus();
  const HWND item = ControlWindow(control);
  return focus != nullptr && (focus == item || ::IsChild(item, focus));
}

void FileNumberWindow::Focus(window::Control control) {
  ::SetFocus(ControlWindow(control));
}

// WM_SETCURSOR comes when the mouse moves, so a pointer at rest over the window is changed here.
// Later moves are answered in Handle from busyCursor_.
void FileNumberWindow::SetBusyCursor(bool busy) {
  busyCursor_ = busy;
  POINT point{};
  RECT frame{};
  if (::GetCursorPos(&point) && ::GetWindowRect(window_, &frame) && ::PtInRect(&frame, point)) {
    ::SetCursor(::LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
  }
}

void FileNumberWindow::ShowFolderPicker() {
#ifdef PN_WIN32_FOLDER_PICKER
  ShowWin32FolderPicker(window_);
#endif
  // Without the picker State().SelectedFolder stays as it is, and so does the field.
}

int FileNumberWindow::TextWidth(const std::wstring& text) const {
  return TextWidth(Item(kFileLblId), text);
}

// A fresh device context has the system font selected, so the window's font must be put in to get
// the widths the label draws with. The former font goes back before the context is released.
int FileNumberWindow::TextWidth(HWND label, const std::wstring& text) const {
  const HDC dc = ::GetDC(label);
  const HGDIOBJ old = ::SelectObject(dc, font_);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(label, dc);
  return size.cx;
}

// Returns the text as it is when it fits the status label; otherwise searches by halving for the
// largest number of characters to keep around an ellipsis.
std::wstring FileNumberWindow::Elided(const std::wstring& text) const {
  RECT client{};
  ::GetClientRect(Item(kFileLblId), &client);
  const int width = client.right - client.left;
  if (TextWidth(text) <= width) {
    return text;
  }
  // The longest middle cut that fits: kept characters split between the two ends, never inside
  // a surrogate pair.
  const auto shortened = [&text](std::size_t kept) {
    // An odd count gives the head the extra character: with 5 kept, abcdefgh is split 3 and 2 and
    // becomes abc, the ellipsis and gh.
    std::size_t head = (kept + 1) / 2;
    std::size_t tail = kept - head;
    // A half pair at either cut is dropped, so the result can hold a character or two fewer than
    // kept.
    if (head > 0 && IS_HIGH_SURROGATE(text[head - 1])) {
      --head;
    }
    if (tail > 0 && IS_LOW_SURROGATE(text[text.size() - tail])) {
      --tail;
    }
    return text.substr(0, head) + L"\u2026" + text.substr(text.size() - tail);
  };
  std::size_t low = 0;
  std::size_t high = text.size();
  while (low < high) {
    // Rounded up so that the search ends: with low 4 and high 5 the middle is 5, and either branch
    // closes the gap. Rounded down it would be 4, and low = middle would change nothing.
    const std::size_t middle = (low + high + 1) / 2;
    if (TextWidth(shortened(middle)) <= width) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  // When no cut fits, low is still 0 and the ellipsis alone is returned, even in a label too
  // narrow for it.
  return shortened(low);
}

// Keeps the whole text for the next ApplyLayout and gives the label the cut one. Redrawing is off
// while the text is set, and the label is then marked for painting.
void FileNumberWindow::ShowStatus(const std::string& text, bool paintNow, const std::string& hint) {
  statusText_ = text;
  const HWND label = Item(kFileLblId);
  // A static control paints its new text at once; held texts wait for the window's painting.
  ::SendMessageW(label, WM_SETREDRAW, FALSE, 0);
  ::SetWindowTextW(label, Elided(Widen(text)).c_str());
  ::SendMessageW(label, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(label, nullptr, TRUE);
  SetHint(label, hint);
  // Paints now, without waiting for the message loop.
  if (paintNow) {
    ::UpdateWindow(label);
  }
}

// The label has one line, so a text with a line break does not fit. The width is measured as in
// Elided, so true means that ShowStatus shows the text uncut.
bool FileNumberWindow::StatusFits(const std::string& text) const {
  RECT client{};
  ::GetClientRect(Item(kFileLblId), &client);
  return text.find_first_of("\r\n") == std::string::npos &&
         TextWidth(Widen(text)) <= client.right - client.left;
}

// Setting a timer whose id is in use replaces it, so a new start restarts the wait. A delay of
// zero or less becomes one millisecond.
void FileNumberWindow::StartStatusTimer(std::chrono::milliseconds delay) {
  ::SetTimer(window_, kStatusTimer, static_cast<UINT>(std::max<std::int64_t>(delay.count(), 1)),
             nullptr);
}

void FileNumberWindow::StopStatusTimer() {
  ::KillTimer(window_, kStatusTimer);
}

// Destroys the window without asking CloseRequested, unlike WM_CLOSE. The closing messages are
// handled inside DestroyWindow, so window_ is null afterwards and a second call does nothing.
void FileNumberWindow::CloseWindow() {
  if (window_ != nullptr) {
    ::DestroyWindow(window_);
  }
}

}  // namespace pn::app_win32
