// The list's two columns, as data: caption, width at 96 pixels per inch,
// alignment. The first shows the name, the second its row number.
#pragma once

#include <array>
#include <string_view>

namespace kestrove::rules {

enum class Alignment { Left, Center };

struct Column {
  std::string_view caption;
  int width;
  Alignment alignment;
};

inline constexpr std::array<Column, 2> kNameColumns{{
    {"Name:", 263, Alignment::Left},
    {"Ordinal:", 188, Alignment::Center},
}};
inline constexpr int kNameColumn = 0;

}  // namespace kestrove::rules
