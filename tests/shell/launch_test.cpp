/*
 * Runs the launching of outside programs for real, against a stub xdg-open put first on PATH, and
 * checks what reached it and what the user was told. Opening a folder waits for the program's end
 * and turns a failure into a message and a log line. Sending mail waits for a limited time and, on
 * failure, puts the request on the clipboard and shows an error. The stub must exist before the
 * call under test, as its constructor changes PATH and its destructor restores it.
 */
#include "shell/launch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "platform/errors.h"
#include "stub_program.h"
#include "support/process_state.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn::shell {
namespace {

// Installs itself for its lifetime and keeps each text in order. The destructor leaves no
// clipboard installed instead of putting an earlier one back, so two of these must not overlap.
class RecordingClipboard final : public Clipboard {
 public:
  RecordingClipboard() { InstallClipboard(this); }
  ~RecordingClipboard() override { InstallClipboard(nullptr); }
  void SetText(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// The texts of the log's lines, without their time stamps.
std::vector<std::string> LogTexts(const test::TempFolder& folder) {
  std::istringstream in(folder.Read("test.log"));
  std::vector<std::string> texts;
  std::string line;
  while (std::getline(in, line)) {
    // Log lines end in CR LF and getline removes just the LF.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // The stamp takes 20 characters: seven for the date with its blank and thirteen for the time
    // with its blank. A shorter line is kept whole so that it shows up in a failed comparison.
    texts.push_back(line.size() > 20 ? line.substr(20) : line);  // "yymmdd hh:nn:ss:zzz "
  }
  return texts;
}

class ExecuteAppTest : public testing::Test {
 protected:
  void SetUp() override {
    // The log has a folder to itself, so an empty folder proves that no log was written.
    State().LogFileName = logFolder / "test.log";
    State().DebugLogEnabled = true;
  }
  test::ProcessStateGuard guard;
  test::ScriptedUi ui;
  test::TempFolder logFolder;
};

TEST_F(ExecuteAppTest, PassesTheFolderAsOneUntouchedArgumentAndWaitsForTheEnd) {
  test::StubProgram stub("xdg-open");
  stub.SetSleepSeconds(0.3);
  // A shell would split this text at its blanks, expand $HOME and the star and remove the quotes.
  // The stub must receive it unchanged as one argument.
  const std::string folder = "/tmp/My Photos/$HOME 'quoted' *.jpg";
  ExecuteApp("xdg-open", folder);
  // The stub leaves its mark after its sleep, so finding the mark right after the call shows that
  // ExecuteApp waited.
  EXPECT_TRUE(stub.Finished(0)) << "returned before the program ended";
  // The window repaints while the program runs, and takes no input.
  EXPECT_GT(ui.paintPumps, 0);
  EXPECT_EQ(ui.pumps, 0);
  EXPECT_EQ(stub.Calls(), (std::vector<std::vector<std::string>>{{folder}}));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(LogTexts(logFolder), std::vector<std::string>{"ExecuteApp: xdg-open Parms=" + folder});
}

TEST_F(ExecuteAppTest, EmptyParametersPassNoArgument) {
  test::StubProgram stub("xdg-open");
  ExecuteApp("xdg-open", "");
  // One call with an empty list of arguments, which differs from no call and from a call with one
  // empty argument.
  EXPECT_EQ(stub.Calls(), (std::vector<std::vector<std::string>>{{}}));
}

TEST_F(ExecuteAppTest, AProgramThatDoesNotExistIsNamedOnceInMessageAndLog) {
  ExecuteApp("pn-no-such-program", "/tmp");
  const std::string description =
      "No program to open folders was found: pn-no-such-program is not installed.";
  EXPECT_EQ(ui.messages, std::vector<std::string>{description});
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_EQ(LogTexts(logFolder),
            (std::vector<std::string>{"ExecuteApp: pn-no-such-program Parms=/tmp",
                                      "ExecuteApp: Error=" + description}));
}

TEST_F(ExecuteAppTest, XdgOpenFailuresAreToldInItsManualsWordsInBoxAndLog) {
  struct Case {
    int exitStatus;
    std::string description;
  };
  const std::string folder = "/tmp/My Photos";
  // Statuses 1 to 4 have wordings of their own, three of them naming the folder. 5 stands for the
  // rest, where the number itself is told.
  const Case cases[] = {
      {1, "xdg-open: error in command line syntax"}, {2, folder + " does not exist"},
      {3, folder + ": no program to open it"},       {4, folder + ": could not open it"},
      {5, "xdg-open ended with exit status 5"},
  };
  test::StubProgram stub("xdg-open");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exitStatus);
    // Messages and log lines pile up over the cases, so both are emptied before each run. The stub
    // can stay, as its script reads the status anew at each call.
    ui.messages.clear();
    logFolder.Write("test.log", "");
    stub.SetExitStatus(c.exitStatus);
    ExecuteApp("xdg-open", folder);
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.description});
    EXPECT_EQ(LogTexts(logFolder),
              (std::vector<std::string>{"ExecuteApp: xdg-open Parms=" + folder,
                                        "ExecuteApp: Error=" + c.description}));
  }
}

