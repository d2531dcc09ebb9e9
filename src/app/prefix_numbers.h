#pragma once

namespace pn::app {

// The whole desktop program: start-up, the main window until it is closed, the end of the
// process. Returns the exit code; 1 when the graphics session cannot be started, in which case
// no window is shown and the error's text goes to standard error.
int RunPrefixNumbers(int argc, char** argv);

}  // namespace pn::app
