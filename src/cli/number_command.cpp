/*
 * Adds the number, strip and undo subcommands to the parser and runs the chosen one. Parsing fills
 * a NumberOptions shared by the parser's callback and the result's run, and the pass itself starts
 * only when run is called. A run checks the folder, installs a file system and a terminal user
 * interface for its own duration, and hands the work to the engine. A pass that does not complete
 * comes back as an exception, which becomes a message on standard error and an exit code. Guard
 * objects put the process-wide state back on each return.
 */
#include "cli/number_command.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "cli/terminal_ui.h"
#include "numbering/numbering_pass.h"
#include "numbering/overlay_file_system.h"
#include "numbering/pass_journal.h"
#include "numbering/pass_session.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "support/process_state.h"
#include "support/strings.h"

namespace pn::cli {
namespace {

struct OrderChoice {
  const char* option;
  const char* orderName;
};
// The parser's list of accepted words and the lookup in the callback both read this table, so a
// row added here is accepted and translated alike.
constexpr std::array<OrderChoice, 4> kOrders = {{
    {"name", "Name"},
    {"date", "Date"},
    {"picture", "Picture"},
    {"capture", "Capture"},
}};

struct VideoClockChoice {
  const char* option;
  TVideoClock clock;
};
constexpr std::array<VideoClockChoice, 2> kVideoClocks = {{
    {"utc", TVideoClock::Utc},
    {"local", TVideoClock::Local},
}};

void PrintRename(const std::string& from, const std::string& to) {
  std::cout << TerminalName(platform::FileNamePart(from)) << " -> "
            << TerminalName(platform::FileNamePart(to)) << '\n';
}

// The native file system, telling each rename it makes as it makes it.
class ReportingFileSystem final : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // Once a stop was asked for nothing more goes to standard output: the reader may have
  // stopped reading, and the files must be put back all the same.
  platform::ErrorCode RenameNoReplace(const std::string& from, const std::string& to) override {
    // The rename comes first and is told only when it succeeded, so the output lists no rename
    // that failed.
    const platform::ErrorCode failure = Base().RenameNoReplace(from, to);
    if (failure == 0 && platform::StopRequested() == 0) {
      PrintRename(from, to);
    }
    return failure;
  }
  platform::ErrorCode FlushFolder(const std::string& folder) override {
    if (platform::StopRequested() == 0) {
      // Lines still buffered go out before the folder is flushed, so a pipe or a file receives
      // them along with the renames.
      std::cout << std::flush;
    }
    return Base().FlushFolder(folder);
  }
};

// Installs a file system and a user interface for one command and puts the old ones back.
class Installed {
 public:
  // The initialisers remember the current services before the body replaces them. A null files
  // leaves the file system as it is, which is the case of a run with neither --dry-run nor
  // --verbose.
  Installed(platform::FileSystem* files, platform::UiServices& ui)
      : oldFiles_(&platform::Files()), oldUi_(&platform::Ui()) {
    if (files != nullptr) {
      platform::InstallFileSystem(files);
    }
    platform::InstallUiServices(&ui);
  }
  ~Installed() {
    // The native file system is put back as nullptr, not by its address; a different one goes back
    // as the saved pointer.
    platform::InstallFileSystem(oldFiles_ == &platform::NativeFileSystem() ? nullptr : oldFiles_);
    platform::InstallUiServices(oldUi_);
  }
  // A copy would put the old services back a second time, at the end of its own life.
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

