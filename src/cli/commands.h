#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <vector>

namespace pn::cli {

// The subcommand chosen on the command line sets run; the tool calls it after start-up.
struct CommandResult {
  std::function<int()> run;
};

// Each subcommand adds itself to the parser and, when parsed, sets the result's run.
using AddCommand = void (*)(CLI::App& app, CommandResult& result);

// Every subcommand of the tool, in the order of its help.
const std::vector<AddCommand>& Commands();

}  // namespace pn::cli
