#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace pn::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Path of name inside the folder, joined with the system's separator.
  std::string operator/(const std::string& name) const {
    return path_ + platform::kPathSeparator + name;
  }
  // Creates the file name with the given contents.
  void Write(const std::string& name, const std::string& contents = "") const;
  std::string Read(const std::string& name) const;
  // The names in the folder, sorted by bytes ("." and ".." left out).
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// Sets LC_ALL (and clears the other locale variables) for the life of the object, and makes the
// platform read the locale again; the old environment comes back at the end. On Windows, where
// the user's locale is the system's, the platform is pinned to that locale's Windows name
// instead ("de_DE.UTF-8" is "de-DE"; "C" and "POSIX" are "en-US").
class ScopedLocale {
 public:
  explicit ScopedLocale(const std::string& lcAll);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
  std::vector<std::string> unset_;
};

// Sets or unsets environment variables for the life of the object; each one's old value (or its
// absence) comes back at the end. A nullptr value unsets the variable.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> settings);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
  std::vector<std::string> unset_;
};

}  // namespace pn::test
