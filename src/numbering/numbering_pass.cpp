#include "numbering/numbering_pass.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "metadata/picture_cache.h"
#include "numbering/overlay_file_system.h"
#include "numbering/pass_journal.h"
#include "numbering/pass_session.h"
#include "numbering/renumber_file.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "platform/ui_services.h"
#include "support/debug_log.h"
#include "support/process_state.h"
#include "support/strings.h"

namespace pn {
namespace {

constexpr const char* kStripQuestion = "Do you want to strip the numbers off, before numbering?";
constexpr std::size_t kDateKeyLength = 14;
constexpr const char* kCaptureOrder = "Capture";

int Digits(std::size_t value) {
  return static_cast<int>(std::to_string(value).size());
}

// The lines of a pass differ in their first characters (the key, then the folder's files), where
// the collator's comparison stops: comparing is cheaper than a sort key per line, and needs no
// second copy of the list. Lines that collate equal are ordered by their bytes either way.
void SortList(FileList& list) {
  std::sort(list.begin(), list.end(),
            [](const std::string& a, const std::string& b) { return LineBefore(a, b); });
}

// Whether each of the eight bytes of v is an ASCII digit. Bytes of digits take no borrow or
// carry in either term; the lowest byte that is no digit sets its high bit in one of them
// (below '0' in the difference, above '9' in the sum, or above 0xB9 in the difference) before
// any borrow or carry reaches it.
bool EightDigits(std::uint64_t v) {
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  constexpr std::uint64_t kPastNine = 0x4646464646464646;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  return (((v - kZeros) | (v + kPastNine)) & kHighBits) == 0;
}

// Whether the line's first 14 bytes (it has as many) are ASCII digits; every comparison of a
// sort asks twice.
bool KeyOfDigits(std::string_view line) {
  static_assert(kDateKeyLength == 14);
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::memcpy(&first, line.data(), 8);
  std::memcpy(&last, line.data() + 6, 8);
  return EightDigits(first) && EightDigits(last);
}

// Whether the sorted list's last file already carries a number as wide as a numbering of the
// folder would have made it: wide enough for its file count, or, where files pair up, for the
// number of groups the capture order makes of them (fewer, as few as their names alone form).
// groups: the groups of this pass's capture order; 0 when the order is another.
bool LooksNumbered(const FileList& list, bool keyed, std::size_t groups) {
  const std::string base = FileBaseName(LinePath(list.back(), keyed));
  const std::string word = WordAt(ReplaceAll(base, " ", "_"), 1);
  if (!IsNumber(word)) {
    return false;
  }
  const int width = static_cast<int>(word.size());
  const int widest = Digits(list.size());
  if (width == widest) {
    return true;
  }
  if (width > widest) {
    return false;
  }
  if (groups == 0) {
    std::vector<std::string> paths;
    paths.reserve(list.size());
    for (const std::string& line : list) {
      paths.push_back(LinePath(line, keyed));
    }
    std::vector<std::string_view> names;
    names.reserve(paths.size());
    for (const std::string& path : paths) {
      names.push_back(platform::FileNamePart(path));
    }
    groups = NameGroupCount(names);
  }
  return width >= Digits(groups);
}

std::string KeptText(int kept) {
  if (kept == 1) {
    return " 1 file kept its name (name taken).";
  }
  std::string text = " ";
  text += std::to_string(kept);
  text += " files kept their names (name taken).";
  return text;
}

std::string StrippedKeptText(int kept) {
  if (kept == 1) {
    return " 1 file kept its old number in the strip pass (name taken).";
  }
  return " " + std::to_string(kept) +
         " files kept their old numbers in the strip pass (name taken).";
}

std::string StrandedText(const std::vector<std::string>& stranded) {
  std::string text;
  for (const std::string& path : stranded) {
    text += "\r\n";
    text += platform::Ui().ShownName(path);
    text += " keeps a temporary name: its new and its old name are both taken.";
  }
  return text;
}

// Puts the pass's renames on disk. A failure is logged; it matters to the user only when the
// pass renamed something.
std::string FlushText(const std::string& folder, bool renamedAny) {
  const platform::ErrorCode failure = platform::Files().FlushFolder(folder);
  if (failure == 0) {
    return {};
  }
  const std::string text = "Unable to flush " + platform::Ui().ShownName(folder) +
                           " to disk: " + platform::SystemErrorText(failure) + ".";
  if (State().DebugLogEnabled) {
    DebugLog("RunNumberingPass: " + text);
  }
  return renamedAny ? " " + text : std::string();
}

// The sort key of a capture date, or nothing when the picture has no usable one: a picture
// without a date would get a key cut from its dimensions ("2048x"), and one whose camera wrote
// the unknown date as zeros would sort ahead of every real date; such pictures keep their
// date-modified key. Cameras that pad the date with a second NUL leave a "." behind the seconds
// ("20090604171435."); the date is good and its 14 digits are the key.
std::optional<std::string> UsableCaptureKey(const std::string& key) {
  if (key.size() < kDateKeyLength ||
      key.find_first_not_of('.', kDateKeyLength) != std::string::npos) {
    return std::nullopt;
  }
  std::string digits = key.substr(0, kDateKeyLength);
  const bool allDigits =
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!allDigits || digits == std::string(kDateKeyLength, '0')) {
    return std::nullopt;
  }
  return digits;
}

}  // namespace

