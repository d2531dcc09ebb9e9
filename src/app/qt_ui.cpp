#include "app/qt_ui.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>

#include "app/settings.h"

namespace pn::app {
namespace {

QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The normal cursor over a box, when a pass shows the busy one.
class NormalCursor {
 public:
  NormalCursor() : overridden_(QApplication::overrideCursor() != nullptr) {
    if (overridden_) {
      QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
  }
  ~NormalCursor() {
    if (overridden_) {
      QApplication::restoreOverrideCursor();
    }
  }
  NormalCursor(const NormalCursor&) = delete;
  NormalCursor& operator=(const NormalCursor&) = delete;

 private:
  bool overridden_;
};

}  // namespace

void QtUi::ProcessMessages() {
  QCoreApplication::processEvents();
}

QWidget* QtUi::BeforeBox() {
  if (owner_ != nullptr) {
    owner_->FileLbl->BeforeBox();
  }
  if (QWidget* modal = QApplication::activeModalWidget()) {
    return modal;
  }
  return owner_;
}

bool QtUi::AskYesNo(const std::string& question) {
  QWidget* parent = BeforeBox();
  NormalCursor cursor;
  return QMessageBox::question(parent, kApplicationTitle, FromBytes(question),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtUi::ShowMessage(const std::string& text) {
  QWidget* parent = BeforeBox();
  NormalCursor cursor;
  QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, FromBytes(text), QMessageBox::Ok, parent);
  box.exec();
}

void QtUi::ShowError(const std::string& text) {
  QWidget* parent = BeforeBox();
  NormalCursor cursor;
  QMessageBox::critical(parent, kApplicationTitle, FromBytes(text));
}

void QtClipboard::SetText(const std::string& text) {
  QGuiApplication::clipboard()->setText(FromBytes(text));
}

}  // namespace pn::app
