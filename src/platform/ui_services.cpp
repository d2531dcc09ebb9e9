#include "platform/ui_services.h"

#include <cstdio>

namespace pn::platform {
namespace {

class HeadlessUi final : public UiServices {
 public:
  void ProcessMessages() override {}
  bool AskYesNo(const std::string&) override { return false; }
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void ShowError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

UiServices* installed = nullptr;

}  // namespace

void UiServices::ShowNotice(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

bool UiServices::ConfirmPreview(const std::string&, const std::vector<PreviewRow>&) {
  return false;
}

UiServices& Ui() {
  static HeadlessUi headless;
  return installed != nullptr ? *installed : headless;
}

// Only the pointer is stored: services must stay alive until another front end or nullptr replaces
// it.
void InstallUiServices(UiServices* services) {
  installed = services;
}

}  // namespace pn::platform