bool LineBefore(std::string_view a, std::string_view b) {
  if (a.size() >= kDateKeyLength && b.size() >= kDateKeyLength) {
    const int order = std::memcmp(a.data(), b.data(), kDateKeyLength);
    if (order != 0 && KeyOfDigits(a) && KeyOfDigits(b)) {
      return order < 0;
    }
  }
  return platform::CompareTextIgnoreCase(a, b) < 0;
}

std::string CaptureDateKey(const std::string& description) {
  // The first two blank-separated words, joined, without their colons: written in one go, since
  // every picture of a pass comes here.
  std::string key;
  std::size_t at = 0;
  for (int word = 0; word < 2; ++word) {
    at = description.find_first_not_of(' ', at);
    if (at == std::string::npos) {
      break;
    }
    const std::size_t end = std::min(description.find(' ', at), description.size());
    for (; at < end; ++at) {
      if (description[at] != ':') {
        key += description[at];
      }
    }
  }
  return key;
}

void ApplyCaptureDateKeys(FileList& list, platform::StatusLabel* progress) {
  const std::string total = std::to_string(list.size());
  std::string text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string& line = list[i];
    const std::string path = LinePath(line, true);
    // The path ends in "JPG" in any letter case.
    const std::string_view ending =
        std::string_view(path).substr(path.size() - std::min<std::size_t>(path.size(), 3));
    const bool jpg = ending.size() == 3 &&
                     std::toupper(static_cast<unsigned char>(ending[0])) == 'J' &&
                     std::toupper(static_cast<unsigned char>(ending[1])) == 'P' &&
                     std::toupper(static_cast<unsigned char>(ending[2])) == 'G';
    if (!jpg) {
      continue;
    }
    // Reading a picture takes far longer than a rename: the window stays responsive, says
    // what it is doing, and a stop asked for ends the reading.
    platform::Ui().ProcessMessages();
    ThrowWhenStopRequested();
    if (progress != nullptr) {
      text.assign("Reading pictures ");
      text += std::to_string(i + 1);
      text += '/';
      text += total;
      text += "...";
      progress->SetText(text);
    }
    const std::string key = CaptureDateKey(GetPicData(path));
    if (const auto dateKey = UsableCaptureKey(key)) {
      line = *dateKey + "=" + path;
    }
  }
}

void BuildNumberingList(FileList& list, const std::string& folder, const std::string& orderName,
                        platform::StatusLabel* progress) {
  State().KeyDateModified = orderName == "Date" || orderName == "Picture";
  ReloadFileList(list, folder);
  if (orderName == "Picture") {
    ApplyCaptureDateKeys(list, progress);
  }
  SortList(list);
}

