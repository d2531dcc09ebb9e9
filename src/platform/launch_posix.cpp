/*
 * Starts programs with posix_spawnp and collects them with waitpid, the process id serving as the
 * ProgramId. OpenProgram and OpenUrl only build an argument list for StartProgram; waiting and
 * polling both turn the wait status into a ProgramEnd through EndOf. Once either reports an end,
 * the child is reaped and its id must not be used again.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/launch.h"

extern char** environ;

namespace pn::platform {
namespace {

ProgramEnd EndOf(int status) {
  if (WIFEXITED(status)) {
    return {ProgramEnd::Way::Exited, WEXITSTATUS(status)};
  }
  if (WIFSIGNALED(status)) {
    return {ProgramEnd::Way::Signalled, WTERMSIG(status)};
  }
  return {ProgramEnd::Way::Other, 0};
}

}  // namespace

ErrorCode StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                       ProgramId& id) {
  // argv borrows the strings' own buffers, so they must stay unchanged until the spawn returns; a
  // null pointer ends the list.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  const ErrorCode error =
      ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error == 0) {
    id = pid;
  }
  return error;
}

ErrorCode OpenProgram(const std::string& program, const std::string& parameters, ProgramId& id) {
  std::vector<std::string> arguments;
  if (!parameters.empty()) {
    arguments.push_back(parameters);
  }
  return StartProgram(program, arguments, id);
}

std::string FileManagerProgram() {
  return "xdg-open";
}

bool ExitStatusTellsFailure(const std::string&) {
  return true;
}

ErrorCode OpenUrl(const std::string& url, ProgramId& id) {
  return StartProgram("xdg-open", {url}, id);
}

ProgramEnd WaitForProgram(ProgramId id) {
  int status = 0;
  // A wait interrupted by a signal starts over. On any other failure status stays 0, which EndOf
  // reads as exited with 0.
  while (::waitpid(static_cast<pid_t>(id), &status, 0) < 0 && errno == EINTR) {
  }
  return EndOf(status);
}

ProgramState PollProgram(ProgramId id, ProgramEnd& end) {
  int status = 0;
  const pid_t ended = ::waitpid(static_cast<pid_t>(id), &status, WNOHANG);
  if (ended == 0) {
    return ProgramState::Running;
  }
  if (ended < 0) {
    return ProgramState::Lost;
  }
  end = EndOf(status);
  return ProgramState::Ended;
}

}  // namespace pn::platform
