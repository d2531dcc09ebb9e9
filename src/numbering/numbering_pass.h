#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "numbering/capture_groups.h"
#include "numbering/file_list.h"
#include "platform/ui_services.h"

namespace pn {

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
