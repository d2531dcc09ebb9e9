#include "numbering/pass_journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/ui_services.h"
#include "support/debug_log.h"
#include "support/process_state.h"

namespace pn {
namespace {

constexpr std::string_view kMagic = "prefix-numbers journal";
constexpr std::string_view kVersion = "1";
constexpr std::string_view kRecordEnding = ".journal";
constexpr std::string_view kLockEnding = ".lock";
constexpr std::string_view kTemporaryEnding = ".journal.new";
static_assert(kMagic.size() + 1 + kVersion.size() + 1 == kFinishedMarkOffset);

void Log(const std::string& text) {
  if (State().DebugLogEnabled) {
    DebugLog("FolderJournal: " + text);
  }
}

// FNV-1a, 64 bits: a stable, short file name for a folder path.
std::string PathHash(std::string_view path) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

void Field(std::string& out, std::string_view value) {
  out += value;
  out += '\0';
}

template <typename Number>
void NumberField(std::string& out, Number value) {
  Field(out, std::to_string(value));
}

// Reads NUL-terminated fields off the front of a record.
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : rest_(bytes) {}
  std::optional<std::string_view> Text() {
    const auto end = rest_.find('\0');
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view field = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    return field;
  }
  template <typename Number>
  bool Read(Number& value) {
    const auto text = Text();
    if (!text || text->empty()) {
      return false;
    }
    const auto [end, failure] = std::from_chars(text->data(), text->data() + text->size(), value);
    return failure == std::errc() && end == text->data() + text->size();
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

bool EndsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

}  // namespace

std::string PathInFolder(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() == platform::kPathSeparator) {
    path.pop_back();
  }
  path += platform::kPathSeparator;
  path += name;
  return path;
}

std::string EncodeRecord(const PassRecord& record) {
  std::string out;
  std::size_t size = 128 + record.folder.size();
  for (const auto& stage : record.stages) {
    for (const JournalEntry& entry : stage) {
      size += 48 + entry.oldName.size() + entry.newName.size();
    }
  }
  out.reserve(size);
  Field(out, kMagic);
  Field(out, kVersion);
  Field(out, record.finished ? "D" : "U");
  Field(out, record.folder);
  NumberField(out, record.device);
  NumberField(out, record.inode);
  Field(out, record.unstableInodes ? "size-date" : "inode");
  NumberField(out, record.stages.size());
  for (const auto& stage : record.stages) {
    NumberField(out, stage.size());
    for (const JournalEntry& entry : stage) {
      NumberField(out, entry.identity.inode);
      NumberField(out, entry.identity.size);
      NumberField(out, entry.identity.modified);
      Field(out, entry.oldName);
      Field(out, entry.newName);
    }
  }
  Field(out, "end");
  return out;
}

std::optional<PassRecord> DecodeRecord(std::string_view bytes) {
  FieldReader in(bytes);
  PassRecord record;
  if (in.Text() != kMagic || in.Text() != kVersion) {
    return std::nullopt;
  }
  const auto mark = in.Text();
  if (mark != "D" && mark != "U") {
    return std::nullopt;
  }
  record.finished = mark == "D";
  const auto folder = in.Text();
  if (!folder || !in.Read(record.device) || !in.Read(record.inode)) {
    return std::nullopt;
  }
  record.folder = std::string(*folder);
  const auto kind = in.Text();
  if (kind != "inode" && kind != "size-date") {
    return std::nullopt;
  }
  record.unstableInodes = kind == "size-date";
  std::size_t stages = 0;
  if (!in.Read(stages) || stages > 2) {
    return std::nullopt;
  }
  for (std::size_t s = 0; s < stages; ++s) {
    std::size_t count = 0;
    if (!in.Read(count) || count > bytes.size()) {
      return std::nullopt;
    }
    auto& stage = record.stages.emplace_back();
    stage.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      JournalEntry entry;
      if (!in.Read(entry.identity.inode) || !in.Read(entry.identity.size) ||
          !in.Read(entry.identity.modified)) {
        return std::nullopt;
      }
      const auto oldName = in.Text();
      const auto newName = in.Text();
      if (!oldName || !newName) {
        return std::nullopt;
      }
      entry.oldName = std::string(*oldName);
      entry.newName = std::string(*newName);
      stage.push_back(std::move(entry));
    }
  }
  if (in.Text() != "end" || !in.AtEnd()) {
    return std::nullopt;
  }
  return record;
}

FolderJournal::FolderJournal(const std::string& folder) : folder_(folder) {
  if (const platform::ErrorCode failure = platform::IdentifyFolder(folder, identity_)) {
    reason_ = platform::SystemErrorText(failure);
    return;
  }
  stateFolder_ = platform::StateFolder();
  if (stateFolder_.empty()) {
    reason_ = platform::NoStateFolderReason();
    return;
  }
  platform::StateFiles& files = platform::JournalFiles();
  if (const platform::ErrorCode failure = files.MakeFolder()) {
    reason_ = platform::SystemErrorText(failure);
    return;
  }
  const std::string base = PathInFolder(stateFolder_, PathHash(identity_.resolvedPath));
  recordPath_ = base + std::string(kRecordEnding);
  platform::ErrorCode failure = 0;
  auto lock = files.TryLock(base + std::string(kLockEnding), failure);
  if (lock == nullptr) {
    if (failure == platform::kWouldBlock) {
      throw EPassRefused("Another pass is renaming files in " + platform::Ui().ShownName(folder) +
                         ".");
    }
    reason_ = platform::SystemErrorText(failure);
    return;
  }
  locks_.push_back(std::move(lock));
}

