/*
 * Clamps a window's size and position into a screen area, and picks where a menu opened from the
 * keyboard appears.
 */
#include "app/common/WindowPlacement.h"

#include <algorithm>

namespace kestrove::common {

Rect FitOnScreen(const Rect& wanted, const Rect& available) {
  if (available.width <= 0 || available.height <= 0) return wanted;
  Rect placed;
  placed.width = std::min(wanted.width, available.width);
  placed.height = std::min(wanted.height, available.height);
  // Size is clamped first so the range stays valid: left 900, width 300 on an area 1024 wide from
  // 0 gives left 724.
  placed.left =
      std::clamp(wanted.left, available.left, available.left + available.width - placed.width);
  placed.top =
      std::clamp(wanted.top, available.top, available.top + available.height - placed.height);
  return placed;
}

Point MenuKeyPoint(const std::optional<Rect>& selectedRow, int rowsTop) {
  if (selectedRow) return {selectedRow->left, selectedRow->top + selectedRow->height};
  return {0, rowsTop};
}

}  // namespace kestrove::common
