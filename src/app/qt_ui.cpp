/*
 * Answers requests for event delivery, message boxes and the clipboard with Qt. The methods that
 * open a box share one order: BeforeBox brings the status label up to date and picks the parent, a
 * NormalCursor covers a busy cursor, and the box then runs modally until it is answered. The
 * cursor object is made before the box, so it is destroyed after it.
 */
#include "app/qt_ui.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>

#include "app/preview_dialog.h"
#include "app/settings.h"

namespace pn::app {
namespace {

QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The normal cursor over a box, when a pass shows the busy one.
class NormalCursor {
 public:
  // Qt keeps override cursors on a stack. The arrow is pushed only over an existing one, and
  // overridden_ makes the destructor pop just what was pushed, which brings the busy cursor back.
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

void QtUi::ProcessPaintMessages() {
  // Key and mouse events are not lost: they stay queued until events are processed without this
  // flag.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QWidget* QtUi::BeforeBox() {
  // owner_ is a QPointer, so it is null before SetOwner and again once the window is destroyed.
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
  QMessageBox box(QMessageBox::Question, kApplicationTitle, FromBytes(question),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  // Yes alone gives true; a box closed in another way counts as no.
  return box.exec() == QMessageBox::Yes;
}

void QtUi::ShowMessage(const std::string& text) {
  QWidget* parent = BeforeBox();
  NormalCursor cursor;
  QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, FromBytes(text), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void QtUi::ShowError(const std::string& text) {
  QWidget* parent = BeforeBox();
  NormalCursor cursor;
  QMessageBox box(QMessageBox::Critical, kApplicationTitle, FromBytes(text), QMessageBox::Ok,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool QtUi::ConfirmPreview(const std::string& folder,
                          const std::vector<platform::PreviewRow>& rows) {
  QWidget* parent = BeforeBox();
  NormalCursor cursor;
  TPreviewDlg dialog(parent, folder, rows);
  return dialog.exec() == QDialog::Accepted;
}

void QtClipboard::SetText(const std::string& text) {
  QGuiApplication::clipboard()->setText(FromBytes(text));
}

}  // namespace pn::app
