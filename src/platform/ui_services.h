#pragma once

#include <string>
#include <vector>

namespace pn::platform {

// What the preview marks on a file's row (bits of PreviewRow::marks).
enum PreviewMark : unsigned {
  kMarkLosesPrefix = 1,  // its name began with a number that the pass takes off or replaces
  kMarkKeepsName = 2,    // it keeps the name it has
  kMarkHidden = 4,       // a hidden file
  kMarkSplitName = 8,    // the capture order gives it a number of its own (split names)
};

// One file of a planned pass: its name before the pass and after the whole pass.
struct PreviewRow {
  std::string before;
  std::string after;
  unsigned marks = 0;
};

// What the engine needs of a user interface. Each front end (Qt window, terminal, test double)
// installs its own at start-up; library code never talks to a toolkit directly.
class UiServices {
 public:
  virtual ~UiServices() = default;
  // Lets the front end deliver its pending window messages (repaints, clicks).
  virtual void ProcessMessages() = 0;
  // Lets the front end repaint its windows while it takes no input (a started program runs).
  virtual void ProcessPaintMessages() {}
  // A confirmation question with the buttons Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& question) = 0;
  // A plain message box with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // The error box of an error that ended an action.
  virtual void ShowError(const std::string& text) = 0;
  // A remark that needs no answer and must not hold the work up: standard error unless the
  // front end has a better place.
  virtual void ShowNotice(const std::string& text);
  // Lists a planned pass over folder, one row per file, and asks whether to carry it out:
  // true for Rename, false for Cancel. The stand-in answers false.
  virtual bool ConfirmPreview(const std::string& folder, const std::vector<PreviewRow>& rows);
  // A file name or path as this front end shows it inside a text; the name itself by default.
  virtual std::string ShownName(const std::string& name) const { return name; }
};

// A text that the engine keeps up to date while it works (the main window's status label).
class StatusLabel {
 public:
  virtual ~StatusLabel() = default;
  virtual void SetText(const std::string& text) = 0;
};

// The installed front end; without one, a silent stand-in that answers every question with No
// and writes messages to standard error.
UiServices& Ui();
// The caller keeps ownership; nullptr puts the stand-in back.
void InstallUiServices(UiServices* services);

}  // namespace pn::platform
