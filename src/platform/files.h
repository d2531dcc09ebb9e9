#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_codes.h"

namespace pn::platform {

struct FolderEntry {
  std::string name;
  bool isFolder = false;
  // The entry's inode number as the listing gives it (the file index on Windows); 0 where the
  // file system gives none.
  std::uint64_t inode = 0;
  // Hidden from the user's listings: its hidden attribute on Windows, a name that starts with
  // "." elsewhere.
  bool hidden = false;
};

// What tells one file from another inside a folder, whatever its name: the inode number (the
// file index on Windows), and
// the size and last write (nanoseconds since 1970) for file systems that make inode numbers up
// at each mount.
struct FileIdentity {
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;
};

struct LocalDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  bool operator==(const LocalDateTime&) const = default;
};

// What an opened entry is. Pipes, sockets and devices are Other: they open without waiting, but
// nothing should be read from them.
enum class EntryKind { RegularFile, Folder, Other };

// A file opened to read. Its kind, size and last write come from the opened file itself, so they
// cannot change between the look and the read.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  virtual EntryKind Kind() const = 0;
  virtual std::int64_t Size() const = 0;
  // Local date-time of the last write, to the millisecond; nothing when the system cannot tell.
  virtual std::optional<LocalDateTime> LastWrite() const = 0;
  // Reads up to size bytes from offset into buffer. Returns how many were read (fewer only where
  // the file ends), or -1 with the error code in error.
  virtual std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size,
                              ErrorCode& error) = 0;
};

// Everything the engine asks of the file system goes through this interface, so the same
// numbering code runs against the real folder or an in-memory overlay (dry runs, tests).
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when path names an entry that is not itself a folder: a file, or a link whatever it
  // points to (a link to nothing exists too).
  virtual bool FileExists(const std::string& path) const = 0;
  // True when path names a folder or a link to one.
  virtual bool FolderExists(const std::string& path) const = 0;
  // True when anything at all is at path: a file, a folder, a link to either or to nothing.
  // One look where FileExists and FolderExists take two.
  virtual bool EntryExists(const std::string& path) const {
    return FileExists(path) || FolderExists(path);
  }
  // Appends one entry per name in folder (hidden names included, "." and ".." too where the
  // system reports them); sub-folders are not entered. Returns the error code when the folder
  // cannot be listed, with entries unchanged.
  virtual ErrorCode ListFolder(const std::string& folder,
                               std::vector<FolderEntry>& entries) const = 0;
  // Local date-time of the last write, to the millisecond: of the file a link points to, or of
  // the link itself when it points to nothing (on Windows always the link's own, which the one
  // attribute query gives). Nothing when path cannot be queried.
  virtual std::optional<LocalDateTime> LastWriteTime(const std::string& path) const = 0;
  // Renames from to to inside the file system; never replaces an existing entry at to
  // (kAlreadyExists then). The rename is not forced to disk: FlushFolder does that for a whole
  // pass.
  virtual ErrorCode RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // Puts every rename made so far in folder on disk. On Windows where the file system takes a
  // folder's flush (NTFS); where it refuses one (FAT, exFAT) it returns 0, as the system offers
  // no other way.
  virtual ErrorCode FlushFolder(const std::string& folder) = 0;
  // 0 when renames in folder can be tried, else the refusal every one of them would meet there
  // (a read-only file system, a folder the user may not write to).
  virtual ErrorCode RenameRefusal(const std::string& /*folder*/) const { return 0; }
  // How many renames so far had to test the new name first and then rename, because the file
  // system could neither refuse a taken name by itself nor link a second name (FUSE exFAT and
  // NTFS, many SMB shares): between the test and the rename another program could take it.
  virtual std::size_t UnguardedRenames() const { return 0; }
  virtual ErrorCode DeleteFile(const std::string& path) = 0;
  // The path where the bytes of the file now known as path can be read. The real file system
  // answers path itself; an overlay answers the real file that a planned rename stands for.
  virtual std::string ContentPath(const std::string& path) const { return path; }
  // The identity of the entry at path itself (a link is not followed); nothing when there is
  // no entry or the file system cannot tell.
  virtual std::optional<FileIdentity> Identity(const std::string&) const { return std::nullopt; }
  // True for a stand-in that changes nothing on disk (a dry run's overlay): no journal is kept.
  virtual bool Simulated() const { return false; }
  // Opens the file now known as path to read, never waiting (a named pipe without a writer, a
  // device). A folder, pipe, socket or device opens too and says what it is. Returns 0 with file
  // set, or the error code. The default opens ContentPath(path) on the native file system.
  virtual ErrorCode OpenForReading(const std::string& path,
                                   std::unique_ptr<ReadableFile>& file) const;
};

