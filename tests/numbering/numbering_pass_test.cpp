#include "numbering/numbering_pass.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "numbering/overlay_file_system.h"
#include "numbering_fixture.h"
#include "platform/errors.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "testsupport/temp_folder.h"

namespace pn {
namespace {

using test::RecordingLabel;
using test::SetWriteTime;

// The tests compare the recorded questions with this text exactly, so a change of the engine's
// wording has to be made here too.
constexpr const char* kQuestion = "Do you want to strip the numbers off, before numbering?";

// Fills up with zeros on the left: Padded(3, 2) is "03" and Padded(12, 2) is "12". The number must
// not have more digits than width, because the unsigned subtraction would wrap round and the
// string constructor would throw.
std::string Padded(int number, int width) {
  std::string text = std::to_string(number);
  return std::string(static_cast<std::size_t>(width) - text.size(), '0') + text;
}

// Answers questions from a queue (No when it runs dry) and lets a test act while the pass
// waits for an answer or lets messages through.
class HookedUi final : public platform::UiServices {
 public:
  // Construction alone makes the object the one the pass talks to. The destructor installs nothing
  // in its place, so two such objects must not overlap in one test.
  HookedUi() { platform::InstallUiServices(this); }
  ~HookedUi() override { platform::InstallUiServices(nullptr); }

  std::deque<bool> answers;
  std::vector<std::string> questions;
  int pumps = 0;
  // Receives the count with the present call included, so the first call gets 1.
  std::function<void(int pump)> onPump;
  std::function<void()> onQuestion;

  void ProcessMessages() override {
    ++pumps;
    if (onPump) {
      onPump(pumps);
    }
  }
  // The question is recorded first, then the hook runs, and the answer is taken last. A hook can
  // thus change the folder, or even the queue, before the pass learns the answer.
  bool AskYesNo(const std::string& question) override {
    questions.push_back(question);
    if (onQuestion) {
      onQuestion();
    }
    // The emptiness test must come first, since front() on an empty deque is undefined; an empty
    // queue gives No. Many tests rely on that: they number an already numbered folder without
    // queueing an answer, and no strip pass runs.
    const bool answer = !answers.empty() && answers.front();
    if (!answers.empty()) {
      answers.pop_front();
    }
    return answer;
  }
  void ShowMessage(const std::string&) override {}
  void ShowError(const std::string&) override {}
};

// Every pass runs once against the real folder and once against an overlay of it; the overlay
// must end with the same names and leave the real folder as it was.
enum class Target { kNative, kOverlay };

// The parameter decides what platform::Files() answers with while a test runs. Test bodies stay
// the same for both targets as long as they look at results through SeenNames and ContentsOf and
// not through folder.
class NumberingPassTest : public test::NumberingTest, public ::testing::WithParamInterface<Target> {
 protected:
  // For the native target nothing is installed. Empty calls this a second time within one test, so
  // it has to work when an overlay already exists.
  void SetUp() override {
    if (GetParam() == Target::kOverlay) {
      overlay = std::make_unique<OverlayFileSystem>(platform::NativeFileSystem());
      // Has to follow the assignment directly: assigning destroys the earlier overlay, and until
      // this call the installed pointer would still lead to it.
      platform::InstallFileSystem(overlay.get());
    }
  }
  // Runs before the members are destroyed, so the overlay is no longer installed when its memory
  // goes.
  void TearDown() override { platform::InstallFileSystem(nullptr); }

  // Takes the listing of the real folder, runs the pass and compares. If the pass throws, the
  // comparison is not reached, so tests that expect an error call RunNumberingPass themselves,
  // fill before and check afterwards.
  void Run(const std::string& orderName, bool ascending = true) {
    if (GetParam() == Target::kOverlay) {
      before = folder.Names();
    }
    RunNumberingPass(folder.Path(), orderName, label, ascending);
    CheckRealFolderUntouched();
  }

  // Compares names only, and only for the overlay; on the native target the folder is meant to
  // change.
  void CheckRealFolderUntouched() {
    if (GetParam() == Target::kOverlay) {
      EXPECT_EQ(folder.Names(), before) << "the overlay must not touch the real folder";
    }
  }

  // Removes every file, and starts a fresh overlay of the empty folder.
  void Empty() {
    for (const auto& name : folder.Names()) {
      // Removes an empty sub-folder as well, but throws for one that still has entries, so a test
      // that fills a sub-folder cannot use Empty afterwards.
      std::filesystem::remove(test::FsPath(folder / name));
    }
    // An overlay kept from the previous case would still hold that case's planned renames, for
    // files that no longer exist.
    SetUp();
  }

  void WriteNamed(const std::vector<std::string>& names) {
    for (const auto& name : names) {
      folder.Write(name, name);
    }
  }

