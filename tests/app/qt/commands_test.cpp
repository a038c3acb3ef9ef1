// Save, the list's pop-up menu, the remembered font and the settings dialog.
#include <sys/stat.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "app/qt/uMain.h"
#include "app/qt/uSettings.h"
#include "platform/AtomicFile.h"
#include "tests/app/qt/WindowFixture.h"
#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

using kestrove::testing::BuildPe;
using kestrove::testing::PeModule;
using kestrove::testing::ReadWholeFile;
using kestrove::testing::TempDir;
using kestrove::testing::WriteBytes;

namespace {

// Drives the Qt main window, TKestrove, through WindowFixture. Each slot gets a fresh window over
// its own temporary folder, opens modules built by PeWriter, and lets FakeDialogs answer the open,
// save and font dialogs while recording each message box. Save is checked byte for byte on disk,
// and the pop-up menu through its actions and the clipboard. The remembered font is checked
// through the settings file written at close and read at show, and the settings dialog through
// real key presses inside its modal loop. ReadAll answers "<missing>" when the file cannot be
// opened, so a missing file never compares equal to an empty one.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

}  // namespace

// Inherits the fixture privately. init and cleanup wrap every slot in SetUp and TearDown, so no
// window, file, dialog answer or global flag carries over from one test to the next.
class CommandsTest : public QObject, private WindowFixture {
  Q_OBJECT

 private:
  void Save(const std::optional<QString>& answer, int filterIndex = 1) {
    // Set before the click, because the fake dialog reads them while the window's save handler
    // runs. Index 1 is the text-file filter.
    dialogs_.saveAnswer = answer;
    dialogs_.saveFilterIndex = filterIndex;
    window_->tbSave->click();
  }

  void SelectRow(int row) {
    window_->ListView->setCurrentIndex(window_->ListView->model()->index(row, 0));
  }

  // A fresh window over the same settings file, shown so FormShow runs.
  void Restart() {
    // A new TKestrove would work out its own settings path, so the old one is carried over.
    // close() makes the old window write its settings, and show() makes the new one read them
    // back.
    const QString settings = window_->settingsPath;
    window_->close();
    window_ = std::make_unique<TKestrove>();
    window_->settingsPath = settings;
    window_->show();
  }

 private slots:
  void init() { SetUp(); }
  void cleanup() { TearDown(); }

  // --- Save ---------------------------------------------------------------

  void saveWritesEachNameWithCrLf() {
    Open(Module("abc.dll", {"A", "B", "C"}));
    // Given "names" with the text-file filter, the window saves to "names.txt" and creates no file
    // under the bare name.
    Save(Path("names"));
    QCOMPARE(dialogs_.saveFilter, QStringLiteral("Text file (*.txt)|*.txt|All files (*,.*)|*.*"));
    QCOMPARE(ReadAll(Path("names.txt")), QByteArray("A\r\nB\r\nC\r\n"));
    QCOMPARE(ReadAll(Path("names")), QByteArray("<missing>"));
    QVERIFY(dialogs_.boxes.isEmpty());
  }

  void saveWithTheSecondFilterKeepsTheName() {
    Open(Module("abc.dll", {"A"}));
    // With the second filter the name is used as typed, whether it has another extension or none.
    Save(Path("names.csv"), 2);
    QCOMPARE(ReadAll(Path("names.csv")), QByteArray("A\r\n"));
    Save(Path("plain"), 2);
    QCOMPARE(ReadAll(Path("plain")), QByteArray("A\r\n"));
  }

  void saveWritesTheModulesNamesNotTheRows() {
    Open(Module("m.dll", {"caf\xE9", "", "Z"}));
    auto* model = window_->ListView->model();
    model->setData(model->index(0, 0), QStringLiteral("edited"));
    // Edits made through the model change only the rows, and the cancelled Open in between leaves
    // the names read from the module.
    Open(std::nullopt);  // a cancelled Open keeps the names read before
    model->setData(model->index(2, 0), QStringLiteral("edited too"));
    Save(Path("out.txt"));
    // The saved bytes are the module's own, the non-UTF-8 name included, and the empty name
    // becomes an empty line.
    QCOMPARE(ReadAll(Path("out.txt")), QByteArray("caf\xE9\r\n\r\nZ\r\n"));
  }

