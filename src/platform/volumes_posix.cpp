/*
 * Reads the mount table afresh on each call and leaves the parsing to detail. A label is found in
 * two steps: from the mount point to its device, then to the label link that resolves to the same
 * device.
 */
#include "platform/volumes_posix.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/files.h"
#include "platform/volumes.h"

namespace pn::platform {
namespace {

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// A file that cannot be opened gives an empty text, which leaves VolumeRoots with "/" alone.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::vector<std::string> VolumeRoots() {
  return detail::RootsAmong(detail::ParseMountInfo(ReadWholeFile("/proc/self/mountinfo")));
}

std::string VolumeLabel(const std::string& root) {
  std::string device;
  for (const auto& mount : detail::ParseMountInfo(ReadWholeFile("/proc/self/mountinfo"))) {
    if (mount.mountPoint == root) {
      device = RealPath(mount.source);  // the last mount on a point is the one that is seen
    }
  }
  // Empty when nothing is mounted at root or the source resolves to no path.
  if (device.empty()) {
    return "";
  }
  const std::string labels = "/dev/disk/by-label";
  std::vector<FolderEntry> entries;
  if (NativeFileSystem().ListFolder(labels, entries) != 0) {
    return "";
  }
  for (const auto& entry : entries) {
    // Both sides are resolved, since the links and the mount source may name one device by
    // different paths.
    if (entry.name != "." && entry.name != ".." && RealPath(labels + "/" + entry.name) == device) {
      return detail::UnescapeUdevLabel(entry.name);
    }
  }
  return "";
}

}  // namespace pn::platform