  std::unique_ptr<OverlayFileSystem> overlay;
  // The real folder's names as the overlay must leave them. Run fills it; a test that calls the
  // pass directly has to do so itself, with files added during the pass included.
  std::vector<std::string> before;
  HookedUi ui;
  RecordingLabel label;
};

TEST_P(NumberingPassTest, NumbersTwelveFilesByNameBothWays) {
  std::vector<std::string> names;
  for (char c = 'a'; c < 'a' + 12; ++c) {
    names.push_back(std::string(1, c) + ".jpg");
  }
  // Creates the files in an order other than by name, so a pass that numbered in creation order
  // would fail. The fixed seed makes the order repeatable.
  std::shuffle(names.begin(), names.end(), std::mt19937(7));
  WriteNamed(names);
  std::sort(names.begin(), names.end());

  Run("Name");
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) {
    // Twelve files need two digits: index 2 is c.jpg and becomes "03_c.jpg".
    expected.push_back(Padded(i + 1, 2) + "_" + names[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(SeenNames(), expected);
  EXPECT_EQ(ContentsOf("03_c.jpg"), "c.jpg");
  EXPECT_EQ(label.texts.front(), "");
  // Entry 0 is the empty text set at the start, so entry n belongs to the nth file handled.
  EXPECT_EQ(label.texts[3], "3/12 Numbering c.jpg...");
  EXPECT_EQ(label.Text(), "Finished.");
  EXPECT_TRUE(ui.questions.empty()) << "'12_l' holds no number as the folder was";
  EXPECT_EQ(ui.pumps, 1 + 12) << "once for the listing, once before every file";

  // Numbered again, descending: the file sorting last gets 01, and the label counts down.
  label.texts.clear();
  // Now '12_l.jpg' sorts last and holds a number as wide as the count, so the question comes. With
  // No there is no strip pass, yet the old number is replaced and not put in front of: '12_l.jpg'
  // becomes '01_l.jpg'.
  ui.answers = {false};
  Run("Name", false);
  EXPECT_EQ(ui.questions, std::vector<std::string>{kQuestion});
  expected.clear();
  for (int i = 0; i < 12; ++i) {
    // Index 0, a.jpg, gets 12 and index 11, l.jpg, gets 01. These names come out in reverse number
    // order, hence the sort before the comparison.
    expected.push_back(Padded(12 - i, 2) + "_" + names[static_cast<std::size_t>(i)]);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SeenNames(), expected);
  EXPECT_EQ(ContentsOf("01_l.jpg"), "l.jpg");
  // The label counts places in the ascending list, not the numbers given: '12_l.jpg' is shown as
  // 12/12 while it receives 01.
  EXPECT_EQ(label.texts[1], "12/12 Numbering 12_l.jpg...");
  EXPECT_EQ(label.texts[12], "1/12 Numbering 01_a.jpg...");
  EXPECT_EQ(label.Text(), "Finished.");
  EXPECT_EQ(LogTexts().back(),
            "RenumberFile: " + (folder / "01_a.jpg") + " to " + (folder / "12_a.jpg"));
}

TEST_P(NumberingPassTest, NumberWidthFollowsTheFileCount) {
  // The counts lie on both sides of a change of width: 9 takes one digit, 10 takes two and 100
  // takes three.
  for (const int count : {9, 10, 100}) {
    // Each count gets a folder of its own, deleted at the end of the round. The fixture's folder
    // stays empty, so Run and its check of the real folder are not used here.
    test::TempFolder files;
    for (int i = 0; i < count; ++i) {
      files.Write("f" + Padded(i, 3) + ".txt");
    }
    if (GetParam() == Target::kOverlay) {
      // The overlay is renewed for each folder, so no plan from the previous count is carried
      // over.
      overlay = std::make_unique<OverlayFileSystem>(platform::NativeFileSystem());
      platform::InstallFileSystem(overlay.get());
    }
    RunNumberingPass(files.Path(), "Name", label, true);
    const int width = count == 9 ? 1 : count == 10 ? 2 : 3;
    std::vector<platform::FolderEntry> entries;
    platform::Files().ListFolder(files.Path(), entries);
    std::vector<std::string> names;
    for (const auto& e : entries) {
      if (!e.isFolder) {
        names.push_back(e.name);
      }
    }
    // All numbers have the same width, so byte order is number order: the first name carries 1 and
    // the last carries the count. For 10 files these are "01_f000.txt" and "10_f009.txt".
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(names.front(), Padded(1, width) + "_f000.txt") << count;
    EXPECT_EQ(names.back(), Padded(count, width) + "_f" + Padded(count - 1, 3) + ".txt");
  }
}

TEST_P(NumberingPassTest, OddNamesHiddenFilesAndSubFolders) {
#ifdef _WIN32
  // Windows takes no control character or ":" in a name, nor a blank at its end.
  const std::vector<std::string> names = {"x=y.jpg",    " lead.jpg", "été.jpg",
                                          "Zürich.png", "日本.txt",  ".hidden"};
  const std::vector<std::string> numbered = {"1_ lead.jpg",  "2_.hidden",  "3_été.jpg", "4_x=y.jpg",
                                             "5_Zürich.png", "6_日本.txt", "sub"};
  const std::string inner = "sub\\inner.jpg";
#else
  const std::vector<std::string> names = {"x=y.jpg",  " lead.jpg", "trail.jpg ",
                                          "tab\t",    "été.jpg",   "Zürich.png",
                                          "日本.txt", ".hidden",   "a:b"};
  // Nine files take one digit although the folder has ten entries: 'sub' is neither numbered nor
  // counted, or the width would be two.
  const std::vector<std::string> numbered = {
      "1_ lead.jpg",  "2_.hidden", "3_a:b",        "4_été.jpg",  "5_tab\t",
      "6_trail.jpg ", "7_x=y.jpg", "8_Zürich.png", "9_日本.txt", "sub"};
  const std::string inner = "sub/inner.jpg";
#endif
  WriteNamed(names);
  std::filesystem::create_directory(test::FsPath(folder / "sub"));
  folder.Write(inner);
  // Set on purpose before the pass, so that finding it false afterwards shows that the pass
  // cleared it.
  State().KeyDateModified = true;

  Run("Name");
  // Sorted ignoring case, in the English locale: blanks and punctuation first, accents after
  // their base letters.
  EXPECT_EQ(SeenNames(), numbered);
#ifndef _WIN32
  EXPECT_EQ(ContentsOf("6_trail.jpg "), "trail.jpg ");
#endif
  EXPECT_EQ(folder.Read(inner), "") << "sub-folders are never entered";
  EXPECT_TRUE(std::filesystem::exists(test::FsPath(folder / inner)));
  EXPECT_FALSE(State().KeyDateModified) << "a Name pass lists without keys";

  // Stripping has to give back the very names written at the start, leading and trailing blanks
  // included, and it does so without a question.
  Run("Delete");
  std::vector<std::string> stripped = names;
  stripped.push_back("sub");
  std::sort(stripped.begin(), stripped.end());
  EXPECT_EQ(SeenNames(), stripped);
  EXPECT_TRUE(ui.questions.empty());
}

TEST_P(NumberingPassTest, NamesThatAreNotUtf8AreRenamedByteForByte) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are UTF-16: a name that is not UTF-8 cannot exist there";
#else
  // The byte 0xE9 followed by a dot is not valid UTF-8, and neither is 0xFF alone. A pass that
  // converted names to text and back would lose them, so both directions are checked byte for
  // byte.
  const std::string latin1 = "caf\xe9.jpg";
  WriteNamed({latin1, "b.jpg", "\xff"});
  Run("Name");
  EXPECT_EQ(SeenNames(), (std::vector<std::string>{"1_b.jpg", "2_" + latin1, "3_\xff"}));
  EXPECT_EQ(ContentsOf("2_" + latin1), latin1);
  Run("Delete");
  EXPECT_EQ(SeenNames(), (std::vector<std::string>{"b.jpg", latin1, "\xff"}));
#endif
}

TEST_P(NumberingPassTest, DateOrderUsesTheDateModifiedThenThePath) {
  WriteNamed({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
  // The key counts in steps of two seconds, so 1244128476 and 1244128477 give one key and the path
  // puts a.jpg before b.jpg. The other three dates differ, which gives the order d, c, a, b, e.
  SetWriteTime(folder / "a.jpg", 1244128476);  // 2009, same key as b (two-second steps)
  SetWriteTime(folder / "b.jpg", 1244128477);
  SetWriteTime(folder / "c.jpg", 1244128400);  // 2009, earlier
  SetWriteTime(folder / "d.jpg", 0);           // 1970
  SetWriteTime(folder / "e.jpg", 4102444800);  // 2100, out of reach of the old file time format

  Run("Date");
  EXPECT_EQ(SeenNames(),
            (std::vector<std::string>{"1_d.jpg", "2_c.jpg", "3_a.jpg", "4_b.jpg", "5_e.jpg"}));
  EXPECT_TRUE(State().KeyDateModified);

  // '5_e.jpg' sorts last and its one digit is as wide as the count of 5, so the pass asks. Yes
  // strips the date numbers first, and the names are then sorted without them.
  ui.answers = {true};
  Run("Name");
  EXPECT_EQ(SeenNames(),
            (std::vector<std::string>{"1_a.jpg", "2_b.jpg", "3_c.jpg", "4_d.jpg", "5_e.jpg"}))
      << "a Name pass after a Date pass sorts by name again";
  EXPECT_FALSE(State().KeyDateModified);
}

TEST_P(NumberingPassTest, PicturesWithoutCaptureDateSortByDateModified) {
  WriteNamed({"a.JPG", "b.jpg", "c.jpeg", "d.png"});
  // The dates run against the names, so neither name order nor a sort that sets one extension
  // apart could give the expected result. The files hold only their own names as bytes, so there
  // is no capture date to find.
  SetWriteTime(folder / "a.JPG", 400);
  SetWriteTime(folder / "b.jpg", 300);
  SetWriteTime(folder / "c.jpeg", 200);
  SetWriteTime(folder / "d.png", 100);
  Run("Picture");
  EXPECT_EQ(SeenNames(), (std::vector<std::string>{"1_d.png", "2_c.jpeg", "3_b.jpg", "4_a.JPG"}));
}

TEST_P(NumberingPassTest, APicturePassReadsThePicturesBeforeNumbering) {
  WriteNamed({"a.jpg", "b.txt"});
  Run("Picture");
  // The five texts are the empty one, one for the single picture read, two for the files numbered
  // and the final one. The text file adds no reading line, though it counts in the total of 2.
  ASSERT_EQ(label.texts.size(), 5u);
  EXPECT_EQ(label.texts[0], "");
  // The folder's listing order decides the picture's position.
  EXPECT_TRUE(label.texts[1] == "Reading pictures 1/2..." ||
              label.texts[1] == "Reading pictures 2/2...")
      << label.texts[1];
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the text. Which file comes first is left open.
  EXPECT_EQ(label.texts[2].rfind("1/2 Numbering ", 0), 0u) << label.texts[2];
  EXPECT_EQ(label.texts[4], "Finished.");
}

TEST_P(NumberingPassTest, AsksBeforeNumberingANumberedFolder) {
  struct Case {
    bool answer;
    std::vector<std::string> after;
  };
  // '12_sunset.jpg' sorts last and holds a number as wide as the count of 12.
  const std::vector<std::string> start = {
      "01_zebra.jpg", "02_apple.jpg", "03_b.jpg", "04_c.jpg", "05_d.jpg", "06_e.jpg",
      "07_f.jpg",     "08_g.jpg",     "09_h.jpg", "10_i.jpg", "11_j.jpg", "12_sunset.jpg"};
  for (const Case& c :
       {Case{true,
             {"01_apple.jpg", "02_b.jpg", "03_c.jpg", "04_d.jpg", "05_e.jpg", "06_f.jpg",
              "07_g.jpg", "08_h.jpg", "09_i.jpg", "10_j.jpg", "11_sunset.jpg", "12_zebra.jpg"}},
        Case{false, start}}) {
    // The previous case renamed the files, so each case starts from a cleared folder and a new
    // overlay.
    Empty();
    WriteNamed(start);
    ui.answers = {c.answer};
    ui.questions.clear();
    label.texts.clear();
    Run("Name");
    // Both answers are preceded by exactly one question. After Yes the names are sorted without
    // numbers, so apple becomes 01 and zebra 12; after No they are sorted as they stand and each
    // file gets the number it already has.
    EXPECT_EQ(ui.questions, std::vector<std::string>{kQuestion});
    EXPECT_EQ(SeenNames(), c.after) << "answer " << c.answer;
    EXPECT_EQ(ContentsOf(c.answer ? "12_zebra.jpg" : "01_zebra.jpg"), "01_zebra.jpg");
    const auto finished = std::count(label.texts.begin(), label.texts.end(), "Finished.");
    EXPECT_EQ(finished, c.answer ? 2 : 1) << "the strip pass ends with its own Finished.";
  }
}

TEST_P(NumberingPassTest, DoesNotAskWhenTheNumberIsNotAsWideAsTheCount) {
  // With the 119 others this makes 120 files and a width of three. The "12" has two digits, so it
  // does not count as a number from an earlier pass over this folder.
  std::vector<std::string> names = {"12_sunset.jpg"};
  for (int i = 0; i < 119; ++i) {
    names.push_back("a" + Padded(i, 3) + ".jpg");
  }
  WriteNamed(names);
  Run("Name");
  EXPECT_TRUE(ui.questions.empty());
  // Although nothing was asked, the old "12_" is replaced. The digit sorts before the letter a, so
  // this file gets 001 and 'a118.jpg' gets 120.
  EXPECT_EQ(SeenNames().front(), "001_sunset.jpg");
  EXPECT_EQ(SeenNames().back(), "120_a118.jpg");
}

// The capture order gives a picture and its sidecar one number, so its numbers are as wide as
// the count of groups, not of files.
TEST_P(NumberingPassTest, AsksWhenTheNumbersAreAsWideAsTheGroupsPairsForm) {
  // Builds nine names numbered 1 to 9: nine("IMG_", ".JPG") starts with "1_IMG_1.JPG" and ends
  // with "9_IMG_9.JPG".
  const auto nine = [](const std::string& format, const std::string& extension) {
    std::vector<std::string> names;
    for (int i = 1; i <= 9; ++i) {
      names.push_back(std::to_string(i) + "_" + format + std::to_string(i) + extension);
    }
    return names;
  };
  // Takes the first list by value, so the second can be appended to a copy.
  const auto joined = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Each case has 18 files with one-digit numbers. Counted as files the width would be two and the
  // pass would not ask. The first two cases form nine groups, width one, so it asks; in the last
  // every name is a group of its own, width two, so it does not.
  const struct {
    const char* name;
    std::vector<std::string> files;
    bool asks;
  } cases[] = {
      {"nine pictures and their sidecars", joined(nine("IMG_", ".JPG"), nine("IMG_", ".JPG.xmp")),
       true},
      {"nine RAW and JPEG pairs", joined(nine("IMG_", ".CR2"), nine("IMG_", ".JPG")), true},
      {"eighteen names of their own", joined(nine("a", ".jpg"), nine("b", ".jpg")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Empty();
    WriteNamed(c.files);
    // Set anew for each case, because a case that asks nothing leaves its answer in the queue.
    ui.answers = {false};
    ui.questions.clear();
    Run("Name");
    EXPECT_EQ(ui.questions,
              c.asks ? std::vector<std::string>{kQuestion} : std::vector<std::string>{});
  }
}

TEST_P(NumberingPassTest, SwapsNumbersThroughATemporaryName) {
  folder.Write("1_a.jpg", "first");
  folder.Write("2_a.jpg", "second");
  // Descending, '2_a.jpg' comes first and needs '1_a.jpg', which the other file still holds. It is
  // parked as '1~a.jpg', the other file moves to '2_a.jpg', and the parked one then takes the name
  // set free. The unanswered question counts as No, without which both files would be stripped
  // towards the same name 'a.jpg'.
  Run("Name", false);
  EXPECT_EQ(SeenNames(), (std::vector<std::string>{"1_a.jpg", "2_a.jpg"}));
  EXPECT_EQ(ContentsOf("1_a.jpg"), "second");
  EXPECT_EQ(ContentsOf("2_a.jpg"), "first");
  EXPECT_EQ(label.Text(), "Finished.");
  // The whole log is compared, so the order of the three renames is fixed as well as their result.
  EXPECT_EQ(LogTexts(),
            (std::vector<std::string>{
                "RenumberFile: " + (folder / "2_a.jpg") + " to " + (folder / "1~a.jpg") +
                    " until " + (folder / "1_a.jpg") + " is free",
                "RenumberFile: " + (folder / "1_a.jpg") + " to " + (folder / "2_a.jpg"),
                "RenumberFile: " + (folder / "1~a.jpg") + " to " + (folder / "1_a.jpg"),
            }));
}

TEST_P(NumberingPassTest, ShiftsAChainOfNumberedNames) {
  // Each file's new name is held by the next one: 0->1, 1->2, 2->3.
  folder.Write("0_a.jpg", "zero");
  folder.Write("1_a.jpg", "one");
  folder.Write("2_a.jpg", "two");
  // This holds the temporary name that '0_a.jpg' would be given, so '1#a.jpg' is used instead.
  // "1~" is no number prefix, so the file is numbered under its full name as '3_1~a.jpg', and
  // '2_a.jpg' therefore ends as '4_a.jpg'.
  folder.Write("1~a.jpg", "a file of the user's");
  Run("Name");
  EXPECT_EQ(SeenNames(), (std::vector<std::string>{"1_a.jpg", "2_a.jpg", "3_1~a.jpg", "4_a.jpg"}));
  EXPECT_EQ(ContentsOf("1_a.jpg"), "zero");
  EXPECT_EQ(ContentsOf("2_a.jpg"), "one");
  EXPECT_EQ(ContentsOf("3_1~a.jpg"), "a file of the user's");
  EXPECT_EQ(ContentsOf("4_a.jpg"), "two");
  const auto log = LogTexts();
  EXPECT_EQ(log.front(), "RenumberFile: " + (folder / "0_a.jpg") + " to " + (folder / "1#a.jpg") +
                             " until " + (folder / "1_a.jpg") + " is free")
      << "the user's '1~a.jpg' is not touched";
  EXPECT_EQ(label.Text(), "Finished.");
}

TEST_P(NumberingPassTest, ATakenNameIsKeptAndCounted) {
  WriteNamed({"01_beach.jpg", "beach.jpg", "02_sea.jpg", "03_sea.jpg"});
  // '01_beach.jpg' finds 'beach.jpg' there from the start. '02_sea.jpg' gets 'sea.jpg', which then
  // blocks '03_sea.jpg', so two files are counted as kept.
  Run("Delete");
  EXPECT_EQ(SeenNames(),
            (std::vector<std::string>{"01_beach.jpg", "03_sea.jpg", "beach.jpg", "sea.jpg"}));
  EXPECT_EQ(ContentsOf("beach.jpg"), "beach.jpg");
  EXPECT_EQ(ContentsOf("sea.jpg"), "02_sea.jpg");
  EXPECT_EQ(label.Text(), "Finished. 2 files kept their names (name taken).");
  const auto log = LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "RenumberFile: " + (folder / "01_beach.jpg") +
                          " keeps its name: " + (folder / "beach.jpg") + " is taken"),
            log.end());

  // Deletes through the installed file system, so under the overlay the file disappears from the
  // plan only. One conflict is left, which also checks the singular wording.
  platform::Files().DeleteFile(folder / "03_sea.jpg");
  Run("Delete");
  EXPECT_EQ(label.Text(), "Finished. 1 file kept its name (name taken).");
}

TEST_P(NumberingPassTest, AParkedFileWhoseNameStaysTakenGoesBack) {
  // '01_02_a' waits for '02_a', which cannot become 'a' after all: both keep their names.
  WriteNamed({"01_02_a", "02_a", "a"});
  // Only the two numbered files are counted; 'a' has no number to lose and is not reported as
  // kept.
  Run("Delete");
  EXPECT_EQ(SeenNames(), (std::vector<std::string>{"01_02_a", "02_a", "a"}));
  EXPECT_EQ(ContentsOf("01_02_a"), "01_02_a");
  EXPECT_EQ(label.Text(), "Finished. 2 files kept their names (name taken).");
}

TEST_P(NumberingPassTest, AnEmptyFolderEndsWithFinished) {
  std::filesystem::create_directory(folder / "only a folder");
  Run("Name");
  Run("Date", false);
  // With no file to number, each pass shows just its opening empty text and its end. The
  // sub-folder causes no progress line.
  EXPECT_EQ(label.texts, (std::vector<std::string>{"", "Finished.", "", "Finished."}));
  EXPECT_TRUE(ui.questions.empty());
}

TEST_P(NumberingPassTest, AVanishedFileIsLoggedAndItsNumberSkipped) {
  WriteNamed({"a.jpg", "b.jpg", "c.jpg"});
  // The listing's pump comes first, then one before each file: b.jpg goes before its turn.
  ui.onPump = [this](int pump) {
    // Call 1 belongs to the listing, call 2 to a.jpg and call 3 to b.jpg. The file is thus in the
    // list but gone when its turn comes.
    if (pump == 3) {
      platform::Files().DeleteFile(folder / "b.jpg");
    }
  };
  // Filled by hand because Run is not used. Under the overlay the deletion is only planned, so the
  // real folder must still show all three names at the end.
  before =
      GetParam() == Target::kNative ? std::vector<std::string>{"a.jpg", "c.jpg"} : folder.Names();
  RunNumberingPass(folder.Path(), "Name", label, true);
  CheckRealFolderUntouched();
  // Number 2 stays unused: numbers follow the place in the list, and c.jpg does not move up.
  EXPECT_EQ(SeenNames(), (std::vector<std::string>{"1_a.jpg", "3_c.jpg"}));
  const auto log = LogTexts();
  EXPECT_NE(
      std::find(log.begin(), log.end(), "renumberfile:" + (folder / "b.jpg") + " does not exist"),
      log.end());
  EXPECT_EQ(label.Text(), "Finished.");
}

TEST_P(NumberingPassTest, TheLoopRunsOverTheListReloadedAfterTheQuestion) {
  WriteNamed({"1_a.jpg", "2_b.jpg", "3_c.jpg"});
  ui.answers = {true};
  // Writes straight into the real folder, which the overlay shows through, while the pass waits
  // for its answer. Numbering the list read before the question would leave out d.jpg and e.jpg.
  ui.onQuestion = [this] {
    folder.Write("d.jpg", "d.jpg");
    folder.Write("e.jpg", "e.jpg");
  };
  // Already names the two files the hook will add, since the real folder is compared only after
  // the pass.
  before = {"1_a.jpg", "2_b.jpg", "3_c.jpg", "d.jpg", "e.jpg"};
  RunNumberingPass(folder.Path(), "Name", label, false);
  CheckRealFolderUntouched();
  EXPECT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(SeenNames(),
            (std::vector<std::string>{"1_e.jpg", "2_d.jpg", "3_c.jpg", "4_b.jpg", "5_a.jpg"}));
  // The last text is "Finished." and five numbering texts stand before it, so the sixth from the
  // end is the first of the numbering. It shows 5/5, the count after reloading.
  EXPECT_EQ(label.texts[label.texts.size() - 6], "5/5 Numbering e.jpg...");
}

TEST_P(NumberingPassTest, ARefusedRenameEndsThePassWithItsMessage) {
  // The length is 2 + 249 + 4 = 255 bytes, the longest a name may be, so putting "2_" or "3_" in
  // front makes it too long. "1b" places it between '1_a.jpg' and '2_a.jpg', which puts the
  // refusal in the middle of the renames.
  const std::string longName = "1b" + std::string(249, 'x') + ".jpg";  // 255 bytes
  struct Case {
    std::vector<std::string> names;
    bool ascending;
    std::vector<std::string> after;
    // Text expected after the system's own message. It is empty in both cases, because every file
    // finds its way back.
    std::string stranded;
  };
  const Case cases[] = {
      // Refused in the middle of a swap: the parked file goes back to its old name.
      {{"1_a.jpg", longName, "2_a.jpg"}, false, {"1_a.jpg", longName, "2_a.jpg"}, ""},
      // Refused in the middle of a chain: '1_a.jpg' waits for '2_a.jpg', which never moves,
      // and '0_a.jpg' took its old name: '0_a.jpg' goes back so '1_a.jpg' can.
      {{"0_a.jpg", "1_a.jpg", longName, "2_a.jpg"},
       true,
       {"0_a.jpg", "1_a.jpg", longName, "2_a.jpg"},
       ""},
  };
  for (const Case& c : cases) {
    Empty();
    WriteNamed(c.names);
    before = folder.Names();
    label.texts.clear();
    // The long name is second of three in the descending case and third of four in the ascending
    // one, which gives it the numbers 2 and 3.
    const std::string target = (c.ascending ? "3_" : "2_") + longName;
    try {
      RunNumberingPass(folder.Path(), "Name", label, c.ascending);
      // Reached only if the pass returns normally, which would otherwise let the test succeed
      // without checking any message.
      ADD_FAILURE() << "no error raised";
    } catch (const ERenameFailed& error) {
      EXPECT_EQ(std::string(error.what()), "Unable to rename " + (folder / longName) + " to " +
                                               (folder / target) + ".\r\n" +
                                               test::NameTooLongText() + c.stranded);
    }
    CheckRealFolderUntouched();
    std::vector<std::string> after = c.after;
    std::sort(after.begin(), after.end());
    EXPECT_EQ(SeenNames(), after);
    for (const std::string& name : c.names) {
      // Checks the contents too: two files that came back under each other's names would leave the
      // same listing.
      EXPECT_EQ(ContentsOf(name), name) << "every file is back under its own name";
    }
    EXPECT_EQ(label.Text(), (c.ascending ? "3/4 Numbering " : "2/3 Numbering ") + longName + "...")
        << "the label keeps its last progress text";
  }
}

TEST_P(NumberingPassTest, AFileWhoseNewNameStaysTakenHoldsUpTheFilesWaitingForIt) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    // Counts only the numbered files that could not be stripped. In the first case 'a.jpg' has no
    // number, so three of the four files are counted.
    int kept;
  };
  // Every file's stripped name is held by the next one, and the last holder keeps its name:
  // each file keeps its name, and none goes through a temporary name it could not leave.
  const Case cases[] = {
      {"held by a file that keeps its name",
       {"0_1_2_a.jpg", "1_2_a.jpg", "2_a.jpg", "a.jpg"},
       {},
       3},
      {"held by a sub-folder", {"0_1_a.jpg", "1_a.jpg"}, {"a.jpg"}, 2},
  };
  for (const Case& c : cases) {
    Empty();
    WriteNamed(c.files);
    for (const std::string& name : c.folders) {
      std::filesystem::create_directory(folder / name);
    }
    // The log would otherwise still hold the lines of the previous case, and the search for
    // "until" would cover those as well.
    std::filesystem::remove(logFolder / "prefixnum.log");
    Run("Delete");
    std::vector<std::string> after = c.files;
    after.insert(after.end(), c.folders.begin(), c.folders.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(SeenNames(), after) << c.name;
    for (const std::string& name : c.files) {
      EXPECT_EQ(ContentsOf(name), name) << c.name;
    }
    EXPECT_EQ(label.Text(),
              "Finished. " + std::to_string(c.kept) + " files kept their names (name taken).")
        << c.name;
    for (const std::string& line : LogTexts()) {
      // The line that logs a move to a temporary name has the form "... until ... is free".
      // Without that word in the log, no file was parked.
      EXPECT_EQ(line.find("until"), std::string::npos) << c.name << ": " << line;
    }
  }
}

TEST_P(NumberingPassTest, ASubFolderOrALinkHoldingANewNameIsTaken) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links on Windows need a privilege to make, and the folder links "
                  "there are junctions";
#else
  WriteNamed({"1_a.jpg", "2_b.jpg", "3_c.jpg", "d.jpg"});
  std::filesystem::create_directory(folder / "a.jpg");
  std::filesystem::create_directory_symlink("a.jpg", folder / "b.jpg");
  // A link to nothing: a test for existence that follows links would report 'c.jpg' as free,
  // though the name is taken.
  std::filesystem::create_symlink("nowhere", folder / "c.jpg");
  std::filesystem::create_directory(folder / "1_d.jpg");
  const std::vector<std::string> start = {"1_a.jpg", "1_d.jpg", "2_b.jpg", "3_c.jpg",
                                          "a.jpg",   "b.jpg",   "c.jpg",   "d.jpg"};
  Run("Delete");
  // The three numbered files meet a folder, a link to a folder and a link to nothing. All keep
  // their names and the listing is unchanged.
  EXPECT_EQ(SeenNames(), start);
  EXPECT_EQ(label.Text(), "Finished. 3 files kept their names (name taken).");

  // Descending, 'd.jpg' comes first and its new name is the sub-folder '1_d.jpg'.
  Run("Name", false);
  EXPECT_EQ(SeenNames(), (std::vector<std::string>{"1_d.jpg", "2_c.jpg", "3_c.jpg", "4_b.jpg",
                                                   "5_a.jpg", "a.jpg", "b.jpg", "d.jpg"}));
  EXPECT_EQ(ContentsOf("5_a.jpg"), "1_a.jpg");
  EXPECT_EQ(label.Text(), "Finished. 1 file kept its name (name taken).");
#endif
}

TEST_P(NumberingPassTest, LinksAreNumberedUnlessTheyPointToAFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links on Windows need a privilege to make, and the folder links "
                  "there are junctions";
#else
  folder.Write("b.jpg", "b.jpg");
  folder.Write("e.jpg", "e.jpg");
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::create_symlink("b.jpg", folder / "a link.jpg");
  std::filesystem::create_symlink("nowhere", folder / "c dangling.jpg");
  std::filesystem::create_directory_symlink("sub", folder / "d folder link");
  // The link 'a link.jpg' takes the date 300 of b.jpg behind it, ties with it and comes first by
  // path. Its own date of 900 would have put it last. The dangling link has only its own 100 and
  // becomes number 1.
  SetWriteTime(folder / "b.jpg", 300);
  SetWriteTime(folder / "e.jpg", 200);
  // A link's own date counts only when there is nothing behind it.
  const timespec own[2] = {{100, 0}, {100, 0}};
  // The flag makes the call set the date of the link itself; without it the call would follow the
  // link and fail, as nothing is there.
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "c dangling.jpg").c_str(), own, AT_SYMLINK_NOFOLLOW),
            0);
  const timespec late[2] = {{900, 0}, {900, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "a link.jpg").c_str(), late, AT_SYMLINK_NOFOLLOW), 0);

  // Pictures without a readable capture date (the link to nothing among them) sort by date.
  Run("Picture");
  EXPECT_EQ(SeenNames(), (std::vector<std::string>{"1_c dangling.jpg", "2_e.jpg", "3_a link.jpg",
                                                   "4_b.jpg", "d folder link", "sub"}));
  EXPECT_EQ(label.Text(), "Finished.");
  // The links are read from the real folder, where the new names exist only after a native pass.
  if (GetParam() == Target::kNative) {
    EXPECT_EQ(std::filesystem::read_symlink(folder / "1_c dangling.jpg"), "nowhere");
    EXPECT_EQ(std::filesystem::read_symlink(folder / "3_a link.jpg"), "b.jpg")
        << "the link itself is renamed, not the file it points to";
  }
