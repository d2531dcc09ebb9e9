#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "numbering/file_list.h"
#include "numbering/numbering_pass.h"
#include "numbering/overlay_file_system.h"
#include "numbering/pass_journal.h"
#include "numbering/pass_session.h"
#include "numbering/put_back.h"
#include "numbering_fixture.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"

namespace pn {
namespace {

using test::RecordingLabel;
using Contents = std::map<std::string, std::string>;

// Where a pass is killed: before or after its rename number n (from 1), before a rename from
// or after a rename to a temporary name, or before the flush.
enum class When { kBeforeRename, kAfterRename, kBeforeUnpark, kAfterPark, kBeforeFlush };
struct KillPoint {
  When when;
  int n = 0;
};

bool IsTemporary(const std::string& path) {
  return std::string(platform::FileNamePart(path)).find('~') != std::string::npos;
}

// The native file system, killing the process at one point: the death of a power cut or kill -9.
class KillingFiles final : public platform::ForwardingFileSystem {
 public:
  explicit KillingFiles(KillPoint point)
      : ForwardingFileSystem(platform::NativeFileSystem()), point_(point) {
    platform::InstallFileSystem(this);
  }
  ~KillingFiles() override { platform::InstallFileSystem(nullptr); }

  platform::ErrorCode RenameNoReplace(const std::string& from, const std::string& to) override {
    ++renames_;
    if ((point_.when == When::kBeforeRename && renames_ == point_.n) ||
        (point_.when == When::kBeforeUnpark && IsTemporary(from))) {
      test::KillThisProcess();
    }
    const platform::ErrorCode failure = Base().RenameNoReplace(from, to);
    if ((point_.when == When::kAfterRename && renames_ == point_.n) ||
        (point_.when == When::kAfterPark && IsTemporary(to))) {
      test::KillThisProcess();
    }
    return failure;
  }
  platform::ErrorCode FlushFolder(const std::string& folder) override {
    if (point_.when == When::kBeforeFlush) {
      test::KillThisProcess();
    }
    return Base().FlushFolder(folder);
  }

 private:
  KillPoint point_;
  int renames_ = 0;
};

// Refuses every rename, as a file system mounted read-only does.
class RefusingFiles final : public platform::ForwardingFileSystem {
 public:
  RefusingFiles() : ForwardingFileSystem(platform::NativeFileSystem()) {
    platform::InstallFileSystem(this);
  }
  ~RefusingFiles() override { platform::InstallFileSystem(nullptr); }
  platform::ErrorCode RenameNoReplace(const std::string&, const std::string&) override {
#ifdef _WIN32
    return 19;  // ERROR_WRITE_PROTECT
#else
    return EROFS;
#endif
  }
};

class InterruptedPassTest : public test::NumberingTest {
 protected:
  Contents Files(const test::TempFolder& where) const {
    Contents contents;
    for (const auto& name : where.Names()) {
      contents[name] = where.Read(name);
    }
    return contents;
  }
  // The files of a folder no TempFolder owns (a moved folder, a link, a mount).
  Contents FilesAt(const std::string& path) const {
    Contents contents;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      std::ifstream in(entry.path(), std::ios::binary);
      contents[entry.path().filename().string()] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return contents;
  }
  void Fill(const test::TempFolder& where, const Contents& contents) const {
    for (const auto& [name, text] : contents) {
      where.Write(name, text);
    }
  }
  void Pass(const std::string& path, bool stripFirst, bool ascending) {
    ui.answers = {stripFirst};
    RunNumberingPass(path, "Name", label, ascending);
  }
  std::string Undo(const std::string& path) { return UndoLastPass(path, label); }
  // A pass by name, ascending, over folder, killed once its renames are made and before the
  // flush: its record says it never ended.
  void KillBeforeTheFlush() {
    EXPECT_EXIT(
        {
          KillingFiles killer({When::kBeforeFlush});
          Pass(folder.Path(), false, true);
        },
        test::KilledLikeAPowerCut(), "");
  }

