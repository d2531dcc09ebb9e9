#include "platform/errors.h"
#include "platform/win32.h"

namespace pn::platform {

const ErrorCode kNotFound = ERROR_FILE_NOT_FOUND;
const ErrorCode kAlreadyExists = ERROR_ALREADY_EXISTS;
// Windows opens no folder as a file: it refuses with "Access is denied".
const ErrorCode kIsAFolder = ERROR_ACCESS_DENIED;
const ErrorCode kNotAFolder = ERROR_DIRECTORY;
const ErrorCode kNameTooLong = ERROR_FILENAME_EXCED_RANGE;
const ErrorCode kAcrossDevices = ERROR_NOT_SAME_DEVICE;
// LockFileEx's answer when another process holds the lock and we would not wait.
const ErrorCode kWouldBlock = ERROR_LOCK_VIOLATION;
const ErrorCode kNoLocks = ERROR_NOT_SUPPORTED;

std::string SystemErrorText(ErrorCode code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    text = win32::Narrow(std::wstring_view(buffer, length));
  }
  if (buffer != nullptr) {
    ::LocalFree(buffer);
  }
  // The system's texts end in a full stop and CR LF, which the messages around them supply.
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last <= 32 || last == 127 || last == '.') {
      text.pop_back();
    } else {
      break;
    }
  }
  if (text.empty()) {
    text = "Unknown error " + std::to_string(code);
  }
  return text;
}

}  // namespace pn::platform
