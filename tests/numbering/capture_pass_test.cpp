// A "Capture" numbering pass: the order of a whole camera card, the files of one shot under one
// number. The capture times come from a stand-in reader, so RAW files and videos get the times a
// case needs; one case reads real camera JPEGs.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "numbering/numbering_pass.h"
#include "numbering/overlay_file_system.h"
#include "numbering/pass_journal.h"
#include "numbering/pass_session.h"
#include "numbering/renumber_file.h"
#include "numbering_fixture.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"

namespace pn {
namespace {

using Names = std::vector<std::string>;
using test::RecordingLabel;

// Seconds since 1970 of "YYYY-MM-DD hh:mm:ss" read as UTC (the tests' local time).
std::int64_t UtcSeconds(const std::string& text) {
  // The zeroed start matters for fields the scan never fills, such as tm_isdst, and keeps a text
  // that matches only in part from leaving garbage behind.
  std::tm when = {};
  EXPECT_EQ(std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &when.tm_year, &when.tm_mon,
                        &when.tm_mday, &when.tm_hour, &when.tm_min, &when.tm_sec),
            6)
      << text;
  // std::tm counts years from 1900 and months from 0, so "2024-06-01" must end as tm_year 124 and
  // tm_mon 5.
  when.tm_year -= 1900;
  when.tm_mon -= 1;
  return test::UtcSecondsOf(when);
}

// "YYYY-MM-DD hh:mm:ss.mmm" as a capture time.
TCaptureTime Taken(const std::string& text) {
  TCaptureTime taken;
  // Unlike std::tm, this type takes the year and month as written: "2024-06-01 10:00:00.120" gives
  // year 2024, month 6 and millisecond 120. The fraction is read as a whole number, so rows must
  // spell out three digits; ".5" would mean 5 ms.
  platform::LocalDateTime& when = taken.when;
  EXPECT_EQ(std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d", &when.year, &when.month,
                        &when.day, &when.hour, &when.minute, &when.second, &when.millisecond),
            7)
      << text;
  taken.source = "DateTimeOriginal";
  return taken;
}

struct File {
  std::string name;
  // "YYYY-MM-DD hh:mm:ss.mmm" the reader gives it, or "" for none.
  std::string taken;
  // Its date modified, "YYYY-MM-DD hh:mm:ss"; every file without one has the same.
  std::string modified;
};

// Gives each file the time its row names, found by its name without number prefix, and
// records what it was asked.
class StandInReader {
 public:
  explicit StandInReader(const std::vector<File>& files) {
    for (const File& file : files) {
      // A row without a time gets no entry, and that absence is what makes the reader answer that
      // the file has no date.
      if (!file.taken.empty()) {
        // Keyed by the name with its number taken off, "03_IMG_0001.CR2" as "IMG_0001.CR2", so the
        // lookup still works after a pass changed the prefix. Two rows that differ only in their
        // prefix would share one entry, and the later would win.
        taken_[NumberedFileName(file.name, 0, 0, true)] = file.taken;
      }
    }
  }
  // The callable holds a pointer to this object, so the object must outlive every pass or plan
  // that was given it.
  TCaptureReader Reader() {
    return [this](const std::string& path, TVideoClock clock) -> std::optional<TCaptureTime> {
      const std::string name(platform::FileNamePart(path));
      // Logged before the lookup, so a file without a time counts as read too: scan.png is among
      // the mixed card's expected reads.
      read.push_back(name);
      clocks.push_back(clock);
      const auto it = taken_.find(NumberedFileName(name, 0, 0, true));
      if (it == taken_.end()) {
        return std::nullopt;
      }
      return Taken(it->second);
    };
  }
  Names read;
  std::vector<TVideoClock> clocks;

 private:
  std::map<std::string, std::string> taken_;
};

enum class Target { kNative, kOverlay };

