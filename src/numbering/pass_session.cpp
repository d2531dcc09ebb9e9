#include "numbering/pass_session.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

#include "numbering/numbering_pass.h"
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

bool StopAsked() {
  return platform::StopRequested() != 0;
}

// What a put-back stopped between two files says; its record stays for the next run to finish.
[[noreturn]] void ThrowPutBackStopped(const PutBackResult& result) {
  const std::string text = result.restored == 0 && result.left.empty()
                               ? std::string("Stopped.")
                               : "Stopped: " + FilesText(result.restored, "file got its name back.",
                                                         "files got their names back.");
  Log("PutBack: " + text);
  throw EPassStopped(text + LeftText(result.left), platform::StopRequested());
}

struct UndoOutcome {
  PutBackResult result;
  std::string finalText;
};

// Asked with the number of files to rename; false renames nothing.
using UndoConfirm = std::function<bool(int files)>;

// Why a real run renames nothing when its record cannot be written into the folder. Where the
// folder refuses every rename (read-only), that refusal is told as the first rename would
// meet it, so a dry run, which writes no record, tells the same.
[[noreturn]] void RefuseUnrecorded(const std::string& folder, platform::ErrorCode failure,
                                   const std::string& from, const std::string& to) {
  const std::string why = platform::SystemErrorText(failure);
  if (!from.empty() && platform::Files().RenameRefusal(folder) == failure) {
    throw ERenameFailed("Unable to rename " + platform::Ui().ShownName(from) + " to " +
                        platform::Ui().ShownName(to) + ".\r\n" + why);
  }
  throw EPassRefused("Nothing in " + platform::Ui().ShownName(folder) +
                     " was renamed: the record of the pass cannot be written there (" + why + ").");
}

// An interrupted pass none of whose files is recognized, while the folder holds names of its
// files: the identities its record keeps are not the ones this system sees (another system
// wrote it, or the folder was copied). Numbering those files, or giving names back by guess,
// could lose their old names for good: nothing is renamed, and the record stays for the system
// that wrote it.
void RefuseUnrecognized(const PassRecord& record, const std::string& folder,
                        const std::string& recordPath) {
  const std::vector<std::string> names = RecordedNamesIn(record, folder);
  if (names.empty()) {
    return;
  }
  const platform::UiServices& ui = platform::Ui();
  std::string text = "The last pass in " + ui.ShownName(folder) +
                     " was interrupted, but none of its files can be recognized here: its record "
                     "was written on another system, or the folder was copied. Nothing was "
                     "renamed.";
  for (const std::string& name : names) {
    text += "\r\n" + ui.ShownName(name) + " keeps its name.";
  }
  text +=
      "\r\nThe record is kept: on the system that wrote it, the next pass puts the files "
      "back. It is " +
      ui.ShownName(recordPath) +
      "; if the folder's names are as they should be, move that file aside and run again.";
  Log("RunNumberingPass: no file of the unfinished record of " + folder + " is recognized, " +
      std::to_string(names.size()) + " of its names are there");
  throw EJournalDamaged(text);
}

// The folder's record, when it holds the last pass: one that never ended, or one killed after
// it was marked done, which is moved on to the state folder as the pass would have (in a dry
// run it is only read).
std::optional<PassRecord> LoadFromFolder(FolderJournal& journal, bool simulated, bool& running) {
  std::optional<PassRecord> record = journal.LoadRunning();
  running = record && !record->finished;
  if (record && record->finished && !simulated) {
    if (journal.Reason().empty()) {
      journal.Store(*record);
    }
    journal.RemoveRunning(true);
  }
  return record;
}

