// The windows under a real window manager (openbox on Xvfb), at the scale
// the test is run with: their designed sizes are outer sizes, frame
// included, and they open where designed when that fits on the screen.
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "app/qt/Placement.h"
#include "app/qt/uMain.h"
#include "app/qt/uSettings.h"
#include "tests/app/qt/FakeDialogs.h"
#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

class WmTest : public QObject {
  Q_OBJECT

 private:
  // What the designed outer rectangle becomes on this screen.
  static QRect Placed(const QWidget& window, const QRect& designed) {
    return FitOnScreen(designed, window.screen()->availableGeometry());
  }

 private slots:
  void initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             "needs an X display with a window manager: run through with_openbox.sh");
  }

  void theMainWindowsOuterRectIsTheDesignedOne() {
    TKestrove window;
    window.settingsPath = QStringLiteral("/dev/null/kestrove.ini");  // nothing to read
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 15000));
    const QRect expected = Placed(window, QRect(240, 170, 574, 367));
    QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry() != window.geometry(), 15000);  // framed
    QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry(), expected, 15000);
    QTest::qWait(300);  // and it stays so
    QCOMPARE(window.frameGeometry(), expected);
    window.hide();
  }

  void theSettingsDialogsOuterRectIsTheDesignedOne() {
    TSettings dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, 15000));
    // 366, 146, 380 x 122 at 120 pixels per inch.
    const QRect expected = Placed(dialog, QRect(293, 117, 304, 98));
    QTRY_VERIFY_WITH_TIMEOUT(dialog.frameGeometry() != dialog.geometry(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.frameGeometry(), expected, 15000);
    dialog.hide();
  }

  // The Menu key and Shift+F10 pressed on the keyboard, as the window
  // system delivers them (not as key events sent to the list), open the
  // list's menu under the selected row's name.
  void theMenuKeyOpensTheMenuBelowTheSelectedRow() {
    kestrove::testing::TempDir dir;
    kestrove::testing::PeModule m;
    m.names = {"First", "Second", "Third"};
    kestrove::testing::WriteBytes(dir.File("m.dll"), kestrove::testing::BuildPe(m).bytes);
    FakeDialogs dialogs;
    SetDialogs(&dialogs);
    TKestrove window;
    window.settingsPath = QStringLiteral("/dev/null/kestrove.ini");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 15000));
    dialogs.openAnswer = QString::fromStdString(dir.File("m.dll"));
    window.tbOpen->click();
    window.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == window.ListView, 15000);
    window.ListView->setCurrentIndex(window.ListView->model()->index(1, 0));
    const QRect row = window.ListView->visualRect(window.ListView->model()->index(1, 0));
    const QPoint expected =
        window.ListView->viewport()->mapToGlobal(row.bottomLeft() + QPoint(0, 1));
    for (const char* key : {"Menu", "shift+F10"}) {
      QCOMPARE(
          QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)}),
          0);
      QTRY_VERIFY_WITH_TIMEOUT(window.PopupMenu->isVisible(), 15000);
      QTest::qWait(200);  // and it stays where it opened
      QCOMPARE(window.PopupMenu->pos(), expected);
      window.PopupMenu->close();
      QTRY_VERIFY(!window.PopupMenu->isVisible());
    }
    SetDialogs(nullptr);
  }
};

QTEST_MAIN(WmTest)
#include "wm_test.moc"