// Every test here is started once against the real folder and once as a dry run. In a dry run the
// renames exist only in the overlay, so SeenNames gives the planned names while folder.Names gives
// the untouched real ones.
class CapturePassTest : public test::NumberingTest, public ::testing::WithParamInterface<Target> {
 protected:
  // Table tests call this again before each row: a dry run then gets a new overlay without the
  // renames planned for the row before, and a real run is left as it is.
  void SetUp() override {
    if (GetParam() == Target::kOverlay) {
      overlay = std::make_unique<OverlayFileSystem>(platform::NativeFileSystem());
      platform::InstallFileSystem(overlay.get());
    }
  }
  // Runs before the fixture's members are destroyed, so no pointer to a dead overlay stays
  // installed.
  void TearDown() override { platform::InstallFileSystem(nullptr); }

  void Write(const std::vector<File>& files) {
    for (const File& file : files) {
      // The content is the file's original name, so a test can later tell which file ended up
      // under a given name, not just that the name exists.
      folder.Write(file.name, file.name);
      test::SetWriteTime(folder / file.name,
                         UtcSeconds(file.modified.empty() ? "2024-07-01 00:00:00" : file.modified));
    }
  }

  // Runs the pass; a dry run must leave the real folder as it was.
  void Run(StandInReader& reader, bool ascending = true, bool pairs = true,
           TVideoClock clock = TVideoClock::Utc) {
    const Names before = folder.Names();
    TCaptureOptions options;
    options.reader = reader.Reader();
    options.pairs = pairs;
    options.videoClock = clock;
    RunNumberingPass(folder.Path(), "Capture", label, ascending, options);
    if (GetParam() == Target::kOverlay) {
      EXPECT_EQ(folder.Names(), before) << "a dry run renames nothing";
    }
  }

  std::unique_ptr<OverlayFileSystem> overlay;
  test::ScriptedUi ui;
  RecordingLabel label;
};

// A card of one trip: camera and phone pictures, RAW+JPEG with a sidecar, a Live Photo, a video,
// a file without a date and a counter that wrapped from IMG_9999 to IMG_0002.
const std::vector<File> kMixedCard = {
    {"scan.png", "", "2024-06-01 08:00:00"},  // a still without a date: its date modified
    {"MVI_0002.MP4", "2024-06-01 09:00:00.000", ""},
    {"IMG_20240601_093000.jpg", "2024-06-01 09:30:00.000", ""},
    {"DSC_0100.JPG", "2024-06-01 10:00:00.500", ""},
    {"DSC_0101.JPG", "2024-06-01 10:00:00.120", ""},  // sub-seconds: a fraction, not a number
    {"notes.txt", "", "2024-06-01 10:30:01"},         // never read
    {"IMG_0001.CR2", "2024-06-01 11:00:00.000", ""},
    {"IMG_0001.JPG", "2024-06-01 11:00:00.000", ""},
    {"IMG_0001.CR2.xmp", "", "2024-07-02 00:00:00"},  // never read: joins the RAW
    {"IMG_4000.HEIC", "2024-06-01 12:00:00.000", ""},
    {"IMG_4000.MOV", "2024-06-01 12:00:01.500", ""},
    {"IMG_9999.JPG", "2024-06-01 13:00:00.000", ""},
    {"IMG_0002.JPG", "2024-06-01 13:00:05.000", ""},
};

