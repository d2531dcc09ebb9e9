#include "cli/terminal_ui.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace pn::cli {

bool TerminalUi::AskYesNo(const std::string& question) {
  if (answer_) {
    return *answer_;
  }
  if (::isatty(STDIN_FILENO) == 0) {
    throw EQuestionNotAsked(question);
  }
  std::cerr << question << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    return false;
  }
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

void TerminalUi::ShowMessage(const std::string& text) {
  std::cerr << text << '\n';
}

void TerminalUi::ShowError(const std::string& text) {
  std::cerr << text << '\n';
}

TerminalLabel::TerminalLabel() : live_(::isatty(STDERR_FILENO) != 0) {}

void TerminalLabel::SetText(const std::string& text) {
  last_ = text;
  if (live_) {
    // Back to the start of the line and clear it, so a shorter text leaves nothing behind.
    std::cerr << "\r\x1b[K" << text << std::flush;
  }
}

void TerminalLabel::End() {
  if (live_ || !last_.empty()) {
    std::cerr << (live_ ? "" : last_) << '\n';
  }
}

void TerminalLabel::Abandon() {
  if (live_) {
    std::cerr << '\n';
  }
}

}  // namespace pn::cli
