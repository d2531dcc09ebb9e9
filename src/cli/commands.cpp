/*
 * Builds once the list of functions that add the subcommands, number commands before info.
 */
#include "cli/commands.h"

#include "cli/info_command.h"
#include "cli/number_command.h"

namespace pn::cli {

const std::vector<AddCommand>& Commands() {
  static const std::vector<AddCommand> commands = {
      &AddNumberCommands,
      &AddInfoCommand,
  };
  return commands;
}

}  // namespace pn::cli