  void saveBeforeAnyOpenWritesAnEmptyFileAndReplacesWithoutAsking() {
    WriteBytes(dir_->File("out.txt"), "old content that is longer");
    // A longer existing file is replaced by an empty one, since no module has been read, and no
    // box asks first.
    Save(Path("out.txt"));
    QCOMPARE(ReadAll(Path("out.txt")), QByteArray());
    Save(std::nullopt);  // cancel: nothing written
    QVERIFY(dialogs_.boxes.isEmpty());
  }

  void saveThatCannotCreateTheFileSaysWhy() {
    WriteBytes(dir_->File("file"), "x");
    struct Case {
      QString path;
      QString reason;
    };
    // A missing folder and a path through a plain file each fail with the system's reason. The box
    // shows the full path and adds a full stop.
    for (const Case& c : {Case{Path("missing/out.txt"), "No such file or directory"},
                          Case{Path("file/out.txt"), "Not a directory"}}) {
      dialogs_.boxes.clear();
      Save(c.path);
      QCOMPARE(dialogs_.boxes.size(), 1);
      QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Kestrove"));
      QCOMPARE(dialogs_.boxes[0].text,
               QStringLiteral("Cannot create file \"%1\". %2.").arg(c.path, c.reason));
    }
    // A folder holds the target name. Saving over it gives one box ending in the directory reason
    // and leaves the folder in place.
    QDir(Path("folder.txt")).mkpath(QStringLiteral("."));
    dialogs_.boxes.clear();
    Save(Path("folder.txt"));
    QCOMPARE(dialogs_.boxes.size(), 1);
    QVERIFY(dialogs_.boxes[0].text.endsWith(QStringLiteral("Is a directory.")));
    QVERIFY(QFileInfo(Path("folder.txt")).isDir());
  }

