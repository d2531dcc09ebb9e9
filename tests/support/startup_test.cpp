#include "support/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/paths.h"
#include "support/debug_log.h"
#include "support/graphics_session.h"
#include "support/process_state.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn {
namespace {

TEST(StartUp, FreshStateHasTheStartValues) {
  test::ProcessStateGuard guard;
  EXPECT_EQ(State().SelectedFolder, platform::SystemRoot());
#ifndef _WIN32
  EXPECT_EQ(State().SelectedFolder, "/");
#endif
  EXPECT_FALSE(State().DebugLogEnabled);
  EXPECT_EQ(State().LogFileName, "debug.log");
  EXPECT_FALSE(State().PictureInfoCache.has_value());
  EXPECT_FALSE(State().KeyDateModified);
}

TEST(StartUp, LogNamedAfterTheProgramAndOldLogDeleted) {
  test::ProcessStateGuard guard;
  test::TempFolder state;
  {
#ifdef _WIN32
    // The variable is changed for this block alone. The name is checked after the block, so it
    // must have been worked out inside InitialiseProcess and stored in the state.
    test::ScopedEnvironment env{{"LOCALAPPDATA", state.Path().c_str()}};
#else
    test::ScopedEnvironment env{{"XDG_STATE_HOME", state.Path().c_str()}};
#endif
    InitialiseProcess();
  }
  EXPECT_EQ(State().LogFileName, state / (std::string(platform::kStateFolderName) +
                                          platform::kPathSeparator + "support_tests.log"));
  EXPECT_TRUE(state.Names().empty()) << "the state folder waits for the first line";

  // Point the log into a folder of our own before start-up completes and deletes it.
  test::TempFolder folder;
  folder.Write("old.log", "a line of an earlier run\r\n");
  State().LogFileName = folder / "old.log";
  CompleteStartUp();
  EXPECT_TRUE(State().DebugLogEnabled);
  // This has to be an ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(State().PictureInfoCache.has_value());
  EXPECT_TRUE(State().PictureInfoCache->empty());
  EXPECT_TRUE(folder.Names().empty()) << "the old log is gone and no new one exists yet";
  DebugLog("first");
  // The file reappears under the name of the deleted one, so CompleteStartUp left LogFileName as
  // the test set it.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.log"});
  FinaliseProcess();
}

TEST(StartUp, AnOldLogThatCannotBeDeletedLetsStartUpGoOn) {
  test::ProcessStateGuard guard;
  test::TempFolder folder;
  // A folder in the log's place cannot be deleted as a file.
  std::filesystem::create_directory(folder / "busy.log");
  State().LogFileName = folder / "busy.log";
  // Both values are checked after the failed deletion, to show that start-up neither threw nor
  // stopped short of them.
  EXPECT_NO_THROW(CompleteStartUp());
  EXPECT_TRUE(State().DebugLogEnabled);
  EXPECT_TRUE(State().PictureInfoCache.has_value());
}

TEST(GraphicsSession, StartsAndShutsDownWithTheSameToken) {
  std::vector<std::string> calls;
  TGDIPlus::SetLibrary(
      {[&](std::uintptr_t& token) {
         // The session has to keep this value and hand it back at shutdown, where it shows up as
         // "shutdown 42".
         token = 42;
         calls.push_back("startup");
         return 0;
       },
       [&](std::uintptr_t token) { calls.push_back("shutdown " + std::to_string(token)); }});
  { TGDIPlus session; }
  // The installed functions hold a reference to calls, so they are taken out before calls is
  // destroyed.
  TGDIPlus::SetLibrary({});
  EXPECT_EQ(calls, (std::vector<std::string>{"startup", "shutdown 42"}));
}

TEST(GraphicsSession, AFailedStartRaisesTheStatus) {
  // Any status but 0 would do for a failure; this one has to turn up in the message as "[3]".
  TGDIPlus::SetLibrary({[](std::uintptr_t&) { return 3; }, [](std::uintptr_t) {}});
  try {
    TGDIPlus session;
    ADD_FAILURE() << "no error raised";
  } catch (const EGDIPlus& error) {
    EXPECT_STREQ(error.what(), "GDI+ Init failed [3]");
  }
  // InitialiseProcess lets the same error out, which shows that it starts a session too. The
  // failing library must still be installed here.
  EXPECT_THROW(InitialiseProcess(), EGDIPlus);
  TGDIPlus::SetLibrary({});
  EXPECT_NO_THROW(TGDIPlus());
}

}  // namespace
}  // namespace pn
