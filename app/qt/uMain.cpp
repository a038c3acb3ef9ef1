#include "app/qt/uMain.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QSvgRenderer>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "app/common/DesignedLayout.h"
#include "app/common/EmptyList.h"
#include "app/common/FileFilters.h"
#include "app/common/FileNames.h"
#include "app/common/ListFont.h"
#include "app/common/NameColumns.h"
#include "app/common/NameListFile.h"
#include "app/common/Texts.h"
#include "app/qt/Dialogs.h"
#include "app/qt/ErrorBox.h"
#include "app/qt/ListView.h"
#include "app/qt/Placement.h"
#include "app/qt/uSettings.h"
#include "platform/ProfileFile.h"

kestrove::TNameList ExportNames;
TKestrove* Kestrove = nullptr;

namespace {

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Paths go to the system in its own encoding of file names.
std::string FileName(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

void SaveNameList(const QString& fileName, const kestrove::TNameList& names) {
  kestrove::common::SaveNameList(
      FileName(fileName), names,
      {[&](const std::string&) {
         return Utf8(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()));
       },
       [](const std::string& reason) { return Utf8(QString::fromLocal8Bit(reason)); }});
}

// ---------------------------------------------------------------------------

static void InitResources() { Q_INIT_RESOURCE(kestrove); }

TImageList::TImageList(QObject* parent) : QObject(parent) {
  InitResources();  // the glyphs live in a static library's resources
  setObjectName(QStringLiteral("ImageList"));
  // 16 x 16 at every scale: drawn from the SVG for each pixel ratio, so the
  // glyphs stay sharp at 125 %, 150 %, 200 % and more; the hand-made PNG
  // where one logical pixel is one pixel.
  for (const char* name : {"open", "save", "about", "settings"}) {
    QIcon icon(QStringLiteral(":/glyphs/%1.png").arg(QLatin1String(name)));
    QSvgRenderer svg(QStringLiteral(":/glyphs/%1.svg").arg(QLatin1String(name)));
    for (const qreal ratio : {1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0}) {
      const int side = qRound(16 * ratio);
      QPixmap pixmap(side, side);
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      svg.render(&painter);
      painter.end();
      pixmap.setDevicePixelRatio(ratio);
      icon.addPixmap(pixmap);
    }
    images_.append(icon);
  }
}

QIcon TImageList::Image(int index) const { return images_.value(index); }

QString SettingsFileName(const QString& executablePath) {
  return Text(kestrove::common::SettingsFileName(Utf8(executablePath)));
}

// ---------------------------------------------------------------------------

TKestrove::TKestrove(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Kestrove"));
  setWindowTitle(QStringLiteral("Kestrove"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/kestrove-32.png")));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(10);
  setFont(font);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  constexpr kestrove::common::Rect designed = kestrove::common::kMainWindowRect;
  KeepDesignedOuterRect(this, QRect(designed.left, designed.top, designed.width, designed.height));

  const QString bareName = SettingsFileName(QCoreApplication::applicationFilePath());
  settingsPath = QFile::decodeName(kestrove::platform::ProfileLocation(FileName(bareName)).c_str());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ImageList = new TImageList(this);
  layout->addWidget(CreateToolBar());
  layout->addWidget(CreateListView(), 1);
  CreatePopupMenu();
  setTabOrder(ToolBar, ListView);
  ListView->setFocus();
}

// The tool bar: ToolButton1, tbOpen, ToolButton3, tbSave, ToolButton5,
// tbAbout, and tbSettings, which is not shown.
QToolBar* TKestrove::CreateToolBar() {
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setMovable(false);
  ToolBar->setFloatable(false);
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  ToolBar->setIconSize(QSize(16, 16));
  ToolBar->setFixedHeight(49);
  ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);

  ToolButton1 = AddSeparator("ToolButton1");
  tbOpen = AddButton("tbOpen", QStringLiteral("&Open"), 0, 0);
  ToolButton3 = AddSeparator("ToolButton3");
  tbSave = AddButton("tbSave", QStringLiteral("&Save"), 1, 49);
  ToolButton5 = AddSeparator("ToolButton5");
  tbAbout = AddButton("tbAbout", QStringLiteral("&About"), 2, 49);
  tbSettings = AddButton("tbSettings", QStringLiteral("&Settings"), 3, 49, false);
  // The button a narrow window shows for the buttons that do not fit: a
  // screen reader names it as a sighted user reads its tool tip.
  if (auto* more = ToolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
    more->setAccessibleName(QStringLiteral("More buttons"));
    more->setToolTip(QStringLiteral("More buttons"));
  }

  connect(tbOpen, &QToolButton::clicked, this, [this] { Guarded([this] { tbOpenClick(); }); });
  connect(tbSave, &QToolButton::clicked, this, [this] { Guarded([this] { tbSaveClick(); }); });
  connect(tbAbout, &QToolButton::clicked, this, [this] { Guarded([this] { tbAboutClick(); }); });
  connect(tbSettings, &QToolButton::clicked, this,
          [this] { Guarded([this] { tbSettingsClick(); }); });
  return ToolBar;
}

// The list of names in report style, its selection shown only while it has
// the focus.
QTableView* TKestrove::CreateListView() {
  ListModel = new TNameModel(this);
  auto* listView = new TListView(this);
  ListView = listView;
  ListView->setObjectName(QStringLiteral("ListView"));
  ListView->setAccessibleName(QStringLiteral("Exported names"));
  ListView->setModel(ListModel);
  ListView->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  ListView->setSortingEnabled(false);
  for (std::size_t column = 0; column < kestrove::common::kNameColumns.size(); ++column) {
    ListView->setColumnWidth(static_cast<int>(column),
                             kestrove::common::kNameColumns[column].width);
  }
  // The selection is not shown while the list has no focus.
  QPalette palette = ListView->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Inactive, QPalette::Base));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Inactive, QPalette::Text));
  ListView->setPalette(palette);
  ListView->setContextMenuPolicy(Qt::CustomContextMenu);
  // Ctrl+C copies what Copy copies; the Menu key and Shift+F10 open the menu.
  listView->onCopy = [this] { Guarded([this] { menuCopyClick(); }); };
  listView->onMenu = [this](const QPoint& global) { PopupMenu->popup(global); };
  return ListView;
}

