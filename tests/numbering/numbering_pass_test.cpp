#include "numbering/numbering_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "numbering/overlay_file_system.h"
#include "numbering_fixture.h"
#include "platform/paths.h"

namespace pn {
namespace {

using test::RecordingLabel;
using test::SetWriteTime;

constexpr const char* kQuestion = "Do you want to strip the numbers off, before numbering?";

std::string Padded(int number, int width) {
  std::string text = std::to_string(number);
  return std::string(static_cast<std::size_t>(width) - text.size(), '0') + text;
}

// Answers questions from a queue (No when it runs dry) and lets a test act while the pass
// waits for an answer or lets messages through.
class HookedUi final : public platform::UiServices {
 public:
  HookedUi() { platform::InstallUiServices(this); }
  ~HookedUi() override { platform::InstallUiServices(nullptr); }

  std::deque<bool> answers;
  std::vector<std::string> questions;
  int pumps = 0;
  std::function<void(int pump)> onPump;
  std::function<void()> onQuestion;

  void ProcessMessages() override {
    ++pumps;
    if (onPump) {
      onPump(pumps);
    }
  }
  bool AskYesNo(const std::string& question) override {
    questions.push_back(question);
    if (onQuestion) {
      onQuestion();
    }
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

class NumberingPassTest : public test::NumberingTest, public ::testing::WithParamInterface<Target> {
 protected:
  void SetUp() override {
    if (GetParam() == Target::kOverlay) {
      overlay = std::make_unique<OverlayFileSystem>(platform::NativeFileSystem());
      platform::InstallFileSystem(overlay.get());
    }
  }
  void TearDown() override { platform::InstallFileSystem(nullptr); }

  void Run(const std::string& orderName, bool ascending = true) {
    if (GetParam() == Target::kOverlay) {
      before = folder.Names();
    }
    RunNumberingPass(folder.Path(), orderName, label, ascending);
    CheckRealFolderUntouched();
  }

  // The names the pass sees now, sorted by bytes.
  std::vector<std::string> Names() const {
    std::vector<platform::FolderEntry> entries;
    platform::Files().ListFolder(folder.Path(), entries);
    std::vector<std::string> names;
    for (const auto& entry : entries) {
      if (entry.name != "." && entry.name != "..") {
        names.push_back(entry.name);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The contents of the file now called name.
  std::string Read(const std::string& name) const {
    const std::string real = platform::Files().ContentPath(folder / name);
    return folder.Read(std::string(platform::FileNamePart(real)));
  }

  void CheckRealFolderUntouched() {
    if (GetParam() == Target::kOverlay) {
      EXPECT_EQ(folder.Names(), before) << "the overlay must not touch the real folder";
    }
  }

  // Removes every file, and starts a fresh overlay of the empty folder.
  void Empty() {
    for (const auto& name : folder.Names()) {
      std::filesystem::remove(folder / name);
    }
    SetUp();
  }

  void WriteNamed(const std::vector<std::string>& names) {
    for (const auto& name : names) {
      folder.Write(name, name);
    }
  }

  std::unique_ptr<OverlayFileSystem> overlay;
  std::vector<std::string> before;
  HookedUi ui;
  RecordingLabel label;
};

TEST_P(NumberingPassTest, NumbersTwelveFilesByNameBothWays) {
  std::vector<std::string> names;
  for (char c = 'a'; c < 'a' + 12; ++c) {
    names.push_back(std::string(1, c) + ".jpg");
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(7));
  WriteNamed(names);
  std::sort(names.begin(), names.end());

  Run("Name");
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) {
    expected.push_back(Padded(i + 1, 2) + "_" + names[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(Names(), expected);
  EXPECT_EQ(Read("03_c.jpg"), "c.jpg");
  EXPECT_EQ(label.texts.front(), "");
  EXPECT_EQ(label.texts[3], "3/12 Numbering c.jpg...");
  EXPECT_EQ(label.Text(), "Finished.");
  EXPECT_TRUE(ui.questions.empty()) << "'12_l' holds no number as the folder was";
  EXPECT_EQ(ui.pumps, 1 + 12) << "once for the listing, once before every file";

  // Numbered again, descending: the file sorting last gets 01, and the label counts down.
  label.texts.clear();
  ui.answers = {false};
  Run("Name", false);
  EXPECT_EQ(ui.questions, std::vector<std::string>{kQuestion});
  expected.clear();
  for (int i = 0; i < 12; ++i) {
    expected.push_back(Padded(12 - i, 2) + "_" + names[static_cast<std::size_t>(i)]);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
  EXPECT_EQ(Read("01_l.jpg"), "l.jpg");
  EXPECT_EQ(label.texts[1], "12/12 Numbering 12_l.jpg...");
  EXPECT_EQ(label.texts[12], "1/12 Numbering 01_a.jpg...");
  EXPECT_EQ(label.Text(), "Finished.");
  EXPECT_EQ(LogTexts().back(),
            "RenumberFile: " + (folder / "01_a.jpg") + " to " + (folder / "12_a.jpg"));
}

TEST_P(NumberingPassTest, NumberWidthFollowsTheFileCount) {
  for (const int count : {9, 10, 100}) {
    test::TempFolder files;
    for (int i = 0; i < count; ++i) {
      files.Write("f" + Padded(i, 3) + ".txt");
    }
    if (GetParam() == Target::kOverlay) {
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
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(names.front(), Padded(1, width) + "_f000.txt") << count;
    EXPECT_EQ(names.back(), Padded(count, width) + "_f" + Padded(count - 1, 3) + ".txt");
  }
}

TEST_P(NumberingPassTest, OddNamesHiddenFilesAndSubFolders) {
  const std::vector<std::string> names = {"x=y.jpg",  " lead.jpg", "trail.jpg ",
                                          "tab\t",    "été.jpg",   "Zürich.png",
                                          "日本.txt", ".hidden",   "a:b"};
  WriteNamed(names);
  std::filesystem::create_directory(folder / "sub");
  folder.Write("sub/inner.jpg");
  State().KeyDateModified = true;

  Run("Name");
  // Sorted ignoring case, in the English locale: blanks and punctuation first, accents after
  // their base letters.
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_ lead.jpg", "2_.hidden", "3_a:b", "4_été.jpg",
                                               "5_tab\t", "6_trail.jpg ", "7_x=y.jpg",
                                               "8_Zürich.png", "9_日本.txt", "sub"}));
  EXPECT_EQ(Read("6_trail.jpg "), "trail.jpg ");
  EXPECT_EQ(folder.Read("sub/inner.jpg"), "") << "sub-folders are never entered";
  EXPECT_TRUE(std::filesystem::exists(folder / "sub/inner.jpg"));
  EXPECT_FALSE(State().KeyDateModified) << "a Name pass lists without keys";

  Run("Delete");
  std::vector<std::string> stripped = names;
  stripped.push_back("sub");
  std::sort(stripped.begin(), stripped.end());
  EXPECT_EQ(Names(), stripped);
  EXPECT_TRUE(ui.questions.empty());
}

TEST_P(NumberingPassTest, NamesThatAreNotUtf8AreRenamedByteForByte) {
  const std::string latin1 = "caf\xe9.jpg";
  WriteNamed({latin1, "b.jpg", "\xff"});
  Run("Name");
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_b.jpg", "2_" + latin1, "3_\xff"}));
  EXPECT_EQ(Read("2_" + latin1), latin1);
  Run("Delete");
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.jpg", latin1, "\xff"}));
}

TEST_P(NumberingPassTest, DateOrderUsesTheDateModifiedThenThePath) {
  WriteNamed({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
  SetWriteTime(folder / "a.jpg", 1244128476);  // 2009, same key as b (two-second steps)
  SetWriteTime(folder / "b.jpg", 1244128477);
  SetWriteTime(folder / "c.jpg", 1244128400);  // 2009, earlier
  SetWriteTime(folder / "d.jpg", 0);           // 1970
  SetWriteTime(folder / "e.jpg", 4102444800);  // 2100, out of reach of the old file time format

  Run("Date");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"1_d.jpg", "2_c.jpg", "3_a.jpg", "4_b.jpg", "5_e.jpg"}));
  EXPECT_TRUE(State().KeyDateModified);

  ui.answers = {true};
  Run("Name");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"1_a.jpg", "2_b.jpg", "3_c.jpg", "4_d.jpg", "5_e.jpg"}))
      << "a Name pass after a Date pass sorts by name again";
  EXPECT_FALSE(State().KeyDateModified);
}

TEST_P(NumberingPassTest, PicturesWithoutCaptureDateSortByDateModified) {
  WriteNamed({"a.JPG", "b.jpg", "c.jpeg", "d.png"});
  SetWriteTime(folder / "a.JPG", 400);
  SetWriteTime(folder / "b.jpg", 300);
  SetWriteTime(folder / "c.jpeg", 200);
  SetWriteTime(folder / "d.png", 100);
  Run("Picture");
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_d.png", "2_c.jpeg", "3_b.jpg", "4_a.JPG"}));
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
    Empty();
    WriteNamed(start);
    ui.answers = {c.answer};
    ui.questions.clear();
    label.texts.clear();
    Run("Name");
    EXPECT_EQ(ui.questions, std::vector<std::string>{kQuestion});
    EXPECT_EQ(Names(), c.after) << "answer " << c.answer;
    EXPECT_EQ(Read(c.answer ? "12_zebra.jpg" : "01_zebra.jpg"), "01_zebra.jpg");
    const auto finished = std::count(label.texts.begin(), label.texts.end(), "Finished.");
    EXPECT_EQ(finished, c.answer ? 2 : 1) << "the strip pass ends with its own Finished.";
  }
}

TEST_P(NumberingPassTest, DoesNotAskWhenTheNumberIsNotAsWideAsTheCount) {
  std::vector<std::string> names = {"12_sunset.jpg"};
  for (int i = 0; i < 119; ++i) {
    names.push_back("a" + Padded(i, 3) + ".jpg");
  }
  WriteNamed(names);
  Run("Name");
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(Names().front(), "001_sunset.jpg");
  EXPECT_EQ(Names().back(), "120_a118.jpg");
}

TEST_P(NumberingPassTest, SwapsNumbersThroughATemporaryName) {
  folder.Write("1_a.jpg", "first");
  folder.Write("2_a.jpg", "second");
  Run("Name", false);
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_a.jpg", "2_a.jpg"}));
  EXPECT_EQ(Read("1_a.jpg"), "second");
  EXPECT_EQ(Read("2_a.jpg"), "first");
  EXPECT_EQ(label.Text(), "Finished.");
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
  folder.Write("1~a.jpg", "a file of the user's");
  Run("Name");
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_a.jpg", "2_a.jpg", "3_1~a.jpg", "4_a.jpg"}));
  EXPECT_EQ(Read("1_a.jpg"), "zero");
  EXPECT_EQ(Read("2_a.jpg"), "one");
  EXPECT_EQ(Read("3_1~a.jpg"), "a file of the user's");
  EXPECT_EQ(Read("4_a.jpg"), "two");
  const auto log = LogTexts();
  EXPECT_EQ(log.front(), "RenumberFile: " + (folder / "0_a.jpg") + " to " + (folder / "1#a.jpg") +
                             " until " + (folder / "1_a.jpg") + " is free")
      << "the user's '1~a.jpg' is not touched";
  EXPECT_EQ(label.Text(), "Finished.");
}

TEST_P(NumberingPassTest, ATakenNameIsKeptAndCounted) {
  WriteNamed({"01_beach.jpg", "beach.jpg", "02_sea.jpg", "03_sea.jpg"});
  Run("Delete");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"01_beach.jpg", "03_sea.jpg", "beach.jpg", "sea.jpg"}));
  EXPECT_EQ(Read("beach.jpg"), "beach.jpg");
  EXPECT_EQ(Read("sea.jpg"), "02_sea.jpg");
  EXPECT_EQ(label.Text(), "Finished. 2 files kept their names (name taken).");
  const auto log = LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "RenumberFile: " + (folder / "01_beach.jpg") +
                          " keeps its name: " + (folder / "beach.jpg") + " is taken"),
            log.end());

  platform::Files().DeleteFile(folder / "03_sea.jpg");
  Run("Delete");
  EXPECT_EQ(label.Text(), "Finished. 1 file kept its name (name taken).");
}

