#include "numbering/file_list.h"

#include <cstdio>

#include "platform/paths.h"
#include "platform/ui_services.h"
#include "support/process_state.h"

namespace pn {
namespace {

// The key of a file whose time cannot be read (it vanished after the listing): it sorts first,
// and the renaming step then finds the file missing.
constexpr const char* kUnknownDateKey = "00000000000000";

}  // namespace

void LoadFileList(FileList& lines, const std::string& folder) {
  if (folder.empty()) {
    return;
  }
  // A root ("/", "C:\") keeps its separator for the listing; every other folder loses one
  // trailing separator, so each path is folder, separator, name.
  const std::string listed = platform::WithoutTrailingSeparator(folder);
  std::string prefix = listed;
  if (prefix.back() == platform::kPathSeparator) {
    prefix.pop_back();
  }
  platform::Ui().ProcessMessages();

  platform::FileSystem& files = platform::Files();
  std::vector<platform::FolderEntry> entries;
  files.ListFolder(listed, entries);
  const bool keyed = State().KeyDateModified;
  lines.reserve(lines.size() + entries.size());
  for (const platform::FolderEntry& entry : entries) {
    if (entry.isFolder) {
      continue;
    }
    std::string path = prefix;
    path += platform::kPathSeparator;
    path += entry.name;
    if (!keyed) {
      lines.push_back(std::move(path));
      continue;
    }
    const auto when = FileDateModified(path);
    std::string line = when ? DateModifiedKey(*when) : kUnknownDateKey;
    line += " =";
    line += path;
    lines.push_back(std::move(line));
  }
}

void ReloadFileList(FileList& lines, const std::string& folder) {
  lines.clear();
  LoadFileList(lines, folder);
}

std::string LinePath(std::string_view line, bool keyed) {
  if (keyed) {
    const auto separator = line.find('=');
    if (separator != std::string_view::npos) {
      line.remove_prefix(separator + 1);
    }
  }
  return std::string(line);
}

std::optional<platform::LocalDateTime> FileDateModified(const std::string& path) {
  return platform::Files().LastWriteTime(path);
}

std::string DateModifiedKey(const platform::LocalDateTime& when) {
  if (when.year < 0) {
    return "00000101000000";
  }
  if (when.year > 9999) {
    return "99991231235958";
  }
  char key[64];
  std::snprintf(key, sizeof key, "%04d%02d%02d%02d%02d%02d", when.year, when.month, when.day,
                when.hour, when.minute, when.second - when.second % 2);
  return key;
}

}  // namespace pn
