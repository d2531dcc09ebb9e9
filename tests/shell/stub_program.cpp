/*
 * Puts a generated shell script in place of a program and reads back what it recorded. The two
 * sides talk through files in one temporary folder: the object writes "status" and "sleep", and
 * the script writes a numbered file for each call and a ".done" mark after its sleep. PATH belongs
 * to the whole process, so objects that change it must be destroyed in reverse order of their
 * making.
 */
#include "stub_program.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/environment.h"

namespace pn::test {
namespace {

// An unset PATH reads as empty, and restoring it then sets it to empty.
std::string CurrentPath() {
  return platform::EnvironmentValue("PATH").value_or("");
}

}  // namespace

StubProgram::StubProgram(const std::string& name) : oldPath_(CurrentPath()) {
  std::filesystem::create_directory(folder_ / "calls");
  // Both files must exist before the first call, since the script reads them with cat.
  SetExitStatus(0);
  SetSleepSeconds(0);
  // Each call gets a file "calls/N": the argument count, then one argument per line.
  folder_.Write(
      name,
      "#!/bin/sh\n"
      "dir='" +
          folder_.Path() +
          "'\n"
          "n=$(ls \"$dir/calls\" | grep -c -v done)\n"
          "{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$dir/calls/$n\"\n"
          "sleep $(cat \"$dir/sleep\")\n"
          "status=$(cat \"$dir/status\")\n"
          ": > \"$dir/calls/$n.done\"\n"
          "exit $status\n");
  ::chmod((folder_ / name).c_str(), 0755);
  // The folder goes in front to win over an installed program of the same name. The old PATH stays
  // behind it because the script needs ls, grep, cat and sleep.
  const std::string path = folder_.Path() + ":" + oldPath_;
  platform::SetEnvironmentValue("PATH", path);
}

StubProgram::~StubProgram() {
  platform::SetEnvironmentValue("PATH", oldPath_);
}

// The script reads the status after its sleep, so a change made while it sleeps still counts for
// that call.
void StubProgram::SetExitStatus(int status) const {
  folder_.Write("status", std::to_string(status) + "\n");
}

void StubProgram::SetSleepSeconds(double seconds) const {
  folder_.Write("sleep", std::to_string(seconds) + "\n");
}

std::vector<std::vector<std::string>> StubProgram::Calls() const {
  std::vector<std::vector<std::string>> calls;
  // The script numbers a call by counting the files without "done" in their names: after calls 0
  // and 1 the next is 2. The numbers have no gaps when calls follow one another, so the first
  // missing file ends the list.
  for (int n = 0; std::filesystem::exists(folder_ / ("calls/" + std::to_string(n))); ++n) {
    std::istringstream in(folder_.Read("calls/" + std::to_string(n)));
    std::string line;
    std::getline(in, line);
    // The leading count tells a call without arguments from one with an empty argument. Arguments
    // are read by line, so they must not contain line breaks.
    const int count = std::stoi(line);
    std::vector<std::string> arguments;
    for (int i = 0; i < count && std::getline(in, line); ++i) {
      arguments.push_back(line);
    }
    calls.push_back(arguments);
  }
  return calls;
}

bool StubProgram::Finished(int call) const {
  return std::filesystem::exists(folder_ / ("calls/" + std::to_string(call) + ".done"));
}

bool StubProgram::WaitUntilFinished(int call) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Finished(call)) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Replaces PATH completely instead of adding to it, so that an installed program cannot be found
// either.
EmptyPath::EmptyPath() : oldPath_(CurrentPath()) {
  platform::SetEnvironmentValue("PATH", folder_.Path());
}

EmptyPath::~EmptyPath() {
  platform::SetEnvironmentValue("PATH", oldPath_);
}

}  // namespace pn::test