namespace {

// The stage's files in order: the capture order fills captured too, the others list.
void BuildStageList(FileList& list, TCaptureList& captured, const std::string& folder,
                    const std::string& orderName, const TCaptureOptions& capture,
                    platform::StatusLabel& label) {
  if (orderName != kCaptureOrder) {
    BuildNumberingList(list, folder, orderName, &label);
    return;
  }
  captured = BuildCaptureList(folder, capture, &label);
  list = std::move(captured.paths);
}

// How many numbers the list needs: one per group in the capture order, else one per file.
std::size_t NumberedUnits(const FileList& list, const TCaptureList& captured) {
  return captured.groupOf.empty() ? list.size() : captured.groups;
}

// How the stages of a pass run: for real, each recorded in the session before its first rename;
// or, while a pass is planned, in an overlay of the folder, each stage kept for carrying out.
struct StageRunner {
  PassSession* session = nullptr;
  std::vector<PlannedStage>* planned = nullptr;
};

// The stage's renames in the order they are made, each line let go once its file is planned:
// a pass over a large folder holds every name several times over.
PlannedStage PlanStage(FileList& list, const TCaptureList& captured, bool strip, bool ascending,
                       std::size_t firstCount, int width) {
  // Files may have come or gone while the strip question was open: the plan covers the list as
  // it is now. The numbers keep the width of the first count unless the list grew past it.
  const std::size_t lines = list.size();
  const std::size_t units = NumberedUnits(list, captured);
  const std::size_t count = Digits(units) > width ? units : firstCount;
  const bool keyed = State().KeyDateModified;
  PlannedStage stage;
  stage.strip = strip;
  stage.ascending = ascending;
  stage.count = static_cast<int>(count);
  stage.apart = captured.apart;
  stage.numbers.reserve(lines);
  stage.moves.reserve(lines);
  for (std::size_t k = 0; k < lines; ++k) {
    const std::size_t line = ascending ? k : lines - 1 - k;
    std::string path = LinePath(list[line], keyed);
    std::string().swap(list[line]);
    const std::size_t unit = captured.groupOf.empty() ? line : captured.groupOf[line];
    stage.numbers.push_back(static_cast<int>(ascending ? unit + 1 : units - unit));
    const std::string_view folderPart = platform::FolderPart(path);
    std::string newPath(folderPart);
    newPath += NumberedFileName(std::string_view(path).substr(folderPart.size()),
                                stage.numbers.back(), stage.count, strip);
    stage.moves.push_back({std::move(path), std::move(newPath)});
  }
  FileList().swap(list);
  return stage;
}

// Renames the files of one stage as planned. keptInStripPass: the files the strip stage before
// it left with their numbers. Returns how many files kept their names because their new names
// were taken.
int RunStage(const std::string& folder, PlannedStage stage, int keptInStripPass,
             platform::StatusLabel& label, StageRunner& runner) {
  const bool planning = runner.planned != nullptr;
  if (planning) {
    runner.planned->push_back(stage);
  } else {
    runner.session->BeginStage(stage.moves);
  }
  const std::size_t lines = stage.moves.size();
  PassRenamer renamer(std::move(stage.moves));
  const bool strip = stage.strip;
  const int count = stage.count;
  const std::string total = std::to_string(lines);
  try {
    for (std::size_t k = 0; k < lines; ++k) {
      platform::Ui().ProcessMessages();
      ThrowWhenStopRequested();
      const std::string& path = renamer.PlannedPath(k);
      if (!planning) {
        const std::size_t position = stage.ascending ? k + 1 : lines - k;
        label.SetText(std::to_string(position) + "/" + total + " Numbering " +
                      platform::Ui().ShownName(std::string(platform::FileNamePart(path))) + "...");
      }
      renamer.RenumberFile(path, strip ? 0 : stage.numbers[k], strip ? 0 : count, strip);
    }
  } catch (const ERenameFailed& refused) {
    const std::string stranded = StrandedText(renamer.Settle());
    FlushText(folder, true);
    throw ERenameFailed(refused.what() + stranded);
  } catch (...) {
    renamer.Settle();
    FlushText(folder, renamer.RenamedAny());
    throw;
  }
  const std::vector<std::string> stranded = renamer.Settle();
  if (!stranded.empty()) {
    FlushText(folder, true);
    throw ERenameFailed(StrandedText(stranded).substr(2));
  }
  std::string finalText = "Finished.";
  if (keptInStripPass > 0) {
    finalText += StrippedKeptText(keptInStripPass);
  }
  if (renamer.KeptNames() > 0) {
    finalText += KeptText(renamer.KeptNames());
  }
  finalText += ApartText(stage.apart);
  finalText += FlushText(folder, renamer.RenamedAny());
  if (!planning) {
    label.SetText(finalText + runner.session->UndoNote());
  }
  return renamer.KeptNames();
}

// One stage of a pass; a strip-first pass runs a nested "Delete" stage in the same session.
// Returns how many files kept their names because their new names were taken.
int NumberFolder(const std::string& folder, const std::string& orderName,
                 platform::StatusLabel& label, bool ascending, StageRunner& runner,
                 const TCaptureOptions& capture) {
  label.SetText("");
  FileList list;
  TCaptureList captured;
  BuildStageList(list, captured, folder, orderName, capture, label);
  const bool strip = orderName == "Delete";
  const std::size_t firstCount = NumberedUnits(list, captured);
  const int width = Digits(firstCount);
  if (list.empty()) {
    FlushText(folder, false);
    if (runner.planned == nullptr) {
      label.SetText("Finished.");
    }
    return 0;
  }

  int keptInStripPass = 0;
  if (!strip && LooksNumbered(list, State().KeyDateModified, captured.groups) &&
      platform::Ui().AskYesNo(kStripQuestion)) {
    keptInStripPass = NumberFolder(folder, "Delete", label, ascending, runner, capture);
    BuildStageList(list, captured, folder, orderName, capture, label);
  }
  return RunStage(folder, PlanStage(list, captured, strip, ascending, firstCount, width),
                  keptInStripPass, label, runner);
}

// Passes every text on, and keeps the last.
class RememberingLabel final : public platform::StatusLabel {
 public:
  explicit RememberingLabel(platform::StatusLabel& label) : label_(label) {}
  void SetText(const std::string& text) override {
    text_ = text;
    label_.SetText(text);
  }
  const std::string& Text() const { return text_; }

