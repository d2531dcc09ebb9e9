/*
 * Runs numbering passes and undos on real temporary files and checks how the journal and the
 * renames are ordered on disk, and what is left when a journal step fails. Two forwarding layers
 * share one StepLog: RecordingStateFiles logs the journal's operations and can refuse them, while
 * RecordingFiles logs renames and flushes, so a single list shows the order across both. Both
 * layers keep a reference to the log, so the fixture owns it and the tests create the layers as
 * locals. During a pass the record is .prefixnum-pass in the folder being renamed; afterwards a
 * copy in the state folder serves undo. The last two tests touch no disk and check the record's
 * bytes alone.
 */
#include "numbering/pass_journal.h"

#include <gtest/gtest.h>
#include <zlib.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "numbering/numbering_pass.h"
#include "numbering/overlay_file_system.h"
#include "numbering/pass_session.h"
#include "numbering_fixture.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/state_files.h"

namespace pn {
namespace {

using test::RecordingLabel;

// Every step on disk of the journal and of the pass, in one list, as "step path-or-name";
// the step numbered failAt (from 1, counting journal steps only) fails with a full disk.
#ifdef _WIN32
constexpr platform::ErrorCode kDiskFull = 112;  // ERROR_DISK_FULL
#else
constexpr platform::ErrorCode kDiskFull = ENOSPC;
#endif

// The two folder paths must be set before the first step, since Short compares against them; the
// fixture's constructor does that. Tests that run several rounds must also reset the list and the
// counter, or the step numbers run on from the round before.
struct StepLog {
  std::vector<std::string> steps;
  // Zero injects nothing: Step raises the counter before comparing, so the first value compared is
  // 1.
  int failAt = 0;
  // Separate from failAt because removals take no step number. A test can therefore fail the mark
  // and the removal that follows it in the same pass.
  bool failRemoves = false;
  int journalSteps = 0;
  std::string stateFolder;
  std::string folder;

  // Turns paths that differ from run to run into fixed text, so that whole step lists can be
  // compared. The test for the folder itself comes first and needs an exact match; files inside
  // that folder fall through to their bare names.
  std::string Short(const std::string& path) const {
    if (path == folder) {
      return "<folder>";
    }
    if (path.rfind(stateFolder, 0) == 0) {
      const std::string name(platform::FileNamePart(path));
      // The cut is at the first dot, not the last, so a record "x.journal.new" becomes
      // "<record>.journal.new" and stays distinct from "<record>.journal". A path there with no
      // dot in its last part is taken for the state folder itself.
      const auto dot = name.find('.');
      return dot == std::string::npos ? "<state>" : "<record>" + name.substr(dot);
    }
    return std::string(platform::FileNamePart(path));
  }
  // The step is listed before its outcome is decided, so a refused step shows in the list too.
  // With failAt 3 the first two calls return 0, the third returns the disk-full code, and the
  // fourth and later ones succeed again: the fault is a single one, not a disk that stays full.
  platform::ErrorCode Step(const std::string& text) {
    steps.push_back(text);
    return ++journalSteps == failAt ? kDiskFull : 0;
  }
};

class RecordingStateFiles final : public test::ForwardingStateFiles {
 public:
  explicit RecordingStateFiles(StepLog& log) : log_(log) {}

  platform::ErrorCode WriteFile(const std::string& path, const std::string& bytes) override {
    return Then(log_.Step("write " + log_.Short(path)),
                [&] { return ForwardingStateFiles::WriteFile(path, bytes); });
  }
  platform::ErrorCode SyncFile(const std::string& path) override {
    return Then(log_.Step("sync " + log_.Short(path)),
                [&] { return ForwardingStateFiles::SyncFile(path); });
  }
  platform::ErrorCode ReplaceFile(const std::string& from, const std::string& to) override {
    return Then(log_.Step("replace " + log_.Short(from) + " " + log_.Short(to)),
                [&] { return ForwardingStateFiles::ReplaceFile(from, to); });
  }
  platform::ErrorCode SyncFolder(const std::string& folder) override {
    return Then(log_.Step("sync " + log_.Short(folder)),
                [&] { return ForwardingStateFiles::SyncFolder(folder); });
  }
  platform::ErrorCode Patch(const std::string& path, std::uint64_t offset,
                            const std::string& bytes) override {
    // The mark alone: the checksum written with it is the record's own business.
    return Then(log_.Step("mark " + bytes.substr(0, 1)),
                [&] { return ForwardingStateFiles::Patch(path, offset, bytes); });
  }
  // Logged straight into the list without Step, so the step numbers used by the failure tests
  // count writes, syncs, replacements and marks, and a removal does not shift them.
  platform::ErrorCode RemoveFile(const std::string& path) override {
    log_.steps.push_back("remove " + log_.Short(path));
    return log_.failRemoves ? kDiskFull : ForwardingStateFiles::RemoveFile(path);
  }
  // Opening is not logged, so a pass that creates the folder's file but writes no stage shows no
  // write. A null result is handed back as it is, with failure as the base set it; wrapping it
  // would hide the refusal from the caller and crash at the first read.
  std::unique_ptr<platform::LockedFile> OpenLocked(const std::string& path, bool create,
                                                   platform::ErrorCode& failure) override {
    auto file = ForwardingStateFiles::OpenLocked(path, create, failure);
    if (file == nullptr) {
      return nullptr;
    }
    return std::make_unique<RecordingLockedFile>(log_, log_.Short(path), std::move(file));
  }

