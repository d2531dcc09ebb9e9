#include <signal.h>

#include <atomic>
#include <cstdio>
#include <iostream>

#include "platform/stop_signals.h"
#include "platform/win32.h"

namespace pn::platform {
namespace {

// Set from the console's handler thread, read by the pass between files.
std::atomic<int> stopReason{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  int reason = 0;
  switch (event) {
    case CTRL_C_EVENT:
      reason = SIGINT;
      break;
    case CTRL_BREAK_EVENT:
      reason = SIGBREAK;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      reason = SIGTERM;
      break;
    default:
      return FALSE;
  }
  int none = 0;
  if (!stopReason.compare_exchange_strong(none, reason)) {
    // The second request ends the process at once, as on POSIX: nothing more is run or written
    // (the system's own handler would run the program's exit and could wait on its output). The
    // lock goes with the process; the next pass puts the files back.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  }
  if (reason == SIGTERM) {
    // The system ends the process as soon as this handler returns from a close, log-off or
    // shut-down: hold it here while the pass puts its files back and the program exits
    // (Windows allows a few seconds).
    ::Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

void InstallStopSignals() {
  // Windows has no signal for a reader that went away: a write to a closed pipe fails by itself.
  // Output to a pipe never holds a stopping pass up: PrepareTerminalOutput gives it a thread.
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int StopRequested() {
  return stopReason.load();
}

void RequestStop(int reason) {
  int none = 0;
  stopReason.compare_exchange_strong(none, reason);
}

void ClearStopRequest() {
  stopReason.store(0);
}

int StopSignalDescriptor() {
  return -1;
}

void RaiseStopSignal(int signal) {
  if (signal <= 0) {
    return;
  }
  // What a console program stopped by Ctrl+C ends with, so a calling script stops too.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace pn::platform