#endif
}

TEST_P(NumberingPassTest, AStripFirstPassTellsHowManyKeptTheirOldNumbers) {
  WriteNamed({"1_x.jpg", "2_x.jpg", "3_x.jpg"});
  ui.answers = {true};
  // Stripping turns '1_x.jpg' into 'x.jpg', so the other two keep their numbers. The sorted list
  // is then 2_x, 3_x, x, which become 1_x, 2_x and 3_x: the names look as before, but the contents
  // have moved on by one.
  Run("Name");
  EXPECT_EQ(SeenNames(), (std::vector<std::string>{"1_x.jpg", "2_x.jpg", "3_x.jpg"}));
  EXPECT_EQ(ContentsOf("1_x.jpg"), "2_x.jpg");
  EXPECT_EQ(ContentsOf("3_x.jpg"), "1_x.jpg");
  EXPECT_EQ(label.Text(),
            "Finished. 2 files kept their old numbers in the strip pass (name taken).");

  Empty();
  // Here 'x.jpg' is wanted twice but 'y.jpg' once, so a single file keeps its number and the
  // singular text is used.
  WriteNamed({"1_x.jpg", "2_x.jpg", "3_y.jpg"});
  ui.answers = {true};
  Run("Name");
  EXPECT_EQ(label.Text(), "Finished. 1 file kept its old number in the strip pass (name taken).");
}

