// prefixnum.exe end to end on Windows: the arguments arrive as UTF-8 whatever the code page,
// output redirected to a file is UTF-8, and the user's locale orders the names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/native.h"
#include "testsupport/temp_folder.h"

namespace pn {
namespace {

using test::TempFolder;

struct ToolResult {
  int code = -1;
  std::string out;
  std::string err;
};

std::string Fixture(const std::string& path) {
  const char* root = std::getenv("PN_FIXTURES");
  return std::string(root != nullptr ? root : "tests\\fixtures") + "\\" + path;
}

class ToolTest : public ::testing::Test {
 protected:
  ToolTest() { std::filesystem::create_directory(test::FsPath(folder)); }

  // Runs the tool with standard input from NUL and its output caught; its journal and debug
  // log go to a state folder of the test's own.
  ToolResult Run(const std::vector<std::string>& args) const {
    test::ScopedEnvironment state{{"XDG_STATE_HOME", this->state.Path().c_str()},
                                  {"LOCALAPPDATA", this->state.Path().c_str()}};
    ToolResult result;
    result.code =
        test::RunProgram(test::ProgramPath(PN_PREFIXNUM), args, tool / "out", tool / "err");
    result.out = tool.Read("out");
    result.err = tool.Read("err");
    return result;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(test::FsPath(folder))) {
      names.push_back(test::Utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void Write(const std::vector<std::string>& names) const {
    for (const auto& name : names) {
      work.Write(pics + "\\" + name, name);
    }
  }

  TempFolder tool;
  TempFolder work;
  TempFolder state;
  std::string pics = "pics";
  std::string folder = work / pics;
};

TEST_F(ToolTest, NumbersAndStripsAFolder) {
  Write({"b.jpg", "a.jpg", "c d.jpg"});
  const ToolResult numbered = Run({"number", "--verbose", folder});
  EXPECT_EQ(numbered.code, 0) << numbered.err;
  EXPECT_EQ(numbered.out, "a.jpg -> 1_a.jpg\nb.jpg -> 2_b.jpg\nc d.jpg -> 3_c d.jpg\n");
  EXPECT_EQ(numbered.err, "Finished.\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_a.jpg", "2_b.jpg", "3_c d.jpg"}));