// With pairs, thirteen files make ten numbers: the RAW, its JPEG and its sidecar share one, the
// HEIC and its MOV another. Ten numbers need two digits, hence "01". Descending order turns the
// shots around but keeps each together, so the RAW's shot moves from 07 to 04 (11 - 7). Without
// pairs there are thirteen numbers, and the sidecar gets the last by its date modified, 2 July.
TEST_P(CapturePassTest, NumbersAMixedCardByCaptureTimeAShotUnderOneNumber) {
  struct Case {
    const char* what;
    bool ascending;
    bool pairs;
    Names after;
  };
  const Case cases[] = {
      {"ascending, pairs",
       true,
       true,
       {"01_scan.png", "02_MVI_0002.MP4", "03_IMG_20240601_093000.jpg", "04_DSC_0101.JPG",
        "05_DSC_0100.JPG", "06_notes.txt", "07_IMG_0001.CR2", "07_IMG_0001.CR2.xmp",
        "07_IMG_0001.JPG", "08_IMG_4000.HEIC", "08_IMG_4000.MOV", "09_IMG_9999.JPG",
        "10_IMG_0002.JPG"}},
      {"descending, pairs",
       false,
       true,
       {"10_scan.png", "09_MVI_0002.MP4", "08_IMG_20240601_093000.jpg", "07_DSC_0101.JPG",
        "06_DSC_0100.JPG", "05_notes.txt", "04_IMG_0001.CR2", "04_IMG_0001.CR2.xmp",
        "04_IMG_0001.JPG", "03_IMG_4000.HEIC", "03_IMG_4000.MOV", "02_IMG_9999.JPG",
        "01_IMG_0002.JPG"}},
      // Each file alone; the sidecar by its date modified, after every capture time.
      {"ascending, no pairs",
       true,
       false,
       {"01_scan.png", "02_MVI_0002.MP4", "03_IMG_20240601_093000.jpg", "04_DSC_0101.JPG",
        "05_DSC_0100.JPG", "06_notes.txt", "07_IMG_0001.CR2", "08_IMG_0001.JPG", "09_IMG_4000.HEIC",
        "10_IMG_4000.MOV", "11_IMG_9999.JPG", "12_IMG_0002.JPG", "13_IMG_0001.CR2.xmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : folder.Names()) {
      std::filesystem::remove(test::FsPath(folder / name));
    }
    SetUp();
    Write(kMixedCard);
    StandInReader reader(kMixedCard);
    Run(reader, c.ascending, c.pairs);
    // The tables list the names in capture order; SeenNames gives them in name order, so the
    // expected list is sorted to match.
    Names after = c.after;
    std::sort(after.begin(), after.end());
    EXPECT_EQ(SeenNames(), after);
    // The sidecar's number changes from row to row (07, 04, 13), so it is found by the rest of its
    // name. Its content then proves that it is the same file and not another one under that name.
    const auto sidecar = std::find_if(after.begin(), after.end(), [](const std::string& name) {
      return name.find("IMG_0001.CR2.xmp") != std::string::npos;
    });
    ASSERT_NE(sidecar, after.end());
    EXPECT_EQ(ContentsOf(*sidecar), "IMG_0001.CR2.xmp");
    EXPECT_EQ(label.Text(), "Finished.");
    EXPECT_TRUE(ui.questions.empty());
    // Pictures and videos are read; sidecars and other files never.
    std::sort(reader.read.begin(), reader.read.end());
    EXPECT_EQ(reader.read, (Names{"DSC_0100.JPG", "DSC_0101.JPG", "IMG_0001.CR2", "IMG_0001.JPG",
                                  "IMG_0002.JPG", "IMG_20240601_093000.jpg", "IMG_4000.HEIC",
                                  "IMG_4000.MOV", "IMG_9999.JPG", "MVI_0002.MP4", "scan.png"}));
  }
}

TEST_P(CapturePassTest, GroupsFilesOfOneShotByName) {
  struct Case {
    const char* what;
    std::vector<File> files;
    Names after;
    std::string finalText;
  };
  // In the two-body row the JPEG is 2.001 s after the RAW and splits off; the MOV at 3.000 s is
  // 0.999 s from the JPEG but 3.000 s from the RAW, so it goes with the JPEG. In the row about
  // keys, PIC sorts at its still's 09:00 although its video says 05:00, DOC by its dates modified
  // of 10:00 and 11:00, and CLIP at its video's 12:00 although its files were modified at 08:00
  // and 07:00.
  const Case cases[] = {
      {"sidecars join the file they name; one of a name, others stay alone",
       {{"IMG_0001.CR2", "2024-06-01 10:00:00.000", ""},
        {"IMG_0001.CR2.xmp", "", ""},
        {"IMG_0001_01.CR2.xmp", "", ""},  // darktable's duplicate
        {"IMG_0001.xmp", "", ""},
#ifndef _WIN32
        // Windows names ignore letter case: two names that differ only in it cannot both exist.
        {"img_0001.XMP", "", ""},  // the same sidecar name again, ignoring case
#endif
        {"IMG_0002.JPG", "2024-06-01 09:00:00.000", ""},
        {"IMG_0003.CR2.xmp", "", "2024-06-01 09:30:00"}},  // its RAW is missing
       {"1_IMG_0002.JPG", "2_IMG_0003.CR2.xmp", "3_IMG_0001.CR2", "3_IMG_0001.CR2.xmp",
        "3_IMG_0001.xmp", "3_IMG_0001_01.CR2.xmp",
#ifndef _WIN32
        "4_img_0001.XMP"
#endif
       },
       "Finished."},
#ifndef _WIN32
      {"one member per extension ignoring case",
       {{"IMG_0001.JPG", "2024-06-01 10:00:00.000", ""},
        {"IMG_0001.jpg", "2024-06-01 10:00:00.000", ""},
        {"IMG_0001.CR2", "2024-06-01 10:00:00.000", ""}},
       {"1_IMG_0001.CR2", "1_IMG_0001.JPG", "2_IMG_0001.jpg"},
       "Finished."},
#endif
      {"two bodies: stills more than 2 s apart, videos and sidecars by name",
       {{"IMG_0001.CR2", "2024-06-01 10:00:00.000", ""},
        {"IMG_0001.JPG", "2024-06-01 10:00:02.001", ""},
        {"IMG_0001.MOV", "2024-06-01 10:00:03.000", ""},  // nearest the JPEG
        {"IMG_0001.xmp", "", ""},                         // with the earliest
        {"IMG_0002.CR2", "2024-06-01 11:00:00.000", ""},
        {"IMG_0002.JPG", "2024-06-01 11:00:02.000", ""}},  // 2 s exactly: the same shot
       {"1_IMG_0001.CR2", "1_IMG_0001.xmp", "2_IMG_0001.JPG", "2_IMG_0001.MOV", "3_IMG_0002.CR2",
        "3_IMG_0002.JPG"},
       "Finished. IMG_0001.JPG was taken more than 2 s apart and has a number of its own."},
      // Only the later shot's stills are named: the earlier pair keeps its shared number.
      {"three stills of one name, one of them apart",
       {{"IMG_0001.CR2", "2024-06-01 10:00:00.000", ""},
        {"IMG_0001.JPG", "2024-06-01 10:00:01.000", ""},
        {"IMG_0001.CR3", "2024-06-01 10:00:09.000", ""},
        {"IMG_0001.HIF", "2024-06-01 10:00:09.500", ""},
        {"IMG_0002.JPG", "2024-06-01 10:00:05.000", ""}},
       {"1_IMG_0001.CR2", "1_IMG_0001.JPG", "2_IMG_0002.JPG", "3_IMG_0001.CR3", "3_IMG_0001.HIF"},
       "Finished. IMG_0001.CR3 and IMG_0001.HIF were taken more than 2 s apart and have numbers "
       "of their own."},
      {"a video or sidecar alone by name; keys: still, else video, else date modified",
       {{"CLIP.MOV", "2024-06-01 12:00:00.000", "2024-06-01 08:00:00"},
        {"CLIP.THM", "", "2024-06-01 07:00:00"},
        {"DOC.txt", "", "2024-06-01 11:00:00"},
        {"DOC.xmp", "", "2024-06-01 10:00:00"},
        {"PIC.JPG", "2024-06-01 09:00:00.000", "2024-06-01 06:00:00"},
        {"PIC.MP4", "2024-06-01 05:00:00.000", ""}},
       {"1_PIC.JPG", "1_PIC.MP4", "2_DOC.txt", "2_DOC.xmp", "3_CLIP.MOV", "3_CLIP.THM"},
       "Finished."},
      {"a partly numbered shot is one group",
       {{"03_IMG_0001.CR2", "2024-06-01 10:00:00.000", ""},
        {"IMG_0001.JPG", "2024-06-01 10:00:00.000", ""},
        {"IMG_0000.JPG", "2024-06-01 09:00:00.000", ""}},
       {"1_IMG_0000.JPG", "2_IMG_0001.CR2", "2_IMG_0001.JPG"},
       "Finished."},
#ifdef _WIN32
      // Windows names are UTF-16: none can hold bytes that are not UTF-8.
      {"names that fold alike only in Unicode",
       {{"Été.JPG", "2024-06-01 10:00:00.000", ""}, {"éTÉ.cr2", "2024-06-01 10:00:00.000", ""}},
       {"1_Été.JPG", "1_éTÉ.cr2"},
       "Finished."},
#else
      {"names that fold alike only in Unicode; bytes that are not UTF-8",
       {{"Été.JPG", "2024-06-01 10:00:00.000", ""},
        {"éTÉ.cr2", "2024-06-01 10:00:00.000", ""},
        {"a\xff.JPG", "2024-06-01 09:00:00.000", ""},
        {"a\xfe.CR2", "2024-06-01 09:00:01.000", ""}},
       {"1_a\xff.JPG", "2_a\xfe.CR2", "3_Été.JPG", "3_éTÉ.cr2"},
       "Finished."},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one folder, so the files of the row before must go first or they would be
    // numbered along.
    for (const auto& name : folder.Names()) {
      std::filesystem::remove(test::FsPath(folder / name));
    }
    SetUp();
    Write(c.files);
    StandInReader reader(c.files);
    Run(reader);
    EXPECT_EQ(SeenNames(), c.after);
    EXPECT_EQ(label.Text(), c.finalText);
  }
}

TEST_P(CapturePassTest, NamesEveryNameSharedByShotsApartUpToThree) {
  std::vector<File> files;
  // Each letter gives two stills an hour apart, so no pair holds: five names become ten shots.
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    files.push_back({std::string(name) + ".CR2", "2024-06-01 10:00:00.000", ""});
    files.push_back({std::string(name) + ".JPG", "2024-06-01 11:00:00.000", ""});
  }
  Write(files);
  StandInReader reader(files);
  Run(reader);
  // Five names are split, but only A, B and C get a sentence of their own; D and E are left to the
  // count, 5 - 3 = 2.
  EXPECT_EQ(label.Text(),
            "Finished. A.JPG was taken more than 2 s apart and has a number of its own. B.JPG was "
            "taken more than 2 s apart and has a number of its own. C.JPG was taken more than 2 s "
            "apart and has a number of its own. 2 more names are shared by pictures taken more "
            "than 2 s apart.");
  EXPECT_EQ(SeenNames().size(), 10u);
  // The two digits show that ten numbers were given out; had the pairs held, five numbers would
  // have needed one digit.
  EXPECT_EQ(SeenNames().front(), "01_A.CR2");
}

