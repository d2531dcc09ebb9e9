#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pn::shell {

// The file-system roots the folder picker offers in its drive list: "/" and every mounted
// volume whose mount point lies under /media, /mnt or /run/media and can be reached now, sorted
// by path (plain byte order). Never fails: an unreadable mount table leaves "/" alone.
std::vector<std::string> ReachableRoots();

// The volume label of the file system mounted at root, as the system's udev links name it
// (/dev/disk/by-label); "" when it has none or none can be read.
std::string DriveVolumeLabel(const std::string& root);

// Parsing helpers, exposed for tests.
namespace detail {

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

}  // namespace detail

}  // namespace pn::shell
