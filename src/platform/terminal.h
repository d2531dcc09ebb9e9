#pragma once

#include <string>

namespace pn::platform {

enum class StandardStream { Input, Output, Error };

// True when stream is a terminal (a console on Windows) rather than a file or a pipe.
bool IsTerminal(StandardStream stream);

// Readies standard output and error for what the command-line tool writes: UTF-8 text, and on a
// terminal the progress line's control sequences. Called once at start-up, before any output.
// Nothing to do on POSIX, where terminals take the bytes as they are. Never fails: what cannot
// be readied is left as it was.
void PrepareTerminalOutput();

// What to write on a terminal to take the cursor back to the start of its line and blank that
// line, so that the next text replaces it (the progress line): "\r" and "ESC [K" on POSIX.
std::string ClearLineSequence();

}  // namespace pn::platform
