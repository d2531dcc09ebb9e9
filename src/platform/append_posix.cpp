/*
 * Appends through one descriptor in a loop, because write may take fewer bytes than it was given;
 * a failed step returns its own errno.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/append.h"

namespace pn::platform {

ErrorCode AppendToFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    return errno;
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      // close may overwrite errno, so the code of the failed write is kept first.
      const ErrorCode code = errno;
      ::close(fd);
      return code;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    return errno;
  }
  return 0;
}

}  // namespace pn::platform
