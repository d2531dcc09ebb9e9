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

// value with at least digits digits, zeros in front, as "%0*d" writes it, put at out (room for
// 16 bytes); the end of what was put. Every log line writes seven such numbers.
char* PutPadded(char* out, int value, int digits) {
  if (value >= 0 && value < 1000 && digits <= 3) {
    // The fields of a date and a time of day.
    const int width = value >= 100 ? 3 : std::max(digits, value >= 10 ? 2 : 1);
    const char three[3] = {static_cast<char>('0' + value / 100),
                           static_cast<char>('0' + value / 10 % 10),
                           static_cast<char>('0' + value % 10)};
    return std::copy(three + 3 - width, three + 3, out);
  }
  char text[16];
  const auto written = std::to_chars(text, text + sizeof text, value);
  const auto length = static_cast<int>(written.ptr - text);
  const bool negative = value < 0;
  if (negative) {
    *out++ = '-';
  }
  for (int pad = length; pad < std::min(digits, 12); ++pad) {
    *out++ = '0';
  }
  return std::copy(text + (negative ? 1 : 0), written.ptr, out);
}

// "hh:nn:ss:zzz" with the locale's separator, appended to text.
void AppendTimeOfDay(std::string& text, const platform::LocalDateTime& t, std::string_view sep) {
  const std::size_t at = text.size();
  text.resize(at + 4 * 16 + 3 * sep.size());
  char* end = PutPadded(text.data() + at, t.hour, 2);
  end = std::copy(sep.begin(), sep.end(), end);
  end = PutPadded(end, t.minute, 2);
  end = std::copy(sep.begin(), sep.end(), end);
  end = PutPadded(end, t.second, 2);
  end = std::copy(sep.begin(), sep.end(), end);
  end = PutPadded(end, t.millisecond, 3);
  text.resize(static_cast<std::size_t>(end - text.data()));
}

bool InStateFolder(const std::string& fileName) {
  const std::string folder = platform::StateFolder();
  return !folder.empty() && platform::FolderPart(fileName) == folder + platform::kPathSeparator;
}

}  // namespace

std::string LogTimeStamp() {
  std::string text;
  AppendTimeOfDay(text, Now(), platform::UserLocale().timeSeparator);
  return text;
}

void AppendLine(const std::string& fileName, const std::string& line) {
  const platform::ErrorCode code = platform::AppendToFile(fileName, line + "\r\n");
  if (code != 0) {
    throw EInOutError(platform::SystemErrorText(code), code);
  }
}

namespace {

// Builds the line for prefix + text in bytes, with its CR LF, and writes it.
void WriteLogLine(std::string& bytes, std::string_view prefix, std::string_view text) {
  ProcessState& state = State();
  while (state.DebugLogBusy) {
    platform::Ui().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  state.DebugLogBusy = true;
  // The date is read before the time, as two readings of the clock.
  const platform::LocalDateTime date = Now();
  const platform::LocalDateTime time = Now();
  const std::string& sep = platform::UserLocale().timeSeparator;
  bytes.clear();
  bytes.reserve(24 + 3 * sep.size() + prefix.size() + text.size());
  char day[3 * 16 + 1];
  char* end = PutPadded(day, date.year % 100, 2);
  end = PutPadded(end, date.month, 2);
  end = PutPadded(end, date.day, 2);
  *end++ = ' ';
  bytes.append(day, end);
  AppendTimeOfDay(bytes, time, sep);
  bytes += ' ';
  const std::size_t textStart = bytes.size();
  if (prefix.empty() && text.empty()) {
    bytes += "??????NULL";
  }
  bytes.append(prefix).append(text);
  // Each LF CR pair becomes one blank; lines mostly hold none.
  const std::size_t firstPair = bytes.find("\n\r", textStart);
  std::size_t kept = firstPair == std::string::npos ? bytes.size() : firstPair;
  for (std::size_t i = kept; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && i + 1 < bytes.size() && bytes[i + 1] == '\r') {
      bytes[kept++] = ' ';
      ++i;
    } else {
      bytes[kept++] = bytes[i];
    }
  }
  bytes.resize(kept);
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
}

}  // namespace

std::string DebugLog(const std::string& text) {
  std::string bytes;
  WriteLogLine(bytes, {}, text);
  return bytes;
}

void DebugLog(std::string_view prefix, std::string_view text) {
  // A pass writes a few lines per file: they reuse one buffer.
  thread_local std::string bytes;
  WriteLogLine(bytes, prefix, text);
}

void SetLogClock(LogClock clock) {
  Clock() = std::move(clock);
}

std::string LogFileNameFor(const std::string& programPath) {
  const std::string folder = platform::LogFolder();
  if (folder.empty()) {
    return folder;
  }
  const std::string_view name = platform::FileNamePart(programPath);
  return folder + std::string(name.substr(0, name.rfind('.'))) + ".log";
}

}  // namespace pn
