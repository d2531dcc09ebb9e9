#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "numbering/numbering_pass.h"
#include "numbering/overlay_file_system.h"
#include "numbering/pass_journal.h"
#include "numbering/pass_session.h"
#include "numbering_fixture.h"
#include "platform/state_files.h"

namespace pn {
namespace {

using test::RecordingLabel;

std::string ReadAll(const std::string& path) {
  std::ifstream in(test::FsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file written and read in place with no lock at all, as on a share without a lock service.
class UnlockedFile final : public platform::LockedFile {
 public:
  UnlockedFile(std::string path, std::function<void()> afterWrite)
      : path_(std::move(path)), afterWrite_(std::move(afterWrite)) {}
  platform::ErrorCode Read(std::string& bytes) override {
    bytes = ReadAll(path_);
    return 0;
  }
  platform::ErrorCode WriteAt(std::uint64_t offset, const std::string& bytes) override {
    std::fstream out(test::FsPath(path_), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (afterWrite_) {
      afterWrite_();
    }
    return out ? 0 : platform::kNotFound;
  }
  platform::ErrorCode Resize(std::uint64_t size) override {
    std::error_code failure;
    std::filesystem::resize_file(test::FsPath(path_), size, failure);
    return failure ? platform::kNotFound : 0;
  }

 private:
  std::string path_;
  std::function<void()> afterWrite_;
};

// The journal's files on a file system that gives no lock on any file: every lock is answered
// "no locks here", and the folder's record opens unlocked.
class LocklessStateFiles final : public test::ForwardingStateFiles {
 public:
  std::unique_ptr<platform::FileLock> TryLock(const std::string&,
                                              platform::ErrorCode& failure) override {
    failure = platform::kNoLocks;
    return nullptr;
  }
  std::unique_ptr<platform::LockedFile> OpenLocked(const std::string& path, bool create,
                                                   platform::ErrorCode& failure) override {
    if (!std::filesystem::exists(test::FsPath(path))) {
      if (!create) {
        failure = platform::kNotFound;
        return nullptr;
      }
      std::ofstream made(test::FsPath(path), std::ios::binary);
    }
    failure = platform::kNoLocks;
    return std::make_unique<UnlockedFile>(path, afterWrite);
  }
  platform::ErrorCode TestLock(const std::string&) override { return platform::kNoLocks; }

  // Run after each write of a record opened from now on: another program's write.
  std::function<void()> afterWrite;
};

// One write of the folder's record as a pass makes it: the record's length in 16 hex digits, a
// NUL, the record.
std::string Framed(const std::string& record) {
  char head[17];
  std::snprintf(head, sizeof head, "%016zx", record.size());
  return std::string(head, 16) + '\0' + record;
}

// A record of version 1, the first this program wrote: no checksum, no owner.
std::string FirstVersionRecord(const PassRecord& record) {
  std::string bytes;
  const auto field = [&bytes](const std::string& value) {
    bytes += value;
    bytes += '\0';
  };
  for (const std::string& value :
       {std::string("prefix-numbers journal"), std::string("1"), std::string("U"), record.folder,
        std::to_string(record.device), std::to_string(record.inode), std::string("inode"),
        std::string("1"), std::to_string(record.stages[0].size())}) {
    field(value);
  }
  for (const JournalEntry& entry : record.stages[0]) {
    field(std::to_string(entry.identity.inode));
    field(std::to_string(entry.identity.size));
    field(std::to_string(entry.identity.modified));
    field(entry.oldName);
    field(entry.newName);
  }
  field("end");
  return bytes;
}

class LocklessRecordTest : public test::NumberingTest {
 protected:
  std::string RecordPath() const { return folder / std::string(kPassRecordName); }

  // a.jpg and b.jpg as a pass left them, numbered, with its record in the folder: of owner,
  // finished or not, with its stage (or, without, the record a pass writes at its start).
  void LeaveRecord(const platform::RecordOwner& owner, bool finished, bool withStage,
                   bool firstVersion = false) {
    folder.Write("1_a.jpg", "A");
    folder.Write("2_b.jpg", "BB");
    platform::FolderIdentity identity;
    ASSERT_EQ(platform::IdentifyFolder(folder.Path(), identity), 0);
    PassRecord record;
    record.folder = identity.resolvedPath;
    record.device = identity.device;
    record.inode = identity.inode;
    record.folderBirth = identity.birth;
    record.owner = owner;
    record.finished = finished;
    if (withStage) {
      record.stages.emplace_back();
      for (const auto& [oldName, newName] :
           {std::pair<std::string, std::string>{"a.jpg", "1_a.jpg"}, {"b.jpg", "2_b.jpg"}}) {
        const auto identityOfFile = platform::Files().Identity(folder / newName);
        ASSERT_TRUE(identityOfFile);
        record.stages[0].push_back({*identityOfFile, oldName, newName});
      }
    }
    folder.Write(std::string(kPassRecordName),
                 Framed(firstVersion ? FirstVersionRecord(record) : EncodeRecord(record)));
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const std::string& name : folder.Names()) {
      if (name != kPassRecordName) {
        names.push_back(name);
      }
    }
    return names;
  }

  // What a pass, an undo and a dry run say: "" when they ran.
  std::string Refusal(const std::function<void()>& run) {
    try {
      run();
    } catch (const EPassRefused& refused) {
      return refused.what();
    }
    return "";
  }

  test::ScriptedUi ui;
  RecordingLabel label;
  LocklessStateFiles lockless;
};

const std::vector<std::string> kNumbered = {"1_a.jpg", "2_b.jpg"};
const std::vector<std::string> kPutBack = {"a.jpg", "b.jpg"};

// Where no lock can be had, the last write of the folder's record says who holds the folder.
TEST_F(LocklessRecordTest, AnUnfinishedRecordIsRefusedOrPutBackByItsOwner) {
  const platform::RecordOwner self = platform::ThisProcess();
  test::LiveProcess live;
  ASSERT_NE(live.Id(), 0u);
  const std::uint64_t ended = test::EndedProcessId();
  ASSERT_NE(ended, 0u);
  const std::string running =
      "Another pass is renaming or previewing files in " + folder.Path() + ".";
  const std::string elsewhere =
      "The last pass in " + folder.Path() +
      " was started on camera-pc by process 4242 and has not ended. The folder's file system "
      "keeps no locks, so whether that pass still runs cannot be told from here. When no pass "
      "runs there any more, run again on camera-pc: that finishes it.";
  struct Row {
    const char* name;
    platform::RecordOwner owner;
    bool finished;
    bool withStage;
    // The refusal; "" when the pass is put back.
    std::string refusal;
  };
  const Row rows[] = {
      {"this process, whose journal has ended", self, false, true, ""},
      {"another live process of this boot",
       {self.host, self.boot, live.Id()},
       false,
       true,
       running},
      {"a process of this boot that has ended", {self.host, self.boot, ended}, false, true, ""},
      {"this process id in another boot",
       {self.host, "another boot", self.process},
       false,
       true,
       ""},
      {"another machine", {"camera-pc", self.boot, 4242}, false, true, elsewhere},
      {"another machine, marked done", {"camera-pc", self.boot, 4242}, true, true, ""},
      {"a live pass before its first rename",
       {self.host, self.boot, live.Id()},
       false,
       false,
       running},
      {"another machine before its first rename",
       {"camera-pc", self.boot, 4242},
       false,
       false,
       elsewhere},
      {"a pass that ended before its first rename",
       {self.host, self.boot, ended},
       false,
       false,
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string& name : folder.Names()) {
      std::filesystem::remove(folder / name);
    }
    LeaveRecord(row.owner, row.finished, row.withStage);
    const std::string left = ReadAll(RecordPath());
    const auto dryRun = [this] { test::DryRun([this] { UndoLastPass(folder.Path(), label); }); };
    if (!row.refusal.empty()) {
      EXPECT_EQ(Refusal([&] { RunNumberingPass(folder.Path(), "Name", label, true); }),
                row.refusal);
      EXPECT_EQ(Refusal([&] { UndoLastPass(folder.Path(), label); }), row.refusal);
      EXPECT_EQ(Refusal(dryRun), row.refusal);
      EXPECT_EQ(Files(), kNumbered);
      EXPECT_EQ(ReadAll(RecordPath()), left) << "the record is left as it was";
    } else if (!row.withStage) {
      EXPECT_EQ(Refusal([&] { RunNumberingPass(folder.Path(), "Name", label, true); }), "");
      EXPECT_TRUE(ui.messages.empty()) << "nothing to put back";
      EXPECT_FALSE(std::filesystem::exists(RecordPath()));
    } else {
      EXPECT_EQ(Refusal(dryRun), "");
      EXPECT_EQ(Files(), kNumbered) << "the dry run";
      EXPECT_EQ(UndoLastPass(folder.Path(), label), "Finished.");
      EXPECT_EQ(Files(), kPutBack);
      EXPECT_FALSE(std::filesystem::exists(RecordPath()));
    }
  }
}

// A record of a version that named no owner, left unfinished, is a pass that never ended, as
// when its lock is found free.
TEST_F(LocklessRecordTest, ARecordOfAnEarlierVersionIsPutBack) {
  LeaveRecord({}, false, true, true);
  RunNumberingPass(folder.Path(), "Name", label, true);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"The last pass in " + folder.Path() +
                                                   " was interrupted: 2 files got their names "
                                                   "back."}));
  EXPECT_EQ(Files(), kNumbered);
  EXPECT_EQ(folder.Read("1_a.jpg"), "A");
}

// A pass takes the folder by writing its owner into the record before anything else: a second
// pass meanwhile is refused, and what it leaves is the record of a pass that names it.
TEST_F(LocklessRecordTest, APassNamesItselfInTheRecordFromItsStartToItsEnd) {
  folder.Write("b.jpg", "BB");
  folder.Write("a.jpg", "A");
  platform::FolderIdentity identity;
  ASSERT_EQ(platform::IdentifyFolder(folder.Path(), identity), 0);
  {
    const FolderJournal first(folder.Path());
    std::string bytes = ReadAll(RecordPath());
    ASSERT_GT(bytes.size(), 17u);
    const auto claim = DecodeRecord(std::string_view(bytes).substr(17));
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->owner, platform::ThisProcess());
    EXPECT_TRUE(claim->stages.empty());
    EXPECT_EQ(Refusal([&] { RunNumberingPass(folder.Path(), "Name", label, true); }),
              "Another pass is renaming or previewing files in " + folder.Path() + ".");
    EXPECT_EQ(Files(), kPutBack);
  }
  EXPECT_FALSE(std::filesystem::exists(RecordPath())) << "a journal that renamed nothing";

