#pragma once

#include <QPushButton>

namespace pn::shell {

// A push button that Enter and Return press while it has the focus, as Space does, in any
// window; it is never a default button, so Enter elsewhere in a dialog does not press it.
class TPushButton final : public QPushButton {
 public:
  explicit TPushButton(const QString& text, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace pn::shell
