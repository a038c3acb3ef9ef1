// The application-wide default handler: every command handler's error ends
// here and is shown in an error box, after which the program goes on in the
// state the failed command left it.
#pragma once

#include <QString>
#include <exception>
#include <stdexcept>
#include <utility>

class IDialogs;

// An error whose message is written for the user as it stands.
class EUserError : public std::runtime_error {
 public:
  explicit EUserError(QString message)
      : std::runtime_error("user error"), message_(std::move(message)) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

// Settles the toolkit before the application object exists: its own file
// dialogs keep no history of folders and files in its settings.
void PrepareToolkit();

class QWidget;
class QRect;

// Places a window where it was designed, its frame included: `outer` is
// the designed rectangle of the frame. The frame is known only once the
// window manager has framed the window, so the size is set again then; a
// rectangle that does not fit on the screen's available area is moved and
// cut to fit it.
void KeepDesignedOuterRect(QWidget* window, const QRect& outer);

// The part of `wanted` that shows on `available`: `wanted` itself when it
// fits, else as large as fits, moved as little as needed.
QRect FitOnScreen(const QRect& wanted, const QRect& available);

// The dialogs every window uses; the system's unless a test set others.
IDialogs& Dialogs();
void SetDialogs(IDialogs* dialogs);

// The message as the error box shows it: a full stop is added when its last
// character's code is above that of the full stop.
QString WithFullStop(const QString& message);

void HandleException(const std::exception& error);
void HandleException(const QString& message);

// Runs a command handler, handing whatever it throws to the default handler.
// Returns false when it threw.
template <class F>
bool Guarded(F&& handler) {
  try {
    std::forward<F>(handler)();
    return true;
  } catch (const std::exception& e) {
    HandleException(e);
  } catch (...) {
    HandleException(QStringLiteral("Unknown error"));
  }
  return false;
}
