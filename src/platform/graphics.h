#pragma once

#include <cstdint>

namespace pn::platform {

// Starts the system's graphics library for the process (GDI+ on Windows) and sets token to what
// StopGraphics needs. Returns 0, or the library's own status when it cannot start. POSIX has no
// such library: it starts at once.
int StartGraphics(std::uintptr_t& token);

// Shuts the library down with the token StartGraphics gave.
void StopGraphics(std::uintptr_t token);

}  // namespace pn::platform
