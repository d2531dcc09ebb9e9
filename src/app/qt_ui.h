#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/ui_services.h"
#include "shell/launch.h"

namespace pn::app {

// The desktop program's answers to the engine: Qt's event delivery and message boxes titled
// with the application's title, owned by the main window once it exists.
class QtUi final : public platform::UiServices {
 public:
  void SetOwner(QWidget* owner) { owner_ = owner; }

  void ProcessMessages() override;
  bool AskYesNo(const std::string& question) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;

 private:
  QPointer<QWidget> owner_;
};

// The system clipboard, as plain text.
class QtClipboard final : public shell::Clipboard {
 public:
  void SetText(const std::string& text) override;
};

}  // namespace pn::app
