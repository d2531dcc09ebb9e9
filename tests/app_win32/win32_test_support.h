#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "app_win32/win32_api.h"

namespace pn::app_win32::test {

// Per-monitor DPI awareness and the common controls, as the program has them from its manifest;
// once per process, before the first window.
void PrepareProcess();

// Delivers this thread's messages, each through dialog (IsDialogMessage) first when it is given,
// for about duration.
void Pump(std::chrono::milliseconds duration, HWND dialog = nullptr);

// A child window's rectangle in its parent's client area.
RECT PlaceInParent(HWND child);

// The text of tooltip's hint for control, owned by owner.
std::string HintOf(HWND tooltips, HWND owner, HWND control);

// Runs action once a top-level window of this thread with windowClass has appeared (within
// about 10 s), from inside whatever modal loop is running then; true when it was found. Keep
// the object alive until the modal loop has ended.
class WhenWindowAppears {
 public:
  WhenWindowAppears(std::wstring windowClass, std::function<void(HWND)> action);
  ~WhenWindowAppears();
  WhenWindowAppears(const WhenWindowAppears&) = delete;
  WhenWindowAppears& operator=(const WhenWindowAppears&) = delete;
  bool Found() const { return found_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD);

  std::wstring windowClass_;
  std::function<void(HWND)> action_;
  UINT_PTR timer_ = 0;
  int ticks_ = 0;
  bool found_ = false;
};

// Presses key on the window that has the focus, as the keyboard would (a posted WM_KEYDOWN and
// WM_KEYUP, delivered by the message loop running then, through its dialog keys).
void PressKey(WPARAM key);

}  // namespace pn::app_win32::test
