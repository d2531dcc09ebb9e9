#include "numbering/capture_groups.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "numbering/pass_session.h"
#include "numbering/renumber_file.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "support/debug_log.h"
#include "support/process_state.h"

namespace pn {
namespace {

// Stills of one shot are written within this time of each other; a RAW and its JPEG carry the
// same time.
constexpr std::int64_t kSameShotMilliseconds = 2000;
// The key of a file whose date modified cannot be read (it vanished after the listing): it sorts
// first, and the renaming step then finds the file missing.
constexpr std::int64_t kNoDate = std::numeric_limits<std::int64_t>::min();
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kApartSentences = 3;

struct CaptureFile {
  std::string path;
  // The file name without its number prefix: what stays the same across passes.
  std::string rest;
  TCaptureFamily family = TCaptureFamily::None;
  std::optional<std::int64_t> taken;
  std::string order;
};

std::int64_t DateModifiedKeyOf(const std::string& path) {
  auto when = FileDateModified(path);
  if (!when) {
    return kNoDate;
  }
  // As the date-modified order has it: FAT cards keep two-second times.
  when->second -= when->second % 2;
  when->millisecond = 0;
  return CaptureSortKey(*when);
}

std::string_view WithoutExtension(std::string_view name) {
  return name.substr(0, name.rfind('.'));
}

std::string FoldedExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : platform::FoldCase(name.substr(dot));
}

// darktable names the sidecars of a picture's duplicates "IMG_0001_01.CR2.xmp" (two or three
// digits): the picture a folded stem "img_0001_01.cr2" names is "img_0001.cr2". Empty when stem
// is not of that form.
std::string WithoutDuplicateNumber(const std::string& stem) {
  const auto dot = stem.rfind('.');
  if (dot == std::string::npos) {
    return {};
  }
  const auto underscore = stem.rfind('_', dot);
  if (underscore == std::string::npos || dot - underscore < 3 || dot - underscore > 4 ||
      !std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(underscore) + 1,
                   stem.begin() + static_cast<std::ptrdiff_t>(dot),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  return stem.substr(0, underscore) + stem.substr(dot);
}

class Grouping {
 public:
  explicit Grouping(const std::vector<CaptureFile>& files)
      : files_(files), groupOf_(files.size(), kNone) {}

  // Every file in a group of its own.
  void Singly() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      Alone(i);
    }
  }

  // byPath: the files in path order, so the first of two files that compete for a place is the
  // same on every run.
  void ByName(const std::vector<std::size_t>& byPath) {
    std::unordered_map<std::string, std::vector<std::size_t>> buckets;
    std::vector<std::size_t> sidecars;
    for (const std::size_t i : byPath) {
      const CaptureFile& file = files_[i];
      if (file.family == TCaptureFamily::Sidecar) {
        sidecars.push_back(i);
        continue;
      }
      byName_.emplace(platform::FoldCase(file.rest), i);
      const std::string base = platform::FoldCase(WithoutExtension(file.rest));
      if (base.empty()) {
        Alone(i);
      } else {
        buckets[base].push_back(i);
      }
    }
    for (auto& [base, members] : buckets) {
      byBase_.emplace(base, Shots(members));
    }
    for (const std::size_t i : sidecars) {
      JoinNamedFile(i);
    }
  }

  std::vector<std::vector<std::size_t>> TakeGroups() { return std::move(groups_); }
  std::vector<std::vector<std::string>> TakeApart() { return std::move(apart_); }

 private:
  std::size_t NewGroup() {
    groups_.emplace_back();
    return groups_.size() - 1;
  }
  void Join(std::size_t group, std::size_t i) {
    groups_[group].push_back(i);
    groupOf_[i] = group;
  }
  void Alone(std::size_t i) { Join(NewGroup(), i); }
  bool DatedStill(std::size_t i) const {
    return files_[i].family == TCaptureFamily::Still && files_[i].taken.has_value();
  }

