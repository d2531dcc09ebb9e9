#pragma once

#include <string>

namespace pn::platform {

enum class StandardStream { Input, Output, Error };

// True when stream is a terminal (a console on Windows) rather than a file or a pipe.
bool IsTerminal(StandardStream stream);

// Readies standard output and error for what the command-line tool writes: UTF-8 text, and on a
// terminal the progress line's control sequences. Called once at start-up, before any output.
// Also makes std::cout stop-aware: once a stop was asked for (InstallStopSignals), a write that
// a full pipe holds up returns and what is queued is dropped, standard output's flags untouched
// (on POSIX, std::cout then writes with the system's calls, not through stdout). Never fails:
// what cannot be readied is left as it was.
void PrepareTerminalOutput();

// What to write on a terminal to take the cursor back to the start of its line and blank that
// line, so that the next text replaces it (the progress line): "\r" and "ESC [K" on POSIX.
std::string ClearLineSequence();

}  // namespace pn::platform
