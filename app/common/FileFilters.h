// The Open and Save dialogs' filters, as data: what the user reads and
// the patterns each stands for, the first one chosen when a dialog opens.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kestrove::common {

struct FileFilter {
  std::string_view description;
  std::string_view patterns;  // separated by ";"
};

inline constexpr std::array<FileFilter, 2> kOpenFilters{{
    {"All supported files (*.dll,*.exe,*.ocx,*.vdx,*.bpl)", "*.dll;*.exe;*.ocx;*.vdx;*.bpl"},
    {"All files (*.*)", "*.*"},
}};
inline constexpr std::array<FileFilter, 2> kSaveFilters{{
    {"Text file (*.txt)", "*.txt"},
    {"All files (*,.*)", "*.*"},
}};
// The Save filter (counted from 1) under which a name gets ".txt".
inline constexpr int kTextFileFilter = 1;

// The filters written "Description|patterns|Description|patterns".
std::string FilterText(std::span<const FileFilter> filters);

}  // namespace kestrove::common