INSTANTIATE_TEST_SUITE_P(Targets, NumberingPassTest,
                         ::testing::Values(Target::kNative, Target::kOverlay),
                         [](const auto& info) {
                           // Gives the two runs of each test readable endings in place of an
                           // index.
                           return info.param == Target::kNative ? "Native" : "Overlay";
                         });

// A numbering list is sorted by the collator; lines whose date keys differ skip it. Both ways
// must agree on every pair, in the locales whose collation differs most from byte order.
TEST(LineBefore, AgreesWithTheCollatorOnEveryPair) {
  // Mixes full digit keys, keys with a blank, keys with one foreign byte, keys that are too short
  // and lines without a key. Two literals are split after a hex escape because the escape would
  // otherwise take in the digits that follow.
  const std::vector<std::string> lines = {
      "20090604171435=/pics/b.jpg",
      "20090604171435=/pics/B.jpg",
      "20090604171435=/pics/a.jpg",
      "20090604171436=/pics/a.jpg",
      "20090604171434 =/pics/z.jpg",
      "19991231235958 =/pics/Ä.jpg",
      "20100101000000 =/pics/ä.jpg",
      "2009060417143x=/pics/c.jpg",
      // Bytes next to the digits, and a high byte, inside the key: a key of digits only counts.
      "2009:604171435=/pics/colon.jpg",
      "200906/4171435=/pics/slash.jpg",
      "20\xC2\xBA"
      "0604171435=/pics/ordinal.jpg",
      "20090604171\x7F"
      "35=/pics/del.jpg",
      "200906041714=/short key.jpg",
      "-=/pics/dash.jpg",
      "/pics/no key.jpg",
      "/pics/10.jpg",
      "/pics/9.jpg",
      "",
      "٢٠٠٩٠٦٠٤١٧١٤٣٥=/arabic digits.jpg",
  };
  for (const char* locale : {"C", "de_DE.UTF-8", "ar_EG.UTF-8", "sv_SE.UTF-8"}) {
    SCOPED_TRACE(locale);
    test::ScopedLocale pinned(locale);
    for (const std::string& a : lines) {
      for (const std::string& b : lines) {
        // Each line is also compared with itself, where the answer has to be false, as std::sort
        // requires of its ordering. The 19 lines give 361 pairs per locale.
        EXPECT_EQ(LineBefore(a, b), platform::CompareTextIgnoreCase(a, b) < 0)
            << "'" << a << "' before '" << b << "'";
      }
    }
  }
}

