#include "support/debug_log.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include "platform/append.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "platform/ui_services.h"
#include "support/process_state.h"

namespace pn {
namespace {

LogClock& Clock() {
  static LogClock clock;
  return clock;
}

platform::LocalDateTime Now() {
  return Clock() ? Clock()() : platform::LocalNow();
}

// value with at least digits digits, zeros in front, as "%0*d" writes it. Every log line
// writes seven such numbers.
void AppendPadded(std::string& out, int value, int digits) {
  if (value >= 0 && value < 1000 && digits <= 3) {
    // The fields of a date and a time of day.
    const int width = value >= 100 ? 3 : std::max(digits, value >= 10 ? 2 : 1);
    const char three[3] = {static_cast<char>('0' + value / 100),
                           static_cast<char>('0' + value / 10 % 10),
                           static_cast<char>('0' + value % 10)};
    out.append(three + 3 - width, static_cast<std::size_t>(width));
    return;
  }
  char text[16];
  const auto written = std::to_chars(text, text + sizeof text, value);
  const auto length = static_cast<int>(written.ptr - text);
  const bool negative = value < 0;
  if (negative) {
    out += '-';
  }
  for (int pad = length; pad < digits; ++pad) {
    out += '0';
  }
  out.append(text + (negative ? 1 : 0), written.ptr);
}

std::string TimeOfDay(const platform::LocalDateTime& t) {
  const std::string& sep = platform::UserLocale().timeSeparator;
  std::string text;
  text.reserve(9 + 3 * sep.size());
  AppendPadded(text, t.hour, 2);
  text += sep;
  AppendPadded(text, t.minute, 2);
  text += sep;
  AppendPadded(text, t.second, 2);
  text += sep;
  AppendPadded(text, t.millisecond, 3);
  return text;
}

bool InStateFolder(const std::string& fileName) {
  const std::string folder = platform::StateFolder();
  return !folder.empty() && platform::FolderPart(fileName) == folder + platform::kPathSeparator;
}

}  // namespace

std::string LogTimeStamp() {
  return TimeOfDay(Now());
}

void AppendLine(const std::string& fileName, const std::string& line) {
  const platform::ErrorCode code = platform::AppendToFile(fileName, line + "\r\n");
  if (code != 0) {
    throw EInOutError(platform::SystemErrorText(code), code);
  }
}

std::string DebugLog(const std::string& text) {
  ProcessState& state = State();
  while (state.DebugLogBusy) {
    platform::Ui().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  state.DebugLogBusy = true;
  // The date is read before the time, as two readings of the clock.
  const platform::LocalDateTime date = Now();
  const std::string stamp = LogTimeStamp();
  // The line is made once, with its CR LF, in the bytes that are written: a picture pass writes
  // two lines of its summary per file.
  std::string bytes;
  bytes.reserve(16 + stamp.size() + text.size());
  AppendPadded(bytes, date.year % 100, 2);
  AppendPadded(bytes, date.month, 2);
  AppendPadded(bytes, date.day, 2);
  bytes += ' ';
  bytes += stamp;
  bytes += ' ';
  if (text.empty()) {
    bytes += "??????NULL";
  }
  // Each LF CR pair becomes one blank.
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t pair = text.find("\n\r", from);
    if (pair == std::string::npos) {
      bytes.append(text, from, std::string::npos);
      break;
    }
    bytes.append(text, from, pair - from);
    bytes += ' ';
    from = pair + 2;
  }
  bytes += "\r\n";
  try {
    // The state folder is made by the first line that needs it, not by every start.
    if (platform::AppendToFile(state.LogFileName, bytes) == platform::kNotFound &&
        InStateFolder(state.LogFileName) && platform::MakeStateFolder() == 0) {
      platform::AppendToFile(state.LogFileName, bytes);
    }
  } catch (...) {
    // The log is for diagnosis only; a line that cannot be written is dropped.
  }
  state.DebugLogBusy = false;
  bytes.resize(bytes.size() - 2);
  return bytes;
}

void SetLogClock(LogClock clock) {
  Clock() = std::move(clock);
}

std::string LogFileNameFor(const std::string& programPath) {
  const std::string folder = platform::LogFolder(programPath);
  if (folder.empty()) {
    return folder;
  }
  const std::string_view name = platform::FileNamePart(programPath);
  return folder + std::string(name.substr(0, name.rfind('.'))) + ".log";
}

}  // namespace pn
