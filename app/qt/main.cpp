// Start-up: the application object, the main window (created first, so it
// is the main window), the hidden settings dialog, then the message loop.
#include <QApplication>
#include <QIcon>

#include "KestroveVersion.h"

#include "app/qt/Accessibility.h"
#include "app/qt/uApplication.h"
#include "app/qt/uMain.h"
#include "app/qt/uSettings.h"

int main(int argc, char* argv[]) {
  // The program reads no arguments, and hands the toolkit none of them:
  // only its own name, so that no option changes the window.
  int toolkitArgc = argc > 0 ? 1 : 0;
  PrepareToolkit();
  QApplication application(toolkitArgc, argv);
  QApplication::setApplicationName(QStringLiteral("kestrove"));
  QApplication::setApplicationVersion(QStringLiteral(KESTROVE_VERSION_FULL));
  InstallAccessibility();
  QIcon icon;
  for (int size : {16, 32, 48, 256}) {
    icon.addFile(QStringLiteral(":/icons/kestrove-%1.png").arg(size), QSize(size, size));
  }
  QApplication::setWindowIcon(icon);

  Kestrove = new TKestrove;
  Settings = new TSettings;
  Kestrove->show();
  const int status = QApplication::exec();
  delete Settings;
  delete Kestrove;
  return status;
}
