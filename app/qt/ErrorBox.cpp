#include "app/qt/ErrorBox.h"

#include <QApplication>
#include <QWidget>

#include "app/common/Texts.h"
#include "app/qt/Dialogs.h"

namespace {

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The window the error box belongs to, so that it opens over it: the
// dialog or window the failed command ran in, else the main window.
QWidget* ErrorBoxOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QLatin1String("Kestrove") && top->isVisible()) return top;
  }
  return nullptr;
}

}  // namespace

QString WithFullStop(const QString& message) {
  return QString::fromStdString(kestrove::common::WithFullStop(message.toStdString()));
}

void HandleException(const QString& message) {
  Dialogs().Error(ErrorBoxOwner(), Text(kestrove::common::kApplicationTitle),
                  WithFullStop(message));
}

void HandleException(const std::exception& error) {
  HandleException(Text(kestrove::common::ErrorText(error)));
}
