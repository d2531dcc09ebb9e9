#pragma once

#include <string>
#include <string_view>
#include <vector>

// How the POSIX volumes are read from the mount table and udev's label links; exposed for tests,
// and built on Windows too (volumes_mounts.cpp) so that they run there as well.
namespace pn::platform::detail {

struct MountEntry {
  std::string mountPoint;
  std::string source;  // the device, e.g. "/dev/sdb1"
};

// The entries of a /proc/self/mountinfo text, with the kernel's octal escapes ("\040") undone.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The roots among mounts: "/" and the mount points strictly below /media, /mnt and /run/media,
// sorted by path and without duplicates.
std::vector<std::string> RootsAmong(const std::vector<MountEntry>& mounts);

// A /dev/disk/by-label link name with udev's "\x20" escapes undone.
std::string UnescapeUdevLabel(std::string_view name);

}  // namespace pn::platform::detail
