#include "platform/files.h"

// What every system shares: the file system a front end installs, and the default open.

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

}  // namespace pn::platform