 private:
  platform::StatusLabel& label_;
  std::string text_;
};

}  // namespace

namespace {

// Runs a pass's renames (body) in session and ends the session: a stopped pass puts its files
// back, any other end marks the record done or removes it.
template <typename Body>
void EndedPass(PassSession& session, platform::StatusLabel& label, Body body) {
  RememberingLabel shown(label);
  try {
    body(shown);
  } catch (const EPassStopped& stopped) {
    const std::string text = session.PutBackStopped();
    label.SetText(text);
    throw EPassStopped(text, stopped.Reason());
  } catch (...) {
    try {
      session.Finish();
    } catch (const ERecordNotClosed&) {
      // The error that ended the pass is the one to tell; the record's fate is in the log.
    }
    throw;
  }
  std::string note;
  try {
    note = session.Finish();
  } catch (const ERecordNotClosed& notClosed) {
    label.SetText(notClosed.what());
    throw;
  }
  if (!note.empty()) {
    label.SetText(shown.Text() + note);
  }
}

// Installs an overlay of the file system for a plan, with the log off: nothing planned is
// renamed, nor logged as if it were.
class PlanningOverlay {
 public:
  PlanningOverlay() : base_(platform::Files()), overlay_(base_), log_(State().DebugLogEnabled) {
    platform::InstallFileSystem(&overlay_);
    State().DebugLogEnabled = false;
  }
  ~PlanningOverlay() {
    State().DebugLogEnabled = log_;
    platform::InstallFileSystem(&base_ == &platform::NativeFileSystem() ? nullptr : &base_);
  }
  PlanningOverlay(const PlanningOverlay&) = delete;
  PlanningOverlay& operator=(const PlanningOverlay&) = delete;
  const OverlayFileSystem& Overlay() const { return overlay_; }