TEST(ApplyCaptureDateKeys, ShowsEachPictureItReadsWithItsListPosition) {
  test::ProcessStateGuard guard;
  test::ScriptedUi ui;
  test::TempFolder pictures;
  for (const char* name : {"a.txt", "b.JPG", "c.jpeg", "d.jpg"}) {
    pictures.Write(name);
  }
  FileList list;
  for (const char* name : {"a.txt", "b.JPG", "c.jpeg", "d.jpg"}) {
    // The slash binds tighter than the plus, so the path is joined first and the key with its "="
    // is then put in front, in the form of a list line.
    list.push_back("20240101120000 =" + pictures / name);
  }
  RecordingLabel label;
  ApplyCaptureDateKeys(list, &label);
  // 'b.JPG' and 'd.jpg' are read, at places 2 and 4 of the list, so the extension is matched
  // without regard to case. 'a.txt' and 'c.jpeg' are not opened for a date, but they count in the
  // total.
  EXPECT_EQ(label.texts,
            (std::vector<std::string>{"Reading pictures 2/4...", "Reading pictures 4/4..."}));
  EXPECT_EQ(ui.pumps, 2) << "messages are delivered once per picture read";

  // Without a label nothing is shown, but messages are still delivered.
  ui.pumps = 0;
  ApplyCaptureDateKeys(list);
  EXPECT_EQ(ui.pumps, 2);
}

