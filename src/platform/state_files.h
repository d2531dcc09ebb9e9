#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace pn::platform {

// Where a folder is, whatever path names it.
struct FolderIdentity {
  // Absolute, with links and "." and ".." resolved.
  std::string resolvedPath;
  // resolvedPath with each part spelled as its parent lists it: on FAT and exFAT another
  // spelling of a name (another case) reaches the same folder, and through FUSE each spelling
  // is a file of its own to the system, whose locks then never meet. Elsewhere resolvedPath.
  std::string listedPath;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // FAT and exFAT (also through FUSE) number inodes afresh at each mount, so files there are
  // known by size and date instead.
  bool unstableInodes = false;
  // When the folder was made (nanoseconds since 1970; Linux: statx's birth time, Windows: the
  // creation time); 0 where the file system does not keep it. ext4 hands a removed folder's
  // inode to the next folder made, which only this tells apart.
  std::int64_t birth = 0;
};

// Fills identity for folder. Returns the error code when the folder cannot be resolved or
// queried.
ErrorCode IdentifyFolder(const std::string& folder, FolderIdentity& identity);

// An exclusive lock on a file, held until the object is destroyed; the system drops it when the
// process dies, however it dies.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// A file held under the system's lock (flock; on Windows a handle that lets no other write it),
// read and written through that hold, since Windows lets no other handle write it meanwhile.
class LockedFile : public FileLock {
 public:
  virtual ErrorCode Read(std::string& bytes) = 0;
  // Writes bytes at offset and puts the file on disk.
  virtual ErrorCode WriteAt(std::uint64_t offset, const std::string& bytes) = 0;
  // Cuts the file to size and puts it on disk.
  virtual ErrorCode Resize(std::uint64_t size) = 0;
};

// The files the programs keep in the state folder (the journal of passes). Each call is one step
// on disk, so a test double sees their order and can fail any one of them.
class StateFiles {
 public:
  virtual ~StateFiles() = default;
  // Makes StateFolder() (mode 0700) where it is missing.
  virtual ErrorCode MakeFolder() = 0;
  // Creates or empties path (mode 0600) and writes bytes into it.
  virtual ErrorCode WriteFile(const std::string& path, const std::string& bytes) = 0;
  // Puts the contents of path on disk.
  virtual ErrorCode SyncFile(const std::string& path) = 0;
  // Renames from to to, replacing the file at to.
  virtual ErrorCode ReplaceFile(const std::string& from, const std::string& to) = 0;
  // Puts the folder's entries (creations, renames, removals) on disk.
  virtual ErrorCode SyncFolder(const std::string& folder) = 0;
  // Overwrites bytes at offset in the existing file path, in place, and puts them on disk.
  virtual ErrorCode Patch(const std::string& path, std::uint64_t offset,
                          const std::string& bytes) = 0;
  // Reads the whole of path. Never waits and never reads what is no regular file (a named pipe,
  // a device): kIsAFolder for a folder, another code for the rest.
  virtual ErrorCode ReadFile(const std::string& path, std::string& bytes) const = 0;
  virtual ErrorCode RemoveFile(const std::string& path) = 0;
  // The names of the files in folder with their last write (seconds since 1970).
  virtual ErrorCode ListFiles(const std::string& folder,
                              std::vector<std::pair<std::string, std::int64_t>>& files) const = 0;
  // Takes the exclusive lock of path (made when missing) without waiting. Returns nullptr with
  // failure set when another process holds it (kWouldBlock), the file system gives no locks
  // (kNoLocks) or the file cannot be made.
  virtual std::unique_ptr<FileLock> TryLock(const std::string& path, ErrorCode& failure) = 0;
  // Opens path (made when missing and create is set, hidden: the FAT attribute where the driver
  // takes it) and takes its lock without waiting. Returns nullptr with failure set: kWouldBlock
  // when another process holds it, kNotFound when it is missing and not to be made, another
  // code when it cannot be opened for writing or is no regular file. Where the file system
  // gives no lock on it, the file comes back opened but not locked, with failure kNoLocks.
  // Never waits on a named pipe, and never holds a file that was removed or replaced while it
  // was being locked.
  virtual std::unique_ptr<LockedFile> OpenLocked(const std::string& path, bool create,
                                                 ErrorCode& failure) = 0;
  // kWouldBlock when another process holds the lock of path, kNoLocks when the file system
  // gives no lock on it, else 0 (also when there is no such file). Makes nothing and keeps no
  // lock.
  virtual ErrorCode TestLock(const std::string& path) = 0;
};

// Who wrote a record: where the file system gives no lock, these tell whether its pass may
// still run.
struct RecordOwner {
  // The machine's name.
  std::string host;
  // What changes at each start of the machine (Linux: its boot id; Windows: the time it
  // started, in seconds since 1970).
  std::string boot;
  // The process id; 0 for a record that names no owner.
  std::uint64_t process = 0;
  bool operator==(const RecordOwner&) const = default;
};

// This process on this machine and boot.
RecordOwner ThisProcess();

// What the owner of a record found without a lock is now.
enum class OwnerState {
  Running,    // this machine, this boot, and the process lives (this one counts)
  Gone,       // this machine, but another boot, or the process has ended
  OtherHost,  // another machine: whether it still runs cannot be told from here
};
OwnerState LookAtOwner(const RecordOwner& owner);

StateFiles& NativeStateFiles();
// The state files in use: the native ones unless a test installed a double.
StateFiles& JournalFiles();
// nullptr puts the native ones back; the caller keeps ownership.
void InstallJournalFiles(StateFiles* files);

}  // namespace pn::platform