  test::ScriptedUi ui;
  RecordingLabel label;
};

struct CrashRow {
  const char* name;
  Contents before;
  bool stripFirst;
  bool ascending;
  KillPoint point;
};

TEST_F(InterruptedPassTest, AfterAKillAtAnyPointTheRerunAndTheUndoComeOutRight) {
  PN_SKIP_KILLED_PASS_ON_WINDOWS();
  const Contents swap = {{"1_a.jpg", "first"}, {"2_a.jpg", "second"}};
  const Contents numbered = {{"1_b.jpg", "B"}, {"2_a.jpg", "A"}, {"3_c.jpg", "C"}};
  const CrashRow rows[] = {
      {"swap, after the record", swap, false, false, {When::kBeforeRename, 1}},
      {"swap, a file parked", swap, false, false, {When::kAfterPark}},
      {"swap, after the first rename", swap, false, false, {When::kAfterRename, 2}},
      {"swap, while settling", swap, false, false, {When::kBeforeUnpark}},
      {"swap, after the last rename", swap, false, false, {When::kAfterRename, 3}},
      {"swap, before the flush", swap, false, false, {When::kBeforeFlush}},
      {"strip first, in the strip stage", numbered, true, true, {When::kAfterRename, 1}},
      {"strip first, in the numbering stage", numbered, true, true, {When::kAfterRename, 4}},
      {"strip first, before the last flush", numbered, true, true, {When::kAfterRename, 5}},
  };
  for (const CrashRow& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempFolder pics;
    test::TempFolder reference;
    Fill(pics, row.before);
    Fill(reference, row.before);
    Pass(reference.Path(), row.stripFirst, row.ascending);
    const Contents uninterrupted = Files(reference);

    EXPECT_EXIT(
        {
          KillingFiles killer(row.point);
          Pass(pics.Path(), row.stripFirst, row.ascending);
        },
        test::KilledLikeAPowerCut(), "");

    ui.messages.clear();
    Pass(pics.Path(), row.stripFirst, row.ascending);
    EXPECT_EQ(Files(pics), uninterrupted) << "the rerun";
    ASSERT_LE(ui.messages.size(), 1u);
    if (!ui.messages.empty()) {
      EXPECT_EQ(ui.messages[0].rfind("The last pass in " + pics.Path() + " was interrupted: ", 0),
                0u);
    }
    EXPECT_EQ(Undo(pics.Path()), "Finished.");
    EXPECT_EQ(Files(pics), row.before) << "the undo";
  }
}

TEST_F(InterruptedPassTest, AKilledUndoOrRecoveryIsFinishedByTheNextRun) {
  PN_SKIP_KILLED_PASS_ON_WINDOWS();
  const Contents before = {{"1_a.jpg", "first"}, {"2_a.jpg", "second"}, {"b.jpg", "B"}};
  test::TempFolder reference;
  Fill(reference, before);
  Pass(reference.Path(), false, false);
  const Contents uninterrupted = Files(reference);

  Fill(folder, before);
  Pass(folder.Path(), false, false);
  EXPECT_EXIT(
      {
        KillingFiles killer({When::kAfterRename, 1});
        Undo(folder.Path());
      },
      test::KilledLikeAPowerCut(), "");
  EXPECT_EQ(Undo(folder.Path()), "Finished.");
  EXPECT_EQ(Files(folder), before) << "undo after a killed undo";

  EXPECT_EXIT(
      {
        KillingFiles killer({When::kAfterRename, 2});
        Pass(folder.Path(), false, false);
      },
      test::KilledLikeAPowerCut(), "");
  EXPECT_EXIT(
      {
        KillingFiles killer({When::kAfterRename, 1});
        Pass(folder.Path(), false, false);
      },
      test::KilledLikeAPowerCut(), "")
      << "killed in the recovery";
  Pass(folder.Path(), false, false);
  EXPECT_EQ(Files(folder), uninterrupted);
  EXPECT_EQ(Undo(folder.Path()), "Finished.");
  EXPECT_EQ(Files(folder), before);
}

// Put back is done again from the start after a kill: a file that already has the name it had
// before the whole pass counts as back, in either stage of a strip-first pass.
TEST_F(InterruptedPassTest, ARecoveryOrUndoOfAStripFirstPassKilledAtAnyRenameIsFinished) {
  PN_SKIP_KILLED_PASS_ON_WINDOWS();
  const Contents before = {{"1_a.txt", "a1"}, {"2_a.txt", "a2"}, {"3_b.txt", "b"}};
  test::TempFolder reference;
  Fill(reference, before);
  Pass(reference.Path(), true, false);
  const Contents uninterrupted = Files(reference);
  for (int killAt = 1; killAt <= 5; ++killAt) {
    SCOPED_TRACE("recovery and undo killed at rename " + std::to_string(killAt));
    test::TempFolder pics;
    Fill(pics, before);
    // Killed in the numbering stage, after the strip stage renamed every file.
    EXPECT_EXIT(
        {
          KillingFiles killer({When::kAfterRename, 5});
          Pass(pics.Path(), true, false);
        },
        test::KilledLikeAPowerCut(), "");
    EXPECT_EXIT(
        {
          KillingFiles killer({When::kAfterRename, killAt});
          Pass(pics.Path(), true, false);
        },
        test::KilledLikeAPowerCut(), "")
        << "killed in the recovery";
    ui.messages.clear();
    Pass(pics.Path(), true, false);
    EXPECT_EQ(Files(pics), uninterrupted) << "the rerun";

    EXPECT_EXIT(
        {
          KillingFiles killer({When::kAfterRename, killAt});
          Undo(pics.Path());
        },
        test::KilledLikeAPowerCut(), "")
        << "killed in the undo";
    EXPECT_EQ(Undo(pics.Path()), "Finished.");
    EXPECT_EQ(Files(pics), before) << "the undo";
  }
}

TEST_F(InterruptedPassTest, AFileThatCannotGetItsNameBackStopsTheAskedPass) {
  PN_SKIP_KILLED_PASS_ON_WINDOWS();
  Fill(folder, {{"a.jpg", "A"}, {"b.jpg", "B"}});
  KillBeforeTheFlush();
  // Someone puts a new file where the first one is to go back to.
  folder.Write("a.jpg", "new");
  try {
    Pass(folder.Path(), false, true);
    ADD_FAILURE() << "the pass ran";
  } catch (const EPutBackIncomplete& incomplete) {
    EXPECT_EQ(std::string(incomplete.what()),
              "The last pass in " + folder.Path() +
                  " was interrupted: 1 file got its name back.\r\n1_a.jpg keeps its name: a.jpg "
                  "is taken by another file.");
  }
  EXPECT_EQ(Files(folder), (Contents{{"1_a.jpg", "A"}, {"a.jpg", "new"}, {"b.jpg", "B"}}));
  Pass(folder.Path(), false, true);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_a.jpg", "2_a.jpg", "3_b.jpg"}))
      << "the record is gone: the next pass runs";
}

// A rename the system refuses (the card was made read-only) may go through later: the record
// stays, and the next pass, with the card writable again, puts the files back and runs.
TEST_F(InterruptedPassTest, ARecoveryWhoseRenamesAreRefusedKeepsItsRecord) {
  PN_SKIP_KILLED_PASS_ON_WINDOWS();
  Fill(folder, {{"a.jpg", "A"}, {"b.jpg", "B"}});
  KillBeforeTheFlush();
  const Contents killed = Files(folder);
  {
    RefusingFiles readOnly;
    try {
      Pass(folder.Path(), false, true);
      ADD_FAILURE() << "the pass ran";
    } catch (const EPutBackIncomplete& incomplete) {
      const std::string text = incomplete.what();
      EXPECT_NE(text.find("Its record is kept: the next pass on the folder tries again."),
                std::string::npos)
          << text;
    }
  }
  EXPECT_EQ(Files(folder), killed);
  Pass(folder.Path(), false, true);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], "The last pass in " + folder.Path() +
                                " was interrupted: 2 files got their names back.");
  EXPECT_EQ(Files(folder), (Contents{{"1_a.jpg", "A"}, {"2_b.jpg", "B"}}));
}