// The list's menu: Copy, N1, Font...; opened by the mouse, the Menu key and
// Shift+F10.
void TKestrove::CreatePopupMenu() {
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  menuCopy = PopupMenu->addAction(QStringLiteral("Copy"));
  menuCopy->setObjectName(QStringLiteral("menuCopy"));
  N1 = PopupMenu->addSeparator();
  N1->setObjectName(QStringLiteral("N1"));
  menuFont = PopupMenu->addAction(QStringLiteral("Font..."));
  menuFont->setObjectName(QStringLiteral("menuFont"));
  connect(PopupMenu, &QMenu::aboutToShow, this, [this] { Guarded([this] { PopupMenuPopup(); }); });
  connect(menuCopy, &QAction::triggered, this, [this] { Guarded([this] { menuCopyClick(); }); });
  connect(menuFont, &QAction::triggered, this, [this] { Guarded([this] { menuFontClick(); }); });
  connect(ListView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu->popup(ListView->viewport()->mapToGlobal(at)); });
}

QToolButton* TKestrove::AddButton(const char* name, const QString& caption, int glyph, int width,
                                  bool visible) {
  auto* button = new QToolButton(ToolBar);
  button->setObjectName(QLatin1String(name));
  button->setText(caption);  // the "&" marks the access key
  button->setIcon(ImageList->Image(glyph));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedHeight(35);
  if (width > 0) {
    button->setFixedWidth(width);
  } else {
    button->setMinimumWidth(0);  // sized to its caption
  }
  // The access key belongs to the window, not to the button, so that it
  // works also while a narrow window has the button in the bar's overflow.
  const QKeySequence accessKey = QKeySequence::mnemonic(caption);
  button->setShortcut(QKeySequence());
  if (visible) {
    ToolBar->addWidget(button);
    auto* shortcut = new QShortcut(accessKey, this);
    connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
  } else {
    // Stays off the bar's layout, so it takes no room, and has no access
    // key, so nothing reaches it; it is still enabled like every button. A
    // hidden window of the bar's, it is no part of what a screen reader is
    // shown either, so nothing can press it there.
    button->setWindowFlag(Qt::Window);
    button->hide();
  }
  return button;
}

QAction* TKestrove::AddSeparator(const char* name) {
  QAction* separator = ToolBar->addSeparator();
  separator->setObjectName(QLatin1String(name));
  if (QWidget* w = ToolBar->widgetForAction(separator)) {
    w->setObjectName(QLatin1String(name));
    w->setFixedWidth(8);
  }
  return separator;
}

// ---------------------------------------------------------------------------
// Commands

void TKestrove::tbOpenClick() {
  ListModel->Clear();
  auto* list = static_cast<TListView*>(ListView);
  list->SetEmptyText({});
  QString fileName;
  if (Dialogs().OpenFile(this, Text(FilterText(kestrove::common::kOpenFilters)), fileName)) {
    std::string why;
    try {
      kestrove::common::ReadForList(FileName(fileName), ExportNames, CompleteReading, why);
    } catch (...) {
      emptyText_ = Text(why);
      list->SetEmptyText(emptyText_);
      throw;
    }
    emptyText_ = Text(why);
  }
  // A cancelled dialog lists the names read last again, and says again why
  // there are none.
  ListModel->Assign(ExportNames);
  list->SetEmptyText(ExportNames.Count() == 0 ? emptyText_ : QString());
}

