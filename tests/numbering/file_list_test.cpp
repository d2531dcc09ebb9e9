#include "numbering/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "numbering_fixture.h"
#include "platform/files.h"

namespace pn {
namespace {

using test::NumberingTest;
using test::SetWriteTime;

// The order of a folder listing depends on the file system, so results are sorted before they are
// compared. Keyed lines begin with the date, so sorting puts them in date order.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

class FileListTest : public NumberingTest {};

TEST_F(FileListTest, ListsFilesOfOneFolderAsBarePaths) {
  folder.Write("b.txt");
  folder.Write("A.jpg");
  folder.Write(".hidden");
  std::filesystem::create_directory(folder / "sub");
  folder.Write("sub/inner.jpg");
  const std::vector<std::string> expected = {folder / ".hidden", folder / "A.jpg",
                                             folder / "b.txt"};

  FileList lines;
  LoadFileList(lines, folder.Path());
  EXPECT_EQ(Sorted(lines), expected);

  // The old line shows the difference between the two calls: reloading must drop it, while loading
  // further down keeps "kept" and adds the three files, 1 + 3 = 4 lines.
  FileList withSeparator = {"left over"};
  ReloadFileList(withSeparator, folder.Path() + platform::kPathSeparator);
  EXPECT_EQ(Sorted(withSeparator), expected) << "a trailing separator lists the same paths";

  FileList appended = {"kept"};
  LoadFileList(appended, folder.Path());
  EXPECT_EQ(appended.size(), 4u);
  EXPECT_EQ(appended.front(), "kept");
}

TEST_F(FileListTest, AFolderThatCannotBeListedGivesNoLines) {
  FileList lines;
  LoadFileList(lines, folder / "missing");
  LoadFileList(lines, "");
  EXPECT_TRUE(lines.empty());
}

// Stands in for the root folder, which holds no files we may create.
class RootOnly final : public platform::FileSystem {
 public:
  // Mutable because ListFolder is const. It keeps the exact text of each request, so the test can
  // check that the root is asked for unchanged and once per load.
  mutable std::vector<std::string> listed;
  bool FileExists(const std::string&) const override { return true; }
  bool FolderExists(const std::string&) const override { return true; }
  platform::ErrorCode ListFolder(const std::string& folder,
                                 std::vector<platform::FolderEntry>& entries) const override {
    listed.push_back(folder);
    entries.push_back({"vmlinuz", false});
    entries.push_back({"etc", true});
    return 0;
  }
  std::optional<platform::LocalDateTime> LastWriteTime(const std::string&) const override {
    return platform::LocalDateTime{2009, 6, 4, 17, 14, 35, 0};
  }
  platform::ErrorCode RenameNoReplace(const std::string&, const std::string&) override { return 0; }
  platform::ErrorCode FlushFolder(const std::string&) override { return 0; }
  platform::ErrorCode DeleteFile(const std::string&) override { return 0; }
};

TEST_F(FileListTest, TheRootListsItsOwnFiles) {
#ifdef _WIN32
  const std::string rootFolder = "C:\\";
  const std::string path = "C:\\vmlinuz";
#else
  // A root already ends in its separator, so joining a name to it must not add a second one:
  // "/vmlinuz", not "//vmlinuz".
  const std::string rootFolder = "/";
  const std::string path = "/vmlinuz";
#endif
  RootOnly root;
  platform::InstallFileSystem(&root);
  FileList lines;
  LoadFileList(lines, rootFolder);
  EXPECT_EQ(lines, FileList{path});
  State().KeyDateModified = true;
  ReloadFileList(lines, rootFolder);
  EXPECT_EQ(lines, FileList{"20090604171434 =" + path});
  EXPECT_EQ(root.listed, (std::vector<std::string>{rootFolder, rootFolder}));
}

TEST_F(FileListTest, KeyedLinesCarryTheLocalDateModifiedToTwoSeconds) {
  folder.Write("beach.jpg");
  folder.Write("old.jpg");
  // 4 June 2009, 15:14:35.900 UTC, which is 17:14:35 two hours east.
  SetWriteTime(folder / "beach.jpg", 1244128475, 900000000);
  // 1 January 1970, 00:00:03 UTC: before the first date many file time formats can hold.
  SetWriteTime(folder / "old.jpg", 3);
  State().KeyDateModified = true;

#ifdef _WIN32
  // Wine takes a zone with no summer time for one that has it; Berlin is two hours east in June
  // too, and one hour in January.
  const char* zone = "Europe/Berlin";
  const std::string oldKey = "19700101010002 =";
#else
  // In a POSIX zone string a minus sign means east of UTC, so "XYZ-2" turns 00:00:03 into
  // 02:00:03, and the key ends in 020002 because odd seconds go down to even.
  const char* zone = "XYZ-2";
  const std::string oldKey = "19700101020002 =";
#endif
  FileList lines;
  PN_IN_TIME_ZONE(zone, LoadFileList(lines, folder.Path()); EXPECT_EQ(
                      Sorted(lines), (FileList{oldKey + (folder / "old.jpg"),
                                               "20090604171434 =" + (folder / "beach.jpg")})));
}

// Each file's key follows the zone's rules on its own date: summer time for a summer file even
// in winter, and no summer time for a winter file even in summer.
TEST_F(FileListTest, KeysFollowTheZonesRulesOfTheirOwnDates) {
  folder.Write("winter.jpg");
  folder.Write("summer.jpg");
  SetWriteTime(folder / "winter.jpg", 1232020800);  // 15 January 2009, 12:00 UTC
  SetWriteTime(folder / "summer.jpg", 1244981110);  // 14 June 2009, 12:05:10 UTC
  State().KeyDateModified = true;
  FileList lines;
  PN_IN_TIME_ZONE("Europe/Berlin", LoadFileList(lines, folder.Path()); EXPECT_EQ(
                      Sorted(lines), (FileList{"20090115130000 =" + (folder / "winter.jpg"),
                                               "20090614140510 =" + (folder / "summer.jpg")})));
}

TEST(DateModifiedKey, RoundsSecondsDownToEvenAndKeepsFourteenDigits) {
  struct Case {
    platform::LocalDateTime when;
    const char* key;
  };
  // Seconds only go down, 35 to 34 and 59 to 58, so nothing carries into the minutes. Years that
  // do not fit four digits are pinned: 12024 becomes the last even second of 9999, and -5 becomes
  // year 0000.
  const Case cases[] = {
      {{2009, 6, 4, 17, 14, 35, 999}, "20090604171434"},
      {{2009, 6, 4, 17, 14, 34, 0}, "20090604171434"},
      {{1970, 1, 1, 0, 0, 1, 0}, "19700101000000"},
      {{1969, 12, 31, 23, 59, 59, 0}, "19691231235958"},
      {{2108, 1, 1, 0, 0, 0, 0}, "21080101000000"},
      {{12024, 1, 1, 0, 0, 0, 0}, "99991231235958"},
      {{-5, 1, 1, 0, 0, 0, 0}, "00000101000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateModifiedKey(c.when), c.key) << c.key;
  }
}

TEST(LinePath, TakesThePathByteForByte) {
  struct Case {
    const char* line;
    bool keyed;
    const char* path;
  };
  // A keyed line is cut after its first '=', with or without a blank before it, so the '=' in
  // x=y.jpg stays in the path. Without a key the whole line is the path. Blanks, tabs and line
  // ends belong to the name and must not be trimmed.
  const Case cases[] = {
      {"/pics/beach.jpg", false, "/pics/beach.jpg"},
      {"/pics/x=y.jpg", false, "/pics/x=y.jpg"},
      {"20090604171434 =/pics/x=y.jpg", true, "/pics/x=y.jpg"},
      {"20090604171435=/pics/x=y.jpg", true, "/pics/x=y.jpg"},
      {"20090604171434 =/pics/ends in a blank ", true, "/pics/ends in a blank "},
      {"/pics/ends in a tab\t", false, "/pics/ends in a tab\t"},
      {"20090604171434 =/pics/ line\n", true, "/pics/ line\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinePath(c.line, c.keyed), c.path) << c.line;
  }
}

}  // namespace
}  // namespace pn
