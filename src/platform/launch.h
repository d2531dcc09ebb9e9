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

// Starts program with parameters as its one argument (none when they are empty), as the desktop
// starts programs: on POSIX the same as StartProgram; on Windows through the shell
// (ShellExecuteExW), with a bare name found as StartProgram finds it, never in the working
// folder, and "explorer" the Windows folder's own (FileManagerProgram). Returns 0 with id set, or
// the error code; on Windows id is 0 when the shell handed the request to a program already
// running, which counts as ended at once.
ErrorCode OpenProgram(const std::string& program, const std::string& parameters, ProgramId& id);

// The program that shows a folder in the desktop's file manager: "xdg-open" on POSIX; on Windows
// the Explorer of the Windows folder by its full path, so that no explorer.exe in the working
// folder or in the folder shown runs in its place.
std::string FileManagerProgram();

// Whether a program's exit status other than 0 means that it failed: the Windows Explorer ends
// with 1 after opening its window.
bool ExitStatusTellsFailure(const std::string& program);

// Hands url to the program the desktop keeps for its scheme (a mailto: URL to the mail program).
// POSIX: starts xdg-open with url and returns 0 with id set, or the error of the start. Windows:
// ShellExecuteW, which answers at once: 0 (handed over) with id 0, or ShellExecuteW's own code
// (31 when no program is kept for the scheme).
ErrorCode OpenUrl(const std::string& url, ProgramId& id);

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
