#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/state_files.h"
#include "platform/ui_services.h"
#include "support/debug_log.h"
#include "testsupport/temp_folder.h"

namespace pn::test {

// Answers questions from a queue (No when it runs dry) and records everything it was shown.
// Installs itself while it lives.
class ScriptedUi final : public platform::UiServices {
 public:
  ScriptedUi();
  ~ScriptedUi() override;

  std::deque<bool> answers;
  std::vector<std::string> questions;
  std::vector<std::string> messages;
  std::vector<std::string> errors;
  int pumps = 0;
  int paintPumps = 0;
  // Run at each delivery of window messages, when set.
  std::function<void()> onPump;
  // The preview's answers (Cancel when it runs dry), the rows of each preview shown, and a step
  // run while a preview is open.
  std::deque<bool> previewAnswers;
  std::vector<std::vector<platform::PreviewRow>> previews;
  std::function<void()> duringPreview;

  void ProcessMessages() override {
    ++pumps;
    if (onPump) {
      onPump();
    }
  }
  bool ConfirmPreview(const std::string& folder,
                      const std::vector<platform::PreviewRow>& rows) override;
  void ProcessPaintMessages() override { ++paintPumps; }
  bool AskYesNo(const std::string& question) override;
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
};

// Records every text set on it.
class RecordingLabel final : public platform::StatusLabel {
 public:
  std::vector<std::string> texts;
  void SetText(const std::string& text) override { texts.push_back(text); }
  std::string Text() const { return texts.empty() ? std::string() : texts.back(); }
};

// Gives a test the process state of a fresh start, the system clock, the native file system,
// no stop request and a state folder of its own (XDG_STATE_HOME; LOCALAPPDATA on Windows), and
// puts them back the same way when the test ends.
class ProcessStateGuard {
 public:
  ProcessStateGuard();
  ~ProcessStateGuard();

  // The test's XDG_STATE_HOME (LOCALAPPDATA); the journal lives in its platform::kStateFolderName.
  const TempFolder& StateHome() const { return stateHome_; }

 private:
  TempFolder stateHome_;
#ifdef _WIN32
  ScopedEnvironment environment_{{"LOCALAPPDATA", stateHome_.Path().c_str()}};
#else
  ScopedEnvironment environment_{{"XDG_STATE_HOME", stateHome_.Path().c_str()}};
#endif
};

// The journal's files, installed as platform::JournalFiles() for the double's life, each call
// passed on to the native ones; a test overrides the steps it watches or fails.
class ForwardingStateFiles : public platform::StateFiles {
 public:
  ForwardingStateFiles() : base_(platform::NativeStateFiles()) {
    platform::InstallJournalFiles(this);
  }
  ~ForwardingStateFiles() override { platform::InstallJournalFiles(nullptr); }
  ForwardingStateFiles(const ForwardingStateFiles&) = delete;
  ForwardingStateFiles& operator=(const ForwardingStateFiles&) = delete;

  platform::ErrorCode MakeFolder() override { return base_.MakeFolder(); }
  platform::ErrorCode WriteFile(const std::string& path, const std::string& bytes) override {
    return base_.WriteFile(path, bytes);
  }
  platform::ErrorCode SyncFile(const std::string& path) override { return base_.SyncFile(path); }
  platform::ErrorCode ReplaceFile(const std::string& from, const std::string& to) override {
    return base_.ReplaceFile(from, to);
  }
  platform::ErrorCode SyncFolder(const std::string& folder) override {
    return base_.SyncFolder(folder);
  }
  platform::ErrorCode Patch(const std::string& path, std::uint64_t offset,
                            const std::string& bytes) override {
    return base_.Patch(path, offset, bytes);
  }
  platform::ErrorCode ReadFile(const std::string& path, std::string& bytes) const override {
    return base_.ReadFile(path, bytes);
  }
  platform::ErrorCode RemoveFile(const std::string& path) override {
    return base_.RemoveFile(path);
  }
  platform::ErrorCode ListFiles(
      const std::string& folder,
      std::vector<std::pair<std::string, std::int64_t>>& files) const override {
    return base_.ListFiles(folder, files);
  }
  std::unique_ptr<platform::FileLock> TryLock(const std::string& path,
                                              platform::ErrorCode& failure) override {
    return base_.TryLock(path, failure);
  }
  std::unique_ptr<platform::LockedFile> OpenLocked(const std::string& path, bool create,
                                                   platform::ErrorCode& failure) override {
    return base_.OpenLocked(path, create, failure);
  }
  platform::ErrorCode TestLock(const std::string& path) override { return base_.TestLock(path); }

 private:
  platform::StateFiles& base_;
};

}  // namespace pn::test
