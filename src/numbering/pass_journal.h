#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/state_files.h"

namespace pn {

// A pass or undo that did not start, the folder untouched: another one holds the folder,
// there is nothing to undo, or the record belongs to another folder.
class EPassRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder's record exists but cannot be read, fails its check, or recognizes none of its
// files while their names are in the folder (another system wrote it, or the folder was copied):
// nothing is renamed until it is set aside, since the folder may hold names of a pass that
// never ended. The message names the record and says how.
class EJournalDamaged : public EPassRefused {
 public:
  using EPassRefused::EPassRefused;
};

// A pass renamed its files, but its record could neither be marked done nor removed: the next
// pass on the folder would take it for one that never ended and give the files their old names
// back. The message names the record.
class ERecordNotClosed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The last pass was interrupted and some of its files could not get their names back; the asked
// pass did not run. The message names them.
class EPutBackIncomplete : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A pass stopped by a signal or the window's close, its moved files put back. reason is the
// signal, or platform::kStopByClose.
class EPassStopped : public std::runtime_error {
 public:
  EPassStopped(const std::string& text, int reason) : std::runtime_error(text), reason_(reason) {}
  int Reason() const { return reason_; }

 private:
  int reason_;
};

// One file of a pass: who it is and the names it had before and after.
struct JournalEntry {
  platform::FileIdentity identity;
  std::string oldName;
  std::string newName;
  // Where files are known by size and date, of a file that shares both with another of its
  // stage: ContentHash of it, so the two are never taken for each other. 0 otherwise.
  std::uint64_t contentHash = 0;
};

// What a pass did to one folder: one stage, or two when it stripped the old numbers first.
struct PassRecord {
  std::string folder;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool unstableInodes = false;
  // The folder's birth time (platform::FolderIdentity::birth); 0 when unknown, and in records
  // of versions 1 and 2.
  std::int64_t folderBirth = 0;
  // Who wrote the record; process 0 in records of versions 1 and 2.
  platform::RecordOwner owner;
  bool finished = false;
  std::vector<std::vector<JournalEntry>> stages;
};

// A record of folder with no stage yet, unfinished.
PassRecord RecordOf(const platform::FolderIdentity& folder);

// The record on disk, version 3: fields separated by NUL bytes. "prefix-numbers journal", "3",
// the finished mark ("D" done, "U" unfinished; always at kFinishedMarkOffset), the checksum
// (kChecksumDigits hex digits of the CRC-32 of every other byte of the record; marking rewrites
// mark and checksum in one write), folder path, device, inode, "inode" or "size-date" (how files
// are known), the folder's birth time, the owner's host, boot and process, the number of
// stages; per stage the number of files, then per file inode, size, last write (nanoseconds),
// content hash (0 for none), old name, new name; finally "end". Version 2 is read too: the same
// without birth time and owner; and so is version 1, written before records had a checksum:
// version 2 without the checksum and the content hashes.
std::string EncodeRecord(const PassRecord& record);
// Of a record of version 2 or later, the CRC-32 and the length of its bytes behind the
// checksum, and its version: with the mark, all that its checksum is made of.
struct RecordTail {
  std::uint32_t sum = 0;
  std::size_t length = 0;
  char version = '3';
};
// Nothing when bytes are not a complete record of a version this program reads, or fail their
// checksum; damage, when given, then says which.
std::optional<PassRecord> DecodeRecord(std::string_view bytes, std::string* damage = nullptr);
inline constexpr std::size_t kFinishedMarkOffset = 25;
inline constexpr std::size_t kChecksumOffset = kFinishedMarkOffset + 2;
inline constexpr std::size_t kChecksumDigits = 8;

// The record of a running pass, kept as the bytes of its next write into the folder: each stage
// is added to them in place, so a large folder's record is held once, in a third of the memory
// the strings of JournalEntry would take, and never copied to be written.
class RunningRecord {
 public:
  // header: all but the stages; owner: who writes it (FolderJournal::Owner()).
  RunningRecord(const PassRecord& header, const platform::RecordOwner& owner);

