/*
 * Checks that a planned numbering pass tells the truth: the rows of a plan are compared with what
 * the folder holds before, during and after the pass is carried out. Each test fills a temporary
 * folder, makes a plan, reads its rows and then carries it out, changes the folder under it, or
 * drops it. The plan object owns a hold on the folder, so the moment it is destroyed matters as
 * much as the calls made on it. Contents are compared along with names, so two files that trade
 * names cannot pass unnoticed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "numbering/numbering_pass.h"
#include "numbering/pass_journal.h"
#include "numbering/pass_session.h"
#include "numbering_fixture.h"
#include "platform/ui_services.h"

namespace pn {
namespace {

using test::RecordingLabel;
using Names = std::vector<std::string>;
using Contents = std::map<std::string, std::string>;

class PlannedPassTest : public test::NumberingTest {
 protected:
  // The folder's files, without the record a running pass or preview keeps there.
  Contents Files() const {
    Contents contents;
    for (const auto& name : folder.Names()) {
      if (name != kPassRecordName) {
        contents[name] = folder.Read(name);
      }
    }
    return contents;
  }
  // Only adds or overwrites files, so a test that loops over cases has to empty the folder first.
  void Fill(const Contents& contents) const {
    for (const auto& [name, text] : contents) {
      folder.Write(name, text);
    }
  }
  // What the rows promise: each file's contents under its name after the pass.
  static Contents Promised(const std::vector<platform::PreviewRow>& rows, const Contents& before) {
    // A row whose old name is not in the given contents makes at() throw, which fails the test.
    // Two rows with one new name would leave a single entry.
    Contents after;
    for (const auto& row : rows) {
      after[row.after] = before.at(row.before);
    }
    return after;
  }

  test::ScriptedUi ui;
  RecordingLabel label;
};

TEST_F(PlannedPassTest, PlanningRenamesNothingAndCarryingOutGivesExactlyTheRows) {
  struct Case {
    const char* name;
    Contents before;
    const char* order;
    bool ascending;
    bool stripFirst;
    std::string finalText;
  };
  // In the descending case 3_a.txt becomes 1_a.txt and 1_a.txt becomes 3_a.txt, so neither can be
  // renamed directly while the other still has its name.
  const Case cases[] = {
      {"by name",
       {{"c.txt", "c"}, {"a.txt", "a"}, {"b.txt", "b"}},
       "Name",
       true,
       false,
       "Finished."},
      {"descending over numbered names: swaps through temporary names",
       {{"1_a.txt", "one"}, {"2_a.txt", "two"}, {"3_a.txt", "three"}},
       "Name",
       false,
       false,
       "Finished."},
      {"strip first: both stages in the rows",
       {{"1_c.txt", "c"}, {"2_a.txt", "a"}, {"3_b.txt", "b"}},
       "Name",
       true,
       true,
       "Finished."},
      {"the strip action",
       {{"01_a.txt", "a"}, {"02_b.txt", "b"}},
       "Delete",
       true,
       false,
       "Finished."},
      {"a name taken by a folder's file outside the pass",
       {{"a.txt", "a"}, {"b.txt", "b"}, {"2_b.txt", "kept"}},
       "Name",
       true,
       false,
       "Finished."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& name : folder.Names()) {
      std::filesystem::remove(folder / name);
    }
    Fill(c.before);
    // The answer is set in every case, whether or not a question comes, so the check further down
    // compares question counts from before and after carrying out instead of expecting a fixed
    // number.
    ui.answers = {c.stripFirst};
    ui.questions.clear();
    auto plan = PlanNumberingPass(folder.Path(), c.order, label, c.ascending);
    EXPECT_EQ(Files(), c.before) << "planning renames nothing";
    ASSERT_EQ(plan->rows.size(), c.before.size());
    // A set drops repeats: with as many rows as files, a file listed twice would leave the set one
    // short.
    std::set<std::string> befores;
    for (const auto& row : plan->rows) {
      befores.insert(row.before);
      EXPECT_EQ(row.after.find('~'), std::string::npos) << "no temporary name: " << row.after;
      EXPECT_EQ((row.marks & platform::kMarkKeepsName) != 0, row.after == row.before) << row.before;
    }
    EXPECT_EQ(befores.size(), c.before.size()) << "one row per file";
    const Contents promised = Promised(plan->rows, c.before);
    const std::size_t questions = ui.questions.size();
    CarryOutPlan(*plan, label);
    EXPECT_EQ(Files(), promised);
    EXPECT_EQ(ui.questions.size(), questions) << "no question asked again";
    EXPECT_EQ(label.Text(), c.finalText);
    // The plan has to end before the undo below, because UndoLastPass refuses a folder that a plan
    // still holds.
    plan.reset();
    EXPECT_FALSE(std::filesystem::exists(folder / std::string(kPassRecordName)))
        << "the folder's record goes once the pass is done";
    // The carried-out pass is recorded like any other.
    EXPECT_EQ(UndoLastPass(folder.Path(), label), "Finished.");
    // One undo must bring back the starting names even in the strip first case, where the pass had
    // two stages.
    EXPECT_EQ(Files(), c.before);
  }
}

TEST_F(PlannedPassTest, AStripFirstPlanAsksOnceAndShowsTheNamesAfterBothStages) {
  Fill({{"1_c.txt", "c"}, {"2_a.txt", "a"}, {"3_b.txt", "b"}});
  ui.answers = {true};
  auto plan = PlanNumberingPass(folder.Path(), "Name", label, true);
  EXPECT_EQ(ui.questions.size(), 1u);
  std::map<std::string, std::string> afterOf;
  for (const auto& row : plan->rows) {
    afterOf[row.before] = row.after;
    EXPECT_NE(row.marks & platform::kMarkLosesPrefix, 0u) << row.before;
  }
  // The order comes from the stripped names a, b, c, so 2_a.txt gets number 1. Sorting by the old
  // names would have left 1_c.txt first.
  EXPECT_EQ(afterOf, (std::map<std::string, std::string>{
                         {"1_c.txt", "3_c.txt"}, {"2_a.txt", "1_a.txt"}, {"3_b.txt", "2_b.txt"}}));
}

TEST_F(PlannedPassTest, RowsMarkOldPrefixesKeptNamesAndHiddenFiles) {
  Fill({{"1_a.txt", "a"}, {"2019_trip.txt", "t"}, {"b.txt", "b"}, {".hidden", "h"}});
  auto plan = PlanNumberingPass(folder.Path(), "Name", label, true);
  std::map<std::string, platform::PreviewRow> byBefore;
  for (const auto& row : plan->rows) {
    byBefore[row.before] = row;
  }
  // Checked before the lookups below, since operator[] would quietly add an empty row for a
  // missing name.
  ASSERT_EQ(byBefore.size(), 4u) << "every file, and the running pass's record is none";
  EXPECT_NE(byBefore["2019_trip.txt"].marks & platform::kMarkLosesPrefix, 0u);
  // Four files need only one digit, so cutting one character leaves the rest of the name,
  // whichever number the file got.
  EXPECT_EQ(byBefore["2019_trip.txt"].after.substr(1), "_trip.txt");
  EXPECT_NE(byBefore[".hidden"].marks & platform::kMarkHidden, 0u);
  EXPECT_EQ(byBefore["b.txt"].marks, 0u);
  // Rows come in the order of the names after the pass.
  for (std::size_t i = 1; i < plan->rows.size(); ++i) {
    // Comparing the first character is enough while numbers have one digit; with ten files, 10
    // would compare equal to 1.
    EXPECT_LE(plan->rows[i - 1].after.substr(0, 1), plan->rows[i].after.substr(0, 1));
  }
}

TEST_F(PlannedPassTest, AFolderChangedAfterThePlanIsNotTouched) {
  struct Case {
    const char* name;
    std::function<void(const test::TempFolder&)> change;
  };
  const Case cases[] = {
      {"a file added", [](const test::TempFolder& f) { f.Write("d.txt", "d"); }},
      {"a file removed", [](const test::TempFolder& f) { std::filesystem::remove(f / "b.txt"); }},
      {"a file renamed",
       [](const test::TempFolder& f) { std::filesystem::rename(f / "b.txt", f / "e.txt"); }},
      {"a file grew", [](const test::TempFolder& f) { f.Write("b.txt", "bigger"); }},
      {"a date modified changed",
       [](const test::TempFolder& f) { test::SetWriteTime(f / "b.txt", 1000000000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& name : folder.Names()) {
      std::filesystem::remove(folder / name);
    }
    Fill({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
    // Fixes the write time before planning, at a value other than the one the last case sets, so
    // that case differs from the plan in nothing but the time.
    test::SetWriteTime(folder / "b.txt", 1577836800);
    auto plan = PlanNumberingPass(folder.Path(), "Name", label, true);
    c.change(folder);
    // Taken after the change, so the last check shows that the refused call itself renamed
    // nothing.
    const Contents changed = Files();
    // A try block is used because the message is checked too; an exception of another type escapes
    // it and fails the test.
    try {
      CarryOutPlan(*plan, label);
      ADD_FAILURE() << "carried out over a changed folder";
    } catch (const EPassRefused& refused) {
      EXPECT_EQ(
          std::string(refused.what()),
          "The files in " + folder.Path() + " changed after the preview: nothing was renamed.");
    }
    EXPECT_EQ(Files(), changed);
  }
}

TEST_F(PlannedPassTest, ThePlanHoldsTheFolderUntilItEnds) {
  Fill({{"a.txt", "a"}, {"b.txt", "b"}});
  auto plan = PlanNumberingPass(folder.Path(), "Name", label, true);
  EXPECT_THROW(RunNumberingPass(folder.Path(), "Delete", label, true), EPassRefused);
  EXPECT_THROW(UndoLastPass(folder.Path(), label), EPassRefused);
  plan.reset();
  EXPECT_NO_THROW(RunNumberingPass(folder.Path(), "Name", label, true));
  // Names() is not filtered as Files() is, so a pass record left in the folder would fail this as
  // well.
  EXPECT_EQ(folder.Names(), (Names{"1_a.txt", "2_b.txt"}));
}

}  // namespace
}  // namespace pn