  void aFailedWriteKeepsTheOldFileAndLeavesNoPartOfTheNewOne() {
    // 50,000 names of 16 letters plus CR LF make 900,000 bytes to write while the guard below is
    // in force.
    std::vector<std::string> many(50'000, "SomeExportedName");
    Open(Module("many.dll", many));
    WriteBytes(dir_->File("out.txt"), "precious");
    {
      const kestrove::testing::FailWritesGuard failing(100'000);
      Save(Path("out.txt"));
    }
    QCOMPARE(dialogs_.boxes.size(), 1);
    QCOMPARE(dialogs_.boxes[0].text, QStringLiteral("Stream write error."));
    QCOMPARE(ReadAll(Path("out.txt")), QByteArray("precious"));
    // Hidden files are counted too, so no temporary file of the failed save is left beside the
    // two.
    QCOMPARE(QDir(dir_->Path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // module, out
    // The failed save leaves the names read from the module untouched.
    QCOMPARE(ExportNames.Count(), 50'000u);
  }

  // --- Pop-up menu ----------------------------------------------------------

  void copyIsEnabledOnlyWithASelection() {
    // Called directly before any Open: with no rows Copy is off, while Font is on regardless.
    window_->PopupMenuPopup();
    QVERIFY(!window_->menuCopy->isEnabled());
    QVERIFY(window_->menuFont->isEnabled());
    Open(Module("m.dll", {"First", "Second"}));
    window_->PopupMenuPopup();
    QVERIFY(!window_->menuCopy->isEnabled());
    SelectRow(1);
    // Emitting aboutToShow reaches the same handler as the direct call, which re-reads the current
    // row.
    emit window_->PopupMenu->aboutToShow();
    QVERIFY(window_->menuCopy->isEnabled());
  }

  void copyPutsTheRowsCaptionOnTheClipboard() {
    Open(Module("m.dll", {"First", "Second"}));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Copy is also guarded in its own handler: triggered with no current row, it leaves the
    // clipboard as it was.
    window_->menuCopy->trigger();  // no selection: nothing happens
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    SelectRow(1);
    window_->menuCopy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Second"));
    auto* model = window_->ListView->model();
    // Unlike Save, Copy takes the row's shown text, so an edit made in the list is what reaches
    // the clipboard.
    model->setData(model->index(0, 0), QStringLiteral("Typed over"));
    SelectRow(0);
    window_->menuCopy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Typed over"));
    QVERIFY(dialogs_.boxes.isEmpty());
  }

  void fontChangesTheListAlone() {
    const QFont toolBarFont = window_->tbOpen->font();
    QFont chosen(QStringLiteral("Courier"));
    chosen.setPointSize(12);
    chosen.setBold(true);
    chosen.setUnderline(true);
    dialogs_.fontAnswer = chosen;
    window_->menuFont->trigger();
    // The dialog is offered the window's font, and its answer is applied to the list view only;
    // the tool bar keeps its own font.
    QCOMPARE(dialogs_.fontOffered, window_->font());
    QCOMPARE(window_->ListView->font().family(), QStringLiteral("Courier"));
    QCOMPARE(window_->ListView->font().pointSize(), 12);
    QVERIFY(window_->ListView->font().bold());
    QVERIFY(window_->ListView->font().underline());
    QCOMPARE(window_->tbOpen->font(), toolBarFont);

    dialogs_.fontAnswer.reset();  // a cancelled dialog changes nothing
    window_->menuFont->trigger();
    QCOMPARE(window_->ListView->font().pointSize(), 12);
  }

  // --- The remembered font --------------------------------------------------

  void firstStartUsesTahomaEightRegular() {
    // Showing runs FormShow, which reads the settings; with no file yet, the defaults apply.
    window_->show();
    const QFont f = window_->ListView->font();
    QCOMPARE(f.family(), QStringLiteral("Tahoma"));
    QCOMPARE(f.pointSize(), 8);
    QVERIFY(!f.bold() && !f.italic() && !f.underline() && !f.strikeOut());
    QVERIFY(!QFile::exists(window_->settingsPath));  // nothing written before the close
  }

  void closeWritesTheFourLinesAndAStartReadsThemBack() {
    window_->show();
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(10);
    f.setBold(true);
    f.setItalic(true);
    f.setUnderline(true);
    f.setStrikeOut(true);
    window_->ListView->setFont(f);
    // Restart closes the window, which writes the file, then starts a new window that reads it.
    Restart();
    // A new file gets a [Settings] section and three keys with LF line ends. The underline and
    // strike-out set above have no place in it.
    QCOMPARE(
        ReadAll(Path("kestrove.ini")),
        QByteArray("[Settings]\nFont.Name=Tahoma\nFont.Size=10\nFont.Style=fsBold,fsItalic\n"));
    const QFont back = window_->ListView->font();
    QCOMPARE(back.family(), QStringLiteral("Tahoma"));
    QCOMPARE(back.pointSize(), 10);
    QVERIFY(back.bold() && back.italic());
    QVERIFY(!back.underline() && !back.strikeOut());  // never remembered
  }

  void italicAloneIsWrittenWithItsLeadingComma() {
    window_->show();
    QFont f(QStringLiteral("Serif"));
    f.setPointSize(9);
    f.setItalic(true);
    window_->ListView->setFont(f);
    Restart();
    // Italic alone is stored with its leading comma and read back as italic only, with the face
    // kept.
    QVERIFY(ReadAll(Path("kestrove.ini")).contains("Font.Style=,fsItalic\n"));
    QVERIFY(window_->ListView->font().italic());
    QVERIFY(!window_->ListView->font().bold());
    QCOMPARE(window_->ListView->font().family(), QStringLiteral("Serif"));
  }

  void storedValuesAreReadAsTheyWereMeant_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::newRow("Bold") << QByteArray("[Settings]\nFont.Style=Bold\n") << 8 << true << false;
    // The section and key names match without regard to case.
    QTest::newRow("BOLD ITALIC") << QByteArray("[settings]\nfont.style=BOLD ITALIC\n") << 8 << true
                                 << true;
    QTest::newRow("fsUnderline ignored")
        << QByteArray("[Settings]\nFont.Style=fsUnderline\n") << 8 << false << false;
    QTest::newRow("size abc") << QByteArray("[Settings]\nFont.Size=abc\n") << 8 << false << false;
    // Either hex prefix is read, so "$0C" and "0x0C" both give 12. Text that is no number, and 0,
    // fall back to 8.
    QTest::newRow("size $0C") << QByteArray("[Settings]\nFont.Size=$0C\n") << 12 << false << false;
    QTest::newRow("size 0x0C") << QByteArray("[Settings]\nFont.Size=0x0C\n") << 12 << false
                               << false;
    QTest::newRow("size 0") << QByteArray("[Settings]\nFont.Size=0\n") << 8 << false << false;
    // A file of arbitrary bytes, NULs included, yields only the defaults.
    QTest::newRow("garbage") << QByteArray("\x01\x02[Set\xFFtings\n\0\0=", 16) << 8 << false
                             << false;
  }

  void storedValuesAreReadAsTheyWereMeant() {
    QFETCH(QByteArray, file);
    QFETCH(int, size);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    // Written before show() so that FormShow reads it. The family stays Tahoma because no row sets
    // a face.
    WriteBytes(dir_->File("kestrove.ini"), file.toStdString());
    window_->show();
    const QFont f = window_->ListView->font();
    QCOMPARE(f.pointSize(), size);
    QCOMPARE(f.bold(), bold);
    QCOMPARE(f.italic(), italic);
    QCOMPARE(f.family(), QStringLiteral("Tahoma"));
  }

  // A face name that is not UTF-8 (written in an ANSI code page, as the
  // Windows programs write it) is written back byte for byte while the user
  // keeps the face; a face picked instead is written as UTF-8.
  void aFaceNameThatIsNotUtf8IsKeptByteForByte() {
    const std::string ini = dir_->File("kestrove.ini");
    WriteBytes(ini, std::string("[Settings]\nFont.Name=\xff\xfe\xc3(\nFont.Size=9\n"));
    window_->show();  // reads it
    window_->close();
    // The first close keeps the face bytes unchanged and Font.Size in place, and appends the
    // missing Font.Style empty, meaning neither bold nor italic.
    QCOMPARE(QByteArray::fromStdString(ReadWholeFile(ini)),
             QByteArray("[Settings]\nFont.Name=\xff\xfe\xc3(\nFont.Size=9\nFont.Style=\n"));
    Restart();
    // The picked face has a non-ASCII letter, written as its two UTF-8 bytes in place of the old
    // face bytes.
    dialogs_.fontAnswer = QFont(QStringLiteral("Caf\u00e9 Sans"), 9);
    window_->menuFont->trigger();
    window_->close();
    QCOMPARE(QByteArray::fromStdString(ReadWholeFile(ini)),
             QByteArray("[Settings]\nFont.Name=Caf\xc3\xa9 Sans\nFont.Size=9\nFont.Style=\n"));
  }

  void aCloseWritesTheFontAndKeepsOtherSections() {
    WriteBytes(dir_->File("kestrove.ini"), "[Mine]\r\nkeep=1\r\n[Settings]\r\nFont.Size=11\r\n");
    window_->show();
    QCOMPARE(window_->ListView->font().pointSize(), 11);
    window_->close();
    // The other section and the CR LF line ends are kept. Font.Size stays where it was, and the
    // two missing keys are added after it in the same section.
    QCOMPARE(ReadAll(Path("kestrove.ini")),
             QByteArray("[Mine]\r\nkeep=1\r\n[Settings]\r\nFont.Size=11\r\nFont.Name=Tahoma\r\n"
                        "Font.Style=\r\n"));
  }

  void aRefusedWriteKeepsTheWindowOpenUntilAClosingWorks() {
    WriteBytes(dir_->File("blocker"), "a file, not a folder");
    // The folder part of this path is a plain file, so no settings file can be created there.
    window_->settingsPath = Path("blocker/kestrove.ini");
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // close() returns false and the window stays up. The box names only the settings file's name,
    // not its path.
    QVERIFY(!window_->close());
    QVERIFY(window_->isVisible());
    QCOMPARE(dialogs_.boxes.size(), 1);
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Kestrove"));
    QCOMPARE(dialogs_.boxes[0].text, QStringLiteral("Unable to write to kestrove.ini."));
    // Once the path is writable, the next close writes the file and goes through.
    window_->settingsPath = Path("kestrove.ini");
    QVERIFY(window_->close());
    QVERIFY(!window_->isVisible());
  }

  // A settings file that is a FIFO neither holds the window at start nor at
  // close: the defaults are read and the close is refused, as for any file
  // that cannot be read whole.
  void aSettingsFileThatIsAFifoNeverHoldsTheWindow() {
    std::filesystem::create_directory(dir_->File("fifo"));
    // A FIFO with no writer: reading it at show must not block, and the font stays at the default
    // 8.
    QVERIFY(::mkfifo(dir_->File("fifo/kestrove.ini").c_str(), 0666) == 0);
    window_->settingsPath = Path("fifo/kestrove.ini");
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QCOMPARE(window_->ListView->font().pointSize(), 8);
    QVERIFY(!window_->close());
    QCOMPARE(dialogs_.boxes.size(), 1);
    QCOMPARE(dialogs_.boxes[0].text, QStringLiteral("Unable to write to kestrove.ini."));
    window_->settingsPath = Path("kestrove.ini");
    QVERIFY(window_->close());
  }

  // When the settings file still cannot be written at the next close, the
  // window says so again and closes: it never holds the user for a font.
  void aSecondRefusedWriteClosesTheWindowAnyway_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"folder", "fifo", "read-only folder"}) QTest::newRow(kind) << kind;
  }
  void aSecondRefusedWriteClosesTheWindowAnyway() {
    QFETCH(QString, kind);
    const std::string ini = dir_->File("place/kestrove.ini");
    std::filesystem::create_directory(dir_->File("place"));
    // Three places where no settings file can be written: a folder bearing the file's name, a
    // FIFO, and a folder without write permission.
    if (kind == QLatin1String("folder")) std::filesystem::create_directory(ini);
    if (kind == QLatin1String("fifo")) QVERIFY(::mkfifo(ini.c_str(), 0666) == 0);
    if (kind == QLatin1String("read-only folder")) {
      // Root is not stopped by the folder's mode bits, so the write would not fail and the case
      // proves nothing.
      if (::geteuid() == 0) QSKIP("root writes into a read-only folder");
      ::chmod(dir_->File("place").c_str(), 0555);
    }
    window_->settingsPath = QString::fromStdString(ini);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // The first refused write holds the window. The second shows the same box again and lets the
    // window close, two boxes in all.
    QVERIFY(!window_->close());
    QVERIFY(window_->isVisible());
    QVERIFY(window_->close());
    QVERIFY(!window_->isVisible());
    QCOMPARE(dialogs_.boxes.size(), 2);
    for (const auto& box : dialogs_.boxes) {
      QCOMPARE(box.text, QStringLiteral("Unable to write to kestrove.ini."));
    }
    ::chmod(dir_->File("place").c_str(), 0755);
  }

  void settingsFileLivesInTheConfigFolder() {
    // Set again, and a new window built, so its default settings path comes from the variable.
    // That path is the config folder joined with the name SettingsFileName makes from the
    // executable's path, with no sub-folder.
    xdg_.emplace("XDG_CONFIG_HOME");
    xdg_->Set(dir_->Path().string());
    TKestrove other;
    QCOMPARE(other.settingsPath,
             QString::fromStdString(dir_->File(
                 SettingsFileName(QCoreApplication::applicationFilePath()).toStdString())));
  }

  // --- The settings dialog --------------------------------------------------

  void settingsDialogLayout() {
    TSettings dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("Settings"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(dialog.cbComplete->text(), QStringLiteral("&Complete reading"));
    QCOMPARE(dialog.btnOK->text(), QStringLiteral("&OK"));
    QCOMPARE(dialog.btnCancel->text(), QStringLiteral("&Cancel"));
    QVERIFY(!dialog.cbComplete->isChecked());
    QVERIFY(dialog.btnCancel->isDefault());
    // 380 by 122 scaled by 96/120 gives 304 by 97.6, rounded to 98.
    QCOMPARE(dialog.size(), QSize(304, 98));  // 380 x 122 at 120 pixels per inch
    // OK sits right of Cancel, both 60 by 20 at the same top. Focus runs check box, OK, Cancel,
    // while Cancel is the default button.
    QCOMPARE(dialog.btnOK->geometry(), QRect(221, 38, 60, 20));
    QCOMPARE(dialog.btnCancel->geometry(), QRect(154, 38, 60, 20));
    QCOMPARE(dialog.cbComplete->nextInFocusChain(), dialog.btnOK);
    QCOMPARE(dialog.btnOK->nextInFocusChain(), dialog.btnCancel);
    QVERIFY(!dialog.isVisible());
  }

  // Runs `steps` once the modal dialog is up, then waits for it to close.
  // A dialog still open ten seconds later (a step failed before closing it)
  // is closed, so that a failing test cannot hang.
  void RunDialog(TSettings& dialog, const std::function<void()>& steps) {
    bool ran = false;
    bool timedOut = false;
    // The zero-delay shot runs only once exec() below has started the dialog's own event loop.
    // Both shots take the dialog as their context, so neither runs after it is gone.
    QTimer::singleShot(0, &dialog, [&] {
      // A failing QVERIFY here only leaves the lambda; the failure then shows as ran staying
      // false.
      QVERIFY(QTest::qWaitForWindowActive(&dialog));
      steps();
      ran = true;
    });
    QTimer::singleShot(10'000, &dialog, [&] {
      if (dialog.isVisible()) {
        timedOut = true;
        dialog.done(QDialog::Rejected);
      }
    });
    // Blocks until the dialog closes, through the steps or the ten-second shot.
    dialog.exec();
    QVERIFY(ran);
    QVERIFY2(!timedOut, "the dialog was still open after its steps");
  }

  void okStoresTheBoxAndOtherWaysOutDoNot_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("flag");
    // Only OK, clicked or reached by its Alt+O mnemonic, stores the box. Cancel, Enter on the
    // check box and the close box all shut the dialog without storing it.
    QTest::newRow("OK") << "ok" << true;
    QTest::newRow("Alt+O") << "alt+o" << true;
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("Enter on the check box") << "enter" << false;
    QTest::newRow("close box") << "close" << false;
  }

