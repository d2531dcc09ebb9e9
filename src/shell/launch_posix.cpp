/*
 * Starts programs with posix_spawnp, follows them with waitpid and reports failures to the user.
 * ExecuteApp blocks in WaitForEnd until its child has ended, whereas SendEmail polls xdg-open and
 * delivers window messages until it ends or handOverWait runs out. An ended child stays a zombie
 * until waitpid collects it, so a pid still running at that deadline moves to PendingHandOvers,
 * which both functions clear of ended children when they are next called.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/ui_services.h"
#include "shell/launch.h"
#include "support/debug_log.h"
#include "support/process_state.h"

extern char** environ;

namespace pn::shell {
namespace {

class ProcessClipboard final : public Clipboard {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

ProcessClipboard& InProcessClipboard() {
  static ProcessClipboard clipboard;
  return clipboard;
}

Clipboard* installedClipboard = nullptr;

// Hand-overs that were still running when SendEmail returned; collected later so that they do
// not stay behind as zombies.
std::vector<pid_t>& PendingHandOvers() {
  static std::vector<pid_t> pending;
  return pending;
}

void CollectFinishedHandOvers() {
  auto& pending = PendingHandOvers();
  std::erase_if(pending, [](pid_t pid) {
    int status = 0;
    // With WNOHANG, 0 means the child is still running, so its pid stays. The pid itself means it
    // was collected just now, and -1 that the wait failed; both are dropped.
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

// Starts program with parameters as its single argument. Returns the pid, or -1 with the
// system's error code in error.
pid_t Spawn(const std::string& program, const std::string& parameters, platform::ErrorCode& error) {
  // The first entry is the program's own name, by convention. The pointers borrow from program and
  // parameters, which outlive the call.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  // Pushing an empty text would give the program one empty argument instead of none.
  if (!parameters.empty()) {
    argv.push_back(const_cast<char*>(parameters.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The error number is the return value; errno is not used. A program name without a slash is
  // searched for on PATH, and the two nulls ask for no file actions and default attributes.
  error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  return error == 0 ? pid : -1;
}

// Blocks until the child has ended, repeating the wait when a signal handler interrupts it. Any
// other error leaves the loop with status still 0, which EndDescription reads as a clean exit.
int WaitForEnd(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// What xdg-open's exit statuses mean, in the words of its manual, for the user.
struct ExitWords {
  int status;
  const char* text;
  bool aboutTheParameters;  // the text follows the parameters: "PARAMETERS does not exist"
};
constexpr ExitWords kXdgOpenExitWords[] = {
    {1, "error in command line syntax", false},
    {2, " does not exist", true},
    {3, ": no program to open it", true},
    {4, ": could not open it", true},
};

// "" for a clean exit, otherwise what went wrong, in the words of a system error text.
std::string EndDescription(const std::string& program, const std::string& parameters, int status) {
  // status is waitpid's packed value: the way the child ended has to be tested before its exit
  // code or signal number may be taken out.
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code == 0) {
      return {};
    }
    if (program == "xdg-open") {
      for (const ExitWords& words : kXdgOpenExitWords) {
        if (words.status == code) {
          return words.aboutTheParameters ? parameters + words.text : program + ": " + words.text;
        }
      }
    }
    return program + " ended with exit status " + std::to_string(code);
  }
  if (WIFSIGNALED(status)) {
    return program + " was ended by signal " + std::to_string(WTERMSIG(status));
  }
  return program + " ended abnormally";
}

void ReportLaunchFailure(const std::string& description) {
  if (State().DebugLogEnabled) {
    DebugLog("ExecuteApp: Error=" + description);
  }
  platform::Ui().ShowMessage(description);
}

bool KeptInUrl(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '@';
}

std::string PercentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char ch : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and index kHex out of range.
    const auto c = static_cast<unsigned char>(ch);
    if (KeptInUrl(c)) {
      encoded += ch;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  return encoded;
}

}  // namespace

void ExecuteApp(const std::string& program, const std::string& parameters) {
  CollectFinishedHandOvers();
  if (State().DebugLogEnabled) {
    DebugLog("ExecuteApp: " + program + " Parms=" + parameters);
  }
  platform::ErrorCode error = 0;
  const pid_t pid = Spawn(program, parameters, error);
  if (pid < 0) {
    ReportLaunchFailure(platform::SystemErrorText(error));
    return;
  }
  const std::string failure = EndDescription(program, parameters, WaitForEnd(pid));
  if (!failure.empty()) {
    ReportLaunchFailure(failure);
  }
}

void InstallClipboard(Clipboard* clipboard) {
  installedClipboard = clipboard;
}

std::string ClipboardText() {
  return InProcessClipboard().Text();
}

std::string MailRequest(const std::string& subject, const std::string& address) {
  return "Mailto:" + address + "?Subject=" + subject;
}

std::string MailtoUrl(const std::string& subject, const std::string& address) {
  return "mailto:" + PercentEncode(address) + "?Subject=" + PercentEncode(subject);
}

void SendEmail(const std::string& subject, const std::string& address,
               std::chrono::milliseconds handOverWait) {
  CollectFinishedHandOvers();
  const std::string request = MailRequest(subject, address);
  platform::ErrorCode error = 0;
  const pid_t pid = Spawn("xdg-open", MailtoUrl(subject, address), error);
  // Nonzero when xdg-open could not be started; the watching below is then skipped and this number
  // is the one the user sees.
  int code = error;
  if (pid >= 0) {
    const auto deadline = std::chrono::steady_clock::now() + handOverWait;
    int status = 0;
    pid_t ended = 0;
    // waitpid comes before the time check, so the child is polled at least once even with a wait
    // of zero, and an end during the last pause is still noticed.
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      platform::Ui().ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
      PendingHandOvers().push_back(pid);
      return;
    }
    if (ended < 0) {
      // Someone else collected the child; nothing says the request failed.
      return;
    }
    // Without WUNTRACED, waitpid reports ended children and not stopped ones, so a child that did
    // not exit was ended by a signal: signal 9 gives 137.
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  if (code == 0) {
    return;
  }
  (installedClipboard != nullptr ? *installedClipboard : InProcessClipboard()).SetText(request);
  platform::Ui().ShowError("Unable to send a note as an attempt to process \"" + request +
                           "\" gave an error code of " + std::to_string(code) +
                           "\r\nThe email has been copied to the clipboard for your use.");
}

}  // namespace pn::shell
