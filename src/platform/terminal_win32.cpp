#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

#include "platform/terminal.h"
#include "platform/win32.h"

namespace pn::platform {
namespace {

HANDLE HandleOf(StandardStream stream) {
  return ::GetStdHandle(stream == StandardStream::Input    ? STD_INPUT_HANDLE
                        : stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                           : STD_ERROR_HANDLE);
}

// Writes the UTF-8 text the program streams to a console as UTF-16 with WriteConsoleW, which
// shows every character whatever the console's code page. A character cut between two writes
// waits for its remaining bytes.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      pending_ += traits_type::to_char_type(c);
      if (pending_.size() >= 4096 || pending_.back() == '\n') {
        Flush(false);
      }
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    // Line by line, like a terminal's own buffering.
    if (pending_.size() >= 4096 || pending_.find('\n') != std::string::npos) {
      Flush(false);
    }
    return count;
  }

  int sync() override {
    Flush(true);
    return 0;
  }

 private:
  // How many bytes at the end of pending_ start a UTF-8 character that is not complete yet.
  std::size_t IncompleteTail() const {
    const std::size_t size = pending_.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
      const auto byte = static_cast<unsigned char>(pending_[size - back]);
      if ((byte & 0xc0) != 0x80) {
        const std::size_t needed = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
        return needed > back ? back : 0;
      }
    }
    return 0;
  }

  void Flush(bool everything) {
    const std::size_t keep = everything ? 0 : IncompleteTail();
    const std::wstring wide =
        win32::Widen(std::string_view(pending_).substr(0, pending_.size() - keep));
    std::size_t written = 0;
    while (written < wide.size()) {
      DWORD done = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - written, 8192));
      if (!::WriteConsoleW(console_, wide.data() + written, chunk, &done, nullptr) || done == 0) {
        break;
      }
      written += done;
    }
    pending_.erase(0, pending_.size() - keep);
  }

  HANDLE console_;
  std::string pending_;
};

// Whether standard error's console takes the progress line's control sequences.
bool virtualTerminal = false;

void Prepare(StandardStream stream, std::ostream& out, FILE* file) {
  const HANDLE handle = HandleOf(stream);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) {
    // A file or a pipe gets the UTF-8 bytes as they are, with no CR added before each LF.
    std::fflush(file);
    ::_setmode(::_fileno(file), _O_BINARY);
    return;
  }
  out.flush();
  // Never destroyed: the streams flush into it while the program ends, after every static.
  out.rdbuf(new ConsoleBuffer(handle));
  const bool enabled = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                       ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  if (stream == StandardStream::Error) {
    virtualTerminal = enabled;
  }
}

}  // namespace

bool IsTerminal(StandardStream stream) {
  const HANDLE handle = HandleOf(stream);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

void PrepareTerminalOutput() {
  Prepare(StandardStream::Output, std::cout, stdout);
  Prepare(StandardStream::Error, std::cerr, stderr);
}

std::string ClearLineSequence() {
  if (virtualTerminal) {
    return "\r\x1b[K";
  }
  // An older console shows control sequences as text: blank the line with spaces instead, one
  // short of its width so the cursor does not wrap to the next line.
  CONSOLE_SCREEN_BUFFER_INFO screen;
  int width = 80;
  if (::GetConsoleScreenBufferInfo(HandleOf(StandardStream::Error), &screen)) {
    width = screen.dwSize.X;
  }
  return "\r" + std::string(static_cast<std::size_t>(std::max(width - 1, 0)), ' ') + "\r";
}

}  // namespace pn::platform
