/*
 * Checks the log writer with a fixed clock, so that whole lines can be compared byte for byte.
 * DebugLog stamps a text, appends it to the file named in State().LogFileName and returns the line
 * without its line end. The later tests cover how that name is derived from the program's path and
 * the environment, and when the folder for it is made. Clock, locale, environment and log name are
 * shared by the process, so the fixture or a scoped object sets them for each test.
 */
#include "support/debug_log.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/paths.h"
#include "support/process_state.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn {
namespace {

// Where the state folder is made, and an installed program.
#ifdef _WIN32
constexpr const char* kStateHome = "LOCALAPPDATA";
constexpr const char* kProgram = "C:\\Program Files\\Prefix Numbers\\prefixnum.exe";
#else
constexpr const char* kStateHome = "XDG_STATE_HOME";
constexpr const char* kProgram = "/usr/bin/prefixnum";
#endif

// Points the log into a temporary folder and stops the clock, so the stamp is the same in each
// test that does not set another clock or locale.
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
  // The time separator comes from the locale, and the expected stamps need the colon.
  test::ScopedLocale locale{"en_US.UTF-8"};
};

TEST_F(DebugLogTest, WritesOneStampedLinePerCall) {
  EXPECT_TRUE(folder.Names().empty()) << "no log before the first line";
  EXPECT_EQ(DebugLog("x"), "090614 14:05:09:007 x");
  EXPECT_EQ(DebugLog("RenumberFile: a to b"), "090614 14:05:09:007 RenumberFile: a to b");
  EXPECT_EQ(LogContents(), "090614 14:05:09:007 x\r\n090614 14:05:09:007 RenumberFile: a to b\r\n");
  // The busy flag must be down again after a line, whether the write succeeded or, as tested
  // further on, failed.
  EXPECT_FALSE(State().DebugLogBusy);
}

TEST_F(DebugLogTest, EmptyTextIsLoggedAsNull) {
  EXPECT_EQ(DebugLog(""), "090614 14:05:09:007 ??????NULL");
  EXPECT_EQ(LogContents(), "090614 14:05:09:007 ??????NULL\r\n");
}

// Only the pair LF CR, in that order, is replaced, and by a single blank. The usual CR LF and
// single LF or CR characters reach the log unchanged, so one entry may span several lines of the
// file.
TEST_F(DebugLogTest, OnlyLineFeedCarriageReturnBecomesABlank) {
  DebugLog("a\n\rb");
  DebugLog("c\r\nd");
  DebugLog("e\nf\rg");
  EXPECT_EQ(LogContents(),
            "090614 14:05:09:007 a b\r\n"
            "090614 14:05:09:007 c\r\nd\r\n"
            "090614 14:05:09:007 e\nf\rg\r\n");
}

// The second case splits the pair between prefix and text, so the replacement has to work across
// the seam. The text for an empty entry appears only when both parts are empty.
TEST_F(DebugLogTest, APrefixAndATextLogTheLineOfTheirJoinedText) {
  const struct {
    const char* prefix;
    const char* text;
    const char* line;
  } cases[] = {
      {"GetPicData: ", "x\n\ry", "090614 14:05:09:007 GetPicData: x y"},
      {"a\n", "\rb", "090614 14:05:09:007 a b"},
      {"prefix only", "", "090614 14:05:09:007 prefix only"},
      {"", "", "090614 14:05:09:007 ??????NULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    DebugLog(c.prefix, c.text);
    const std::string joined = LogContents();
    // Emptying the log between the two forms of the call lets each result be compared as the whole
    // content.
    folder.Write("prefixnum.log");
    EXPECT_EQ(DebugLog(std::string(c.prefix) + c.text), c.line);
    EXPECT_EQ(joined, LogContents());
    EXPECT_EQ(joined, std::string(c.line) + "\r\n");
    folder.Write("prefixnum.log");
  }
}

// DebugLog itself does not look at DebugLogEnabled, so a caller that wants no line must test the
// flag before calling.
TEST_F(DebugLogTest, WritesWhetherOrNotLoggingIsEnabled) {
  State().DebugLogEnabled = false;
  DebugLog("still written");
  EXPECT_NE(LogContents().find("still written"), std::string::npos);
}

TEST_F(DebugLogTest, UsesTheLocaleTimeSeparator) {
  test::ScopedLocale finnish("fi_FI.UTF-8");
  // The separator also stands before the milliseconds, not just between hours, minutes and
  // seconds.
  EXPECT_EQ(LogTimeStamp(), "14.05.09.007");
  EXPECT_EQ(DebugLog("x"), "090614 14.05.09.007 x");
}

TEST_F(DebugLogTest, PadsEachFieldWithZeros) {
  // The year keeps its last two digits, so 2000 gives 00, and milliseconds are filled to three, so
  // 45 gives 045.
  const struct {
    platform::LocalDateTime at;
    const char* line;
  } cases[] = {
      {{2000, 1, 1, 0, 0, 0, 0}, "000101 00:00:00:000 x"},
      {{2099, 12, 31, 23, 59, 59, 999}, "991231 23:59:59:999 x"},
      {{2010, 10, 10, 10, 10, 10, 45}, "101010 10:10:10:045 x"},
      {{2007, 3, 4, 5, 6, 7, 120}, "070304 05:06:07:120 x"},
  };
  for (const auto& c : cases) {
    // The clock reads the case by reference, so it may be called only while cases exists.
    SetLogClock([&c] { return c.at; });
    EXPECT_EQ(DebugLog("x"), c.line);
  }
}

TEST_F(DebugLogTest, AFailedWriteCostsOnlyThatLine) {
  // A folder that is a regular file refuses the log even to root.
  folder.Write("not-a-folder");
  State().LogFileName = folder / "not-a-folder" + platform::kPathSeparator + "prefixnum.log";
  // The stamped line is returned even though it could not be written.
  EXPECT_EQ(DebugLog("lost"), "090614 14:05:09:007 lost");
  EXPECT_FALSE(State().DebugLogBusy);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"not-a-folder"});
  // AppendLine reports the failure by throwing, and DebugLog is what keeps the exception from its
  // callers.
  EXPECT_THROW(AppendLine(State().LogFileName, "x"), EInOutError);
}

