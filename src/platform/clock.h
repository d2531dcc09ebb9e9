#pragma once

#include <cstdint>
#include <optional>

#include "platform/files.h"

namespace pn::platform {

// The current local date and time from the system's real-time clock, to the millisecond, by the
// zone rules in force now. Where the system cannot convert the time, the fields it could not fill
// are 0.
LocalDateTime LocalNow();

// The zone (TZ) may have changed: LocalNow converts the time afresh. Setting an environment value
// through this layer calls it.
void ForgetLocalZone();

// The local wall-clock time (the zone's rules at that instant) of a UTC instant given in seconds
// since 1970; millisecond is 0. Nothing when the system cannot convert it.
std::optional<LocalDateTime> LocalTimeAt(std::int64_t unixSeconds);

}  // namespace pn::platform