TEST_P(NumberingPassTest, AParkedFileWhoseNameStaysTakenGoesBack) {
  // '01_02_a' waits for '02_a', which cannot become 'a' after all: both keep their names.
  WriteNamed({"01_02_a", "02_a", "a"});
  Run("Delete");
  EXPECT_EQ(Names(), (std::vector<std::string>{"01_02_a", "02_a", "a"}));
  EXPECT_EQ(Read("01_02_a"), "01_02_a");
  EXPECT_EQ(label.Text(), "Finished. 2 files kept their names (name taken).");
}

TEST_P(NumberingPassTest, AnEmptyFolderEndsWithFinished) {
  std::filesystem::create_directory(folder / "only a folder");
  Run("Name");
  Run("Date", false);
  EXPECT_EQ(label.texts, (std::vector<std::string>{"", "Finished.", "", "Finished."}));
  EXPECT_TRUE(ui.questions.empty());
}

TEST_P(NumberingPassTest, AVanishedFileIsLoggedAndItsNumberSkipped) {
  WriteNamed({"a.jpg", "b.jpg", "c.jpg"});
  // The listing's pump comes first, then one before each file: b.jpg goes before its turn.
  ui.onPump = [this](int pump) {
    if (pump == 3) {
      platform::Files().DeleteFile(folder / "b.jpg");
    }
  };
  before =
      GetParam() == Target::kNative ? std::vector<std::string>{"a.jpg", "c.jpg"} : folder.Names();
  RunNumberingPass(folder.Path(), "Name", label, true);
  CheckRealFolderUntouched();
  EXPECT_EQ(Names(), (std::vector<std::string>{"1_a.jpg", "3_c.jpg"}));
  const auto log = LogTexts();
  EXPECT_NE(
      std::find(log.begin(), log.end(), "renumberfile:" + (folder / "b.jpg") + " does not exist"),
      log.end());
  EXPECT_EQ(label.Text(), "Finished.");
}

