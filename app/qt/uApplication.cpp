#include "uApplication.h"

#include <QApplication>

#include <QElapsedTimer>
#include <QEvent>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <new>

#include "Dialogs.h"
#include "Rules.h"

namespace {

IDialogs* gDialogs = nullptr;

}  // namespace

IDialogs& Dialogs() {
  static TSystemDialogs system;
  return gDialogs != nullptr ? *gDialogs : system;
}

void SetDialogs(IDialogs* dialogs) { gDialogs = dialogs; }

QRect FitOnScreen(const QRect& wanted, const QRect& available) {
  const auto rect = [](const QRect& r) {
    return kestrove::rules::Rect{r.x(), r.y(), r.width(), r.height()};
  };
  const kestrove::rules::Rect placed = kestrove::rules::FitOnScreen(rect(wanted), rect(available));
  return {placed.left, placed.top, placed.width, placed.height};
}

namespace {

// Watches a window until its frame is known, then gives the frame the
// designed rectangle once.
class TOuterRect : public QObject {
 public:
  TOuterRect(QWidget* window, const QRect& outer)
      : QObject(window), window_(window), outer_(outer) {
    window->installEventFilter(this);
    poll_.setInterval(20);
    connect(&poll_, &QTimer::timeout, this, [this] { Fit(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
        shown_.start();
        poll_.start();
        [[fallthrough]];
      case QEvent::Move:
      case QEvent::Resize:
        if (shown_.isValid()) Fit();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Fit() {
    const QRect frame = window_->frameGeometry();
    const QRect inner = window_->geometry();
    // Without a window manager there is no frame; give it a moment to come.
    const bool framed = frame != inner;
    if (!framed && shown_.elapsed() < 5000) return;
    poll_.stop();
    window_->removeEventFilter(this);
    const QSize margins = frame.size() - inner.size();
    QRect target = outer_;
    if (const QScreen* screen = window_->screen()) {
      target = FitOnScreen(outer_, screen->availableGeometry());
    }
    window_->resize(target.size() - margins);
    window_->move(target.topLeft());  // a window's position is its frame's
    deleteLater();
  }

  QWidget* window_;
  QRect outer_;
  QTimer poll_;
  QElapsedTimer shown_;
};

}  // namespace

void KeepDesignedOuterRect(QWidget* window, const QRect& outer) {
  window->move(outer.topLeft());
  window->resize(outer.size());
  new TOuterRect(window, outer);
}

void PrepareToolkit() {
#ifndef Q_OS_WIN
  // The toolkit's settings hold nothing of the program's; pointing them at a
  // folder that cannot exist keeps its file dialogs from storing the folders
  // and files the user visited. The list font has a file of its own.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
  }
#endif
}

QString WithFullStop(const QString& message) {
  return QString::fromStdString(kestrove::rules::WithFullStop(message.toStdString()));
}

// The window the error box belongs to, so that it opens over it: the
// dialog or window the failed command ran in, else the main window.
QWidget* ErrorBoxOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QLatin1String("Kestrove") && top->isVisible()) return top;
  }
  return nullptr;
}

void HandleException(const QString& message) {
  const std::string_view title = kestrove::rules::kApplicationTitle;
  Dialogs().Error(ErrorBoxOwner(),
                  QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
                  WithFullStop(message));
}

void HandleException(const std::exception& error) {
  if (const auto* user = dynamic_cast<const EUserError*>(&error)) {
    HandleException(user->Message());
    return;
  }
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    HandleException(QStringLiteral("Out of memory"));
    return;
  }
  HandleException(QString::fromUtf8(error.what()));
}
