#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/launch.h"
#include "platform/paths.h"
#include "testsupport/native.h"
#include "testsupport/temp_folder.h"

namespace pn::platform {
namespace {

#ifdef _WIN32
// The working folder is where a download or a picture card puts its files: a program found
// there by a system tool's name must never run in its place.
TEST(StartProgram, NeverStartsAProgramFromTheWorkingFolder) {
  test::TempFolder folder;
  // Not a program at all: were it started, the start would fail.
  folder.Write("cmd.exe", "not a program");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(test::FsPath(folder.Path()));
  ProgramId id = 0;
  const ErrorCode started = StartProgram("cmd", {"/c", "exit", "7"}, id);
  std::filesystem::current_path(before);
  ASSERT_EQ(started, 0);
  const ProgramEnd end = WaitForProgram(id);
  EXPECT_EQ(end.way, ProgramEnd::Way::Exited);
  EXPECT_EQ(end.status, 7) << "the system's cmd ran";

  EXPECT_EQ(StartProgram("no-such-program-anywhere", {}, id), kNotFound);
}
#endif

}  // namespace
}  // namespace pn::platform
