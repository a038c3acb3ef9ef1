/*
 * Keeps a designed rectangle on screen: it finds the monitor nearest the rectangle and passes that
 * monitor's work area to the shared FitOnScreen.
 */
#include "app/win32/Placement.h"

kestrove::common::Rect PlacedOnScreen(const kestrove::common::Rect& designed) {
  const RECT wanted{designed.left, designed.top, designed.left + designed.width,
                    designed.top + designed.height};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // Stays default-constructed when the monitor's information cannot be read.
  kestrove::common::Rect available;
  if (GetMonitorInfoW(MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    available = {work.left, work.top, work.right - work.left, work.bottom - work.top};
  }
  return kestrove::common::FitOnScreen(designed, available);
}