TEST_F(InterruptedPassTest, ARecordNoneOfWhoseFilesIsFoundIsIgnored) {
  PN_SKIP_KILLED_PASS_ON_WINDOWS();
  Fill(folder, {{"a.jpg", "A"}});
  KillBeforeTheFlush();
  std::filesystem::remove(folder / "1_a.jpg");
  folder.Write("x.jpg", "X");
  Pass(folder.Path(), false, true);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_x.jpg"}));
}

// A record written on another system (or carried along when the folder was copied) keeps
// identities this system does not see: no file of it is recognized, while the folder holds
// names of its files. Numbering them would lose their old names for good, so neither a pass,
// its dry run nor an undo renames anything, and the record stays.
TEST_F(InterruptedPassTest, ARecordThatRecognizesNoneOfItsFilesStopsEveryPass) {
  const std::pair<const char*, bool> rows[] = {
      {"inode numbers from another system", false},
      {"sizes and dates another system sees apart", true},
  };
  for (const auto& [name, unstableInodes] : rows) {
    SCOPED_TRACE(name);
    test::TempFolder pics;
    Fill(pics, {{"1_a.jpg", "A1"}, {"2_a.jpg", "A2"}, {"c.jpg", "C"}});
    test::SetWriteTime(pics / "1_a.jpg", 1000000000);
    test::SetWriteTime(pics / "2_a.jpg", 1000000060);
    test::SetWriteTime(pics / "c.jpg", 1000000120);
    // A swap and a third file, killed with the third renamed and the first parked.
    PassRecord record;
    record.unstableInodes = unstableInodes;
    record.stages.emplace_back();
    for (const auto& [oldName, newName] :
         {std::pair<const char*, const char*>{"1_a.jpg", "2_a.jpg"},
          {"2_a.jpg", "1_a.jpg"},
          {"c.jpg", "3_c.jpg"}}) {
      JournalEntry entry{*platform::Files().Identity(pics / oldName), oldName, newName};
      // What the other system saw of the file: a number no file here has (not the next one,
      // which the next file made may well have), or dates apart by no whole quarter hour (the
      // shift of another time zone is recognized).
      entry.identity.inode += std::uint64_t{1} << 40;
      entry.identity.modified += 7'000'000'000LL;
      record.stages[0].push_back(entry);
    }
    {
      FolderJournal journal(pics.Path());
      ASSERT_EQ(journal.StoreRunning(record), 0);
    }
    std::filesystem::rename(pics / "c.jpg", pics / "3_c.jpg");
    std::filesystem::rename(pics / "1_a.jpg", pics / "2~a.jpg");
    const Contents left = Files(pics);
    const std::string expected =
        "The last pass in " + pics.Path() +
        " was interrupted, but none of its files can be recognized here: its record was written "
        "on another system, or the folder was copied. Nothing was renamed.\r\n"
        "2_a.jpg keeps its name.\r\n"
        "2~a.jpg keeps its name.\r\n"
        "3_c.jpg keeps its name.\r\n"
        "The record is kept: on the system that wrote it, the next pass puts the files back. It "
        "is " +
        (pics / std::string(kPassRecordName)) +
        "; if the folder's names are as they should be, move that file aside and run again.";
    const std::pair<const char*, std::function<void()>> runs[] = {
        {"a pass", [&] { Pass(pics.Path(), false, false); }},
        {"a dry run", [&] { test::DryRun([&] { Pass(pics.Path(), false, false); }); }},
        {"an undo", [&] { Undo(pics.Path()); }},
    };
    for (const auto& [what, run] : runs) {
      SCOPED_TRACE(what);
      try {
        run();
        ADD_FAILURE() << "it ran";
      } catch (const EJournalDamaged& damaged) {
        EXPECT_EQ(std::string(damaged.what()), expected);
      }
      EXPECT_EQ(Files(pics), left) << "nothing renamed, the record kept";
    }
  }
}