  std::size_t Stages() const { return stages_; }
  // Opens a stage of files files whose entries take bytes bytes (EntrySize of each).
  void OpenStage(std::size_t files, std::size_t bytes);
  void Add(const platform::FileIdentity& identity, std::uint64_t contentHash,
           std::string_view oldName, std::string_view newName);
  // Takes the last stage out again (its write failed).
  void DropStage();
  // The write of the record marked finished or not: its length in hex digits, a NUL, the
  // record with its checksum up to date. tail gets what marking it needs.
  const std::string& Framed(bool finished, RecordTail& tail);
  // The record alone, as Framed last made it.
  std::string_view Record() const;
  // The record with its stages read back.
  PassRecord Decoded();

 private:
  std::string bytes_;
  std::size_t stages_ = 0;
  std::size_t stagesField_ = 0;
  std::vector<std::size_t> stageStarts_;
  bool closed_ = false;
};
// How many bytes RunningRecord::Add adds for the file.
std::size_t EntrySize(const platform::FileIdentity& identity, std::uint64_t contentHash,
                      std::string_view oldName, std::string_view newName);

// The file in the folder itself that holds the record of the pass running there, from before
// its first rename to its end: the same name on every system, hidden where the file system has
// the attribute. No pass lists, numbers or counts it.
inline constexpr std::string_view kPassRecordName = ".prefixnum-pass";

// The writes of a folder's record, as read back (pass_journal.cpp).
struct RecordFrames;

// The journal of one folder for the life of one pass or undo. While the pass runs its record is
// in the folder (kPassRecordName), under the system's lock on that file: whoever reaches the
// folder, through whatever path, sees the pass running or, when the file's lock is free, a pass
// that never ended. Each write of the record is added behind the last, so a write cut short by
// a crash leaves the one before it whole. A finished pass's record is kept for undo in the
// state folder, named by a hash of the folder's resolved path, with a lock file beside it.
// Under a simulated platform::Files() (a dry run) it reads, tests the lock, and makes nothing.
class FolderJournal {
 public:
  // Resolves folder and takes its locks. Throws EPassRefused ("Another pass is renaming or
  // previewing files in FOLDER.") when another pass or undo holds the folder. When the folder's
  // record cannot be made (a read-only folder) RunningFailure() says why; when no finished
  // record can be kept (no state folder, the folder cannot be resolved) Reason() says why.
  // Where the file system gives no lock on the folder's record, its last write says who holds
  // the folder: a pass of this machine's boot whose process lives is refused as above; an
  // unfinished one of another machine too, with a message that names the machine and process
  // and says to run again there; one whose process has ended, or of an earlier boot, is a pass
  // that never ended. The journal then writes its own owner into the record at once (with the
  // stages of a pass that never ended, kept for its recovery).
  explicit FolderJournal(const std::string& folder);
  ~FolderJournal();
  FolderJournal(const FolderJournal&) = delete;
  FolderJournal& operator=(const FolderJournal&) = delete;

  const std::string& FolderText() const { return folder_; }
  // Who this journal's records name as their writer.
  const platform::RecordOwner& Owner() const { return owner_; }
  const platform::FolderIdentity& Folder() const { return identity_; }
  // Empty while the journal can be kept.
  const std::string& Reason() const { return reason_; }

  // The record in the folder: of a pass that never ended (or ended between marking it done and
  // removing it), since this journal holds the lock. Nothing when there is none, or it holds no
  // stage (a pass that ended before its first rename). Throws EJournalDamaged when the file is
  // there but cannot be read, is no regular file, or one of its writes fails its checksum.
  std::optional<PassRecord> LoadRunning();
  // Adds record to the folder's record and puts it on disk (the folder too, the first time).
  // 0, or the code of the step that failed; the record as it was stays whole.
  platform::ErrorCode StoreRunning(const PassRecord& record);
  platform::ErrorCode StoreRunning(RunningRecord& record);
  // Marks the folder's last record finished or not, in place, on disk.
  platform::ErrorCode MarkRunning(bool finished);
  // Removes the folder's record and puts the folder on disk; with renew, a new empty one is
  // made and locked before the old one's lock is let go. 0, or the code of the step that failed
  // (a record already gone is no failure).
  platform::ErrorCode RemoveRunning(bool renew);
  // Why the folder's record cannot be written (0 while it can): a real run then renames
  // nothing.
  platform::ErrorCode RunningFailure() const { return runningFailure_; }
  const std::string& RunningPath() const { return runningPath_; }

