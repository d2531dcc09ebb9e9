#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <streambuf>

#include "platform/stop_signals.h"
#include "platform/terminal.h"

namespace pn::platform {
namespace {

// Standard output, written with the system's own calls. A pass whose reader stopped reading
// blocks on the full pipe; a stop must still end it, without touching the descriptor's flags,
// which the shell and every program it starts on the same terminal share. So each write waits
// until the descriptor takes some bytes or a stop arrives, and writes no more than a pipe takes
// at once; once a stop was asked for, what is queued is dropped.
class StopAwareOutput final : public std::streambuf {
 public:
  StopAwareOutput() { setp(buffer_, buffer_ + sizeof buffer_); }

 protected:
  int_type overflow(int_type c) override {
    Drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    Drain();
    return 0;
  }

 private:
  // A pipe takes this much at once whenever it reports room.
  static constexpr std::size_t kAtOnce = 4096;

  void Drain() {
    const char* data = pbase();
    std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof buffer_);
    while (size > 0 && !broken_ && StopRequested() == 0) {
      pollfd ready[2] = {{STDOUT_FILENO, POLLOUT, 0}, {StopSignalDescriptor(), POLLIN, 0}};
      if (::poll(ready, ready[1].fd >= 0 ? 2 : 1, -1) < 0) {
        if (errno != EINTR) {
          broken_ = true;
        }
        continue;
      }
      if (ready[0].revents == 0) {
        continue;
      }
      const ssize_t written = ::write(STDOUT_FILENO, data, std::min(size, kAtOnce));
      if (written < 0) {
        // A closed pipe or a full disk: the rest of the output goes nowhere, the command goes on.
        broken_ = errno != EINTR && errno != EAGAIN;
        continue;
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }

  char buffer_[kAtOnce];
  bool broken_ = false;
};

}  // namespace

bool IsTerminal(StandardStream stream) {
  const int descriptor = stream == StandardStream::Input    ? STDIN_FILENO
                         : stream == StandardStream::Output ? STDOUT_FILENO
                                                            : STDERR_FILENO;
  return ::isatty(descriptor) != 0;
}

void PrepareTerminalOutput() {
  // Never destroyed: the library flushes std::cout at exit, after static objects are gone.
  static StopAwareOutput* const output = new StopAwareOutput;
  std::cout.rdbuf(output);
  // On a terminal each text shows as it is written, as stdio's line buffering showed it.
  if (::isatty(STDOUT_FILENO) != 0) {
    std::cout.setf(std::ios::unitbuf);
  }
}

std::string ClearLineSequence() {
  return "\r\x1b[K";
}

}  // namespace pn::platform
