#pragma once

#include <string>
#include <string_view>

namespace pn::platform {

// The folder separator: "/" on POSIX. A ":" is an ordinary name character here.
inline constexpr char kPathSeparator = '/';

// The root of the file system, where a folder choice starts: "/" on POSIX.
std::string SystemRoot();

// Everything up to and including the last separator ("" when there is none).
std::string_view FolderPart(std::string_view path);
// The text behind the last separator.
std::string_view FileNamePart(std::string_view path);

}  // namespace pn::platform
