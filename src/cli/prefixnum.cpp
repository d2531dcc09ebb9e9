#include "cli/prefixnum.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal_ui.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "support/graphics_session.h"
#include "support/startup.h"

#ifndef PN_VERSION
#define PN_VERSION "unknown"
#endif

namespace pn::cli {

int RunPrefixNum(const std::vector<std::string>& arguments) {
  try {
    InitialiseProcess();
  } catch (const EGDIPlus& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  platform::PrepareTerminalOutput();
  platform::InstallStopSignals();
  TerminalUi terminal;
  platform::InstallUiServices(&terminal);

  CLI::App app{
      "Prefix Numbers: puts each file's place in an order at the front of its name "
      "(01_beach.jpg, 02_sunset.jpg), or strips such numbers off again.",
      "prefixnum"};
  app.set_version_flag("--version", std::string("prefixnum ") + PN_VERSION);
  // "/Pics" and "/x.jpg" are paths (the current drive's root), not options; the subcommands
  // take this from the app when they are added.
  app.allow_windows_style_options(false);
  app.require_subcommand(0, 1);
  CommandResult result;
  for (const auto& add : Commands()) {
    add(app, result);
  }

  int exitCode = 0;
  try {
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
      // Windows' own way to ask a tool for help; no file or folder can be called "?" there.
      pointers.push_back(argument == "/?" ? "--help" : argument.c_str());
    }
    app.parse(static_cast<int>(pointers.size()), pointers.data());
    CompleteStartUp();
    if (app.get_subcommands().empty()) {
      std::cout << app.help();
    } else if (result.run) {
      exitCode = result.run();
    }
  } catch (const CLI::ParseError& error) {
    exitCode = app.exit(error);
    if (exitCode != 0) {
      exitCode = 2;
    }
  }
  platform::InstallUiServices(nullptr);
  FinaliseProcess();
  // A signal stopped the command: end by it, so a calling script stops too.
  platform::RaiseStopSignal(platform::StopRequested());
  return exitCode;
}

}  // namespace pn::cli
