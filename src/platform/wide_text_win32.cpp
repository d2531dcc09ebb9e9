#include "platform/win32.h"

namespace pn::platform::win32 {

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

ErrorCode LastFileError() {
  const DWORD failure = ::GetLastError();
  return failure == ERROR_PATH_NOT_FOUND ? kNotFound : static_cast<ErrorCode>(failure);
}

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// A path the system takes without its clean-up: "\\?\C:\x", and a device's "\\.\COM1".
bool HasSystemPrefix(std::wstring_view path) {
  return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
         (path[2] == L'?' || path[2] == L'.') && IsSeparator(path[3]);
}

// The folder as the system's own clean-up makes it full ("/" to "\\", "." and ".." gone, a
// relative one in the working folder), in the "\\?\" form.
std::wstring FullPrefixed(const std::wstring& folder) {
  const DWORD size = ::GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    return folder;
  }
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(folder.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) {
    return folder;
  }
  full.resize(length);
  if (HasSystemPrefix(full)) {
    return full;
  }
  if (full.starts_with(L"\\\\")) {
    return L"\\\\?\\UNC" + full.substr(1);
  }
  return L"\\\\?\\" + full;
}

}  // namespace

bool IsAbsolute(std::wstring_view path) {
  return (path.size() >= 3 && path[1] == L':' && IsSeparator(path[2])) ||
         (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]));
}

std::wstring SystemPath(std::string_view path) {
  std::wstring wide = Widen(path);
  if (wide.empty() || HasSystemPrefix(wide)) {
    return wide;
  }
  // The system's clean-up drops a name's trailing dots and blanks and reads "nul.txt" or "aux"
  // as a device, so it sees only the folder part; the name follows as the listing gave it.
  std::size_t nameStart = wide.find_last_of(L"\\/");
  if (nameStart == std::wstring::npos) {
    nameStart = wide.size() >= 2 && wide[1] == L':' ? 2 : 0;
  } else {
    ++nameStart;
  }
  const std::wstring_view name = std::wstring_view(wide).substr(nameStart);
  if (name.empty() || name == L"." || name == L"..") {
    return FullPrefixed(wide);
  }
  std::wstring folder = wide.substr(0, nameStart);
  if (folder.empty()) {
    folder = L".\\";
  }
  // A pass names every file of one folder in turn: an absolute folder is made full once. A
  // relative one follows the working folder, which may change between calls.
  thread_local std::wstring lastFolder;
  thread_local std::wstring lastFull;
  if (IsAbsolute(folder) && folder == lastFolder) {
    return std::wstring(lastFull).append(name);
  }
  std::wstring full = FullPrefixed(folder);
  // "C:" alone becomes the drive's working folder, without a separator behind it.
  if (!IsSeparator(full.back())) {
    full += L'\\';
  }
  if (IsAbsolute(folder)) {
    lastFolder = folder;
    lastFull = full;
  }
  return full.append(name);
}

}  // namespace pn::platform::win32