 private:
  // The folder's record, written through the one handle that holds its lock.
  class RecordingLockedFile final : public platform::LockedFile {
   public:
    RecordingLockedFile(StepLog& log, std::string name, std::unique_ptr<platform::LockedFile> base)
        : log_(log), name_(std::move(name)), base_(std::move(base)) {}
    // Reading and resizing pass straight through and take no step number; only writes through the
    // handle count.
    platform::ErrorCode Read(std::string& bytes) override { return base_->Read(bytes); }
    platform::ErrorCode WriteAt(std::uint64_t offset, const std::string& bytes) override {
      // A write at the start of a stage, or the mark alone.
      const std::string what = bytes.size() <= kChecksumDigits + 2
                                   ? "mark " + bytes.substr(0, 1) + " " + name_
                                   : "write " + name_;
      return Then(log_.Step(what), [&] { return base_->WriteAt(offset, bytes); });
    }
    platform::ErrorCode Resize(std::uint64_t size) override { return base_->Resize(size); }

   private:
    StepLog& log_;
    std::string name_;
    std::unique_ptr<platform::LockedFile> base_;
  };

  // Both arguments are evaluated before the call, so the step is already logged here, but the real
  // operation sits in the lambda and runs only if nothing was injected. A refused step thus leaves
  // the disk as it was, rather than half done.
  template <typename Action>
  static platform::ErrorCode Then(platform::ErrorCode injected, Action action) {
    return injected != 0 ? injected : action();
  }
  StepLog& log_;
};

// The pass's own renames and flushes, into the same list.
class RecordingFiles final : public platform::ForwardingFileSystem {
 public:
  // Installing happens in the constructor, so the pass picks this object up without being handed
  // it. The base is a parameter so that the same logging can sit over the real disk or over an
  // overlay.
  RecordingFiles(StepLog& log, platform::FileSystem& base) : ForwardingFileSystem(base), log_(log) {
    platform::InstallFileSystem(this);
  }
  // Puts back null rather than whatever was installed before, so two of these must not overlap in
  // lifetime: the first one destroyed would uninstall the other.
  ~RecordingFiles() override { platform::InstallFileSystem(nullptr); }
  platform::ErrorCode RenameNoReplace(const std::string& from, const std::string& to) override {
    // Goes into the list but not through Step, so renames and flushes leave the journal's step
    // numbers alone however many files a pass has.
    log_.steps.push_back("rename " + log_.Short(from) + " " + log_.Short(to));
    return Base().RenameNoReplace(from, to);
  }
  platform::ErrorCode FlushFolder(const std::string& folder) override {
    log_.steps.push_back("flush");
    return Base().FlushFolder(folder);
  }

 private:
  StepLog& log_;
};

// The record as the version before owners and birth times wrote it: version 2, with its checksum,
// the CRC-32 of the record without the checksum's digits.
std::string SecondVersionRecord(const PassRecord& record) {
  std::string bytes;
  // Each value ends in a zero byte, which cannot occur in a file name, so names with spaces or
  // other separators need no escaping.
  const auto field = [&bytes](const std::string& value) {
    bytes += value;
    bytes += '\0';
  };
  field("prefix-numbers journal");
  field("2");
  field(record.finished ? "D" : "U");
  // Zeros hold the place of the checksum, so that every later field already sits at its final
  // offset. The title takes 22 bytes and a zero, the version and its zero two more, so the mark is
  // at offset 25 and the checksum starts at 27.
  field(std::string(kChecksumDigits, '0'));
  field(record.folder);
  field(std::to_string(record.device));
  field(std::to_string(record.inode));
  field(record.unstableInodes ? "size-date" : "inode");
  field(std::to_string(record.stages.size()));
  for (const auto& stage : record.stages) {
    // Each stage gives its entry count first, then six fields for each entry. The reader needs the
    // count to know where a stage ends, since nothing else separates one stage from the next.
    field(std::to_string(stage.size()));
    for (const JournalEntry& entry : stage) {
      field(std::to_string(entry.identity.inode));
      field(std::to_string(entry.identity.size));
      field(std::to_string(entry.identity.modified));
      field(std::to_string(entry.contentHash));
      field(entry.oldName);
      field(entry.newName);
    }
  }
  field("end");
  // The sum is taken over a copy with the digits cut out but their terminating zero kept. The mark
  // lies inside the summed bytes, so changing D to U needs a new checksum as well.
  std::string summed = bytes;
  summed.erase(kChecksumOffset, kChecksumDigits);
  char sum[kChecksumDigits + 1];
  std::snprintf(
      sum, sizeof sum, "%08lx",
      crc32(0, reinterpret_cast<const Bytef*>(summed.data()), static_cast<uInt>(summed.size())));
  bytes.replace(kChecksumOffset, kChecksumDigits, sum);
  return bytes;
}

// The one record in folder.
std::string RecordPathIn(const std::string& folder) {
  // The order of a directory listing is unspecified, so the result is definite only while the
  // folder holds a single record. With no record the path comes back empty.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".journal") {
      return entry.path().string();
    }
  }
  return {};
}