void TKestrove::tbSaveClick() {
  QString fileName;
  int filterIndex = 1;
  if (!Dialogs().SaveFile(this, Text(FilterText(kestrove::common::kSaveFilters)), fileName,
                          filterIndex)) {
    return;
  }
  SaveNameList(Text(kestrove::common::SavedFileName(Utf8(fileName), filterIndex)), ExportNames);
}

void TKestrove::tbAboutClick() {
  Dialogs().Information(this, Text(kestrove::common::kInformationTitle),
                        Text(kestrove::common::AboutText()));
}

void TKestrove::tbSettingsClick() {
  if (Settings != nullptr) Settings->exec();
}

void TKestrove::PopupMenuPopup() {
  menuCopy->setEnabled(ListView->selectionModel()->hasSelection());
}

void TKestrove::menuCopyClick() {
  const QModelIndexList rows = ListView->selectionModel()->selectedRows(0);
  if (rows.isEmpty()) return;
  const QString caption = ListModel->Caption(rows.constFirst().row());
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) throw std::runtime_error("Cannot open clipboard");
  clipboard->setText(caption);
  if (clipboard->text() != caption) throw std::runtime_error("Cannot open clipboard");
}

void TKestrove::menuFontClick() {
  QFont font = ListView->font();
  QColor colour = ListView->palette().color(QPalette::Active, QPalette::Text);
  if (!Dialogs().ChooseFont(this, font, colour)) return;
  ListView->setFont(font);
  // The colour is the list's for this run; it is not remembered.
  QPalette palette = ListView->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Text, colour);
    palette.setColor(
        group, QPalette::HighlightedText,
        group == QPalette::Inactive ? colour : palette.color(group, QPalette::HighlightedText));
  }
  ListView->setPalette(palette);
}

// ---------------------------------------------------------------------------
// The remembered list font

kestrove::platform::ProfileFile TKestrove::SettingsFile() const {
  return {FileName(settingsPath), Utf8(QFileInfo(settingsPath).fileName())};
}

void TKestrove::FormShow() {
  const kestrove::platform::ProfileFile ini = SettingsFile();
  const std::string section(kestrove::common::kSettingsSection);
  const kestrove::common::ListFont stored =
      kestrove::common::ReadListFont([&](std::string_view key, std::string_view fallback) {
        return ini.ReadString(section, std::string(key), std::string(fallback));
      });
  QFont font = ListView->font();
  font.setFamily(Text(stored.face));
  // A face name that is not UTF-8 (a file written in an ANSI code page) is
  // written back as it was read while the user keeps that face.
  faceRead_ = stored.face;
  familyRead_ = font.family();
  if (stored.size.pixels) {
    font.setPixelSize(stored.size.value);
  } else {
    font.setPointSize(stored.size.value);
  }
  font.setBold(stored.bold);
  font.setItalic(stored.italic);
  font.setUnderline(false);
  font.setStrikeOut(false);
  ListView->setFont(font);
}

void TKestrove::FormClose() {
  const QFont font = ListView->font();
  kestrove::common::ListFont stored;
  stored.face = font.family() == familyRead_ ? faceRead_ : Utf8(font.family());
  // A font chosen by pixels keeps its height.
  stored.size = font.pointSize() > 0 ? kestrove::common::FontSize{false, font.pointSize()}
                                     : kestrove::common::FontSize{true, font.pixelSize()};
  stored.bold = font.bold();
  stored.italic = font.italic();
  kestrove::platform::ProfileFile ini = SettingsFile();
  const std::string section(kestrove::common::kSettingsSection);
  kestrove::common::WriteListFont(stored, [&](std::string_view key, const std::string& value) {
    ini.WriteString(section, std::string(key), value);
  });
}

void TKestrove::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous() || shown_) return;
  shown_ = true;
  Guarded([this] { FormShow(); });
}

void TKestrove::closeEvent(QCloseEvent* event) {
  // A settings file that cannot be written keeps the window open once, with
  // its message, so that the user can mend it and close again; when the
  // next close fails too, the window closes anyway: only the font goes
  // unremembered, and a window that never closes loses more.
  if (Guarded([this] { FormClose(); }) || closeRefused_) {
    event->accept();
  } else {
    closeRefused_ = true;
    event->ignore();
  }
}