TEST_F(InterruptedPassTest, ADryRunPlansTheRecoveryAndChangesNothing) {
  PN_SKIP_KILLED_PASS_ON_WINDOWS();
  Fill(folder, {{"a.jpg", "A"}, {"b.jpg", "B"}});
  EXPECT_EXIT(
      {
        KillingFiles killer({When::kAfterRename, 1});
        Pass(folder.Path(), false, false);
      },
      test::KilledLikeAPowerCut(), "");
  const Contents killed = Files(folder);
  {
    OverlayFileSystem overlay(platform::NativeFileSystem());
    platform::InstallFileSystem(&overlay);
    Pass(folder.Path(), false, false);
    platform::InstallFileSystem(nullptr);
    const std::vector<std::pair<std::string, std::string>> planned = {
        {folder / "1_b.jpg", folder / "b.jpg"},
        {folder / "b.jpg", folder / "1_b.jpg"},
        {folder / "a.jpg", folder / "2_a.jpg"}};
    EXPECT_EQ(overlay.Renames(), planned);
    EXPECT_EQ(ui.messages,
              (std::vector<std::string>{"The last pass in " + folder.Path() +
                                        " was interrupted: 1 file got its name back."}));
  }
  EXPECT_EQ(Files(folder), killed);
  Pass(folder.Path(), false, false);
  EXPECT_EQ(Files(folder), (Contents{{"1_b.jpg", "B"}, {"2_a.jpg", "A"}}));
}

TEST_F(InterruptedPassTest, WhereInodeNumbersDoNotLastFilesAreKnownBySizeAndDate) {
  // As on a FAT card after a remount: the inode numbers recorded are not the ones seen now.
  Fill(folder, {{"a.jpg", "A"}, {"b.jpg", "BB"}});
  test::SetWriteTime(folder / "a.jpg", 1000000000);
  test::SetWriteTime(folder / "b.jpg", 1000000060);
  PassRecord record;
  record.unstableInodes = true;
  record.stages.emplace_back();
  for (const char* name : {"a.jpg", "b.jpg"}) {
    JournalEntry entry{*platform::Files().Identity(folder / name), name, std::string("1_") + name};
    entry.identity.inode += 1;
    record.stages[0].push_back(entry);
    std::filesystem::rename(folder / name, folder / entry.newName);
  }
  test::SetWriteTime(folder / "1_b.jpg", 1000000120);  // changed since: another file now
  const PutBackResult result = PutBack(record, folder.Path());
  EXPECT_EQ(result.restored, 1);
  EXPECT_EQ(result.left, std::vector<std::string>{
                             "1_b.jpg was not found, so it cannot get its name b.jpg back."});
  EXPECT_EQ(Files(folder), (Contents{{"a.jpg", "A"}, {"1_b.jpg", "BB"}}));
}

// On a FAT card two files of one size and date that a pass swapped are told apart by their
// contents; without that (a record of an older version) neither is guessed.
TEST_F(InterruptedPassTest, FilesOfOneSizeAndDateAreToldApartByContentOrLeft) {
  for (const bool hashed : {true, false}) {
    SCOPED_TRACE(hashed ? "with content hashes" : "without");
    test::TempFolder card;
    Fill(card, {{"1_a.txt", "first"}, {"2_a.txt", "secnd"}});
    for (const char* name : {"1_a.txt", "2_a.txt"}) {
      test::SetWriteTime(card / name, 1000000000);
    }
    PassRecord record;
    record.unstableInodes = true;
    record.stages.emplace_back();
    for (const auto& [oldName, newName] :
         {std::pair<const char*, const char*>{"1_a.txt", "2_a.txt"}, {"2_a.txt", "1_a.txt"}}) {
      JournalEntry entry{*platform::Files().Identity(card / oldName), oldName, newName};
      entry.contentHash = hashed ? ContentHash(card / oldName) : 0;
      record.stages[0].push_back(entry);
    }
    if (hashed) {
      ASSERT_NE(record.stages[0][0].contentHash, 0u);
    }
    // The swap, as the pass made it.
    std::filesystem::rename(card / "1_a.txt", card / "tmp");
    std::filesystem::rename(card / "2_a.txt", card / "1_a.txt");
    std::filesystem::rename(card / "tmp", card / "2_a.txt");
    const PutBackResult result = PutBack(record, card.Path());
    if (hashed) {
      EXPECT_EQ(result.restored, 2);
      EXPECT_TRUE(result.left.empty());
      EXPECT_EQ(Files(card), (Contents{{"1_a.txt", "first"}, {"2_a.txt", "secnd"}}));
    } else {
      EXPECT_EQ(result.restored, 0);
      EXPECT_EQ(result.left,
                (std::vector<std::string>{
                    "1_a.txt keeps its name: it cannot be told from 2_a.txt, whose size and date "
                    "are the same.",
                    "2_a.txt keeps its name: it cannot be told from 1_a.txt, whose size and date "
                    "are the same."}));
      EXPECT_EQ(Files(card), (Contents{{"1_a.txt", "secnd"}, {"2_a.txt", "first"}}));
    }
  }
}

