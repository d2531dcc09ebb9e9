#pragma once

#include <chrono>
#include <string>

namespace pn::shell {

// Starts program (platform::OpenProgram: on POSIX looked up on PATH, no shell involved; on
// Windows through the shell, never from the working folder) with parameters as its one argument,
// never split or interpreted; an empty parameter text passes no argument. Waits, with no time
// limit, until the program has ended (on Windows, until the shell has handed it over when a
// running program takes it). Logs "ExecuteApp: program Parms=parameters" first when
// State().DebugLogEnabled is set.
// While it waits, the window repaints (platform::Ui().ProcessPaintMessages) and takes no input.
// Failures: a program that is not installed is told as "No program to open folders was found:
// PROGRAM is not installed."; any other that cannot be started, or one that ends with an exit
// status other than 0 or by a signal, is described in one plain message box
// (platform::Ui().ShowMessage) and, with logging on, in one "ExecuteApp: Error=" line. xdg-open's
// own failures are told in its manual's words: "xdg-open: error in command line syntax" (1),
// "FOLDER does not exist" (2), "FOLDER: no program to open it" (3), "FOLDER: could not open it"
// (4). Never throws.
void ExecuteApp(const std::string& program, const std::string& parameters);

// Where SendEmail leaves a request that it could not hand over. The desktop program installs
// the system clipboard; without one, the text is kept inside the process (ClipboardText).
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetText(const std::string& text) = 0;
};
// The caller keeps ownership; nullptr puts the in-process stand-in back.
void InstallClipboard(Clipboard* clipboard);
// What the in-process stand-in holds (empty until SendEmail fails without an installed one).
std::string ClipboardText();

// How long SendEmail waits for xdg-open to report a failure before it takes the request as
// accepted: the mail program itself may stay open for as long as the user writes.
inline constexpr std::chrono::milliseconds kMailHandOverWait{3000};

// The request "Mailto:" address "?Subject=" subject, exactly as the user sees it.
std::string MailRequest(const std::string& subject, const std::string& address);

// The same request as a URL that xdg-open accepts: the scheme in lower case and every byte that
// a URL cannot hold as it stands (blanks, "%", "&", "#", "?", non-ASCII) percent-encoded.
std::string MailtoUrl(const std::string& subject, const std::string& address);

// Hands the mail request to the desktop's mail program (platform::OpenUrl: xdg-open, or on Windows
// ShellExecuteW) and returns without waiting for the mail program. Delivers window messages
// (platform::Ui().ProcessMessages) while it waits up to handOverWait for xdg-open to fail; a
// process still running then counts as the request accepted. Failures: xdg-open missing or ending
// with an exit status other than 0, or ShellExecuteW's refusal, puts MailRequest on the clipboard
// and shows an error box (platform::Ui().ShowError) naming the error code (the exit status, the
// system's error number when xdg-open could not be started, or ShellExecuteW's code: 31 when no
// mail program is set up). Never throws.
void SendEmail(const std::string& subject, const std::string& address,
               std::chrono::milliseconds handOverWait = kMailHandOverWait);

}  // namespace pn::shell
