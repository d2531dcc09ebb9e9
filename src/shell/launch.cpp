/*
 * Starts another program for the user and tells them when that fails, working through the platform
 * layer's program calls. ExecuteApp polls the program until it has ended; SendEmail watches a mail
 * request only until handOverWait runs out and then parks the id in PendingHandOvers. Both begin
 * by collecting parked ids that have finished since. A failed launch goes to a message box and,
 * with logging on, to the debug log, while a failed mail request goes to a clipboard and an error
 * box.
 */
#include "shell/launch.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/launch.h"
#include "platform/ui_services.h"
#include "support/debug_log.h"
#include "support/process_state.h"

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

// Not owned. Null selects InProcessClipboard, so whoever installs a clipboard must put null back
// before destroying it.
Clipboard* installedClipboard = nullptr;

// Hand-overs that were still running when SendEmail returned; collected later so that they do
// not stay behind as zombies.
std::vector<platform::ProgramId>& PendingHandOvers() {
  static std::vector<platform::ProgramId> pending;
  return pending;
}

// Polls each parked id once. A Lost id is dropped as well as an ended one; only those still
// Running stay for the next call.
void CollectFinishedHandOvers() {
  auto& pending = PendingHandOvers();
  std::erase_if(pending, [](platform::ProgramId id) {
    platform::ProgramEnd end;
    return platform::PollProgram(id, end) != platform::ProgramState::Running;
  });
}

// What xdg-open's exit statuses mean, in the words of its manual, for the user.
struct ExitWords {
  int status;
  const char* text;
  bool aboutTheParameters;  // the text follows the parameters: "PARAMETERS does not exist"
};
// Texts marked true start with their own blank or colon because the parameters are put straight
// before them: status 2 for /data gives "/data does not exist", status 1 gives "xdg-open: error in
// command line syntax".
constexpr ExitWords kXdgOpenExitWords[] = {
    {1, "error in command line syntax", false},
    {2, " does not exist", true},
    {3, ": no program to open it", true},
    {4, ": could not open it", true},
};

// "" for a clean exit, otherwise what went wrong, in the words of a system error text.
std::string EndDescription(const std::string& program, const std::string& parameters,
                           const platform::ProgramEnd& end) {
  if (end.way == platform::ProgramEnd::Way::Exited) {
    const int code = end.status;
    // Where ExitStatusTellsFailure denies it for this program, a nonzero status counts as a clean
    // end and stays silent.
    if (code == 0 || !platform::ExitStatusTellsFailure(program)) {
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
  if (end.way == platform::ProgramEnd::Way::Signalled) {
    return program + " was ended by signal " + std::to_string(end.status);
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
    // A plain char may be negative for bytes from 0x80 up; as unsigned, both halves index kHex
    // within 0 to 15.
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
  platform::ProgramId id = 0;
  const platform::ErrorCode error = platform::OpenProgram(program, parameters, id);
  if (error == platform::kNotFound) {
    ReportLaunchFailure("No program to open folders was found: " + program + " is not installed.");
    return;
  }
  if (error != 0) {
    ReportLaunchFailure(platform::SystemErrorText(error));
    return;
  }
  if (id == 0) {
    // Handed to a program that was running already.
    return;
  }
  // Some file managers run in the foreground of the program that started them: the window
  // repaints meanwhile, and takes no input until it has ended.
  platform::ProgramEnd end;
  platform::ProgramState state = platform::ProgramState::Running;
  while ((state = platform::PollProgram(id, end)) == platform::ProgramState::Running) {
    platform::Ui().ProcessPaintMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // How the program ended is unknown here, so no failure is claimed.
  if (state == platform::ProgramState::Lost) {
    return;
  }
  const std::string failure = EndDescription(program, parameters, end);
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

// Only the address and the subject are encoded, since the ? and = between them must keep their
// meaning. The subject "A&B" gives ?Subject=A%26B, so its & cannot start another field.
std::string MailtoUrl(const std::string& subject, const std::string& address) {
  return "mailto:" + PercentEncode(address) + "?Subject=" + PercentEncode(subject);
}

void SendEmail(const std::string& subject, const std::string& address,
               std::chrono::milliseconds handOverWait) {
  CollectFinishedHandOvers();
  const std::string request = MailRequest(subject, address);
  platform::ProgramId id = 0;
  const platform::ErrorCode error = platform::OpenUrl(MailtoUrl(subject, address), id);
  int code = error;
  // On Windows the shell answers at once (id 0); xdg-open is watched for a while.
  if (error == 0 && id != 0) {
    // A steady clock, so that setting the system time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + handOverWait;
    platform::ProgramEnd end;
    platform::ProgramState state = platform::ProgramState::Running;
    while ((state = platform::PollProgram(id, end)) == platform::ProgramState::Running &&
           std::chrono::steady_clock::now() < deadline) {
      // Delivers all messages, unlike the paint-only wait in ExecuteApp, so other handlers of the
      // program can run before SendEmail returns.
      platform::Ui().ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running at the deadline counts as accepted; a later ExecuteApp or SendEmail collects
    // the parked id.
    if (state == platform::ProgramState::Running) {
      PendingHandOvers().push_back(id);
      return;
    }
    if (state == platform::ProgramState::Lost) {
      // Someone else collected the child; nothing says the request failed.
      return;
    }
    // An end by signal has no exit status, so it is told as shells do, as 128 plus the signal
    // number: signal 15 gives 143.
    code = end.way == platform::ProgramEnd::Way::Exited ? end.status : 128 + end.status;
  }
  if (code == 0) {
    return;
  }
  (installedClipboard != nullptr ? *installedClipboard : InProcessClipboard()).SetText(request);
  // Comes after the clipboard is filled, because the box tells the user that the text is already
  // there.
  platform::Ui().ShowError("Unable to send a note as an attempt to process \"" + request +
                           "\" gave an error code of " + std::to_string(code) +
                           "\r\nThe email has been copied to the clipboard for your use.");
}

}  // namespace pn::shell
