#pragma once

#include <string>
#include <vector>

#include "testsupport/temp_folder.h"

namespace pn::test {

// A stand-in for a program on PATH (xdg-open): a shell script that records the arguments of each
// call, sleeps as long as asked, marks the call finished and exits with the status asked for.
// While the object lives, its folder comes first on PATH.
class StubProgram {
 public:
  explicit StubProgram(const std::string& name);
  ~StubProgram();
  StubProgram(const StubProgram&) = delete;
  StubProgram& operator=(const StubProgram&) = delete;

  void SetExitStatus(int status) const;
  void SetSleepSeconds(double seconds) const;
  // The arguments of every call so far, in call order.
  std::vector<std::vector<std::string>> Calls() const;
  // Whether the n-th call (from 0) has finished its sleep.
  bool Finished(int call) const;
  // Waits up to ten seconds for the n-th call to finish; false if it did not.
  bool WaitUntilFinished(int call) const;

 private:
  TempFolder folder_;
  std::string oldPath_;
};

// A folder on PATH that holds no program at all: every lookup fails. PATH comes back at the end.
class EmptyPath {
 public:
  EmptyPath();
  ~EmptyPath();
  EmptyPath(const EmptyPath&) = delete;
  EmptyPath& operator=(const EmptyPath&) = delete;

 private:
  TempFolder folder_;
  std::string oldPath_;
};

}  // namespace pn::test