// The record of a running pass is in the folder itself: the rerun finds it whatever path
// names the folder and whoever runs it. The set-up is that of a card numbered descending
// without stripping, killed at its fifth rename.
TEST_F(InterruptedPassTest, TheRerunFindsTheKilledPassThroughAnyPathAndStateFolder) {
  PN_SKIP_KILLED_PASS_ON_WINDOWS();
  Contents before;
  for (int i = 1; i <= 6; ++i) {
    before[std::to_string(i) + "_a.txt"] = "a" + std::to_string(i);
  }
  for (int i = 7; i <= 9; ++i) {
    before[std::to_string(i) + "_b" + std::to_string(i) + ".txt"] = "b" + std::to_string(i);
  }
  test::TempFolder reference;
  Fill(reference, before);
  Pass(reference.Path(), false, false);
  const Contents uninterrupted = Files(reference);

  enum class Way { kMoved, kOtherStateFolder, kSymlink, kBindMount };
  const std::pair<const char*, Way> rows[] = {
      {"the folder moved", Way::kMoved},
      {"another state folder", Way::kOtherStateFolder},
      {"through a symbolic link", Way::kSymlink},
      {"through a bind mount", Way::kBindMount},
  };
  for (const auto& [name, way] : rows) {
    SCOPED_TRACE(name);
    test::TempFolder parent;
    const std::string card = parent / "A";
    std::filesystem::create_directory(card);
    for (const auto& [file, text] : before) {
      parent.Write("A/" + file, text);
    }
    EXPECT_EXIT(
        {
          KillingFiles killer({When::kBeforeRename, 5});
          Pass(card, false, false);
        },
        test::KilledLikeAPowerCut(), "");
    std::string rerun = card;
    test::TempFolder otherState;
    std::optional<test::ScopedEnvironment> otherUser;
    std::string unmount;
    switch (way) {
      case Way::kMoved:
        rerun = parent / "B";
        std::filesystem::rename(card, rerun);
        break;
      case Way::kOtherStateFolder:
        otherUser.emplace(std::initializer_list<std::pair<const char*, const char*>>{
            {"XDG_STATE_HOME", otherState.Path().c_str()},
            {"LOCALAPPDATA", otherState.Path().c_str()}});
        break;
      case Way::kSymlink:
        rerun = parent / "link";
        std::filesystem::create_directory_symlink(card, rerun);
        break;
      case Way::kBindMount:
        rerun = parent / "mounted";
        std::filesystem::create_directory(rerun);
        if (std::system(("mount --bind '" + card + "' '" + rerun + "' 2>/dev/null").c_str()) != 0) {
          std::cout << "[ SKIPPED  ] the bind mount row: this machine lets no bind mount be made "
                       "(not root, or no mount namespace)\n";
          continue;
        }
        unmount = "umount '" + rerun + "'";
        break;
    }
    ui.messages.clear();
    Pass(rerun, false, false);
    EXPECT_EQ(FilesAt(rerun), uninterrupted) << "the rerun";
    EXPECT_EQ(ui.messages.size(), 1u) << "the recovery is told";
    if (!unmount.empty()) {
      std::system(unmount.c_str());
    }
  }
}

#ifndef _WIN32
// Runs in a child process while it lives: a pass that holds folder from its plan to its end.
class HoldingChild {
 public:
  explicit HoldingChild(const std::string& folder) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) {
      ADD_FAILURE() << "no pipe";
      return;
    }
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      const PassSession holding(folder);
      char byte = 1;
      (void)!::write(ready[1], &byte, 1);
      (void)!::read(release_[0], &byte, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the child holds the folder";
    ::close(ready[0]);
  }
  ~HoldingChild() {
    ::close(release_[1]);
    int status = 0;
    ::waitpid(child_, &status, 0);
  }

 private:
  pid_t child_ = -1;
  int release_[2] = {-1, -1};
};

TEST_F(InterruptedPassTest, ASecondPassThroughAnotherPathIsRefusedWhileTheFirstHoldsTheFolder) {
  test::TempFolder parent;
  const std::string first = parent / "A";
  const std::string moved = parent / "B";
  std::filesystem::create_directory(first);
  parent.Write("A/a.jpg", "A");
  {
    const HoldingChild holding(first);
    std::filesystem::rename(first, moved);
    const std::string refusal = "Another pass is renaming or previewing files in " + moved + ".";
    struct Row {
      const char* name;
      std::function<void()> run;
    };
    const Row rows[] = {
        {"a pass", [&] { Pass(moved, false, true); }},
        {"an undo", [&] { Undo(moved); }},
        {"a dry run", [&] { test::DryRun([&] { Pass(moved, false, true); }); }},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      try {
        row.run();
        ADD_FAILURE() << "ran beside the first";
      } catch (const EPassRefused& refused) {
        EXPECT_EQ(std::string(refused.what()), refusal);
      }
    }
  }
  Pass(moved, false, true);
  EXPECT_EQ(FilesAt(moved), (Contents{{"1_a.jpg", "A"}}));
}

// Another user's rerun, in a forked child that root turns into another user with a state folder
// of its own: the killed pass's record in the folder, which that user may read but not write,
// is put back and replaced by the rerun's own.
TEST_F(InterruptedPassTest, AnotherUsersRerunPutsTheKilledPassBack) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "Only root can run a pass as another user here.";
  }
  const Contents before = {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}};
  test::TempFolder reference;
  Fill(reference, before);
  Pass(reference.Path(), false, false);
  const Contents uninterrupted = Files(reference);
  Fill(folder, before);
  test::TempFolder otherHome;
  for (const std::string& open : {folder.Path(), otherHome.Path()}) {
    std::filesystem::permissions(open, std::filesystem::perms::all);
  }
  EXPECT_EXIT(
      {
        KillingFiles killer({When::kAfterRename, 2});
        Pass(folder.Path(), false, false);
      },
      test::KilledLikeAPowerCut(), "");
  const pid_t child = ::fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(3);
    }
    ::setenv("XDG_STATE_HOME", otherHome.Path().c_str(), 1);
    try {
      Pass(folder.Path(), false, false);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(ui.messages.size() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no recovery told, 2: the rerun failed, 3: no setuid";
  EXPECT_EQ(Files(folder), uninterrupted) << "and no record left in the folder";
}

#endif

// Kills the process as it writes the finished pass's record into the state folder: after the
// record in the folder was marked done, before it was removed.
class KillingStateFiles final : public test::ForwardingStateFiles {
 public:
  platform::ErrorCode WriteFile(const std::string&, const std::string&) override {
    test::KillThisProcess();
  }
};

// A pass killed once its record in the folder says done: the next run never puts its files
// back, and the pass can still be undone.
TEST_F(InterruptedPassTest, ADoneRecordInTheFolderIsMovedOnNotPutBack) {
  PN_SKIP_KILLED_PASS_ON_WINDOWS();
  const Contents before = {{"a.jpg", "A"}, {"b.jpg", "B"}};
  const Contents numbered = {{"1_a.jpg", "A"}, {"2_b.jpg", "B"}};
  for (const bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "an undo" : "a rerun");
    test::TempFolder pics;
    Fill(pics, before);
    EXPECT_EXIT(
        {
          KillingStateFiles killer;
          Pass(pics.Path(), false, true);
        },
        test::KilledLikeAPowerCut(), "");
    ui.messages.clear();
    if (undo) {
      EXPECT_EQ(Undo(pics.Path()), "Finished.");
      EXPECT_EQ(Files(pics), before);
    } else {
      Pass(pics.Path(), false, true);
      EXPECT_EQ(Files(pics), numbered);
      EXPECT_TRUE(ui.messages.empty()) << "nothing was put back";
      EXPECT_EQ(Undo(pics.Path()), "Finished.") << "the record went on to the state folder";
      EXPECT_EQ(Files(pics), before);
    }
  }
}

