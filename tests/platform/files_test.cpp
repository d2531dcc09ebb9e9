/*
 * Checks the platform layer for files, paths and system error texts against the real file system,
 * mostly inside temporary folders. Most tests call NativeFileSystem() directly; one installs a
 * fake to show that Files() hands out whatever is installed. Renaming gets the most care: the same
 * expectations run over the native call and over each fallback, with system calls swapped for ones
 * that refuse. Links, pipes, sockets and private folder modes are tested only outside Windows,
 * long-form paths and device names only on Windows.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/errors.h"
#include "platform/paths.h"
#include "testsupport/native.h"
#include "testsupport/temp_folder.h"
#ifdef _WIN32
#include "platform/win32.h"
#endif

namespace pn::platform {
namespace {

using test::TempFolder;

// The listing reports "." and ".." as folders, so callers have to skip them. "inner.jpg" must not
// turn up, since only one level is read. Both lists are sorted because a system lists entries in
// no promised order.
TEST(Files, ListsOneFolderWithHiddenFilesWithoutEnteringSubFolders) {
  TempFolder folder;
  folder.Write("b.txt");
  folder.Write(".hidden");
  std::filesystem::create_directory(folder / "sub");
  folder.Write("sub/inner.jpg");

  std::vector<FolderEntry> entries;
  ASSERT_EQ(NativeFileSystem().ListFolder(folder.Path(), entries), 0);
  std::vector<std::string> files, folders;
  for (const auto& e : entries) {
    (e.isFolder ? folders : files).push_back(e.name);
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(files, (std::vector<std::string>{".hidden", "b.txt"}));
  EXPECT_EQ(folders, (std::vector<std::string>{".", "..", "sub"}));

  std::vector<FolderEntry> none;
  // A folder that can't be listed gives an error code and leaves the vector empty, so it can't be
  // mistaken for a folder without files.
  EXPECT_EQ(NativeFileSystem().ListFolder(folder / "missing", none), kNotFound);
  EXPECT_TRUE(none.empty());
}

// The two questions exclude each other: a folder is not a file that exists, and a file is not a
// folder. Deleting a second time reports kNotFound instead of success.
TEST(Files, TellsFilesFromFolders) {
  TempFolder folder;
  folder.Write("a.jpg");
  FileSystem& fs = NativeFileSystem();
  EXPECT_TRUE(fs.FileExists(folder / "a.jpg"));
  EXPECT_FALSE(fs.FileExists(folder.Path()));
  EXPECT_FALSE(fs.FileExists(folder / "b.jpg"));
  EXPECT_TRUE(fs.FolderExists(folder.Path()));
  EXPECT_FALSE(fs.FolderExists(folder / "a.jpg"));
  EXPECT_EQ(fs.DeleteFile(folder / "a.jpg"), 0);
  EXPECT_FALSE(fs.FileExists(folder / "a.jpg"));
  EXPECT_EQ(fs.DeleteFile(folder / "a.jpg"), kNotFound);
}

TEST(Files, LastWriteTimeIsLocal) {
  TempFolder folder;
  folder.Write("old.jpg");
  // The zone is fixed so that the expected hour and day don't depend on where the test runs.
  test::ScopedEnvironment utc{{"TZ", "UTC"}};
  // 1 January 1970, 00:00:03.250 UTC: before any date an MS-DOS time stamp can hold.
  test::SetWriteTime(folder / "old.jpg", 3, 250000000);
  const auto when = NativeFileSystem().LastWriteTime(folder / "old.jpg");
  ASSERT_TRUE(when.has_value());
  EXPECT_EQ(when->year, 1970);
  EXPECT_EQ(when->month, 1);
  EXPECT_EQ(when->day, 1);
  EXPECT_EQ(when->hour, 0);
  EXPECT_EQ(when->second, 3);
  EXPECT_EQ(when->millisecond, 250);
  EXPECT_FALSE(NativeFileSystem().LastWriteTime(folder / "missing").has_value());
}

// Each kind of entry opens without waiting and says what it is; only a regular file reads.
TEST(Files, OpensToReadWithoutWaitingAndTellsWhatWasOpened) {
  TempFolder folder;
  folder.Write("a.jpg", "0123456789");
  std::filesystem::create_directory(test::FsPath(folder / "sub"));
  struct Case {
    std::string path;
    EntryKind kind;
  };
#ifdef _WIN32
  // A device opens by its device path; "NUL.jpg" in a folder is a file's name like any other.
  const Case cases[] = {{folder / "a.jpg", EntryKind::RegularFile},
                        {folder / "sub", EntryKind::Folder},
                        {"\\\\.\\NUL", EntryKind::Other}};
  constexpr ErrorCode kBadOffset = 131;  // ERROR_NEGATIVE_SEEK
#else
  // A plain open of a pipe for reading waits until someone opens it for writing. Nobody does here,
  // so an open that waits would hang the test.
  ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
  // The system refuses a plain open of a socket's path, yet OpenForReading is expected to return 0
  // and report the kind Other.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = folder / "socket.jpg";
  // sun_path is a short fixed array. The strict comparison leaves room for the closing zero, which
  // the zeroed address already holds.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const Case cases[] = {{folder / "a.jpg", EntryKind::RegularFile},
                        {folder / "sub", EntryKind::Folder},
                        {folder / "pipe.jpg", EntryKind::Other},
                        {folder / "socket.jpg", EntryKind::Other},
                        {"/dev/null", EntryKind::Other}};
  constexpr ErrorCode kBadOffset = EINVAL;
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<ReadableFile> file;
    ASSERT_EQ(NativeFileSystem().OpenForReading(c.path, file), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Kind(), c.kind);
    char byte;
    ErrorCode error = 0;
    // Reading is refused by kind: /dev/null would by itself answer with 0 bytes, which would look
    // like the end of an empty file.
    if (c.kind != EntryKind::RegularFile) {
      EXPECT_EQ(file->ReadAt(0, &byte, 1, error), -1);
      EXPECT_NE(error, 0);
    }
  }
#ifndef _WIN32
  ::close(listener);
#endif

  std::unique_ptr<ReadableFile> file;
  ASSERT_EQ(NativeFileSystem().OpenForReading(folder / "a.jpg", file), 0);
  EXPECT_EQ(file->Size(), 10);
  // The date taken from the open file must equal the one looked up by path, so callers can use
  // either.
  EXPECT_EQ(file->LastWrite(), NativeFileSystem().LastWriteTime(folder / "a.jpg"));
  char bytes[8] = {};
  ErrorCode error = 0;
  // The file has 10 bytes, so 3 are left from offset 7 although 8 are asked for. An offset behind
  // the end gives 0 bytes, while a negative one gives -1 and an error.
  EXPECT_EQ(file->ReadAt(7, bytes, sizeof bytes, error), 3);  // fewer where the file ends
  EXPECT_EQ(std::string(bytes, 3), "789");
  EXPECT_EQ(file->ReadAt(20, bytes, sizeof bytes, error), 0);
  EXPECT_EQ(file->ReadAt(-1, bytes, 1, error), -1);
  EXPECT_EQ(error, kBadOffset);

  std::unique_ptr<ReadableFile> missing;
  EXPECT_EQ(NativeFileSystem().OpenForReading(folder / "missing.jpg", missing), kNotFound);
  // After a failed open the pointer stays null, so the result code has to be checked before use.
  EXPECT_EQ(missing, nullptr);
}

TEST(Files, ALinkIsAFileOfItsOwnUnlessItPointsToAFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links on Windows need a privilege to make";
#else
  TempFolder folder;
  folder.Write("a.jpg");
  std::filesystem::create_directory(folder / "sub");
  // Three links: one to a file, one to a name that doesn't exist, one to a folder. Their targets
  // are relative to the folder that holds the links.
  std::filesystem::create_symlink("a.jpg", folder / "to a file");
  std::filesystem::create_symlink("nowhere", folder / "to nothing");
  std::filesystem::create_directory_symlink("sub", folder / "to a folder");
  test::ScopedEnvironment utc{{"TZ", "UTC"}};
  // In UTC, 3000 seconds are 00:50 and 60 seconds are 00:01, so the minute alone tells which date
  // was read.
  const timespec fileTime[2] = {{3000, 0}, {3000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "a.jpg").c_str(), fileTime, 0), 0);
  const timespec linkTime[2] = {{60, 0}, {60, 0}};
  for (const char* link : {"to a file", "to nothing"}) {
    // AT_SYMLINK_NOFOLLOW dates the link itself. Without it the target's date would be
    // overwritten, and the link to nothing would give an error.
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / link).c_str(), linkTime, AT_SYMLINK_NOFOLLOW), 0);
  }
  FileSystem& fs = NativeFileSystem();
  const auto toFile = fs.LastWriteTime(folder / "to a file");
  const auto toNothing = fs.LastWriteTime(folder / "to nothing");

  EXPECT_TRUE(fs.FileExists(folder / "to a file"));
  // A link to nothing still occupies its name. If it counted as missing, a caller could take the
  // name for free.
  EXPECT_TRUE(fs.FileExists(folder / "to nothing"));
  EXPECT_FALSE(fs.FolderExists(folder / "to nothing"));
  EXPECT_TRUE(fs.FolderExists(folder / "to a folder"));
  ASSERT_TRUE(toFile && toNothing);
  EXPECT_EQ(toFile->minute, 50) << "a link to a file has the file's date";
  EXPECT_EQ(toNothing->minute, 1) << "a link to nothing has its own";
  // One look answers what the two questions answer together.
  for (const auto& [name, taken] :
       std::vector<std::pair<std::string, bool> >{{"a.jpg", true},
                                                  {"sub", true},
                                                  {"to a file", true},
                                                  {"to nothing", true},
                                                  {"to a folder", true},
                                                  {"missing.jpg", false},
                                                  {"a.jpg/inside", false}}) {
    SCOPED_TRACE(name);
    // "a.jpg/inside" treats a file as a folder. The system reports that with a different error
    // than a missing name, but the answer must be the same: nothing is there.
    EXPECT_EQ(fs.EntryExists(folder / name), taken);
    EXPECT_EQ(fs.FileExists(folder / name) || fs.FolderExists(folder / name), taken);
  }

  std::vector<FolderEntry> entries;
  ASSERT_EQ(fs.ListFolder(folder.Path(), entries), 0);
  std::vector<std::string> files;
  // The link to a folder is listed as a folder, so it must be absent from the files, while the
  // link to nothing is among them.
  for (const auto& e : entries) {
    if (!e.isFolder) {
      files.push_back(e.name);
    }
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.jpg", "to a file", "to nothing"}));
#endif
}

// The answer is an error code: 0 means that nothing speaks against renaming in the folder.
TEST(Files, TellsWhetherRenamesCanBeTriedInAFolder) {
  TempFolder folder;
  EXPECT_EQ(NativeFileSystem().RenameRefusal(folder.Path()), 0);
  EXPECT_EQ(NativeFileSystem().RenameRefusal(folder / "missing"), kNotFound);
}

#ifndef _WIN32
// System calls of file systems this machine may not have: one without RENAME_NOREPLACE (it
// refuses the flag) but with hard links, and one without either (FUSE exFAT and NTFS).
int RefuseFlag(const char*, const char*) {
  errno = EINVAL;
  return -1;
}
// EPERM is what link() reports on a file system without hard links.
int RefuseLink(const char*, const char*) {
  errno = EPERM;
  return -1;
}
// Only the one call is swapped, so the steps that follow it still work on real files.
detail::RenameCalls WithoutNoReplace() {
  detail::RenameCalls calls = detail::SystemRenameCalls();
  calls.renameNoReplace = &RefuseFlag;
  return calls;
}
// Builds on the refusal above, which leaves only the last way: test for the new name, then rename.
detail::RenameCalls WithoutNoReplaceOrLinks() {
  detail::RenameCalls calls = WithoutNoReplace();
  calls.link = &RefuseLink;
  return calls;
}

#endif

// Every way of renaming must refuse to replace a file.
struct RenameWay {
  // The name becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  ErrorCode (*rename)(const std::string&, const std::string&);
};

// Runs the same expectations once for each entry of kRenameWays.
class Rename : public ::testing::TestWithParam<RenameWay> {};

TEST_P(Rename, MovesAFileAndNeverReplacesOne) {
  TempFolder folder;
  folder.Write("a.jpg", "A");
  folder.Write("b.jpg", "B");
  const auto rename = GetParam().rename;

  // The new name is taken, so the call must fail, and both contents are read to show that neither
  // file was touched.
  EXPECT_EQ(rename(folder / "a.jpg", folder / "b.jpg"), kAlreadyExists);
  EXPECT_EQ(folder.Read("a.jpg"), "A");
  EXPECT_EQ(folder.Read("b.jpg"), "B");

  EXPECT_EQ(rename(folder / "a.jpg", folder / "01_a.jpg"), 0);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"01_a.jpg", "b.jpg"}));
  EXPECT_EQ(folder.Read("01_a.jpg"), "A");

  EXPECT_EQ(rename(folder / "gone.jpg", folder / "c.jpg"), kNotFound);
  // 256 characters are one more than a name may have on the usual file systems. The error must
  // come through as kNameTooLong whichever way the rename was tried.
  const std::string tooLong(256, 'x');
  EXPECT_EQ(rename(folder / "b.jpg", folder / tooLong), kNameTooLong);
  // The failed renames must leave no trace. In the way that uses hard links, a link not cleaned up
  // would show as one more name.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"01_a.jpg", "b.jpg"}));
}

const RenameWay kRenameWays[] = {
    {"native", [](const std::string& a,
                  const std::string& b) { return NativeFileSystem().RenameNoReplace(a, b); }},
#ifndef _WIN32
    // The fallbacks of file systems that refuse RENAME_NOREPLACE: Windows renames without
    // replacing by itself and has none.
    {"link", &detail::RenameByLink},
    {"testThenRename",
     [](const std::string& a, const std::string& b) {
       // The flag is needed for the call but not looked at here;
       // FallsBackStepByStepAndSaysWhenARenameWasUnguarded checks it.
       bool unguarded = false;
       return detail::RenameNoReplaceWith(WithoutNoReplaceOrLinks(), a, b, unguarded);
     }},
#endif
};

INSTANTIATE_TEST_SUITE_P(BothWays, Rename, ::testing::ValuesIn(kRenameWays),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// A rename is unguarded when another program could take the new name between the test and the
// rename. The no-replace call and the hard link both fail by themselves on a taken name, so only
// the third case sets the flag.
TEST(Files, FallsBackStepByStepAndSaysWhenARenameWasUnguarded) {
  struct Case {
    const char* name;
    detail::RenameCalls calls;
    bool unguarded;
  };
  const Case cases[] = {
      {"no-replace rename", detail::SystemRenameCalls(), false},
      {"hard link", WithoutNoReplace(), false},
      {"test, then rename", WithoutNoReplaceOrLinks(), true},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("a.jpg", "A");
    folder.Write("b.jpg", "B");
    bool unguarded = false;
    EXPECT_EQ(detail::RenameNoReplaceWith(c.calls, folder / "a.jpg", folder / "b.jpg", unguarded),
              EEXIST)
        << c.name;
    // The flag stays false in the third case too: the test found "b.jpg" taken, so no rename was
    // made that could have been unguarded.
    EXPECT_FALSE(unguarded) << c.name;
    EXPECT_EQ(detail::RenameNoReplaceWith(c.calls, folder / "a.jpg", folder / "1_a.jpg", unguarded),
              0)
        << c.name;
    // The same variable goes into the second call, so a true value can only come from the rename
    // that succeeded.
    EXPECT_EQ(unguarded, c.unguarded) << c.name;
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_a.jpg", "b.jpg"})) << c.name;
    EXPECT_EQ(folder.Read("b.jpg"), "B") << c.name;
  }
}
#endif

TEST(Files, FlushesAFolder) {
  TempFolder folder;
  EXPECT_EQ(NativeFileSystem().FlushFolder(folder.Path()), 0);
  EXPECT_EQ(NativeFileSystem().FlushFolder(folder / "missing"), kNotFound);
}

#ifdef _WIN32
// Every file call gets the "\\?\" form: a name is kept exactly as listed, whatever its length;
// only the folder part is cleaned up.
TEST(Files, SystemPathsKeepNamesExactly) {
  // The working folder ends in a backslash only when it is a drive's root, so one is added where
  // needed before "com1.txt" is joined to it below.
  std::string working = WorkingFolder();
  ASSERT_FALSE(working.empty());
  if (working.back() != '\\') {
    working += '\\';
  }
  // With its 303 characters this folder is beyond the 260 that Windows allows for an ordinary
  // path.
  const std::string deep = "C:\\" + std::string(300, 'd');
  struct Case {
    const char* name;
    std::string path;
    std::string system;
  };
  // In "C:/Pics/./sub/../con.jpg" the slashes are turned, "." is dropped and "sub" and ".." cancel
  // out, which leaves "C:\Pics\con.jpg" behind the prefix. The last part stays as it is, even
  // "con.jpg" or a name with a dot at its end; only ".." is resolved there. A share gets "UNC" in
  // place of its two backslashes, and paths that start with "\\?\" or "\\.\" keep their own
  // prefix.
  const Case cases[] = {
      {"a root", "C:\\", "\\\\?\\C:\\"},
      {"a trailing dot", "C:\\Pics\\photo.jpg.", "\\\\?\\C:\\Pics\\photo.jpg."},
      {"a trailing blank", "C:\\Pics\\trail ", "\\\\?\\C:\\Pics\\trail "},
      {"a device's name", "C:\\Pics\\nul.txt", "\\\\?\\C:\\Pics\\nul.txt"},
      {"a device alone", "C:\\Pics\\aux", "\\\\?\\C:\\Pics\\aux"},
      {"the folder part is cleaned", "C:/Pics/./sub/../con.jpg", "\\\\?\\C:\\Pics\\con.jpg"},
      {"a folder with a separator behind", "C:\\Pics\\", "\\\\?\\C:\\Pics\\"},
      {"a parent as the last part", "C:\\Pics\\sub\\..", "\\\\?\\C:\\Pics"},
      {"a share", "\\\\server\\share\\x.jpg", "\\\\?\\UNC\\server\\share\\x.jpg"},
      {"relative to the working folder", "com1.txt", "\\\\?\\" + working + "com1.txt"},
      {"already in the long form", "\\\\?\\C:\\x.", "\\\\?\\C:\\x."},
      {"a long device path", "\\\\.\\" + deep.substr(3), "\\\\.\\" + deep.substr(3)},
      {"a long path", deep + "\\b.", "\\\\?\\" + deep + "\\b."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win32::Narrow(win32::SystemPath(c.path)), c.system) << c.name;
    // The same folder twice: the second answer comes from what the first made full.
    EXPECT_EQ(win32::Narrow(win32::SystemPath(c.path)), c.system) << c.name << ", again";
  }
}

TEST(Files, NamesTheSystemWouldChangeAreFilesLikeAnyOther) {
  TempFolder folder;
  const std::vector<std::string> names = {"photo.jpg", "photo.jpg.", "trail ", "nul.txt", "aux"};
  FileSystem& files = NativeFileSystem();
  for (const auto& name : names) {
    // The test adds the prefix itself. Without it Windows would drop the last dot or blank and
    // could take "nul.txt" and "aux" for devices, so the files would not be made. Each file holds
    // its own name as contents.
    std::ofstream(test::FsPath("\\\\?\\" + (folder / name))) << name;
  }
  std::vector<FolderEntry> entries;
  ASSERT_EQ(files.ListFolder(folder.Path(), entries), 0);
  std::vector<std::string> listed;
  for (const auto& entry : entries) {
    if (entry.name != "." && entry.name != "..") {
      listed.push_back(entry.name);
    }
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed,
            (std::vector<std::string>{"aux", "nul.txt", "photo.jpg", "photo.jpg.", "trail "}));
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(files.FileExists(folder / name));
    std::unique_ptr<ReadableFile> file;
    ASSERT_EQ(files.OpenForReading(folder / name, file), 0);
    EXPECT_EQ(file->Kind(), EntryKind::RegularFile);
    // The size tells which file was opened: "photo.jpg" has 9 bytes and "photo.jpg." has 10, so a
    // dropped dot would show here.
    EXPECT_EQ(file->Size(), static_cast<std::int64_t>(name.size()));
  }
  // With the dot dropped, this call would rename the wrong one of the two photos.
  EXPECT_EQ(files.RenameNoReplace(folder / "photo.jpg.", folder / "1_photo.jpg."), 0);
  EXPECT_TRUE(files.FileExists(folder / "photo.jpg")) << "the file without the dot stays";
  EXPECT_FALSE(files.FileExists(folder / "photo.jpg."));
  EXPECT_EQ(files.RenameNoReplace(folder / "nul.txt", folder / "trail "), kAlreadyExists);
  EXPECT_EQ(files.DeleteFile(folder / "aux"), 0);
  EXPECT_FALSE(files.EntryExists(folder / "aux"));
}
#endif

// Starts from the native file system, installs a fake and takes it out again. The fake overrides
// only part of FileSystem, which compiles because the remaining members have a default in the base
// class.
TEST(Files, InstalledFileSystemReplacesTheNativeOne) {
  EXPECT_EQ(&Files(), &NativeFileSystem());
  struct Fake : FileSystem {
    bool FileExists(const std::string&) const override { return true; }
    bool FolderExists(const std::string&) const override { return false; }
    ErrorCode ListFolder(const std::string&, std::vector<FolderEntry>&) const override { return 0; }
    std::optional<LocalDateTime> LastWriteTime(const std::string&) const override { return {}; }
    ErrorCode RenameNoReplace(const std::string&, const std::string&) override { return 0; }
    ErrorCode FlushFolder(const std::string&) override { return 0; }
    ErrorCode DeleteFile(const std::string&) override { return 0; }
  } fake;
  InstallFileSystem(&fake);
  EXPECT_TRUE(Files().FileExists("/surely/not/there"));
  // The fake is a local object and only its address was installed, so it has to be taken out
  // before the test ends. Null brings the native file system back.
  InstallFileSystem(nullptr);
  EXPECT_FALSE(Files().FileExists("/surely/not/there"));
}

// The expected name is that of the test program itself, so renaming its build target means
// changing it here.
TEST(Files, KnowsTheProgramsOwnPath) {
#ifdef _WIN32
  EXPECT_EQ(test::FsPath(OwnProgramPath()).filename(), "platform_tests.exe");
#else
  EXPECT_EQ(std::filesystem::path(OwnProgramPath()).filename(), "platform_tests");
#endif
}

TEST(SystemErrorText, DropsTrailingBlanksControlsAndFullStops) {
#ifdef _WIN32
  // The system's texts end in a full stop and a line break, and depend on its language.
  for (const ErrorCode code : {kNotFound, kAlreadyExists, kNameTooLong}) {
    std::string raw = test::Win32MessageText(static_cast<unsigned long>(code));
    ASSERT_FALSE(raw.empty()) << code;
    // Putting the rest of the raw text behind the shortened one must give the raw text again,
    // which shows that only its end was cut. The next check shows that the cut part held nothing
    // but dots, blanks and line breaks.
    EXPECT_EQ(SystemErrorText(code) + raw.substr(SystemErrorText(code).size()), raw) << code;
    EXPECT_EQ(raw.substr(SystemErrorText(code).size()).find_first_not_of(". \r\n"),
              std::string::npos)
        << code;
  }
  const std::string text = SystemErrorText(5);  // ERROR_ACCESS_DENIED
#else
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(SystemErrorText(ENAMETOOLONG), "File name too long");
  const std::string text = SystemErrorText(EACCES);
#endif
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '.');
  // The cast matters for texts in other languages: a UTF-8 byte above 127 could be negative as a
  // char and fail the comparison.
  EXPECT_GT(static_cast<unsigned char>(text.back()), 32);
}

#ifdef _WIN32
// The folder part keeps its separator, so folder and name put together give the path again. In
// "C:beach.jpg" the colon is the separator, and adding a backslash would change the meaning from
// the drive's current folder to its root.
TEST(Paths, SplitAtTheLastBackslashOrTheDrivesColon) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\Pics\\beach.jpg", "C:\\Pics\\", "beach.jpg"},
      {"C:\\beach.jpg", "C:\\", "beach.jpg"},
      {"C:beach.jpg", "C:", "beach.jpg"},
      {"C:/Pics/beach.jpg", "C:/Pics/", "beach.jpg"},  // Windows takes "/" between folders too
      {"\\\\server\\share\\a.jpg", "\\\\server\\share\\", "a.jpg"},
      {"beach.jpg", "", "beach.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
  }
}
#else
// A colon is an ordinary character here, so "a:b.jpg" stays whole. A path without a slash has an
// empty folder part.
TEST(Paths, SplitAtTheSlashOnly) {
  EXPECT_EQ(FolderPart("/pics/a:b.jpg"), "/pics/");
  EXPECT_EQ(FileNamePart("/pics/a:b.jpg"), "a:b.jpg");
  EXPECT_EQ(FolderPart("/a.jpg"), "/");
  EXPECT_EQ(FileNamePart("a.jpg"), "a.jpg");
  EXPECT_EQ(FolderPart("a.jpg"), "");
  EXPECT_EQ(SystemRoot(), "/");
}
#endif

#ifdef _WIN32
// An empty result means that there is no state folder. A relative value is ignored, since the
// place would otherwise change with the working folder.
TEST(Paths, StateFolderIsInTheUsersLocalAppData) {
  struct Case {
    const char* name;
    const char* localAppData;
    const char* expected;
  };
  const Case cases[] = {
      {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local",
       "C:\\Users\\u\\AppData\\Local\\Prefix Numbers"},
      {"a trailing backslash is not doubled", "C:\\Local\\", "C:\\Local\\Prefix Numbers"},
      {"a relative one is ignored", "Local", ""},
      {"unset", nullptr, ""},
  };
  for (const Case& c : cases) {
    test::ScopedEnvironment env{{"LOCALAPPDATA", c.localAppData}};
    EXPECT_EQ(StateFolder(), c.expected) << c.name;
  }
}

// Neither "a" nor "b" exists at first, so the parents have to be made too.
TEST(Paths, MakeStateFolderMakesEveryLevel) {
  TempFolder temp;
  const std::string base = temp / "a\\b";
  test::ScopedEnvironment env{{"LOCALAPPDATA", base.c_str()}};
  ASSERT_EQ(MakeStateFolder(), 0);
  EXPECT_TRUE(NativeFileSystem().FolderExists(base + "\\Prefix Numbers"));
  EXPECT_EQ(MakeStateFolder(), 0) << "an existing folder is fine";

  temp.Write("file");
  const std::string underFile = temp / "file";
  // A file stands where a folder is needed, so nothing can be made below it. This setting overlays
  // the earlier one, which is still in scope.
  test::ScopedEnvironment blocked{{"LOCALAPPDATA", underFile.c_str()}};
  EXPECT_NE(MakeStateFolder(), 0);
  EXPECT_FALSE(NativeFileSystem().FolderExists(underFile + "\\Prefix Numbers"));

  test::ScopedEnvironment none{{"LOCALAPPDATA", nullptr}};
  EXPECT_EQ(MakeStateFolder(), kNotFound);
}

#else
// XDG_STATE_HOME is used when it holds an absolute path. If it is unset, empty or relative, HOME
// is tried with ".local/state" added, and if that is not absolute either, the result is empty.
TEST(Paths, StateFolderFollowsXdgStateHomeThenHome) {
  struct Case {
    const char* name;
    const char* xdgStateHome;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"XDG_STATE_HOME wins", "/var/st", "/home/u", "/var/st/prefix-numbers"},
      {"trailing slash is not doubled", "/var/st/", "/home/u", "/var/st/prefix-numbers"},
      {"unset falls back to HOME", nullptr, "/home/u", "/home/u/.local/state/prefix-numbers"},
      {"empty falls back to HOME", "", "/home/u/", "/home/u/.local/state/prefix-numbers"},
      {"a relative one is ignored", "st", "/home/u", "/home/u/.local/state/prefix-numbers"},
      {"no absolute folder at all", nullptr, "rel", ""},
      {"nothing set", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    test::ScopedEnvironment env{{"XDG_STATE_HOME", c.xdgStateHome}, {"HOME", c.home}};
    EXPECT_EQ(StateFolder(), c.expected) << c.name;
  }
}

TEST(Paths, MakeStateFolderMakesEveryLevelPrivate) {
  TempFolder temp;
  const std::string base = temp / "a/b";
  test::ScopedEnvironment env{{"XDG_STATE_HOME", base.c_str()}};
  ASSERT_EQ(MakeStateFolder(), 0);
  struct stat info {};
  ASSERT_EQ(::stat((base + "/prefix-numbers").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // Only the owner may enter the folder. The mode is checked on the last level, "prefix-numbers".
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(MakeStateFolder(), 0) << "an existing folder is fine";

  temp.Write("file");
  const std::string underFile = temp / "file";
  test::ScopedEnvironment blocked{{"XDG_STATE_HOME", underFile.c_str()}};
  // The first level already fails, because "file" is not a folder. The system's own error code is
  // passed on.
  EXPECT_EQ(MakeStateFolder(), ENOTDIR);

  // Both variables have to go, since HOME alone would still give a folder. With no place to make,
  // the result is ENOENT.
  test::ScopedEnvironment none{{"XDG_STATE_HOME", nullptr}, {"HOME", nullptr}};
  EXPECT_EQ(MakeStateFolder(), ENOENT);
}

#endif

}  // namespace
}  // namespace pn::platform
