// The POSIX mount table's text and udev's label names, read by plain string code: built on every
// system, so their tests run everywhere.
#include <algorithm>

#include "platform/volumes_posix.h"

namespace pn::platform {
namespace {

// The closing slash keeps a neighbour such as "/mnt2" from matching.
constexpr std::string_view kVolumeFolders[] = {"/media/", "/mnt/", "/run/media/"};

// The value of a hex digit in either case, or -1 for another character, which callers test before
// using it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as "\ooo".
std::string UnescapeOctal(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The first digit stops at 3 so that the value fits one byte: "\040" gives 0 * 64 + 4 * 8 + 0
    // = 32, a blank. A backslash without three such digits is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// The fields are views into line and live no longer than its text. Blanks in a row give no empty
// fields.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) {
      fields.push_back(line.substr(start, end - start));
    }
    start = end + 1;
  }
  return fields;
}

}  // namespace

namespace detail {

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const auto fields = Fields(text.substr(start, end - start));
    start = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    // The optional fields vary in number, so the source is counted from the dash: the type follows
    // it, then the source. A line too short for either lookup is skipped.
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3) {
      continue;
    }
    // Escapes are undone only after the split, so a mount point with a blank in it stays one
    // field.
    mounts.push_back({UnescapeOctal(fields[4]), UnescapeOctal(*(dash + 2))});
  }
  return mounts;
}

std::vector<std::string> RootsAmong(const std::vector<MountEntry>& mounts) {
  std::vector<std::string> roots{"/"};
  for (const auto& mount : mounts) {
    for (const auto folder : kVolumeFolders) {
      if (mount.mountPoint.size() > folder.size() && mount.mountPoint.starts_with(folder)) {
        roots.push_back(mount.mountPoint);
        break;
      }
    }
  }
  std::sort(roots.begin(), roots.end());
  // unique drops only neighbouring duplicates, so the sort must come first; a point mounted twice
  // is listed once.
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  return roots;
}

// Works as UnescapeOctal does, with two hex digits: "\x20" gives 2 * 16 + 0 = 32.
std::string UnescapeUdevLabel(std::string_view name) {
  std::string label;
  label.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        HexDigit(name[i + 2]) >= 0 && HexDigit(name[i + 3]) >= 0) {
      label += static_cast<char>(HexDigit(name[i + 2]) * 16 + HexDigit(name[i + 3]));
      i += 3;
    } else {
      label += name[i];
    }
  }
  return label;
}

}  // namespace detail

}  // namespace pn::platform
