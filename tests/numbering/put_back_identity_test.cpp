#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "numbering/numbering_pass.h"
#include "numbering/pass_journal.h"
#include "numbering/pass_session.h"
#include "numbering/put_back.h"
#include "numbering_fixture.h"
#include "platform/state_files.h"

namespace pn {
namespace {

using test::RecordingLabel;
using Contents = std::map<std::string, std::string>;

class PutBackIdentityTest : public test::NumberingTest {
 protected:
  Contents FilesAt(const std::string& path) const {
    Contents contents;
    for (const auto& entry : std::filesystem::directory_iterator(test::FsPath(path))) {
      std::ifstream in(entry.path(), std::ios::binary);
      contents[test::Utf8(entry.path().filename())] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return contents;
  }

  // The one record in the state folder.
  std::string StateRecordPath() const {
    for (const auto& entry : std::filesystem::directory_iterator(platform::StateFolder())) {
      if (entry.path().extension() == ".journal") {
        return test::Utf8(entry.path());
      }
    }
    ADD_FAILURE() << "no record";
    return {};
  }
  PassRecord StateRecord() const {
    std::string bytes;
    EXPECT_EQ(platform::NativeStateFiles().ReadFile(StateRecordPath(), bytes), 0);
    const auto record = DecodeRecord(bytes);
    EXPECT_TRUE(record);
    return record ? *record : PassRecord{};
  }
  void Rewrite(const PassRecord& record) const {
    ASSERT_EQ(platform::NativeStateFiles().WriteFile(StateRecordPath(), EncodeRecord(record)), 0);
  }

  std::string Undo(const std::string& path) {
    try {
      return UndoLastPass(path, label);
    } catch (const EPassRefused& refused) {
      return refused.what();
    }
  }

  test::ScriptedUi ui;
  RecordingLabel label;
};

// Undo looks for a moved folder by device and inode; ext4 hands a removed folder's inode to the
// next folder made, which holds the names the pass gave to files of its own.
TEST_F(PutBackIdentityTest, UndoFindsAMovedFolderOnlyByItsInodeAndBirthTime) {
  enum class Then { kMoved, kMovedRecordWithoutBirth, kRemovedAndAnotherMade };
  const std::pair<const char*, Then> rows[] = {
      {"the folder moved", Then::kMoved},
      {"the folder moved, its record without the birth time", Then::kMovedRecordWithoutBirth},
      {"the folder removed and another made", Then::kRemovedAndAnotherMade},
  };
  for (const auto& [name, then] : rows) {
    SCOPED_TRACE(name);
    test::TempFolder parent;
    const std::string pics = parent / "pics";
    const std::string now = parent / "now";
    std::filesystem::create_directory(test::FsPath(pics));
    parent.Write("pics/a.jpg", "A");
    parent.Write("pics/b.jpg", "B");
    RunNumberingPass(pics, "Name", label, true);
    platform::FolderIdentity numbered;
    ASSERT_EQ(platform::IdentifyFolder(pics, numbered), 0);
    if (numbered.birth == 0) {
      GTEST_SKIP() << "this file system keeps no birth time of a folder";
    }
    if (then == Then::kRemovedAndAnotherMade) {
      std::filesystem::remove_all(test::FsPath(pics));
      std::filesystem::create_directory(test::FsPath(now));
      parent.Write("now/1_a.jpg", "new A");
      parent.Write("now/2_b.jpg", "new B");
      platform::FolderIdentity made;
      ASSERT_EQ(platform::IdentifyFolder(now, made), 0);
      // Where the system did not hand the inode on, the record is given the new folder's.
      if (made.inode != numbered.inode || made.device != numbered.device) {
        PassRecord record = StateRecord();
        record.device = made.device;
        record.inode = made.inode;
        Rewrite(record);
      }
    } else {
      std::filesystem::rename(test::FsPath(pics), test::FsPath(now));
      if (then == Then::kMovedRecordWithoutBirth) {
        PassRecord record = StateRecord();
        record.folderBirth = 0;
        Rewrite(record);
      }
    }
    const Contents before = FilesAt(now);
    if (then == Then::kMoved && !test::FolderBirthLasts()) {
      std::cout << "[  NOTE    ] this system keeps no birth time of a folder: a moved folder is "
                   "not found by its inode\n";
      EXPECT_EQ(Undo(now), "Nothing to undo in " + now + ".");
      EXPECT_EQ(FilesAt(now), before);
    } else if (then == Then::kMoved) {
      EXPECT_EQ(Undo(now), "Finished.");
      EXPECT_EQ(FilesAt(now), (Contents{{"a.jpg", "A"}, {"b.jpg", "B"}}));
    } else {
      EXPECT_EQ(Undo(now), "Nothing to undo in " + now + ".");
      EXPECT_EQ(FilesAt(now), before);
    }
  }
}

// A file found by its inode is the file recorded only when its size and date are the recorded
// ones too: ext4 hands a removed file's inode to the next file made.
TEST_F(PutBackIdentityTest, AFileWithTheRecordedInodeMustKeepItsSizeAndDate) {
  struct Row {
    const char* name;
    const char* contents;
    std::int64_t seconds;
    long nanoseconds;
    bool putBack;
  };
  // The pass's file was last written at 1600000000.123456789.
  const Row rows[] = {
      {"another size", "AAAA", 1600000000, 123456789, false},
      {"another date", "a", 1600000002, 0, false},
      {"a date 100 ns later", "a", 1600000000, 123456889, false},
      {"its size and date", "a", 1600000000, 123456789, true},
      // Windows (and Wine) keep dates to 100 ns.
      {"its date as Windows keeps it", "a", 1600000000, 123456700, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string& name : folder.Names()) {
      std::filesystem::remove(test::FsPath(folder / name));
    }
    folder.Write("a.jpg", "A");
    folder.Write("b.jpg", "B");
    test::SetWriteTime(folder / "a.jpg", 1600000000, 123456789);
    RunNumberingPass(folder.Path(), "Name", label, true);
    PassRecord record = StateRecord();
    // The pass's file 1_a.jpg removed, and a file of the same name made in its place.
    std::filesystem::remove(test::FsPath(folder / "1_a.jpg"));
    folder.Write("1_a.jpg", row.contents);
    test::SetWriteTime(folder / "1_a.jpg", row.seconds, row.nanoseconds);
    const auto made = platform::Files().Identity(folder / "1_a.jpg");
    ASSERT_TRUE(made);
    for (JournalEntry& entry : record.stages[0]) {
      if (entry.oldName == "a.jpg" && entry.identity.inode != made->inode) {
        entry.identity.inode = made->inode;
        Rewrite(record);
      }
    }
    if (row.putBack) {
      EXPECT_EQ(Undo(folder.Path()), "Finished.");
      EXPECT_EQ(FilesAt(folder.Path()), (Contents{{"a.jpg", row.contents}, {"b.jpg", "B"}}));
    } else {
      EXPECT_EQ(Undo(folder.Path()), "Finished. 1 file had changed since and kept its name.");
      EXPECT_EQ(FilesAt(folder.Path()), (Contents{{"1_a.jpg", row.contents}, {"b.jpg", "B"}}));
    }
  }
}

// FAT keeps local time: a card read in another time zone shows every date moved by the same
// whole number of quarter hours. Files known by size and date are found with that one shift,
// when every file found has it, and never with a mix.
TEST_F(PutBackIdentityTest, OnACardEveryDateMovedByOneQuarterHourShiftIsFound) {
  constexpr std::int64_t kMinute = 60;
  struct Row {
    const char* name;
    // Seconds each of a.jpg, b.jpg and c.jpg moved by since the record.
    std::int64_t moved[3];
    int restored;
  };
  const Row rows[] = {
      {"no shift", {0, 0, 0}, 3},
      {"one hour on", {60 * kMinute, 60 * kMinute, 60 * kMinute}, 3},
      {"half an hour back", {-30 * kMinute, -30 * kMinute, -30 * kMinute}, 3},
      {"five hours and three quarters on",
       {(5 * 60 + 45) * kMinute, (5 * 60 + 45) * kMinute, (5 * 60 + 45) * kMinute},
       3},
      {"a whole day back", {-24 * 60 * kMinute, -24 * 60 * kMinute, -24 * 60 * kMinute}, 3},
      {"two shifts mixed", {60 * kMinute, 60 * kMinute, -30 * kMinute}, 0},
      {"not a whole number of quarter hours", {10 * kMinute, 10 * kMinute, 10 * kMinute}, 0},
      {"more than a day", {25 * 60 * kMinute, 25 * 60 * kMinute, 25 * 60 * kMinute}, 0},
      {"one file with its own date, the others moved", {0, 60 * kMinute, 60 * kMinute}, 1},
  };
  const char* const names[] = {"a.jpg", "b.jpg", "c.jpg"};
  constexpr std::int64_t kRecorded = 1500000000;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempFolder card;
    PassRecord record;
    record.unstableInodes = true;
    record.stages.emplace_back();
    for (int i = 0; i < 3; ++i) {
      card.Write(names[i], std::string(static_cast<std::size_t>(i) + 1, 'x'));
      test::SetWriteTime(card / names[i], kRecorded + 2 * i);
      JournalEntry entry{*platform::Files().Identity(card / names[i]), names[i],
                         std::string("1_") + names[i]};
      entry.identity.inode += 7;  // as after a remount
      record.stages[0].push_back(entry);
      std::filesystem::rename(test::FsPath(card / names[i]), test::FsPath(card / entry.newName));
      test::SetWriteTime(card / entry.newName, kRecorded + 2 * i + row.moved[i]);
    }
    EXPECT_EQ(FilesPutBackWouldMove(record, card.Path()), row.restored);
    EXPECT_EQ(AnyRecordedFileIn(record, card.Path()), row.restored > 0);
    const PutBackResult result = PutBack(record, card.Path());
    EXPECT_EQ(result.restored, row.restored);
    EXPECT_EQ(result.left.size(), static_cast<std::size_t>(3 - row.restored));
    int back = 0;
    for (const char* name : names) {
      back += std::filesystem::exists(test::FsPath(card / name)) ? 1 : 0;
    }
    EXPECT_EQ(back, row.restored);
  }
}

// The shift must be the one every file has: a file that another file's date could also
// explain still counts only once, and two files that swapped names come back.
TEST_F(PutBackIdentityTest, FilesOfOneSizeThatSwappedNamesComeBackWithTheShift) {
  test::TempFolder card;
  PassRecord record;
  record.unstableInodes = true;
  record.stages.emplace_back();
  constexpr std::int64_t kRecorded = 1500000000;
  card.Write("1_a.jpg", "first");
  card.Write("2_a.jpg", "secnd");
  test::SetWriteTime(card / "1_a.jpg", kRecorded);
  test::SetWriteTime(card / "2_a.jpg", kRecorded + 3600);
  for (const auto& [oldName, newName] :
       {std::pair<const char*, const char*>{"1_a.jpg", "2_a.jpg"}, {"2_a.jpg", "1_a.jpg"}}) {
    record.stages[0].push_back({*platform::Files().Identity(card / oldName), oldName, newName});
  }
  std::filesystem::rename(test::FsPath(card / "1_a.jpg"), test::FsPath(card / "tmp"));
  std::filesystem::rename(test::FsPath(card / "2_a.jpg"), test::FsPath(card / "1_a.jpg"));
  std::filesystem::rename(test::FsPath(card / "tmp"), test::FsPath(card / "2_a.jpg"));
  // Read an hour east: the second file's date now is the first's recorded one plus two hours,
  // and the first's is the second's recorded one.
  test::SetWriteTime(card / "2_a.jpg", kRecorded + 3600);
  test::SetWriteTime(card / "1_a.jpg", kRecorded + 7200);
  const PutBackResult result = PutBack(record, card.Path());
  EXPECT_EQ(result.restored, 2);
  EXPECT_TRUE(result.left.empty());
  EXPECT_EQ(card.Read("1_a.jpg"), "first");
  EXPECT_EQ(card.Read("2_a.jpg"), "secnd");
}

}  // namespace
}  // namespace pn