TEST(CaptureDateKey, JoinsTheFirstTwoWordsWithoutColons) {
  EXPECT_EQ(CaptureDateKey("2009:06:04 17:14:35 2048 x 1536 Make (Model)"), "20090604171435");
  EXPECT_EQ(CaptureDateKey("-"), "-");
  // The first two words are "2048" and "x", whatever they mean. The function does not check that
  // they form a date.
  EXPECT_EQ(CaptureDateKey(" 2048 x 1536 Make (Model)"), "2048x");
  // The words "a:b" and ":c:" become "ab" and "c"; "d" is the third word and is dropped.
  EXPECT_EQ(CaptureDateKey("  a:b  :c:  d"), "abc");  // runs of blanks; a word of colons
  EXPECT_EQ(CaptureDateKey("one:word"), "oneword");
  EXPECT_EQ(CaptureDateKey("   "), "");
  EXPECT_EQ(CaptureDateKey(""), "");
}

}  // namespace
}  // namespace pn

namespace pn {
namespace {

// The native file system, recording renames and flushes in order, with a flush that can fail.
class FlushWatch final : public platform::ForwardingFileSystem {
 public:
  FlushWatch() : ForwardingFileSystem(platform::NativeFileSystem()) {}
  std::vector<std::string> events;
  // Zero passes the flush on to the real file system; any other value is returned in its place.
  platform::ErrorCode flushFailure = 0;

