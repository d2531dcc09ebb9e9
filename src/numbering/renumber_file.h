#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pn {

// The file name of path without its folder and without its extension (from the last "." on):
// "/pics/beach.jpg" gives "beach", "archive.tar.gz" gives "archive.tar", ".profile" gives "".
std::string FileBaseName(std::string_view path);

// The name a file called name gets: with strip, name without its number prefix (the text
// before the first "_" when it is a number, and that "_"); otherwise number, zero-padded to as
// many digits as count has, "_", and name without its number prefix ("5_beach.jpg", 1, 12 gives
// "01_beach.jpg"). Only one prefix is removed per call.
std::string NumberedFileName(std::string_view name, int number, int count, bool strip);

// Renames oldPath to newPath through platform::Files(), never replacing a file. Throws
// ERenameFailed ("Unable to rename OLD to NEW.", CR LF, the system's description) when the
// system refuses the rename.
void RenameOrFail(const std::string& oldPath, const std::string& newPath);

enum class RenumberOutcome {
  kRenamed,    // the file has its new name
  kSameName,   // it had its new name already
  kMissing,    // no file at path any more
  kNameTaken,  // another file holds the new name for good; the file keeps its name
  kParked,     // under a temporary name until a file of the pass frees its new name
};

// The renames of one pass. A file whose new name is held by a file of the same pass that is
// still to be renamed moves to a temporary name and on to its new name as soon as that is free,
// so a pass can swap '01_a.jpg' and '02_a.jpg'. The temporary name is the new name with the "_"
// after its number replaced by a mark ("02~a.jpg" for "02_a.jpg"): no longer than the new name,
// never a name another file of the pass is meant to get, and it tells what the file will be
// called. A file whose new name is held by one that keeps its name (the same name, a name held
// by something outside the pass, or by another such file) keeps its name too, without a
// temporary name. On file systems that cannot refuse a taken name by themselves the pass says
// so once, as a notice and in the log.
class PassRenamer {
 public:
  struct PlannedMove {
    std::string path;
    std::string newPath;
  };
  // plan: every file of the pass with the new path it is meant to get, in the order the pass
  // hands them to RenumberFile.
  explicit PassRenamer(std::vector<PlannedMove> plan);

  // Gives the file at path its number (or strips it): a missing file is logged and left; a new
  // name that stays taken leaves the file alone and is logged and counted. Each rename is
  // logged before it is made. Throws ERenameFailed when the system refuses a rename; the
  // renames made so far stay.
  RenumberOutcome RenumberFile(const std::string& path, int number, int count, bool strip);
  // Gives the file at path the name newPath, the way RenumberFile does (putting a pass back
  // moves files to their old names through this).
  RenumberOutcome MoveTo(const std::string& path, const std::string& newPath);

  // Ends the pass: each file under a temporary name goes on to its new name, or back to its old
  // one when the new name is still taken (which counts as a kept name); files this pass moved
  // onto that old name go back to theirs first (and count as kept too). Never throws. Returns
  // the temporary paths of files that could go to neither.
  std::vector<std::string> Settle();

  // The path of the file handed over kth in the plan.
  const std::string& PlannedPath(std::size_t k) const { return plan_[k].path; }

  // How many files kept their names because their new names were taken.
  int KeptNames() const { return kept_; }
  bool RenamedAny() const { return renamedAny_; }

 private:
  struct Parked {
    std::string temporaryPath;
    std::string oldPath;
  };
  // Fills heldForGood_ from the folder as the pass finds it.
  void FindNamesHeldForGood();
  std::string TemporaryPath(const std::string& newPath) const;
  // After every rename: notes that the pass renamed something, and tells once when the file
  // system could not guard a new name by itself.
  void Renamed();
  // A file came to newPath from oldPath (its name before the pass).
  void Arrived(const std::string& newPath, const std::string& oldPath);
  // Empties name by moving the files this pass brought there back where they came from, the
  // last one first. False when something else holds a name on the way.
  bool FreeName(const std::string& name);
  // A file of the pass has just left path: a parked file waiting for it moves in.
  void Vacated(const std::string& path);
  bool TryRename(const std::string& from, const std::string& to);
  // Indexes the plan at the first taken name: most passes never need it.
  void IndexPlan();

  std::vector<PlannedMove> plan_;
  // How many files have been handed over so far.
  std::size_t handled_ = 0;
  bool indexed_ = false;
  // Once indexed: files not yet handled, with the path each is meant to get.
  std::unordered_map<std::string, std::string> pending_;
  // Once indexed: every path some file of the pass is meant to get; never a temporary name.
  std::unordered_set<std::string> targets_;
  // Parked files by the new path they wait for, and those paths in the order they were parked.
  std::unordered_map<std::string, Parked> parked_;
  std::vector<std::string> parkOrder_;
  // Paths of files of the pass that keep their names while another file is meant to get them.
  std::unordered_set<std::string> heldForGood_;
  // Once a file is parked: the name each file renamed since had before the pass, by its new name.
  std::unordered_map<std::string, std::string> arrivedFrom_;
  std::size_t unguardedAtStart_ = 0;
  bool noticed_ = false;
  int kept_ = 0;
  bool renamedAny_ = false;
};

// One file on its own, outside a pass (no file is expected to free its new name).
RenumberOutcome RenumberFile(const std::string& path, int number, int count, bool strip);

}  // namespace pn
