#include "cli/terminal_ui.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "numbering/pass_journal.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"

namespace pn::cli {
namespace {

// The length of the well-formed UTF-8 character at the start of text, or 0 when it is not one.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned int lowest = 0;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  unsigned int code = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return 0;
    }
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code < lowest || code > 0x10FFFF || surrogate ? 0 : length;
}

// How many bytes at the start of text are one control character: a byte below 0x20, 0x7F, a
// C1 control written in UTF-8 (0xC2 0x80 to 0xC2 0x9F), or a byte 0x80 to 0x9F that is no
// part of a UTF-8 character (a C1 control in the 8-bit code pages). 0 when there is none.
std::size_t ControlLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x20 || lead == 0x7F) {
    return 1;
  }
  const std::size_t length = Utf8Length(text);
  if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F) {
    return 2;
  }
  return length == 0 && lead >= 0x80 && lead <= 0x9F ? 1 : 0;
}

// The length of the character at the start of text: a control character, a UTF-8 character,
// or a byte of its own.
std::size_t CharacterLength(std::string_view text) {
  const std::size_t control = ControlLength(text);
  if (control != 0) {
    return control;
  }
  const std::size_t utf8 = Utf8Length(text);
  return utf8 != 0 ? utf8 : 1;
}

}  // namespace

std::string TerminalName(std::string_view name) {
  // Most names are printable ASCII, which holds no control character: every file of a pass
  // shows its name.
  if (std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    return std::string(name);
  }
  bool control = false;
  for (std::size_t i = 0; i < name.size() && !control; i += CharacterLength(name.substr(i))) {
    control = ControlLength(name.substr(i)) != 0;
  }
  if (!control) {
    return std::string(name);
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string shown = "$'";
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = ControlLength(name.substr(i));
    if (length == 0) {
      const std::size_t plain = CharacterLength(name.substr(i));
      if (name[i] == '\\' || name[i] == '\'') {
        shown += '\\';
      }
      shown.append(name.substr(i, plain));
      i += plain;
      continue;
    }
    for (std::size_t k = 0; k < length; ++k, ++i) {
      const auto byte = static_cast<unsigned char>(name[i]);
      if (byte == '\n') {
        shown += "\\n";
      } else if (byte == '\t') {
        shown += "\\t";
      } else if (byte == '\r') {
        shown += "\\r";
      } else {
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0xF];
      }
    }
  }
  shown += '\'';
  return shown;
}

bool TerminalUi::AskYesNo(const std::string& question) {
  if (answer_) {
    return *answer_;
  }
  if (!platform::IsTerminal(platform::StandardStream::Input)) {
    throw EQuestionNotAsked(question);
  }
  std::cerr << question << " [y/N] " << std::flush;
  std::string answer;
  const bool read = static_cast<bool>(std::getline(std::cin, answer));
  // Ctrl+C at the question stops the pass before its first rename (a console may hand it over
  // as the character itself).
  if (answer.find('\x03') != std::string::npos) {
    platform::RequestStop(SIGINT);
  }
  if (const int reason = platform::StopRequested()) {
    std::cerr << '\n';
    throw EPassStopped("Stopped.", reason);
  }
  return read && (answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes");
}

void TerminalUi::ShowMessage(const std::string& text) {
  messageShown_ = true;
  std::cerr << text << '\n';
}

void TerminalUi::ShowError(const std::string& text) {
  std::cerr << text << '\n';
}

void TerminalUi::ShowNotice(const std::string& text) {
  std::cerr << (platform::IsTerminal(platform::StandardStream::Error)
                    ? platform::ClearLineSequence()
                    : std::string())
            << text << '\n';
}

TerminalLabel::TerminalLabel() : live_(platform::IsTerminal(platform::StandardStream::Error)) {}

void TerminalLabel::SetText(const std::string& text) {
  last_ = text;
  if (live_) {
    // Back to the start of the line and clear it, so a shorter text leaves nothing behind.
    std::cerr << platform::ClearLineSequence() << text << std::flush;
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
