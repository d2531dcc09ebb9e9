#pragma once

#include <stdexcept>
#include <string>

#include "platform/ui_services.h"

namespace pn {

// The one error a numbering pass raises: the system refused a rename. Its message is
// "Unable to rename OLD to NEW.", CR LF and the system's description of the refusal.
class ERenameFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Numbers (or, with the order name "Delete", un-numbers) every file of folder. orderName is
// "Name", "Date", "Picture" or "Delete"; label shows the progress and ends with the pass's final
// text ("Finished." ...). Questions go through platform::Ui(); files through platform::Files().
// Throws ERenameFailed when a rename is refused; the renames made before it stay.
void RunNumberingPass(const std::string& folder, const std::string& orderName,
                      platform::StatusLabel& label, bool ascending);

}  // namespace pn