class PassJournalTest : public test::NumberingTest {
 protected:
  // Both paths are taken once, when the fixture is built, so a test that changes the environment
  // later does not change what the log compares against.
  PassJournalTest() {
    log.stateFolder = platform::StateFolder();
    log.folder = folder.Path();
  }

  std::vector<std::string> StateNames() const {
    std::vector<std::string> names;
    std::error_code missing;
    // With the error code given, a state folder that does not exist yields an empty list instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(log.stateFolder, missing)) {
      names.push_back(entry.path().extension().string());
    }
    // Only extensions are returned, as the stems differ between runs, and they are sorted because
    // the listing has no fixed order. A state folder with one record and the lock file gives
    // ".journal", ".lock".
    std::sort(names.begin(), names.end());
    return names;
  }

  // The contents of the one record in the state folder.
  std::string RecordBytes() const {
    for (const auto& entry : std::filesystem::directory_iterator(log.stateFolder)) {
      if (entry.path().extension() == ".journal") {
        std::string bytes;
        // Read through the native state files, so looking at the record adds no step to the log
        // and cannot meet an injected failure.
        EXPECT_EQ(platform::NativeStateFiles().ReadFile(entry.path().string(), bytes), 0);
        return bytes;
      }
    }
    ADD_FAILURE() << "no record";
    return {};
  }

  // The folder holds a.jpg and b.jpg again, and the step log starts afresh, failing failAt.
  void StartOver(int failAt) {
    // Whatever the round before left goes, renamed files and a leftover folder record alike.
    // failRemoves is not touched here; a test that uses it sets it itself each round.
    for (const auto& name : folder.Names()) {
      std::filesystem::remove(folder / name);
    }
    folder.Write("a.jpg", "A");
    folder.Write("b.jpg", "B");
    log.steps.clear();
    // Without this the numbering would continue from the earlier round, and failAt would name a
    // different step or one already past.
    log.journalSteps = 0;
    log.failAt = failAt;
  }

  StepLog log;
  test::ScriptedUi ui;
  RecordingLabel label;
};

// The files are created in reverse order, so the renames in the expected list show that numbering
// follows the names and not the order of creation.
TEST_F(PassJournalTest, TheRecordIsOnDiskBeforeTheFirstRenameAndMarkedDoneAfterTheFlush) {
  folder.Write("b.jpg");
  folder.Write("a.jpg");
  RecordingStateFiles state(log);
  RecordingFiles files(log, platform::NativeFileSystem());
  // The last argument picks the direction: true numbers names upwards, as here, where a.jpg gets
  // 1, and false numbers them downwards.
  RunNumberingPass(folder.Path(), "Name", label, true);
  // In the folder until the pass is done, then in the state folder for undo.
  EXPECT_EQ(log.steps, (std::vector<std::string>{
                           "write .prefixnum-pass",
                           "sync <folder>",
                           "rename a.jpg 1_a.jpg",
                           "rename b.jpg 2_b.jpg",
                           "flush",
                           "mark D .prefixnum-pass",
                           "write <record>.journal.new",
                           "sync <record>.journal.new",
                           "replace <record>.journal.new <record>.journal",
                           "sync <state>",
                           "remove .prefixnum-pass",
                           "sync <folder>",
                       }));
  EXPECT_EQ(label.Text(), "Finished.");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_a.jpg", "2_b.jpg"}));
  EXPECT_EQ(StateNames(), (std::vector<std::string>{".journal", ".lock"}));
  // Marked in place, the record still passes its check.
  const auto record = DecodeRecord(RecordBytes());
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->finished);
}

TEST_F(PassJournalTest, AStripFirstPassRecordsEachStageBeforeItsFirstRename) {
  folder.Write("1_b.jpg");
  folder.Write("2_a.jpg");
  // Answering yes makes the pass strip the old numbers first. 1_b.jpg and 2_a.jpg become b.jpg and
  // a.jpg, then 1_a.jpg and 2_b.jpg, which takes two stages of renames.
  ui.answers = {true};
  RecordingStateFiles state(log);
  RecordingFiles files(log, platform::NativeFileSystem());
  RunNumberingPass(folder.Path(), "Name", label, true);
  // The second stage is written without another sync of the folder: the file's entry in the folder
  // was put on disk with the first stage, and only its contents have grown. The flush between the
  // stages puts the first renames down before the second stage is recorded.
  EXPECT_EQ(
      log.steps,
      (std::vector<std::string>{
          "write .prefixnum-pass", "sync <folder>", "rename 1_b.jpg b.jpg", "rename 2_a.jpg a.jpg",
          "flush", "write .prefixnum-pass", "rename a.jpg 1_a.jpg", "rename b.jpg 2_b.jpg", "flush",
          "mark D .prefixnum-pass", "write <record>.journal.new", "sync <record>.journal.new",
          "replace <record>.journal.new <record>.journal", "sync <state>", "remove .prefixnum-pass",
          "sync <folder>"}));

  const std::string bytes = RecordBytes();
  const auto record = DecodeRecord(bytes);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->finished);
  ASSERT_EQ(record->stages.size(), 2u);
  EXPECT_EQ(record->stages[0][0].oldName, "1_b.jpg");
  EXPECT_EQ(record->stages[0][0].newName, "b.jpg");
  EXPECT_EQ(record->stages[1][1].oldName, "b.jpg");
  EXPECT_EQ(record->stages[1][1].newName, "2_b.jpg");
