#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/ui_services.h"
#include "support/debug_log.h"
#include "testsupport/temp_folder.h"

namespace pn::test {

// Answers questions from a queue (No when it runs dry) and records everything it was shown.
// Installs itself while it lives.
class ScriptedUi final : public platform::UiServices {
 public:
  ScriptedUi();
  ~ScriptedUi() override;

  std::deque<bool> answers;
  std::vector<std::string> questions;
  std::vector<std::string> messages;
  std::vector<std::string> errors;
  int pumps = 0;
  int paintPumps = 0;
  // Run at each delivery of window messages, when set.
  std::function<void()> onPump;
  // The preview's answers (Cancel when it runs dry), the rows of each preview shown, and a step
  // run while a preview is open.
  std::deque<bool> previewAnswers;
  std::vector<std::vector<platform::PreviewRow>> previews;
  std::function<void()> duringPreview;

  void ProcessMessages() override {
    ++pumps;
    if (onPump) {
      onPump();
    }
  }
  bool ConfirmPreview(const std::string& folder,
                      const std::vector<platform::PreviewRow>& rows) override;
  void ProcessPaintMessages() override { ++paintPumps; }
  bool AskYesNo(const std::string& question) override;
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
};

// Records every text set on it.
class RecordingLabel final : public platform::StatusLabel {
 public:
  std::vector<std::string> texts;
  void SetText(const std::string& text) override { texts.push_back(text); }
  std::string Text() const { return texts.empty() ? std::string() : texts.back(); }
};

// Gives a test the process state of a fresh start, the system clock, the native file system,
// no stop request and a state folder of its own (XDG_STATE_HOME; LOCALAPPDATA on Windows), and
// puts them back the same way when the test ends.
class ProcessStateGuard {
 public:
  ProcessStateGuard();
  ~ProcessStateGuard();

  // The test's XDG_STATE_HOME (LOCALAPPDATA); the journal lives in its platform::kStateFolderName.
  const TempFolder& StateHome() const { return stateHome_; }

 private:
  TempFolder stateHome_;
#ifdef _WIN32
  ScopedEnvironment environment_{{"LOCALAPPDATA", stateHome_.Path().c_str()}};
#else
  ScopedEnvironment environment_{{"XDG_STATE_HOME", stateHome_.Path().c_str()}};
#endif
};

}  // namespace pn::test
