#include "app/qt/Dialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <memory>
#include <utility>

#include "app/common/ListFont.h"

QList<FilterEntry> ParseFilter(const QString& filter) {
  QList<FilterEntry> entries;
  const QStringList parts = filter.split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    entries.append({parts[i], parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)});
  }
  return entries;
}

namespace {
QStringList QtNameFilters(const QList<FilterEntry>& entries);
}  // namespace

int FilterIndex(const QList<FilterEntry>& entries, const QString& selected) {
  const QStringList filters = QtNameFilters(entries);
  for (qsizetype i = 0; i < entries.size(); ++i) {
    if (selected == filters[i] || selected == entries[i].description)
      return static_cast<int>(i) + 1;
  }
  return 1;
}

QFont KeepUntouched(const QFont& original, const QFont& offered, const QFont& chosen) {
  const auto choice = [](const QFont& f) {
    return kestrove::common::FontChoice{f.family().toStdString(),
                                        f.pointSizeF(),
                                        f.bold(),
                                        f.italic(),
                                        f.underline(),
                                        f.strikeOut()};
  };
  const kestrove::common::FontChanges changed =
      kestrove::common::WhatChanged(choice(offered), choice(chosen));
  // Only what changes is set: setting a weight or a size again could
  // change it (a semi-bold face set bold, a pixel size set in points).
  QFont font = original;
  if (changed.face) {
    font.setFamily(chosen.family());
    font.setStyleName(QString());
  }
  if (changed.points) font.setPointSizeF(chosen.pointSizeF());
  if (changed.bold) font.setBold(chosen.bold());
  if (changed.italic) font.setItalic(chosen.italic());
  if (changed.underline) font.setUnderline(chosen.underline());
  if (changed.strikeOut) font.setStrikeOut(chosen.strikeOut());
  return font;
}

namespace {

// A pattern that matches whatever the case of the file's name, as users of
// these files expect: "*.dll" also lists "KERNEL32.DLL".
QString AnyCase(const QString& pattern) {
  QString out;
  for (const QChar c : pattern) {
    if (c.isLetter() && c.toLower() != c.toUpper()) {
      out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    } else {
      out += c;
    }
  }
  return out;
}

// "*.*" matches every name, as it does on Windows, names without a dot
// included; other patterns match whatever the case of the name.
QString QtPattern(const QString& pattern) {
  if (pattern == QLatin1String("*.*")) return QStringLiteral("*");
  return AnyCase(pattern);
}

// Qt's dialogs read the patterns from the last parentheses of each entry;
// with HideNameFilterDetails the user sees only the description.
QStringList QtNameFilters(const QList<FilterEntry>& entries) {
  QStringList filters;
  for (const FilterEntry& e : entries) {
    QStringList patterns;
    for (const QString& p : e.patterns) patterns.append(QtPattern(p));
    filters.append(e.description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')'));
  }
  return filters;
}

// Choosing another file type leaves the typed name as it was: Qt's own
// dialog would put the type's pattern in place of the name's extension.
void KeepTypedName(QFileDialog& dialog) {
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (types == nullptr || name == nullptr) return;
  auto typed = std::make_shared<QString>();
  // The index changes before the dialog reacts to the choice, and the
  // dialog's reaction is connected before this one.
  QObject::connect(types, &QComboBox::currentIndexChanged, name,
                   [name, typed] { *typed = name->text(); });
  QObject::connect(types, &QComboBox::activated, name, [name, typed] {
    if (name->text() != *typed) name->setText(*typed);
  });
}

void Prepare(QFileDialog& dialog, const QList<FilterEntry>& entries) {
  dialog.setNameFilters(QtNameFilters(entries));
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
#ifndef Q_OS_WIN
  // The patterns above are written for Qt's own dialog.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  KeepTypedName(dialog);
#endif
}

}  // namespace

bool TSystemDialogs::OpenFile(QWidget* parent, const QString& filter, QString& fileName) {
  QFileDialog dialog(parent);
  const QList<FilterEntry> entries = ParseFilter(filter);
  Prepare(dialog, entries);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);  // a typed name need not exist
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().constFirst();
  return true;
}

bool TSystemDialogs::SaveFile(QWidget* parent, const QString& filter, QString& fileName,
                              int& filterIndex) {
  QFileDialog dialog(parent);
  const QList<FilterEntry> entries = ParseFilter(filter);
  Prepare(dialog, entries);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().constFirst();
  filterIndex = FilterIndex(entries, dialog.selectedNameFilter());
  return true;
}

