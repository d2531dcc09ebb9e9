#include "numbering/renumber_file.h"

#include <algorithm>

#include "numbering/numbering_pass.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/debug_log.h"
#include "support/process_state.h"
#include "support/strings.h"

namespace pn {
namespace {

// Marks that stand for the "_" of a number prefix in a temporary name, tried in this order.
// None is a digit or "-", so a temporary name never looks numbered.
constexpr std::string_view kTemporaryMarks = "~#+^@";

void Log(const std::string& text) {
  if (State().DebugLogEnabled) {
    DebugLog(text);
  }
}

std::string_view WithoutNumberPrefix(std::string_view name) {
  const auto underscore = name.find('_');
  if (underscore != std::string_view::npos && IsNumber(name.substr(0, underscore))) {
    name.remove_prefix(underscore + 1);
  }
  return name;
}

}  // namespace

std::string FileBaseName(std::string_view path) {
  const std::string_view name = platform::FileNamePart(path);
  return std::string(name.substr(0, name.rfind('.')));
}

std::string NumberedFileName(std::string_view name, int number, int count, bool strip) {
  const std::string_view rest = WithoutNumberPrefix(name);
  if (strip) {
    return std::string(rest);
  }
  const int width = static_cast<int>(std::to_string(count).size());
  std::string numbered = RightJustify(RepeatText("0", width) + std::to_string(number), width);
  numbered += '_';
  numbered += rest;
  return numbered;
}

void RenameOrFail(const std::string& oldPath, const std::string& newPath) {
  const platform::ErrorCode failure = platform::Files().RenameNoReplace(oldPath, newPath);
  if (failure != 0) {
    throw ERenameFailed("Unable to rename " + oldPath + " to " + newPath + ".\r\n" +
                        platform::SystemErrorText(failure));
  }
}

PassRenamer::PassRenamer(std::vector<PlannedMove> plan) : plan_(std::move(plan)) {}

void PassRenamer::IndexPlan() {
  indexed_ = true;
  pending_.reserve(plan_.size() - std::min(handled_, plan_.size()));
  targets_.reserve(plan_.size());
  for (std::size_t i = 0; i < plan_.size(); ++i) {
    const PlannedMove& move = plan_[i];
    if (i >= handled_) {
      pending_.emplace(move.path, move.newPath);
    }
    if (move.newPath != move.path) {
      targets_.insert(move.newPath);
    }
  }
}

RenumberOutcome PassRenamer::RenumberFile(const std::string& path, int number, int count,
                                          bool strip) {
  if (indexed_) {
    pending_.erase(path);
  } else if (handled_ < plan_.size() && plan_[handled_].path == path) {
    ++handled_;
  } else {
    // Handed a file out of the planned order: index now, so pending files are known exactly.
    IndexPlan();
    pending_.erase(path);
  }
  platform::FileSystem& files = platform::Files();
  if (!files.FileExists(path)) {
    Log("renumberfile:" + path + " does not exist");
    return RenumberOutcome::kMissing;
  }
  const std::string_view folder = platform::FolderPart(path);
  const std::string newPath =
      std::string(folder) + NumberedFileName(path.substr(folder.size()), number, count, strip);
  if (newPath == path) {
    return RenumberOutcome::kSameName;
  }
  if (files.FileExists(newPath)) {
    if (!indexed_) {
      IndexPlan();
    }
    const auto holder = pending_.find(newPath);
    const bool holderMoves = holder != pending_.end() && holder->second != newPath;
    if (holderMoves && parked_.count(newPath) == 0) {
      const std::string temporaryPath = TemporaryPath(newPath);
      if (!temporaryPath.empty()) {
        Log("RenumberFile: " + path + " to " + temporaryPath + " until " + newPath + " is free");
        RenameOrFail(path, temporaryPath);
        renamedAny_ = true;
        parked_.emplace(newPath, Parked{temporaryPath, path});
        parkOrder_.push_back(newPath);
        Vacated(path);
        return RenumberOutcome::kParked;
      }
    }
    Log("RenumberFile: " + path + " keeps its name: " + newPath + " is taken");
    ++kept_;
    return RenumberOutcome::kNameTaken;
  }
  Log("RenumberFile: " + path + " to " + newPath);
  RenameOrFail(path, newPath);
  renamedAny_ = true;
  Vacated(path);
  return RenumberOutcome::kRenamed;
}

std::string PassRenamer::TemporaryPath(const std::string& newPath) const {
  const std::size_t nameStart = platform::FolderPart(newPath).size();
  const auto underscore = newPath.find('_', nameStart);
  if (underscore == std::string::npos) {
    return {};
  }
  platform::FileSystem& files = platform::Files();
  std::string candidate = newPath;
  for (const char mark : kTemporaryMarks) {
    candidate[underscore] = mark;
    if (targets_.count(candidate) == 0 && !files.FileExists(candidate) &&
        !files.FolderExists(candidate)) {
      return candidate;
    }
  }
  return {};
}

void PassRenamer::Vacated(const std::string& path) {
  const auto waiting = parked_.find(path);
  if (waiting == parked_.end() || platform::Files().FileExists(path)) {
    return;
  }
  Log("RenumberFile: " + waiting->second.temporaryPath + " to " + path);
  RenameOrFail(waiting->second.temporaryPath, path);
  parked_.erase(waiting);
}

bool PassRenamer::TryRename(const std::string& from, const std::string& to) {
  platform::FileSystem& files = platform::Files();
  if (files.FileExists(to)) {
    return false;
  }
  Log("RenumberFile: " + from + " to " + to);
  const platform::ErrorCode failure = files.RenameNoReplace(from, to);
  if (failure != 0) {
    Log("RenumberFile: unable to rename " + from + " to " + to + ": " +
        platform::SystemErrorText(failure));
  }
  return failure == 0;
}

std::vector<std::string> PassRenamer::Settle() {
  std::vector<std::string> stranded;
  for (const std::string& newPath : parkOrder_) {
    const auto waiting = parked_.find(newPath);
    if (waiting == parked_.end()) {
      continue;
    }
    const Parked& file = waiting->second;
    if (TryRename(file.temporaryPath, newPath)) {
      continue;
    }
    if (TryRename(file.temporaryPath, file.oldPath)) {
      Log("RenumberFile: " + file.oldPath + " keeps its name: " + newPath + " is taken");
      ++kept_;
      continue;
    }
    Log("RenumberFile: " + file.temporaryPath + " stays: " + newPath + " and " + file.oldPath +
        " are both taken");
    stranded.push_back(file.temporaryPath);
  }
  parked_.clear();
  parkOrder_.clear();
  return stranded;
}

RenumberOutcome RenumberFile(const std::string& path, int number, int count, bool strip) {
  PassRenamer single({});
  return single.RenumberFile(path, number, count, strip);
}

}  // namespace pn
