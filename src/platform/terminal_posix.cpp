#include <unistd.h>

#include "platform/terminal.h"

namespace pn::platform {

bool IsTerminal(StandardStream stream) {
  const int descriptor = stream == StandardStream::Input    ? STDIN_FILENO
                         : stream == StandardStream::Output ? STDOUT_FILENO
                                                            : STDERR_FILENO;
  return ::isatty(descriptor) != 0;
}

void PrepareTerminalOutput() {}

std::string ClearLineSequence() {
  return "\r\x1b[K";
}

}  // namespace pn::platform
