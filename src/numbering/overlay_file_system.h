#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace pn {

// The folders of a base file system as they would look after some renames, without touching
// the base: a dry run installs one and runs the real pass against it, and tests use it as the
// driver's stand-in file system. It starts from the base's real listing; every question about
// a file (exists, date modified, content) is answered by the real file its current name stands
// for. Renames follow the base's rules: never onto an existing name, none from a missing file,
// none to a name longer than the system allows, and none in a folder where the base refuses
// every rename (read-only, not writable). Flushing does nothing.
class OverlayFileSystem final : public platform::FileSystem {
 public:
  explicit OverlayFileSystem(platform::FileSystem& base) : base_(base) {}

  bool FileExists(const std::string& path) const override;
  bool FolderExists(const std::string& path) const override;
  platform::ErrorCode ListFolder(const std::string& folder,
                                 std::vector<platform::FolderEntry>& entries) const override;
  std::optional<platform::LocalDateTime> LastWriteTime(const std::string& path) const override;
  platform::ErrorCode OpenForReading(const std::string& path,
                                     std::unique_ptr<platform::ReadableFile>& file) const override;
  platform::ErrorCode RenameNoReplace(const std::string& from, const std::string& to) override;
  platform::ErrorCode FlushFolder(const std::string& folder) override;
  platform::ErrorCode RenameRefusal(const std::string& folder) const override;
  platform::ErrorCode DeleteFile(const std::string& path) override;
  std::string ContentPath(const std::string& path) const override;
  std::optional<platform::FileIdentity> Identity(const std::string& path) const override {
    return FileExists(path) ? base_.Identity(ContentPath(path)) : std::nullopt;
  }
  bool Simulated() const override { return true; }

  // Every rename made so far, (from, to), in order.
  const std::vector<std::pair<std::string, std::string>>& Renames() const { return renames_; }

 private:
  platform::FileSystem& base_;
  // Current path to the base path of the file it stands for, for files that were renamed.
  std::unordered_map<std::string, std::string> moved_;
  // Base paths that no longer hold a file in the overlay.
  std::unordered_set<std::string> vacated_;
  std::vector<std::pair<std::string, std::string>> renames_;
  // The base's answer for each folder asked about so far.
  mutable std::unordered_map<std::string, platform::ErrorCode> refusals_;
};

}  // namespace pn
