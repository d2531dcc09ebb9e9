/*
 * Checks what the program sets up at start: its icon, the folder taken from the command line and
 * the reply to a help request. Folder cases hand a whole argument list to a new form and read its
 * widgets back. Help cases run the real entry point and look at its output and the count of
 * top-level windows.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <string>

#include "app/file_number_frm.h"
#include "app/prefix_numbers.h"
#include "app/settings.h"
#include "testsupport/test_doubles.h"

namespace pn::app {
namespace {

TEST(ProgramIcon, HasEveryPictureAtItsOwnSize) {
  QList<QSize> expected;
  for (const int size : kIconSizes) {
    expected.append(QSize(size, size));
    // The picture itself, not only the size it was filed under.
    const QImage picture(
        QStringLiteral(":/icons/%1x%1/apps/org.example.PrefixNumbers.png").arg(size));
    // An image that fails to load has size 0x0, so a missing picture fails here too.
    EXPECT_EQ(picture.size(), QSize(size, size)) << size;
    EXPECT_TRUE(picture.hasAlphaChannel()) << size;
  }
  // List comparison depends on order, so the icon must report its sizes in the order of
  // kIconSizes.
  EXPECT_EQ(ProgramIcon().availableSizes(), expected);
}

TEST(FolderArgument, GoesIntoTheFieldAsIfTyped) {
  test::ProcessStateGuard guard;
  struct Case {
    const char* name;
    QStringList arguments;
    QString field;
    bool explorerShown;
  };
  const Case cases[] = {
      {"no argument leaves the form as it starts", {"PrefixNumbers"}, "", false},
      {"a folder",
       {"PrefixNumbers", "/home/ann/Pictures/Holiday 2009"},
       "/home/ann/Pictures/Holiday 2009",
       true},
      {"only the first of two", {"PrefixNumbers", "/tmp/a", "/tmp/b"}, "/tmp/a", true},
      {"a name that is no folder is still only typed",
       {"PrefixNumbers", "/nowhere"},
       "/nowhere",
       true},
  };
  for (const Case& c : cases) {
    TFileNumberFrm form;
    TakeFolderArgument(form, c.arguments);
    EXPECT_EQ(form.FolderName->text(), c.field) << c.name;
    // The form is never shown, so isVisible() would be false in all cases; isHidden() tells the
    // box's own state.
    EXPECT_EQ(!form.ExploreChk->isHidden(), c.explorerShown) << c.name;
    if (c.explorerShown) {
      EXPECT_EQ(form.FileLbl->Text(), "") << c.name << ": the change cleared the credit";
      EXPECT_EQ(form.ExploreChk->toolTip(), "Click to start Explorer for " + c.field) << c.name;
    } else {
      EXPECT_EQ(form.FileLbl->Text(), CreditText) << c.name;
    }
  }
}

TEST(HelpArgument, PrintsTheUsageAndOpensNoWindow) {
  for (const char* help : {"--help", "/?"}) {
    SCOPED_TRACE(help);
    char program[] = "PrefixNumbers";
    std::string argument = help;
    char* argv[] = {program, argument.data(), nullptr};
    const auto windows = QApplication::topLevelWidgets().size();
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunPrefixNumbers(2, argv), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Searching back from position 0 can match only at the start, so text may follow the usage
    // line.
    EXPECT_EQ(printed.rfind("Usage: PrefixNumbers [FOLDER]\n", 0), 0u) << "[" << printed << "]";
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
  }
}

}  // namespace
}  // namespace pn::app