// A file system that passes every call on to another; derived classes override what they
// watch or change (reporting renames, recording calls in tests).
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& base) : base_(base) {}
  bool FileExists(const std::string& path) const override { return base_.FileExists(path); }
  bool FolderExists(const std::string& path) const override { return base_.FolderExists(path); }
  bool EntryExists(const std::string& path) const override { return base_.EntryExists(path); }
  ErrorCode ListFolder(const std::string& folder,
                       std::vector<FolderEntry>& entries) const override {
    return base_.ListFolder(folder, entries);
  }
  std::optional<LocalDateTime> LastWriteTime(const std::string& path) const override {
    return base_.LastWriteTime(path);
  }
  ErrorCode RenameNoReplace(const std::string& from, const std::string& to) override {
    return base_.RenameNoReplace(from, to);
  }
  ErrorCode FlushFolder(const std::string& folder) override { return base_.FlushFolder(folder); }
  ErrorCode RenameRefusal(const std::string& folder) const override {
    return base_.RenameRefusal(folder);
  }
  std::size_t UnguardedRenames() const override { return base_.UnguardedRenames(); }
  ErrorCode DeleteFile(const std::string& path) override { return base_.DeleteFile(path); }
  std::string ContentPath(const std::string& path) const override {
    return base_.ContentPath(path);
  }
  std::optional<FileIdentity> Identity(const std::string& path) const override {
    return base_.Identity(path);
  }
  bool Simulated() const override { return base_.Simulated(); }
  ErrorCode OpenForReading(const std::string& path,
                           std::unique_ptr<ReadableFile>& file) const override {
    return base_.OpenForReading(path, file);
  }

 protected:
  FileSystem& Base() const { return base_; }

 private:
  FileSystem& base_;
};

// The real file system of this machine.
FileSystem& NativeFileSystem();

// The file system the engine works on: the native one unless a front end installed another.
FileSystem& Files();
// Installs fs as the one Files() returns; nullptr puts the native one back. The caller keeps
// ownership and uninstalls it before it is destroyed.
void InstallFileSystem(FileSystem* fs);

// Absolute path of the running program's own file; empty when the system cannot tell.
std::string OwnProgramPath();

#ifndef _WIN32
namespace detail {
// The system calls a rename that never replaces a file is made of; each returns 0, or -1 with
// errno set. Tests put in calls that refuse, to play file systems this machine lacks.
struct RenameCalls {
  int (*renameNoReplace)(const char* from, const char* to);
  int (*link)(const char* from, const char* to);
  int (*unlink)(const char* path);
  // 0 when an entry (a link counts by itself) is at path.
  int (*entryAt)(const char* path);
  int (*rename)(const char* from, const char* to);
};
const RenameCalls& SystemRenameCalls();

// Renames from to to without replacing a file at to: with the system's no-replace rename; where
// the file system refuses that flag, by a hard link under the new name and removing the old
// one; where it refuses hard links too, by testing the new name and renaming (unguarded is then
// set). Returns 0 or the error code.
ErrorCode RenameNoReplaceWith(const RenameCalls& calls, const std::string& from,
                              const std::string& to, bool& unguarded);

// The link fallback alone, exposed so tests reach it on any file system.
ErrorCode RenameByLink(const std::string& from, const std::string& to);
}  // namespace detail
#endif

}  // namespace pn::platform
