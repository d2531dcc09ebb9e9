#include "numbering/numbering_pass.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "metadata/picture_cache.h"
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

// One stage of a pass; a strip-first pass runs a nested "Delete" stage in the same session.
// Returns how many files kept their names because their new names were taken.
int NumberFolder(const std::string& folder, const std::string& orderName,
                 platform::StatusLabel& label, bool ascending, PassSession& session,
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
    label.SetText("Finished.");
    return 0;
  }

  int keptInStripPass = 0;
  if (!strip && LooksNumbered(list, State().KeyDateModified, captured.groups) &&
      platform::Ui().AskYesNo(kStripQuestion)) {
    keptInStripPass = NumberFolder(folder, "Delete", label, ascending, session, capture);
    BuildStageList(list, captured, folder, orderName, capture, label);
  }

  // Files may have come or gone while the question was open: the loop runs over the list as it
  // is now. The numbers keep the width of the first count unless the list grew past it.
  const std::size_t lines = list.size();
  const std::size_t units = NumberedUnits(list, captured);
  const std::size_t count = Digits(units) > width ? units : firstCount;
  // The plan is the only list of the files from here on: each line is let go once its file
  // is planned, since a pass over a large folder holds every name several times over.
  const bool keyed = State().KeyDateModified;
  std::vector<int> numbers;
  numbers.reserve(lines);
  std::vector<PassRenamer::PlannedMove> plan;
  plan.reserve(lines);
  for (std::size_t k = 0; k < lines; ++k) {
    const std::size_t line = ascending ? k : lines - 1 - k;
    std::string path = LinePath(list[line], keyed);
    std::string().swap(list[line]);
    const std::size_t unit = captured.groupOf.empty() ? line : captured.groupOf[line];
    numbers.push_back(static_cast<int>(ascending ? unit + 1 : units - unit));
    const std::string_view folderPart = platform::FolderPart(path);
    std::string newPath(folderPart);
    newPath += NumberedFileName(std::string_view(path).substr(folderPart.size()), numbers.back(),
                                static_cast<int>(count), strip);
    plan.push_back({std::move(path), std::move(newPath)});
  }
  FileList().swap(list);
  session.BeginStage(plan);
  PassRenamer renamer(std::move(plan));

  const std::string total = std::to_string(lines);
  try {
    for (std::size_t k = 0; k < lines; ++k) {
      platform::Ui().ProcessMessages();
      ThrowWhenStopRequested();
      const std::string& path = renamer.PlannedPath(k);
      const std::size_t position = ascending ? k + 1 : lines - k;
      label.SetText(std::to_string(position) + "/" + total + " Numbering " +
                    platform::Ui().ShownName(std::string(platform::FileNamePart(path))) + "...");
      renamer.RenumberFile(path, strip ? 0 : numbers[k], strip ? 0 : static_cast<int>(count),
                           strip);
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
  finalText += ApartText(captured.apart);
  finalText += FlushText(folder, renamer.RenamedAny());
  label.SetText(finalText + session.UndoNote());
  return renamer.KeptNames();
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

void RunNumberingPass(const std::string& folder, const std::string& orderName,
                      platform::StatusLabel& label, bool ascending,
                      const TCaptureOptions& capture) {
  PassSession session(folder);
  RememberingLabel shown(label);
  try {
    NumberFolder(folder, orderName, shown, ascending, session, capture);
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

}  // namespace pn
