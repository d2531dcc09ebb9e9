/*
 * Answers the engine's file questions with POSIX and Linux calls, through one shared object that
 * NativeFileSystem hands out. Failures travel as errno values, and 0 means success. Opening a path
 * yields a reader that owns the descriptor and keeps the kind, size and last write taken at that
 * moment. A rename goes through a table of function pointers and steps down from the system's
 * no-replace rename to a hard link, then to a test followed by a plain rename; the shared object
 * counts the successes of that last sort.
 */
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace pn::platform {
namespace {

// tm counts years from 1900 and months from 0, so tm_year 125 and tm_mon 0 become 2025 and 1.
// Milliseconds are cut, not rounded: 987654321 ns gives 987.
std::optional<LocalDateTime> LocalTimeOf(const struct timespec& when) {
  struct tm local;
  if (::localtime_r(&when.tv_sec, &local) == nullptr) {
    return std::nullopt;
  }
  return LocalDateTime{local.tm_year + 1900,
                       local.tm_mon + 1,
                       local.tm_mday,
                       local.tm_hour,
                       local.tm_min,
                       local.tm_sec,
                       static_cast<int>(when.tv_nsec / 1000000)};
}

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) {
    return EntryKind::RegularFile;
  }
  return S_ISDIR(mode) ? EntryKind::Folder : EntryKind::Other;
}

// Size keeps its opening value while ReadAt asks the system afresh, so a file that grows or
// shrinks afterwards can yield more or fewer bytes than Size says.
class PosixReadableFile final : public ReadableFile {
 public:
  // descriptor may be -1 for an entry that cannot be opened at all (a socket): its facts stand,
  // reads fail.
  PosixReadableFile(int descriptor, const struct stat& info)
      : descriptor_(descriptor),
        kind_(KindOf(info.st_mode)),
        size_(static_cast<std::int64_t>(info.st_size)),
        lastWrite_(LocalTimeOf(info.st_mtim)) {}
  ~PosixReadableFile() override {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  // A copy would close the same descriptor a second time, perhaps after the system had given its
  // number to another file.
  PosixReadableFile(const PosixReadableFile&) = delete;
  PosixReadableFile& operator=(const PosixReadableFile&) = delete;

  EntryKind Kind() const override { return kind_; }
  std::int64_t Size() const override { return size_; }
  std::optional<LocalDateTime> LastWrite() const override { return lastWrite_; }

  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size,
                      ErrorCode& error) override {
    // Refusing all but regular files here keeps a pipe or device from being read, and catches the
    // -1 descriptor of a socket.
    if (descriptor_ < 0 || kind_ != EntryKind::RegularFile) {
      error = EBADF;
      return -1;
    }
    if (offset < 0) {
      error = EINVAL;
      return -1;
    }
    std::size_t done = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (done < size) {
      // pread may return less than asked, so the loop goes on from there: with offset 10 and size
      // 100, a first read of 60 bytes leads to one for 40 bytes at offset 70.
      const ssize_t got = ::pread(descriptor_, bytes + done, size - done,
                                  static_cast<off_t>(offset) + static_cast<off_t>(done));
      if (got < 0) {
        if (errno == EINTR) {
          continue;
        }
        error = errno;
        return -1;
      }
      if (got == 0) {
        break;
      }
      done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
  }

 private:
  int descriptor_;
  EntryKind kind_;
  std::int64_t size_;
  std::optional<LocalDateTime> lastWrite_;
};

class PosixFileSystem final : public FileSystem {
 public:
  // lstat looks at the link itself, so a link to a folder makes both this and FolderExists true.
  bool FileExists(const std::string& path) const override {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
  }

