#include <time.h>

#include "platform/clock.h"

namespace pn::platform {
namespace {

LocalDateTime FromTm(const struct tm& local, int millisecond) {
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     millisecond};
}

}  // namespace

LocalDateTime LocalNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  ::localtime_r(&now.tv_sec, &local);
  return FromTm(local, static_cast<int>(now.tv_nsec / 1000000));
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
