#include "numbering/put_back.h"

#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "numbering/numbering_pass.h"
#include "numbering/renumber_file.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/debug_log.h"
#include "support/process_state.h"

namespace pn {
namespace {

// The marks a pass puts in place of a number's "_" in a temporary name.
constexpr std::string_view kTemporaryMarks = "~#+^@";

void Log(const std::string& text) {
  if (State().DebugLogEnabled) {
    DebugLog("PutBack: " + text);
  }
}

// What a file's date may be off by on a card read elsewhere: FAT keeps local time, so in another
// time zone (or under another rule for the zone) every date moves by one whole number of
// quarter hours, at most a day.
constexpr std::int64_t kQuarterHour = 15LL * 60 * 1000000000;
constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000000000;
// The finest step of a file's date on Windows, in nanoseconds.
constexpr std::int64_t kWindowsTick = 100;

// A file found is the one recorded when it is of its size and date (shift is what every date of
// the folder is off by), and where inodes last, of its inode: ext4 hands a removed file's inode
// to the next file made.
bool SameFile(const platform::FileIdentity& found, const platform::FileIdentity& recorded,
              bool unstableInodes, std::int64_t shift) {
  // Records of version 2 took inode numbers from the folder's listing, with neither size nor
  // date: their files are known by inode alone.
  if (!unstableInodes && recorded.size == 0 && recorded.modified == 0) {
    return found.inode == recorded.inode;
  }
  if (unstableInodes) {
    return found.size == recorded.size && found.modified == recorded.modified + shift;
  }
  // Windows keeps times to 100 ns, so the same file seen from Windows (or Wine) has its date
  // cut to that; the inode tells the file, the date only guards against a reused inode.
  return found.inode == recorded.inode && found.size == recorded.size &&
         found.modified / kWindowsTick == recorded.modified / kWindowsTick;
}

// The names under which a pass or an earlier put-back can have left a file: its new name, its
// old one, and the temporary names of both.
std::vector<std::string> Candidates(const std::string& folder, const JournalEntry& entry) {
  std::vector<std::string> names = {entry.newName, entry.oldName};
  for (const std::string& name : {entry.newName, entry.oldName}) {
    const auto underscore = name.find('_');
    if (underscore == std::string::npos) {
      continue;
    }
    std::string temporary = name;
    for (const char mark : kTemporaryMarks) {
      temporary[underscore] = mark;
      if (std::find(names.begin(), names.end(), temporary) == names.end()) {
        names.push_back(temporary);
      }
    }
  }
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) {
    paths.push_back(PathInFolder(folder, name));
  }
  return paths;
}

// The names in folder now, from one listing, so that only names that exist are looked at.
std::unordered_set<std::string> NamesIn(const std::string& folder) {
  const std::string listed = platform::WithoutTrailingSeparator(folder);
  std::vector<platform::FolderEntry> entries;
  platform::Files().ListFolder(listed, entries);
  std::unordered_set<std::string> names;
  names.reserve(entries.size());
  for (platform::FolderEntry& entry : entries) {
    // The record of the pass is never one of its files, whatever inode it was given.
    if (entry.name != kPassRecordName) {
      names.insert(std::move(entry.name));
    }
  }
  return names;
}

// The paths (among the candidates) where the recorded file is now; shift as DateShift gives it.
std::vector<std::string> Locate(const PassRecord& record, const std::string& folder,
                                const std::unordered_set<std::string>& present,
                                const JournalEntry& entry, bool firstOnly, std::int64_t shift) {
  platform::FileSystem& files = platform::Files();
  std::vector<std::string> at;
  for (std::string& path : Candidates(folder, entry)) {
    if (present.count(std::string(platform::FileNamePart(path))) == 0) {
      continue;
    }
    const auto identity = files.Identity(path);
    if (identity && SameFile(*identity, entry.identity, record.unstableInodes, shift) &&
        (!record.unstableInodes || entry.contentHash == 0 ||
         ContentHash(path) == entry.contentHash)) {
      at.push_back(std::move(path));
      if (firstOnly) {
        break;
      }
    }
  }
  return at;
}

// Where files are known by size and date, what every date of folder is off by against the
// record: the one shift of a whole number of quarter hours (within a day; none at all counts
// first) that every file found of its size (and contents, as far as its hash tells) has at one
// of its names; else 0, and a file whose date moved is not found. A shift only some files have
// is never taken. One look at each name a file can have, and a count per shift.
std::int64_t DateShift(const PassRecord& record, const std::string& folder,
                       const std::unordered_set<std::string>& present) {
  if (!record.unstableInodes) {
    return 0;
  }
  platform::FileSystem& files = platform::Files();
  // Per shift, how many files have it; and how many files were found at all.
  std::unordered_map<std::int64_t, std::size_t> filesWith;
  std::size_t found = 0;
  std::vector<std::int64_t> shifts;
  for (const auto& stage : record.stages) {
    for (const JournalEntry& entry : stage) {
      shifts.clear();
      bool seen = false;
      for (const std::string& path : Candidates(folder, entry)) {
        if (present.count(std::string(platform::FileNamePart(path))) == 0) {
          continue;
        }
        const auto identity = files.Identity(path);
        if (!identity || identity->size != entry.identity.size ||
            (entry.contentHash != 0 && ContentHash(path) != entry.contentHash)) {
          continue;
        }
        const std::int64_t shift = identity->modified - entry.identity.modified;
        seen = true;
        if (shift % kQuarterHour == 0 && shift >= -kDay && shift <= kDay &&
            std::find(shifts.begin(), shifts.end(), shift) == shifts.end()) {
          shifts.push_back(shift);
        }
      }
      found += seen ? 1 : 0;
      for (const std::int64_t shift : shifts) {
        ++filesWith[shift];
      }
    }
  }
  if (found == 0 || filesWith[0] == found) {
    return 0;
  }
  std::int64_t common = 0;
  for (const auto& [shift, count] : filesWith) {
    if (count == found) {
      // Two shifts that every file has leave which one is right open.
      if (common != 0) {
        return 0;
      }
      common = shift;
    }
  }
  if (common != 0) {
    Log("every date in " + folder + " is off by " + std::to_string(common / 60000000000) +
        " minutes, as on a card read in another time zone");
  }
  return common;
}

// The entries of a stage by the names it gave them: in the stage after it, the entry whose old
// name is one of these is the same file.
std::unordered_map<std::string_view, const JournalEntry*> ByNameGiven(
    const std::vector<JournalEntry>& stage) {
  std::unordered_map<std::string_view, const JournalEntry*> given;
  for (const JournalEntry& entry : stage) {
    given.emplace(entry.newName, &entry);
  }
  return given;
}

}  // namespace

