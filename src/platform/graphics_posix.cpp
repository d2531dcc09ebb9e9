/*
 * Starting succeeds at once with token 1; stopping does nothing.
 */
#include "platform/graphics.h"

namespace pn::platform {

int StartGraphics(std::uintptr_t& token) {
  token = 1;
  return 0;
}

void StopGraphics(std::uintptr_t) {}

}  // namespace pn::platform
