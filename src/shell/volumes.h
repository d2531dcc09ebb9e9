#pragma once

#include <string>
#include <vector>

namespace pn::shell {

// The file-system roots the folder picker offers in its drive list: "/" and every mounted
// volume whose mount point lies under /media, /mnt or /run/media and can be reached now, sorted
// by path (plain byte order). Never fails: an unreadable mount table leaves "/" alone.
std::vector<std::string> ReachableRoots();

// The volume label of the file system mounted at root, as the system's udev links name it
// (/dev/disk/by-label); "" when it has none or none can be read.
std::string DriveVolumeLabel(const std::string& root);

}  // namespace pn::shell