std::uint64_t ContentHash(const std::string& path) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::unique_ptr<platform::ReadableFile> file;
  if (platform::Files().OpenForReading(path, file) != 0 ||
      file->Kind() != platform::EntryKind::RegularFile) {
    return 0;
  }
  const std::int64_t size = file->Size();
  std::string bytes(kPiece, '\0');
  std::uint64_t hash = 0;
  for (const std::int64_t offset :
       {std::int64_t{0}, std::max<std::int64_t>(0, size - static_cast<std::int64_t>(kPiece))}) {
    platform::ErrorCode error = 0;
    const std::int64_t got = file->ReadAt(offset, bytes.data(), bytes.size(), error);
    if (got < 0) {
      return 0;
    }
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(got));
    hash = (hash << 32) | static_cast<std::uint32_t>(crc);
  }
  return hash == 0 ? 1 : hash;
}

int FilesPutBackWouldMove(const PassRecord& record, const std::string& folder) {
  if (record.stages.empty()) {
    return 0;
  }
  const std::unordered_set<std::string> present = NamesIn(folder);
  const std::int64_t shift = DateShift(record, folder, present);
  // A file of the last stage whose old name the stage before gave it is one file in both.
  const auto givenFirst = record.stages.size() > 1
                              ? ByNameGiven(record.stages.front())
                              : std::unordered_map<std::string_view, const JournalEntry*>();
  std::unordered_set<const JournalEntry*> carriedOn;
  int files = 0;
  const auto count = [&](const JournalEntry& original, const JournalEntry* later) {
    const std::string home = PathInFolder(folder, original.oldName);
    for (const JournalEntry* entry : {later, &original}) {
      if (entry == nullptr) {
        continue;
      }
      for (const std::string& path : Locate(record, folder, present, *entry, false, shift)) {
        if (path != home) {
          ++files;
          return;
        }
      }
    }
  };
  if (record.stages.size() > 1) {
    for (const JournalEntry& entry : record.stages.back()) {
      const auto first = givenFirst.find(entry.oldName);
      if (first != givenFirst.end()) {
        carriedOn.insert(first->second);
        count(*first->second, &entry);
      } else {
        count(entry, nullptr);
      }
    }
  }
  for (const JournalEntry& entry : record.stages.front()) {
    if (carriedOn.count(&entry) == 0) {
      count(entry, nullptr);
    }
  }
  return files;
}

bool AnyRecordedFileIn(const PassRecord& record, const std::string& folder) {
  const std::unordered_set<std::string> present = NamesIn(folder);
  const std::int64_t shift = DateShift(record, folder, present);
  for (const auto& stage : record.stages) {
    for (const JournalEntry& entry : stage) {
      if (!Locate(record, folder, present, entry, true, shift).empty()) {
        return true;
      }
    }
  }
  return false;
}

std::vector<std::string> RecordedNamesIn(const PassRecord& record, const std::string& folder) {
  const std::unordered_set<std::string> present = NamesIn(folder);
  std::set<std::string> found;
  for (const auto& stage : record.stages) {
    for (const JournalEntry& entry : stage) {
      for (const std::string& path : Candidates(folder, entry)) {
        std::string name(platform::FileNamePart(path));
        if (present.count(name) != 0) {
          found.insert(std::move(name));
        }
      }
    }
  }
  return {found.begin(), found.end()};
}

