// Where the program's windows open: as designed, frame included, kept on
// the screen.
#pragma once

#include <QRect>

class QWidget;

// Places a window where it was designed, its frame included: `outer` is
// the designed rectangle of the frame. The frame is known only once the
// window manager has framed the window, so the size is set again then; a
// rectangle that does not fit on the screen's available area is moved and
// cut to fit it.
void KeepDesignedOuterRect(QWidget* window, const QRect& outer);

// The part of `wanted` that shows on `available`: `wanted` itself when it
// fits, else as large as fits, moved as little as needed.
QRect FitOnScreen(const QRect& wanted, const QRect& available);