 private:
  platform::FileSystem* oldFiles_;
  platform::UiServices* oldUi_;
};

// Nothing of a dry run goes to the debug log.
class LogSwitchedOff {
 public:
  // The old value is saved whether or not off is set, so the destructor can write it back without
  // asking.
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

std::string LineFeeds(const std::string& text) {
  return ReplaceAll(text, "\n", "\r\n");
}

// Asks the native file system directly, so a dry run gets the same answer as a real one. A name
// that is blank after trimming has its own message. On false the message is already out, and both
// callers return 2.
bool FolderChecked(const std::string& folder) {
  if (platform::NativeFileSystem().FolderExists(folder)) {
    return true;
  }
  std::cerr << (TrimText(folder).empty() ? std::string("Please enter the name of a folder.")
                                         : TerminalName(folder) + " does not exist.")
            << '\n';
  return false;
}

// The file system a command works on: an overlay for a dry run, the native one telling each
// rename for --verbose, else the native one as it is.
class CommandFiles {
 public:
  CommandFiles(bool dryRun, bool verbose) {
    // A dry run wins over verbose: with both, only the overlay is made, and its renames are listed
    // at the end.
    if (dryRun) {
      overlay_ = std::make_unique<OverlayFileSystem>(platform::NativeFileSystem());
    } else if (verbose) {
      reporting_ = std::make_unique<ReportingFileSystem>(platform::NativeFileSystem());
    }
  }
  // Null when neither was made, which tells Installed to leave the file system alone. Ownership
  // stays here, so this object must outlive the Installed that was given the pointer.
  platform::FileSystem* Installable() const {
    return overlay_ ? static_cast<platform::FileSystem*>(overlay_.get()) : reporting_.get();
  }
  // A dry run prints the renames it planned.
  void PrintPlanned() const {
    // Without an overlay there is nothing to list: a verbose run has told its renames already.
    if (overlay_) {
      for (const auto& [from, to] : overlay_->Renames()) {
        PrintRename(from, to);
      }
      std::cout << std::flush;
    }
  }

 private:
  std::unique_ptr<OverlayFileSystem> overlay_;
  std::unique_ptr<ReportingFileSystem> reporting_;
};

// The label of a dry-run undo, which prints its final text only.
class FinalTextLabel final : public platform::StatusLabel {
 public:
  void SetText(const std::string& text) override { last_ = text; }
  void End() const { std::cerr << last_ << '\n'; }