  void okStoresTheBoxAndOtherWaysOutDoNot() {
    QFETCH(QString, how);
    QFETCH(bool, flag);
    TSettings dialog;
    RunDialog(dialog, [&] {
      QCOMPARE(QApplication::focusWidget(), dialog.cbComplete);
      // Space on the focused check box ticks it, so every row starts from a ticked box.
      QTest::keyClick(dialog.cbComplete, Qt::Key_Space);
      QVERIFY(dialog.cbComplete->isChecked());
      if (how == "ok") dialog.btnOK->click();
      if (how == "alt+o") QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
      if (how == "cancel") dialog.btnCancel->click();
      if (how == "enter") QTest::keyClick(dialog.cbComplete, Qt::Key_Return);
      if (how == "close") dialog.close();
    });
    QTRY_VERIFY(!dialog.isVisible());
    // CompleteReading is the global the dialog stores into; SetUp resets it to false.
    QCOMPARE(CompleteReading, flag);
    QVERIFY(dialog.cbComplete->isChecked());  // the box keeps its state either way
  }

  // The first focus, on the check box, is drawn: a keyboard user sees
  // where Space and Enter go before pressing anything.
  void theFirstFocusIsDrawn() {
    TSettings dialog;
    QImage first, moved;
    RunDialog(dialog, [&] {
      QCOMPARE(QApplication::focusWidget(), dialog.cbComplete);
      // The check box is grabbed with the focus, then again after the focus moves to OK, and the
      // two pictures must differ.
      first = dialog.cbComplete->grab().toImage();
      dialog.btnOK->setFocus(Qt::OtherFocusReason);
      moved = dialog.cbComplete->grab().toImage();
      dialog.btnCancel->click();
    });
    QVERIFY2(first != moved, "the check box looks the same with the focus as without");
  }

