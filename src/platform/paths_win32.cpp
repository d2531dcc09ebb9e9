#include <random>

#include "platform/paths.h"
#include "platform/win32.h"

namespace pn::platform {
namespace {

// Where the drive's colon is in path ("C:x.jpg", "C:\Pics"): 1, else npos.
std::size_t DriveColon(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return 1;
  }
  return std::string_view::npos;
}

// Where the folder part of path ends (the index behind it), 0 when there is none. Windows takes
// "/" between folders as well, and paths from elsewhere (a file dialog) may hold it.
std::size_t FolderEnd(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) {
    return separator + 1;
  }
  const std::size_t colon = DriveColon(path);
  return colon == std::string_view::npos ? 0 : colon + 1;
}

// The wide text a call that fills a buffer of a given size returns, growing the buffer as the
// call asks; "" when the call fails.
template <typename Call>
std::wstring Filled(Call call) {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = call(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) {
      return {};
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    // The call answered the size it needs, with room for the terminating NUL.
    buffer.assign(length, L'\0');
  }
}

std::string AbsoluteEnvironmentFolder(const wchar_t* name) {
  const std::wstring value = Filled([name](DWORD size, wchar_t* buffer) {
    return ::GetEnvironmentVariableW(name, buffer, size);
  });
  // Absolute: a drive and a separator, or a network share.
  if ((value.size() >= 3 && value[1] == L':' && value[2] == L'\\') || value.starts_with(L"\\\\")) {
    return win32::Narrow(value);
  }
  return {};
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

ErrorCode MakeTemporaryFolder(std::string_view prefix, std::string& path) {
  const std::wstring folder =
      Filled([](DWORD size, wchar_t* buffer) { return ::GetTempPathW(size, buffer); });
  if (folder.empty()) {
    return static_cast<ErrorCode>(::GetLastError());
  }
  constexpr std::wstring_view kLetters = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  const std::wstring start = folder + win32::Widen(prefix);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring candidate = start;
    for (int i = 0; i < 6; ++i) {
      candidate += kLetters[pick(random)];
    }
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path = win32::Narrow(candidate);
      return 0;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) {
      return static_cast<ErrorCode>(::GetLastError());
    }
  }
  return kAlreadyExists;
}

std::string WorkingFolder() {
  return win32::Narrow(
      Filled([](DWORD size, wchar_t* buffer) { return ::GetCurrentDirectoryW(size, buffer); }));
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) {
    return path;
  }
  const std::wstring wide = win32::Widen(path);
  const std::wstring absolute = Filled([&wide](DWORD size, wchar_t* buffer) {
    return ::GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
  });
  return absolute.empty() ? path : win32::Narrow(absolute);
}

bool NameTooLong(std::string_view name) {
  // NTFS and FAT count a name's length in UTF-16 units.
  return win32::Widen(name).size() > 255;
}

std::string SystemRoot() {
  const std::wstring windows = Filled(
      [](DWORD size, wchar_t* buffer) { return ::GetSystemWindowsDirectoryW(buffer, size); });
  if (windows.size() >= 3 && windows[1] == L':') {
    return win32::Narrow(windows.substr(0, 3));
  }
  return "C:\\";
}

std::string HomeFolder() {
  const std::string profile = AbsoluteEnvironmentFolder(L"USERPROFILE");
  return profile.empty() ? SystemRoot() : profile;
}

std::string_view FolderPart(std::string_view path) {
  return path.substr(0, FolderEnd(path));
}

std::string_view FileNamePart(std::string_view path) {
  return path.substr(FolderEnd(path));
}

std::string StateFolder() {
  std::string base = AbsoluteEnvironmentFolder(L"LOCALAPPDATA");
  if (base.empty()) {
    return {};
  }
  if (base.back() != kPathSeparator) {
    base += kPathSeparator;
  }
  return base.append(kStateFolderName);
}

std::string_view NoStateFolderReason() {
  return "LOCALAPPDATA names no folder";
}

ErrorCode MakeStateFolder() {
  const std::string folder = StateFolder();
  if (folder.empty()) {
    return kNotFound;
  }
  const std::wstring wide = win32::Widen(folder);
  // Each missing level is made in turn. The levels above the user's own folders (the drive, a
  // share) refuse in several ways; only what the last level is afterwards counts.
  DWORD firstFailure = 0;
  for (std::size_t cut = wide.find(L'\\', 3);; cut = wide.find(L'\\', cut + 1)) {
    const std::wstring level = wide.substr(0, cut);
    if (!::CreateDirectoryW(level.c_str(), nullptr)) {
      const DWORD failure = ::GetLastError();
      if (failure != ERROR_ALREADY_EXISTS && firstFailure == 0) {
        firstFailure = failure;
      }
    }
    if (cut == std::wstring::npos) {
      break;
    }
  }
  if (IsFolder(wide)) {
    return 0;
  }
  if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return kNotAFolder;
  }
  return firstFailure != 0 ? static_cast<ErrorCode>(firstFailure) : kNotFound;
}

std::string WithoutTrailingSeparator(std::string_view folder) {
  // "C:" alone is the drive's working folder, not its root.
  if (folder.size() > 1 && (folder.back() == kPathSeparator || folder.back() == '/') &&
      !(folder.size() == 3 && DriveColon(folder) == 1)) {
    folder.remove_suffix(1);
  }
  return std::string(folder);
}

std::string PathFromArgument(std::string_view argument) {
  // Windows takes "/" between folders as well; the engine splits paths at "\" alone.
  std::string path(argument);
  for (char& c : path) {
    if (c == '/') {
      c = kPathSeparator;
    }
  }
  // "C:" and "C:Pics" name a folder by the drive's own working folder, which a path joined
  // from them ("C:\x.jpg") would lose.
  if (DriveColon(path) == 1 && (path.size() == 2 || path[2] != kPathSeparator)) {
    return AbsolutePath(path);
  }
  return path;
}

std::string FolderFromArgument(std::string_view argument) {
  // cmd keeps a backslash before a quote as a quote: "C:\Pics\" arrives as C:\Pics".
  if (argument.size() > 1 && argument.back() == '"') {
    argument.remove_suffix(1);
  }
  std::string folder = PathFromArgument(argument);
  // "C:" is the drive's root, as a pass lists it and as the names joined to it say.
  if (folder.size() == 2 && DriveColon(folder) == 1) {
    return folder + kPathSeparator;
  }
  if (folder.empty() || NativeFileSystem().FolderExists(folder)) {
    return folder;
  }
  // The last name loses its trailing blanks and dots ("set DIR=C:\Pics " in cmd), unless it is
  // all dots: "." and ".." name folders of their own.
  const std::size_t nameStart = FolderEnd(folder);
  const std::string_view name = std::string_view(folder).substr(nameStart);
  if (name.find_first_not_of('.') == std::string_view::npos) {
    return folder;
  }
  const std::size_t kept = name.find_last_not_of(". ");
  folder.resize(nameStart + (kept == std::string_view::npos ? 0 : kept + 1));
  return folder;
}

std::string FolderArgumentProblem(std::string_view argument) {
  const std::size_t quote = argument.find('"');
  if (quote == std::string_view::npos || quote + 1 == argument.size()) {
    return {};
  }
  return "The folder " + std::string(argument) +
         " holds a quote: in cmd a backslash before a closing quote (\"C:\\Pics\\\") keeps the "
         "quote, and what followed it became part of the folder's name. Leave out the last "
         "backslash (\"C:\\Pics\") or double it (\"C:\\Pics\\\\\").";
}

}  // namespace pn::platform