  // The record stored for this folder's path in the state folder; nothing when there is none,
  // or it is another folder's (two paths of one hash). Throws EJournalDamaged when a record is
  // there but cannot be read (also when it is no regular file), is cut short, or fails its
  // checksum.
  std::optional<PassRecord> Load();
  // The record of this folder stored under another path (the folder was moved), found by
  // device and inode, and only where inodes last and the folder's birth time is known and the
  // record's (a record of version 3): another folder may have been given the inode of one
  // removed. Its lock is taken and it becomes the record this journal works on. Throws
  // EPassRefused like the constructor when its lock is held.
  std::optional<PassRecord> LoadMoved();

  // Stores record in the state folder: a temporary file written and put on disk, renamed over
  // the record, the state folder put on disk. When a step fails the record is removed (the pass
  // cannot be undone), Reason() says why, and false comes back.
  bool Store(const PassRecord& record);
  bool Store(RunningRecord& record);
  // Marks the stored (or loaded) record finished or not, in place, and puts the state folder on
  // disk. 0, or the code of the step that failed.
  platform::ErrorCode Mark(bool finished);
  // Removes the stored record and puts the state folder on disk. 0, or the code of the step
  // that failed (a record already gone is no failure).
  platform::ErrorCode Remove();
  const std::string& RecordPath() const { return recordPath_; }

  // The most records kept; storing a new one removes the oldest beyond it.
  static constexpr std::size_t kMaxRecords = 100;

 private:
  void Fail(const std::string& reason);
  platform::ErrorCode StoreFrame(const std::string& frame, const RecordTail& tail);
  bool StoreBytes(const std::string& bytes, const RecordTail& tail);
  void Prune();
  [[noreturn]] void Damaged(const std::string& path, const std::string& why) const;
  // Opens and locks the folder's record (made when missing); throws EPassRefused when another
  // pass holds it.
  void OpenRunning();
  // Without opening the folder's record: throws EPassRefused when its lock is held, or where no
  // lock can be had, when it names a pass that may still run.
  void RefuseWhenHeld() const;
  // Where no lock can be had: throws EPassRefused when the last of frames (the folder's
  // record) is of a pass that may still run.
  void RefuseWhenOwned(const RecordFrames& frames) const;
  // Where no lock can be had: writes this journal's owner into the folder's record.
  void Claim(const std::string& bytes);

  std::string folder_;
  platform::FolderIdentity identity_;
  bool simulated_;
  std::string runningPath_;
  std::unique_ptr<platform::LockedFile> running_;
  platform::ErrorCode runningFailure_ = 0;
  platform::RecordOwner owner_;
  // The folder's record holds no lock; at its start, of claimSize_ bytes, the write that names
  // this journal's owner and no stage (0 when there is none).
  bool lockless_ = false;
  std::uint64_t claimSize_ = 0;
  // The length of the folder's record, and where its last write begins.
  std::uint64_t runningSize_ = 0;
  std::uint64_t runningLast_ = 0;
  std::optional<RecordTail> runningTail_;
  std::string stateFolder_;
  std::string recordPath_;
  std::vector<std::unique_ptr<platform::FileLock>> locks_;
  std::string reason_;
  bool pruned_ = false;
  // What marking the record at recordPath_ needs to write its checksum again; nothing for a
  // record of version 1, which has none.
  std::optional<RecordTail> tail_;
};

// "FOLDER/NAME" the way the file list builds paths (one trailing separator of folder dropped).
std::string PathInFolder(const std::string& folder, std::string_view name);

}  // namespace pn