// A record without a stage (a window that crashed while it showed its preview), or whose only
// write a crash cut short, goes without a word; it is never listed or numbered.
TEST_F(InterruptedPassTest, ARecordWithoutAStageIsRemovedSilentlyAndNeverNumbered) {
  const std::string name(kPassRecordName);
  const std::pair<const char*, std::string> rows[] = {
      {"empty", ""},
      {"its first write cut short", "00000000000000ff"},
  };
  for (const auto& [what, bytes] : rows) {
    SCOPED_TRACE(what);
    test::TempFolder pics;
    Fill(pics, {{"a.jpg", "A"}, {name, bytes}});
    FileList lines;
    LoadFileList(lines, pics.Path());
    EXPECT_EQ(lines, FileList{pics / "a.jpg"});
    ui.messages.clear();
    Pass(pics.Path(), false, true);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(pics.Names(), (std::vector<std::string>{"1_a.jpg"}));
  }
}

// A dry run reads the folder's record, also with another state folder, and makes nothing: no
// record, no lock, no state folder.
TEST_F(InterruptedPassTest, ADryRunReadsTheFolderRecordAndMakesNothing) {
  PN_SKIP_KILLED_PASS_ON_WINDOWS();
  Fill(folder, {{"a.jpg", "A"}, {"b.jpg", "B"}});
  EXPECT_EXIT(
      {
        KillingFiles killer({When::kAfterRename, 1});
        Pass(folder.Path(), false, false);
      },
      test::KilledLikeAPowerCut(), "");
  const Contents killed = Files(folder);
  test::TempFolder otherHome;
  const test::ScopedEnvironment otherUser{{"XDG_STATE_HOME", otherHome.Path().c_str()},
                                          {"LOCALAPPDATA", otherHome.Path().c_str()}};
  for (const bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "undo" : "number");
    OverlayFileSystem overlay(platform::NativeFileSystem());
    platform::InstallFileSystem(&overlay);
    ui.messages.clear();
    if (undo) {
      EXPECT_EQ(Undo(folder.Path()), "Finished.");
    } else {
      Pass(folder.Path(), false, false);
      EXPECT_EQ(ui.messages,
                (std::vector<std::string>{"The last pass in " + folder.Path() +
                                          " was interrupted: 1 file got its name back."}));
    }
    platform::InstallFileSystem(nullptr);
    EXPECT_EQ(Files(folder), killed);
    EXPECT_TRUE(otherHome.Names().empty()) << "nothing in the state folder's place";
  }
  Pass(folder.Path(), false, false);
  EXPECT_EQ(Files(folder), (Contents{{"1_b.jpg", "B"}, {"2_a.jpg", "A"}}));
}

// The native file system, asking for a stop (as SIGTERM does) once n renames are made.
class StoppingAfterRenames final : public platform::ForwardingFileSystem {
 public:
  explicit StoppingAfterRenames(int n) : ForwardingFileSystem(platform::NativeFileSystem()), n_(n) {
    platform::InstallFileSystem(this);
  }
  ~StoppingAfterRenames() override { platform::InstallFileSystem(nullptr); }
  platform::ErrorCode RenameNoReplace(const std::string& from, const std::string& to) override {
    const platform::ErrorCode failure = Base().RenameNoReplace(from, to);
    if (++renames_ == n_) {
      platform::RequestStop(SIGTERM);
    }
    return failure;
  }

 private:
  int n_;
  int renames_ = 0;
};

