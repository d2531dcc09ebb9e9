/*
 * Lets a test drive windows and modal loops from the thread that owns them. PressKey posts keys to
 * the focused window and Pump delivers them. A WhenWindowAppears object sets a thread timer whose
 * ticks also arrive inside a modal loop, and Tick finds the object again through the map in
 * Waiting(), keyed by timer id. The map has no lock, as ticks come on the thread that set the
 * timer.
 */
#include "app_win32/win32_test_support.h"

#include <map>
#include <thread>

namespace pn::app_win32::test {

void PrepareProcess() {
  static const bool prepared = [] {
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES};
    return ::InitCommonControlsEx(&controls) != FALSE;
  }();
  ASSERT_TRUE(prepared);
}

void Pump(std::chrono::milliseconds duration, HWND dialog) {
  const auto end = std::chrono::steady_clock::now() + duration;
  // The queue is emptied at least once, even for a duration of zero.
  do {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (dialog != nullptr && ::IsWindow(dialog) && ::IsDialogMessageW(dialog, &msg)) {
        continue;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

RECT PlaceInParent(HWND child) {
  RECT rect{};
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::string HintOf(HWND tooltips, HWND owner, HWND control) {
  wchar_t buffer[1024] = {};
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = owner;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = buffer;
  ::SendMessageW(tooltips, TTM_GETTEXTW, std::size(buffer), reinterpret_cast<LPARAM>(&tool));
  return Narrow(buffer);
}

namespace {

std::map<UINT_PTR, WhenWindowAppears*>& Waiting() {
  static std::map<UINT_PTR, WhenWindowAppears*> waiting;
  return waiting;
}

}  // namespace

WhenWindowAppears::WhenWindowAppears(std::wstring windowClass, std::function<void(HWND)> action)
    : windowClass_(std::move(windowClass)), action_(std::move(action)) {
  timer_ = ::SetTimer(nullptr, 0, 50, &Tick);
  Waiting()[timer_] = this;
}

WhenWindowAppears::~WhenWindowAppears() {
  if (timer_ != 0) {
    ::KillTimer(nullptr, timer_);
    Waiting().erase(timer_);
  }
}

void CALLBACK WhenWindowAppears::Tick(HWND, UINT, UINT_PTR timer, DWORD) {
  const auto it = Waiting().find(timer);
  if (it == Waiting().end()) {
    ::KillTimer(nullptr, timer);
    return;
  }
  WhenWindowAppears& self = *it->second;
  const HWND found = ::FindWindowW(self.windowClass_.c_str(), nullptr);
  DWORD process = 0;
  // FindWindowW returns a single window of the class, so one of another thread or a hidden one
  // means waiting for the next tick.
  if (found != nullptr && ::GetWindowThreadProcessId(found, &process) == ::GetCurrentThreadId() &&
      ::IsWindowVisible(found)) {
    ::KillTimer(nullptr, timer);
    // Unregistered before action_ runs: the action may pump messages itself, and no further tick
    // may call it again. With timer_ at 0 the destructor has nothing left to undo.
    Waiting().erase(it);
    self.timer_ = 0;
    self.found_ = true;
    self.action_(found);
    return;
  }
  // 200 ticks of 50 ms make the limit of about 10 s.
  if (++self.ticks_ > 200) {
    ::KillTimer(nullptr, timer);
    Waiting().erase(it);
    self.timer_ = 0;
  }
}

void PressKey(WPARAM key) {
  const HWND focus = ::GetFocus();
  ::PostMessageW(focus, WM_KEYDOWN, key, 1);
  ::PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
}

}  // namespace pn::app_win32::test
