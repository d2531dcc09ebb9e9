/*
 * Runs RenumberFile on real files in a temporary folder and compares four things afterwards: the
 * returned outcome, the names in the folder, the contents and the log lines. A table of worked
 * examples covers how a new name is built. Separate tests cover a missing source, a name that is
 * already taken and a rename the system refuses. FileBaseName needs no files and is checked on
 * plain path strings. The folder and the log come from the shared fixture.
 */
#include "numbering/renumber_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "numbering/numbering_pass.h"
#include "numbering_fixture.h"
#include "testsupport/native.h"

namespace pn {
namespace {

using test::NumberingTest;

// One call and its expected result. The rows that strip pass 0 for number and count. With
// kSameName, newName repeats oldName, because the test always looks the file up under newName.
struct WorkedExample {
  const char* oldName;
  int number;
  int count;
  bool strip;
  const char* newName;
  RenumberOutcome outcome;
};

class RenumberFileExamples : public NumberingTest,
                             public ::testing::WithParamInterface<WorkedExample> {};

TEST_P(RenumberFileExamples, GivesTheNumberedName) {
  const WorkedExample& example = GetParam();
  folder.Write(example.oldName, "contents");
  EXPECT_EQ(RenumberFile(folder / example.oldName, example.number, example.count, example.strip),
            example.outcome);
  // The whole folder is compared, so a leftover old name or a second copy fails here as well as a
  // wrong new name.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{example.newName});
  EXPECT_EQ(folder.Read(example.newName), "contents");
  if (example.outcome == RenumberOutcome::kRenamed) {
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"RenumberFile: " + (folder / example.oldName) +
                                                   " to " + (folder / example.newName)});
  } else {
    // A file that already has its right name must not even cause the log file to be created.
    EXPECT_FALSE(std::filesystem::exists(logFolder / "prefixnum.log")) << "no log line";
  }
}

constexpr auto kRenamed = RenumberOutcome::kRenamed;
constexpr auto kSame = RenumberOutcome::kSameName;

// The number is padded to as many digits as the count has: 3 of 12 gives "03", 7 of 120 gives
// "007", 3 of 9 stays "3". An old number before the first "_" is replaced, and so is a date such
// as "2009-06-04", while "a", "ver1.5" and an empty prefix are kept as part of the name. Stripping
// takes off one prefix only, so "01_02_beach.jpg" becomes "02_beach.jpg", and "1.5" does not count
// as a number.
const WorkedExample kWorkedExamples[] = {
    WorkedExample{"beach.jpg", 3, 12, false, "03_beach.jpg", kRenamed},
    WorkedExample{"beach.jpg", 3, 9, false, "3_beach.jpg", kRenamed},
    WorkedExample{"beach.jpg", 7, 120, false, "007_beach.jpg", kRenamed},
    WorkedExample{"beach.jpg", 12, 12, false, "12_beach.jpg", kRenamed},
    WorkedExample{"5_beach.jpg", 1, 12, false, "01_beach.jpg", kRenamed},
    WorkedExample{"04_beach.jpg", 4, 12, false, "04_beach.jpg", kSame},
    WorkedExample{"a_b.jpg", 2, 12, false, "02_a_b.jpg", kRenamed},
    WorkedExample{"_x.jpg", 2, 12, false, "02__x.jpg", kRenamed},
    WorkedExample{"2009-06-04_party.jpg", 10, 12, false, "10_party.jpg", kRenamed},
    WorkedExample{"ver1.5_draft.txt", 1, 12, false, "01_ver1.5_draft.txt", kRenamed},
    WorkedExample{"07_beach.jpg", 0, 0, true, "beach.jpg", kRenamed},
    WorkedExample{"01_02_beach.jpg", 0, 0, true, "02_beach.jpg", kRenamed},
    WorkedExample{"beach.jpg", 0, 0, true, "beach.jpg", kSame},
    WorkedExample{"1.5_beach.jpg", 0, 0, true, "1.5_beach.jpg", kSame},
    WorkedExample{"été 1999.jpg", 2, 10, false, "02_été 1999.jpg", kRenamed},
#ifndef _WIN32
    // Windows takes neither a ":" inside a name nor a blank at its end.
    WorkedExample{"a:b.jpg", 1, 1, false, "1_a:b.jpg", kRenamed},
    WorkedExample{"01_ trailing ", 0, 0, true, " trailing ", kRenamed},
#endif
};

