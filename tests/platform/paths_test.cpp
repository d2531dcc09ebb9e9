/*
 * Checks how paths are made absolute, how long a name may be, how temporary folders are made and
 * how a folder given as an argument is read. Making a path absolute works on text alone, while the
 * Windows argument tests need real folders, since there an existing name is treated differently
 * from a missing one.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/native.h"
#include "testsupport/temp_folder.h"

namespace pn::platform {
namespace {

TEST(Paths, AbsolutePathGoesByTheTextAlone) {
  const std::string working = WorkingFolder();
  // The checks below take the first or last character of this text, which an empty one does not
  // have.
  ASSERT_FALSE(working.empty());
  struct Case {
    std::string path;
    std::string absolute;
  };
#ifdef _WIN32
  ASSERT_EQ(working.substr(1, 2), ":\\") << working;
  // A drive's root such as "C:\" already ends in a backslash; another one would make the expected
  // path wrong.
  const std::string separator = working.back() == '\\' ? "" : "\\";
  const Case cases[] = {
      {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
      {"C:\\a\\b\\", "C:\\a\\b\\"},
      {"C:\\..\\x", "C:\\x"},
      {"C:\\no such folder\\..", "C:\\"},
      {"sub\\..\\ä.jpg", working + separator + "ä.jpg"},
  };
#else
  ASSERT_EQ(working.front(), '/');
  // "." vanishes and ".." takes the name before it along, so "/a/./b/../c" becomes "/a/c". At the
  // root ".." has nothing to remove, and a trailing slash stays. The missing folder shows that the
  // disk is not asked.
  const Case cases[] = {
      {"/a/./b/../c", "/a/c"},
      {"/a/b/", "/a/b/"},
      {"/../x", "/x"},
      {"/no such folder/..", "/"},
      {"sub/../ä.jpg", working + "/ä.jpg"},
  };
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(AbsolutePath(c.path), c.absolute) << c.path;
  }
}

TEST(Paths, NamesLongerThan255BytesAreTooLong) {
  EXPECT_FALSE(NameTooLong(std::string(255, 'a')));
  EXPECT_TRUE(NameTooLong(std::string(256, 'a')));
  EXPECT_FALSE(NameTooLong(""));
#ifdef _WIN32
  // Windows counts a name in UTF-16 units: 255 two-byte letters still fit.
  std::string umlauts;
  // This makes 510 bytes but only 255 UTF-16 units; the "a" added below is the 256th.
  for (int i = 0; i < 255; ++i) {
    umlauts += "\xC3\xA4";
  }
  EXPECT_FALSE(NameTooLong(umlauts));
  EXPECT_TRUE(NameTooLong(umlauts + "a"));
#endif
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
  // A listing may hold "." and ".." or leave them out; both count as empty.
  for (const auto& entry : entries) {
    EXPECT_TRUE(entry.name == "." || entry.name == "..") << entry.name << " in a new folder";
  }
  for (const auto& folder : {first, second}) {
    EXPECT_TRUE(NativeFileSystem().FolderExists(folder));
    // Removes a folder only while it is empty, and throws otherwise.
    std::filesystem::remove(test::FsPath(folder));
  }
}

#ifdef _WIN32
TEST(Paths, AFolderArgumentIsFoundAsExplorerFindsIt) {
  test::TempFolder temp;
  std::filesystem::create_directory(test::FsPath(temp / "pics"));
  // A folder whose name ends in a blank is taken as it is.
  std::filesystem::create_directory(test::FsPath("\\\\?\\" + (temp / "b ")));
  const std::string pics = temp / "pics";
  struct Case {
    const char* name;
    std::string argument;
    std::string folder;
  };
  // Whether the name exists decides about a trailing blank: "b " is on disk and keeps it, "nowhere
  // " is not and loses it. "." and ".." have to survive the removal of trailing dots.
  const Case cases[] = {
      {"a drive alone is its root", "C:", "C:\\"},
      {"a root stays", "C:\\", "C:\\"},
      {"slashes become backslashes", "C:/x/y", "C:\\x\\y"},
      {"a trailing blank goes", pics + " ", pics},
      {"trailing dots and blanks go", pics + ". .", pics},
      {"a blank behind the last backslash goes", pics + "\\ ", pics + "\\"},
      {"cmd's quote at the end goes", pics + "\"", pics},
      {"an existing name is kept exactly", temp / "b ", temp / "b "},
      {"a missing one loses its blanks too", temp / "nowhere ", temp / "nowhere"},
      {"the working folder", ".", "."},
      {"its parent", "..", ".."},
      {"the parent as a last name", pics + "\\..", pics + "\\.."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderFromArgument(c.argument), c.folder) << c.name;
  }
}

TEST(Paths, AQuoteInsideAFolderArgumentIsRefused) {
  EXPECT_EQ(FolderArgumentProblem("C:\\Pics"), "");
  EXPECT_EQ(FolderArgumentProblem("C:\\Pics\""), "") << "a closing quote is dropped, not refused";
  // What follows the quote makes the difference: at the very end it is dropped, but with text
  // behind it the argument is refused, and the message repeats it whole.
  EXPECT_EQ(FolderArgumentProblem("C:\\Pics\" --descending"),
            "The folder C:\\Pics\" --descending holds a quote: in cmd a backslash before a "
            "closing quote (\"C:\\Pics\\\") keeps the quote, and what followed it became part of "
            "the folder's name. Leave out the last backslash (\"C:\\Pics\") or double it "
            "(\"C:\\Pics\\\\\").");
}
#else
TEST(Paths, AFolderArgumentIsTakenAsItIs) {
  // Outside Windows blanks, dots, quotes and colons are ordinary characters in a name, so nothing
  // is trimmed or refused.
  for (const char* argument : {"/pics ", "pics.", "/a/b\"", "C:", "/x\" --descending"}) {
    EXPECT_EQ(FolderFromArgument(argument), argument);
    EXPECT_EQ(FolderArgumentProblem(argument), "") << argument;
  }
}
#endif

}  // namespace
}  // namespace pn::platform
