#include "support/debug_log.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/append.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "platform/ui_services.h"
#include "support/process_state.h"
#include "support/strings.h"

namespace pn {
namespace {

LogClock& Clock() {
  static LogClock clock;
  return clock;
}

platform::LocalDateTime Now() {
  return Clock() ? Clock()() : platform::LocalNow();
}

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string TimeOfDay(const platform::LocalDateTime& t) {
  const std::string& sep = platform::UserLocale().timeSeparator;
  char millis[16];
  std::snprintf(millis, sizeof millis, "%03d", t.millisecond);
  return TwoDigits(t.hour) + sep + TwoDigits(t.minute) + sep + TwoDigits(t.second) + sep + millis;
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
  std::string body = ReplaceAll(text, " ", "\n\r");
  ProcessState& state = State();
  while (state.DebugLogBusy) {
    platform::Ui().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  state.DebugLogBusy = true;
  if (body.empty()) {
    body = "??????NULL";
  }
  // The date is read before the time, as two readings of the clock.
  const platform::LocalDateTime date = Now();
  const std::string stamp = LogTimeStamp();
  const std::string line = TwoDigits(date.year % 100) + TwoDigits(date.month) +
                           TwoDigits(date.day) + " " + stamp + " " + body;
  try {
    try {
      AppendLine(state.LogFileName, line);
    } catch (const EInOutError& error) {
      // The state folder is made by the first line that needs it, not by every start.
      if (error.Code() != platform::kNotFound || !InStateFolder(state.LogFileName) ||
          platform::MakeStateFolder() != 0) {
        throw;
      }
      AppendLine(state.LogFileName, line);
    }
  } catch (...) {
    // The log is for diagnosis only; a line that cannot be written is dropped.
  }
  state.DebugLogBusy = false;
  return line;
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