TEST_P(CapturePassTest, GroupsFormAfterTheStripPassAndUndoGivesEveryMemberItsName) {
  const std::vector<File> files = {
      {"1_IMG_0002.JPG", "2024-06-01 11:00:00.000", ""},
      {"2_IMG_0001.JPG", "2024-06-01 10:00:00.000", ""},
      {"2_IMG_0001.CR2", "2024-06-01 10:00:00.000", ""},
      {"2_IMG_0001.CR2.xmp", "", ""},
  };
  Write(files);
  const Names before = folder.Names();
  StandInReader reader(files);
  // The files come already numbered, so the pass asks its question once. Yes makes it rename in
  // two stages, first to the bare names and then to the new numbers.
  ui.answers = {true};
  Run(reader);
  EXPECT_EQ(ui.questions, Names{"Do you want to strip the numbers off, before numbering?"});
  // Once stripped, the RAW, JPEG and sidecar of IMG_0001 form one shot taken at 10:00, before
  // IMG_0002 at 11:00, so the numbers 1 and 2 change places.
  EXPECT_EQ(SeenNames(),
            (Names{"1_IMG_0001.CR2", "1_IMG_0001.CR2.xmp", "1_IMG_0001.JPG", "2_IMG_0002.JPG"}));
  EXPECT_EQ(ContentsOf("1_IMG_0001.CR2.xmp"), "2_IMG_0001.CR2.xmp");
  if (GetParam() == Target::kOverlay) {
    return;  // a dry run keeps no journal
  }
  RecordingLabel undoLabel;
  EXPECT_EQ(UndoLastPass(folder.Path(), undoLabel), "Finished.");
  EXPECT_EQ(folder.Names(), before);
  for (const File& file : files) {
    // Matching names alone would not reveal two files swapped, so each content must match the name
    // it was written under.
    EXPECT_EQ(folder.Read(file.name), file.name);
  }
}

