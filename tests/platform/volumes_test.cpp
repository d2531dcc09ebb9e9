/*
 * Feeds literal mount tables and udev labels to the parsers, so the results do not depend on what
 * is mounted on the machine. Parsing gives pairs of mount point and source, and the choice of
 * roots is checked on such pairs built by hand. On Windows the running system is asked for its
 * real drives as well.
 */
#include "platform/volumes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/paths.h"
#include "platform/volumes_posix.h"

namespace pn::platform::detail {
namespace {

TEST(MountInfo, ReadsMountPointAndSourceWithEscapesUndone) {
  const std::string text =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "90 22 8:17 / /media/anna/My\\040Pictures rw,nosuid shared:50 master:3 - vfat /dev/sdb1 rw\n"
      "91 22 0:50 / /run/user/1000 rw - tmpfs tmpfs rw\n"
      "malformed line\n";
  const auto mounts = ParseMountInfo(text);
  // Four lines give three entries, as the malformed one is skipped. The check must stop the test,
  // since the entries are indexed next.
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[0].source, "/dev/sda1");
  EXPECT_EQ(mounts[1].mountPoint, "/media/anna/My Pictures");
  EXPECT_EQ(mounts[1].source, "/dev/sdb1");
  EXPECT_EQ(mounts[2].mountPoint, "/run/user/1000");
}

TEST(MountInfo, RootsAreTheSystemRootAndTheVolumesBelowTheMountFolders) {
  const std::vector<MountEntry> mounts = {
      {"/mnt/backup", "/dev/sdc1"}, {"/media/anna/CAMERA", "/dev/sdb1"}, {"/", "/dev/sda1"},
      {"/media", "tmpfs"},          {"/run/media/bob/USB", "/dev/sdd1"}, {"/home", "/dev/sda2"},
      {"/mnt/backup", "/dev/sdc1"}, {"/mediax/y", "/dev/sde1"},
  };
  // The result is sorted and names /mnt/backup once although it is listed twice. /media itself is
  // no volume below a mount folder, and /mediax/y merely shares its first letters.
  EXPECT_EQ(RootsAmong(mounts), (std::vector<std::string>{"/", "/media/anna/CAMERA", "/mnt/backup",
                                                          "/run/media/bob/USB"}));
}

TEST(MountInfo, UdevLabelEscapes) {
  EXPECT_EQ(UnescapeUdevLabel("My\\x20Pictures"), "My Pictures");
  EXPECT_EQ(UnescapeUdevLabel("CAMERA"), "CAMERA");
  // An escape needs two hex digits, so the cut-off one stays as text.
  EXPECT_EQ(UnescapeUdevLabel("odd\\x2"), "odd\\x2");
}

}  // namespace
}  // namespace pn::platform::detail

#ifdef _WIN32
namespace pn::platform {
namespace {

// Every drive's root, the system's among them, in drive order.
TEST(Volumes, TheDrivesRootsInDriveOrder) {
  const std::vector<std::string> roots = VolumeRoots();
  ASSERT_FALSE(roots.empty());
  EXPECT_NE(std::find(roots.begin(), roots.end(), SystemRoot()), roots.end());
  for (const std::string& root : roots) {
    ASSERT_EQ(root.size(), 3u) << root;
    EXPECT_EQ(root.substr(1), ":\\") << root;
  }
  EXPECT_TRUE(std::is_sorted(roots.begin(), roots.end()));
}

}  // namespace
}  // namespace pn::platform
#endif
