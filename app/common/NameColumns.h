// The list's columns, as data: what each shows, its caption, its width at
// 96 pixels per inch and its alignment. Both windows fill their cells from
// `shows`, so a column added here shows what it says.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kestrove::common {

enum class Alignment { Left, Center };

// What a column's cells hold: the name (as the list shows it, editable), or
// the row's number counted from 1.
enum class Shows { Name, RowNumber };

struct Column {
  Shows shows;
  std::string_view caption;
  int width;
  Alignment alignment;
};

inline constexpr std::array<Column, 2> kNameColumns{{
    {Shows::Name, "Name:", 263, Alignment::Left},
    {Shows::RowNumber, "Ordinal:", 188, Alignment::Center},
}};

// The column that shows the name: the one a rename edits, the one the
// menu opens under.
inline constexpr int kNameColumn = [] {
  for (std::size_t i = 0; i < kNameColumns.size(); ++i)
    if (kNameColumns[i].shows == Shows::Name) return static_cast<int>(i);
  return -1;
}();
static_assert(kNameColumn >= 0, "one column shows the name");

}  // namespace kestrove::common
