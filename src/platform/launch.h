#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace pn::platform {

// A program started by StartProgram, until it has been waited for.
using ProgramId = std::int64_t;

// How a started program ended.
struct ProgramEnd {
  enum class Way {
    Exited,     // status holds its exit status
    Signalled,  // status holds the signal that ended it (POSIX only)
    Other,      // neither: status is 0
  };
  Way way = Way::Exited;
  int status = 0;
};

// Starts program, looked up on the search path (no shell involved), with each of arguments as
// one argument, never split or interpreted, and the environment of this process. Returns 0 with
// id set, or the error code when it cannot be started (kNotFound for a program that is nowhere).
// On Windows a bare name is looked up in this program's folder, the system folders and PATH,
// never in the working folder, and the file found is started by its full path.
ErrorCode StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                       ProgramId& id);

// The program that opens a folder in the desktop's file manager: xdg-open on POSIX; on Windows
// Explorer by its full path in the Windows folder, so that an explorer.exe elsewhere (the
// chosen or the working folder) never runs.
std::string FileManagerProgram();

// Waits, with no time limit, until the program has ended, and forgets it. A program that can no
// longer be waited for (collected elsewhere) counts as having exited with status 0.
ProgramEnd WaitForProgram(ProgramId id);

enum class ProgramState {
  Running,  // still running
  Ended,    // ended: end says how, and the program is forgotten
  Lost,     // can no longer be waited for (collected elsewhere); forgotten
};
// Looks, without waiting, whether the program has ended.
ProgramState PollProgram(ProgramId id, ProgramEnd& end);

}  // namespace pn::platform
