#include "testsupport/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/locale.h"

namespace pn::test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pn-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary folder";
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::Write(const std::string& name, const std::string& contents) const {
  std::ofstream out(*this / name, std::ios::binary);
  out << contents;
  if (!out) {
    ADD_FAILURE() << "cannot write " << name;
  }
}

std::string TempFolder::Read(const std::string& name) const {
  std::ifstream in(*this / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> TempFolder::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_COLLATE", "LC_TIME", "LC_NUMERIC",
                                            "LANG"};
}

ScopedLocale::ScopedLocale(const std::string& lcAll) {
  for (const char* name : kLocaleVariables) {
    if (const char* value = ::getenv(name)) {
      saved_.emplace_back(name, value);
    } else {
      unset_.emplace_back(name);
    }
    ::unsetenv(name);
  }
  ::setenv("LC_ALL", lcAll.c_str(), 1);
  platform::ReloadUserLocale();
}

ScopedLocale::~ScopedLocale() {
  for (const char* name : kLocaleVariables) {
    ::unsetenv(name);
  }
  for (const auto& [name, value] : saved_) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  platform::ReloadUserLocale();
}

ScopedEnvironment::ScopedEnvironment(
    std::initializer_list<std::pair<const char*, const char*>> settings) {
  for (const auto& [name, value] : settings) {
    if (const char* old = ::getenv(name)) {
      saved_.emplace_back(name, old);
    } else {
      unset_.emplace_back(name);
    }
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  for (const auto& name : unset_) {
    ::unsetenv(name.c_str());
  }
  for (const auto& [name, value] : saved_) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

}  // namespace pn::test
