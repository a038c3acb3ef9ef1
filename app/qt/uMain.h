// The main window and the process-wide state of the program.
#pragma once

#include <QWidget>
#include <string>

#include "app/qt/NameModel.h"
#include "core/NameList.h"
#include "platform/ProfileFile.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QTableView;

// The names of the module read last, in its name-table order.
extern kestrove::TNameList ExportNames;

class TKestrove;
extern TKestrove* Kestrove;

// The tool bar glyphs: 0 Open, 1 Save, 2 About, 3 Settings.
class TImageList : public QObject {
  Q_OBJECT

 public:
  explicit TImageList(QObject* parent);
  QIcon Image(int index) const;

 private:
  QList<QIcon> images_;
};

// Where the list font is remembered: the executable's name, without its
// folder, with its extension replaced by ".ini".
QString SettingsFileName(const QString& executablePath);

// Writes every name followed by CR LF to `fileName`, replacing it as a whole.
// Throws with the message the user is shown when it cannot.
void SaveNameList(const QString& fileName, const kestrove::TNameList& names);

class TKestrove : public QWidget {
  Q_OBJECT

 public:
  explicit TKestrove(QWidget* parent = nullptr);

  QToolBar* ToolBar;
  QAction* ToolButton1;
  QToolButton* tbOpen;
  QAction* ToolButton3;
  QToolButton* tbSave;
  QAction* ToolButton5;
  QToolButton* tbAbout;
  QToolButton* tbSettings;
  QTableView* ListView;
  TNameModel* ListModel;
  TImageList* ImageList;
  QMenu* PopupMenu;
  QAction* menuCopy;
  QAction* N1;
  QAction* menuFont;

  // The settings file's path; by default the bare name in the profile
  // folder. Tests point it elsewhere.
  QString settingsPath;

 public slots:
  void tbOpenClick();
  void tbSaveClick();
  void tbAboutClick();
  void tbSettingsClick();
  void PopupMenuPopup();
  void menuCopyClick();
  void menuFontClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  kestrove::platform::ProfileFile SettingsFile() const;
  void FormShow();
  void FormClose();
  QToolBar* CreateToolBar();
  QTableView* CreateListView();
  void CreatePopupMenu();
  QToolButton* AddButton(const char* name, const QString& caption, int glyph, int width,
                         bool visible = true);
  QAction* AddSeparator(const char* name);

  bool shown_ = false;
  // The face name as the settings file held it, and the family it gave.
  std::string faceRead_;
  QString familyRead_;
  bool closeRefused_ = false;  // a close was refused: the next one closes
  // Why the list of the module read last is empty (empty when it is not).
  QString emptyText_;
};
