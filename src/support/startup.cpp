/*
 * Prepares the process in two steps around the making of the front end, and ends the graphics
 * session through the same static pointer that started it.
 */
#include "support/startup.h"

#include <memory>

#include "platform/files.h"
#include "support/debug_log.h"
#include "support/graphics_session.h"
#include "support/process_state.h"

namespace pn {
namespace {

std::unique_ptr<TGDIPlus>& GraphicsSession() {
  static std::unique_ptr<TGDIPlus> session;
  return session;
}

}  // namespace

void InitialiseProcess() {
  const std::string program = platform::OwnProgramPath();
  // Without a program path LogFileName keeps the value it had.
  if (!program.empty()) {
    State().LogFileName = LogFileNameFor(program);
  }
  GraphicsSession() = std::make_unique<TGDIPlus>();
}

void CompleteStartUp() {
  ProcessState& state = State();
  state.PictureInfoCache.emplace();
  state.DebugLogEnabled = true;
  platform::FileSystem& files = platform::NativeFileSystem();
  if (files.FileExists(state.LogFileName)) {
    files.DeleteFile(state.LogFileName);
  }
}

void FinaliseProcess() {
  // Shuts graphics down here rather than during the destruction of statics; a second call finds an
  // empty pointer and does nothing.
  GraphicsSession().reset();
}

}  // namespace pn