  platform::ErrorCode RenameNoReplace(const std::string& from, const std::string& to) override {
    // The rename is made first, so the record shows its outcome. A success is listed by the new
    // name without its folder, a failure just as "refused".
    const platform::ErrorCode failure = Base().RenameNoReplace(from, to);
    events.push_back(failure == 0 ? "rename " + std::string(platform::FileNamePart(to))
                                  : "refused");
    return failure;
  }
  platform::ErrorCode FlushFolder(const std::string& folder) override {
    // Recorded before the result is known, so a flush that is made to fail still counts as tried.
    events.push_back("flush");
    return flushFailure != 0 ? flushFailure : Base().FlushFolder(folder);
  }
};

class FlushTest : public test::NumberingTest {
 protected:
  // The member exists by the time a constructor body runs and still exists in the destructor body,
  // so the installed pointer is valid for as long as it is in use.
  FlushTest() { platform::InstallFileSystem(&watch); }
  ~FlushTest() override { platform::InstallFileSystem(nullptr); }
  FlushWatch watch;
  RecordingLabel label;
};

// Files another program creates in the middle of a pass, under the names a parked file could
// go to: it stays under its temporary name, and the pass ends with an error naming it.
TEST_F(FlushTest, AFileLeftUnderATemporaryNameEndsThePassWithAnError) {
  folder.Write("0_a.jpg", "zero");
  folder.Write("1_a.jpg", "one");
  HookedUi ui;
  // The listing's pump, then one before each file: '0_a.jpg' is parked by now.
  ui.onPump = [this](int pump) {
    if (pump == 3) {
      // Takes the old name of the parked file, so it cannot go back. The next line takes the name
      // '1_a.jpg' wanted, so that file stays put and the parked one cannot go forward either.
      folder.Write("0_a.jpg", "another program's");
      folder.Write("2_a.jpg", "another program's");
    }
  };
  try {
    RunNumberingPass(folder.Path(), "Name", label, true);
    ADD_FAILURE() << "no error raised";
  } catch (const ERenameFailed& error) {
    EXPECT_EQ(
        std::string(error.what()),
        (folder / "1~a.jpg") + " keeps a temporary name: its new and its old name are both taken.");
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"0_a.jpg", "1_a.jpg", "1~a.jpg", "2_a.jpg"}));
  EXPECT_EQ(folder.Read("1~a.jpg"), "zero");
  // Even when the pass ends in an error, the flush comes after the last attempt to rename.
  EXPECT_EQ(watch.events.back(), "flush");
}

TEST_F(FlushTest, EachPassFlushesOnceAtItsEnd) {
  folder.Write("b.jpg");
  folder.Write("a.jpg");
  RunNumberingPass(folder.Path(), "Name", label, true);
  EXPECT_EQ(watch.events, (std::vector<std::string>{"rename 1_a.jpg", "rename 2_b.jpg", "flush"}));
  EXPECT_EQ(label.Text(), "Finished.");

  // With "3_" in front the name has 256 bytes, one more than the limit. It sorts after the two
  // numbered files.
  const std::string longName(254, 'x');
  folder.Write(longName);
  watch.events.clear();
  EXPECT_THROW(RunNumberingPass(folder.Path(), "Name", label, true), ERenameFailed);
  // '1_a.jpg' and '2_b.jpg' already have the names they would get, so no rename is tried for them
  // and the refused one is the only entry before the flush.
  EXPECT_EQ(watch.events, (std::vector<std::string>{"refused", "flush"}))
      << "a pass that ends with an error flushes too";
  EXPECT_EQ(label.Text(), "3/3 Numbering " + longName + "...");

  std::filesystem::remove(folder / longName);
  watch.events.clear();
#ifdef _WIN32
  constexpr platform::ErrorCode kFlushFailure = 1117;  // ERROR_IO_DEVICE
  const std::string failureText = platform::SystemErrorText(kFlushFailure);
#else
  constexpr platform::ErrorCode kFlushFailure = EIO;
  const std::string failureText = "Input/output error";
#endif
  // Unlike a refused rename, a failed flush does not throw: the names are already changed, and the
  // failure is told in the label behind "Finished."
  watch.flushFailure = kFlushFailure;
  RunNumberingPass(folder.Path(), "Delete", label, true);
  EXPECT_EQ(watch.events, (std::vector<std::string>{"rename a.jpg", "rename b.jpg", "flush"}));
  EXPECT_EQ(label.Text(),
            "Finished. Unable to flush " + folder.Path() + " to disk: " + failureText + ".")
      << "a pass does not claim its renames are on disk when the flush failed";
}

}  // namespace
}  // namespace pn

namespace pn {
namespace {

class PassTest : public test::NumberingTest {};

// A folder where the system refuses every rename (a read-only file system, a folder the user
// may not write to): root cannot make one, so this file system plays it.
class RefusingFolder final : public platform::ForwardingFileSystem {
 public:
  explicit RefusingFolder(platform::ErrorCode refusal)
      : ForwardingFileSystem(platform::NativeFileSystem()), refusal_(refusal) {}
  // Returns the refusal without touching the base, so the files keep their names however often the
  // pass tries.
  platform::ErrorCode RenameNoReplace(const std::string&, const std::string&) override {
    return refusal_;
  }
  // Gives the same code as the rename, so a dry run that only plans renames can learn of the
  // refusal beforehand.
  platform::ErrorCode RenameRefusal(const std::string&) const override { return refusal_; }

