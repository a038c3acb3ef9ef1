// The main window: layout, Open, About and the default error handler.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <memory>

#include "app/common/Texts.h"
#include "app/qt/ErrorBox.h"
#include "app/qt/ListView.h"
#include "app/qt/Placement.h"
#include "app/qt/uMain.h"
#include "tests/app/qt/WindowFixture.h"
#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

using kestrove::testing::BuildPe;
using kestrove::testing::PeModule;
using kestrove::testing::TempDir;
using kestrove::testing::WriteBytes;

class WindowTest : public QObject, private WindowFixture {
  Q_OBJECT

 private:
  static long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
  }

 private slots:
  void init() { SetUp(); }
  void cleanup() { TearDown(); }

  void layoutHasTheNamedComponentsInOrder() {
    QCOMPARE(window_->objectName(), QStringLiteral("Kestrove"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Kestrove"));
    QCOMPARE(window_->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(window_->font().pixelSize(), 10);
    QCOMPARE(window_->pos(), QPoint(240, 170));
    QCOMPARE(window_->size(), QSize(574, 367));
    QVERIFY(!window_->windowIcon().isNull());

    QStringList names;
    for (QAction* a : window_->ToolBar->actions()) {
      QWidget* w = window_->ToolBar->widgetForAction(a);
      names << (w != nullptr && !w->objectName().isEmpty() ? w->objectName() : a->objectName());
    }
    QCOMPARE(names, (QStringList{"ToolButton1", "tbOpen", "ToolButton3", "tbSave", "ToolButton5",
                                 "tbAbout"}));
    QCOMPARE(window_->tbSettings->parentWidget(), window_->ToolBar);
    QCOMPARE(window_->tbOpen->text(), QStringLiteral("&Open"));
    QCOMPARE(window_->tbSave->text(), QStringLiteral("&Save"));
    QCOMPARE(window_->tbAbout->text(), QStringLiteral("&About"));
    QCOMPARE(window_->tbSettings->text(), QStringLiteral("&Settings"));
    QCOMPARE(window_->tbOpen->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(window_->tbSave->width(), 49);
    QCOMPARE(window_->ToolBar->height(), 49);
    QVERIFY(!window_->ToolBar->isMovable());
    for (QToolButton* b : {window_->tbOpen, window_->tbSave, window_->tbAbout}) {
      QVERIFY(!b->icon().isNull());
      QVERIFY(b->isEnabled());
    }
    QCOMPARE(window_->findChild<QObject*>("ImageList"), window_->ImageList);
    for (int i = 0; i < 4; ++i) QVERIFY(!window_->ImageList->Image(i).isNull());

    QCOMPARE(window_->findChild<QTableView*>("ListView"), window_->ListView);
    QHeaderView* header = window_->ListView->horizontalHeader();
    QCOMPARE(window_->ListView->model()->columnCount(), 2);
    QCOMPARE(window_->ListView->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("Name:"));
    QCOMPARE(window_->ListView->model()->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("Ordinal:"));
    QCOMPARE(header->sectionSize(0), 263);
    QCOMPARE(header->sectionSize(1), 188);
    QVERIFY(!header->sectionsClickable());
    QVERIFY(!window_->ListView->isSortingEnabled());
    QCOMPARE(window_->ListView->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(window_->ListView->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QVERIFY(!window_->ListView->showGrid());

    QCOMPARE(window_->findChild<QMenu*>("PopupMenu"), window_->PopupMenu);
    QStringList items;
    for (QAction* a : window_->PopupMenu->actions()) {
      items << a->objectName() + "=" + (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    QCOMPARE(items, (QStringList{"menuCopy=Copy", "N1=-", "menuFont=Font..."}));
    QCOMPARE(window_->ListView->contextMenuPolicy(), Qt::CustomContextMenu);
  }

  void settingsButtonIsHiddenAndUnreachable() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(!window_->tbSettings->isVisible());
    QVERIFY(window_->tbSettings->isEnabled());
    QVERIFY(window_->tbSettings->shortcut().isEmpty());
    // It takes no room: About is the last thing on the bar.
    const int aboutRight = window_->tbAbout->geometry().right();
    for (QWidget* w : window_->ToolBar->findChildren<QWidget*>()) {
      if (w->isVisible() && w != window_->tbAbout && w->parentWidget() == window_->ToolBar) {
        QVERIFY2(w->geometry().left() < aboutRight, qPrintable(w->objectName()));
      }
    }
  }

  void accessKeysClickTheVisibleButtons() {
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::AltModifier);
    QTRY_COMPARE(dialogs_.opens, 1);
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::AltModifier);  // Save, never Settings
    QTRY_COMPARE(dialogs_.saves, 1);
    QTest::keyClick(window_.get(), Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(dialogs_.boxes.size(), 1);
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Information"));
  }

  void openListsNamesNumberedFromOne() {
    const QString path = Module("three.dll", {"Zulu", "Alpha", "Zulu"});
    int rowsWhileDialogShowed = -1;
    Open(QString());  // first a cancelled Open at start: empty list
    QCOMPARE(Rows(0), QStringList());
    dialogs_.whileOpenShows = [&] {
      rowsWhileDialogShowed = window_->ListView->model()->rowCount();
    };
    Open(path);
    QCOMPARE(dialogs_.openFilter,
             QStringLiteral("All supported files (*.dll,*.exe,*.ocx,*.vdx,*.bpl)|"
                            "*.dll;*.exe;*.ocx;*.vdx;*.bpl|All files (*.*)|*.*"));
    QCOMPARE(Rows(0), (QStringList{"Zulu", "Alpha", "Zulu"}));
    QCOMPARE(Rows(1), (QStringList{"1", "2", "3"}));
    QCOMPARE(window_->ListView->model()->index(0, 1).data(Qt::TextAlignmentRole).toInt(),
             static_cast<int>(Qt::AlignCenter));
    QVERIFY(dialogs_.boxes.isEmpty());

    // The list is cleared before the dialog shows; a cancel lists the
    // module read last again.
    Open(std::nullopt);
    QCOMPARE(rowsWhileDialogShowed, 0);
    QCOMPARE(Rows(0), (QStringList{"Zulu", "Alpha", "Zulu"}));
  }

  void openingAFirstCancelLeavesTheListEmpty() {
    Open(std::nullopt);
    QCOMPARE(window_->ListView->model()->rowCount(), 0);
    QCOMPARE(ExportNames.Count(), 0u);
  }

  // No message box, but the empty list says why, drawn where its rows
  // would be and given to screen readers as its description; a list that
  // was never read, or that has names, says nothing.
  void unusableFilesGiveAnEmptyListThatSaysWhy() {
    auto* list = static_cast<TListView*>(window_->ListView);
    const auto description = [&] {
      return QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description);
    };
    window_->resize(400, 300);
    const QImage blank = list->viewport()->grab().toImage();
    Open(std::nullopt);
    QCOMPARE(list->EmptyText(), QString());
    const QString module = Module("m.dll", {"One"});
    WriteBytes(dir_->File("notes.txt"), std::vector<std::uint8_t>(100, 'x'));
    const std::pair<QString, QString> cases[] = {
        {Path("notes.txt"), "Not a PE/COFF module"},
        {Path("missing.dll"), "Cannot open: No such file or directory"},
        {Module("none.dll", {}), "No named exports (1 by ordinal only)"},
    };
    for (const auto& [path, why] : cases) {
      Open(module);
      QCOMPARE(Rows(0).size(), 1);
      QCOMPARE(list->EmptyText(), QString());
      QCOMPARE(description(), QString());
      Open(path);
      QCOMPARE(Rows(0), QStringList());
      QCOMPARE(list->EmptyText(), why);
      QCOMPARE(description(), why);
      QVERIFY2(list->viewport()->grab().toImage() != blank, "the line is not drawn");
      Open(std::nullopt);  // lists the same nothing again, and says so again
      QCOMPARE(list->EmptyText(), why);
    }
    QVERIFY(dialogs_.boxes.isEmpty());
  }

  // A module whose names run past the end of the file lists the names read
  // before the damage, without a message, as for any damaged table.
  void aModuleCutShortListsTheNamesReadBeforeTheDamage() {
    PeModule m;
    m.names = {"Alpha", "Beta", "Gamma"};
    m.namesLast = true;
    kestrove::testing::PeBytes pe = BuildPe(m);
    pe.bytes.resize(pe.layout.nameTable + 4 * 3 + 11);  // "Gamma" is gone
    const std::string path = dir_->File("cut.dll");
    WriteBytes(path, pe.bytes);
    Open(QString::fromStdString(path));
    QCOMPARE(Rows(0), (QStringList{"Alpha", "Beta"}));
    QVERIFY(dialogs_.boxes.isEmpty());
  }

  void editsAreDroppedByTheNextOpen() {
    const QString path = Module("m.dll", {"Original", "Second"});
    Open(path);
    auto* model = window_->ListView->model();
    QVERIFY(model->setData(model->index(0, 0), QStringLiteral("Typed over")));
    QVERIFY(!model->setData(model->index(0, 1), QStringLiteral("99")));
    QCOMPARE(Rows(0), (QStringList{"Typed over", "Second"}));
    QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
    Open(path);
    QCOMPARE(Rows(0), (QStringList{"Original", "Second"}));
  }

  // After an Open the list has the focus on its first row with none
  // selected: the first Down selects that first name, the next moves on;
  // and the row with the focus shows it, whole, while the list has it.
  void theKeyboardStartsAtTheFirstNameAndTheFocusedRowShows() {
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    auto* view = window_->ListView;
    view->setFocus(Qt::TabFocusReason);
    Open(Module("m.dll", {"First", "Second", "Third"}));
    view->clearFocus();
    view->setFocus(Qt::TabFocusReason);  // the dialog gave it back, as a person sees it
    QVERIFY(!view->selectionModel()->hasSelection());
    const QImage focused = view->viewport()->grab().toImage();
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(view->selectionModel()->selectedRows().value(0).row(), 0);
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(view->selectionModel()->selectedRows().value(0).row(), 1);

    view->selectionModel()->clearSelection();
    view->setCurrentIndex(view->model()->index(0, 0));
    view->selectionModel()->clearSelection();
    window_->tbOpen->setFocus();  // any other widget: the list loses the focus
    QVERIFY(!view->hasFocus());
    const QImage unfocused = view->viewport()->grab().toImage();
    QVERIFY2(focused != unfocused, "nothing shows which row has the focus");
  }

  // F2 on a row edits its name even from the second column, and the
  // selection is drawn only while the list has the focus.
  void theListEditsNamesInPlaceAndHidesAnInactiveSelection() {
    Open(Module("m.dll", {"First", "Second"}));
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    auto* view = window_->ListView;
    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, 1));
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->text(), QStringLiteral("Second"));
    editor->setText(QStringLiteral("Renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(Rows(0), (QStringList{"First", "Renamed"}));  // committed when events run
    QCOMPARE(Rows(1), (QStringList{"1", "2"}));

    const QPalette p = view->palette();
    QCOMPARE(p.color(QPalette::Inactive, QPalette::Highlight),
             p.color(QPalette::Inactive, QPalette::Base));
    QVERIFY(p.color(QPalette::Active, QPalette::Highlight) !=
            p.color(QPalette::Active, QPalette::Base));
  }

  // Names are shown as the shared rule says, and Copy puts exactly what is
  // shown on the clipboard; Save writes the bytes as stored.
  void namesAreShownAndCopiedLosslessly() {
    const QString path = Module("m.dll", {"plain", "", "caf\xC3\xA9", "caf\xE9", "Hi\xE9\xFF\x81"});
    Open(path);
    const QStringList shown = {"plain", "", QString::fromUtf8("caf\xC3\xA9"),
                               QString::fromUtf8("caf\xC3\xA9"),
                               QString::fromUtf8("Hi\xC3\xA9\xC3\xBF\xC2\x81")};
    QCOMPARE(Rows(0), shown);
    QCOMPARE(Rows(1), (QStringList{"1", "2", "3", "4", "5"}));
    window_->ListView->setCurrentIndex(window_->ListView->model()->index(4, 0));
    window_->menuCopy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), shown[4]);
  }

  void rangeErrorShowsItsBoxAndKeepsTheNames() {
    PeModule m;
    m.names = {"N"};
    m.sharedNameCount = 1'048'577;
    const std::string path = dir_->File("huge.dll");
    WriteBytes(path, BuildPe(m).bytes);
    Open(QString::fromStdString(path));
    QCOMPARE(dialogs_.boxes.size(), 1);
    QCOMPARE(dialogs_.boxes[0].kind, QStringLiteral("error"));
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Kestrove"));
    QCOMPARE(dialogs_.boxes[0].text, QStringLiteral("Range check error."));
    QCOMPARE(window_->ListView->model()->rowCount(), 0);
    QCOMPARE(ExportNames.Count(), 1'048'576u);
    auto* list = static_cast<TListView*>(window_->ListView);
    QCOMPARE(list->EmptyText(), QStringLiteral("Not listed: more than 1,048,576 names"));

    Open(std::nullopt);
    QCOMPARE(list->EmptyText(), QString());
    const auto* model = window_->ListView->model();
    QCOMPARE(model->rowCount(), 1'048'576);
    QCOMPARE(model->index(1'048'575, 1).data().toString(), QStringLiteral("1048576"));
  }

  void aboutShowsFourLinesAndChangesNothing() {
    const QString path = Module("m.dll", {"Kept"});
    Open(path);
    window_->tbAbout->click();
    QCOMPARE(dialogs_.boxes.size(), 1);
    QCOMPARE(dialogs_.boxes[0].kind, QStringLiteral("information"));
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Information"));
    const QStringList lines = dialogs_.boxes[0].text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[1], QStringLiteral("Kestrove v 1.5"));
    QCOMPARE(Rows(0), QStringList{"Kept"});
  }

  // The full-stop rule itself is tested with the shared rules; here, that
  // the default handler applies it and titles the box.
  void defaultHandlerShowsTheMessageWithItsFullStop() {
    for (const char* message : {"Range check error", "a-", "caf\xC3\xA9"}) {
      dialogs_.boxes.clear();
      Guarded([&] { throw std::runtime_error(message); });
      QCOMPARE(dialogs_.boxes.size(), 1);
      QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Kestrove"));
      QCOMPARE(dialogs_.boxes[0].text,
               QString::fromStdString(kestrove::common::WithFullStop(message)));
    }
  }

  // Opening a module again and again leaks nothing: what the resident size
  // grows over the last 500 Opens is small beside what it grew over the
  // 480 before, when caches and the allocator settled. A leak grows both
  // alike. (Under AddressSanitizer its quarantine grows the resident size on
  // purpose; LeakSanitizer checks there instead.)
  void openingAThousandTimesKeepsMemoryFlat() {
    std::vector<std::string> names = kestrove::testing::BenchmarkNames(20'000);
    const QString path = Module("m.dll", names);
    const QString other = Module("n.dll", {"Other"});
    [[maybe_unused]] long at[3] = {};  // resident KiB after Open 20, 500 and 1000
    for (int i = 0; i <= 1000; ++i) {
      Open(i % 2 == 0 ? path : other);
      if (i == 20) at[0] = ResidentKiB();
      if (i == 500) at[1] = ResidentKiB();
      if (i == 1000) at[2] = ResidentKiB();
    }
    QCOMPARE(window_->ListView->model()->rowCount(), 20'000);
    QVERIFY(dialogs_.boxes.isEmpty());
#if !defined(__SANITIZE_ADDRESS__)
    const long first = at[1] - at[0];
    const long second = at[2] - at[1];
    QVERIFY2(second <= first / 2 + 1024,
             qPrintable(QStringLiteral("grew by %1 KiB, then by %2 KiB").arg(first).arg(second)));
#endif
  }

  // The keys of a report list: Ctrl+C copies the row's name whichever cell
  // has the focus, Home and End go to the first and last row, and the Menu
  // key and Shift+F10 open the list's menu.
  void theListAnswersTheKeysOfAReportList() {
    Open(Module("m.dll", {"First", "Second", "Third"}));
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    auto* view = window_->ListView;
    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, 1));  // the number's cell
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Second"));
    QTest::keyClick(view, Qt::Key_End);
    QCOMPARE(view->currentIndex().row(), 2);
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(view->currentIndex().row(), 0);
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
      QTest::keyClick(view, key, modifiers);
      QTRY_VERIFY(window_->PopupMenu->isVisible());
      QVERIFY(window_->menuCopy->isEnabled());
      window_->PopupMenu->close();
    }
    QVERIFY(dialogs_.boxes.isEmpty());
  }

  // A window so narrow that About sits in the tool bar's overflow still
  // answers its access key.
  void accessKeysWorkAtAnyWidth() {
    window_->show();
    window_->resize(90, 300);
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTRY_VERIFY(!window_->tbAbout->isVisible());
    QTest::keyClick(window_.get(), Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(dialogs_.boxes.size(), 1);
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Information"));
  }

  // Typing a name's beginning at normal speed selects the first row from
  // the current one whose name starts with it, whatever the case; on a
  // million names the search is the names' own, not the model's.
  void typeAheadFindsTheRowOfTheWholePrefix() {
    PeModule m;
    m.names = kestrove::testing::BenchmarkNames(1'048'576);
    const std::string path = dir_->File("million.dll");
    WriteBytes(path, BuildPe(m).bytes);
    Open(QString::fromStdString(path));
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    auto* view = window_->ListView;
    view->setFocus();
    QTest::keyClicks(view, QStringLiteral("kestrove_exportedname_0987654"));
    QCOMPARE(view->currentIndex().row(), 987'654);
  }

  void typeAheadCyclesAndWrapsAndSeesEdits() {
    Open(Module("m.dll", {"apple", "Banana", "avocado", "caf\xE9", "apricot"}));
    auto* view = window_->ListView;
    view->model()->setData(view->model()->index(1, 0), QStringLiteral("Zucchini"));
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    for (const int row : {0, 2, 4, 0}) {  // the same letter again: the next such row, wrapping
      view->keyboardSearch(QStringLiteral("a"));
      QCOMPARE(view->currentIndex().row(), row);
    }
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    for (const auto& [letter, row] : {std::pair{"a", 2}, std::pair{"p", 4}, std::pair{"r", 4}}) {
      view->keyboardSearch(QString::fromLatin1(letter));  // "apr", from the current row on
      QCOMPARE(view->currentIndex().row(), row);
    }
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    view->keyboardSearch(QStringLiteral("z"));  // the edited caption
    QCOMPARE(view->currentIndex().row(), 1);
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    view->keyboardSearch(QString::fromUtf8("CAF\xC3\xA9"));  // as shown, through Windows-1252
    QCOMPARE(view->currentIndex().row(), 3);
  }

  // A name too long for its column shows whole as the row's tool tip.
  void aLongNameShowsWholeAsItsToolTip() {
    const std::string longName(200, 'L');
    Open(Module("m.dll", {"Short", longName}));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto* view = window_->ListView;
    for (int row : {0, 1}) {
      const QRect cell = view->visualRect(view->model()->index(row, 0));
      QHelpEvent help(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
      QApplication::sendEvent(view->viewport(), &help);
      if (row == 0) {
        QVERIFY(!QToolTip::isVisible());
      } else {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString::fromStdString(longName));
      }
    }
    QToolTip::hideText();
  }

  // The glyphs are drawn for the pixel ratio: 32 pixels wide at 200 %.
  void theGlyphsAreSharpAtEveryScale() {
    for (int i = 0; i < 4; ++i) {
      const QIcon icon = window_->ImageList->Image(i);
      for (const qreal ratio : {1.0, 1.25, 2.0, 3.0}) {
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), ratio);
        QCOMPARE(pixmap.width(), qRound(16 * ratio));
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
      }
    }
  }

  void resizingResizesTheListAndKeepsTheToolBarHeight() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->resize(800, 600);
    QTRY_COMPARE(window_->ListView->width(), 800);
    QCOMPARE(window_->ToolBar->height(), 49);
    QCOMPARE(window_->ListView->height(), 600 - 49);
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
