#pragma once

#include <string>
#include <vector>

namespace pn::platform {

// The file-system roots a folder picker offers as drives: "/" and every mounted volume whose
// mount point lies under /media, /mnt or /run/media, sorted by path (plain byte order), whether
// or not it can be reached now. Never fails: an unreadable mount table leaves "/" alone.
// On Windows the roots of the letters C: to Z: that name a drive now ("C:\", "D:\"), in drive
// order, whether or not a disk is in it.
std::vector<std::string> VolumeRoots();

// The volume label of the file system mounted at root, as the system's udev links name it
// (/dev/disk/by-label), or as the volume itself gives it on Windows; "" when it has none or
// none can be read.
std::string VolumeLabel(const std::string& root);

}  // namespace pn::platform
