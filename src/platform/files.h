#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pn::platform {

// The system's error code of a failed call (errno on POSIX, GetLastError on Windows); 0 is success.
using ErrorCode = int;

struct FolderEntry {
  std::string name;
  bool isFolder = false;
};

struct LocalDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Everything the engine asks of the file system goes through this interface, so the same
// numbering code runs against the real folder or an in-memory overlay (dry runs, tests).
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when path names an existing entry that is not a folder.
  virtual bool FileExists(const std::string& path) const = 0;
  virtual bool FolderExists(const std::string& path) const = 0;
  // Appends one entry per name in folder (hidden names included, "." and ".." too where the
  // system reports them); sub-folders are not entered. Returns the error code when the folder
  // cannot be listed, with entries unchanged.
  virtual ErrorCode ListFolder(const std::string& folder,
                               std::vector<FolderEntry>& entries) const = 0;
  // Local date-time of the last write, to the millisecond; nothing when path cannot be queried.
  virtual std::optional<LocalDateTime> LastWriteTime(const std::string& path) const = 0;
  // Renames from to to inside the file system; never replaces an existing entry at to (EEXIST
  // then). The rename is not forced to disk: FlushFolder does that for a whole pass.
  virtual ErrorCode RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // Puts every rename made so far in folder on disk.
  virtual ErrorCode FlushFolder(const std::string& folder) = 0;
  virtual ErrorCode DeleteFile(const std::string& path) = 0;
  // The path where the bytes of the file now known as path can be read. The real file system
  // answers path itself; an overlay answers the real file that a planned rename stands for.
  virtual std::string ContentPath(const std::string& path) const { return path; }
};

// A file system that passes every call on to another; derived classes override what they
// watch or change (reporting renames, recording calls in tests).
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& base) : base_(base) {}
  bool FileExists(const std::string& path) const override { return base_.FileExists(path); }
  bool FolderExists(const std::string& path) const override { return base_.FolderExists(path); }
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
  ErrorCode DeleteFile(const std::string& path) override { return base_.DeleteFile(path); }
  std::string ContentPath(const std::string& path) const override {
    return base_.ContentPath(path);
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

namespace detail {
// The fallback rename for file systems that refuse RENAME_NOREPLACE: a hard link under the new
// name, then the old name removed. Exposed so tests reach it on any file system.
ErrorCode RenameByLink(const std::string& from, const std::string& to);
}  // namespace detail

}  // namespace pn::platform
