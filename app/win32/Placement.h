// Where the native window opens: as designed, kept on its screen.
#pragma once

#include <windows.h>

#include "app/common/WindowPlacement.h"

// The part of `designed` (screen pixels) that shows on the work area of the
// screen it would show on, which at a large scale it can pass.
kestrove::common::Rect PlacedOnScreen(const kestrove::common::Rect& designed);
