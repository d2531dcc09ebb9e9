#include "cli/commands.h"

namespace pn::cli {

const std::vector<AddCommand>& Commands() {
  static const std::vector<AddCommand> commands = {};
  return commands;
}

}  // namespace pn::cli
