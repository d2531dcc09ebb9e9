#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "numbering/overlay_file_system.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/state_files.h"
#include "support/process_state.h"
#include "testsupport/native.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn::test {

// Sets TZ for the life of the object, so local times are the same on every machine.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) : environment_{{"TZ", tz}} {}

 private:
  ScopedEnvironment environment_;
};

// Runs run as a dry run: over an overlay of the native file system, taken away again however
// run ends.
inline void DryRun(const std::function<void()>& run) {
  OverlayFileSystem overlay(platform::NativeFileSystem());
  platform::InstallFileSystem(&overlay);
  struct Uninstall {
    ~Uninstall() { platform::InstallFileSystem(nullptr); }
  } uninstall;
  run();
}

// Whether this system keeps when a folder was made: Wine gives the time of the folder's last
// change (its ctime) for its creation time, which each new entry moves on.
inline bool FolderBirthLasts() {
  TempFolder probe;
  platform::FolderIdentity before;
  if (platform::IdentifyFolder(probe.Path(), before) != 0 || before.birth == 0) {
    return false;
  }
  // Longer than the coarse clock's tick that change times are taken from.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  probe.Write("entry", "x");
  platform::FolderIdentity after;
  return platform::IdentifyFolder(probe.Path(), after) == 0 && after.birth == before.birth;
}

// The system's text of a refused rename to a name longer than a folder takes, with which the
// tests' refused renames end.
inline std::string NameTooLongText() {
#ifdef _WIN32
  return platform::SystemErrorText(platform::kNameTooLong);
#else
  return "File name too long";
#endif
}

// The fresh process state of a run with logging on, the log in its own temporary folder, the
// English locale and UTC as local time.
class NumberingTest : public ::testing::Test {
 protected:
  NumberingTest() {
    State().DebugLogEnabled = true;
    State().LogFileName = logFolder / "prefixnum.log";
  }

  // The log's lines without their time stamps (the first two blank-separated fields).
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    const std::string contents = logFolder.Read("prefixnum.log");
    std::size_t start = 0;
    while (start < contents.size()) {
      const auto end = contents.find("\r\n", start);
      const std::string line = contents.substr(start, end - start);
      const auto first = line.find(' ');
      const auto second = line.find(' ', first + 1);
      texts.push_back(line.substr(second + 1));
      if (end == std::string::npos) {
        break;
      }
      start = end + 2;
    }
    return texts;
  }

  // The names the pass sees now in folder (through platform::Files(), so an installed overlay
  // answers), sorted by bytes.
  std::vector<std::string> SeenNames() const {
    std::vector<platform::FolderEntry> entries;
    platform::Files().ListFolder(folder.Path(), entries);
    std::vector<std::string> names;
    for (const auto& entry : entries) {
      if (entry.name != "." && entry.name != "..") {
        names.push_back(entry.name);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The contents of the file the pass now sees as name (each file was written holding its first
  // name, so this tells which file went where).
  std::string ContentsOf(const std::string& name) const {
    const std::string real = platform::Files().ContentPath(folder / name);
    return folder.Read(std::string(platform::FileNamePart(real)));
  }

  ProcessStateGuard guard;
  ScopedLocale locale{"en_US.UTF-8"};
  ScopedTimeZone zone{"UTC"};
  TempFolder logFolder;
  TempFolder folder;
};

}  // namespace pn::test