  // Groups the files of one name; returns the group that files naming only it join.
  std::size_t Shots(const std::vector<std::size_t>& members) {
    std::unordered_set<std::string> extensions;
    std::vector<std::size_t> shot;
    for (const std::size_t i : members) {
      if (extensions.insert(FoldedExtension(files_[i].rest)).second) {
        shot.push_back(i);
      } else {
        Alone(i);
      }
    }
    std::vector<std::size_t> stills;
    std::copy_if(shot.begin(), shot.end(), std::back_inserter(stills),
                 [this](std::size_t i) { return DatedStill(i); });
    std::stable_sort(stills.begin(), stills.end(), [this](std::size_t a, std::size_t b) {
      return files_[a].taken < files_[b].taken;
    });
    // Each run of stills starts a shot; a still more than 2 s after its run's first starts the
    // next one.
    std::vector<std::pair<std::int64_t, std::size_t>> starts;
    for (const std::size_t i : stills) {
      const std::int64_t taken = *files_[i].taken;
      if (starts.empty() || taken - starts.back().first > kSameShotMilliseconds) {
        starts.emplace_back(taken, NewGroup());
      }
      Join(starts.back().second, i);
    }
    if (starts.empty()) {
      starts.emplace_back(0, NewGroup());
    }
    if (starts.size() > 1) {
      // The first shot keeps the name's number (and the files that join it); the stills of the
      // later ones are those that got numbers of their own.
      std::vector<std::string> names;
      for (const std::size_t i : stills) {
        if (groupOf_[i] != starts.front().second) {
          names.push_back(files_[i].rest);
        }
      }
      apart_.push_back(std::move(names));
    }
    for (const std::size_t i : shot) {
      if (DatedStill(i)) {
        continue;
      }
      std::size_t group = starts.front().second;
      if (files_[i].family == TCaptureFamily::Video && files_[i].taken) {
        // A Live Photo's video goes with the still taken nearest to it.
        const std::int64_t taken = *files_[i].taken;
        const auto distance = [taken](std::int64_t at) {
          return at > taken ? static_cast<std::uint64_t>(at) - static_cast<std::uint64_t>(taken)
                            : static_cast<std::uint64_t>(taken) - static_cast<std::uint64_t>(at);
        };
        const auto nearest = std::min_element(
            starts.begin(), starts.end(),
            [&](const auto& a, const auto& b) { return distance(a.first) < distance(b.first); });
        group = nearest->second;
      }
      Join(group, i);
    }
    return starts.front().second;
  }

  // A sidecar joins the file it names, else the files of its own name; one of each name.
  void JoinNamedFile(std::size_t i) {
    const std::string stem = platform::FoldCase(WithoutExtension(files_[i].rest));
    std::size_t group = kNone;
    auto named = byName_.find(stem);
    if (named == byName_.end()) {
      if (const std::string original = WithoutDuplicateNumber(stem); !original.empty()) {
        named = byName_.find(original);
      }
    }
    if (named != byName_.end()) {
      group = groupOf_[named->second];
    } else if (const auto base = byBase_.find(stem); base != byBase_.end()) {
      group = base->second;
    }
    if (group == kNone ||
        !sidecarNames_.insert({group, platform::FoldCase(files_[i].rest)}).second) {
      Alone(i);
    } else {
      Join(group, i);
    }
  }

  struct GroupAndName {
    std::size_t group;
    std::string name;
    bool operator==(const GroupAndName&) const = default;
  };
  struct GroupAndNameHash {
    std::size_t operator()(const GroupAndName& key) const {
      return std::hash<std::string>()(key.name) ^ (key.group * 0x9E3779B97F4A7C15ULL);
    }
  };

  const std::vector<CaptureFile>& files_;
  std::vector<std::size_t> groupOf_;
  std::vector<std::vector<std::size_t>> groups_;
  std::vector<std::vector<std::string>> apart_;
  // Files by their folded name without number prefix, and the group each folded base name's
  // files without a file of their own join.
  std::unordered_map<std::string, std::size_t> byName_;
  std::unordered_map<std::string, std::size_t> byBase_;
  std::unordered_set<GroupAndName, GroupAndNameHash> sidecarNames_;
};

// Earliest still time, else earliest video time, else earliest date modified.
std::int64_t GroupKey(const std::vector<CaptureFile>& files,
                      const std::vector<std::size_t>& members) {
  std::optional<std::int64_t> still;
  std::optional<std::int64_t> video;
  for (const std::size_t i : members) {
    const CaptureFile& file = files[i];
    if (!file.taken) {
      continue;
    }
    auto& earliest = file.family == TCaptureFamily::Still ? still : video;
    earliest = std::min(earliest.value_or(*file.taken), *file.taken);
  }
  if (still || video) {
    return still ? *still : *video;
  }
  std::int64_t key = std::numeric_limits<std::int64_t>::max();
  for (const std::size_t i : members) {
    key = std::min(key, DateModifiedKeyOf(files[i].path));
  }
  return key;
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      text += i + 1 == names.size() ? " and " : ", ";
    }
    text += platform::Ui().ShownName(names[i]);
  }
  return text;
}

}  // namespace

