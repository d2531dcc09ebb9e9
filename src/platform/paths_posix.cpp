/*
 * Builds the folder strings the programs work with from environment values, the account database
 * and path text, and makes temporary folders and the state folder on disk. The splitting functions
 * go by the text alone and return views into the caller's string, which must outlive them.
 * StateFolder() reads the environment anew at each call, and MakeStateFolder() makes that path
 * level by level. Failures come back as errno values or as empty strings.
 */
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/paths.h"

namespace pn::platform {

ErrorCode MakeTemporaryFolder(std::string_view prefix, std::string& path) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) {
    return error.value();
  }
  // mkdtemp replaces the six X in place, so pattern has to be a writable string: "/tmp/pn-XXXXXX"
  // might become "/tmp/pn-a1B2c3".
  std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return errno;
  }
  path = pattern;
  return 0;
}

std::string WorkingFolder() {
  std::error_code error;
  const std::filesystem::path working = std::filesystem::current_path(error);
  return error ? std::string() : working.string();
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // "/a/./b/../c/" becomes "/a/c/". When the working folder cannot be read, path is still tidied
  // but stays relative.
  return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

bool NameTooLong(std::string_view name) {
  return name.size() > NAME_MAX;
}

std::string SystemRoot() {
  return "/";
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return home;
  }
  // The entry lies in storage that a later getpwuid call may overwrite, so pw_dir is copied into
  // the returned string at once.
  if (const passwd* account = ::getpwuid(::getuid());
      account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/') {
    return account->pw_dir;
  }
  return SystemRoot();
}

std::string_view FolderPart(std::string_view path) {
  const auto cut = path.rfind(kPathSeparator);
  // The separator stays with the folder part, so FolderPart and FileNamePart joined give path
  // again: "/a/b.jpg" splits into "/a/" and "b.jpg".
  return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut + 1);
}

std::string_view FileNamePart(std::string_view path) {
  const auto cut = path.rfind(kPathSeparator);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string WithoutTrailingSeparator(std::string_view folder) {
  // The size test keeps "/" whole. Only one separator goes: "/a//" becomes "/a/".
  if (folder.size() > 1 && folder.back() == kPathSeparator) {
    folder.remove_suffix(1);
  }
  return std::string(folder);
}

std::string PathFromArgument(std::string_view argument) {
  return std::string(argument);
}

std::string FolderFromArgument(std::string_view argument) {
  return std::string(argument);
}

std::string FolderArgumentProblem(std::string_view /*argument*/) {
  return {};
}

namespace {

std::string AbsoluteEnvironmentFolder(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') {
    return {};
  }
  return value;
}

}  // namespace

std::string StateFolder() {
  std::string base = AbsoluteEnvironmentFolder("XDG_STATE_HOME");
  if (base.empty()) {
    base = AbsoluteEnvironmentFolder("HOME");
    if (base.empty()) {
      return {};
    }
    // A HOME of "/" gives "/.local/state", without a doubled separator.
    if (base.back() != kPathSeparator) {
      base += kPathSeparator;
    }
    base += ".local/state";
  }
  if (base.back() != kPathSeparator) {
    base += kPathSeparator;
  }
  return base.append(kStateFolderName);
}

std::string_view NoStateFolderReason() {
  return "neither XDG_STATE_HOME nor HOME names a folder";
}

ErrorCode MakeStateFolder() {
  const std::string folder = StateFolder();
  if (folder.empty()) {
    return ENOENT;
  }
  // Each missing level is made in turn; one that appears meanwhile is fine.
  for (std::size_t cut = folder.find(kPathSeparator, 1);;
       cut = folder.find(kPathSeparator, cut + 1)) {
    // The search starts behind the leading "/", so "/home/u/.local" yields "/home", "/home/u" and,
    // once cut is npos, the whole path.
    const std::string level = folder.substr(0, cut);
    if (::mkdir(level.c_str(), 0700) == 0) {
      // A folder just made is on disk only once its parent's entry is: a record written into
      // it before a power cut must still be found after one.
      const std::size_t slash = level.rfind(kPathSeparator);
      // For a level such as "/home" the text before the slash is empty, so the root is named
      // outright.
      const std::string parent =
          slash == 0 ? std::string(1, kPathSeparator) : level.substr(0, slash);
      const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
      }
    } else if (errno != EEXIST) {
      return errno;
    }
    if (cut == std::string::npos) {
      break;
    }
  }
  struct stat info {};
  // mkdir answers EEXIST for a plain file of that name too; only this check tells whether the last
  // level is a folder or a link to one.
  if (::stat(folder.c_str(), &info) != 0) {
    return errno;
  }
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

}  // namespace pn::platform