#ifdef _WIN32
// Not beside the program: a standard user cannot write in Program Files, and a log there would
// hold the uninstaller up.
TEST(LogFileNameFor, IsTheProgramNameInTheStateFolder) {
  {
    test::ScopedEnvironment env{{"LOCALAPPDATA", "C:\\Users\\ann\\AppData\\Local"}};
    EXPECT_EQ(LogFileNameFor("C:\\Program Files\\Prefix Numbers\\prefixnum.exe"),
              "C:\\Users\\ann\\AppData\\Local\\Prefix Numbers\\prefixnum.log");
    // The dot in the folder v1.2 must not be taken for the start of the extension; only the end of
    // the file name is replaced.
    EXPECT_EQ(LogFileNameFor("D:\\v1.2\\PrefixNumbers.exe"),
              "C:\\Users\\ann\\AppData\\Local\\Prefix Numbers\\PrefixNumbers.log");
  }
  {
    test::ScopedEnvironment env{{"LOCALAPPDATA", nullptr}};
    EXPECT_EQ(LogFileNameFor("C:\\Tools\\prefixnum.exe"), "") << "no state folder, no log";
  }
}
#else
TEST(LogFileNameFor, IsTheProgramNameInTheStateFolder) {
  {
    // Both variables are set to show that XDG_STATE_HOME wins over HOME.
    test::ScopedEnvironment env{{"XDG_STATE_HOME", "/home/ann/.state"}, {"HOME", "/home/ann"}};
    EXPECT_EQ(LogFileNameFor("/usr/bin/prefixnum"),
              "/home/ann/.state/prefix-numbers/prefixnum.log");
    // The program's folder plays no part in the result; its base name is kept with its capitals
    // and loses the .exe.
    EXPECT_EQ(LogFileNameFor("C:/Tools/X.exe"), "/home/ann/.state/prefix-numbers/X.log");
    // The name has no extension, so .log is added, and the dot in v1.2 must not cut the path
    // short.
    EXPECT_EQ(LogFileNameFor("/opt/v1.2/tool"), "/home/ann/.state/prefix-numbers/tool.log");
  }
  {
    // Without XDG_STATE_HOME the folder is .local/state below HOME.
    test::ScopedEnvironment env{{"XDG_STATE_HOME", nullptr}, {"HOME", "/home/ann"}};
    EXPECT_EQ(LogFileNameFor("/usr/bin/PrefixNumbers"),
              "/home/ann/.local/state/prefix-numbers/PrefixNumbers.log");
  }
  {
    test::ScopedEnvironment env{{"XDG_STATE_HOME", nullptr}, {"HOME", nullptr}};
    EXPECT_EQ(LogFileNameFor("/usr/bin/prefixnum"), "") << "no state folder, no log";
  }
}
#endif

TEST_F(DebugLogTest, TheStateFolderIsMadeByTheFirstLine) {
  test::ScopedEnvironment env{{kStateHome, (folder / "state").c_str()}};
  State().LogFileName = LogFileNameFor(kProgram);
  // Working out the name must not create anything; the folder appears with the first line.
  EXPECT_TRUE(folder.Names().empty());
  DebugLog("first");
  // The second line finds the folder in place and is appended to the same file.
  DebugLog("second");
  const std::string stateFolder = "state/" + std::string(platform::kStateFolderName);
  EXPECT_EQ(folder.Read(stateFolder + "/prefixnum.log"),
            "090614 14:05:09:007 first\r\n090614 14:05:09:007 second\r\n");
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(::stat((folder / stateFolder).c_str(), &info), 0);
  // The mask removes the file type, leaving the permission bits: full access for the owner and
  // none for others.
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the log names the user's files";
#endif
}

TEST_F(DebugLogTest, OnlyTheStateFolderIsMadeForALog) {
  test::ScopedEnvironment env{{kStateHome, (folder / "state").c_str()}};
  // The parent folder is missing and lies outside the state folder, so it is not created and the
  // line is lost.
  State().LogFileName = folder / "elsewhere/prefixnum.log";
  DebugLog("lost");
  EXPECT_TRUE(folder.Names().empty());
  // A state folder that cannot be made (its parent is a file) costs the line and nothing else.
  folder.Write("file");
  test::ScopedEnvironment blocked{{kStateHome, (folder / "file/state").c_str()}};
  // The name has to be worked out again, because it depends on the environment at the time of the
  // call.
  State().LogFileName = LogFileNameFor(kProgram);
  EXPECT_EQ(DebugLog("lost"), "090614 14:05:09:007 lost");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"file"});
  EXPECT_FALSE(State().DebugLogBusy);
}

}  // namespace
}  // namespace pn
