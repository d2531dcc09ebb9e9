#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <thread>

#include "platform/stop_signals.h"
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

// Writes what the program streams to a pipe from a thread of its own. A write to a pipe whose
// reader stopped reading waits until it reads again; a pass that waited so could not stop. The
// program waits for the reader as before while it runs; once a stop was asked for, nothing waits
// longer than a second without the reader taking anything, and what it never took is dropped.
// After a failed write (the reader went away) the output is dropped too.
class QueuedPipeBuffer final : public std::streambuf {
 public:
  explicit QueuedPipeBuffer(HANDLE pipe) : pipe_(pipe) {
    std::thread([this] { WriteQueued(); }).detach();
  }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      pending_ += traits_type::to_char_type(c);
      if (pending_.size() >= kChunk) {
        Hand();
      }
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.size() >= kChunk) {
      Hand();
    }
    return count;
  }

  int sync() override {
    Hand();
    std::unique_lock lock(mutex_);
    std::uint64_t taken = written_;
    auto lastTaken = std::chrono::steady_clock::now();
    while ((!queued_.empty() || writing_) && !closed_) {
      if (written_ != taken) {
        taken = written_;
        lastTaken = std::chrono::steady_clock::now();
      } else if (StopRequested() != 0 &&
                 std::chrono::steady_clock::now() - lastTaken > std::chrono::seconds(1)) {
        // Given up for good: what follows, up to the program's end, is dropped at once.
        closed_ = true;
        queued_.clear();
        break;
      }
      changed_.wait_for(lock, kPoll);
    }
    return 0;
  }

 private:
  static constexpr std::size_t kChunk = 4096;
  static constexpr std::size_t kQueueLimit = 64 * 1024;
  static constexpr std::chrono::milliseconds kPoll{50};

  // Hands what was streamed to the writing thread. A full queue holds the program up, as a full
  // pipe would, until a stop is asked for: then the text is dropped.
  void Hand() {
    if (pending_.empty()) {
      return;
    }
    std::unique_lock lock(mutex_);
    while (queued_.size() >= kQueueLimit && !closed_ && StopRequested() == 0) {
      changed_.wait_for(lock, kPoll);
    }
    if (!closed_ && queued_.size() < kQueueLimit) {
      queued_ += pending_;
      changed_.notify_all();
    }
    pending_.clear();
  }

  void WriteQueued() {
    std::string chunk;
    while (true) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !queued_.empty(); });
        chunk.swap(queued_);
        writing_ = true;
      }
      bool failed = false;
      for (std::size_t done = 0; done < chunk.size() && !failed;) {
        DWORD wrote = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(chunk.size() - done, 65536));
        failed = !::WriteFile(pipe_, chunk.data() + done, size, &wrote, nullptr) || wrote == 0;
        done += wrote;
        const std::lock_guard lock(mutex_);
        written_ += wrote;
        changed_.notify_all();
      }
      chunk.clear();
      const std::lock_guard lock(mutex_);
      writing_ = false;
      if (failed) {
        closed_ = true;
        queued_.clear();
      }
      changed_.notify_all();
    }
  }

  HANDLE pipe_;
  // Streamed, not handed over yet: the program's thread alone uses it.
  std::string pending_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string queued_;
  std::uint64_t written_ = 0;
  bool writing_ = false;
  bool closed_ = false;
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
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        ::GetFileType(handle) == FILE_TYPE_PIPE) {
      out.flush();
      // Never destroyed, like the console's.
      out.rdbuf(new QueuedPipeBuffer(handle));
    }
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
