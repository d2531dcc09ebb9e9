#include "cli/number_command.h"

#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "cli/terminal_ui.h"
#include "numbering/numbering_pass.h"
#include "numbering/overlay_file_system.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/process_state.h"
#include "support/strings.h"

namespace pn::cli {
namespace {

struct OrderChoice {
  const char* option;
  const char* orderName;
};
constexpr std::array<OrderChoice, 3> kOrders = {{
    {"name", "Name"},
    {"date", "Date"},
    {"picture", "Picture"},
}};

void PrintRename(const std::string& from, const std::string& to) {
  std::cout << TerminalName(platform::FileNamePart(from)) << " -> "
            << TerminalName(platform::FileNamePart(to)) << '\n';
}

// The native file system, telling each rename it makes as it makes it.
class ReportingFileSystem final : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  platform::ErrorCode RenameNoReplace(const std::string& from, const std::string& to) override {
    const platform::ErrorCode failure = Base().RenameNoReplace(from, to);
    if (failure == 0) {
      PrintRename(from, to);
    }
    return failure;
  }
  platform::ErrorCode FlushFolder(const std::string& folder) override {
    std::cout << std::flush;
    return Base().FlushFolder(folder);
  }
};

// Installs a file system and a user interface for one command and puts the old ones back.
class Installed {
 public:
  Installed(platform::FileSystem* files, platform::UiServices& ui)
      : oldFiles_(&platform::Files()), oldUi_(&platform::Ui()) {
    if (files != nullptr) {
      platform::InstallFileSystem(files);
    }
    platform::InstallUiServices(&ui);
  }
  ~Installed() {
    platform::InstallFileSystem(oldFiles_ == &platform::NativeFileSystem() ? nullptr : oldFiles_);
    platform::InstallUiServices(oldUi_);
  }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

 private:
  platform::FileSystem* oldFiles_;
  platform::UiServices* oldUi_;
};

// Nothing of a dry run goes to the debug log.
class LogSwitchedOff {
 public:
  explicit LogSwitchedOff(bool off) : saved_(State().DebugLogEnabled) {
    if (off) {
      State().DebugLogEnabled = false;
    }
  }
  ~LogSwitchedOff() { State().DebugLogEnabled = saved_; }
  LogSwitchedOff(const LogSwitchedOff&) = delete;
  LogSwitchedOff& operator=(const LogSwitchedOff&) = delete;

 private:
  bool saved_;
};

void AddCommonOptions(CLI::App& command, NumberOptions& options) {
  command.add_flag("--dry-run", options.dryRun,
                   "Change nothing; print every rename a real run would make");
  command.add_flag("--verbose", options.verbose, "Print each rename as OLD -> NEW");
  command.add_option("FOLDER", options.folder, "The folder whose files are renamed")->required();
}

}  // namespace

void AddNumberCommands(CLI::App& app, CommandResult& result) {
  auto number = std::make_shared<NumberOptions>();
  auto by = std::make_shared<std::string>("name");
  CLI::App* numberCommand =
      app.add_subcommand("number", "Put each file's place in an order at the front of its name");
  std::vector<std::string> orderOptions;
  for (const OrderChoice& order : kOrders) {
    orderOptions.push_back(order.option);
  }
  numberCommand
      ->add_option("--by", *by,
                   "The order: by name, by date modified, or by the date the "
                   "picture was taken (JPEG files; others by date modified)")
      ->check(CLI::IsMember(orderOptions))
      ->default_str("name");
  numberCommand->add_flag("--descending", number->descending, "Number in descending order");
  CLI::Option* stripFirst = numberCommand->add_flag(
      "--strip-first", number->stripFirst,
      "When the folder looks numbered already, strip the old numbers off first");
  CLI::Option* keepNumbers = numberCommand->add_flag(
      "--keep-numbers", number->keepNumbers,
      "When the folder looks numbered already, number over the old numbers");
  stripFirst->excludes(keepNumbers);
  AddCommonOptions(*numberCommand, *number);
  numberCommand->callback([&result, number, by] {
    for (const OrderChoice& order : kOrders) {
      if (*by == order.option) {
        number->orderName = order.orderName;
      }
    }
    result.run = [number] { return RunNumberCommand(*number); };
  });

  auto strip = std::make_shared<NumberOptions>();
  strip->orderName = "Delete";
  CLI::App* stripCommand =
      app.add_subcommand("strip", "Strip the number off the start of each file's name");
  AddCommonOptions(*stripCommand, *strip);
  stripCommand->callback(
      [&result, strip] { result.run = [strip] { return RunNumberCommand(*strip); }; });
}

int RunNumberCommand(const NumberOptions& options) {
  if (!platform::NativeFileSystem().FolderExists(options.folder)) {
    std::cerr << (TrimText(options.folder).empty()
                      ? std::string("Please enter the name of a folder.")
                      : TerminalName(options.folder) + " does not exist.")
              << '\n';
    return 2;
  }
  std::optional<bool> answer;
  if (options.stripFirst || options.keepNumbers) {
    answer = options.stripFirst;
  }
  TerminalUi terminal(answer);
  TerminalLabel label;
  std::unique_ptr<OverlayFileSystem> overlay;
  std::unique_ptr<ReportingFileSystem> reporting;
  platform::FileSystem* files = nullptr;
  if (options.dryRun) {
    overlay = std::make_unique<OverlayFileSystem>(platform::NativeFileSystem());
    files = overlay.get();
  } else if (options.verbose) {
    reporting = std::make_unique<ReportingFileSystem>(platform::NativeFileSystem());
    files = reporting.get();
  }
  const auto printPlanned = [&overlay] {
    if (overlay) {
      for (const auto& [from, to] : overlay->Renames()) {
        PrintRename(from, to);
      }
      std::cout << std::flush;
    }
  };

  const Installed installed(files, terminal);
  const LogSwitchedOff logOff(options.dryRun);
  try {
    RunNumberingPass(options.folder, options.orderName, label, !options.descending);
  } catch (const ERenameFailed& refused) {
    label.Abandon();
    printPlanned();
    std::cerr << ReplaceAll(refused.what(), "\n", "\r\n") << '\n';
    return 1;
  } catch (const EQuestionNotAsked&) {
    label.Abandon();
    std::cerr << "The folder looks numbered already, and there is no terminal to ask whether to "
                 "strip the old numbers off first. Nothing was renamed. Run again with "
                 "--strip-first to strip them off before numbering, or with --keep-numbers to "
                 "number over them.\n";
    return 3;
  }
  printPlanned();
  label.End();
  return 0;
}

}  // namespace pn::cli