TEST_P(CapturePassTest, AStopPutsEveryMemberOfAShotBack) {
  if (GetParam() == Target::kOverlay) {
    GTEST_SKIP() << "a stop puts back what the journal recorded; a dry run keeps none";
  }
  const std::vector<File> files = {
      {"IMG_0001.CR2", "2024-06-01 10:00:00.000", ""},
      {"IMG_0001.JPG", "2024-06-01 10:00:00.000", ""},
      {"IMG_0001.CR2.xmp", "", ""},
      {"IMG_0002.JPG", "2024-06-01 11:00:00.000", ""},
  };
  Write(files);
  const Names before = folder.Names();
  // Messages go through once for the listing, once before each picture read, and once before
  // each rename: the stop comes after two members of the first shot have their numbers.
  class StopAt final : public platform::UiServices {
   public:
    void ProcessMessages() override {
      // The sidecar is never read, so four files give three reads: pumps 1 to 4 are the listing
      // and the reads, and 5 to 7 come before the first three renames. The stop lands at the 7th,
      // with two files renamed, which is the count in the final text. Testing for equality asks
      // for the stop only once, however many pumps follow.
      if (++pumps == 1 + 3 + 3) {
        platform::RequestStop(SIGTERM);
      }
    }
    bool AskYesNo(const std::string&) override { return false; }
    void ShowMessage(const std::string&) override {}
    void ShowError(const std::string&) override {}
    int pumps = 0;
  } stopping;
  platform::InstallUiServices(&stopping);
  StandInReader reader(files);
  TCaptureOptions options;
  options.reader = reader.Reader();
  EXPECT_THROW(RunNumberingPass(folder.Path(), "Capture", label, true, options), EPassStopped);
  // The local object must be taken out before it goes out of scope. EXPECT_THROW lets the test go
  // on after a failure, so this line runs in either case.
  platform::InstallUiServices(&ui);
  EXPECT_EQ(label.Text(), "Stopped: 2 files got their names back.");
  EXPECT_EQ(folder.Names(), before);
}

