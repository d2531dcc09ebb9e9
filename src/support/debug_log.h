#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace pn {

// An input/output error of AppendLine.
class EInOutError : public std::runtime_error {
 public:
  EInOutError(const std::string& message, platform::ErrorCode code)
      : std::runtime_error(message), code_(code) {}
  platform::ErrorCode Code() const { return code_; }

 private:
  platform::ErrorCode code_;
};

// Writes "yymmdd hh:nn:ss:zzz text" as one line to State().LogFileName and returns the line
// (without its CR LF) whether or not the write succeeded. A log in the state folder makes that
// folder when its first line finds it missing. An LF CR pair in text becomes one
// blank; an empty text is logged as "??????NULL". Never throws; a failed write costs that line.
// Callers test State().DebugLogEnabled before they build their text.
std::string DebugLog(const std::string& text);
// The same line for the text prefix + text, without the joined text or the returned line: for
// the lines a pass writes for every file.
void DebugLog(std::string_view prefix, std::string_view text);

// The current local time of day as "hh:nn:ss:zzz", each separator the locale's time separator.
std::string LogTimeStamp();

// Appends line and CR LF to the named file, creating it when missing; one open, write and
// close per call. Throws EInOutError when any step fails.
void AppendLine(const std::string& fileName, const std::string& line);

// The clock the log reads (local time). Tests install a fixed one; nullptr restores the system's.
using LogClock = std::function<platform::LocalDateTime()>;
void SetLogClock(LogClock clock);

// The log file's name for a program file: the program's file name with its extension replaced by
// ".log", in platform::LogFolder() ("/usr/bin/prefixnum" gives
// "$XDG_STATE_HOME/prefix-numbers/prefixnum.log" on POSIX, "C:\Program Files\Prefix
// Numbers\prefixnum.exe" "%LOCALAPPDATA%\Prefix Numbers\prefixnum.log" on Windows). "" when
// there is no log folder, and then no log is written.
std::string LogFileNameFor(const std::string& programPath);

}  // namespace pn
