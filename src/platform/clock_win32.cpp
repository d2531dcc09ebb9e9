#include "platform/clock.h"
#include "platform/win32.h"

namespace pn::platform {
namespace {

LocalDateTime FromSystemTime(const SYSTEMTIME& local) {
  return {local.wYear,   local.wMonth,  local.wDay,         local.wHour,
          local.wMinute, local.wSecond, local.wMilliseconds};
}

}  // namespace

namespace win32 {

std::optional<LocalDateTime> LocalTimeOfFileTime(const FILETIME& utc) {
  SYSTEMTIME universal;
  if (!::FileTimeToSystemTime(&utc, &universal)) {
    return std::nullopt;
  }
  // The zone's rules for the year of that instant. FileTimeToLocalFileTime would apply today's
  // offset instead, and move every summer picture by an hour in winter.
  TIME_ZONE_INFORMATION zone;
  const bool yearKnown = ::GetTimeZoneInformationForYear(universal.wYear, nullptr, &zone) != 0;
  SYSTEMTIME local;
  if (!::SystemTimeToTzSpecificLocalTime(yearKnown ? &zone : nullptr, &universal, &local)) {
    return std::nullopt;
  }
  return FromSystemTime(local);
}

}  // namespace win32

// GetLocalTime asks the system's zone each time: nothing is kept to forget.
void ForgetLocalZone() {}

LocalDateTime LocalNow() {
  SYSTEMTIME local;
  ::GetLocalTime(&local);
  return FromSystemTime(local);
}

std::optional<LocalDateTime> LocalTimeAt(std::int64_t unixSeconds) {
  // FILETIME counts from 1601 and cannot go before it, nor past 30828.
  constexpr std::int64_t kEarliest = -win32::kUnixEpochTicks / 10000000;
  constexpr std::int64_t kLatest = 910692730085;
  if (unixSeconds < kEarliest || unixSeconds > kLatest) {
    return std::nullopt;
  }
  const auto ticks = static_cast<std::uint64_t>(unixSeconds * 10000000 + win32::kUnixEpochTicks);
  FILETIME utc;
  utc.dwLowDateTime = static_cast<DWORD>(ticks & 0xffffffffu);
  utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  auto local = win32::LocalTimeOfFileTime(utc);
  if (local) {
    local->millisecond = 0;
  }
  return local;
}

}  // namespace pn::platform
