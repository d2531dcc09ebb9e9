/*
 * Starts the built prefixnum program as a child process on a temporary folder and checks its exit
 * code, its streams and the names left in the folder. Run waits for the program to end and
 * collects what it wrote; Start leaves it running, so a test can block it on a pipe, signal it or
 * start a second pass beside it. Files hold their first name as content in most tests, which shows
 * afterwards which file ended up under which name. The last part mounts small file systems with
 * special limits, and those tests skip where mounting is not possible.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/temp_folder.h"

namespace pn {
namespace {

using test::TempFolder;

// Ends in a space and no line feed. The typed answer is echoed on the terminal and not in the err
// file, so the tests expect the next message right behind this text.
constexpr const char* kQuestion = "Do you want to strip the numbers off, before numbering? [y/N] ";

// The code stays -1 when the tool was ended by a signal and so has no exit code.
struct ToolResult {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs prefixnum with a state folder of its own (so its debug log lands there) and standard
// input from /dev/null, or from a terminal that answers with answer.
class NumberCommandTest : public ::testing::Test {
 protected:
  // The folder with the pictures lies one level down in work, so that tests can put other things
  // beside it, such as a mount point or a moved folder.
  NumberCommandTest() {
    folder = (work / "pics");
    std::filesystem::create_directory(folder);
  }

  // With terminalAnswer, standard input is a terminal that answers it; with errorsOnTerminal,
  // standard error goes to a terminal whose output comes back in err.
  ToolResult Run(std::vector<std::string> args, const char* terminalAnswer = nullptr,
                 bool errorsOnTerminal = false) {
    // PN_PREFIXNUM is set by the build and becomes both the program to run and its first argument.
    // The list is a copy, so the caller's arguments stay as they were.
    args.insert(args.begin(), PN_PREFIXNUM);
    int terminal = -1;
    std::string terminalName;
    if (terminalAnswer != nullptr || errorsOnTerminal) {
      // Opens the master side of a new pseudo terminal; the tool gets the other side by its name.
      // O_NOCTTY keeps it from becoming the controlling terminal of the test program. The grant
      // and unlock steps must come before the other side can be opened.
      terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(terminal, 0);
      EXPECT_EQ(::grantpt(terminal), 0);
      EXPECT_EQ(::unlockpt(terminal), 0);
      // ptsname returns a buffer that a later call may overwrite, so the name is copied here,
      // before the fork.
      terminalName = ::ptsname(terminal);
    }
    // Output goes to files and not to pipes. The parent reads nothing until the tool has ended,
    // and a full pipe would leave both waiting for each other.
    const std::string outPath = tool / "out", errPath = tool / "err";
    const pid_t child = ::fork();
    if (child == 0) {
      // Without an answer, input comes from /dev/null even if errors go to a terminal, so the tool
      // is not able to ask its question.
      const int in = ::open(terminalAnswer != nullptr ? terminalName.c_str() : "/dev/null",
                            O_RDONLY | O_NOCTTY);
      const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = errorsOnTerminal
                          ? ::open(terminalName.c_str(), O_WRONLY | O_NOCTTY)
                          : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Does not return, so the child cannot run on into the parent's part of this method.
      Exec(args, in, out, err);
    }
    if (terminalAnswer != nullptr) {
      // The line feed is needed because a terminal hands over its input a line at a time. The
      // terminal keeps the line until the tool reads it, so it does not matter which of the two
      // comes first.
      const std::string line = std::string(terminalAnswer) + "\n";
      EXPECT_EQ(::write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ToolResult result;
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = tool.Read("out");
    result.err = errorsOnTerminal ? std::string() : tool.Read("err");
    if (terminal >= 0) {
      // What the terminal shows; it ends in an error once the tool has closed its side.
      char buffer[4096];
      ssize_t n;
      ::fcntl(terminal, F_SETFL, O_NONBLOCK);
      // Reading begins after the tool has ended, so what it writes to the terminal has to fit the
      // terminal's buffer. In the case with an answer alone, nothing is read and err comes from
      // the file.
      while (errorsOnTerminal && (n = ::read(terminal, buffer, sizeof buffer)) > 0) {
        result.err.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(terminal);
    }
    return result;
  }

  // Starts the tool with standard input from /dev/null, standard output into out and standard
  // error into the file "err", and returns its process id.
  pid_t Start(std::vector<std::string> args, int out) {
    // The caller owns the child: it has to wait for the returned process id and, as the child has
    // its own copy, close its end of the pipe given as out.
    args.insert(args.begin(), PN_PREFIXNUM);
    const std::string errPath = tool / "err";
    const pid_t child = ::fork();
    if (child == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      Exec(args, in, out, err);
    }
    return child;
  }

  // In the child: the tool with those standard streams, its own state folder and SIGPIPE at
  // its default action (the test runner may ignore it).
  [[noreturn]] void Exec(std::vector<std::string>& args, int in, int out, int err) const {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::signal(SIGPIPE, SIG_DFL);
    ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    // execv wants a list of plain pointers ending in a null pointer. They point into args, which
    // must stay unchanged until the call. If the program cannot be started, the child leaves with
    // 127 through _exit, which skips the exit handlers and buffers it shares with the test
    // program.
    std::vector<char*> argv;
    for (auto& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  // Sorted, because a directory is listed in no fixed order. The list holds whatever lies in the
  // folder, so a temporary name or record left behind would fail a comparison.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Each file contains its own first name, so its content still tells which file it is after any
  // number of renames.
  void Write(const std::vector<std::string>& names) const {
    for (const auto& name : names) {
      work.Write("pics/" + name, name);
    }
  }

  std::string Log() const { return state.Read("prefix-numbers/prefixnum.log"); }

  // Takes the files out and err. They are kept away from the pictures so that they do not get
  // numbered.
  TempFolder tool;
  TempFolder work;
  // The tool's XDG_STATE_HOME, where it keeps the journal of its passes.
  TempFolder state;
  // The folder handed to the tool and listed by Names. Tests on a mounted file system point it
  // elsewhere, but Write still goes to pics and is not used there.
  std::string folder;
};

TEST_F(NumberCommandTest, NumbersAndStripsAFolder) {
  Write({"b.jpg", "a.jpg", "c d.jpg"});
  ToolResult numbered = Run({"number", "--verbose", folder});
  EXPECT_EQ(numbered.code, 0);
  EXPECT_EQ(numbered.out, "a.jpg -> 1_a.jpg\nb.jpg -> 2_b.jpg\nc d.jpg -> 3_c d.jpg\n");
  EXPECT_EQ(numbered.err, "Finished.\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_a.jpg", "2_b.jpg", "3_c d.jpg"}));
  EXPECT_NE(Log().find("RenumberFile: " + folder + "/a.jpg to " + folder + "/1_a.jpg"),
            std::string::npos);

  // Without --verbose the renames are not listed, and standard output stays empty. The closing
  // message goes to standard error in both cases.
  ToolResult stripped = Run({"strip", folder});
  EXPECT_EQ(stripped.code, 0);
  EXPECT_EQ(stripped.out, "");
  EXPECT_EQ(stripped.err, "Finished.\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "b.jpg", "c d.jpg"}));
}

TEST_F(NumberCommandTest, DryRunChangesNothingAndPrintsWhatTheRealRunDoes) {
  // The date written is set by hand, since files made in quick succession could not be told apart
  // by date.
  struct File {
    const char* name;
    time_t written;
  };
  struct Case {
    std::vector<File> files;
    std::vector<std::string> options;
    std::string renames;
  };
  // In the first case the strip pass skips '3_c.jpg', as 'c.jpg' is taken. The numbering then
  // finds it third by date, after 300 and 200, and so it is due the number 3 it already has. That
  // is why the expected text goes from 2 to 4 without a line for it.
  const Case cases[] = {
      // Numbered already (the newest file, '1_b.jpg', sorts last): strip first, then number by
      // date, newest first (the strip pass goes by name); 'c.jpg' holds the stripped name of
      // '3_c.jpg'.
      {{{"c.jpg", 50}, {"3_c.jpg", 100}, {"2_a.jpg", 200}, {"1_b.jpg", 300}},
       {"--strip-first", "--by", "date", "--descending"},
       "2_a.jpg -> a.jpg\n1_b.jpg -> b.jpg\n"
       "b.jpg -> 1_b.jpg\na.jpg -> 2_a.jpg\nc.jpg -> 4_c.jpg\n"},
      // Two files that swap numbers, one through a temporary name.
      {{{"1_a.jpg", 100}, {"2_a.jpg", 200}},
       {"--keep-numbers", "--descending"},
       "2_a.jpg -> 1~a.jpg\n1_a.jpg -> 2_a.jpg\n1~a.jpg -> 1_a.jpg\n"},
  };
  for (const Case& c : cases) {
    // Each case needs an empty folder, because the names left by the one before would be numbered
    // along with the new files.
    for (const auto& name : Names()) {
      std::filesystem::remove(folder + "/" + name);
    }
    for (const File& file : c.files) {
      Write({file.name});
      // The first entry is the time of last access, the second the time of last change.
      const timespec times[2] = {{file.written, 0}, {file.written, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/" + file.name).c_str(), times, 0), 0);
    }
    const std::vector<std::string> before = Names();
    std::vector<std::string> args = {"number"};
    args.insert(args.end(), c.options.begin(), c.options.end());

    std::vector<std::string> dry = args;
    dry.insert(dry.end(), {"--dry-run", folder});
    const ToolResult planned = Run(dry);
    EXPECT_EQ(planned.code, 0);
    EXPECT_EQ(planned.out, c.renames);
    EXPECT_EQ(Names(), before) << "a dry run renames nothing";
    // The case before ended with a real run that logged its renames. The check can hold here
    // because a new run does not keep the log of the run before it.
    EXPECT_EQ(Log().find("RenumberFile"), std::string::npos) << "a dry run logs no renames";

    std::vector<std::string> real = args;
    real.insert(real.end(), {"--verbose", folder});
    const ToolResult done = Run(real);
    EXPECT_EQ(done.code, 0);
    // The real run must print the same lines in the same order, down to the temporary name in the
    // second case.
    EXPECT_EQ(done.out, planned.out);
    EXPECT_EQ(done.err, planned.err);
    EXPECT_NE(Log().find("RenumberFile"), std::string::npos);
  }
}

TEST_F(NumberCommandTest, NumbersByCaptureTimeWithAShotUnderOneNumber) {
  const char* root = std::getenv("PN_FIXTURES");
  const std::string jpeg = std::string(root != nullptr ? root : "tests/fixtures") + "/jpeg/";
  // An empty err means that the message is not compared, as for the unknown clock. Rows with code
  // 2 are refused for their options and are not run for real.
  struct Case {
    std::vector<std::string> options;
    int code;
    std::string renames;
    std::string err;
  };
  // Files with one base name are one shot. IMG_0001 was taken in 2008 and IMG_0002 in 2001, so the
  // picture, its RAW and the sidecar share the number 2. The first row names no pair option and
  // still pairs them. With --descending the order turns round within a shot too.
  const Case cases[] = {
      {{"--by", "capture"},
       0,
       "IMG_0002.JPG -> 1_IMG_0002.JPG\nIMG_0001.CR2 -> 2_IMG_0001.CR2\n"
       "IMG_0001.CR2.xmp -> 2_IMG_0001.CR2.xmp\nIMG_0001.JPG -> 2_IMG_0001.JPG\n",
       "Finished.\n"},
      {{"--by", "capture", "--descending", "--pairs", "--video-clock", "local"},
       0,
       "IMG_0001.JPG -> 1_IMG_0001.JPG\nIMG_0001.CR2.xmp -> 1_IMG_0001.CR2.xmp\n"
       "IMG_0001.CR2 -> 1_IMG_0001.CR2\nIMG_0002.JPG -> 2_IMG_0002.JPG\n",
       "Finished.\n"},
      // Alone, the RAW (no date yet) and its sidecar go by their dates modified.
      {{"--by", "capture", "--no-pairs", "--video-clock", "utc"},
       0,
       "IMG_0002.JPG -> 1_IMG_0002.JPG\nIMG_0001.JPG -> 2_IMG_0001.JPG\n"
       "IMG_0001.CR2 -> 3_IMG_0001.CR2\nIMG_0001.CR2.xmp -> 4_IMG_0001.CR2.xmp\n",
       "Finished.\n"},
      {{"--by", "name", "--no-pairs"},
       2,
       "",
       "--pairs, --no-pairs and --video-clock go with --by capture only\n"
       "Run with --help for more information.\n"},
      {{"--by", "capture", "--video-clock", "camera"}, 2, "", ""},
      {{"--by", "capture", "--pairs", "--no-pairs"},
       2,
       "",
       "--pairs excludes --no-pairs\nRun with --help for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.size() > 2 ? c.options[2] : c.options[1]);
    for (const auto& name : Names()) {
      std::filesystem::remove(folder + "/" + name);
    }
    std::filesystem::copy_file(jpeg + "Canon_40D.jpg", folder + "/IMG_0001.JPG");  // 2008
    std::filesystem::copy_file(jpeg + "Nikon.jpg", folder + "/IMG_0002.JPG");      // 2001
    // These two hold nothing but their names as text, so no capture time can be read from them. In
    // a pair they follow the JPEG.
    Write({"IMG_0001.CR2", "IMG_0001.CR2.xmp"});
    // Both dates lie in 2023, later than the two capture times, so without pairs the files take
    // the numbers 3 and 4. The sidecar is 100 seconds younger, which settles their order.
    for (const auto& [name, written] : {std::pair<const char*, time_t>{"IMG_0001.CR2", 1700000000},
                                        {"IMG_0001.CR2.xmp", 1700000100}}) {
      const timespec times[2] = {{written, 0}, {written, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/" + name).c_str(), times, 0), 0);
    }
    const std::vector<std::string> before = Names();
    std::vector<std::string> dry = {"number"};
    dry.insert(dry.end(), c.options.begin(), c.options.end());
    std::vector<std::string> real = dry;
    dry.insert(dry.end(), {"--dry-run", folder});
    real.insert(real.end(), {"--verbose", folder});

    const ToolResult planned = Run(dry);
    EXPECT_EQ(planned.code, c.code);
    EXPECT_EQ(planned.out, c.renames);
    if (!c.err.empty()) {
      EXPECT_EQ(planned.err, c.err);
    }
    EXPECT_EQ(Names(), before);
    // A refused command line has changed nothing, so there is no pass to run or undo. The next
    // case clears the folder itself.
    if (c.code != 0) {
      continue;
    }
    const ToolResult done = Run(real);
    EXPECT_EQ(done.code, 0);
    EXPECT_EQ(done.out, c.renames);
    EXPECT_EQ(done.err, c.err);
    const ToolResult undone = Run({"undo", folder});
    EXPECT_EQ(undone.code, 0);
    EXPECT_EQ(Names(), before) << "undo gives every member of a shot its name back";
    // The right names could still be on the wrong files, so the content is compared as well.
    EXPECT_EQ(work.Read("pics/IMG_0001.CR2.xmp"), "IMG_0001.CR2.xmp");
  }
  // The help lists the two flags as two plain options.
  const ToolResult help = Run({"number", "--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* line : {"\n  --pairs ", "\n  --no-pairs "}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line << help.out;
  }
  EXPECT_EQ(help.out.find("{false}"), std::string::npos) << help.out;
}

TEST_F(NumberCommandTest, ChecksTheFolderFirst) {
  struct Case {
    std::string folder;
    std::string message;
  };
  // An empty name and one of blanks get the same request, while a path that is not there is named
  // in the message. Both commands must answer alike, with code 2.
  for (const Case& c : {Case{"", "Please enter the name of a folder.\n"},
                        Case{" \t", "Please enter the name of a folder.\n"},
                        Case{work / "nowhere", (work / "nowhere") + " does not exist.\n"}}) {
    for (const char* command : {"number", "strip"}) {
      ToolResult result = Run({command, c.folder});
      EXPECT_EQ(result.code, 2) << c.folder;
      EXPECT_EQ(result.err, c.message);
    }
  }
  // Options that contradict each other and an unknown sort key end with the same code 2 as an
  // unusable folder.
  EXPECT_EQ(Run({"number", "--strip-first", "--keep-numbers", folder}).code, 2);
  EXPECT_EQ(Run({"number", "--by", "size", folder}).code, 2);
}

TEST_F(NumberCommandTest, ANumberedFolderNeedsAnAnswer) {
  Write({"1_b.jpg", "2_a.jpg"});
  // Input comes from /dev/null, so nobody can be asked. The tool then gives up with code 3, names
  // the two options that answer the question and leaves the files alone.
  ToolResult unanswered = Run({"number", folder});
  EXPECT_EQ(unanswered.code, 3);
  EXPECT_NE(unanswered.err.find("--strip-first"), std::string::npos);
  EXPECT_NE(unanswered.err.find("--keep-numbers"), std::string::npos);
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_b.jpg", "2_a.jpg"}));

  // By name, '1_b.jpg' is first and '2_a.jpg' second, so they are given the numbers they have.
  // Stripping first changes the order: 'a.jpg' then comes before 'b.jpg'.
  ToolResult kept = Run({"number", "--keep-numbers", folder});
  EXPECT_EQ(kept.code, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_b.jpg", "2_a.jpg"}));

  ToolResult stripped = Run({"number", "--strip-first", "--verbose", folder});
  EXPECT_EQ(stripped.code, 0);
  EXPECT_EQ(stripped.out,
            "1_b.jpg -> b.jpg\n2_a.jpg -> a.jpg\na.jpg -> 1_a.jpg\nb.jpg -> 2_b.jpg\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_a.jpg", "2_b.jpg"}));
}

TEST_F(NumberCommandTest, AStripFirstRunTellsHowManyKeptTheirOldNumbers) {
  // All three want the name 'x.jpg'. One gets it and the other two keep theirs, hence the 2 in the
  // message. That is no failure: the code is 0 and the numbering goes on.
  Write({"1_x.jpg", "2_x.jpg", "3_x.jpg"});
  ToolResult result = Run({"number", "--strip-first", folder});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.err,
            "Finished. 2 files kept their old numbers in the strip pass (name taken).\n");
}

TEST_F(NumberCommandTest, NamesWithControlCharactersAreShownQuoted) {
  // 2 + 249 + 4 makes 255 bytes, the longest name that common Linux file systems take. With "7_"
  // in front it would be 257, so this last rename fails.
  const std::string longName = "z\t" + std::string(249, 'x') + ".jpg";
  // C2 85 is the control character U+0085 in UTF-8 and has to be quoted, while C3 A9 is a letter
  // and has not. A single quote in a name does not call for quoting by itself.
  Write({"a\nb.jpg", "c\x1b[0m.jpg", "d\xc2\x85.jpg", "e's.jpg", "f\x7f.jpg", "g\xc3\xa9.txt",
         longName});
  ToolResult result = Run({"number", "--verbose", folder});
  // The files before the long one are renamed and listed as usual; the refusal comes last and
  // makes the code 1.
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out,
            "$'a\\nb.jpg' -> $'1_a\\nb.jpg'\n"
            "$'c\\x1b[0m.jpg' -> $'2_c\\x1b[0m.jpg'\n"
            "$'d\\xc2\\x85.jpg' -> $'3_d\\xc2\\x85.jpg'\n"
            "e's.jpg -> 4_e's.jpg\n"
            "$'f\\x7f.jpg' -> $'5_f\\x7f.jpg'\n"
            "g\xc3\xa9.txt -> 6_g\xc3\xa9.txt\n");
  const std::string tail = std::string(249, 'x') + ".jpg'";
  EXPECT_EQ(result.err, "Unable to rename $'" + folder + "/z\\t" + tail + " to $'" + folder +
                            "/7_z\\t" + tail + ".\nFile name too long\n");
}

TEST_F(NumberCommandTest, AsksOnATerminal) {
  Write({"1_b.jpg", "2_a.jpg"});
  // Answering "n" means to number with the old numbers kept. The run still counts as a success,
  // and the names stay because they are in order already.
  ToolResult no = Run({"number", folder}, "n");
  EXPECT_EQ(no.code, 0);
  EXPECT_EQ(no.err, std::string(kQuestion) + "Finished.\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_b.jpg", "2_a.jpg"}));

  ToolResult yes = Run({"number", folder}, "y");
  EXPECT_EQ(yes.code, 0);
  EXPECT_EQ(yes.err, std::string(kQuestion) + "Finished.\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_a.jpg", "2_b.jpg"}));
}

TEST_F(NumberCommandTest, ShowsProgressAsOneLineOnATerminal) {
  Write({"b.jpg", "a.jpg"});
  ToolResult result = Run({"number", folder}, nullptr, true);
  EXPECT_EQ(result.code, 0);
  // The terminal turns the final line feed into CR LF.
  EXPECT_EQ(result.err,
            "\r\x1b[K\r\x1b[K1/2 Numbering a.jpg...\r\x1b[K2/2 Numbering b.jpg..."
            "\r\x1b[KFinished.\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_a.jpg", "2_b.jpg"}));
}

TEST_F(NumberCommandTest, ShowsThePicturesItReadsInItsProgressLine) {
  Write({"a.jpg"});
  // The files have to be read before they can be sorted, so a first count runs through the reading
  // and a second through the renames. The file here is no picture and is numbered all the same.
  ToolResult result = Run({"number", "--by", "picture", folder}, nullptr, true);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.err,
            "\r\x1b[K\r\x1b[KReading pictures 1/1...\r\x1b[K1/1 Numbering a.jpg..."
            "\r\x1b[KFinished.\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"1_a.jpg"});
}

TEST_F(NumberCommandTest, ARefusedRenameEndsTheRunWithItsMessage) {
  // 1 + 250 + 4 is 255 bytes, a name that can exist. Its numbered form with "2_" has 257 and
  // cannot.
  const std::string longName = "b" + std::string(250, 'x') + ".jpg";
  Write({"a.jpg", longName, "c.jpg"});
  const std::string message = "Unable to rename " + folder + "/" + longName + " to " + folder +
                              "/2_" + longName + ".\nFile name too long\n";
  ToolResult planned = Run({"number", "--dry-run", folder});
  EXPECT_EQ(planned.code, 1) << "a dry run foresees a name that is too long";
  EXPECT_EQ(planned.out, "a.jpg -> 1_a.jpg\n");
  EXPECT_EQ(planned.err, message);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", longName, "c.jpg"}));

  ToolResult result = Run({"number", "--verbose", folder});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, planned.out);
  EXPECT_EQ(result.err, message);
  // The file after the refused one is not tried either: 'c.jpg' would have been next and has its
  // old name.
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_a.jpg", longName, "c.jpg"}))
      << "files renamed before the refusal keep their new names";
}

TEST_F(NumberCommandTest, UndoGivesTheLastPassItsNamesBack) {
  Write({"b.jpg", "a.jpg"});
  EXPECT_EQ(Run({"number", folder}).code, 0);
  const std::vector<std::string> numbered = {"1_a.jpg", "2_b.jpg"};

  const ToolResult planned = Run({"undo", "--dry-run", folder});
  EXPECT_EQ(planned.code, 0);
  // The last rename is taken back first. This matters when a name was freed by one rename and
  // taken by a later one.
  EXPECT_EQ(planned.out, "2_b.jpg -> b.jpg\n1_a.jpg -> a.jpg\n");
  EXPECT_EQ(planned.err, "Finished.\n");
  EXPECT_EQ(Names(), numbered);

  const ToolResult undone = Run({"undo", "--verbose", folder});
  EXPECT_EQ(undone.code, 0);
  EXPECT_EQ(undone.out, planned.out);
  EXPECT_EQ(undone.err, "Finished.\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(work.Read("pics/a.jpg"), "a.jpg");

  // An undo uses up the record of the pass, so a second one finds nothing and ends with code 4. A
  // folder that is not there is a wrong argument and gives 2.
  const ToolResult again = Run({"undo", folder});
  EXPECT_EQ(again.code, 4);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "Nothing to undo in " + folder + ".\n");
  EXPECT_EQ(Run({"undo", work / "nowhere"}).code, 2);
}

TEST_F(NumberCommandTest, UndoRefusesTheRecordOfAnotherFolderAndKeepsIt) {
  Write({"a.jpg"});
  EXPECT_EQ(Run({"number", folder}).code, 0);
  const std::string moved = work / "moved";
  // The folder takes its files and its pass along to the new place, and a fresh folder gets the
  // old path. A record found by the path alone would be applied to files it does not belong to.
  std::filesystem::rename(folder, moved);
  std::filesystem::create_directory(folder);
  Write({"x.jpg"});
  const ToolResult refused = Run({"undo", folder});
  EXPECT_EQ(refused.code, 4);
  EXPECT_EQ(refused.err, "The last pass recorded for " + folder + " was in another folder.\n");
  // The refusal before must not have used up the record, or this undo under the new path would
  // fail.
  EXPECT_EQ(Run({"undo", moved}).code, 0);
  EXPECT_TRUE(std::filesystem::exists(moved + "/a.jpg"));
}

// Makes count files with long names, so that --verbose writes far more than a pipe holds.
std::vector<std::string> ManyNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char name[80];
    // The four digits with leading zeros make the order by name the order by number. A name is 50
    // bytes long, so a verbose line with the old and the new name has more than 100, and 3000 of
    // them exceed 300,000 bytes, against the 65,536 a Linux pipe holds by default.
    std::snprintf(name, sizeof name, "a picture with a rather long name, number %04d.jpg", i);
    names.push_back(name);
  }
  return names;
}

// Nobody reads the pipe: the tool renames files until the pipe is full, then blocks in its
// write. Waits for that without sleeping, by watching the pipe fill up; false when the tool
// ended first.
bool BlockedOnAFullPipe(pid_t child, int readEnd) {
  const int capacity = ::fcntl(readEnd, F_GETPIPE_SZ);
  int queued = 0;
  int status = 0;
  // The pipe may not fill to its last byte, since the next line may not fit whole. Lines here have
  // about 90 to 110 bytes, and a margin of 200 lets the wait end in that state too.
  while (queued < capacity - 200) {
    // With WNOHANG a 0 means that the child is still running. Any other result ends the wait; if
    // the child has ended, this call has also collected it.
    if (::waitpid(child, &status, WNOHANG) != 0) {
      return false;
    }
    ::ioctl(readEnd, FIONREAD, &queued);
    ::sched_yield();
  }
  return true;
}

TEST_F(NumberCommandTest, ASignalStopsAPassBlockedOnAFullPipeAndPutsItsFilesBack) {
  const std::vector<std::string> names = ManyNames(3000);
  Write(names);
  // The three signals use the same files one after the other. That works because each stopped pass
  // must give the names back before the next one starts.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = Start({"number", "--verbose", folder}, pipe[1]);
    ::close(pipe[1]);
    ASSERT_TRUE(BlockedOnAFullPipe(child, pipe[0])) << "the tool ended without filling it";
    int status = 0;
    ASSERT_EQ(::kill(child, signal), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(pipe[0]);
    // The tool tidies up and then still ends by the signal itself, not with an exit code, so that
    // a calling shell sees what stopped it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    const std::string err = tool.Read("err");
    // Searching backwards from position 0 can match at the very start alone, so this tests how the
    // text begins.
    EXPECT_EQ(err.rfind("Stopped: ", 0), 0u) << err;
    EXPECT_NE(err.find(" files got their names back.\n"), std::string::npos) << err;
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Names(), sorted);
    EXPECT_EQ(Run({"undo", folder}).code, 4) << "the record is gone";
  }
}

// Killed outright, a pass leaves its record: the next run puts its files back first, and when it
// then cannot ask its question it does not claim that nothing was renamed.
TEST_F(NumberCommandTest, AfterARecoveryTheRefusalSaysNothingElseWasRenamed) {
  std::vector<std::string> names;
  for (int i = 1; i <= 3000; ++i) {
    char name[80];
    // The files are numbered already, in ascending order. Numbering them in descending order gives
    // the last one the number 1, so there is plenty to rename, and the file names still look
    // numbered to the next run.
    std::snprintf(name, sizeof name, "%04d_a picture with a rather long name.jpg", i);
    names.push_back(name);
  }
  Write(names);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child =
      Start({"number", "--descending", "--keep-numbers", "--verbose", folder}, pipe[1]);
  ::close(pipe[1]);
  ASSERT_TRUE(BlockedOnAFullPipe(child, pipe[0])) << "the tool ended without filling it";
  int status = 0;
  // SIGKILL cannot be caught, so the tool gets no chance to put anything back or to remove its
  // record.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(pipe[0]);
  // The zeros in front of the numbers make the list sorted as built, so it can be compared with
  // Names directly. Equal lists would mean there is nothing to recover.
  ASSERT_NE(Names(), names) << "killed before any rename";

  const ToolResult refused = Run({"number", folder});
  EXPECT_EQ(refused.code, 3);
  EXPECT_EQ(refused.err.rfind("The last pass in " + folder + " was interrupted: ", 0), 0u)
      << refused.err;
  EXPECT_NE(refused.err.find("Nothing else was renamed."), std::string::npos) << refused.err;
  // The two sentences differ by the word "else", so the longer one does not contain the shorter,
  // and both checks are needed.
  EXPECT_EQ(refused.err.find("Nothing was renamed."), std::string::npos) << refused.err;
  EXPECT_EQ(Names(), names);
  // Without a recovery first, nothing was.
  const ToolResult again = Run({"number", folder});
  EXPECT_EQ(again.code, 3);
  EXPECT_NE(again.err.find("Nothing was renamed."), std::string::npos) << again.err;
}

TEST_F(NumberCommandTest, OutputToAClosedPipeIsDroppedAndThePassCompletes) {
  Write(ManyNames(300));
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ::close(pipe[0]);
  // The read end was closed before the fork. Otherwise the child would inherit an open copy of it,
  // and its writes would fill the pipe instead of failing.
  const pid_t child = Start({"number", "--verbose", folder}, pipe[1]);
  ::close(pipe[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal: " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(tool.Read("err"), "Finished.\n");
  // The number is as wide as the count needs: 300 files give three digits, so 1 becomes 001. The
  // first and last names show that the pass went through to the end.
  EXPECT_EQ(Names().front(), "001_a picture with a rather long name, number 0000.jpg");
  EXPECT_EQ(Names().back(), "300_a picture with a rather long name, number 0299.jpg");
}

TEST_F(NumberCommandTest, ASecondPassOnTheFolderIsRefused) {
  Write(ManyNames(3000));
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t first = Start({"number", "--verbose", folder}, pipe[1]);
  ::close(pipe[1]);
  // The first pass is blocked on its full pipe, holding the folder.
  ASSERT_TRUE(BlockedOnAFullPipe(first, pipe[0]));
  // Both tools write their messages to the same file err. The first is blocked and writes nothing
  // meanwhile, so what is read here is the second one's.
  const ToolResult second = Run({"strip", folder});
  EXPECT_EQ(second.code, 4);
  EXPECT_EQ(second.err, "Another pass is renaming or previewing files in " + folder + ".\n");
  EXPECT_EQ(Run({"undo", folder}).code, 4);
  // Let the first one finish.
  char buffer[65536];
  // Reads until the first tool closes its output by ending. The test closed its own write end
  // above; with that still open, this loop would wait for ever.
  while (::read(pipe[0], buffer, sizeof buffer) > 0) {
  }
  ::close(pipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace pn

namespace pn {
namespace {

// Runs a shell command line built from our own temporary paths; its standard output, trimmed,
// or nothing when it fails.
std::optional<std::string> Output(const std::string& command) {
  std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    out += buffer;
  }
  // pclose waits for the shell and returns its status, so anything but 0 counts as failure and the
  // collected text is dropped.
  if (::pclose(pipe) != 0) {
    return std::nullopt;
  }
  // The line feed has to go because the output, such as the name of a loop device, is put into
  // later commands.
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
    out.pop_back();
  }
  return out;
}

// A file system of its own mounted on a folder for one test, set up by shell steps; each step
// that worked is undone at the end, the last first. Why() says which step could not be made
// on this machine (not root, no /dev/fuse, a tool missing, mounting not allowed).
class ScratchMount {
 public:
  // Without root no mount can work, so the reason is set at once and the steps that follow do
  // nothing.
  explicit ScratchMount(std::string folder) : folder_(std::move(folder)) {
    std::filesystem::create_directory(folder_);
    if (::geteuid() != 0) {
      why_ = "not root";
    }
  }
  // The order matters: a file system must be unmounted before the loop device under it can be
  // released.
  ~ScratchMount() {
    for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) {
      Output(*undo);
    }
  }
  // Not copyable, because a copy would carry the same undo list and run it a second time.
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  // Runs command unless an earlier step failed; undo (with "{}" standing for the command's
  // output) is run at the end. Returns the output, or nothing with Why() set to whyNot.
  std::optional<std::string> Step(const std::string& command, const std::string& undo,
                                  const std::string& whyNot) {
    // The first failure stays. Later steps build on the earlier ones, and its reason is the one
    // worth showing.
    if (!why_.empty()) {
      return std::nullopt;
    }
    const auto out = Output(command);
    if (!out) {
      why_ = whyNot;
      return std::nullopt;
    }
    if (!undo.empty()) {
      // For example, losetup prints /dev/loop0, and "losetup -d '{}'" is kept as "losetup -d
      // '/dev/loop0'". The undo is stored after the command has worked, so a failed step leaves
      // none behind.
      const auto slot = undo.find("{}");
      undo_.push_back(
          slot == std::string::npos ? undo : undo.substr(0, slot) + *out + undo.substr(slot + 2));
    }
    return out;
  }

  // Empty when all steps so far have worked, which is how a test decides whether to run or skip.
  const std::string& Why() const { return why_; }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::string why_;
  std::vector<std::string> undo_;
};

// An exFAT card image mounted through exfat-fuse on a loop device: a file system that has
// neither RENAME_NOREPLACE nor hard links.
void MountExfatCard(ScratchMount& card, const std::string& image) {
  // This step and the tool checks just look for something and change nothing, so their undo is
  // empty.
  card.Step("test -e /dev/fuse", "", "no /dev/fuse");
  for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup"}) {
    card.Step(std::string("command -v ") + tool, "",
              std::string("no ") + tool + " (packages exfatprogs, exfat-fuse)");
  }
  const auto loop =
      card.Step("truncate -s 16M '" + image + "' && losetup --find --show '" + image + "'",
                "losetup -d '{}'", "no loop device");
  // Formatting and mounting form one step. If either fails, the loop device from the step before
  // is still released at the end.
  if (loop) {
    card.Step(
        "mkfs.exfat '" + *loop + "' && mount.exfat-fuse '" + *loop + "' '" + card.Folder() + "'",
        "umount '" + card.Folder() + "'", "exfat-fuse cannot mount here");
  }
}

TEST_F(NumberCommandTest, NumbersAFolderOnAFileSystemWithoutHardLinks) {
  // A local of the test, so it is destroyed and unmounted before the fixture removes the work
  // folder around it.
  ScratchMount card(work / "card");
  MountExfatCard(card, work / "card.img");
  if (!card.Why().empty()) {
    GTEST_SKIP() << "No exFAT card through exfat-fuse on this machine: " << card.Why() << ".";
  }
  folder = card.Folder();
  for (const char* name : {"1_a.jpg", "a.jpg", "2_b.jpg"}) {
    work.Write(std::string("card/") + name, name);
  }
  const std::string notice =
      "The file system of this folder cannot refuse a taken name by itself: each new name is "
      "tested just before its rename, so a file another program creates under that name in "
      "between is replaced.\n";

  ToolResult stripped = Run({"strip", "--verbose", folder});
  EXPECT_EQ(stripped.code, 0);
  EXPECT_EQ(stripped.out, "2_b.jpg -> b.jpg\n") << "'1_a.jpg' keeps its name: 'a.jpg' is taken";
  EXPECT_EQ(stripped.err, notice + "Finished. 1 file kept its name (name taken).\n");

  // Just one of the three names has a number now, and the tool goes ahead without asking. 'b.jpg'
  // comes first in descending order; the contents checked below tell the two files named after
  // 'a.jpg' apart.
  ToolResult numbered = Run({"number", "--descending", "--verbose", folder});
  EXPECT_EQ(numbered.code, 0);
  EXPECT_EQ(numbered.out, "b.jpg -> 1_b.jpg\na.jpg -> 2_a.jpg\n1_a.jpg -> 3_a.jpg\n");
  EXPECT_EQ(numbered.err, notice + "Finished.\n") << "said once, however many renames";
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_b.jpg", "2_a.jpg", "3_a.jpg"}));
  EXPECT_EQ(work.Read("card/3_a.jpg"), "1_a.jpg");
  EXPECT_EQ(work.Read("card/2_a.jpg"), "a.jpg");
  // The log has the notice as well. Its final line feed is cut off before the search, as the log
  // line need not end in the same way.
  EXPECT_NE(Log().find("RenumberFile: " + notice.substr(0, notice.size() - 1)), std::string::npos);
}

// A small tmpfs holding the given files, then remounted read-only: a folder where even root
// cannot rename.
void MountReadOnly(ScratchMount& mount, const std::vector<std::string>& names) {
  // The files are written only after the mount has worked. Otherwise they would land in the
  // ordinary folder beneath the mount point.
  if (mount.Step("mount -t tmpfs -o size=1M tmpfs '" + mount.Folder() + "'",
                 "umount '" + mount.Folder() + "'", "cannot mount a tmpfs here")) {
    for (const std::string& name : names) {
      // The temporary stream closes the file at the end of the statement. A file still open for
      // writing would keep the file system from being remounted read-only.
      std::ofstream(mount.Folder() + "/" + name) << name;
    }
  }
  mount.Step("mount -o remount,ro '" + mount.Folder() + "'", "",
             "cannot remount a tmpfs read-only here");
}

// exFAT knows files by size and date alone: two of each the same, whose names a pass swaps,
// must still get their own names back.
TEST_F(NumberCommandTest, UndoOnExfatTellsFilesOfOneSizeAndDateApart) {
  ScratchMount card(work / "card");
  MountExfatCard(card, work / "card.img");
  if (!card.Why().empty()) {
    GTEST_SKIP() << "No exFAT card through exfat-fuse on this machine: " << card.Why() << ".";
  }
  folder = card.Folder();
  // Both texts have five bytes and get the same date below, so size and date say nothing about
  // which file is which. The content is the one thing left for the test to go by.
  work.Write("card/1_a.txt", "first");
  work.Write("card/2_a.txt", "secnd");
  for (const char* name : {"1_a.txt", "2_a.txt"}) {
    const timespec times[2] = {{1704103200, 0}, {1704103200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/" + name).c_str(), times, 0), 0);
  }
  // In descending order '2_a.txt' is first and gets 1, and '1_a.txt' gets 2, so the two names
  // change places.
  const ToolResult numbered = Run({"number", "--descending", "--keep-numbers", folder});
  EXPECT_EQ(numbered.code, 0) << numbered.err;
  EXPECT_EQ(work.Read("card/1_a.txt"), "secnd");
  EXPECT_EQ(work.Read("card/2_a.txt"), "first");
  const ToolResult undone = Run({"undo", folder});
  EXPECT_EQ(undone.code, 0) << undone.err;
  // The notice about the file system may stand before the closing message, so the comparison
  // starts at its last "Finished".
  EXPECT_EQ(undone.err.substr(undone.err.rfind("Finished")), "Finished.\n");
  EXPECT_EQ(work.Read("card/1_a.txt"), "first");
  EXPECT_EQ(work.Read("card/2_a.txt"), "secnd");
}

// exFAT takes a name in any case, and through FUSE each spelling of a folder is a folder of its
// own to the system: a pass holding DCIM still keeps out one given dcim.
TEST_F(NumberCommandTest, OnExfatAPassThroughAnotherSpellingIsRefusedWhileOneRuns) {
  ScratchMount card(work / "card");
  MountExfatCard(card, work / "card.img");
  if (!card.Why().empty()) {
    GTEST_SKIP() << "No exFAT card through exfat-fuse on this machine: " << card.Why() << ".";
  }
  ASSERT_TRUE(std::filesystem::create_directory(card.Folder() + "/DCIM"));
  work.Write("card/DCIM/a.jpg", "A");
  // What a running pass holds: the system's lock on its record in the folder.
  const int running =
      ::open((card.Folder() + "/DCIM/.prefixnum-pass").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(running, 0);
  // Such a lock belongs to this opening of the file, so the tool, which opens the file for itself,
  // finds it taken. It lasts until the descriptor is closed after the loop.
  ASSERT_EQ(::flock(running, LOCK_EX), 0);
  for (const char* spelling : {"/DCIM", "/dcim"}) {
    SCOPED_TRACE(spelling);
    folder = card.Folder() + spelling;
    const ToolResult refused = Run({"number", folder});
    EXPECT_EQ(refused.code, 4);
    EXPECT_EQ(refused.err, "Another pass is renaming or previewing files in " + folder + ".\n");
  }
  ::close(running);
  EXPECT_EQ(work.Read("card/DCIM/a.jpg"), "A");
}

TEST_F(NumberCommandTest, ADryRunOnAReadOnlyFileSystemMeetsTheRealRefusal) {
  ScratchMount readOnly(work / "readonly");
  MountReadOnly(readOnly, {"b.jpg", "a.jpg"});
  if (!readOnly.Why().empty()) {
    GTEST_SKIP() << "No read-only file system to try: " << readOnly.Why() << ".";
  }
  folder = readOnly.Folder();
  const std::string message =
      "Unable to rename " + folder + "/a.jpg to " + folder + "/1_a.jpg.\nRead-only file system\n";
  // The dry run goes first and must fail with the same message as the real one. Neither prints a
  // rename, because the very first one is refused.
  for (const char* option : {"--dry-run", "--verbose"}) {
    ToolResult result = Run({"number", option, folder});
    EXPECT_EQ(result.code, 1) << option;
    EXPECT_EQ(result.out, "") << option;
    EXPECT_EQ(result.err, message) << option;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

}  // namespace
}  // namespace pn
