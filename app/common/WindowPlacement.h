// Where windows and menus go: a window kept on its screen, the list's menu
// opened from the keyboard.
#pragma once

#include <optional>

namespace kestrove::common {

// A window's outer rectangle, a screen's area or a row, in pixels.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The part of `wanted` that shows on `available`: `wanted` itself when it
// fits (or when nothing is available), else as large as fits, moved as
// little as needed.
Rect FitOnScreen(const Rect& wanted, const Rect& available);

// Where the list's menu opens from the Menu key or Shift+F10, in the list's
// own coordinates: under the selected row's name, or with no row selected
// at the top of the rows (`rowsTop`, below the column headers).
Point MenuKeyPoint(const std::optional<Rect>& selectedRow, int rowsTop);

}  // namespace kestrove::common
