/*
 * Gives tests a folder of their own and temporary changes to the locale and the environment, all
 * undone by destructors. File helpers take names relative to the folder and report a failed
 * creation or write as a test failure. The two environment classes record the old values before
 * changing anything and put them back at the end. The environment belongs to the whole process, so
 * overlapping objects must be destroyed in reverse order of creation, as nested scopes do.
 */
#include "testsupport/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/environment.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "testsupport/native.h"

namespace pn::test {

TempFolder::TempFolder() {
  if (platform::MakeTemporaryFolder("pn-test-", path_) != 0) {
    // A constructor cannot use the ASSERT macros, which return from the function, so the failure
    // is only recorded and the test runs on.
    ADD_FAILURE() << "cannot create a temporary folder";
  }
}

TempFolder::~TempFolder() {
  // With an error code to fill, a failed removal is dropped instead of being thrown out of the
  // destructor.
  std::error_code ignored;
#ifdef _WIN32
  // In the "\\?\" form, so that names the system would clean up ("photo.jpg.", "nul.txt") go
  // too.
  std::filesystem::remove_all(FsPath("\\\\?\\" + path_), ignored);
#else
  std::filesystem::remove_all(FsPath(path_), ignored);
#endif
}

void TempFolder::Write(const std::string& name, const std::string& contents) const {
  // Binary mode keeps line ends as given; in text mode Windows would turn "\n" into "\r\n".
  std::ofstream out(FsPath(*this / name), std::ios::binary);
  out << contents;
  if (!out) {
    ADD_FAILURE() << "cannot write " << name;
  }
}

// A file that cannot be opened gives an empty text, the same as an empty file. Use Names to tell
// the two apart.
std::string TempFolder::Read(const std::string& name) const {
  std::ifstream in(FsPath(*this / name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> TempFolder::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FsPath(path_))) {
    names.push_back(Utf8(entry.path().filename()));
  }
  // Directory iteration has no set order, so the names are sorted to let tests compare whole
  // lists. Subfolders are listed by name, without their contents.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_COLLATE", "LC_TIME", "LC_NUMERIC",
                                            "LANG"};
}

#ifdef _WIN32
namespace {
// The Windows locale name of a POSIX one: "de_DE.UTF-8" is "de-DE". The C locale's formats are
// the ones of US English, which is what Windows offers nearest to them.
std::string WindowsLocaleName(const std::string& posixName) {
  // Cuts off the encoding: in "de_DE.UTF-8" the dot is at index 5, which leaves "de_DE". Without a
  // dot the whole name is kept.
  std::string name = posixName.substr(0, posixName.find('.'));
  if (name.empty() || name == "C" || name == "POSIX") {
    return "en-US";
  }
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}
}  // namespace
#endif

ScopedLocale::ScopedLocale(const std::string& lcAll) {
#ifdef _WIN32
  // The user's locale on Windows is no environment variable's: the platform pins it instead.
  platform::PinLocale(WindowsLocaleName(lcAll));
#endif
  for (const char* name : kLocaleVariables) {
    if (const auto value = platform::EnvironmentValue(name)) {
      saved_.emplace_back(name, *value);
    } else {
      unset_.emplace_back(name);
    }
    // Each variable is removed after its value is saved, so that LC_ALL, set after the loop, is
    // the only one of them left.
    platform::SetEnvironmentValue(name, std::nullopt);
  }
  platform::SetEnvironmentValue("LC_ALL", lcAll);
  platform::ReloadUserLocale();
}

// Everything is cleared first, so variables that were unset before end up unset again, then the
// saved values return. The reload comes last because it has to see the restored settings.
ScopedLocale::~ScopedLocale() {
  for (const char* name : kLocaleVariables) {
    platform::SetEnvironmentValue(name, std::nullopt);
  }
  for (const auto& [name, value] : saved_) {
    platform::SetEnvironmentValue(name, value);
  }
#ifdef _WIN32
  platform::PinLocale("");
#endif
  platform::ReloadUserLocale();
}

ScopedEnvironment::ScopedEnvironment(
    std::initializer_list<std::pair<const char*, const char*>> settings) {
  for (const auto& [name, value] : settings) {
    if (const auto old = platform::EnvironmentValue(name)) {
      saved_.emplace_back(name, *old);
    } else {
      unset_.emplace_back(name);
    }
    // A null value removes the variable, which is not the same as setting it to an empty text.
    platform::SetEnvironmentValue(
        name, value == nullptr ? std::nullopt : std::optional<std::string>(value));
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  // Variables that did not exist before are removed, not set to empty.
  for (const auto& name : unset_) {
    platform::SetEnvironmentValue(name, std::nullopt);
  }
  for (const auto& [name, value] : saved_) {
    platform::SetEnvironmentValue(name, value);
  }
}

}  // namespace pn::test