TEST_P(CapturePassTest, APreviewMarksTheStillsTakenApartAndReadsNoPictureWhenCarriedOut) {
  const std::vector<File> files = {{"IMG_0001.CR2", "2024-06-01 10:00:00.000", ""},
                                   {"IMG_0001.JPG", "2024-06-01 10:00:02.001", ""},
                                   {"IMG_0002.JPG", "2024-06-01 11:00:00.000", ""}};
  Write(files);
  StandInReader reader(files);
  TCaptureOptions options;
  options.reader = reader.Reader();
  auto plan = PlanNumberingPass(folder.Path(), "Capture", label, true, options);
  std::map<std::string, unsigned> marks;
  std::map<std::string, std::string> after;
  for (const auto& row : plan->rows) {
    // Only the bit for a split name is kept, so other marks a row may carry do not affect the
    // comparison.
    marks[row.before] = row.marks & platform::kMarkSplitName;
    after[row.before] = row.after;
  }
  EXPECT_EQ(marks, (std::map<std::string, unsigned>{{"IMG_0001.CR2", 0},
                                                    {"IMG_0001.JPG", platform::kMarkSplitName},
                                                    {"IMG_0002.JPG", 0}}));
  const std::size_t reads = reader.read.size();
  CarryOutPlan(*plan, label);
  EXPECT_EQ(reader.read.size(), reads) << "no picture read again";
  Names expected;
  // The names come from the plan itself, so the check is that carrying it out does what the
  // preview showed. The map runs in order of the old names, so the new ones are sorted before the
  // comparison.
  for (const auto& [before, name] : after) {
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SeenNames(), expected);
  EXPECT_EQ(label.Text(),
            "Finished. IMG_0001.JPG was taken more than 2 s apart and has a number of its own.");
}

