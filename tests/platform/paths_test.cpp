#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pn::platform {
namespace {

TEST(Paths, AbsolutePathGoesByTheTextAlone) {
  const std::string working = WorkingFolder();
  ASSERT_FALSE(working.empty());
  ASSERT_EQ(working.front(), '/');
  struct Case {
    std::string path;
    std::string absolute;
  };
  const Case cases[] = {
      {"/a/./b/../c", "/a/c"},
      {"/a/b/", "/a/b/"},
      {"/../x", "/x"},
      {"/no such folder/..", "/"},
      {"sub/../ä.jpg", working + "/ä.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AbsolutePath(c.path), c.absolute) << c.path;
  }
}

TEST(Paths, NamesLongerThan255BytesAreTooLong) {
  EXPECT_FALSE(NameTooLong(std::string(255, 'a')));
  EXPECT_TRUE(NameTooLong(std::string(256, 'a')));
  EXPECT_FALSE(NameTooLong(""));
}

TEST(Paths, TemporaryFoldersAreNewEachTime) {
  std::string first;
  std::string second;
  ASSERT_EQ(MakeTemporaryFolder("pn-paths-", first), 0);
  ASSERT_EQ(MakeTemporaryFolder("pn-paths-", second), 0);
  EXPECT_NE(first, second);
  EXPECT_NE(FileNamePart(first).find("pn-paths-"), std::string::npos);
  std::vector<FolderEntry> entries;
  EXPECT_EQ(NativeFileSystem().ListFolder(first, entries), 0);
  for (const auto& entry : entries) {
    EXPECT_TRUE(entry.name == "." || entry.name == "..") << entry.name << " in a new folder";
  }
  for (const auto& folder : {first, second}) {
    EXPECT_TRUE(NativeFileSystem().FolderExists(folder));
    std::filesystem::remove(folder);
  }
}

}  // namespace
}  // namespace pn::platform
