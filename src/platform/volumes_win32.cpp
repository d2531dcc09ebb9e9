#include "platform/volumes.h"
#include "platform/win32.h"

namespace pn::platform {

std::vector<std::string> VolumeRoots() {
  // Each letter from C: on is asked on its own, as the picker is opened: the system's list of
  // drives (GetLogicalDrives) is the mount manager's, which under Wine learns of a drive linked
  // in the prefix only when it starts, while a letter's root resolves at once. A: and B: are
  // floppy letters, slow to probe and never a camera card.
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS);
  std::vector<std::string> roots;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    if (::GetDriveTypeW(root) > DRIVE_NO_ROOT_DIR) {
      roots.push_back(std::string{letter, ':', '\\'});
    }
  }
  ::SetErrorMode(previous);
  return roots;
}

std::string VolumeLabel(const std::string& root) {
  // A drive without a disk (an empty card reader) answers at once that it is not ready; the
  // system's box that asks for a disk stays away.
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS);
  wchar_t label[MAX_PATH + 1] = {};
  const BOOL known = ::GetVolumeInformationW(win32::Widen(root).c_str(), label, MAX_PATH + 1,
                                             nullptr, nullptr, nullptr, nullptr, 0);
  ::SetErrorMode(previous);
  return known ? win32::Narrow(label) : std::string();
}

}  // namespace pn::platform