TEST_F(ExecuteAppTest, NothingIsLoggedWithLoggingOff) {
  State().DebugLogEnabled = false;
  ExecuteApp("pn-no-such-program", "/tmp");
  // Turning the log off must not silence the message to the user.
  EXPECT_EQ(ui.messages.size(), 1u);
  EXPECT_TRUE(logFolder.Names().empty());
}

TEST(MailRequest, KeepsTheTextAsItStandsAndEncodesOnlyTheUrl) {
  EXPECT_EQ(MailRequest("My Tool", "me@example.org"), "Mailto:me@example.org?Subject=My Tool");
  EXPECT_EQ(MailtoUrl("My Tool", "me@example.org"), "mailto:me@example.org?Subject=My%20Tool");
  // Left as they are, & would begin another field, # would end the query and % would begin an
  // escape, so each becomes its hex code, such as %26 for &.
  EXPECT_EQ(MailtoUrl("a&b=c#d?e%f", "me@example.org"),
            "mailto:me@example.org?Subject=a%26b%3Dc%23d%3Fe%25f");
  // The literal is split because a hex escape takes in as many hex digits as follow, and the "e"
  // would become part of \x9F.
  EXPECT_EQ(MailtoUrl("Gr\xC3\xBC\xC3\x9F"
                      "e",
                      "x@y.z"),
            "mailto:x@y.z?Subject=Gr%C3%BC%C3%9Fe");
}

class SendEmailTest : public testing::Test {
 protected:
  test::ProcessStateGuard guard;
  test::ScriptedUi ui;
  RecordingClipboard clipboard;
};

TEST_F(SendEmailTest, AnAcceptedRequestShowsNothingAndLeavesTheClipboard) {
  test::StubProgram stub("xdg-open");
  SendEmail("My Tool", "me@example.org");
  EXPECT_EQ(stub.Calls(),
            (std::vector<std::vector<std::string>>{{"mailto:me@example.org?Subject=My%20Tool"}}));
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(clipboard.texts.empty());
}

TEST_F(SendEmailTest, AHandOverStillRunningAfterTheWaitCountsAsAccepted) {
  test::StubProgram stub("xdg-open");
  stub.SetSleepSeconds(1.5);
  stub.SetExitStatus(5);  // too late to count
  // The wait of 100 ms ends well before the stub's 1.5 seconds, so the exit status 5 is not yet
  // known when the call returns.
  SendEmail("My Tool", "me@example.org", std::chrono::milliseconds(100));
  EXPECT_FALSE(stub.Finished(0));
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_TRUE(clipboard.texts.empty());
  EXPECT_GT(ui.pumps, 0) << "window messages are delivered while it waits";
  // The script still reads its status and writes its mark in the stub's folder, so it has to end
  // before the stub is destroyed.
  EXPECT_TRUE(stub.WaitUntilFinished(0));
}

TEST_F(SendEmailTest, AFailedHandOverPutsTheRequestOnTheClipboardAndNamesTheCode) {
  struct Case {
    const char* name;
    int exitStatus;  // -1: no xdg-open on PATH at all
    int code;
  };
  // The code in the message is the program's exit status if it ran, and the system's error number
  // if it could not be started.
  const Case cases[] = {
      {"xdg-open reports no mail program", 3, 3},
      {"xdg-open reports a failed action", 4, 4},
      {"xdg-open cannot be started", -1, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.errors.clear();
    clipboard.texts.clear();
    {
      // Just one of the two is created for a case, and the inner block ends their life so that
      // PATH is restored before the checks.
      std::optional<test::StubProgram> stub;
      std::optional<test::EmptyPath> emptyPath;
      if (c.exitStatus >= 0) {
        stub.emplace("xdg-open");
        stub->SetExitStatus(c.exitStatus);
      } else {
        emptyPath.emplace();
      }
      SendEmail("My Tool", "me@example.org");
    }
    // The clipboard gets the readable form with its blank, not the encoded URL that is handed to
    // xdg-open.
    EXPECT_EQ(clipboard.texts, std::vector<std::string>{"Mailto:me@example.org?Subject=My Tool"});
    EXPECT_EQ(ui.errors,
              std::vector<std::string>{
                  "Unable to send a note as an attempt to process \"Mailto:me@example.org"
                  "?Subject=My Tool\" gave an error code of " +
                  std::to_string(c.code) +
                  "\r\nThe email has been copied to the clipboard for your use."});
    EXPECT_TRUE(ui.messages.empty());
  }
}

}  // namespace
}  // namespace pn::shell
