#include "numbering/renumber_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "numbering/numbering_pass.h"
#include "numbering_fixture.h"

namespace pn {
namespace {

using test::NumberingTest;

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
  EXPECT_EQ(folder.Names(), std::vector<std::string>{example.newName});
  EXPECT_EQ(folder.Read(example.newName), "contents");
  if (example.outcome == RenumberOutcome::kRenamed) {
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"RenumberFile: " + (folder / example.oldName) +
                                                   " to " + (folder / example.newName)});
  } else {
    EXPECT_FALSE(std::filesystem::exists(logFolder / "prefixnum.log")) << "no log line";
  }
}

constexpr auto kRenamed = RenumberOutcome::kRenamed;
constexpr auto kSame = RenumberOutcome::kSameName;

INSTANTIATE_TEST_SUITE_P(
    Table, RenumberFileExamples,
    ::testing::Values(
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
        WorkedExample{"a:b.jpg", 1, 1, false, "1_a:b.jpg", kRenamed},
        WorkedExample{"été 1999.jpg", 2, 10, false, "02_été 1999.jpg", kRenamed},
        WorkedExample{"01_ trailing ", 0, 0, true, " trailing ", kRenamed}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

class RenumberFileTest : public NumberingTest {};

TEST_F(RenumberFileTest, AMissingFileIsOnlyLogged) {
  folder.Write("other.jpg");
  EXPECT_EQ(RenumberFile(folder / "gone.jpg", 1, 2, false), RenumberOutcome::kMissing);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"other.jpg"});
  EXPECT_EQ(LogTexts(),
            std::vector<std::string>{"renumberfile:" + (folder / "gone.jpg") + " does not exist"});
}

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
  const std::string longName(253, 'x');
  folder.Write(longName);
  try {
    RenumberFile(folder / longName, 3, 12, false);
    FAIL() << "no error raised";
  } catch (const ERenameFailed& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to rename " + (folder / longName) + " to " +
                                             (folder / ("03_" + longName)) +
                                             ".\r\nFile name too long");
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{longName});
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"RenumberFile: " + (folder / longName) + " to " +
                                                 (folder / ("03_" + longName))});
}

TEST(FileBaseName, DropsFolderAndExtension) {
  EXPECT_EQ(FileBaseName("/pics/beach.jpg"), "beach");
  EXPECT_EQ(FileBaseName("/pics/archive.tar.gz"), "archive.tar");
  EXPECT_EQ(FileBaseName("/pics/README"), "README");
  EXPECT_EQ(FileBaseName("/pics/.profile"), "");
  EXPECT_EQ(FileBaseName("/pics.d/12_sunset"), "12_sunset");
  EXPECT_EQ(FileBaseName("/pics/a:b.jpg"), "a:b");
}

}  // namespace
}  // namespace pn
