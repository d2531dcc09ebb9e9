#include "cli/commands.h"

#include "cli/number_command.h"

namespace pn::cli {

const std::vector<AddCommand>& Commands() {
  static const std::vector<AddCommand> commands = {
      &AddNumberCommands,
  };
  return commands;
}

}  // namespace pn::cli
