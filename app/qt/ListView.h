// The main window's report list over TNameModel: one row per name, all rows
// of one height, so a million rows cost nothing to lay out; keys as a
// report list has them on Windows.
#pragma once

#include <QElapsedTimer>
#include <QTableView>
#include <functional>

class TNameModel;

class TListView : public QTableView {
  Q_OBJECT

 public:
  explicit TListView(QWidget* parent);

  // What Ctrl+C does (the window copies the row's caption, as Copy does).
  std::function<void()> onCopy;
  // What the Menu key and Shift+F10 do: show the list's menu at `global`.
  std::function<void(const QPoint& global)> onMenu;

  // The line shown where the rows would be while the list is empty, which
  // screen readers are given as the list's description; none when empty.
  void SetEmptyText(const QString& text);
  QString EmptyText() const { return emptyText_; }

  // Type-ahead: selects the next row whose caption starts with what was
  // typed, searching the names themselves from the current row on.
  void keyboardSearch(const QString& search) override;

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  bool viewportEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void FitRowHeight();
  TNameModel* Names() const;
  // Opens the list's menu under the current row's name, or at the top of
  // the rows, as the Menu key and Shift+F10 do.
  void MenuFromKeyboard();

  QString emptyText_;
  QString typed_;
  QElapsedTimer sinceLastKey_;
};