  const ToolResult stripped = Run({"strip", folder});
  EXPECT_EQ(stripped.code, 0) << stripped.err;
  EXPECT_EQ(stripped.out, "");
  EXPECT_EQ(stripped.err, "Finished.\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "b.jpg", "c d.jpg"}));
}

TEST_F(ToolTest, ADryRunPrintsTheRenamesAndChangesNothing) {
  Write({"1_a.jpg", "2_a.jpg"});
  test::SetWriteTime(folder + "\\1_a.jpg", 100);
  test::SetWriteTime(folder + "\\2_a.jpg", 200);
  const std::vector<std::string> before = Names();
  // Two files that swap numbers, one through a temporary name.
  const std::string renames = "2_a.jpg -> 1~a.jpg\n1_a.jpg -> 2_a.jpg\n1~a.jpg -> 1_a.jpg\n";
  const ToolResult planned =
      Run({"number", "--keep-numbers", "--by", "date", "--descending", "--dry-run", folder});
  EXPECT_EQ(planned.code, 0) << planned.err;
  EXPECT_EQ(planned.out, renames);
  EXPECT_EQ(Names(), before) << "a dry run renames nothing";
  EXPECT_EQ(work.Read(pics + "\\1_a.jpg"), "1_a.jpg");

  const ToolResult done =
      Run({"number", "--keep-numbers", "--by", "date", "--descending", "--verbose", folder});
  EXPECT_EQ(done.code, 0) << done.err;
  EXPECT_EQ(done.out, renames);
  EXPECT_EQ(work.Read(pics + "\\1_a.jpg"), "2_a.jpg");
}

// The pictures' own dates decide: the Nikon's 2001 before the Canon's 2008, whatever the names
// and dates modified say.
TEST_F(ToolTest, NumbersByTheDatesInsideThePictures) {
  std::filesystem::copy_file(test::FsPath(Fixture("jpeg\\Canon_40D.jpg")),
                             test::FsPath(folder + "\\IMG_0001.JPG"));
  std::filesystem::copy_file(test::FsPath(Fixture("jpeg\\Nikon.jpg")),
                             test::FsPath(folder + "\\IMG_0002.JPG"));
  test::SetWriteTime(folder + "\\IMG_0001.JPG", 1000000000);
  test::SetWriteTime(folder + "\\IMG_0002.JPG", 1700000000);
  for (const char* order : {"picture", "capture"}) {
    SCOPED_TRACE(order);
    const ToolResult result = Run({"number", "--by", order, "--verbose", folder});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "IMG_0002.JPG -> 1_IMG_0002.JPG\nIMG_0001.JPG -> 2_IMG_0001.JPG\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"1_IMG_0002.JPG", "2_IMG_0001.JPG"}));
    const ToolResult undone = Run({"undo", folder});
    EXPECT_EQ(undone.code, 0) << undone.err;
    EXPECT_EQ(Names(), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
  }
}

TEST_F(ToolTest, InfoShowsThePictureSummary) {
  const std::string picture = Fixture("jpeg\\Canon_40D.jpg");
  const ToolResult text = Run({"info", picture});
  EXPECT_EQ(text.code, 0) << text.err;
  for (const char* line : {"File Name: Canon_40D.jpg\n", "Photo Date: 2008:05:30 15:56:01\n",
                           "Make (Model): Canon (Canon EOS 40D)\n", "Dimensions: 100 x 68\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
  const ToolResult json = Run({"info", "--json", picture, folder + "\\missing.jpg"});
  EXPECT_EQ(json.code, 1);
  EXPECT_NE(json.out.find("\"make\": \"Canon\""), std::string::npos) << json.out;
  EXPECT_NE(json.err.find("missing.jpg"), std::string::npos) << json.err;
}

// A folder whose name no single ANSI code page holds reaches the tool whole, and its names come
// back whole in the output.
TEST_F(ToolTest, TakesAFolderNamedInAnyScript) {
  const std::string name =
      "F\xC3\xA9rias \xE6\x97\xA5\xE6\x9C\xAC \xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE";
  const std::string unusual = work / name;
  std::filesystem::create_directory(test::FsPath(unusual));
  work.Write(name + "\\b \xCF\x80.jpg", "b");
  work.Write(name + "\\a.jpg", "a");
  const ToolResult result = Run({"number", "--verbose", unusual});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "a.jpg -> 1_a.jpg\nb \xCF\x80.jpg -> 2_b \xCF\x80.jpg\n");
  EXPECT_EQ(work.Read(name + "\\2_b \xCF\x80.jpg"), "b");
  const ToolResult missing = Run({"strip", unusual + "\\nowhere"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, unusual + "\\nowhere does not exist.\n");
}

// The order by name is the user's: in Swedish, "å" and "ä" are letters of their own after "z".
// The user's language is the system's on Windows; Wine takes it from LANG when a program starts,
// and the programs it starts inherit it: CTest runs this test once more with LANG=sv_SE.UTF-8.
TEST_F(ToolTest, SortsByNameInTheUsersLanguage) {
  if (test::StartValue("LANG").rfind("sv_SE", 0) != 0 || !test::StartValue("LC_ALL").empty()) {
    GTEST_SKIP() << "runs in the test run started with LANG=sv_SE.UTF-8";
  }
  Write({"zebra.jpg", "\xC3\xA4pfel.jpg", "\xC3\xA5sa.jpg", "apple.jpg"});
  const ToolResult result = Run({"number", "--dry-run", folder});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out,
            "apple.jpg -> 1_apple.jpg\nzebra.jpg -> 2_zebra.jpg\n"
            "\xC3\xA5sa.jpg -> 3_\xC3\xA5sa.jpg\n\xC3\xA4pfel.jpg -> 4_\xC3\xA4pfel.jpg\n");
}

// Names the system would change when a path is cleaned up: a trailing dot or blank dropped,
// a device's name taken as the device. Each file holds its first name, so a row shows which file
// got which name.
class ExactNamesTest : public ToolTest {
 protected:
  // The path in the "\\?\" form, which the system takes exactly as written.
  std::string Exact(const std::string& name) const { return "\\\\?\\" + folder + "\\" + name; }

  void WriteExactly(const std::vector<std::string>& names) const {
    for (const auto& name : names) {
      std::ofstream out(test::FsPath(Exact(name)), std::ios::binary);
      out << name;
      ASSERT_TRUE(out) << name;
    }
  }

  // Each file's name and what it holds.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (const auto& name : Names()) {
      std::ifstream in(test::FsPath(Exact(name)), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      contents[name] = text.str();
    }
    return contents;
  }
};

TEST_F(ExactNamesTest, EveryCommandRenamesTheFilesItListsAndADryRunAgrees) {
  const std::vector<std::string> names = {"photo.jpg", "photo.jpg.", "trail ",  "nul.txt",
                                          "con.jpg",   "aux",        "com1.txt"};
  WriteExactly(names);
  std::map<std::string, std::string> unchanged;
  for (const auto& name : names) {
    unchanged[name] = name;
  }
  const std::map<std::string, std::string> numbered = {
      {"1_trail ", "trail "},   {"2_photo.jpg.", "photo.jpg."}, {"3_photo.jpg", "photo.jpg"},
      {"4_nul.txt", "nul.txt"}, {"5_con.jpg", "con.jpg"},       {"6_com1.txt", "com1.txt"},
      {"7_aux", "aux"}};
  ASSERT_EQ(Contents(), unchanged);
  struct Step {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> after;
  };
  const Step steps[] = {
      {"number descending", {"number", "--descending"}, numbered},
      {"strip", {"strip"}, unchanged},
      {"number again", {"number", "--descending"}, numbered},
      {"undo", {"undo"}, unchanged},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    std::vector<std::string> args = step.args;
    args.push_back("--dry-run");
    args.push_back(folder);
    const ToolResult planned = Run(args);
    args[args.size() - 2] = "--verbose";
    const ToolResult done = Run(args);
    EXPECT_EQ(planned.code, 0) << planned.err;
    EXPECT_EQ(done.code, 0) << done.err;
    EXPECT_EQ(done.out, planned.out);
    EXPECT_EQ(std::count(done.out.begin(), done.out.end(), '\n'), 7) << done.out;
    EXPECT_EQ(done.err, planned.err);
    EXPECT_EQ(done.err.find("exist"), std::string::npos) << done.err;
    EXPECT_EQ(Contents(), step.after);
  }
}

// What cmd and a typed folder bring along: a blank or dot at the end (set DIR=C:\Pics ), and
// the quote that cmd keeps when a backslash comes before the closing one ("C:\Pics\").
TEST_F(ToolTest, TakesAFolderAsExplorerFindsIt) {
  Write({"a.jpg"});
  struct Case {
    const char* name;
    std::string argument;
  };
  const Case cases[] = {
      {"a trailing blank", folder + " "},
      {"trailing dots and blanks", folder + ". ."},
      {"cmd's quote after a backslash", folder + "\""},
      {"a backslash, then a blank", folder + "\\ "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult numbered = Run({"number", "--verbose", c.argument});
    EXPECT_EQ(numbered.code, 0) << numbered.err;
    EXPECT_EQ(numbered.out, "a.jpg -> 1_a.jpg\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"1_a.jpg"});
    const ToolResult undone = Run({"undo", c.argument});
    EXPECT_EQ(undone.code, 0) << undone.err;
    EXPECT_EQ(Names(), std::vector<std::string>{"a.jpg"});
  }
}

TEST_F(ToolTest, RefusesAFolderThatCmdRanTogetherWithAnOption) {
  Write({"b.jpg", "a.jpg"});
  const ToolResult result = Run({"number", folder + "\" --descending"});
  EXPECT_EQ(result.code, 2);
  EXPECT_NE(result.err.find("holds a quote"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Leave out the last backslash"), std::string::npos) << result.err;
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

// "/" starts a path, as "\" does: the root of the working folder's drive. Only "/?" asks for
// help.
TEST_F(ToolTest, AnArgumentStartingWithSlashIsAPath) {
  // The tool starts in the working folder of this test, on the drive of the temporary folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(test::FsPath(work.Path()));
  struct Back {
    std::filesystem::path folder;
    ~Back() { std::filesystem::current_path(folder); }
  } back{before};
  std::string slashed = folder.substr(2);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  Write({"b.jpg", "a.jpg"});
  const ToolResult numbered = Run({"number", "--verbose", slashed});
  EXPECT_EQ(numbered.code, 0) << numbered.err;
  EXPECT_EQ(numbered.out, "a.jpg -> 1_a.jpg\nb.jpg -> 2_b.jpg\n");

  std::filesystem::copy_file(test::FsPath(Fixture("jpeg\\Canon_40D.jpg")),
                             test::FsPath(folder + "\\x.jpg"));
  const ToolResult info = Run({"info", slashed + "/x.jpg"});
  EXPECT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.out.find("Make (Model): Canon (Canon EOS 40D)\n"), std::string::npos) << info.out;

  for (const std::vector<std::string>& asked :
       {std::vector<std::string>{"/?"}, std::vector<std::string>{"number", "/?"}}) {
    const ToolResult help = Run(asked);
    EXPECT_EQ(help.code, 0) << help.err;
    EXPECT_NE(help.out.find("Usage:"), std::string::npos) << help.out;
  }
}

TEST_F(ToolTest, InfoOnAFolderSaysItIsOne) {
  const ToolResult result = Run({"info", folder});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.err, "prefixnum: " + folder + ": Is a directory\n");
}

}  // namespace
}  // namespace pn
