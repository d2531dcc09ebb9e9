#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/stop_signals.h"

namespace pn::platform {
namespace {

volatile sig_atomic_t stopReason = 0;
int notifyPipe[2] = {-1, -1};

void OnStopSignal(int signal) {
  if (stopReason != 0) {
    // The second signal: end now, the way an uncaught signal would.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  stopReason = signal;
  const int saved = errno;
  if (notifyPipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(notifyPipe[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

void InstallStopSignals() {
  if (notifyPipe[0] < 0 && ::pipe2(notifyPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    notifyPipe[0] = notifyPipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a write blocked on a full pipe returns, so the pass sees the request.
  action.sa_flags = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored when the program started stays ignored: nohup ignores the hang-up, a
    // shell the interrupt of a job it put in the background.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal, &action, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
}

int StopRequested() {
  return stopReason;
}

void RequestStop(int reason) {
  if (stopReason == 0) {
    stopReason = reason;
  }
}

void ClearStopRequest() {
  stopReason = 0;
  if (notifyPipe[0] >= 0) {
    char buffer[16];
    while (::read(notifyPipe[0], buffer, sizeof buffer) > 0) {
    }
  }
}

int StopSignalDescriptor() {
  return notifyPipe[0];
}

void RaiseStopSignal(int signal) {
  if (signal <= 0) {
    return;
  }
  ::signal(signal, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal);
}

}  // namespace pn::platform
