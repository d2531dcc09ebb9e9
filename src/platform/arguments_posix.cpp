/*
 * Copies the argc strings of argv, leaving out its closing null pointer.
 */
#include "platform/arguments.h"

namespace pn::platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return {argv, argv + argc};
}

}  // namespace pn::platform
