#include "platform/volumes.h"
#include "platform/win32.h"

namespace pn::platform {

std::vector<std::string> VolumeRoots() {
  // "A:\", "C:\", ... each ended by a NUL, the list by a second one; already in drive order.
  wchar_t drives[4 * 26 + 2] = {};
  const DWORD length = ::GetLogicalDriveStringsW(sizeof drives / sizeof drives[0], drives);
  std::vector<std::string> roots;
  if (length == 0 || length >= sizeof drives / sizeof drives[0]) {
    return roots;
  }
  for (const wchar_t* drive = drives; *drive != L'\0'; drive += wcslen(drive) + 1) {
    roots.push_back(win32::Narrow(drive));
  }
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