#ifdef _WIN32
  const auto identity = platform::NativeFileSystem().Identity(folder / "2_b.jpg");
  ASSERT_TRUE(identity);
  // The file now called 2_b.jpg was 1_b.jpg when the first stage was recorded. A rename keeps the
  // file's identity, so the number stored before any rename must still match.
  EXPECT_EQ(record->stages[0][0].identity.inode, identity->inode);
#else
  struct stat info;
  ASSERT_EQ(::stat((folder / "2_b.jpg").c_str(), &info), 0);
  EXPECT_EQ(record->stages[0][0].identity.inode, static_cast<std::uint64_t>(info.st_ino));
#endif
}

TEST_F(PassJournalTest, NoRecordForADryRunOrAPlanThatRenamesNothing) {
  folder.Write("1_a.jpg");
  folder.Write("2_b.jpg");
  RecordingStateFiles state(log);
  {
    // The overlay takes the renames, so they are logged although the files on disk keep their
    // names; the next pass below still finds 1_a.jpg and 2_b.jpg. No journal step appears in the
    // list, not even a removal.
    OverlayFileSystem overlay(platform::NativeFileSystem());
    RecordingFiles files(log, overlay);
    RunNumberingPass(folder.Path(), "Delete", label, true);
    EXPECT_EQ(log.steps,
              (std::vector<std::string>{"rename 1_a.jpg a.jpg", "rename 2_b.jpg b.jpg", "flush"}));
  }
  log.steps.clear();
  // With stripping declined, both files already carry the numbers they would get, so the plan is
  // empty.
  ui.answers = {false};
  RecordingFiles files(log, platform::NativeFileSystem());
  RunNumberingPass(folder.Path(), "Name", label, true);
  EXPECT_EQ(log.steps, (std::vector<std::string>{"flush", "remove .prefixnum-pass"}))
      << "the record made for the pass held no stage";
  EXPECT_EQ(StateNames(), (std::vector<std::string>{".lock"}));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_a.jpg", "2_b.jpg"}));

  // The benchmarks' switches that tell what the record costs: the pass renames as ever and
  // writes no record, whether it makes one or not.
  for (const bool make : {false, true}) {
    SCOPED_TRACE(make ? "record made, not written" : "no record");
    for (const auto& name : folder.Names()) {
      std::filesystem::remove(folder / name);
    }
    folder.Write("1_a.jpg");
    folder.Write("2_b.jpg");
    log.steps.clear();
    // The two rounds expect the same steps. Even with no record made, the file in the folder is
    // removed at the end, as it is created for each real pass.
    State().RecordPasses = make;
    State().WritePassRecords = false;
    RunNumberingPass(folder.Path(), "Delete", label, true);
    EXPECT_EQ(log.steps, (std::vector<std::string>{"rename 1_a.jpg a.jpg", "rename 2_b.jpg b.jpg",
                                                   "flush", "remove .prefixnum-pass"}));
    EXPECT_EQ(StateNames(), (std::vector<std::string>{".lock"}));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  }
}