// Undo and recovery look for a stop between files; the record stays, and the next run
// finishes what they began.
TEST_F(InterruptedPassTest, AStoppedUndoOrRecoverySaysWhatGotItsNameBackAndTheNextRunFinishes) {
  const Contents before = {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}};
  const Contents numbered = {{"1_a.jpg", "A"}, {"2_b.jpg", "B"}, {"3_c.jpg", "C"}};
  const auto stopped = [this](const std::function<void()>& run) -> std::string {
    platform::ClearStopRequest();
    StoppingAfterRenames stopping(1);
    try {
      run();
    } catch (const EPassStopped& stop) {
      EXPECT_EQ(stop.Reason(), SIGTERM);
      platform::ClearStopRequest();
      return stop.what();
    }
    platform::ClearStopRequest();
    return "not stopped";
  };
  Fill(folder, before);
  Pass(folder.Path(), false, true);
  EXPECT_EQ(stopped([this] { Undo(folder.Path()); }), "Stopped: 1 file got its name back.");
  EXPECT_EQ(label.Text(), "Stopped: 1 file got its name back.");
  EXPECT_EQ(Undo(folder.Path()), "Finished.") << "the second undo";
  EXPECT_EQ(Files(folder), before);

  PN_SKIP_KILLED_PASS_ON_WINDOWS();
  KillBeforeTheFlush();
  EXPECT_EQ(stopped([this] { Pass(folder.Path(), false, true); }),
            "Stopped: 1 file got its name back.")
      << "the recovery";
  ui.messages.clear();
  Pass(folder.Path(), false, true);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"The last pass in " + folder.Path() +
                                                   " was interrupted: 2 files got their names "
                                                   "back."}));
  EXPECT_EQ(Files(folder), numbered);
}

class UndoTest : public InterruptedPassTest {};

TEST_F(UndoTest, GivesThePlainOrStripFirstPassItsNamesBack) {
  struct Row {
    Contents before;
    bool stripFirst;
    const char* lastProgress;
  };
  const Row rows[] = {
      {{{"b.jpg", "B"}, {"a.jpg", "A"}, {"c.jpg", "C"}}, false, "3/3 Undoing 1_a.jpg..."},
      // Both stages: 2_b.jpg back to b.jpg, then b.jpg back to 1_b.jpg.
      {{{"1_b.jpg", "B"}, {"2_a.jpg", "A"}, {"3_c.jpg", "C"}}, true, "6/6 Undoing b.jpg..."},
  };
  for (const Row& row : rows) {
    for (const auto& name : folder.Names()) {
      std::filesystem::remove(folder / name);
    }
    Fill(folder, row.before);
    Pass(folder.Path(), row.stripFirst, true);
    EXPECT_NE(Files(folder), row.before);
    EXPECT_EQ(Undo(folder.Path()), "Finished.");
    EXPECT_EQ(Files(folder), row.before) << row.stripFirst;
    EXPECT_EQ(label.texts.at(label.texts.size() - 2), row.lastProgress);
    try {
      Undo(folder.Path());
      ADD_FAILURE() << "a second undo";
    } catch (const EPassRefused& refused) {
      EXPECT_EQ(std::string(refused.what()), "Nothing to undo in " + folder.Path() + ".");
    }
  }
}

TEST_F(UndoTest, PutsBackARefusedPass) {
  const std::string longName = "b" + std::string(250, 'x') + ".jpg";
  Fill(folder, {{"a.jpg", "A"}, {longName, "B"}});
  EXPECT_THROW(Pass(folder.Path(), false, true), ERenameFailed);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_a.jpg", longName}));
  EXPECT_EQ(Undo(folder.Path()), "Finished.");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.jpg", longName}));

  // Refused at its first rename, a pass leaves nothing to give back, and undo says so.
  std::filesystem::remove(folder / "a.jpg");
  EXPECT_THROW(Pass(folder.Path(), false, true), ERenameFailed);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{longName});
  try {
    Undo(folder.Path());
    ADD_FAILURE() << "undid nothing and called it done";
  } catch (const EPassRefused& refused) {
    EXPECT_EQ(std::string(refused.what()), "Nothing to undo in " + folder.Path() + ".");
  }
}

TEST_F(UndoTest, FilesChangedSinceKeepTheirNames) {
  Fill(folder, {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}, {"d.jpg", "D"}});
  Pass(folder.Path(), false, true);
  std::filesystem::rename(folder / "1_a.jpg", folder / "renamed.jpg");
  std::filesystem::remove(folder / "2_b.jpg");
  folder.Write("c.jpg", "added");
  folder.Write("e.jpg", "E");
  EXPECT_EQ(Undo(folder.Path()), "Finished. 3 files had changed since and kept their names.");
  EXPECT_EQ(Files(folder), (Contents{{"3_c.jpg", "C"},
                                     {"c.jpg", "added"},
                                     {"d.jpg", "D"},
                                     {"e.jpg", "E"},
                                     {"renamed.jpg", "A"}}));
}

TEST_F(UndoTest, FindsAMovedFolderAndRefusesAnotherFolderAtThePath) {
  test::TempFolder parent;
  const std::string pics = parent / "pics";
  const std::string moved = parent / "moved";
  std::filesystem::create_directory(pics);
  parent.Write("pics/a.jpg", "A");
  parent.Write("pics/b.jpg", "B");
  Pass(pics, false, true);
  std::filesystem::rename(pics, moved);
  std::filesystem::create_directory(pics);
  parent.Write("pics/x.jpg", "X");
  try {
    Undo(pics);
    ADD_FAILURE() << "undid another folder";
  } catch (const EPassRefused& refused) {
    EXPECT_EQ(std::string(refused.what()),
              "The last pass recorded for " + pics + " was in another folder.");
  }
  if (!test::FolderBirthLasts()) {
    // Without the folder's birth time its inode alone is never trusted.
    EXPECT_THROW(Undo(moved), EPassRefused);
    EXPECT_EQ(parent.Read("moved/1_a.jpg"), "A");
    return;
  }
  EXPECT_EQ(Undo(moved), "Finished.") << "the record was kept, and is found by the folder's inode";
  EXPECT_EQ(parent.Read("moved/a.jpg"), "A");
  EXPECT_EQ(parent.Read("moved/b.jpg"), "B");
  EXPECT_EQ(parent.Read("pics/x.jpg"), "X");
}

