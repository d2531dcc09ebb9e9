#include <time.h>

#include "platform/clock.h"

namespace pn::platform {
namespace {

LocalDateTime FromTm(const struct tm& local, int millisecond) {
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     millisecond};
}

// The last second LocalNow converted, until the zone may have changed.
struct ConvertedSecond {
  bool valid = false;
  time_t second = 0;
  struct tm local {};
};

ConvertedSecond& LastConverted() {
  thread_local ConvertedSecond last;
  return last;
}

}  // namespace

void ForgetLocalZone() {
  LastConverted().valid = false;
}

LocalDateTime LocalNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The debug log asks twice per line, several lines per picture: a second is converted once.
  // A zone rule changes local time only at a whole second.
  ConvertedSecond& last = LastConverted();
  if (!last.valid || last.second != now.tv_sec) {
    struct tm local {};
    ::localtime_r(&now.tv_sec, &local);
    last = {true, now.tv_sec, local};
  }
  return FromTm(last.local, static_cast<int>(now.tv_nsec / 1000000));
}

std::optional<LocalDateTime> LocalTimeAt(std::int64_t unixSeconds) {
  const auto seconds = static_cast<time_t>(unixSeconds);
  if (static_cast<std::int64_t>(seconds) != unixSeconds) {
    return std::nullopt;
  }
  struct tm local {};
  if (::localtime_r(&seconds, &local) == nullptr) {
    return std::nullopt;
  }
  return FromTm(local, 0);
}

}  // namespace pn::platform
