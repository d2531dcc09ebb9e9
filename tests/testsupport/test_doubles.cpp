#include "testsupport/test_doubles.h"

#include "support/process_state.h"

namespace pn::test {

ScriptedUi::ScriptedUi() {
  platform::InstallUiServices(this);
}

ScriptedUi::~ScriptedUi() {
  platform::InstallUiServices(nullptr);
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
}

ProcessStateGuard::~ProcessStateGuard() {
  ResetProcessState();
  SetLogClock(nullptr);
  platform::InstallFileSystem(nullptr);
}

}  // namespace pn::test