// The rows are named by index because file names hold dots and blanks, which GoogleTest does not
// accept in a test name.
INSTANTIATE_TEST_SUITE_P(Table, RenumberFileExamples, ::testing::ValuesIn(kWorkedExamples),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

class RenumberFileTest : public NumberingTest {};

// A file that has gone since it was listed gives an outcome and a log line, not an exception, so a
// caller can go on with the next file.
TEST_F(RenumberFileTest, AMissingFileIsOnlyLogged) {
  folder.Write("other.jpg");
  EXPECT_EQ(RenumberFile(folder / "gone.jpg", 1, 2, false), RenumberOutcome::kMissing);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"other.jpg"});
  EXPECT_EQ(LogTexts(),
            std::vector<std::string>{"renumberfile:" + (folder / "gone.jpg") + " does not exist"});
}

// Stripping "01_beach.jpg" leads to "beach.jpg", which exists. Both files must keep their
// contents, and the log line names the file that stood in the way.
TEST_F(RenumberFileTest, ATakenNameIsNeverOverwritten) {
  folder.Write("01_beach.jpg", "numbered");
  folder.Write("beach.jpg", "plain");
  EXPECT_EQ(RenumberFile(folder / "01_beach.jpg", 0, 0, true), RenumberOutcome::kNameTaken);
  EXPECT_EQ(folder.Read("01_beach.jpg"), "numbered");
  EXPECT_EQ(folder.Read("beach.jpg"), "plain");
  EXPECT_EQ(LogTexts(),
            std::vector<std::string>{"RenumberFile: " + (folder / "01_beach.jpg") +
                                     " keeps its name: " + (folder / "beach.jpg") + " is taken"});
}

TEST_F(RenumberFileTest, ARefusedRenameRaisesTheErrorAfterItsLogLine) {
#ifdef _WIN32
  // Another program holds the file open without sharing deletion, as a viewer may: Windows
  // refuses to rename it, and the message ends with the system's own text for that refusal.
  const std::string name = "beach.jpg";
  const std::string newName = "03_beach.jpg";
  folder.Write(name);
  // The handle has to stay open until RenumberFile has returned, or the rename would succeed.
  test::HeldOpenFile viewer(folder / name);
  ASSERT_TRUE(viewer.IsOpen());
  constexpr unsigned long kSharingViolation = 32;
  std::string description = test::Win32MessageText(kSharingViolation);
  // The exception's text ends without the system's closing full stop and line break, so they are
  // cut off here too. The cast keeps bytes above 127 of a UTF-8 text from counting as negative and
  // being cut as controls.
  while (!description.empty() &&
         (static_cast<unsigned char>(description.back()) <= ' ' || description.back() == '.')) {
    description.pop_back();
  }
  ASSERT_FALSE(description.empty());
#else
  // 253 characters still fit the usual limit of 255 for a name, so the file can be made. The
  // prefix "03_" brings the new name to 256, and the system refuses it.
  const std::string name(253, 'x');
  const std::string newName = "03_" + name;
  folder.Write(name);
  const std::string description = "File name too long";
#endif
  try {
    RenumberFile(folder / name, 3, 12, false);
    FAIL() << "no error raised";
  } catch (const ERenameFailed& error) {
    // The line break inside the message is "\r\n" on every platform.
    EXPECT_EQ(std::string(error.what()), "Unable to rename " + (folder / name) + " to " +
                                             (folder / newName) + ".\r\n" + description);
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{name});
  // The log line is expected although the rename failed, so it must be written before the rename
  // is tried.
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"RenumberFile: " + (folder / name) + " to " +
                                                 (folder / newName)});
}

// The extension starts at the last dot of the name: "archive.tar.gz" gives "archive.tar", and
// ".profile" is all extension and gives an empty base name. A dot in the folder part, as in
// "Pics.d", must not cut anything off.
TEST(FileBaseName, DropsFolderAndExtension) {
  struct Case {
    const char* path;
    const char* baseName;
  };
  const Case cases[] = {
#ifdef _WIN32
      {"C:\\Pics\\beach.jpg", "beach"},
      {"C:\\Pics\\archive.tar.gz", "archive.tar"},
      {"C:\\Pics\\README", "README"},
      {"C:\\Pics\\.profile", ""},
      {"C:\\Pics.d\\12_sunset", "12_sunset"},
      {"C:beach.jpg", "beach"},  // the drive's colon ends the folder part too
      {"C:\\Pics/beach.jpg", "beach"},
#else
      {"/pics/beach.jpg", "beach"},
      {"/pics/archive.tar.gz", "archive.tar"},
      {"/pics/README", "README"},
      {"/pics/.profile", ""},
      {"/pics.d/12_sunset", "12_sunset"},
      {"/pics/a:b.jpg", "a:b"},  // a ":" is an ordinary character
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileBaseName(c.path), c.baseName) << c.path;
  }
}

}  // namespace
}  // namespace pn
