// The window's commands through the real dialogs, answered as a person
// would: the dialog is found once it shows, the file type is picked in its
// combo box, the name typed into its name field, and the dialog accepted.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/qt/ListView.h"
#include "app/qt/uApplication.h"
#include "tests/app/qt/WindowFixture.h"

using kestrove::testing::BuildPe;
using kestrove::testing::PeModule;
using kestrove::testing::ReadWholeFile;
using kestrove::testing::TempDir;
using kestrove::testing::WriteBytes;

namespace {

// Where the toolkit would keep its settings; set before the application
// object exists, as a user's environment is.
std::unique_ptr<TempDir> gConfig;

// Runs `steps` on the modal dialog of type T as soon as it shows. A dialog
// still open `kPatience` after the start (a step failed, or never closed
// it) is rejected, so that a failing test can never hang.
template <class T>
class WhenShown : public QObject {
 public:
  static constexpr int kPatience = 15'000;

  explicit WhenShown(std::function<void(T*)> steps) : steps_(std::move(steps)) {
    poll_.setInterval(10);
    connect(&poll_, &QTimer::timeout, this, [this] {
      auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible() || dialog->windowHandle() == nullptr ||
          !dialog->windowHandle()->isExposed()) {
        return;
      }
      poll_.stop();
      steps_(dialog);
      ran = true;
    });
    poll_.start();
    QTimer::singleShot(kPatience, this, [this] {
      poll_.stop();
      while (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        timedOut = true;
        open->reject();
      }
    });
  }

  bool ran = false;
  bool timedOut = false;

 private:
  std::function<void(T*)> steps_;
  QTimer poll_;
};

QComboBox* FileTypes(QFileDialog* dialog) {
  return dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

QLineEdit* FileName(QFileDialog* dialog) {
  return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void Accept(QDialog* dialog) {
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  QVERIFY(buttons != nullptr);
  for (QAbstractButton* b : buttons->buttons()) {
    const auto role = buttons->buttonRole(b);
    if (role == QDialogButtonBox::AcceptRole) {
      QTest::mouseClick(b, Qt::LeftButton);
      return;
    }
  }
  QFAIL("the dialog has no accept button");
}

// The names the file dialog's list shows for the folder it is in.
QStringList Listed(QFileDialog* dialog) {
  auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
  QStringList names;
  if (list == nullptr) return names;
  const QAbstractItemModel* model = list->model();
  for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
    names << model->index(r, 0, list->rootIndex()).data().toString();
  }
  return names;
}

}  // namespace

class DialogsTest : public QObject, private WindowFixture {
  Q_OBJECT

 private:
  // Opens `path` through the real open dialog.
  void OpenThroughTheDialog(const QString& path) {
    WhenShown<QFileDialog> script([&](QFileDialog* dialog) {
      QTest::keyClicks(FileName(dialog), path);
      Accept(dialog);
    });
    window_->tbOpen->click();
    QVERIFY(script.ran && !script.timedOut);
  }