namespace {

// The colours a font dialog's effects offer, as the system's font dialog
// names them.
const std::pair<const char*, QRgb> kTextColours[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF}};

QGroupBox* Group(QFontDialog& dialog, QLatin1String title) {
  for (auto* group : dialog.findChildren<QGroupBox*>()) {
    if (group->title().remove(QLatin1Char('&')) == title) return group;
  }
  return nullptr;
}

// Adds "Colour:" to the dialog's effects group, starting at `colour` (which
// the list has first when it is none of the others): "Default", the theme's
// own text colour, which stays among the choices after another was picked,
// then the named ones. The sample shows the colour picked.
QComboBox* AddColourChoice(QFontDialog& dialog, const QColor& colour) {
  QGroupBox* effects = Group(dialog, QLatin1String("Effects"));
  if (effects == nullptr || effects->layout() == nullptr) return nullptr;
  auto* label = new QLabel(QStringLiteral("Co&lour:"), effects);  // Alt+O is OK's
  auto* colours = new QComboBox(effects);
  colours->setObjectName(QStringLiteral("colourCombo"));
  label->setBuddy(colours);
  const auto swatch = [](const QColor& rgb) {
    QPixmap pixmap(12, 12);
    pixmap.fill(rgb);
    return QIcon(pixmap);
  };
  const QColor theme = QGuiApplication::palette().color(QPalette::Active, QPalette::Text);
  colours->addItem(swatch(theme), QStringLiteral("Default"), theme);
  for (const auto& [name, rgb] : kTextColours) {
    colours->addItem(swatch(QColor(rgb)), QLatin1String(name), QColor(rgb));
  }
  int at = colours->findData(colour);
  if (at < 0) {
    colours->insertItem(0, swatch(colour), colour.name(), colour);
    at = 0;
  }
  colours->setCurrentIndex(at);
  effects->layout()->addWidget(label);
  effects->layout()->addWidget(colours);
  if (QGroupBox* sample = Group(dialog, QLatin1String("Sample"))) {
    if (auto* text = sample->findChild<QLineEdit*>()) {
      const auto show = [text, colours] {
        QPalette palette = text->palette();
        const QColor picked = colours->currentData().value<QColor>();
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
          palette.setColor(group, QPalette::Text, picked);
        }
        text->setPalette(palette);
      };
      show();
      QObject::connect(colours, &QComboBox::currentIndexChanged, text, show);
    }
  }
  return colours;
}

// The name `family` gives its plain style of that weight and slant
// ("Book", "Bold", "Oblique", "Bold Italic"...), which the dialog then
// shows selected; faces name them in their own ways. Empty when it has none.
QString PlainStyle(const QString& family, bool bold, bool italic) {
  QString plain;
  for (const QString& style : QFontDatabase::styles(family)) {
    const QFont f = QFontDatabase::font(family, style, 12);
    if (f.weight() != (bold ? QFont::Bold : QFont::Normal)) continue;
    if ((f.style() != QFont::StyleNormal) != italic) continue;
    if (plain.isEmpty() || style.size() < plain.size()) plain = style;  // not "Condensed Bold"
  }
  return plain;
}

}  // namespace

bool TSystemDialogs::ChooseFont(QWidget* parent, QFont& font, QColor& colour) {
  QFontDialog dialog(parent);
#ifndef Q_OS_WIN
  dialog.setOption(QFontDialog::DontUseNativeDialog, true);
#endif
  // A face that is not installed is offered as the face drawn in its place,
  // in the list's own style, so that the dialog starts from what the list
  // shows and every style picked there counts; the face itself stays unless
  // another is picked.
  QFont shown = font;
  shown.setFamily(QFontInfo(font).family());
  shown.setStyleName(PlainStyle(shown.family(), font.bold(), font.italic()));
  dialog.setCurrentFont(shown);
  QComboBox* colours = AddColourChoice(dialog, colour);
  // What the dialog shows may still differ from the font (a style it names
  // otherwise): only what the user changed counts.
  const QFont offered = dialog.currentFont();
  if (dialog.exec() != QDialog::Accepted) return false;
  font = KeepUntouched(font, offered, dialog.selectedFont());
  if (colours != nullptr) colour = colours->currentData().value<QColor>();
  return true;
}

void TSystemDialogs::Information(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
  box.exec();
}

void TSystemDialogs::Error(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
  box.exec();
}

namespace {

IDialogs* gDialogs = nullptr;

}  // namespace

IDialogs& Dialogs() {
  static TSystemDialogs system;
  return gDialogs != nullptr ? *gDialogs : system;
}

void SetDialogs(IDialogs* dialogs) { gDialogs = dialogs; }
