/*
 * Opens or creates the file, writes piece by piece until all bytes are out, and closes the handle
 * after a failed write too, returning the first error met.
 */
#include "platform/append.h"
#include "platform/win32.h"

namespace pn::platform {

ErrorCode AppendToFile(const std::string& path, std::string_view bytes) {
  // FILE_APPEND_DATA alone: every write goes to the end, even while another program appends.
  const HANDLE file = ::CreateFileW(win32::SystemPath(path).c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return win32::LastFileError();
  }
  ErrorCode failure = 0;
  std::size_t written = 0;
  while (written < bytes.size()) {
    // WriteFile takes a 32-bit length, so a piece is at most 1 GiB: 2.5 GiB goes out as 1, 1 and
    // 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    DWORD done = 0;
    if (!::WriteFile(file, bytes.data() + written, chunk, &done, nullptr)) {
      failure = static_cast<ErrorCode>(::GetLastError());
      break;
    }
    written += done;
  }
  // The code of a failed write is kept over that of a failed close.
  if (!::CloseHandle(file) && failure == 0) {
    failure = static_cast<ErrorCode>(::GetLastError());
  }
  return failure;
}

}  // namespace pn::platform