  // Types `text` into `field` as a person would: keys for ASCII, and what
  // an input method commits for anything else.
  static void Type(QWidget* field, const QString& text) {
    for (const QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClicks(field, QString(c));
      } else {
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(field, &commit);
      }
    }
  }

  // Saves through the real save dialog: types `typed`, then picks each file
  // type of `types` in turn (0 the first) as a person would.
  void SaveThroughTheDialog(const QString& typed, const QList<int>& types,
                            QStringList* namesSeen = nullptr) {
    WhenShown<QFileDialog> script([&](QFileDialog* dialog) {
      QComboBox* combo = FileTypes(dialog);
      QVERIFY(combo != nullptr && FileName(dialog) != nullptr);
      QCOMPARE(combo->currentIndex(), 0);
      Type(FileName(dialog), typed);
      for (const int type : types) {
        combo->setFocus();
        while (combo->currentIndex() < type) QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > type) QTest::keyClick(combo, Qt::Key_Up);
        if (namesSeen != nullptr) namesSeen->append(FileName(dialog)->text());
      }
      Accept(dialog);
    });
    window_->tbSave->click();
    QVERIFY(script.ran && !script.timedOut);
  }

 private slots:
  void initTestCase() {
    // The offscreen platform says for every dialog what it cannot do.
    static QtMessageHandler test = nullptr;
    test = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
          if (!text.startsWith(QLatin1String("This plugin does not support")))
            test(type, context, text);
        });
  }

  void init() {
    SetUp(false);  // the system's dialogs
    QDir::setCurrent(Path(""));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() { TearDown(); }

  // Nothing of the dialogs' folders and files is stored anywhere.
  void cleanupTestCase() {
    QVERIFY(gConfig->Path().empty() == false);
    QCOMPARE(QDir(QString::fromStdString(gConfig->Path().string()))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
  }

  void openListsTheModuleTypedIntoTheDialog() {
    OpenThroughTheDialog(Module("three.dll", {"Zulu", "Alpha", "Zulu"}));
    QCOMPARE(Rows(), (QStringList{"Zulu", "Alpha", "Zulu"}));
  }

  // A file typed into the dialog that is no module gives an empty list
  // that says so.
  void openOfAFileThatIsNoModuleSaysSoInTheList() {
    WriteBytes(dir_->File("notes.dll"), "not a module");
    OpenThroughTheDialog(Path("notes.dll"));
    QCOMPARE(Rows(), QStringList());
    QCOMPARE(static_cast<TListView*>(window_->ListView)->EmptyText(),
             QStringLiteral("Not a PE/COFF module"));
  }

  // "All files (*.*)" lists every file, those without a dot too, as it does
  // on Windows; the first entry lists modules whatever the case of the name.
  void openShowsWhatEachFileTypeMatches() {
    const QString plain = Module("NOEXTMODULE", {"FromPlain"});
    Module("upper.DLL", {"Upper"});
    WriteBytes(dir_->File("notes.txt"), "text");
    QStringList supported, all;
    WhenShown<QFileDialog> script([&](QFileDialog* dialog) {
      dialog->setDirectory(Path(""));
      QTRY_VERIFY(Listed(dialog).contains(QStringLiteral("upper.DLL")));
      supported = Listed(dialog);
      FileTypes(dialog)->setFocus();
      QTest::keyClick(FileTypes(dialog), Qt::Key_Down);
      QTRY_VERIFY(Listed(dialog).contains(QStringLiteral("NOEXTMODULE")));
      all = Listed(dialog);
      QTest::keyClicks(FileName(dialog), QStringLiteral("NOEXTMODULE"));
      Accept(dialog);
    });
    window_->tbOpen->click();
    QVERIFY(script.ran && !script.timedOut);
    QVERIFY2(!supported.contains(QStringLiteral("NOEXTMODULE")), qPrintable(supported.join(',')));
    QVERIFY(!supported.contains(QStringLiteral("notes.txt")));
    QVERIFY2(all.contains(QStringLiteral("notes.txt")), qPrintable(all.join(',')));
    QCOMPARE(Rows(), QStringList{"FromPlain"});
  }

  // With "All files" the name is used exactly as typed: an unrelated file
  // of the name with ".txt" is never replaced.
  void saveWithAllFilesUsesTheNameAsTyped() {
    OpenThroughTheDialog(Module("m.dll", {"A", "B"}));
    WriteBytes(dir_->File("names.txt"), "precious");
    SaveThroughTheDialog(Path("names.def"), {1});
    QCOMPARE(ReadWholeFile(dir_->File("names.def")), std::string("A\r\nB\r\n"));
    QCOMPARE(ReadWholeFile(dir_->File("names.txt")), std::string("precious"));
  }

  // Picking a file type leaves the typed name alone; the Text file rule
  // replaces its extension only when the file is written.
  void pickingAFileTypeKeepsTheTypedName() {
    OpenThroughTheDialog(Module("m.dll", {"A"}));
    QStringList seen;
    SaveThroughTheDialog(Path("late.csv"), {1, 0}, &seen);
    QCOMPARE(seen, (QStringList{Path("late.csv"), Path("late.csv")}));
    QCOMPARE(ReadWholeFile(dir_->File("late.txt")), std::string("A\r\n"));
    QVERIFY(!QFile::exists(Path("late.csv")));
  }

  // A name of letters beyond ASCII reaches the file system as typed, under
  // either file type: "All files" keeps it whole, "Text file" only changes
  // its extension.
  void aNameBeyondAsciiIsSavedAsTyped() {
    OpenThroughTheDialog(Module("m.dll", {"A"}));
    const std::string name =
        "\xC3\x9C"
        "n"
        "\xC3\xAF"
        "c"
        "\xC3\xB6"
        "d"
        "\xC3\xA9"
        "-\xE6\x97\xA5\xE6\x9C\xAC";
    SaveThroughTheDialog(QString::fromStdString(dir_->File(name + ".def")), {1});
    SaveThroughTheDialog(QString::fromStdString(dir_->File(name + ".csv")), {0});
    QCOMPARE(ReadWholeFile(dir_->File(name + ".def")), std::string("A\r\n"));
    QCOMPARE(ReadWholeFile(dir_->File(name + ".txt")), std::string("A\r\n"));
    QVERIFY(!std::filesystem::exists(dir_->File(name + ".csv")));
  }

  // Accepting the font dialog untouched changes nothing of the list's font,
  // even where the dialog shows it otherwise (a face that is not installed,
  // a style it names in its own way); what the user changes does count.
  void theFontDialogChangesOnlyWhatTheUserChanged_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::newRow("installed face, untouched") << "DejaVu Sans" << 9 << false << false;
    QTest::newRow("face not installed, untouched") << "Tahoma" << 8 << false << false;
    QTest::newRow("italic, untouched") << "DejaVu Sans" << 11 << true << false;
    QTest::newRow("underline ticked") << "Tahoma" << 8 << false << true;
  }

  void theFontDialogChangesOnlyWhatTheUserChanged() {
    QFETCH(QString, family);
    QFETCH(int, points);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFont font(family);
    font.setPointSize(points);
    font.setItalic(italic);
    window_->ListView->setFont(font);
    WhenShown<QFontDialog> script([&](QFontDialog* dialog) {
      if (underline) {
        for (auto* box : dialog->findChildren<QCheckBox*>()) {
          if (box->text().remove(QLatin1Char('&')) == QLatin1String("Underline")) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
          }
        }
      }
      Accept(dialog);
    });
    window_->menuFont->trigger();
    QVERIFY(script.ran && !script.timedOut);
    const QFont now = window_->ListView->font();
    QCOMPARE(now.family(), family);
    QCOMPARE(now.pointSize(), points);
    QCOMPARE(now.bold(), false);
    QCOMPARE(now.italic(), italic);
    QCOMPARE(now.underline(), underline);
    window_->close();
    QCOMPARE(ReadWholeFile(dir_->File("kestrove.ini")),
             "[Settings]\nFont.Name=" + family.toStdString() + "\nFont.Size=" +
                 std::to_string(points) + "\nFont.Style=" + (italic ? ",fsItalic" : "") + "\n");
  }

  // The dialog starts from the list's own style even for a face that is not
  // installed (the default, Tahoma), and the style picked there applies:
  // bold or italic can be taken away again.
  void theFontDialogStartsFromTheListsStyle_data() {
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("pickBold");
    QTest::addColumn<bool>("pickItalic");
    QTest::addColumn<QString>("stored");
    QTest::newRow("bold to regular") << true << false << false << false << "";
    QTest::newRow("italic to regular") << false << true << false << false << "";
    QTest::newRow("bold italic to bold") << true << true << true << false << "fsBold";
    QTest::newRow("regular to italic") << false << false << false << true << ",fsItalic";
  }

  void theFontDialogStartsFromTheListsStyle() {
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, pickBold);
    QFETCH(bool, pickItalic);
    QFETCH(QString, stored);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    font.setBold(bold);
    font.setItalic(italic);
    window_->ListView->setFont(font);
    bool startedRight = false;
    bool picked = false;
    WhenShown<QFontDialog> script([&](QFontDialog* dialog) {
      const QFont current = dialog->currentFont();
      startedRight = current.bold() == bold && current.italic() == italic;
      // In the style list (the one whose entries are the face's styles), the
      // style a person would pick, by its name.
      const QStringList names = pickBold && pickItalic ? QStringList{"Bold Oblique", "Bold Italic"}
                                : pickBold             ? QStringList{"Bold"}
                                : pickItalic           ? QStringList{"Oblique", "Italic"}
                                             : QStringList{"Book", "Regular", "Normal", "Roman"};
      for (auto* list : dialog->findChildren<QListView*>()) {
        const QAbstractItemModel* model = list->model();
        for (int row = 0; model != nullptr && row < model->rowCount() && !picked; ++row) {
          if (names.contains(model->index(row, 0).data().toString())) {
            list->setCurrentIndex(model->index(row, 0));
            picked = true;
          }
        }
      }
      Accept(dialog);
    });
    window_->menuFont->trigger();
    QVERIFY(script.ran && !script.timedOut);
    QVERIFY2(startedRight, "the dialog did not start from the list's style");
    QVERIFY2(picked, "the dialog offered no such style");
    const QFont now = window_->ListView->font();
    QCOMPARE(now.family(), QStringLiteral("Tahoma"));
    QCOMPARE(now.bold(), pickBold);
    QCOMPARE(now.italic(), pickItalic);
    window_->close();
    QCOMPARE(
        ReadWholeFile(dir_->File("kestrove.ini")),
        "[Settings]\nFont.Name=Tahoma\nFont.Size=8\nFont.Style=" + stored.toStdString() + "\n");
  }

  // The sample shows the colour picked; and the theme's own text colour
  // stays among the choices after another was picked, so that it can be
  // had back.
  void theFontDialogsSampleShowsTheColourAndTheDefaultStaysChoosable() {
    const QColor theme = QGuiApplication::palette().color(QPalette::Active, QPalette::Text);
    QColor sampled;
    WhenShown<QFontDialog> maroon([&](QFontDialog* dialog) {
      auto* colours = dialog->findChild<QComboBox*>(QStringLiteral("colourCombo"));
      QVERIFY(colours != nullptr);
      colours->setFocus();
      while (colours->currentText() != QLatin1String("Maroon")) {
        QTest::keyClick(colours, Qt::Key_Down);
        QVERIFY(colours->currentIndex() < colours->count() - 1 ||
                colours->currentText() == QLatin1String("Maroon"));
      }
      for (auto* group : dialog->findChildren<QGroupBox*>()) {
        if (group->title().remove(QLatin1Char('&')) != QLatin1String("Sample")) continue;
        auto* sample = group->findChild<QLineEdit*>();
        QVERIFY(sample != nullptr);
        sampled = sample->palette().color(QPalette::Active, QPalette::Text);
        // Drawn so, too: some pixel of the sample is maroon.
        const QImage shot = sample->grab().toImage();
        bool drawn = false;
        for (int y = 0; y < shot.height() && !drawn; ++y) {
          for (int x = 0; x < shot.width() && !drawn; ++x) {
            const QColor c = shot.pixelColor(x, y);
            drawn = c.red() > 100 && c.green() < 40 && c.blue() < 40;
          }
        }
        QVERIFY2(drawn, "the sample is not drawn in the colour");
      }
      Accept(dialog);
    });
    window_->menuFont->trigger();
    QVERIFY(maroon.ran && !maroon.timedOut);
    QCOMPARE(sampled, QColor(128, 0, 0));
    QCOMPARE(window_->ListView->palette().color(QPalette::Active, QPalette::Text),
             QColor(128, 0, 0));

    QStringList offered;
    WhenShown<QFontDialog> back([&](QFontDialog* dialog) {
      auto* colours = dialog->findChild<QComboBox*>(QStringLiteral("colourCombo"));
      QVERIFY(colours != nullptr);
      QCOMPARE(colours->currentText(), QStringLiteral("Maroon"));
      for (int i = 0; i < colours->count(); ++i) offered << colours->itemText(i);
      colours->setFocus();
      while (colours->currentIndex() > 0) QTest::keyClick(colours, Qt::Key_Up);
      Accept(dialog);
    });
    window_->menuFont->trigger();
    QVERIFY(back.ran && !back.timedOut);
    QCOMPARE(offered.value(0), QStringLiteral("Default"));
    QCOMPARE(window_->ListView->palette().color(QPalette::Active, QPalette::Text), theme);
  }

  // The dialog's effects offer a colour, as the system's font dialog does:
  // it colours the list's names for this run and is not remembered.
  void theFontDialogOffersAColourForThisRun() {
    WhenShown<QFontDialog> script([&](QFontDialog* dialog) {
      auto* colours = dialog->findChild<QComboBox*>(QStringLiteral("colourCombo"));
      QVERIFY(colours != nullptr);
      colours->setCurrentIndex(colours->findText(QStringLiteral("Maroon")));
      Accept(dialog);
    });
    window_->menuFont->trigger();
    QVERIFY(script.ran && !script.timedOut);
    QCOMPARE(window_->ListView->palette().color(QPalette::Active, QPalette::Text),
             QColor(128, 0, 0));
    window_->close();
    QCOMPARE(ReadWholeFile(dir_->File("kestrove.ini")),
             std::string("[Settings]\nFont.Name=Tahoma\nFont.Size=8\nFont.Style=\n"));
  }

  // About and the error box are the system's message boxes: titled, worded
  // and answered as a person sees them.
  void aboutAndTheErrorBoxAreRealMessageBoxes() {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* over = nullptr;  // the window the box opens over
    auto read = [&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      over = box->parentWidget();
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    };
    {
      WhenShown<QMessageBox> script(read);
      window_->tbAbout->click();
      QVERIFY(script.ran && !script.timedOut);
    }
    QCOMPARE(title, QStringLiteral("Information"));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(text.split(QLatin1Char('\n')).value(1), QStringLiteral("Kestrove v 1.5"));

    // A save into a folder that does not exist: the real save dialog, then
    // the real error box.
    WhenShown<QMessageBox> box(read);
    SaveThroughTheDialog(Path("missing/names.txt"), {0});
    QVERIFY(box.ran && !box.timedOut);
    QCOMPARE(title, QStringLiteral("Kestrove"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(over, window_.get());
    QCOMPARE(text, QStringLiteral("Cannot create file \"%1\". No such file or directory.")
                       .arg(Path("missing/names.txt")));
  }

  // A settings file that cannot be written at close (a folder in its
  // place): the real error box, the window kept open once; at the next
  // close the box again, and the window closes.
  void aSecondRefusedCloseShowsTheRealBoxAndCloses() {
    std::filesystem::create_directory(dir_->File("kestrove.ini"));
    QStringList texts;
    const auto close = [&] {
      WhenShown<QMessageBox> box([&](QMessageBox* shown) {
        texts << shown->text();
        QTest::mouseClick(shown->button(QMessageBox::Ok), Qt::LeftButton);
      });
      window_->close();
      QVERIFY(box.ran && !box.timedOut);
    };
    close();
    QVERIFY(window_->isVisible());
    close();
    QVERIFY(!window_->isVisible());
    QCOMPARE(texts, QStringList(2, QStringLiteral("Unable to write to kestrove.ini.")));
  }

  // The toolkit's own options on the command line change nothing: the
  // program still starts on the platform the environment names.
  void theToolkitGetsNoArguments() {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(""));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KESTROVE_BIN),
                  {QStringLiteral("-platform"), QStringLiteral("no-such-platform"),
                   QStringLiteral("-qwindowtitle"), QStringLiteral("Hacked")});
    QVERIFY(program.waitForStarted());
    // Honoured, "-platform" ends the program at once.
    QVERIFY2(!program.waitForFinished(3000), program.readAllStandardError().constData());
    program.kill();
    program.waitForFinished();
  }
};

int main(int argc, char* argv[]) {
  gConfig = std::make_unique<TempDir>();
  qputenv("XDG_CONFIG_HOME", gConfig->Path().c_str());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  PrepareToolkit();
  QApplication application(argc, argv);
  DialogsTest test;
  const int status = QTest::qExec(&test, argc, argv);
  gConfig.reset();
  return status;
}

#include "dialogs_test.moc"
