#include "platform/paths.h"

namespace pn::platform {

std::string SystemRoot() {
  return "/";
}

std::string_view FolderPart(std::string_view path) {
  const auto cut = path.rfind(kPathSeparator);
  return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut + 1);
}

std::string_view FileNamePart(std::string_view path) {
  const auto cut = path.rfind(kPathSeparator);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace pn::platform
