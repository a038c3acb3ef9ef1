#include "uApplication.h"

#include <QSettings>
#include <new>

#include "Dialogs.h"
#include "Rules.h"

namespace {

IDialogs* gDialogs = nullptr;

}  // namespace

IDialogs& Dialogs() {
  static TSystemDialogs system;
  return gDialogs != nullptr ? *gDialogs : system;
}

void SetDialogs(IDialogs* dialogs) { gDialogs = dialogs; }

void PrepareToolkit() {
#ifndef Q_OS_WIN
  // The toolkit's settings hold nothing of the program's; pointing them at a
  // folder that cannot exist keeps its file dialogs from storing the folders
  // and files the user visited. The list font has a file of its own.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
  }
#endif
}

QString WithFullStop(const QString& message) {
  return QString::fromStdString(kestrove::rules::WithFullStop(message.toStdString()));
}

void HandleException(const QString& message) {
  const std::string_view title = kestrove::rules::kApplicationTitle;
  Dialogs().Error(nullptr, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
                  WithFullStop(message));
}

void HandleException(const std::exception& error) {
  if (const auto* user = dynamic_cast<const EUserError*>(&error)) {
    HandleException(user->Message());
    return;
  }
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    HandleException(QStringLiteral("Out of memory"));
    return;
  }
  HandleException(QString::fromUtf8(error.what()));
}