// Journal steps: the folder's record written (1) and its entry put on disk (2), the mark (3),
// the state folder's copy written (4), synced (5), renamed over the record (6), the state
// folder synced (7).
TEST_F(PassJournalTest, AFolderRecordThatCannotBeWrittenRefusesThePassBeforeAnyRename) {
  const std::string noSpace = platform::SystemErrorText(kDiskFull);
  // Step 1 leaves nothing written, while at step 2 the record is in the folder but its entry could
  // not be synced. In both cases the refusal must also clear the file away, which the check of the
  // names shows.
  for (int step = 1; step <= 2; ++step) {
    SCOPED_TRACE(step);
    StartOver(step);
    RecordingStateFiles state(log);
    try {
      RunNumberingPass(folder.Path(), "Name", label, true);
      ADD_FAILURE() << "the pass ran";
    } catch (const EPassRefused& refused) {
      EXPECT_EQ(std::string(refused.what()),
                "Nothing in " + folder.Path() +
                    " was renamed: the record of the pass cannot be written there (" + noSpace +
                    ").");
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(StateNames(), (std::vector<std::string>{".lock"}));
  }
}

TEST_F(PassJournalTest, AFailingStateFolderStepLeavesNoRecordAndThePassSaysSo) {
  // By step 4 the renames are finished and flushed, so they stand and only undo is lost. At step 7
  // the new record has already replaced the old name, yet it must go too: without a synced folder
  // it cannot be promised to survive.
  for (int step = 4; step <= 7; ++step) {
    SCOPED_TRACE(step);
    StartOver(step);
    RecordingStateFiles state(log);
    RunNumberingPass(folder.Path(), "Name", label, true);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_a.jpg", "2_b.jpg"}))
        << "and no record left in the folder";
    EXPECT_EQ(label.Text(), "Finished. This pass cannot be undone: " +
                                platform::SystemErrorText(kDiskFull) + ".");
    EXPECT_EQ(StateNames(), (std::vector<std::string>{".lock"}));
  }
}

// A record left unfinished after a pass that renamed everything would have the next pass give
// the files their old names back: what cannot be marked done is removed, and what cannot be
// removed either is told, with no "Finished.".
TEST_F(PassJournalTest, ARecordThatCannotBeMarkedDoneIsRemovedOrTold) {
  const std::string noSpace = platform::SystemErrorText(kDiskFull);
  for (const bool removes : {true, false}) {
    SCOPED_TRACE(removes ? "removed" : "removing fails too");
    // Step 3 is the mark, the first journal step after the renames, so both files already have
    // their new names when it fails.
    StartOver(3);
    log.failRemoves = !removes;
    RecordingStateFiles state(log);
    if (removes) {
      RunNumberingPass(folder.Path(), "Name", label, true);
      EXPECT_EQ(label.Text(), "Finished. This pass cannot be undone: " + noSpace + ".");
      EXPECT_EQ(StateNames(), (std::vector<std::string>{".lock"}));
    } else {
      // The label is filled before the exception leaves the pass, so the text can be checked after
      // the throw: it has to give the reason and the full path of the file that stayed behind.
      EXPECT_THROW(RunNumberingPass(folder.Path(), "Name", label, true), ERecordNotClosed);
      EXPECT_EQ(label.Text().find("Finished."), std::string::npos) << label.Text();
      EXPECT_NE(label.Text().find("could not be marked done or removed (" + noSpace + ")"),
                std::string::npos)
          << label.Text();
      EXPECT_NE(label.Text().find(folder / std::string(kPassRecordName)), std::string::npos)
          << label.Text();
      log.failRemoves = false;
      // The leftover record is deleted by hand so that the names check below, shared by both
      // rounds, sees just the two pictures.
      std::filesystem::remove(folder / std::string(kPassRecordName));
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_a.jpg", "2_b.jpg"}));
  }
}

TEST_F(PassJournalTest, WithoutAStateFolderThePassRunsSayingSo) {
  // The variables of both platforms are cleared, so the same test reaches the case of no state
  // folder on either. The folder's own record does not depend on them, so the pass can still run.
  test::ScopedEnvironment none{
      {"XDG_STATE_HOME", nullptr}, {"HOME", nullptr}, {"LOCALAPPDATA", nullptr}};
  folder.Write("a.jpg");
  RunNumberingPass(folder.Path(), "Name", label, true);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_a.jpg"}));
#ifdef _WIN32
  EXPECT_EQ(label.Text(), "Finished. This pass cannot be undone: LOCALAPPDATA names no folder.");
#else
  EXPECT_EQ(
      label.Text(),
      "Finished. This pass cannot be undone: neither XDG_STATE_HOME nor HOME names a folder.");
#endif
}

TEST_F(PassJournalTest, ASecondPassOnTheFolderIsRefusedWhileTheFirstHoldsIt) {
  folder.Write("a.jpg");
  {
    // The path ends in a separator here and has none in the pass below, so the refusal also shows
    // that two spellings of one folder meet at the same lock.
    const FolderJournal first(folder.Path() + platform::kPathSeparator);
    try {
      RunNumberingPass(folder.Path(), "Name", label, true);
      ADD_FAILURE() << "the second pass ran";
    } catch (const EPassRefused& refused) {
      EXPECT_EQ(std::string(refused.what()),
                "Another pass is renaming or previewing files in " + folder.Path() + ".");
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{std::string(kPassRecordName), "a.jpg"}));
  }
  // The first journal released the folder when its scope closed, and the file it left no longer
  // stands in the way.
  RunNumberingPass(folder.Path(), "Name", label, true);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_a.jpg"}));
}

TEST_F(PassJournalTest, KeepsAtMostAHundredRecordsAndEveryUnfinishedOne) {
  // No pass has run yet to create the state folder, and the records below are written straight
  // into it.
  ASSERT_EQ(platform::MakeStateFolder(), 0);
  const auto recordPath = [this](int i) {
    return log.stateFolder + platform::kPathSeparator + std::to_string(1000 + i) + ".journal";
  };
  // The oldest is of a pass that never ended, and the next one cannot be read: the next pass
  // on their folders still needs them. The third oldest goes.
  for (int i = 0; i < 100; ++i) {
    PassRecord old;
    old.folder = "/elsewhere/" + std::to_string(i);
    old.finished = i != 0;
    platform::NativeStateFiles().WriteFile(recordPath(i), i == 1 ? "damaged" : EncodeRecord(old));
    // Age is set explicitly, one step apart, because files written this quickly could share a
    // time. The pass below adds record 101, so exactly one must go: number 0 is unfinished, 1 is
    // unreadable, and 2 is the oldest that may be dropped.
    test::SetWriteTime(recordPath(i), 1000000 + i);
  }
  folder.Write("a.jpg");
  RunNumberingPass(folder.Path(), "Name", label, true);
  std::size_t records = 0;
  for (const auto& entry : std::filesystem::directory_iterator(log.stateFolder)) {
    records += entry.path().extension() == ".journal" ? 1 : 0;
  }
  EXPECT_EQ(records, 100u);
  EXPECT_TRUE(std::filesystem::exists(recordPath(0))) << "an unfinished record stays";
  EXPECT_TRUE(std::filesystem::exists(recordPath(1))) << "a damaged record stays";
  EXPECT_FALSE(std::filesystem::exists(recordPath(2))) << "the oldest finished one goes";
  EXPECT_TRUE(std::filesystem::exists(recordPath(3)));
}

// A record that is there but cannot be read may be all that knows the folder's names of a pass
// that never ended: nothing is renamed, by a pass or an undo, until it is set aside.
TEST_F(PassJournalTest, ADamagedRecordStopsPassAndUndoBeforeAnyRename) {
  folder.Write("b.jpg");
  folder.Write("a.jpg");
  RunNumberingPass(folder.Path(), "Name", label, true);
  const std::string good = RecordBytes();
  const std::string recordPath = RecordPathIn(log.stateFolder);
  const std::vector<std::string> names = folder.Names();
  std::vector<std::pair<std::string, std::string>> damaged;  // what, bytes
  // Every shorter length is tried, from the empty file to a record lacking just its last byte.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    damaged.emplace_back("cut to " + std::to_string(cut), good.substr(0, cut));
  }
  for (std::size_t at = 0; at < good.size(); ++at) {
    std::string changed = good;
    // Flipping the lowest bit guarantees a different byte at each position, the checksum's own
    // digits included. CRC-32 detects every single-bit change.
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    damaged.emplace_back("byte " + std::to_string(at) + " changed", changed);
  }
  std::string markedDone = good;
  // The pass finished, so the stored mark is D and this makes it U. Accepted, it would have the
  // next pass take back the names of a pass that completed.
  markedDone[kFinishedMarkOffset] = 'U';
  damaged.emplace_back("the mark turned without its checksum", markedDone);
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    ASSERT_EQ(platform::NativeStateFiles().WriteFile(recordPath, bytes), 0);
    EXPECT_THROW(RunNumberingPass(folder.Path(), "Name", label, false), EJournalDamaged);
    EXPECT_THROW(UndoLastPass(folder.Path(), label), EJournalDamaged);
    // An assertion that stops the test, because once a file has been renamed the remaining cases
    // would no longer start from the same folder.
    ASSERT_EQ(folder.Names(), names);
  }
  ASSERT_EQ(platform::NativeStateFiles().WriteFile(recordPath, good), 0);
  try {
    std::filesystem::remove(recordPath);
    // A folder exists at the path but cannot be read as a file. Treating that as "no record" would
    // let the pass run on, so it must be reported as damage, with the path and advice on what to
    // do.
    std::filesystem::create_directory(recordPath);
    RunNumberingPass(folder.Path(), "Name", label, false);
    ADD_FAILURE() << "a folder in the record's place was read as no record";
  } catch (const EJournalDamaged& damage) {
    const std::string text = damage.what();
    EXPECT_NE(text.find(recordPath), std::string::npos) << text;
    EXPECT_NE(text.find("move that file aside"), std::string::npos) << text;
  }
  std::filesystem::remove(recordPath);
