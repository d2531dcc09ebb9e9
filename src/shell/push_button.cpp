#include "shell/push_button.h"

#include <QKeyEvent>

namespace pn::shell {

TPushButton::TPushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // Qt lets Enter press only default buttons, and a focused button in a dialog becomes one.
  setAutoDefault(false);
  setDefault(false);
}

void TPushButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace pn::shell
