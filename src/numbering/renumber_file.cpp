#include "numbering/renumber_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <string_view>

#include "numbering/numbering_pass.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/ui_services.h"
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

// The plan's files by one of their paths: open addressing over their positions in the plan, the
// keys the plan's own strings. A map of views would take some 48 bytes a file at the start of
// every pass; this takes 8 at most.
class PlanIndex {
 public:
  using Key = std::string PassRenamer::PlannedMove::*;
  PlanIndex(const std::vector<PassRenamer::PlannedMove>& plan, Key key) : plan_(plan), key_(key) {
    std::size_t size = 16;
    while (size < 2 * plan.size()) {
      size *= 2;
    }
    slots_.assign(size, 0);
  }
  // Adds the file at position unless one with the same key is there already (false then).
  bool Insert(std::size_t position) {
    std::uint32_t& slot = slots_[SlotFor(plan_[position].*key_)];
    if (slot != 0) {
      return false;
    }
    slot = static_cast<std::uint32_t>(position + 1);
    return true;
  }
  // The position of the file added first whose key is path; npos when there is none.
  std::size_t Find(std::string_view path) const {
    const std::uint32_t slot = slots_[SlotFor(path)];
    return slot == 0 ? std::string_view::npos : slot - 1;
  }

 private:
  // The slot that holds path's file, or the empty one where it would go.
  std::size_t SlotFor(std::string_view path) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::hash<std::string_view>()(path) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == 0 || plan_[slots_[at] - 1].*key_ == path) {
        return at;
      }
    }
  }

  const std::vector<PassRenamer::PlannedMove>& plan_;
  Key key_;
  // Position + 1 of a file, 0 for none; at most half of them used.
  std::vector<std::uint32_t> slots_;
};

// Whether anything at all is at path: a file, a folder, a link to either or to nothing.
bool Taken(const std::string& path) {
  return platform::Files().EntryExists(path);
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
  // The number's last width digits behind zeros, as RightJustify of the zeros and the number
  // would give them; written without the texts in between, since every file of a pass asks.
  char countText[16];
  char numberText[16];
  const auto width =
      static_cast<std::size_t>(std::to_chars(countText, countText + 16, count).ptr - countText);
  const std::string_view digits(
      numberText, static_cast<std::size_t>(std::to_chars(numberText, numberText + 16, number).ptr -
                                           numberText));
  std::string numbered;
  numbered.reserve(width + 1 + rest.size());
  if (digits.size() >= width) {
    numbered.append(digits.substr(digits.size() - width));
  } else {
    numbered.append(width - digits.size(), '0');
    numbered.append(digits);
  }
  numbered += '_';
  numbered += rest;
  return numbered;
}

void RenameOrFail(const std::string& oldPath, const std::string& newPath) {
  const platform::ErrorCode failure = platform::Files().RenameNoReplace(oldPath, newPath);
  if (failure != 0) {
    const platform::UiServices& ui = platform::Ui();
    throw ERenameFailed("Unable to rename " + ui.ShownName(oldPath) + " to " +
                        ui.ShownName(newPath) + ".\r\n" + platform::SystemErrorText(failure));
  }
}

PassRenamer::PassRenamer(std::vector<PlannedMove> plan)
    : plan_(std::move(plan)), unguardedAtStart_(platform::Files().UnguardedRenames()) {
  FindNamesHeldForGood();
}

void PassRenamer::FindNamesHeldForGood() {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const std::size_t count = plan_.size();
  // A plan's positions fit the index's slots: no folder holds 2^32 files.
  PlanIndex byPath(plan_, &PlannedMove::path);
  for (std::size_t i = 0; i < count; ++i) {
    byPath.Insert(i);
  }
  // holder[i]: the file of the pass whose name file i is meant to get.
  std::vector<std::size_t> holder(count, kNone);
  std::vector<char> isHolder(count, 0);
  bool anyHeld = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (plan_[i].newPath == plan_[i].path) {
      continue;
    }
    if (const std::size_t at = byPath.Find(plan_[i].newPath); at != std::string_view::npos) {
      holder[i] = at;
      isHolder[at] = 1;
      anyHeld = true;
    }
  }
  if (!anyHeld) {
    return;
  }
  // Two files stripped to the same name: the first one handed over gets it, the others keep
  // their names.
  std::vector<char> outrun(count, 0);
  PlanIndex claimed(plan_, &PlannedMove::newPath);
  for (std::size_t i = 0; i < count; ++i) {
    if (plan_[i].newPath != plan_[i].path && !claimed.Insert(i)) {
      outrun[i] = 1;
    }
  }
  // Follows each file to the holder of its new name, that one's holder and so on, and gives
  // every file on the way the fate of the last: a file that keeps its name keeps the new names
  // of all of them taken. Each file is walked once.
  enum : char { kUnknown, kOnWalk, kKeeps, kMoves };
  std::vector<char> fate(count, kUnknown);
  std::vector<std::size_t> walk;
  for (std::size_t start = 0; start < count; ++start) {
    walk.clear();
    char verdict = kMoves;
    for (std::size_t at = start;; at = holder[at]) {
      if (fate[at] == kKeeps || fate[at] == kMoves) {
        verdict = fate[at];
        break;
      }
      if (fate[at] == kOnWalk) {
        // A ring of files that take each other's names: they all move.
        break;
      }
      fate[at] = kOnWalk;
      walk.push_back(at);
      const PlannedMove& move = plan_[at];
      if (move.newPath == move.path || outrun[at] != 0) {
        verdict = kKeeps;
        break;
      }
      if (holder[at] == kNone) {
        verdict = Taken(move.newPath) ? kKeeps : kMoves;
        break;
      }
    }
    for (const std::size_t i : walk) {
      fate[i] = verdict;
      if (verdict == kKeeps && isHolder[i] != 0) {
        heldForGood_.insert(plan_[i].path);
      }
    }
  }
}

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
  const std::string_view folder = platform::FolderPart(path);
  return MoveTo(path, std::string(folder) +
                          NumberedFileName(path.substr(folder.size()), number, count, strip));
}