 private:
  std::string last_;
};

// A folder argument as the engine takes it; one that cmd's quoting ran together with what
// followed it is refused (exit 2) with a message that says how.
std::string FolderArgument(const std::string& argument) {
  if (std::string problem = platform::FolderArgumentProblem(argument); !problem.empty()) {
    throw CLI::ValidationError(problem);
  }
  return platform::FolderFromArgument(argument);
}

// Shared by number and strip; undo adds its own options because its folder help differs. The
// parser writes into options later, so they must live until parsing is over.
void AddCommonOptions(CLI::App& command, NumberOptions& options) {
  command.add_flag("--dry-run", options.dryRun,
                   "Change nothing; print every rename a real run would make");
  command.add_flag("--verbose", options.verbose, "Print each rename as OLD -> NEW");
  command.add_option("FOLDER", options.folder, "The folder whose files are renamed")
      ->required()
      ->transform(FolderArgument);
}

}  // namespace

void AddNumberCommands(CLI::App& app, CommandResult& result) {
  // The options are on the heap because this function returns before the command line is parsed:
  // the parser writes through references to them, and the pointers copied into the callback keep
  // them alive.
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
                   "The order: by name, by date modified, by the date the picture was taken "
                   "(JPEG files; others by date modified), or by capture time (pictures, RAW "
                   "files and videos of a whole card; others by date modified)")
      ->check(CLI::IsMember(orderOptions))
      ->default_str("name");
  // Two plain flags, so that the help lists each on its own.
  auto withPairs = std::make_shared<bool>(false);
  auto noPairs = std::make_shared<bool>(false);
  // The value of this flag is not read later. It names the default, excludes --no-pairs, and its
  // count matters in the check that the order is capture.
  CLI::Option* pairs = numberCommand->add_flag(
      "--pairs", *withPairs,
      "With --by capture: the files of one shot (RAW and JPEG, a Live Photo's picture and "
      "video, sidecars) share one number (the default)");
  CLI::Option* withoutPairs = numberCommand->add_flag(
      "--no-pairs", *noPairs, "With --by capture: every file gets a number of its own");
  pairs->excludes(withoutPairs);
  auto clock = std::make_shared<std::string>("utc");
  std::vector<std::string> clockOptions;
  for (const VideoClockChoice& choice : kVideoClocks) {
    clockOptions.push_back(choice.option);
  }
  CLI::Option* videoClock =
      numberCommand
          ->add_option("--video-clock", *clock,
                       "With --by capture: read a video's movie header time as utc (made local "
                       "by the time zone rules) or as local time (many cameras store local time)")
          ->check(CLI::IsMember(clockOptions))
          ->default_str("utc");
  numberCommand->add_flag("--descending", number->descending, "Number in descending order");
  CLI::Option* stripFirst = numberCommand->add_flag(
      "--strip-first", number->stripFirst,
      "When the folder looks numbered already, strip the old numbers off first");
  CLI::Option* keepNumbers = numberCommand->add_flag(
      "--keep-numbers", number->keepNumbers,
      "When the folder looks numbered already, number over the old numbers");
  // RunNumberCommand reads only stripFirst once either flag is set, so the two must not be given
  // together.
  stripFirst->excludes(keepNumbers);
  AddCommonOptions(*numberCommand, *number);
  // Turns the words parsed into engine values and sets run without starting it. withPairs is
  // captured only to keep alive the bool its flag writes to; result is held by reference and must
  // outlive parsing.
  numberCommand->callback([&result, number, by, clock, pairs, withoutPairs, withPairs, noPairs,
                           videoClock] {
    for (const OrderChoice& order : kOrders) {
      if (*by == order.option) {
        number->orderName = order.orderName;
      }
    }
    for (const VideoClockChoice& choice : kVideoClocks) {
      if (*clock == choice.option) {
        number->capture.videoClock = choice.clock;
      }
    }
    // With neither flag given noPairs is false, so pairing is on.
    number->capture.pairs = !*noPairs;
    // Counts tell a typed option from a default: --by date --video-clock utc is refused although
    // utc is the default, while --by date alone passes.
    if (number->orderName != "Capture" &&
        (pairs->count() > 0 || withoutPairs->count() > 0 || videoClock->count() > 0)) {
      throw CLI::ValidationError("--pairs, --no-pairs and --video-clock go with --by capture only");
    }
    result.run = [number] { return RunNumberCommand(*number); };
  });

  auto strip = std::make_shared<NumberOptions>();
  // Stripping is the same pass under an order name that --by does not offer, so RunNumberCommand
  // serves both.
  strip->orderName = "Delete";
  CLI::App* stripCommand =
      app.add_subcommand("strip", "Strip the number off the start of each file's name");
  AddCommonOptions(*stripCommand, *strip);
  stripCommand->callback(
      [&result, strip] { result.run = [strip] { return RunNumberCommand(*strip); }; });

  auto undo = std::make_shared<NumberOptions>();
  CLI::App* undoCommand =
      app.add_subcommand("undo", "Give the files of the folder's last pass their names back");
  undoCommand->add_flag("--dry-run", undo->dryRun,
                        "Change nothing; print every rename a real run would make");
  undoCommand->add_flag("--verbose", undo->verbose, "Print each rename as OLD -> NEW");
  undoCommand->add_option("FOLDER", undo->folder, "The folder whose last pass is undone")
      ->required()
      ->transform(FolderArgument);
  undoCommand->callback([&result, undo] { result.run = [undo] { return RunUndoCommand(*undo); }; });
}