#ifndef _WIN32
  // A named pipe has no writer: reading it must not wait for one.
  ASSERT_EQ(::mkfifo(recordPath.c_str(), 0600), 0);
  EXPECT_THROW(RunNumberingPass(folder.Path(), "Name", label, false), EJournalDamaged);
  std::filesystem::remove(recordPath);
#endif
  EXPECT_EQ(folder.Names(), names);
  // Set aside, the record no longer stops anything.
  RunNumberingPass(folder.Path(), "Name", label, false);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_b.jpg", "2_a.jpg"}));
}

// Before records lived in the folder, a running pass kept its record in the state folder
// only: such a record, left unfinished, is still found and put back, and it is written into
// the folder before the first rename of that recovery.
TEST_F(PassJournalTest, AnUnfinishedRecordAnEarlierVersionLeftInTheStateFolderIsPutBack) {
  folder.Write("b.jpg", "B");
  folder.Write("a.jpg", "A");
  RunNumberingPass(folder.Path(), "Name", label, true);
  auto record = DecodeRecord(RecordBytes());
  ASSERT_TRUE(record);
  record->finished = false;
  // As that version wrote it: inode numbers from the folder's listing, no size or date.
  for (JournalEntry& entry : record->stages[0]) {
    // With size and date both zero, only the inode number is left to recognise the files by, and
    // the recovery has to accept that.
    entry.identity.size = 0;
    entry.identity.modified = 0;
  }
  ASSERT_EQ(platform::NativeStateFiles().WriteFile(RecordPathIn(log.stateFolder),
                                                   SecondVersionRecord(*record)),
            0);
  // The logging layers are installed after the setup pass, so the list starts with the recovery's
  // own steps.
  RecordingStateFiles state(log);
  RecordingFiles files(log, platform::NativeFileSystem());
  RunNumberingPass(folder.Path(), "Name", label, false);
  ASSERT_EQ(ui.messages, (std::vector<std::string>{"The last pass in " + folder.Path() +
                                                   " was interrupted: 2 files got their names "
                                                   "back."}));
  // Guards the iterator arithmetic below, which would run past the end of a shorter list. Only the
  // first four steps are compared, as the recovery's renames and then the new pass follow them.
  ASSERT_GE(log.steps.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log.steps.begin(), log.steps.begin() + 4),
            (std::vector<std::string>{"write .prefixnum-pass", "sync <folder>",
                                      "remove <record>.journal", "sync <state>"}))
      << "the recovery's record is in the folder before its first rename";
  // The contents show that both parts happened: the files first went back to a.jpg and b.jpg, and
  // the downward pass then gave B the number 1.
  EXPECT_EQ(folder.Read("1_b.jpg"), "B");
  EXPECT_EQ(folder.Read("2_a.jpg"), "A");
}

