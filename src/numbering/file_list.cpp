#include "numbering/file_list.h"

#include <cstdio>

#include "numbering/pass_journal.h"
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
    // The running pass's record is the tool's own, never one of the files to number.
    if (entry.isFolder || entry.name == kPassRecordName) {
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
  const int second = when.second - when.second % 2;
  const bool twoDigits = when.month >= 0 && when.month <= 99 && when.day >= 0 && when.day <= 99 &&
                         when.hour >= 0 && when.hour <= 99 && when.minute >= 0 &&
                         when.minute <= 99 && second >= 0 && second <= 99;
  if (!twoDigits) {
    char key[64];
    std::snprintf(key, sizeof key, "%04d%02d%02d%02d%02d%02d", when.year, when.month, when.day,
                  when.hour, when.minute, second);
    return key;
  }
  // Every file of a dated pass gets a key: written digit by digit, as the line above would.
  std::string key(14, '0');
  const auto put = [&key](std::size_t end, int digits, int value) {
    for (int i = 1; i <= digits; ++i) {
      key[end - static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  put(4, 4, when.year);
  put(6, 2, when.month);
  put(8, 2, when.day);
  put(10, 2, when.hour);
  put(12, 2, when.minute);
  put(14, 2, second);
  return key;
}

}  // namespace pn