// Returns 0 when the pass is done, 1 for a failed rename, an incomplete put-back or a record not
// closed, 2 for a bad folder, 3 for a question that could not be asked, 4 for a refused pass, and
// 128 or more for a stop.
int RunNumberCommand(const NumberOptions& options) {
  if (!FolderChecked(options.folder)) {
    return 2;
  }
  // Three states: true strips the old numbers, false numbers over them, and no value leaves the
  // question to the terminal.
  std::optional<bool> answer;
  if (options.stripFirst || options.keepNumbers) {
    answer = options.stripFirst;
  }
  TerminalUi terminal(answer);
  TerminalLabel label;
  const CommandFiles files(options.dryRun, options.verbose);
  // Declared after terminal and files, so it is destroyed before them: the old services are back
  // before the objects installed here go away.
  const Installed installed(files.Installable(), terminal);
  const LogSwitchedOff logOff(options.dryRun);
  try {
    // The engine takes ascending, the option says descending, hence the negation.
    RunNumberingPass(options.folder, options.orderName, label, !options.descending,
                     options.capture);
  } catch (const ERenameFailed& refused) {
    label.Abandon();
    // In a dry run the renames planned up to the failure are still listed, ahead of the message.
    files.PrintPlanned();
    std::cerr << LineFeeds(refused.what()) << '\n';
    return 1;
  } catch (const EPutBackIncomplete& incomplete) {
    label.Abandon();
    files.PrintPlanned();
    std::cerr << LineFeeds(incomplete.what()) << '\n';
    return 1;
  } catch (const ERecordNotClosed& notClosed) {
    label.Abandon();
    files.PrintPlanned();
    std::cerr << notClosed.what() << '\n';
    return 1;
  } catch (const EPassRefused& refused) {
    label.Abandon();
    std::cerr << LineFeeds(refused.what()) << '\n';
    return 4;
  } catch (const EPassStopped& stopped) {
    label.Abandon();
    std::cerr << LineFeeds(stopped.what()) << '\n';
    // A stop with reason 2 returns 128 + 2 = 130, as shells report a signal; a negative reason
    // counts as 0 and returns 128.
    return 128 + std::max(stopped.Reason(), 0);
  } catch (const EQuestionNotAsked&) {
    label.Abandon();
    // The files of an interrupted pass may have got their names back first.
    std::cerr << "The folder looks numbered already, and there is no terminal to ask whether to "
                 "strip the old numbers off first. "
              << (terminal.MessageShown() ? "Nothing else was renamed. " : "Nothing was renamed. ")
              << "Run again with --strip-first to strip them off before numbering, or with "
                 "--keep-numbers to number over them.\n";
    return 3;
  }
  files.PrintPlanned();
  label.End();
  return 0;
}

// Uses the same guards and exit codes 0, 2, 4 and 128 or more as RunNumberCommand, but passes no
// answer to the terminal.
int RunUndoCommand(const NumberOptions& options) {
  if (!FolderChecked(options.folder)) {
    return 2;
  }
  TerminalUi terminal;
  const CommandFiles files(options.dryRun, options.verbose);
  const Installed installed(files.Installable(), terminal);
  const LogSwitchedOff logOff(options.dryRun);
  TerminalLabel label;
  FinalTextLabel finalOnly;
  try {
    // Only one of the two labels receives texts, and the same test at the end picks the one to
    // finish. A dry run keeps just the last text, which then follows the list of planned renames.
    if (options.dryRun) {
      UndoLastPass(options.folder, finalOnly);
    } else {
      UndoLastPass(options.folder, label);
    }
  } catch (const EPassRefused& refused) {
    label.Abandon();
    std::cerr << LineFeeds(refused.what()) << '\n';
    return 4;
  } catch (const EPassStopped& stopped) {
    // The undo's record stays in the folder: the next undo finishes it.
    label.Abandon();
    std::cerr << LineFeeds(stopped.what()) << '\n';
    return 128 + std::max(stopped.Reason(), 0);
  }
  files.PrintPlanned();
  if (options.dryRun) {
    finalOnly.End();
  } else {
    label.End();
  }
  return 0;
}

}  // namespace pn::cli
