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

}  // namespace

void QtUi::ProcessMessages() {
  QCoreApplication::processEvents();
}

bool QtUi::AskYesNo(const std::string& question) {
  return QMessageBox::question(owner_, kApplicationTitle, FromBytes(question),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtUi::ShowMessage(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, FromBytes(text), QMessageBox::Ok, owner_);
  box.exec();
}

void QtUi::ShowError(const std::string& text) {
  QMessageBox::critical(owner_, kApplicationTitle, FromBytes(text));
}

void QtClipboard::SetText(const std::string& text) {
  QGuiApplication::clipboard()->setText(FromBytes(text));
}

}  // namespace pn::app
