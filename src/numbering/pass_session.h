#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "numbering/pass_journal.h"
#include "numbering/renumber_file.h"
#include "platform/ui_services.h"

namespace pn {

// The journal side of one numbering pass, strip stage included: it holds the folder's lock from
// before recovery to the pass's end, puts back an interrupted pass first, records each stage
// before that stage's first rename, marks the record done at the end, and puts the files back
// when the pass is stopped. A dry run (platform::Files() simulated) plans the recovery in its
// overlay and writes nothing.
class PassSession {
 public:
  // Takes the lock and recovers. Throws EPassRefused when another pass holds the folder, and
  // EPutBackIncomplete (after putting back what it could) when files of an interrupted pass
  // could not get their names back. Throws EJournalDamaged, renaming nothing and keeping the
  // record, when no file of the interrupted pass is recognized while names of its files are in
  // the folder (another system wrote the record, or the folder was copied); the message names
  // them. A recovery is told through platform::Ui().ShowMessage.
  explicit PassSession(const std::string& folder);
  ~PassSession();
  PassSession(const PassSession&) = delete;
  PassSession& operator=(const PassSession&) = delete;

  // Records a stage (the files the pass is about to rename, with their new paths) before its
  // first rename. A plan that renames nothing is not recorded.
  void BeginStage(const std::vector<PassRenamer::PlannedMove>& plan);
  // " This pass cannot be undone: REASON." when the journal could not be written, else "".
  std::string UndoNote() const;
  // The pass has ended, however it ended, and its folder is flushed: marks the record done.
  // When it cannot, the record is removed instead, and the text to add to the final one comes
  // back (" This pass cannot be undone: REASON."); "" otherwise. Throws ERecordNotClosed when
  // the record can be neither marked nor removed.
  std::string Finish();
  // The pass was stopped: puts every moved file back, flushes the folder, removes the record.
  // Returns the final text ("Stopped: N files got their names back.").
  std::string PutBackStopped();

 private:
  std::string folder_;
  std::unique_ptr<FolderJournal> journal_;
  bool simulated_;
  // Made once the folder is known.
  std::optional<RunningRecord> record_;
  bool stored_ = false;
  std::string reason_;
};

// Checks for a stop request before a file: throws EPassStopped when one was made.
void ThrowWhenStopRequested();

// Puts back the last pass recorded for folder (both stages of a strip-first pass; also an
// interrupted or refused pass), showing "3/12 Undoing NAME..." in label, and removes the record.
// A folder that was moved is found by its device, inode and birth time (FolderJournal::
// LoadMoved). Returns the final text, also set on label: "Finished.", plus " N files had changed
// since and kept their names." when some could not get their old names back. Under a simulated
// platform::Files() (a dry run) nothing is written. Throws EPassRefused: "Nothing to undo in
// FOLDER.", "The last pass recorded for FOLDER was in another folder." (the record is kept),
// "Another pass is renaming files in FOLDER.", and where the folder's file system gives no lock,
// the refusal of a pass of another machine (FolderJournal).
// Also "Nothing to undo in FOLDER." when no file of the record is under a name the pass gave
// it. Throws EJournalDamaged as PassSession does when the record is of an interrupted pass
// none of whose files is recognized. With confirm, it is asked with the number of files to rename
// (each file once) before any, the folder's lock held from the question to the end; when it answers
// false nothing is renamed and "" comes back.
std::string UndoLastPass(const std::string& folder, platform::StatusLabel& label,
                         const std::function<bool(int files)>& confirm = {});

// How many files UndoLastPass would rename; renames and logs nothing. Throws as UndoLastPass.
int FilesUndoWouldRename(const std::string& folder);

}  // namespace pn