FolderJournal::~FolderJournal() = default;

std::optional<PassRecord> FolderJournal::Load() const {
  if (!reason_.empty()) {
    return std::nullopt;
  }
  std::string bytes;
  if (platform::JournalFiles().ReadFile(recordPath_, bytes) != 0) {
    return std::nullopt;
  }
  auto record = DecodeRecord(bytes);
  // Two folder paths with the same hash: the record is the other folder's.
  if (record && record->folder != identity_.resolvedPath) {
    return std::nullopt;
  }
  return record;
}

std::optional<PassRecord> FolderJournal::LoadMoved() {
  if (!reason_.empty()) {
    return std::nullopt;
  }
  platform::StateFiles& files = platform::JournalFiles();
  std::vector<std::pair<std::string, std::int64_t>> names;
  files.ListFiles(stateFolder_, names);
  // Newest first: when several records claim the folder, the last pass wins.
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& [name, written] : names) {
    const std::string path = PathInFolder(stateFolder_, name);
    if (!EndsWith(name, kRecordEnding) || path == recordPath_) {
      continue;
    }
    std::string bytes;
    if (files.ReadFile(path, bytes) != 0) {
      continue;
    }
    auto record = DecodeRecord(bytes);
    if (!record || record->device != identity_.device || record->inode != identity_.inode) {
      continue;
    }
    const std::string base = path.substr(0, path.size() - kRecordEnding.size());
    platform::ErrorCode failure = 0;
    auto lock = files.TryLock(base + std::string(kLockEnding), failure);
    if (lock == nullptr && failure == platform::kWouldBlock) {
      throw EPassRefused("Another pass is renaming files in " + platform::Ui().ShownName(folder_) +
                         ".");
    }
    if (lock != nullptr) {
      locks_.push_back(std::move(lock));
    }
    recordPath_ = path;
    return record;
  }
  return std::nullopt;
}

void FolderJournal::Fail(const std::string& reason) {
  reason_ = reason;
  Log("cannot keep the journal of " + folder_ + ": " + reason);
}

bool FolderJournal::Store(const PassRecord& record) {
  if (!reason_.empty()) {
    return false;
  }
  platform::StateFiles& files = platform::JournalFiles();
  const std::string temporary = recordPath_.substr(0, recordPath_.size() - kRecordEnding.size()) +
                                std::string(kTemporaryEnding);
  platform::ErrorCode failure = files.WriteFile(temporary, EncodeRecord(record));
  if (failure == 0) {
    failure = files.SyncFile(temporary);
  }
  if (failure == 0) {
    failure = files.ReplaceFile(temporary, recordPath_);
  }
  if (failure == 0) {
    failure = files.SyncFolder(stateFolder_);
  }
  if (failure != 0) {
    files.RemoveFile(temporary);
    // An older stage must not be undone on its own.
    files.RemoveFile(recordPath_);
    files.SyncFolder(stateFolder_);
    Fail(platform::SystemErrorText(failure));
    return false;
  }
  if (!pruned_) {
    pruned_ = true;
    Prune();
  }
  return true;
}

void FolderJournal::Mark(bool finished) {
  if (!reason_.empty()) {
    return;
  }
  platform::StateFiles& files = platform::JournalFiles();
  platform::ErrorCode failure = files.Patch(recordPath_, kFinishedMarkOffset, finished ? "D" : "U");
  if (failure == 0) {
    failure = files.SyncFolder(stateFolder_);
  }
  if (failure != 0) {
    Log("cannot mark " + recordPath_ + ": " + platform::SystemErrorText(failure));
  }
}

void FolderJournal::Remove() {
  if (!reason_.empty()) {
    return;
  }
  platform::StateFiles& files = platform::JournalFiles();
  files.RemoveFile(recordPath_);
  files.SyncFolder(stateFolder_);
}

void FolderJournal::Prune() {
  platform::StateFiles& files = platform::JournalFiles();
  std::vector<std::pair<std::string, std::int64_t>> names;
  files.ListFiles(stateFolder_, names);
  std::vector<std::pair<std::int64_t, std::string>> records;
  for (const auto& [name, written] : names) {
    if (EndsWith(name, kRecordEnding)) {
      records.emplace_back(written, name);
    }
  }
  if (records.size() <= kMaxRecords) {
    return;
  }
  std::sort(records.begin(), records.end());
  const std::string ours(platform::FileNamePart(recordPath_));
  std::size_t excess = records.size() - kMaxRecords;
  for (const auto& [written, name] : records) {
    if (excess == 0) {
      break;
    }
    if (name == ours) {
      continue;
    }
    // A record whose pass is running is left alone.
    const std::string base =
        PathInFolder(stateFolder_, name.substr(0, name.size() - kRecordEnding.size()));
    platform::ErrorCode failure = 0;
    const auto lock = files.TryLock(base + std::string(kLockEnding), failure);
    if (lock == nullptr) {
      continue;
    }
    files.RemoveFile(base + std::string(kRecordEnding));
    files.RemoveFile(base + std::string(kLockEnding));
    --excess;
  }
}

}  // namespace pn
