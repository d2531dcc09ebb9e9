#pragma once

namespace pn::platform {

// What stops a running pass: the user's interrupt, a terminate or hang-up signal, or the
// window's close.
inline constexpr int kStopByClose = -1;
// The window's Stop button (or Escape): the pass stops, the window stays.
inline constexpr int kStopByButton = -2;

// On Windows: catches the console's Ctrl+C (SIGINT), Ctrl+Break (SIGBREAK) and its close, log-off
// and shut-down (SIGTERM) the same way, holding a close until the program has ended; a second
// one ends the process at once. PrepareTerminalOutput writes to a pipe from a thread of its own,
// which a stop no longer waits for.
// On POSIX: catches SIGINT, SIGTERM and SIGHUP: the first sets the stop request (a call blocked on
// a full pipe returns at once) and wakes StopSignalDescriptor(), a second ends the process at
// once by the default action. Ignores SIGPIPE, so output to a closed pipe fails instead of ending
// the process. Standard output's flags are left alone: the shell and every program it starts on
// the same terminal share them; PrepareTerminalOutput's writer drops what a stop leaves queued.
// A signal that was ignored when the program started (nohup) stays ignored.
void InstallStopSignals();

// 0 when no stop was asked for; else the signal that asked, kStopByClose or kStopByButton.
int StopRequested();
// Asks the running pass to stop (kStopByClose for the window's close).
void RequestStop(int reason);
// Forgets a stop request (tests; the window after a stopped pass).
void ClearStopRequest();

// A descriptor that becomes readable once a stop signal arrives, for an event loop to watch;
// -1 before InstallStopSignals, and always on Windows.
int StopSignalDescriptor();

// Ends the process by signal's default action, so a calling shell sees it (status 128 + signal;
// STATUS_CONTROL_C_EXIT on Windows). Returns only when signal is not a signal.
void RaiseStopSignal(int signal);

}  // namespace pn::platform