UndoOutcome Undo(const std::string& folder, platform::StatusLabel& label,
                 const UndoConfirm& confirm) {
  FolderJournal journal(folder);
  const std::string nothing = "Nothing to undo in " + platform::Ui().ShownName(folder) + ".";
  const bool simulated = platform::Files().Simulated();
  bool running = false;
  std::optional<PassRecord> record = LoadFromFolder(journal, simulated, running);
  if (!record && journal.Reason().empty()) {
    record = journal.Load();
    if (!record) {
      record = journal.LoadMoved();
    }
  }
  if (!record) {
    throw EPassRefused(nothing);
  }
  if (!AnyRecordedFileIn(*record, folder)) {
    if (running) {
      RefuseUnrecognized(*record, folder, journal.RunningPath());
    } else {
      throw EPassRefused("The last pass recorded for " + platform::Ui().ShownName(folder) +
                         " was in another folder.");
    }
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
  if (!simulated && !running) {
    // The undo's own record, in the folder before its first rename: killed from here on, the
    // next run, whatever its path or state folder, finishes the undo as a recovery.
    PassRecord undoing = *record;
    undoing.finished = false;
    if (const platform::ErrorCode failure = journal.StoreRunning(undoing)) {
      RefuseUnrecorded(folder, failure, {}, {});
    }
  }
  outcome.result = PutBack(
      *record, folder,
      [&label](std::size_t position, std::size_t total, const std::string& path) {
        platform::Ui().ProcessMessages();
        label.SetText(std::to_string(position) + "/" + std::to_string(total) + " Undoing " +
                      platform::Ui().ShownName(std::string(platform::FileNamePart(path))) + "...");
      },
      StopAsked);
  platform::Files().FlushFolder(folder);
  if (outcome.result.stopped) {
    // The undo's record stays in the folder: the next undo, or pass, finishes it.
    try {
      ThrowPutBackStopped(outcome.result);
    } catch (const EPassStopped& stopped) {
      label.SetText(stopped.what());
      throw;
    }
  }
  if (!simulated) {
    journal.Remove();
    journal.RemoveRunning(false);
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
  record_.emplace(RecordOf(journal_->Folder()), journal_->Owner());

  // The folder's own record first: a pass that died there, whoever ran it and through whatever
  // path. A record in the state folder is one that an earlier version left.
  bool inFolder = false;
  std::optional<PassRecord> interrupted = LoadFromFolder(*journal_, simulated_, inFolder);
  if (!inFolder) {
    interrupted = journal_->Load();
  }
  if (!interrupted || interrupted->finished) {
    return;
  }
  if (!AnyRecordedFileIn(*interrupted, folder)) {
    RefuseUnrecognized(*interrupted, folder,
                       inFolder ? journal_->RunningPath() : journal_->RecordPath());
    Log("RunNumberingPass: the unfinished record of " + folder + " is another folder's");
    if (inFolder && !simulated_) {
      journal_->RemoveRunning(true);
    }
    return;
  }
  if (!inFolder && !simulated_) {
    // The recovery's record goes into the folder before its first rename, as a pass's does.
    if (const platform::ErrorCode failure = journal_->StoreRunning(*interrupted)) {
      RefuseUnrecorded(folder_, failure, {}, {});
    }
    journal_->Remove();
  }
  const PutBackResult result = PutBack(*interrupted, folder, {}, StopAsked);
  platform::Files().FlushFolder(folder);
  if (result.stopped) {
    // The record stays in the folder: the next pass finishes the recovery.
    ThrowPutBackStopped(result);
  }
  // Renames the system refused may succeed later (a card made writable again): the record
  // stays for the next pass to try again.
  const bool again = result.refused > 0;
  if (!simulated_ && !again) {
    journal_->RemoveRunning(true);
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
  if (!State().RecordPasses) {
    return;
  }
  // The files the stage renames, in the order of the plan.
  std::vector<const PassRenamer::PlannedMove*> moving;
  for (const PassRenamer::PlannedMove& move : plan) {
    if (move.newPath != move.path) {
      moving.push_back(&move);
    }
  }
  const std::size_t count = moving.size();
  if (count == 0) {
    return;
  }
  platform::FileSystem& files = platform::Files();
  // Who each file is: inode, size and date each. A file found by its inode must still be of its
  // size and date, or it is another file that was given the inode of one removed.
  std::vector<platform::FileIdentity> identities;
  identities.reserve(count);
  for (const PassRenamer::PlannedMove* move : moving) {
    identities.push_back(files.Identity(move->path).value_or(platform::FileIdentity{}));
  }
  // Files of one size and date would be taken for each other by a put-back; their contents
  // tell them apart. Only they are read.
  std::vector<std::uint64_t> hashes(count, 0);
  if (journal_->Folder().unstableInodes) {
    std::vector<std::size_t> bySizeAndDate(count);
    std::iota(bySizeAndDate.begin(), bySizeAndDate.end(), 0);
    const auto key = [&identities](std::size_t i) {
      return std::pair(identities[i].size, identities[i].modified);
    };
    std::sort(bySizeAndDate.begin(), bySizeAndDate.end(),
              [&key](std::size_t a, std::size_t b) { return key(a) < key(b); });
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t i = bySizeAndDate[k];
      const bool alike = (k > 0 && key(bySizeAndDate[k - 1]) == key(i)) ||
                         (k + 1 < count && key(bySizeAndDate[k + 1]) == key(i));
      if (alike) {
        hashes[i] = ContentHash(PathInFolder(folder_, platform::FileNamePart(moving[i]->path)));
      }
    }
  }
  // Reserved whole: a record that grows by doubling would hold up to three times its size.
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    bytes += EntrySize(identities[i], hashes[i], platform::FileNamePart(moving[i]->path),
                       platform::FileNamePart(moving[i]->newPath));
  }
  record_->OpenStage(count, bytes);
  for (std::size_t i = 0; i < count; ++i) {
    record_->Add(identities[i], hashes[i], platform::FileNamePart(moving[i]->path),
                 platform::FileNamePart(moving[i]->newPath));
  }
  if (simulated_ || !State().WritePassRecords) {
    return;
  }
  if (const platform::ErrorCode failure = journal_->StoreRunning(*record_)) {
    record_->DropStage();
    RefuseUnrecorded(folder_, failure, moving.front()->path, moving.front()->newPath);
  }
  stored_ = true;
}

std::string PassSession::UndoNote() const {
  if (simulated_ || reason_.empty() || record_->Stages() == 0) {
    return {};
  }
  return " This pass cannot be undone: " + reason_ + ".";
}

std::string PassSession::Finish() {
  if (!stored_) {
    return {};
  }
  // Marked done in the folder first: killed from here on, the next pass moves the record on
  // instead of giving the files their old names back.
  const platform::ErrorCode unmarked = journal_->MarkRunning(true);
  stored_ = false;
  if (unmarked != 0) {
    // Left unfinished, the record would have the next pass give every file its old name back.
    if (journal_->RemoveRunning(false) == 0) {
      return " This pass cannot be undone: " + platform::SystemErrorText(unmarked) + ".";
    }
    throw ERecordNotClosed(
        "The files were renamed, but the record of this pass could not be marked done or "
        "removed (" +
        platform::SystemErrorText(unmarked) + "). Move " +
        platform::Ui().ShownName(journal_->RunningPath()) + " aside before the next pass on " +
        platform::Ui().ShownName(folder_) +
        ", or that pass will give the files their old names back.");
  }
  std::string note;
  if (reason_.empty() && !journal_->Store(*record_)) {
    reason_ = journal_->Reason();
    note = " This pass cannot be undone: " + reason_ + ".";
  }
  // A done record left in the folder is moved on by the next pass; the log tells.
  journal_->RemoveRunning(false);
  return note;
}

std::string PassSession::PutBackStopped() {
  PutBackResult result;
  if (record_->Stages() > 0) {
    result = PutBack(record_->Decoded(), folder_);
  }
  platform::Files().FlushFolder(folder_);
  if (stored_) {
    stored_ = false;
    journal_->RemoveRunning(false);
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
