/*
 * Answers file system calls as if planned renames and deletions had happened, while the real
 * folder keeps its names. moved_ maps a planned path to the real file behind it, and vacated_
 * holds real paths that no longer count as present. Lookups try moved_ first, then vacated_, then
 * the base, so a vacated name can be taken again by another file. RenameNoReplace and DeleteFile
 * update both.
 */
#include "numbering/overlay_file_system.h"

#include "platform/paths.h"

namespace pn {
namespace {

// Whether path names an entry directly inside folder (given without a trailing separator).
bool IsInFolder(std::string_view path, std::string_view folder) {
  return platform::WithoutTrailingSeparator(platform::FolderPart(path)) == folder;
}

}  // namespace

bool OverlayFileSystem::FileExists(const std::string& path) const {
  if (const auto it = moved_.find(path); it != moved_.end()) {
    return base_.FileExists(it->second);
  }
  return vacated_.count(path) == 0 && base_.FileExists(path);
}

bool OverlayFileSystem::FolderExists(const std::string& path) const {
  return base_.FolderExists(path);
}

platform::ErrorCode OverlayFileSystem::ListFolder(
    const std::string& folder, std::vector<platform::FolderEntry>& entries) const {
  // A separate vector leaves entries untouched when the base fails.
  std::vector<platform::FolderEntry> listed;
  const platform::ErrorCode failure = base_.ListFolder(folder, listed);
  if (failure != 0) {
    return failure;
  }
  const std::string parent = platform::WithoutTrailingSeparator(folder);
  // A root keeps its own separator ("/", "C:\").
  const std::string prefix =
      parent.back() == platform::kPathSeparator ? parent : parent + platform::kPathSeparator;
  for (platform::FolderEntry& entry : listed) {
    const std::string path = prefix + entry.name;
    // Names in moved_ are skipped here because the loop below adds them; listing both would show a
    // name twice.
    if (!entry.isFolder && (vacated_.count(path) != 0 || moved_.count(path) != 0)) {
      continue;
    }
    entries.push_back(std::move(entry));
  }
  for (const auto& [path, real] : moved_) {
    if (IsInFolder(path, parent)) {
      entries.push_back({std::string(platform::FileNamePart(path)), false});
    }
  }
  return 0;
}

std::optional<platform::LocalDateTime> OverlayFileSystem::LastWriteTime(
    const std::string& path) const {
  if (!FileExists(path)) {
    return std::nullopt;
  }
  return base_.LastWriteTime(ContentPath(path));
}

platform::ErrorCode OverlayFileSystem::OpenForReading(
    const std::string& path, std::unique_ptr<platform::ReadableFile>& file) const {
  // A planned rename reads the bytes of the real file it stands for; a name it vacated is gone.
  if (!FileExists(path)) {
    return FolderExists(path) ? base_.OpenForReading(path, file) : platform::kNotFound;
  }
  return base_.OpenForReading(ContentPath(path), file);
}

platform::ErrorCode OverlayFileSystem::RenameNoReplace(const std::string& from,
                                                       const std::string& to) {
  if (!FileExists(from)) {
    return platform::kNotFound;
  }
  if (platform::NameTooLong(platform::FileNamePart(to))) {
    return platform::kNameTooLong;
  }
  if (const platform::ErrorCode refusal = RenameRefusal(std::string(platform::FolderPart(to)));
      refusal != 0) {
    return refusal;
  }
  // Tested against the planned state: a name vacated earlier is free, and renaming a file to its
  // own name is refused.
  if (FileExists(to) || FolderExists(to)) {
    return platform::kAlreadyExists;
  }
  // Must be read before the erase below, which drops the link to the real file.
  const std::string real = ContentPath(from);
  if (moved_.erase(from) == 0) {
    vacated_.insert(from);
  }
  // A file back at its real name needs no entry: a to t gives moved_[t] = a with a vacated; t to a
  // then clears both.
  if (to == real) {
    vacated_.erase(to);
  } else {
    moved_[to] = real;
  }
  renames_.emplace_back(from, to);
  return 0;
}

platform::ErrorCode OverlayFileSystem::FlushFolder(const std::string&) {
  return 0;
}

platform::ErrorCode OverlayFileSystem::RenameRefusal(const std::string& folder) const {
  const auto known = refusals_.find(folder);
  if (known != refusals_.end()) {
    return known->second;
  }
  // The base is asked once per folder; later calls get the same answer, success included.
  return refusals_.emplace(folder, base_.RenameRefusal(folder)).first->second;
}

platform::ErrorCode OverlayFileSystem::DeleteFile(const std::string& path) {
  if (!FileExists(path)) {
    return platform::kNotFound;
  }
  // For a planned name the real path is already in vacated_ and stays there, so the file does not
  // reappear under its old name.
  if (moved_.erase(path) == 0) {
    vacated_.insert(path);
  }
  return 0;
}

std::string OverlayFileSystem::ContentPath(const std::string& path) const {
  const auto it = moved_.find(path);
  return it != moved_.end() ? it->second : path;
}

}  // namespace pn