// A pass's record of the version before owners and birth times is still undone at its folder's
// path; moved, the folder is no longer found by its inode, as the record cannot tell the
// folder from one made since with the same inode.
TEST_F(PassJournalTest, ARecordOfTheSecondVersionIsUndoneAtItsPathOnly) {
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved" : "at its path");
    test::TempFolder parent;
    const std::string pics = parent / "pics";
    std::filesystem::create_directory(pics);
    parent.Write("pics/b.jpg", "B");
    parent.Write("pics/a.jpg", "A");
    RunNumberingPass(pics, "Name", label, true);
    const std::string recordPath = RecordPathIn(log.stateFolder);
    auto record = DecodeRecord(RecordBytes());
    ASSERT_TRUE(record);
    const std::string second = SecondVersionRecord(*record);
    const auto back = DecodeRecord(second);
    ASSERT_TRUE(back) << "a record of version 2 is read";
    EXPECT_EQ(back->stages[0][1].newName, "2_b.jpg");
    // The pictures are one byte long, so the size survived the older format. Fields that format
    // lacks come back as zero, which is how the undo below can know that no birth time was stored.
    EXPECT_EQ(back->stages[0][1].identity.size, 1);
    EXPECT_EQ(back->folderBirth, 0);
    EXPECT_EQ(back->owner.process, 0u);
    ASSERT_EQ(platform::NativeStateFiles().WriteFile(recordPath, second), 0);
    const std::string now = moved ? parent / "moved" : pics;
    if (moved) {
      std::filesystem::rename(pics, now);
      try {
        UndoLastPass(now, label);
        ADD_FAILURE() << "undone by inode alone";
      } catch (const EPassRefused& refused) {
        EXPECT_EQ(std::string(refused.what()), "Nothing to undo in " + now + ".");
      }
      EXPECT_EQ(parent.Read("moved/1_a.jpg"), "A");
    } else {
      EXPECT_EQ(UndoLastPass(now, label), "Finished.");
      EXPECT_EQ(parent.Read("pics/a.jpg"), "A");
      EXPECT_EQ(parent.Read("pics/b.jpg"), "B");
    }
    // Removing a path that no longer exists is not an error, so this serves both rounds. The next
    // round must find its own record alone, as the helpers take the first one they meet.
    std::filesystem::remove(recordPath);
  }
}

