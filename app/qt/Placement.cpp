/*
 * Places a window so that its frame fills a designed rectangle kept on the screen's available
 * area. FitOnScreen converts between QRect and the common Rect. KeepDesignedOuterRect applies the
 * rectangle at once, then attaches a TOuterRect that watches Show, Move and Resize and polls every
 * 20 ms. Once a frame appears, or 5 seconds after showing, it resizes the window once by the frame
 * margins and then deletes itself.
 */
#include "app/qt/Placement.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "app/common/WindowPlacement.h"

QRect FitOnScreen(const QRect& wanted, const QRect& available) {
  const auto rect = [](const QRect& r) {
    return kestrove::common::Rect{r.x(), r.y(), r.width(), r.height()};
  };
  const kestrove::common::Rect placed =
      kestrove::common::FitOnScreen(rect(wanted), rect(available));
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
        // Moves and resizes before the first Show are ignored, since shown_ is not yet started.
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
    // With frame 810x630 and inner 800x600, the margins are 10x30, so an 800x600 target gives an
    // inner size of 790x570.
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
  // Parented to the window, so it is destroyed with the window even if it never fits.
  new TOuterRect(window, outer);
}
