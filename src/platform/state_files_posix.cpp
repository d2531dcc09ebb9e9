/*
 * Carries out each step on the state files with direct system calls, leaving it to the caller when
 * data must reach the disk: WriteFile, SyncFile, ReplaceFile and SyncFolder, in that order,
 * replace a file so that a power cut leaves the old or the new one. Locks are flock locks tied to
 * an open descriptor, which the returned lock object owns and closes. The free functions identify
 * folders across different spellings and judge whether the process behind a record still runs.
 * JournalFiles() hands out one shared native object unless a double is installed.
 */
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/msdos_fs.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>

#include "platform/paths.h"
#include "platform/state_files.h"

namespace pn::platform {
namespace {

// File system magic numbers (statfs f_type) whose inode numbers do not survive a remount.
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011bab0;
constexpr long kFuseMagic = 0x65735546;

// fsync works on the file and not just on this descriptor, so opening path afresh also flushes
// what was written through a descriptor closed earlier.
ErrorCode SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  // errno is saved before close, which may overwrite it.
  const ErrorCode failure = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return failure;
}

// Network shares mounted without a lock service answer ENOLCK; some file systems have no flock.
bool NoLocksThere(ErrorCode failure) {
  return failure == ENOLCK || failure == EOPNOTSUPP || failure == ENOTSUP;
}

// A single call may write less than asked, so the loop goes on with the rest: if 60 of 100 bytes
// went out, 40 remain at offset + 60. With positioned false the descriptor's own position is used
// and offset has no effect.
ErrorCode WriteAll(int fd, const char* data, std::size_t size, off_t offset, bool positioned) {
  while (size > 0) {
    const ssize_t written = positioned ? ::pwrite(fd, data, size, offset) : ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return 0;
}

// Takes over a descriptor that is already locked. Closing it gives up the lock, and copying is
// barred because a second owner would close the same number again, perhaps after it was reused for
// another file.
class PosixLock final : public FileLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  ~PosixLock() override { ::close(fd_); }
  PosixLock(const PosixLock&) = delete;
  PosixLock& operator=(const PosixLock&) = delete;

 private:
  int fd_;
};

// Owns its descriptor as PosixLock does, but the file may be unlocked: OpenLocked also returns one
// with kNoLocks, and the methods then work the same way.
class PosixLockedFile final : public LockedFile {
 public:
  explicit PosixLockedFile(int fd) : fd_(fd) {}
  ~PosixLockedFile() override { ::close(fd_); }
  PosixLockedFile(const PosixLockedFile&) = delete;
  PosixLockedFile& operator=(const PosixLockedFile&) = delete;

  // Reads by explicit offset from 0, so each call gives the whole file whatever was read or
  // written before. After an error bytes holds what had arrived until then.
  ErrorCode Read(std::string& bytes) override {
    bytes.clear();
    char buffer[65536];
    off_t offset = 0;
    while (true) {
      const ssize_t got = ::pread(fd_, buffer, sizeof buffer, offset);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        return errno;
      }
      if (got == 0) {
        return 0;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
      offset += got;
    }
  }

  ErrorCode WriteAt(std::uint64_t offset, const std::string& bytes) override {
    const ErrorCode failure =
        WriteAll(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset), true);
    if (failure != 0) {
      return failure;
    }
    return ::fsync(fd_) == 0 ? 0 : errno;
  }

  // A size beyond the present end lengthens the file with zero bytes.
  ErrorCode Resize(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      return errno;
    }
    return ::fsync(fd_) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Sets the FAT hidden attribute of a file on a FAT volume; other file systems have none, and a
// driver that refuses leaves the file as it is.
void HideOnFat(int fd) {
  struct statfs volume;
  // The volume is checked first because the attribute requests below belong to the FAT driver.
  if (::fstatfs(fd, &volume) != 0 || volume.f_type != kMsdosMagic) {
    return;
  }
  // The present attributes are fetched and only the hidden bit is added, so the others stay as
  // they were.
  std::uint32_t attributes = 0;
  if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0) {
    attributes |= ATTR_HIDDEN;
    ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes);
  }
}

class PosixStateFiles final : public StateFiles {
 public:
  ErrorCode MakeFolder() override { return MakeStateFolder(); }