RenumberOutcome PassRenamer::MoveTo(const std::string& path, const std::string& newPath) {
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
  if (newPath == path) {
    return RenumberOutcome::kSameName;
  }
  if (Taken(newPath)) {
    if (!indexed_) {
      IndexPlan();
    }
    // A file waits under a temporary name only for a file that is going to move.
    const auto holder = pending_.find(newPath);
    const bool holderMoves =
        holder != pending_.end() && holder->second != newPath && heldForGood_.count(newPath) == 0;
    if (holderMoves && parked_.count(newPath) == 0) {
      const std::string temporaryPath = TemporaryPath(newPath);
      if (!temporaryPath.empty()) {
        Log("RenumberFile: " + path + " to " + temporaryPath + " until " + newPath + " is free");
        RenameOrFail(path, temporaryPath);
        Renamed();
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
  if (State().DebugLogEnabled) {
    // Every file of a pass comes here: its line is joined once.
    std::string text;
    text.reserve(path.size() + 4 + newPath.size());
    text.append(path).append(" to ").append(newPath);
    DebugLog("RenumberFile: ", text);
  }
  RenameOrFail(path, newPath);
  Renamed();
  Arrived(newPath, path);
  Vacated(path);
  return RenumberOutcome::kRenamed;
}

void PassRenamer::Renamed() {
  renamedAny_ = true;
  if (noticed_ || platform::Files().UnguardedRenames() == unguardedAtStart_) {
    return;
  }
  noticed_ = true;
  const std::string text =
      "The file system of this folder cannot refuse a taken name by "
      "itself: each new name is tested just before its rename, so a file "
      "another program creates under that name in between is replaced.";
  Log("RenumberFile: " + text);
  platform::Ui().ShowNotice(text);
}

void PassRenamer::Arrived(const std::string& newPath, const std::string& oldPath) {
  // Only a file renamed after the first one was parked can hold a name a parked file needs.
  if (!parkOrder_.empty()) {
    arrivedFrom_[newPath] = oldPath;
  }
}

std::string PassRenamer::TemporaryPath(const std::string& newPath) const {
  const std::size_t nameStart = platform::FolderPart(newPath).size();
  const auto underscore = newPath.find('_', nameStart);
  if (underscore == std::string::npos) {
    return {};
  }
  std::string candidate = newPath;
  for (const char mark : kTemporaryMarks) {
    candidate[underscore] = mark;
    if (targets_.count(candidate) == 0 && !Taken(candidate)) {
      return candidate;
    }
  }
  return {};
}

void PassRenamer::Vacated(const std::string& path) {
  const auto waiting = parked_.find(path);
  if (waiting == parked_.end() || Taken(path)) {
    return;
  }
  Log("RenumberFile: " + waiting->second.temporaryPath + " to " + path);
  RenameOrFail(waiting->second.temporaryPath, path);
  Renamed();
  Arrived(path, waiting->second.oldPath);
  parked_.erase(waiting);
}

bool PassRenamer::TryRename(const std::string& from, const std::string& to) {
  if (Taken(to)) {
    return false;
  }
  Log("RenumberFile: " + from + " to " + to);
  const platform::ErrorCode failure = platform::Files().RenameNoReplace(from, to);
  if (failure != 0) {
    Log("RenumberFile: unable to rename " + from + " to " + to + ": " +
        platform::SystemErrorText(failure));
    return false;
  }
  Renamed();
  return true;
}

bool PassRenamer::FreeName(const std::string& name) {
  // The names to empty, name first: each is held by a file that came from the next one.
  std::vector<std::string> chain;
  std::string at = name;
  while (Taken(at)) {
    const auto came = arrivedFrom_.find(at);
    if (came == arrivedFrom_.end() || chain.size() > arrivedFrom_.size()) {
      return false;
    }
    chain.push_back(at);
    at = came->second;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::string oldPath = arrivedFrom_[*it];
    if (!TryRename(*it, oldPath)) {
      return false;
    }
    arrivedFrom_.erase(*it);
    ++kept_;
  }
  return true;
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
    // Back to its old name, moving back first the files that took it in this pass.
    if (TryRename(file.temporaryPath, file.oldPath) ||
        (FreeName(file.oldPath) && TryRename(file.temporaryPath, file.oldPath))) {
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
  arrivedFrom_.clear();
  return stranded;
}

RenumberOutcome RenumberFile(const std::string& path, int number, int count, bool strip) {
  PassRenamer single({});
  return single.RenumberFile(path, number, count, strip);
}

}  // namespace pn