PutBackResult PutBack(const PassRecord& record, const std::string& folder,
                      const PutBackProgress& progress, const std::function<bool()>& stopRequested) {
  platform::FileSystem& files = platform::Files();
  const platform::UiServices& ui = platform::Ui();
  PutBackResult result;
  std::size_t total = 0;
  for (const auto& stage : record.stages) {
    total += stage.size();
  }
  std::size_t position = 0;
  // Taken once, before any file moves.
  const std::int64_t shift = DateShift(record, folder, NamesIn(folder));
  for (auto stage = record.stages.rbegin(); stage != record.stages.rend(); ++stage) {
    // The stage before this one, by the names it gave: a put-back cut short may have taken a
    // file past this stage already, to a name of that one (its name from before the pass).
    const auto givenBefore = std::next(stage) != record.stages.rend()
                                 ? ByNameGiven(*std::next(stage))
                                 : std::unordered_map<std::string_view, const JournalEntry*>();
    struct Move {
      const JournalEntry* entry;
      std::string from;
      std::string to;
    };
    std::vector<Move> moves;
    const std::unordered_set<std::string> present = NamesIn(folder);
    // Files the stage recorded twice under one inode are hard links of each other: each of their
    // names is a file the user made, never the leftover of a rename by link.
    std::unordered_set<std::uint64_t> seen;
    std::unordered_set<std::uint64_t> linked;
    if (!record.unstableInodes) {
      for (const JournalEntry& entry : *stage) {
        if (!seen.insert(entry.identity.inode).second) {
          linked.insert(entry.identity.inode);
        }
      }
    }
    for (auto entry = stage->rbegin(); entry != stage->rend(); ++entry) {
      std::vector<std::string> at = Locate(record, folder, present, *entry, false, shift);
      if (progress) {
        progress(++position, total, at.empty() ? PathInFolder(folder, entry->newName) : at[0]);
      }
      if (at.empty()) {
        const auto earlier = givenBefore.find(entry->oldName);
        if (earlier != givenBefore.end() &&
            !Locate(record, folder, present, *earlier->second, true, shift).empty()) {
          ++result.found;
          continue;
        }
        result.left.push_back(ui.ShownName(entry->newName) +
                              " was not found, so it cannot get its name " +
                              ui.ShownName(entry->oldName) + " back.");
        continue;
      }
      ++result.found;
      if (record.unstableInodes && at.size() > 1) {
        // Two files of one size and date (and contents, as far as the hash tells): which is
        // which cannot be known, so neither is guessed.
        result.left.push_back(ui.ShownName(std::string(platform::FileNamePart(at[0]))) +
                              " keeps its name: it cannot be told from " +
                              ui.ShownName(std::string(platform::FileNamePart(at[1]))) +
                              ", whose size and date are the same.");
        continue;
      }
      const std::string oldPath = PathInFolder(folder, entry->oldName);
      const auto home = std::find(at.begin(), at.end(), oldPath);
      const std::string keep = home != at.end() ? oldPath : at.front();
      // The same file under a second name: a rename by link that was cut short. The old name
      // (or the first found) stays; the extra link goes, which loses nothing.
      if (!record.unstableInodes && linked.count(entry->identity.inode) == 0) {
        for (const std::string& extra : at) {
          if (extra != keep) {
            Log("removing the second name " + extra + " of " + keep);
            files.DeleteFile(extra);
          }
        }
      }
      if (keep != oldPath) {
        moves.push_back({&*entry, keep, oldPath});
      }
    }
    std::vector<PassRenamer::PlannedMove> plan;
    plan.reserve(moves.size());
    for (const Move& move : moves) {
      plan.push_back({move.from, move.to});
    }
    PassRenamer renamer(std::move(plan));
    std::size_t made = 0;
    for (const Move& move : moves) {
      if (stopRequested && stopRequested()) {
        result.stopped = true;
        break;
      }
      try {
        renamer.MoveTo(move.from, move.to);
      } catch (const ERenameFailed& refused) {
        Log(refused.what());
      }
      ++made;
    }
    renamer.Settle();
    for (std::size_t k = 0; k < made; ++k) {
      const Move& move = moves[k];
      const auto identity = files.Identity(move.to);
      if (identity && SameFile(*identity, move.entry->identity, record.unstableInodes, shift)) {
        ++result.restored;
        continue;
      }
      if (!identity) {
        ++result.refused;
      }
      const std::string now(platform::FileNamePart(move.from));
      result.left.push_back(ui.ShownName(now) +
                            " keeps its name: " + ui.ShownName(move.entry->oldName) +
                            (identity ? " is taken by another file." : " could not be given."));
    }
    if (result.stopped) {
      break;
    }
  }
  for (const std::string& line : result.left) {
    Log(line);
  }
  return result;
}

}  // namespace pn