  bool FolderExists(const std::string& path) const override {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  bool EntryExists(const std::string& path) const override {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
  }

  ErrorCode ListFolder(const std::string& folder,
                       std::vector<FolderEntry>& entries) const override {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
      return errno;
    }
    // This descriptor belongs to dir and is closed with it by closedir.
    const int dirFd = ::dirfd(dir);
    while (true) {
      // readdir returns null both at the end and on failure; errno tells them apart, so it is
      // cleared before each call, also wiping what a failed fstatat left.
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        break;
      }
      FolderEntry item{entry->d_name, false, entry->d_ino, entry->d_name[0] == '.'};
      if (entry->d_type == DT_DIR) {
        item.isFolder = true;
      } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
        // Some file systems leave the type open; a link counts as what it points to.
        struct stat info;
        // Flag 0 follows links; a link to nothing makes the call fail and stays listed as a
        // non-folder.
        item.isFolder = ::fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
      }
      entries.push_back(std::move(item));
    }
    // Taken before closedir, which may change errno; 0 here means the listing reached its end.
    const ErrorCode failure = errno;
    ::closedir(dir);
    return failure;
  }

  std::optional<LocalDateTime> LastWriteTime(const std::string& path) const override {
    struct stat info;
    // stat fails on a link to nothing, and lstat then gives the link's own time.
    if (::stat(path.c_str(), &info) != 0 && ::lstat(path.c_str(), &info) != 0) {
      return std::nullopt;
    }
    return LocalTimeOf(info.st_mtim);
  }

  // The base class default calls NativeFileSystem().OpenForReading, which lands here; without this
  // override it would call itself without end.
  ErrorCode OpenForReading(const std::string& path,
                           std::unique_ptr<ReadableFile>& file) const override {
    // O_NONBLOCK: a named pipe without a writer, or a device, must not hold the caller up.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    if (descriptor < 0) {
      // Kept before lstat can overwrite errno, so the caller learns why the open failed.
      const ErrorCode failure = errno;
      // A socket cannot be opened at all; it is still an entry that is not a regular file.
      if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        file = std::make_unique<PosixReadableFile>(-1, info);
        return 0;
      }
      return failure;
    }
    if (::fstat(descriptor, &info) != 0) {
      const ErrorCode failure = errno;
      ::close(descriptor);
      return failure;
    }
    file = std::make_unique<PosixReadableFile>(descriptor, info);
    return 0;
  }

  ErrorCode RenameNoReplace(const std::string& from, const std::string& to) override {
    bool unguarded = false;
    const ErrorCode failure =
        detail::RenameNoReplaceWith(detail::SystemRenameCalls(), from, to, unguarded);
    if (unguarded) {
      ++unguardedRenames_;
    }
    return failure;
  }

  ErrorCode RenameRefusal(const std::string& folder) const override {
    // Renaming a file changes its folder, which needs write and search permission there.
    const char* path = folder.empty() ? "." : folder.c_str();
    // AT_EACCESS tests the effective user and group, which the rename itself is judged by, instead
    // of the real ones.
    return ::faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
  }

  std::size_t UnguardedRenames() const override { return unguardedRenames_; }

  ErrorCode FlushFolder(const std::string& folder) override {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      return errno;
    }
    ErrorCode failure = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return failure;
  }

  ErrorCode DeleteFile(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
  }

  std::optional<FileIdentity> Identity(const std::string& path) const override {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
      return std::nullopt;
    }
    // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
    return FileIdentity{
        static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
  }

 private:
  std::size_t unguardedRenames_ = 0;
};

// A file system without RENAME_NOREPLACE (some network and FUSE ones) refuses the flag itself.
bool RefusesNoReplace(ErrorCode failure) {
  return failure == EINVAL || failure == ENOSYS || failure == ENOTSUP;
}

// FUSE exFAT and NTFS answer a hard link with EPERM; other file systems without links say so.
bool RefusesLinks(ErrorCode failure) {
  return failure == EPERM || failure == ENOSYS || failure == ENOTSUP;
}

}  // namespace

FileSystem& NativeFileSystem() {
  static PosixFileSystem native;
  return native;
}

std::string OwnProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no terminating zero and cuts a long path silently, so a result that fills the
  // buffer counts as unknown.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) {
    return {};
  }
  return std::string(buffer, static_cast<size_t>(length));
}

namespace detail {

const RenameCalls& SystemRenameCalls() {
  static const RenameCalls calls{
      [](const char* from, const char* to) {
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
      },
      ::link,
      ::unlink,
      [](const char* path) {
        struct stat info;
        return ::lstat(path, &info);
      },
      ::rename,
  };
  return calls;
}

namespace {

ErrorCode RenameByLinkWith(const RenameCalls& calls, const std::string& from,
                           const std::string& to) {
  // link() never replaces an existing name, which is the guarantee we need.
  if (calls.link(from.c_str(), to.c_str()) != 0) {
    return errno;
  }
  // For a moment the file has both names. If the old one cannot be removed, the new one is taken
  // away again, and the first error is the one reported.
  if (calls.unlink(from.c_str()) != 0) {
    const ErrorCode failure = errno;
    calls.unlink(to.c_str());
    return failure;
  }
  return 0;
}

}  // namespace

// Callers set unguarded to false beforehand: it is written only when the last step, test and plain
// rename, succeeds.
ErrorCode RenameNoReplaceWith(const RenameCalls& calls, const std::string& from,
                              const std::string& to, bool& unguarded) {
  if (calls.renameNoReplace(from.c_str(), to.c_str()) == 0) {
    return 0;
  }
  ErrorCode failure = errno;
  // A taken name ends here with EEXIST; the fallbacks are for a refused flag, not for a refused
  // rename.
  if (!RefusesNoReplace(failure)) {
    return failure;
  }
  failure = RenameByLinkWith(calls, from, to);
  // Success passes through here too, since 0 is not among the refusals.
  if (!RefusesLinks(failure)) {
    return failure;
  }
  // Nothing left that refuses a taken name by itself: test it, then rename.
  if (calls.entryAt(to.c_str()) == 0) {
    return EEXIST;
  }
  // Only ENOENT shows that the name is free. After another error, such as EACCES, an entry might
  // be there, and the plain rename below would replace it.
  if (errno != ENOENT) {
    return errno;
  }
  if (calls.rename(from.c_str(), to.c_str()) != 0) {
    return errno;
  }
  unguarded = true;
  return 0;
}

ErrorCode RenameByLink(const std::string& from, const std::string& to) {
  return RenameByLinkWith(SystemRenameCalls(), from, to);
}

}  // namespace detail
}  // namespace pn::platform