TEST_P(NumberingPassTest, TheLoopRunsOverTheListReloadedAfterTheQuestion) {
  WriteNamed({"1_a.jpg", "2_b.jpg", "3_c.jpg"});
  ui.answers = {true};
  ui.onQuestion = [this] {
    folder.Write("d.jpg", "d.jpg");
    folder.Write("e.jpg", "e.jpg");
  };
  before = {"1_a.jpg", "2_b.jpg", "3_c.jpg", "d.jpg", "e.jpg"};
  RunNumberingPass(folder.Path(), "Name", label, false);
  CheckRealFolderUntouched();
  EXPECT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"1_e.jpg", "2_d.jpg", "3_c.jpg", "4_b.jpg", "5_a.jpg"}));
  EXPECT_EQ(label.texts[label.texts.size() - 6], "5/5 Numbering e.jpg...");
}

TEST_P(NumberingPassTest, ARefusedRenameEndsThePassWithItsMessage) {
  const std::string longName = "1b" + std::string(249, 'x') + ".jpg";  // 255 bytes
  struct Case {
    std::vector<std::string> names;
    bool ascending;
    std::vector<std::string> after;
    std::string stranded;
  };
  const Case cases[] = {
      // Refused in the middle of a swap: the parked file goes back to its old name.
      {{"1_a.jpg", longName, "2_a.jpg"}, false, {"1_a.jpg", longName, "2_a.jpg"}, ""},
      // Refused in the middle of a chain: '1_a.jpg' went on to 2 while '0_a.jpg' took its
      // name, so the parked file can go neither on nor back.
      {{"0_a.jpg", "1_a.jpg", longName, "2_a.jpg"},
       true,
       {"1_a.jpg", longName, "2_a.jpg", "2~a.jpg"},
       "\r\n" + (folder / "2~a.jpg") +
           " keeps a temporary name: its new and its old name are both taken."},
  };
  for (const Case& c : cases) {
    Empty();
    WriteNamed(c.names);
    before = folder.Names();
    label.texts.clear();
    const std::string target = (c.ascending ? "3_" : "2_") + longName;
    try {
      RunNumberingPass(folder.Path(), "Name", label, c.ascending);
      ADD_FAILURE() << "no error raised";
    } catch (const ERenameFailed& error) {
      EXPECT_EQ(std::string(error.what()), "Unable to rename " + (folder / longName) + " to " +
                                               (folder / target) + ".\r\nFile name too long" +
                                               c.stranded);
    }
    CheckRealFolderUntouched();
    std::vector<std::string> after = c.after;
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Names(), after);
    EXPECT_EQ(label.Text(), (c.ascending ? "3/4 Numbering " : "2/3 Numbering ") + longName + "...")
        << "the label keeps its last progress text";
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, NumberingPassTest,
                         ::testing::Values(Target::kNative, Target::kOverlay),
                         [](const auto& info) {
                           return info.param == Target::kNative ? "Native" : "Overlay";
                         });