 private:
  platform::ErrorCode refusal_;
};

TEST_F(PassTest, ADryRunMeetsTheRefusalOfTheRealRun) {
  folder.Write("b.jpg");
  folder.Write("a.jpg");
  test::ScriptedUi ui;
  RecordingLabel label;
#ifdef _WIN32
  const platform::ErrorCode refusals[] = {19, 5};  // ERROR_WRITE_PROTECT, ERROR_ACCESS_DENIED
#else
  const platform::ErrorCode refusals[] = {EROFS, EACCES};
#endif
  for (const platform::ErrorCode refusal : refusals) {
    RefusingFolder refusing(refusal);
    OverlayFileSystem dryRun(refusing);
    std::vector<std::string> messages;
    // Runs the same pass first on the refusing file system and then on the overlay above it. The
    // casts give both pointers one type, which the braced list needs.
    for (platform::FileSystem* files : {static_cast<platform::FileSystem*>(&refusing),
                                        static_cast<platform::FileSystem*>(&dryRun)}) {
      platform::InstallFileSystem(files);
      try {
        RunNumberingPass(folder.Path(), "Name", label, true);
        messages.push_back("no error");
      } catch (const ERenameFailed& error) {
        messages.push_back(error.what());
      }
      // Both file systems end with this round of the outer loop, so neither may stay installed.
      platform::InstallFileSystem(nullptr);
    }
    const std::string expected = "Unable to rename " + (folder / "a.jpg") + " to " +
                                 (folder / "1_a.jpg") + ".\r\n" +
                                 platform::SystemErrorText(refusal);
    // The first file in the list, a.jpg, already ends the pass, so each run yields one message,
    // and the two must be equal to the letter.
    EXPECT_EQ(messages, (std::vector<std::string>{expected, expected}));
    EXPECT_TRUE(dryRun.Renames().empty());
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

// A dry run reads a file under its planned name from the real file it stands for, and a name
// the plan vacated reads as gone.
TEST_F(PassTest, ADryRunReadsAPlannedNameFromItsRealFile) {
  folder.Write("a.jpg", "bytes of a");
  OverlayFileSystem dryRun(platform::NativeFileSystem());
  ASSERT_EQ(dryRun.RenameNoReplace(folder / "a.jpg", folder / "1_a.jpg"), 0);

  std::unique_ptr<platform::ReadableFile> file;
  ASSERT_EQ(dryRun.OpenForReading(folder / "1_a.jpg", file), 0);
  char bytes[16] = {};
  platform::ErrorCode error = 0;
  // The arguments are evaluated before the string is built, so the buffer is filled by then and
  // the returned count sets the length: 10 bytes, which fit into 16.
  EXPECT_EQ(
      std::string(bytes, static_cast<std::size_t>(file->ReadAt(0, bytes, sizeof bytes, error))),
      "bytes of a");
  std::unique_ptr<platform::ReadableFile> vacated;
  // The real file still has this name on disk, yet the plan moved it away, and the plan decides.
  EXPECT_EQ(dryRun.OpenForReading(folder / "a.jpg", vacated), platform::kNotFound);
  std::unique_ptr<platform::ReadableFile> sub;
  EXPECT_EQ(dryRun.OpenForReading(folder.Path(), sub), 0);
  EXPECT_EQ(sub->Kind(), platform::EntryKind::Folder);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.jpg"}));
}

// The native file system as one that cannot refuse a taken name by itself: every rename it
// makes counts as unguarded.
class UnguardedFolder final : public platform::ForwardingFileSystem {
 public:
  UnguardedFolder() : ForwardingFileSystem(platform::NativeFileSystem()) {}
  platform::ErrorCode RenameNoReplace(const std::string& from, const std::string& to) override {
    const platform::ErrorCode failure = Base().RenameNoReplace(from, to);
    // Counts only renames that took place, since a failed one cannot have replaced anything.
    if (failure == 0) {
      ++unguarded_;
    }
    return failure;
  }
  // The count grows over the object's whole life and is not reset between passes.
  std::size_t UnguardedRenames() const override { return unguarded_; }

 private:
  std::size_t unguarded_ = 0;
};

class RecordingNotices final : public platform::UiServices {
 public:
  RecordingNotices() { platform::InstallUiServices(this); }
  ~RecordingNotices() override { platform::InstallUiServices(nullptr); }
  std::vector<std::string> notices;
  void ProcessMessages() override {}
  // Yes makes a numbered folder go through a strip pass before it is numbered, which gives two
  // passes from one call.
  bool AskYesNo(const std::string&) override { return true; }
  void ShowMessage(const std::string&) override {}
  void ShowError(const std::string&) override {}
  void ShowNotice(const std::string& text) override { notices.push_back(text); }
  // Marks each name the engine shows, to see that it asks.
  std::string ShownName(const std::string& name) const override { return "<" + name + ">"; }
};

TEST_F(PassTest, AFileSystemThatCannotRefuseATakenNameIsToldOncePerPass) {
  constexpr const char* kNotice =
      "The file system of this folder cannot refuse a taken name by itself: each new name is "
      "tested just before its rename, so a file another program creates under that name in "
      "between is replaced.";
  folder.Write("2_b.jpg");
  folder.Write("1_a.jpg");
  folder.Write("3_c.jpg");
  UnguardedFolder unguarded;
  platform::InstallFileSystem(&unguarded);
  RecordingNotices ui;
  RecordingLabel label;
  RunNumberingPass(folder.Path(), "Name", label, false);
  // Each of the two passes renames three files, so six unguarded renames lead to only two notices.
  EXPECT_EQ(ui.notices, (std::vector<std::string>{kNotice, kNotice}))
      << "once in the strip pass, once in the numbering pass";
  const auto log = LogTexts();
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("RenumberFile: ") + kNotice), 2);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_c.jpg", "2_b.jpg", "3_a.jpg"}));

  ui.notices.clear();
  // Goes back to the native file system, so the following pass shows that the notice comes from
  // the file system's count and not from the pass as such.
  platform::InstallFileSystem(nullptr);
  RunNumberingPass(folder.Path(), "Delete", label, true);
  EXPECT_TRUE(ui.notices.empty()) << "a file system that refuses taken names says nothing";
}

TEST_F(PassTest, NamesInTheTextsAreShownAsTheFrontEndShowsThem) {
  folder.Write("a.jpg");
  // Already 255 bytes long, so any number in front makes the rename fail and brings out the error
  // text with both names.
  const std::string longName(255, 'x');
  folder.Write(longName);
  RecordingNotices ui;
  RecordingLabel label;
  try {
    RunNumberingPass(folder.Path(), "Name", label, true);
    ADD_FAILURE() << "no error raised";
  } catch (const ERenameFailed& error) {
    // The error marks the whole path of each name, while the label further down marks the bare
    // file name, so both kinds of text go through ShownName.
    EXPECT_EQ(std::string(error.what()), "Unable to rename <" + (folder / longName) + "> to <" +
                                             (folder / ("2_" + longName)) + ">.\r\n" +
                                             test::NameTooLongText());
  }
  EXPECT_EQ(label.texts[1], "1/2 Numbering <a.jpg>...");
}

}  // namespace
}  // namespace pn
