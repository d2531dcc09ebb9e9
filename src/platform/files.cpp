#include "platform/files.h"

#include "platform/paths.h"

// What every system shares: the file system a front end installs, the default open, and the
// log's folder.

namespace pn::platform {
namespace {

FileSystem* installed = nullptr;

}  // namespace

ErrorCode FileSystem::OpenForReading(const std::string& path,
                                     std::unique_ptr<ReadableFile>& file) const {
  return NativeFileSystem().OpenForReading(ContentPath(path), file);
}

FileSystem& Files() {
  return installed != nullptr ? *installed : NativeFileSystem();
}

void InstallFileSystem(FileSystem* fs) {
  installed = fs;
}

std::string LogFolder() {
  const std::string folder = StateFolder();
  return folder.empty() ? folder : folder + kPathSeparator;
}

}  // namespace pn::platform