TEST(PassRecordTest, ReadsBackWhatItWritesAndNothingCutShort) {
  // The values are picked to break a careless format: a space and an equals sign in names, a
  // negative date, nanosecond times with more digits than a double can hold, and a hash above the
  // signed 64-bit range.
  PassRecord record;
  record.folder = "/pics/a b";
  record.device = 2049;
  record.inode = 77;
  record.unstableInodes = true;
  record.folderBirth = 1600000000987654321;
  record.owner = {"darkroom", "8a1f0c3e-boot", 31337};
  record.stages = {{{{5, 10, 1700000000123456789}, "1_b.jpg", "b.jpg"}},
                   {{{5, 10, 1700000000123456789}, "b.jpg", "1_b.jpg"},
                    {{6, 0, -1}, "c=d.jpg", "2_c=d.jpg", 0xFEDCBA9876543210ULL}}};
  const std::string bytes = EncodeRecord(record);
  EXPECT_EQ(bytes[kFinishedMarkOffset], 'U');
  const auto back = DecodeRecord(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->folder, record.folder);
  EXPECT_EQ(back->device, 2049u);
  EXPECT_EQ(back->inode, 77u);
  EXPECT_TRUE(back->unstableInodes);
  EXPECT_EQ(back->folderBirth, 1600000000987654321);
  EXPECT_EQ(back->owner, record.owner);
  EXPECT_FALSE(back->finished);
  ASSERT_EQ(back->stages.size(), 2u);
  EXPECT_EQ(back->stages[1][1].newName, "2_c=d.jpg");
  EXPECT_EQ(back->stages[1][1].identity.modified, -1);
  EXPECT_EQ(back->stages[1][1].contentHash, 0xFEDCBA9876543210ULL);
  EXPECT_EQ(back->stages[1][0].contentHash, 0u);
  EXPECT_EQ(back->stages[0][0].identity.modified, 1700000000123456789);

  std::string damage;
  std::string done = bytes;
  done[kFinishedMarkOffset] = 'D';
  EXPECT_FALSE(DecodeRecord(done, &damage)) << "the mark is under the checksum too";
  EXPECT_EQ(damage, "its checksum does not match");
  // The cuts fall at nothing at all, inside the title, midway, and just before the final zero
  // byte. Even the last, which loses no visible text, has to be refused with a reason.
  for (const std::size_t cut :
       {std::size_t{0}, std::size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_FALSE(DecodeRecord(std::string_view(bytes).substr(0, cut), &damage)) << cut;
    EXPECT_FALSE(damage.empty()) << cut;
  }
  std::string otherVersion = bytes;
  // Two bytes before the mark is the version digit, with its terminating zero between them. The
  // checksum no longer matches either, but the message shows that the version is judged first.
  otherVersion[kFinishedMarkOffset - 2] = '4';
  EXPECT_FALSE(DecodeRecord(otherVersion, &damage));
  EXPECT_EQ(damage, "it is not a record of this program");

  // Records written before they had a checksum (and content hashes) are read as they are,
  // either mark.
  std::string first;
  // The oldest layout has no checksum field, and its entries have five fields instead of six.
  // Title, version and mark take the same room, so the mark's offset is unchanged.
  for (const char* field :
       {"prefix-numbers journal", "1", "U", "/pics/a b", "2049", "77", "size-date", "1", "1", "5",
        "10", "1700000000123456789", "b.jpg", "1_b.jpg", "end"}) {
    first += field;
    first += '\0';
  }
  const auto unsummed = DecodeRecord(first, &damage);
  ASSERT_TRUE(unsummed);
  // The string still held the reason for the refusal above, so success must clear it.
  EXPECT_EQ(damage, "");
  EXPECT_FALSE(unsummed->finished);
  EXPECT_EQ(unsummed->stages[0][0].newName, "1_b.jpg");
  EXPECT_EQ(unsummed->stages[0][0].contentHash, 0u);
  // Here the mark may be changed on its own, since this layout has no checksum covering it.
  first[kFinishedMarkOffset] = 'D';
  EXPECT_TRUE(DecodeRecord(first)->finished);
}

// A running pass builds its record in place, stage by stage: every write must be the record
// EncodeRecord makes of the same stages, framed by its length, whatever was added, taken out
// again, or marked before.
TEST(PassRecordTest, ARecordBuiltInPlaceIsTheRecordOfItsStages) {
  PassRecord header;
  header.folder = "/pics/a b";
  header.device = 2049;
  header.inode = 77;
  header.unstableInodes = true;
  header.folderBirth = 1700000000;
  header.owner = {"camera-laptop", "3f2a", 4242};
  // The last entry goes to the limits: the largest 64-bit inode number and an empty old name,
  // which must still be written as a field of its own.
  const std::vector<std::vector<JournalEntry>> stages = {
      {{{5, 10, 1700000000123456789}, "1_b.jpg", "b.jpg", 42}},
      {{{5, 10, 1700000000123456789}, "b.jpg", "1_b.jpg"},
       {{6, 0, -1}, "c=d.jpg", "2_c=d.jpg", 0xFEDCBA9876543210ULL},
       {{18446744073709551615ULL, 9, 0}, "", "x"}}};
  const auto add = [](RunningRecord& running, const std::vector<JournalEntry>& stage) {
    // The stage's size in bytes has to be known when it is opened, so the entries are measured in
    // a first loop and added in a second. Both must see the same values, or the announced size and
    // the bytes added would differ.
    std::size_t bytes = 0;
    for (const JournalEntry& entry : stage) {
      bytes += EntrySize(entry.identity, entry.contentHash, entry.oldName, entry.newName);
    }
    running.OpenStage(stage.size(), bytes);
    for (const JournalEntry& entry : stage) {
      running.Add(entry.identity, entry.contentHash, entry.oldName, entry.newName);
    }
  };
  // What the record should be with the first n stages, marked finished or not.
  const auto expected = [&](std::size_t n, bool finished) {
    PassRecord record = header;
    record.finished = finished;
    record.stages.assign(stages.begin(), stages.begin() + static_cast<std::ptrdiff_t>(n));
    const std::string bytes = EncodeRecord(record);
    char head[17 + 1];
    // The frame is the record's length as 16 hexadecimal digits and a zero byte, 17 bytes before
    // the record itself. A record of 300 bytes would start with 000000000000012c.
    std::snprintf(head, sizeof head, "%016zx", bytes.size());
    return std::string(head, 16) + '\0' + bytes;
  };

  RunningRecord running(header, header.owner);
  RecordTail tail;
  add(running, stages[0]);
  EXPECT_EQ(running.Framed(false, tail), expected(1, false));
  // Skipping the 17 bytes of the frame leaves the bare record. The view refers to a temporary
  // string, which lives until the comparison is done.
  EXPECT_EQ(running.Record(), std::string_view(expected(1, false)).substr(17));
  add(running, stages[1]);
  EXPECT_EQ(running.Stages(), 2u);
  EXPECT_EQ(running.Framed(false, tail), expected(2, false)) << "a stage added after a write";
  EXPECT_EQ(running.Framed(true, tail), expected(2, true)) << "marked done";
  // The record was marked done just before, so the comparison below shows that dropping the last
  // stage restores the stage count, the length and the checksum, and that the mark can go back to
  // U.
  running.DropStage();
  EXPECT_EQ(running.Framed(false, tail), expected(1, false)) << "the stage whose write failed";
  add(running, stages[1]);
  // Decoded right after adding, with no Framed call in between, so the stage just added must be
  // visible without a write having prepared it.
  const PassRecord back = running.Decoded();
  ASSERT_EQ(back.stages.size(), 2u);
  EXPECT_EQ(back.stages[1][2].identity.inode, 18446744073709551615ULL);
  EXPECT_EQ(back.stages[1][2].oldName, "");
  EXPECT_EQ(back.stages[0][0].contentHash, 42u);
  EXPECT_FALSE(back.finished);
}

}  // namespace
}  // namespace pn
