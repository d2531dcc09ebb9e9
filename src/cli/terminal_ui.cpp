#include "cli/terminal_ui.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace pn::cli {

bool TerminalUi::AskYesNo(const std::string& question) {
  if (::isatty(STDIN_FILENO) == 0) {
    return false;
  }
  std::cerr << question << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    return false;
  }
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

void TerminalUi::ShowMessage(const std::string& text) { std::cerr << text << '\n'; }

void TerminalUi::ShowError(const std::string& text) { std::cerr << text << '\n'; }

}  // namespace pn::cli
