#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "numbering/capture_groups.h"
#include "numbering/file_list.h"
#include "numbering/renumber_file.h"
#include "platform/ui_services.h"

namespace pn {

class PassSession;

// The one error a numbering pass raises: the system refused a rename, with the message
// "Unable to rename OLD to NEW.", CR LF and the system's description of the refusal; or a file
// was left under a temporary name, its new and its old name both taken, with the message
// "PATH keeps a temporary name: its new and its old name are both taken." Each file left so
// adds such a line (after CR LF) to the message.
class ERenameFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Numbers (or, with the order name "Delete", un-numbers) every file of folder. orderName is
// "Name", "Date", "Picture", "Capture" or "Delete"; label shows the progress and ends with the
// pass's final text ("Finished." ...). "Capture" orders the files by BuildCaptureList with
// capture; each of its groups gets one number, which all its files take. Questions go through
// platform::Ui(); files through platform::Files(). Throws ERenameFailed when a rename is refused,
// or when a file is left under a temporary name; the renames made before it stay, but for files
// that took a name a waiting file needs to go back to: those go back to theirs.
void RunNumberingPass(const std::string& folder, const std::string& orderName,
                      platform::StatusLabel& label, bool ascending,
                      const TCaptureOptions& capture = {});

// One stage of a planned pass: the renames in the order they are made, each file's number, and
// the width's count; the strip stage numbers nothing.
struct PlannedStage {
  bool strip = false;
  bool ascending = true;
  int count = 0;
  std::vector<PassRenamer::PlannedMove> moves;
  std::vector<int> numbers;
  // The capture order's names of stills taken apart (see TCaptureList::apart).
  std::vector<std::vector<std::string>> apart;
};

// A whole pass worked out without renaming anything: what a preview shows and CarryOutPlan
// renames. It holds the folder's lock from planning to its end.
struct PlannedPass {
  // A file of the folder as the plan found it.
  struct FileFacts {
    std::string name;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const FileFacts&) const = default;
  };
  PlannedPass();
  ~PlannedPass();
  PlannedPass(const PlannedPass&) = delete;
  PlannedPass& operator=(const PlannedPass&) = delete;

  std::string folder;
  std::unique_ptr<PassSession> session;
  std::vector<FileFacts> listed;
  std::vector<PlannedStage> stages;
  // One row per listed file, its name before and after the whole pass, in the order of the
  // names after it.
  std::vector<platform::PreviewRow> rows;
};

// Plans the pass RunNumberingPass would make, renaming nothing: takes the folder's lock and
// puts an interrupted earlier pass back for real first (as a pass does), asks the strip
// question, reads the pictures, and runs both stages in an overlay of the folder. Throws as
// RunNumberingPass does before its first rename.
std::unique_ptr<PlannedPass> PlanNumberingPass(const std::string& folder,
                                               const std::string& orderName,
                                               platform::StatusLabel& label, bool ascending,
                                               const TCaptureOptions& capture = {});

// Carries out plan exactly as planned, reading no picture. The folder is listed first: when any
// file's name, size or date modified changed since the plan, nothing is renamed and EPassRefused
// says so. Otherwise ends as RunNumberingPass does.
void CarryOutPlan(PlannedPass& plan, platform::StatusLabel& label);

// Fills list with the folder's files for orderName and sorts it (case-insensitive, in the
// user's locale): "Date" and "Picture" set State().KeyDateModified and key each line by its date
// modified, "Picture" then by the date the picture was taken; other order names clear it and
// list bare paths. A folder that cannot be listed gives an empty list. progress, when given,
// shows the reading of pictures (ApplyCaptureDateKeys).
void BuildNumberingList(FileList& list, const std::string& folder, const std::string& orderName,
                        platform::StatusLabel* progress = nullptr);

// Re-keys the keyed lines of JPG files by the date their picture was taken; files without a
// readable capture date keep their date-modified key. Delivers window messages before each
// picture and, when progress is given, shows "Reading pictures 12/345..." in it (the line's
// position in the list and the number of lines).
void ApplyCaptureDateKeys(FileList& list, platform::StatusLabel* progress = nullptr);

// Whether line a comes before line b in a numbering list: the order of
// platform::CompareTextIgnoreCase. Two keyed lines whose 14-digit keys differ are ordered by
// their keys' digits without asking the collator, which orders the digits 0 to 9 that way and
// decides at the first digit that differs.
bool LineBefore(std::string_view a, std::string_view b);

// The first two words of a picture description joined, without colons:
// "2009:06:04 17:14:35 2048 x 1536 ..." gives "20090604171435", "-" gives "-".
std::string CaptureDateKey(const std::string& description);

}  // namespace pn