  void enterPressesOkWhileOkHasTheFocus() {
    TSettings dialog;
    RunDialog(dialog, [&] {
      dialog.cbComplete->setChecked(true);
      dialog.btnOK->setFocus();
      // Enter on the focused OK button accepts, even though Cancel is the default button.
      QTest::keyClick(dialog.btnOK, Qt::Key_Return);
    });
    QTRY_VERIFY(!dialog.isVisible());
    QVERIFY(CompleteReading);
  }

  void escapeDoesNotCloseAndCTogglesTheBoxNeverCancel() {
    TSettings dialog;
    RunDialog(dialog, [&] {
      // Escape is swallowed and the dialog stays open.
      QTest::keyClick(dialog.cbComplete, Qt::Key_Escape);
      QVERIFY(dialog.isVisible());
      // Alt+C goes to the check box's "&Complete" mnemonic, not to "&Cancel", and toggles it.
      QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);
      QTRY_VERIFY(dialog.cbComplete->isChecked());
      QVERIFY(dialog.isVisible());
      dialog.btnOK->setFocus();
      // A bare C while a button has the focus also toggles the box and moves the focus to it.
      QTest::keyClick(dialog.btnOK, Qt::Key_C);  // C alone on a button
      QTRY_VERIFY(!dialog.cbComplete->isChecked());
      QCOMPARE(QApplication::focusWidget(), dialog.cbComplete);
      QVERIFY(dialog.isVisible());
      dialog.btnCancel->click();
    });
    // Cancel closes without storing, so the toggles above leave the flag false.
    QVERIFY(!CompleteReading);
  }

  void settingsButtonShowsTheDialogAndTheFlagChangesNoNames() {
    // The window shows the global Settings dialog, so one is made here and deleted at the end.
    Settings = new TSettings;
    const QString path = Module("m.dll", {"b", "a"});
    Open(path);
    // Queued before the click, because the click runs the dialog modally, and this shot ticks the
    // box and presses OK inside that loop.
    QTimer::singleShot(0, Settings, [] {
      Settings->cbComplete->setChecked(true);
      Settings->btnOK->click();
    });
    QVERIFY(window_->tbSettings->isEnabled());
    window_->tbSettings->click();
    QVERIFY(CompleteReading);
    // Reading again with the flag on keeps the module's order, "b" before "a", in the same two
    // rows.
    Open(path);
    QCOMPARE(window_->ListView->model()->rowCount(), 2);
    QCOMPARE(window_->ListView->model()->index(0, 0).data().toString(), QStringLiteral("b"));
    window_->close();
    // The flag never reaches the settings file. The substring matches whatever the case of the
    // first letter.
    QVERIFY(!ReadAll(Path("kestrove.ini")).contains("omplete"));  // never stored
    // Deleted and cleared so that later tests do not meet a dangling global.
    delete Settings;
    Settings = nullptr;
  }
};

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
