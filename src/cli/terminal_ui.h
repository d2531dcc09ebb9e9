#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/ui_services.h"

namespace pn::cli {

// Raised when a question must be answered and there is no terminal to ask it on.
class EQuestionNotAsked : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// name as the terminal shows it: a name holding a control character (a byte below 0x20, 0x7F,
// or a C1 control, as a UTF-8 character or a byte of its own) in bash's $'...' form, which a
// shell reads back as the same name: "a\nb.jpg" gives "$'a\nb.jpg'", ESC gives "\x1b". Other
// names come back unchanged.
std::string TerminalName(std::string_view name);

// The terminal's answers to the engine: questions on standard error with " [y/N]", answered
// from standard input when it is a terminal; messages, notices and errors on standard error;
// names as TerminalName shows them.
class TerminalUi final : public platform::UiServices {
 public:
  // answer, when given, answers every question without asking it.
  explicit TerminalUi(std::optional<bool> answer = std::nullopt) : answer_(answer) {}

  void ProcessMessages() override {}
  // Throws EQuestionNotAsked when no answer was given and standard input is not a terminal, and
  // EPassStopped when a stop was asked for while the question was open.
  bool AskYesNo(const std::string& question) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  // On a terminal, first clears the line the status label may be showing.
  void ShowNotice(const std::string& text) override;
  std::string ShownName(const std::string& name) const override { return TerminalName(name); }
  // Whether a message was shown: the engine tells so that the files of an interrupted pass got
  // their names back.
  bool MessageShown() const { return messageShown_; }

 private:
  std::optional<bool> answer_;
  bool messageShown_ = false;
};

// A status label on standard error: on a terminal one line that each text overwrites,
// otherwise nothing until End writes the last text.
class TerminalLabel final : public platform::StatusLabel {
 public:
  TerminalLabel();
  void SetText(const std::string& text) override;
  // Ends the label's line; off a terminal writes the last text, when there is one.
  void End();
  // Ends the line without writing the last text off a terminal (a pass that failed).
  void Abandon();

 private:
  bool live_;
  std::string last_;
};

}  // namespace pn::cli