TEST_P(CapturePassTest, PassesTheVideoClockToTheReader) {
  const std::vector<File> files = {{"a.mov", "2024-06-01 10:00:00.000", ""},
                                   {"b.jpg", "2024-06-01 09:00:00.000", ""}};
  Write(files);
  for (const TVideoClock clock : {TVideoClock::Local, TVideoClock::Utc}) {
    // A new reader per round starts with an empty log. The second round meets the names the first
    // one left, such as 1_b.jpg, and still finds their times, because the reader ignores number
    // prefixes.
    StandInReader reader(files);
    Run(reader, true, true, clock);
    // Two entries, because the still is handed the clock as well as the video.
    EXPECT_EQ(reader.clocks, (std::vector<TVideoClock>{clock, clock}));
  }
}

TEST_P(CapturePassTest, AnEmptyFolderEndsWithFinished) {
  StandInReader reader({});
  Run(reader);
  EXPECT_EQ(label.Text(), "Finished.");
  EXPECT_TRUE(reader.read.empty());
}

INSTANTIATE_TEST_SUITE_P(Targets, CapturePassTest,
                         ::testing::Values(Target::kNative, Target::kOverlay),
                         [](const auto& info) {
                           return info.param == Target::kNative ? "Native" : "Overlay";
                         });

// The shipped reader over real camera files: unlike the picture order, the capture order reads
// '.jpeg' too; a file it cannot read keeps its date modified.
TEST(CapturePassWithCameraFiles, ReadsTheirCaptureTimes) {
  test::ProcessStateGuard guard;
  test::ScopedLocale locale("C");
  test::ScopedTimeZone zone("UTC");
  test::ScriptedUi ui;
  RecordingLabel label;
  test::TempFolder folder;
  // The default path is relative, so without PN_FIXTURES the test must be started from the folder
  // that holds tests/fixtures.
  const char* root = std::getenv("PN_FIXTURES");
  const std::string fixtures = std::string(root != nullptr ? root : "tests/fixtures") + "/jpeg/";
  // The dates modified are set against the capture times: by them alone the order would be f, e,
  // a, b, c, d. With the times in the pictures, d (1999) comes first, then f by its date modified
  // (2000), c and b (2001), e by its date modified (2002) and a (2003).
  const struct {
    const char* fixture;  // nullptr: text
    const char* name;
    const char* modified;
  } files[] = {
      {"Canon.jpg", "a.jpg", "2024-01-01 00:00:00"},      // taken 2003-12-04
      {"Nikon.jpg", "b.JPG", "2024-01-02 00:00:00"},      // taken 2001-08-01
      {"FujiFilm.jpg", "c.jpeg", "2024-01-03 00:00:00"},  // taken 2001-05-19
      {"Olympus.jpg", "d.jpe", "2024-01-04 00:00:00"},    // taken 1999-12-06
      {nullptr, "e.jpg", "2002-01-01 00:00:00"},          // not a picture
      {nullptr, "f.txt", "2000-06-01 00:00:00"},
  };
  for (const auto& file : files) {
    if (file.fixture != nullptr) {
      std::filesystem::copy_file(fixtures + file.fixture, folder / file.name);
    } else {
      folder.Write(file.name, "text");
    }
    // Comes after the copy or the write, since filling the file sets a new date.
    test::SetWriteTime(folder / file.name, UtcSeconds(file.modified));
  }
  RunNumberingPass(folder.Path(), "Capture", label, true);
  EXPECT_EQ(label.Text(), "Finished.");
  EXPECT_EQ(folder.Names(),
            (Names{"1_d.jpe", "2_f.txt", "3_c.jpeg", "4_b.JPG", "5_e.jpg", "6_a.jpg"}));
}

}  // namespace
}  // namespace pn