 private:
  platform::FileSystem& base_;
  OverlayFileSystem overlay_;
  bool log_;
};

// The folder's files by name, with their sizes and dates modified.
std::vector<PlannedPass::FileFacts> ListFacts(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  platform::FileSystem& files = platform::Files();
  files.ListFolder(folder, entries);
  std::vector<PlannedPass::FileFacts> facts;
  facts.reserve(entries.size());
  std::size_t asked = 0;
  for (platform::FolderEntry& entry : entries) {
    // A query per file is slow on some systems: the window keeps painting and can be stopped.
    if (++asked % 256 == 0) {
      platform::Ui().ProcessMessages();
    }
    // The running pass's own record is no file of the folder's.
    if (entry.isFolder || entry.name == kPassRecordName) {
      continue;
    }
    PlannedPass::FileFacts fact;
    if (const auto identity = files.Identity(PathInFolder(folder, entry.name))) {
      fact.size = identity->size;
      fact.modified = identity->modified;
    }
    fact.hidden = entry.hidden;
    fact.name = std::move(entry.name);
    facts.push_back(std::move(fact));
  }
  std::sort(facts.begin(), facts.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return facts;
}

// One row per file listed before the plan: where the plan's renames (through temporary names,
// over both stages) take it.
std::vector<platform::PreviewRow> PreviewRows(
    const std::vector<PlannedPass::FileFacts>& listed,
    const std::vector<std::pair<std::string, std::string>>& renames,
    const std::vector<PlannedStage>& stages) {
  // Each name held after a rename, with the name its file had before the plan.
  std::unordered_map<std::string, std::string> originOf;
  for (const auto& [from, to] : renames) {
    std::string from_name(platform::FileNamePart(from));
    auto it = originOf.find(from_name);
    std::string origin = it == originOf.end() ? from_name : std::move(it->second);
    if (it != originOf.end()) {
      originOf.erase(it);
    }
    originOf[std::string(platform::FileNamePart(to))] = std::move(origin);
  }
  std::unordered_map<std::string, std::string> finalOf;
  finalOf.reserve(originOf.size());
  for (auto& [now, origin] : originOf) {
    finalOf[origin] = now;
  }
  std::unordered_set<std::string> apart;
  for (const PlannedStage& stage : stages) {
    for (const auto& names : stage.apart) {
      apart.insert(names.begin(), names.end());
    }
  }
  std::vector<platform::PreviewRow> rows;
  rows.reserve(listed.size());
  for (const PlannedPass::FileFacts& file : listed) {
    platform::PreviewRow row;
    row.before = file.name;
    const auto moved = finalOf.find(file.name);
    row.after = moved == finalOf.end() ? file.name : moved->second;
    const std::string bare = NumberedFileName(file.name, 0, 0, true);
    if (row.after == row.before) {
      row.marks |= platform::kMarkKeepsName;
    } else if (bare != file.name) {
      row.marks |= platform::kMarkLosesPrefix;
    }
    if (file.hidden) {
      row.marks |= platform::kMarkHidden;
    }
    if (!apart.empty() && apart.count(bare) > 0) {
      row.marks |= platform::kMarkSplitName;
    }
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    const int order = platform::CompareTextIgnoreCase(a.after, b.after);
    return order != 0 ? order < 0 : a.after < b.after;
  });
  return rows;
}

}  // namespace

PlannedPass::PlannedPass() = default;
PlannedPass::~PlannedPass() = default;

void RunNumberingPass(const std::string& folder, const std::string& orderName,
                      platform::StatusLabel& label, bool ascending,
                      const TCaptureOptions& capture) {
  PassSession session(folder);
  EndedPass(session, label, [&](platform::StatusLabel& shown) {
    StageRunner runner{&session, nullptr};
    NumberFolder(folder, orderName, shown, ascending, runner, capture);
  });
}

std::unique_ptr<PlannedPass> PlanNumberingPass(const std::string& folder,
                                               const std::string& orderName,
                                               platform::StatusLabel& label, bool ascending,
                                               const TCaptureOptions& capture) {
  auto plan = std::make_unique<PlannedPass>();
  plan->folder = folder;
  plan->session = std::make_unique<PassSession>(folder);
  plan->listed = ListFacts(folder);
  PlanningOverlay overlay;
  StageRunner runner{nullptr, &plan->stages};
  NumberFolder(folder, orderName, label, ascending, runner, capture);
  plan->rows = PreviewRows(plan->listed, overlay.Overlay().Renames(), plan->stages);
  return plan;
}

void CarryOutPlan(PlannedPass& plan, platform::StatusLabel& label) {
  if (ListFacts(plan.folder) != plan.listed) {
    throw EPassRefused("The files in " + platform::Ui().ShownName(plan.folder) +
                       " changed after the preview: nothing was renamed.");
  }
  EndedPass(*plan.session, label, [&](platform::StatusLabel& shown) {
    shown.SetText("");
    if (plan.stages.empty()) {
      FlushText(plan.folder, false);
      shown.SetText("Finished.");
    }
    StageRunner runner{plan.session.get(), nullptr};
    int keptBefore = 0;
    for (PlannedStage& stage : plan.stages) {
      keptBefore = RunStage(plan.folder, std::move(stage), keptBefore, shown, runner);
    }
    plan.stages.clear();
  });
}

}  // namespace pn
