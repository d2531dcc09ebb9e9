#include "numbering/pass_session.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

#include "numbering/overlay_file_system.h"
#include "numbering/put_back.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "support/debug_log.h"
#include "support/process_state.h"

namespace pn {
namespace {

void Log(const std::string& text) {
  if (State().DebugLogEnabled) {
    DebugLog(text);
  }
}

std::string FilesText(int count, const char* one, const char* many) {
  return count == 1 ? std::string("1 ") + one : std::to_string(count) + " " + many;
}

std::string LeftText(const std::vector<std::string>& left) {
  std::string text;
  for (const std::string& line : left) {
    text += "\r\n";
    text += line;
  }
  return text;
}

class SilentLabel final : public platform::StatusLabel {
 public:
  void SetText(const std::string&) override {}
};

struct UndoOutcome {
  PutBackResult result;
  std::string finalText;
};

// Asked with the number of files to rename; false renames nothing.
using UndoConfirm = std::function<bool(int files)>;

UndoOutcome Undo(const std::string& folder, platform::StatusLabel& label,
                 const UndoConfirm& confirm) {
  FolderJournal journal(folder);
  const std::string nothing = "Nothing to undo in " + platform::Ui().ShownName(folder) + ".";
  if (!journal.Reason().empty()) {
    throw EPassRefused(nothing);
  }
  std::optional<PassRecord> record = journal.Load();
  if (!record) {
    record = journal.LoadMoved();
  }
  if (!record) {
    throw EPassRefused(nothing);
  }
  if (!AnyRecordedFileIn(*record, folder)) {
    throw EPassRefused("The last pass recorded for " + platform::Ui().ShownName(folder) +
                       " was in another folder.");
  }
  // A pass refused at its first rename, or undone by hand since, left nothing to give back. An
  // undo killed after its last rename left its record unfinished: it goes through, and ends.
  const int files = FilesPutBackWouldMove(*record, folder);
  if (files == 0 && record->finished) {
    throw EPassRefused(nothing);
  }
  UndoOutcome outcome;
  outcome.result.restored = files;
  if (confirm && files > 0 && !confirm(files)) {
    return outcome;
  }
  const bool simulated = platform::Files().Simulated();
  if (!simulated) {
    // Killed from here on, the next run finishes the undo as a recovery.
    journal.Mark(false);
  }
  outcome.result = PutBack(
      *record, folder, [&label](std::size_t position, std::size_t total, const std::string& path) {
        platform::Ui().ProcessMessages();
        label.SetText(std::to_string(position) + "/" + std::to_string(total) + " Undoing " +
                      platform::Ui().ShownName(std::string(platform::FileNamePart(path))) + "...");
      });
  platform::Files().FlushFolder(folder);
  if (!simulated) {
    journal.Remove();
  }
  outcome.finalText = "Finished.";
  const int left = static_cast<int>(outcome.result.left.size());
  if (left > 0) {
    outcome.finalText += " " + FilesText(left, "file had changed since and kept its name.",
                                         "files had changed since and kept their names.");
  }
  label.SetText(outcome.finalText);
  return outcome;
}

}  // namespace

void ThrowWhenStopRequested() {
  if (const int reason = platform::StopRequested()) {
    throw EPassStopped("Stopped.", reason);
  }
}

PassSession::PassSession(const std::string& folder)
    : folder_(folder),
      journal_(std::make_unique<FolderJournal>(folder)),
      simulated_(platform::Files().Simulated()) {
  reason_ = journal_->Reason();
  const platform::FolderIdentity& identity = journal_->Folder();
  record_.folder = identity.resolvedPath;
  record_.device = identity.device;
  record_.inode = identity.inode;
  record_.unstableInodes = identity.unstableInodes;

  const std::optional<PassRecord> interrupted = journal_->Load();
  if (!interrupted || interrupted->finished) {
    return;
  }
  if (!AnyRecordedFileIn(*interrupted, folder)) {
    Log("RunNumberingPass: the unfinished record of " + folder + " is another folder's");
    return;
  }
  const PutBackResult result = PutBack(*interrupted, folder);
  platform::Files().FlushFolder(folder);
  // Renames the system refused may succeed later (a card made writable again): the record
  // stays for the next pass to try again.
  const bool again = result.refused > 0;
  if (!simulated_ && !again) {
    journal_->Remove();
  }
  const std::string text =
      "The last pass in " + platform::Ui().ShownName(folder) + " was interrupted: " +
      FilesText(result.restored, "file got its name back.", "files got their names back.");
  Log("RunNumberingPass: " + text);
  if (!result.left.empty()) {
    throw EPutBackIncomplete(
        text + LeftText(result.left) +
        (again ? "\r\nIts record is kept: the next pass on the folder tries again." : ""));
  }
  platform::Ui().ShowMessage(text);
}

PassSession::~PassSession() = default;

void PassSession::BeginStage(const std::vector<PassRenamer::PlannedMove>& plan) {
  std::vector<JournalEntry> stage;
  platform::FileSystem& files = platform::Files();
  // Inode numbers come from one listing of the folder, unless the listing's numbers are not
  // the ones a file's own query gives (some layered file systems) or do not last. The listing
  // is kept sorted by name, a file found by halving: a map of it would cost twice the memory
  // while the record of the stage is made.
  std::vector<platform::FolderEntry> listed;
  const auto inodeOf = [&listed](std::string_view name) -> std::optional<std::uint64_t> {
    const auto it = std::lower_bound(
        listed.begin(), listed.end(), name,
        [](const platform::FolderEntry& entry, std::string_view key) { return entry.name < key; });
    if (it == listed.end() || it->name != name) {
      return std::nullopt;
    }
    return it->inode;
  };
  bool useListing = !simulated_ && !record_.unstableInodes;
  stage.reserve(plan.size());
  for (const PassRenamer::PlannedMove& move : plan) {
    if (move.newPath == move.path) {
      continue;
    }
    if (stage.empty() && useListing) {
      const std::string parent =
          platform::WithoutTrailingSeparator(platform::FolderPart(move.path));
      files.ListFolder(parent, listed);
      // The first of two entries of one name counts, as it always has.
      std::stable_sort(listed.begin(), listed.end(),
                       [](const platform::FolderEntry& a, const platform::FolderEntry& b) {
                         return a.name < b.name;
                       });
      const auto sample = files.Identity(move.path);
      const auto inode = inodeOf(platform::FileNamePart(move.path));
      useListing = sample && inode && *inode == sample->inode;
    }
    JournalEntry entry;
    entry.oldName = std::string(platform::FileNamePart(move.path));
    entry.newName = std::string(platform::FileNamePart(move.newPath));
    const auto inode = useListing ? inodeOf(entry.oldName) : std::nullopt;
    if (inode) {
      entry.identity.inode = *inode;
    } else if (const auto identity = files.Identity(move.path)) {
      entry.identity = *identity;
    }
    stage.push_back(std::move(entry));
  }
  stage.shrink_to_fit();
  listed = {};
  if (stage.empty()) {
    return;
  }
  if (record_.unstableInodes) {
    // Files of one size and date would be taken for each other by a put-back; their contents
    // tell them apart. Only they are read.
    std::vector<std::size_t> bySizeAndDate(stage.size());
    std::iota(bySizeAndDate.begin(), bySizeAndDate.end(), 0);
    const auto key = [&stage](std::size_t i) {
      return std::pair(stage[i].identity.size, stage[i].identity.modified);
    };
    std::sort(bySizeAndDate.begin(), bySizeAndDate.end(),
              [&key](std::size_t a, std::size_t b) { return key(a) < key(b); });
    for (std::size_t k = 0; k < bySizeAndDate.size(); ++k) {
      const std::size_t i = bySizeAndDate[k];
      const bool alike = (k > 0 && key(bySizeAndDate[k - 1]) == key(i)) ||
                         (k + 1 < bySizeAndDate.size() && key(bySizeAndDate[k + 1]) == key(i));
      if (alike) {
        stage[i].contentHash = ContentHash(PathInFolder(folder_, stage[i].oldName));
      }
    }
  }
  record_.stages.push_back(std::move(stage));
  if (simulated_ || !reason_.empty()) {
    return;
  }
  stored_ = journal_->Store(record_);
  if (!stored_) {
    reason_ = journal_->Reason();
  }
}

std::string PassSession::UndoNote() const {
  if (simulated_ || reason_.empty() || record_.stages.empty()) {
    return {};
  }
  return " This pass cannot be undone: " + reason_ + ".";
}

std::string PassSession::Finish() {
  if (!stored_) {
    return {};
  }
  const platform::ErrorCode unmarked = journal_->Mark(true);
  if (unmarked == 0) {
    return {};
  }
  // Left unfinished, the record would have the next pass give every file its old name back.
  stored_ = false;
  if (journal_->Remove() == 0) {
    return " This pass cannot be undone: " + platform::SystemErrorText(unmarked) + ".";
  }
  throw ERecordNotClosed(
      "The files were renamed, but the record of this pass could not be marked done or removed (" +
      platform::SystemErrorText(unmarked) + "). Move " +
      platform::Ui().ShownName(journal_->RecordPath()) + " aside before the next pass on " +
      platform::Ui().ShownName(folder_) +
      ", or that pass will give the files their old names back.");
}

std::string PassSession::PutBackStopped() {
  PutBackResult result;
  if (!record_.stages.empty()) {
    result = PutBack(record_, folder_);
  }
  platform::Files().FlushFolder(folder_);
  if (stored_) {
    journal_->Remove();
  }
  // Before the first rename there is nothing to tell about names.
  const std::string text = result.restored == 0 && result.left.empty()
                               ? std::string("Stopped.")
                               : "Stopped: " + FilesText(result.restored, "file got its name back.",
                                                         "files got their names back.");
  Log("RunNumberingPass: " + text);
  return text + LeftText(result.left);
}

std::string UndoLastPass(const std::string& folder, platform::StatusLabel& label,
                         const std::function<bool(int files)>& confirm) {
  return Undo(folder, label, confirm).finalText;
}

int FilesUndoWouldRename(const std::string& folder) {
  SilentLabel label;
  return Undo(folder, label, [](int) { return false; }).result.restored;
}

}  // namespace pn