  // The mode counts only when the file is made; an existing one keeps its own. Nothing is forced
  // to disk here, that is SyncFile's part.
  ErrorCode WriteFile(const std::string& path, const std::string& bytes) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
      return errno;
    }
    ErrorCode failure = WriteAll(fd, bytes.data(), bytes.size(), 0, false);
    // close can report a write error that was held back until then, so it counts as a failure, but
    // an earlier error takes precedence.
    if (::close(fd) != 0 && failure == 0) {
      failure = errno;
    }
    return failure;
  }

  ErrorCode SyncFile(const std::string& path) override { return SyncPath(path, O_RDONLY); }

  // The rename is atomic, so a reader finds either the old file or the new one. Both paths must be
  // on the same file system, else it fails with EXDEV.
  ErrorCode ReplaceFile(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  ErrorCode SyncFolder(const std::string& folder) override {
    return SyncPath(folder, O_RDONLY | O_DIRECTORY);
  }

  // Opened without O_CREAT and O_TRUNC: a missing file is an error, and the bytes around the
  // patched range stay.
  ErrorCode Patch(const std::string& path, std::uint64_t offset,
                  const std::string& bytes) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      return errno;
    }
    ErrorCode failure = WriteAll(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset), true);
    if (failure == 0 && ::fsync(fd) != 0) {
      failure = errno;
    }
    ::close(fd);
    return failure;
  }

  ErrorCode ReadFile(const std::string& path, std::string& bytes) const override {
    // Without waiting: a named pipe there has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      return errno;
    }
    // The check is made on the open descriptor, so what was checked is what gets read, even if the
    // name changes hands meanwhile. status starts zeroed, so a failed fstat comes out as ENODEV.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      const ErrorCode failure = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
      ::close(fd);
      return failure;
    }
    bytes.clear();
    char buffer[65536];
    ErrorCode failure = 0;
    while (true) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      // Both an error and the end of the file leave the loop; after an error bytes keeps the part
      // already read.
      if (got < 0) {
        failure = errno;
      }
      if (got <= 0) {
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return failure;
  }

  ErrorCode RemoveFile(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
  }

  // Adds to files without clearing it. Links are not followed and so are left out, as are folders,
  // "." and "..", and an entry that vanishes between readdir and fstatat is skipped.
  ErrorCode ListFiles(const std::string& folder,
                      std::vector<std::pair<std::string, std::int64_t>>& files) const override {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      return errno;
    }
    while (const dirent* entry = ::readdir(dir)) {
      struct stat info;
      if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(info.st_mode)) {
        files.emplace_back(entry->d_name, static_cast<std::int64_t>(info.st_mtim.tv_sec));
      }
    }
    ::closedir(dir);
    return 0;
  }

  // A flock lock belongs to one opening of the file, so a second TryLock on the same path is
  // refused even within this process. The lock file itself stays behind after the lock is
  // released.
  std::unique_ptr<FileLock> TryLock(const std::string& path, ErrorCode& failure) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      failure = errno;
      return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      failure = NoLocksThere(errno) ? kNoLocks : errno;
      ::close(fd);
      return nullptr;
    }
    failure = 0;
    return std::make_unique<PosixLock>(fd);
  }

  std::unique_ptr<LockedFile> OpenLocked(const std::string& path, bool create,
                                         ErrorCode& failure) override {
    // A file removed or replaced between its opening and its lock is no longer the one the
    // name stands for: the lock is then taken again on the file there now.
    for (int attempt = 0; attempt < 16; ++attempt) {
      // O_NOFOLLOW makes a link at path fail instead of locking its target, and O_NONBLOCK keeps
      // the open from waiting on a named pipe.
      const int fd = ::open(
          path.c_str(),
          O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
      if (fd < 0) {
        failure = errno;
        return nullptr;
      }
      struct stat held {};
      if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        failure = S_ISDIR(held.st_mode) ? EISDIR : ENODEV;
        ::close(fd);
        return nullptr;
      }
      ErrorCode unlocked = 0;
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        unlocked = errno;
        // Only a file system without locks lets the attempt go on, with the file unlocked; a lock
        // held elsewhere ends it here.
        if (!NoLocksThere(unlocked)) {
          failure = unlocked;
          ::close(fd);
          return nullptr;
        }
      }
      struct stat named {};
      // If the descriptor holds inode 12 but the name now leads to inode 15, or to nothing, the
      // lock guards a file nobody else will find, so it is dropped and the next attempt opens the
      // name again.
      if (::lstat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
          named.st_ino != held.st_ino) {
        ::close(fd);
        continue;
      }
      // An empty file is taken as newly made; one with contents keeps the attributes it has.
      if (create && held.st_size == 0) {
        HideOnFat(fd);
      }
      failure = unlocked != 0 ? kNoLocks : 0;
      return std::make_unique<PosixLockedFile>(fd);
    }
    // EAGAIN is the same number as EWOULDBLOCK on Linux, so a name that keeps changing looks to
    // the caller like a file held by another.
    failure = EAGAIN;
    return nullptr;
  }

  // Finds an exclusive lock by asking for one that would conflict with it, which also detects a
  // lock this process holds through another descriptor. A lock gained by the test goes with the
  // close.
  ErrorCode TestLock(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      return 0;
    }
    // A shared lock is refused only while someone holds the exclusive one.
    ErrorCode held = 0;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
      held = errno == EWOULDBLOCK ? errno : NoLocksThere(errno) ? kNoLocks : 0;
    }
    ::close(fd);
    return held;
  }
};

// Not owned: a double must live until InstallJournalFiles is called with another pointer or
// nullptr.
StateFiles* installed = nullptr;

