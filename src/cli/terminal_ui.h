#pragma once

#include "platform/ui_services.h"

namespace pn::cli {

// The terminal's answers to the engine: questions on standard error, answered from standard
// input when it is a terminal; messages and errors on standard error.
class TerminalUi final : public platform::UiServices {
 public:
  void ProcessMessages() override {}
  bool AskYesNo(const std::string& question) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
};

}  // namespace pn::cli
