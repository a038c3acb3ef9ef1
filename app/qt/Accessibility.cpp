#include "app/qt/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QToolButton>

namespace {

// A tool button whose access key is the window's (Alt+O for "&Open"), which
// the toolkit's own interface cannot see, as the button has no shortcut of
// its own.
class TAccessibleToolButton : public QAccessibleWidget {
 public:
  explicit TAccessibleToolButton(QToolButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        return Caption();
      case QAccessible::Accelerator:
        return AccessKey();
      default:
        return QAccessibleWidget::text(t);
    }
  }
  QStringList actionNames() const override { return {pressAction()}; }
  // Pressed after the screen reader's call returns: Open and Save run a
  // dialog of their own, and a reader waiting for the answer would hang.
  void doAction(const QString& action) override {
    if (action == pressAction()) {
      QMetaObject::invokeMethod(Button(), &QToolButton::click, Qt::QueuedConnection);
    }
  }
  QStringList keyBindingsForAction(const QString& action) const override {
    return action == pressAction() ? QStringList{AccessKey()} : QStringList{};
  }

 private:
  QToolButton* Button() const { return static_cast<QToolButton*>(widget()); }
  QString Caption() const {
    QString caption = Button()->text();
    return caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
  }
  QString AccessKey() const {
    return QKeySequence::mnemonic(Button()->text()).toString(QKeySequence::NativeText);
  }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  // The main window is a window: "frame", not a plain widget's "filler".
  if (className == QLatin1String("TKestrove")) {
    return new QAccessibleWidget(widget, QAccessible::Window);
  }
  auto* button = qobject_cast<QToolButton*>(widget);
  if (className == QLatin1String("QToolButton") && button != nullptr &&
      widget->parentWidget() != nullptr &&
      widget->parentWidget()->objectName() == QLatin1String("ToolBar") &&
      !QKeySequence::mnemonic(button->text()).isEmpty()) {
    return new TAccessibleToolButton(button);
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() { QAccessible::installFactory(Factory); }
