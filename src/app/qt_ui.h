#pragma once

#include <QPointer>

#include "app/file_number_frm.h"
#include "platform/ui_services.h"
#include "shell/launch.h"

namespace pn::app {

// The desktop program's answers to the engine: Qt's event delivery and message boxes titled
// with the application's title, owned by the open folder picker or else by the main window once
// it exists. Before a box appears the main window's status label paints the text it holds, and
// the box shows the normal cursor where a pass shows the busy one.
class QtUi final : public platform::UiServices {
 public:
  void SetOwner(TFileNumberFrm* owner) { owner_ = owner; }

  void ProcessMessages() override;
  void ProcessPaintMessages() override;
  bool AskYesNo(const std::string& question) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool ConfirmPreview(const std::string& folder,
                      const std::vector<platform::PreviewRow>& rows) override;

 private:
  // Readies the screen for a box; returns the box's parent.
  QWidget* BeforeBox();

  QPointer<TFileNumberFrm> owner_;
};

// The system clipboard, as plain text.
class QtClipboard final : public shell::Clipboard {
 public:
  void SetText(const std::string& text) override;
};

}  // namespace pn::app
