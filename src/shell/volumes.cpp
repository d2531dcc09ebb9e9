/*
 * Wraps the platform's volume calls for the drive list, leaving out roots whose folder does not
 * exist now.
 */
#include "shell/volumes.h"

#include "platform/files.h"
#include "platform/volumes.h"

namespace pn::shell {

std::vector<std::string> ReachableRoots() {
  auto roots = platform::VolumeRoots();
  // Filtering in place keeps the order VolumeRoots gave.
  std::erase_if(roots,
                [](const std::string& root) { return !platform::Files().FolderExists(root); });
  return roots;
}

std::string DriveVolumeLabel(const std::string& root) {
  return platform::VolumeLabel(root);
}

}  // namespace pn::shell
