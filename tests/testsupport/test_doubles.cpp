/*
 * Implements the parts of the test doubles defined outside the header: scripted dialogs that
 * record what they are shown and answer from queues, and a guard that resets process-wide state
 * before and after a test.
 */
#include "testsupport/test_doubles.h"

#include "platform/state_files.h"
#include "platform/stop_signals.h"
#include "support/process_state.h"

namespace pn::test {

ScriptedUi::ScriptedUi() {
  platform::InstallUiServices(this);
}

ScriptedUi::~ScriptedUi() {
  platform::InstallUiServices(nullptr);
}

bool ScriptedUi::ConfirmPreview(const std::string&, const std::vector<platform::PreviewRow>& rows) {
  // The rows are recorded before duringPreview runs, so that step can already look at them.
  previews.push_back(rows);
  if (duringPreview) {
    duringPreview();
  }
  // Read after duringPreview, which may therefore still queue the answer.
  const bool rename = !previewAnswers.empty() && previewAnswers.front();
  if (!previewAnswers.empty()) {
    previewAnswers.pop_front();
  }
  return rename;
}

bool ScriptedUi::AskYesNo(const std::string& question) {
  questions.push_back(question);
  if (answers.empty()) {
    return false;
  }
  const bool answer = answers.front();
  answers.pop_front();
  return answer;
}

ProcessStateGuard::ProcessStateGuard() {
  ResetProcessState();
  SetLogClock(nullptr);
  platform::ClearStopRequest();
}

ProcessStateGuard::~ProcessStateGuard() {
  ResetProcessState();
  SetLogClock(nullptr);
  platform::InstallFileSystem(nullptr);
  platform::InstallJournalFiles(nullptr);
  platform::ClearStopRequest();
}

}  // namespace pn::test