TEST_F(UndoTest, ADryRunPlansInAnOverlayAndKeepsTheRecord) {
  Fill(folder, {{"1_a.jpg", "first"}, {"2_a.jpg", "second"}});
  Pass(folder.Path(), false, false);
  const Contents numbered = Files(folder);
  EXPECT_EQ(FilesUndoWouldRename(folder.Path()), 2);
  {
    OverlayFileSystem overlay(platform::NativeFileSystem());
    platform::InstallFileSystem(&overlay);
    EXPECT_EQ(Undo(folder.Path()), "Finished.");
    platform::InstallFileSystem(nullptr);
    EXPECT_EQ(overlay.Renames().size(), 3u) << "a swap back goes through a temporary name";
  }
  EXPECT_EQ(Files(folder), numbered);
  EXPECT_EQ(Undo(folder.Path()), "Finished.");
  EXPECT_EQ(Files(folder), (Contents{{"1_a.jpg", "first"}, {"2_a.jpg", "second"}}));
}

#ifndef _WIN32
// Two names of one file, made by the user: a pass that swaps them and its undo keep both.
TEST_F(UndoTest, HardLinksTheUserMadeAreNeverRemoved) {
  Fill(folder, {{"1_a.txt", "x"}});
  std::filesystem::create_hard_link(folder / "1_a.txt", folder / "2_a.txt");
  const Contents before = Files(folder);
  Pass(folder.Path(), false, false);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_a.txt", "2_a.txt"}));
  EXPECT_EQ(Undo(folder.Path()), "Finished.");
  EXPECT_EQ(Files(folder), before);
  EXPECT_TRUE(std::filesystem::equivalent(folder / "1_a.txt", folder / "2_a.txt"));
}
#endif

TEST_F(UndoTest, IsRefusedWhileAPassHoldsTheFolderOrWithoutARecord) {
  Fill(folder, {{"a.jpg", "A"}});
  const auto refusal = [this]() -> std::string {
    try {
      Undo(folder.Path());
    } catch (const EPassRefused& refused) {
      return refused.what();
    }
    return "undone";
  };
  EXPECT_EQ(refusal(), "Nothing to undo in " + folder.Path() + ".");
  Pass(folder.Path(), false, true);
  {
    const FolderJournal running(folder.Path());
    EXPECT_EQ(refusal(), "Another pass is renaming or previewing files in " + folder.Path() + ".");
    EXPECT_THROW(FilesUndoWouldRename(folder.Path()), EPassRefused);
  }
  EXPECT_EQ(refusal(), "undone");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.jpg"}));
}

// A stop asked for before the file at position stopAt (from 1) of the pass's last stage.
class StoppingUi final : public platform::UiServices {
 public:
  explicit StoppingUi(int stopAt, bool stripFirst) : stopAt_(stopAt), stripFirst_(stripFirst) {
    platform::InstallUiServices(this);
  }
  ~StoppingUi() override { platform::InstallUiServices(nullptr); }
  void ProcessMessages() override {
    // The loader pumps once per listing; the loop before each file.
    if (++pumps_ == stopAt_) {
      platform::RequestStop(SIGTERM);
    }
  }
  bool AskYesNo(const std::string&) override {
    if (stopAt_ == kAtTheQuestion) {
      platform::RequestStop(SIGINT);
      return false;
    }
    return stripFirst_;
  }
  static constexpr int kAtTheQuestion = -1;
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowError(const std::string&) override {}
  std::vector<std::string> messages;

 private:
  int stopAt_;
  bool stripFirst_;
  int pumps_ = 0;
};

TEST_F(InterruptedPassTest, AStopPutsEveryMovedFileBack) {
  struct Row {
    const char* name;
    Contents before;
    bool stripFirst;
    int stopAtPump;
    const char* text;
  };
  const Contents plain = {{"b.jpg", "B"}, {"a.jpg", "A"}, {"c.jpg", "C"}};
  const Contents numbered = {{"1_b.jpg", "B"}, {"2_a.jpg", "A"}, {"3_c.jpg", "C"}};
  // Pumps: one listing, then one before each of three files (strip first: a listing and three
  // files for the strip stage, then the reloading and three more).
  const Row rows[] = {
      {"before the first file", plain, false, 2, "Stopped."},
      {"at the strip question", numbered, true, StoppingUi::kAtTheQuestion, "Stopped."},
      {"at the third file", plain, false, 4, "Stopped: 2 files got their names back."},
      {"in the numbering stage after stripping", numbered, true, 8,
       "Stopped: 4 files got their names back."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& name : folder.Names()) {
      std::filesystem::remove(folder / name);
    }
    Fill(folder, row.before);
    platform::ClearStopRequest();
    StoppingUi stopping(row.stopAtPump, row.stripFirst);
    try {
      RunNumberingPass(folder.Path(), "Name", label, true);
      ADD_FAILURE() << "the pass was not stopped";
    } catch (const EPassStopped& stopped) {
      EXPECT_EQ(std::string(stopped.what()), row.text);
      EXPECT_EQ(stopped.Reason(), row.stopAtPump == StoppingUi::kAtTheQuestion ? SIGINT : SIGTERM);
    }
    EXPECT_EQ(label.Text(), row.text);
    EXPECT_EQ(Files(folder), row.before);
    platform::ClearStopRequest();
    EXPECT_THROW(Undo(folder.Path()), EPassRefused) << "the record is gone";
  }
}

}  // namespace
}  // namespace pn
