/*
 * Keeps the one shared ProcessState in a function-local static, built on first use with the system
 * root as SelectedFolder.
 */
#include "support/process_state.h"

#include "platform/paths.h"

namespace pn {
namespace {

ProcessState FreshState() {
  ProcessState state;
  state.SelectedFolder = platform::SystemRoot();
  return state;
}

}  // namespace

ProcessState& State() {
  static ProcessState state = FreshState();
  return state;
}

void ResetProcessState() {
  // Assigned in place, so references taken from State() stay valid.
  State() = FreshState();
}

}  // namespace pn