TCaptureList BuildCaptureList(const std::string& folder, const TCaptureOptions& options,
                              platform::StatusLabel* progress) {
  State().KeyDateModified = false;
  FileList lines;
  ReloadFileList(lines, folder);
  const TCaptureReader& reader = options.reader;
  std::vector<CaptureFile> files(lines.size());
  const std::string total = std::to_string(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    CaptureFile& file = files[i];
    file.path = std::move(lines[i]);
    const std::string_view name = platform::FileNamePart(file.path);
    file.rest = NumberedFileName(name, 0, 0, true);
    file.family = CaptureFamilyOf(name);
    file.order = platform::SortKeyIgnoreCase(file.path);
    if (file.family != TCaptureFamily::Still && file.family != TCaptureFamily::Video) {
      continue;
    }
    // Reading a file takes far longer than a rename: the window stays responsive and says what
    // it is doing.
    platform::Ui().ProcessMessages();
    ThrowWhenStopRequested();
    if (progress != nullptr) {
      progress->SetText("Reading pictures " + std::to_string(i + 1) + "/" + total + "...");
    }
    const auto taken = reader ? reader(file.path, options.videoClock)
                              : ReadCaptureTime(file.path, options.videoClock);
    if (taken) {
      file.taken = CaptureSortKey(taken->when);
    }
  }

  std::vector<std::size_t> byPath(files.size());
  std::iota(byPath.begin(), byPath.end(), 0);
  std::sort(byPath.begin(), byPath.end(),
            [&files](std::size_t a, std::size_t b) { return files[a].order < files[b].order; });
  Grouping grouping(files);
  if (options.pairs) {
    grouping.ByName(byPath);
  } else {
    grouping.Singly();
  }
  std::vector<std::vector<std::size_t>> groups = grouping.TakeGroups();
  std::vector<std::pair<std::int64_t, std::size_t>> keyed;
  keyed.reserve(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    auto& members = groups[g];
    std::sort(members.begin(), members.end(),
              [&files](std::size_t a, std::size_t b) { return files[a].order < files[b].order; });
    keyed.emplace_back(GroupKey(files, members), g);
  }
  // Equal keys: the group whose first path sorts first.
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) {
      return a.first < b.first;
    }
    return files[groups[a.second].front()].order < files[groups[b.second].front()].order;
  });

  TCaptureList list;
  list.groups = groups.size();
  list.paths.reserve(files.size());
  list.groupOf.reserve(files.size());
  for (std::size_t place = 0; place < keyed.size(); ++place) {
    for (const std::size_t i : groups[keyed[place].second]) {
      list.paths.push_back(std::move(files[i].path));
      list.groupOf.push_back(place);
    }
  }
  list.apart = grouping.TakeApart();
  for (auto& names : list.apart) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return platform::CompareTextIgnoreCase(a, b) < 0;
    });
    if (State().DebugLogEnabled) {
      DebugLog("BuildCaptureList: " + JoinedNames(names) + " taken more than 2 s apart");
    }
  }
  std::sort(list.apart.begin(), list.apart.end(), [](const auto& a, const auto& b) {
    return platform::CompareTextIgnoreCase(a.front(), b.front()) < 0;
  });
  return list;
}

std::size_t NameGroupCount(const std::vector<std::string_view>& names) {
  std::vector<CaptureFile> files(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    files[i].rest = NumberedFileName(names[i], 0, 0, true);
    files[i].family = CaptureFamilyOf(names[i]);
  }
  // Which of two files competing for a place wins does not change the count.
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), 0);
  Grouping grouping(files);
  grouping.ByName(order);
  return grouping.TakeGroups().size();
}

std::string ApartText(const std::vector<std::vector<std::string>>& apart) {
  std::string text;
  for (std::size_t i = 0; i < apart.size() && i < kApartSentences; ++i) {
    text +=
        " " + JoinedNames(apart[i]) +
        (apart[i].size() == 1 ? " was taken more than 2 s apart and has a number of its own."
                              : " were taken more than 2 s apart and have numbers of their own.");
  }
  if (apart.size() > kApartSentences) {
    const std::size_t more = apart.size() - kApartSentences;
    text +=
        more == 1 ? std::string(" 1 more name is") : " " + std::to_string(more) + " more names are";
    text += " shared by pictures taken more than 2 s apart.";
  }
  return text;
}

}  // namespace pn