// The name in folder that is name, or else the first that differs from it in ASCII case only.
std::string ListedName(const std::string& folder, const std::string& name) {
  // ListedPath passes "" for the root, since its text grows from nothing. A folder that cannot be
  // listed leaves the name as it was given.
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) {
    return name;
  }
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    // An exact match wins even after a case variant was found, because a FUSE volume may hold both
    // "Pics" and "pics" as separate entries.
    if (name == entry->d_name) {
      found = name;
      break;
    }
    if (found.empty() && ::strcasecmp(name.c_str(), entry->d_name) == 0) {
      found = entry->d_name;
    }
  }
  ::closedir(dir);
  return found.empty() ? name : found;
}

// Rebuilds the path from the root, looking each part up in the already corrected parent:
// "/mnt/usb/pics" becomes "/mnt", "/mnt/usb" and then "/mnt/usb/Pics" if the volume lists it so.
// The input must be absolute, as the scan starts behind its first character.
std::string ListedPath(const std::string& resolved) {
  std::string listed;
  std::size_t start = 1;
  while (start <= resolved.size()) {
    // Behind the last separator find gives npos, which min turns into the length; start then
    // passes the end and the loop stops.
    const std::size_t end = std::min(resolved.find('/', start), resolved.size());
    if (end > start) {
      listed += '/' + ListedName(listed, resolved.substr(start, end - start));
    }
    start = end + 1;
  }
  // For "/" no part is found, so the root is put back here.
  return listed.empty() ? "/" : listed;
}

}  // namespace

ErrorCode IdentifyFolder(const std::string& folder, FolderIdentity& identity) {
  char* resolved = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (resolved == nullptr) {
    return errno;
  }
  // realpath allocated this text with malloc, so it is copied and then released with free.
  identity.resolvedPath = resolved;
  ::free(resolved);
  struct stat info;
  if (::stat(identity.resolvedPath.c_str(), &info) != 0) {
    return errno;
  }
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  struct statx born {};
  // statx can succeed without knowing the birth time, hence the look at the returned mask. Seconds
  // and nanoseconds become one number: 2 s and 5 ns give 2000000005.
  identity.birth =
      ::statx(AT_FDCWD, identity.resolvedPath.c_str(), 0, STATX_BTIME, &born) == 0 &&
              (born.stx_mask & STATX_BTIME) != 0
          ? static_cast<std::int64_t>(born.stx_btime.tv_sec) * 1000000000 + born.stx_btime.tv_nsec
          : 0;
  struct statfs volume;
  // When statfs fails the inodes count as stable, and the resolved path then serves as the listed
  // one.
  identity.unstableInodes =
      ::statfs(identity.resolvedPath.c_str(), &volume) == 0 &&
      (volume.f_type == kMsdosMagic || volume.f_type == kExfatMagic || volume.f_type == kFuseMagic);
  identity.listedPath =
      identity.unstableInodes ? ListedPath(identity.resolvedPath) : identity.resolvedPath;
  return 0;
}

RecordOwner ThisProcess() {
  RecordOwner owner;
  // One byte is held back from gethostname and the buffer starts zeroed, so the name ends in a NUL
  // even if it was cut short.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) {
    owner.host = host;
  }
  std::ifstream boot("/proc/sys/kernel/random/boot_id");
  std::getline(boot, owner.boot);
  owner.process = static_cast<std::uint64_t>(::getpid());
  return owner;
}

OwnerState LookAtOwner(const RecordOwner& owner) {
  const RecordOwner self = ThisProcess();
  // The host is compared first, because a boot id or process id tells nothing about another
  // machine.
  if (owner.host != self.host) {
    return OwnerState::OtherHost;
  }
  // The range matters to kill below: 0 would address this process's own group, and a number above
  // INT_MAX could turn negative as a pid_t, which addresses groups as well.
  if (owner.boot != self.boot || owner.process == 0 ||
      owner.process > static_cast<std::uint64_t>(INT_MAX)) {
    return OwnerState::Gone;
  }
  // Signal 0 delivers nothing; kill only checks that the process exists and may be signalled.
  const auto pid = static_cast<pid_t>(owner.process);
  // Another user's process answers EPERM: it lives all the same.
  if (::kill(pid, 0) != 0 && errno != EPERM) {
    return OwnerState::Gone;
  }
  // A process that ended but that its parent has not collected yet runs no pass.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state letter follows the program name in parentheses, and that name may itself hold ") ",
  // so the last match counts: in "812 (a) b) Z 1" it leads to Z. If the line cannot be read there
  // is no match, and the process counts as running.
  const auto end = line.rfind(") ");
  if (end != std::string::npos && end + 2 < line.size() &&
      (line[end + 2] == 'Z' || line[end + 2] == 'X')) {
    return OwnerState::Gone;
  }
  return OwnerState::Running;
}

StateFiles& NativeStateFiles() {
  // Made at the first call and shared from then on; it keeps no state between calls.
  static PosixStateFiles native;
  return native;
}

StateFiles& JournalFiles() {
  return installed != nullptr ? *installed : NativeStateFiles();
}

void InstallJournalFiles(StateFiles* files) {
  installed = files;
}

}  // namespace pn::platform
