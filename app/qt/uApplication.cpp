#include "app/qt/uApplication.h"

#include <QSettings>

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