TEST(CaptureDateKey, JoinsTheFirstTwoWordsWithoutColons) {
  EXPECT_EQ(CaptureDateKey("2009:06:04 17:14:35 2048 x 1536 Make (Model)"), "20090604171435");
  EXPECT_EQ(CaptureDateKey("-"), "-");
  EXPECT_EQ(CaptureDateKey(" 2048 x 1536 Make (Model)"), "2048x");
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
  platform::ErrorCode flushFailure = 0;

  platform::ErrorCode RenameNoReplace(const std::string& from, const std::string& to) override {
    const platform::ErrorCode failure = Base().RenameNoReplace(from, to);
    events.push_back(failure == 0 ? "rename " + std::string(platform::FileNamePart(to))
                                  : "refused");
    return failure;
  }
  platform::ErrorCode FlushFolder(const std::string& folder) override {
    events.push_back("flush");
    return flushFailure != 0 ? flushFailure : Base().FlushFolder(folder);
  }
};

class FlushTest : public test::NumberingTest {
 protected:
  FlushTest() { platform::InstallFileSystem(&watch); }
  ~FlushTest() override { platform::InstallFileSystem(nullptr); }
  FlushWatch watch;
  RecordingLabel label;
};

TEST_F(FlushTest, EachPassFlushesOnceAtItsEnd) {
  folder.Write("b.jpg");
  folder.Write("a.jpg");
  RunNumberingPass(folder.Path(), "Name", label, true);
  EXPECT_EQ(watch.events, (std::vector<std::string>{"rename 1_a.jpg", "rename 2_b.jpg", "flush"}));
  EXPECT_EQ(label.Text(), "Finished.");

  const std::string longName(254, 'x');
  folder.Write(longName);
  watch.events.clear();
  EXPECT_THROW(RunNumberingPass(folder.Path(), "Name", label, true), ERenameFailed);
  EXPECT_EQ(watch.events, (std::vector<std::string>{"refused", "flush"}))
      << "a pass that ends with an error flushes too";
  EXPECT_EQ(label.Text(), "3/3 Numbering " + longName + "...");

  std::filesystem::remove(folder / longName);
  watch.events.clear();
  watch.flushFailure = EIO;
  RunNumberingPass(folder.Path(), "Delete", label, true);
  EXPECT_EQ(watch.events, (std::vector<std::string>{"rename a.jpg", "rename b.jpg", "flush"}));
  EXPECT_EQ(label.Text(),
            "Finished. Unable to flush " + folder.Path() + " to disk: Input/output error.")
      << "a pass does not claim its renames are on disk when the flush failed";
}

}  // namespace
}  // namespace pn