  // A whole pass, its record kept for undo in a state folder without locks.
  RunNumberingPass(folder.Path(), "Name", label, true);
  EXPECT_EQ(label.Text(), "Finished.");
  EXPECT_EQ(Files(), kNumbered);
  EXPECT_FALSE(std::filesystem::exists(RecordPath()));
  std::optional<PassRecord> kept;
  for (const auto& entry : std::filesystem::directory_iterator(platform::StateFolder())) {
    if (entry.path().extension() == ".journal") {
      kept = DecodeRecord(ReadAll(test::Utf8(entry.path())));
    }
  }
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->owner, platform::ThisProcess());
  if (test::FolderBirthLasts()) {
    EXPECT_EQ(kept->folderBirth, identity.birth);
  }
  EXPECT_EQ(UndoLastPass(folder.Path(), label), "Finished.")
      << "kept in the state folder without its lock";
  EXPECT_EQ(Files(), kPutBack);
}

// Two passes that found the folder free at once both write their owner into the record: the
// one whose write did not stay is refused before it renames anything.
TEST_F(LocklessRecordTest, OfTwoPassesStartedAtOnceTheOneWhoseWriteWasLostIsRefused) {
  folder.Write("a.jpg", "A");
  const test::LiveProcess other;
  ASSERT_NE(other.Id(), 0u);
  const platform::RecordOwner self = platform::ThisProcess();
  PassRecord theirs;
  theirs.owner = {self.host, self.boot, other.Id()};
  const std::string theirClaim = Framed(EncodeRecord(theirs));
  bool written = false;
  lockless.afterWrite = [&] {
    if (!written) {
      written = true;
      folder.Write(std::string(kPassRecordName), theirClaim);
    }
  };
  EXPECT_EQ(Refusal([&] { RunNumberingPass(folder.Path(), "Name", label, true); }),
            "Another pass is renaming or previewing files in " + folder.Path() + ".");
  EXPECT_TRUE(written);
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.jpg"}));
  EXPECT_EQ(ReadAll(RecordPath()), theirClaim) << "the other pass's record is left alone";
}

}  // namespace
}  // namespace pn
