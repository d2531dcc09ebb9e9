#include "support/debug_log.h"

#include <gtest/gtest.h>

#include "support/process_state.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn {
namespace {

class DebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    State().LogFileName = folder / "prefixnum.log";
    // 14 June 2009, 14:05:09 and 7 ms.
    SetLogClock([] { return platform::LocalDateTime{2009, 6, 14, 14, 5, 9, 7}; });
  }

  std::string LogContents() const { return folder.Read("prefixnum.log"); }

  test::ProcessStateGuard guard;
  test::TempFolder folder;
  test::ScopedLocale locale{"en_US.UTF-8"};
};

TEST_F(DebugLogTest, WritesOneStampedLinePerCall) {
  EXPECT_TRUE(folder.Names().empty()) << "no log before the first line";
  EXPECT_EQ(DebugLog("x"), "090614 14:05:09:007 x");
  EXPECT_EQ(DebugLog("RenumberFile: a to b"), "090614 14:05:09:007 RenumberFile: a to b");
  EXPECT_EQ(LogContents(), "090614 14:05:09:007 x\r\n090614 14:05:09:007 RenumberFile: a to b\r\n");
  EXPECT_FALSE(State().DebugLogBusy);
}

TEST_F(DebugLogTest, EmptyTextIsLoggedAsNull) {
  EXPECT_EQ(DebugLog(""), "090614 14:05:09:007 ??????NULL");
  EXPECT_EQ(LogContents(), "090614 14:05:09:007 ??????NULL\r\n");
}

TEST_F(DebugLogTest, OnlyLineFeedCarriageReturnBecomesABlank) {
  DebugLog("a\n\rb");
  DebugLog("c\r\nd");
  DebugLog("e\nf\rg");
  EXPECT_EQ(LogContents(),
            "090614 14:05:09:007 a b\r\n"
            "090614 14:05:09:007 c\r\nd\r\n"
            "090614 14:05:09:007 e\nf\rg\r\n");
}

TEST_F(DebugLogTest, WritesWhetherOrNotLoggingIsEnabled) {
  State().DebugLogEnabled = false;
  DebugLog("still written");
  EXPECT_NE(LogContents().find("still written"), std::string::npos);
}

TEST_F(DebugLogTest, UsesTheLocaleTimeSeparator) {
  test::ScopedLocale finnish("fi_FI.UTF-8");
  EXPECT_EQ(LogTimeStamp(), "14.05.09.007");
  EXPECT_EQ(DebugLog("x"), "090614 14.05.09.007 x");
}

TEST_F(DebugLogTest, AFailedWriteCostsOnlyThatLine) {
  // A folder that is a regular file refuses the log even to root.
  folder.Write("not-a-folder");
  State().LogFileName = folder / "not-a-folder/prefixnum.log";
  EXPECT_EQ(DebugLog("lost"), "090614 14:05:09:007 lost");
  EXPECT_FALSE(State().DebugLogBusy);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"not-a-folder"});
  EXPECT_THROW(AppendLine(State().LogFileName, "x"), EInOutError);
}

TEST(LogFileNameFor, ReplacesTheProgramExtension) {
  EXPECT_EQ(LogFileNameFor("/opt/pn/prefixnum"), "/opt/pn/prefixnum.log");
  EXPECT_EQ(LogFileNameFor("C:/Tools/X.exe"), "C:/Tools/X.log");
  EXPECT_EQ(LogFileNameFor("/opt/v1.2/tool"), "/opt/v1.2/tool.log");
}

}  // namespace
}  // namespace pn
