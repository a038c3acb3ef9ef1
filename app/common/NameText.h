// How a name's bytes are shown, and found again by what the user types.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/NameList.h"

namespace kestrove::common {

// A name's bytes as text, losslessly: valid UTF-8 as it is, any other name
// byte for byte through Windows-1252, its five unassigned bytes as the C1
// controls of the same value. Each character shown maps back to one byte
// (or, for UTF-8, to its own bytes). The result is UTF-8.
std::string NameText(std::string_view bytes);

// The bytes that text (UTF-8) stands for on the Windows-1252 side of
// NameText; false when a character has none there.
bool Cp1252Bytes(std::string_view text, std::string& bytes);

// Type-ahead: the first row from `from` on, wrapping round to the start,
// whose name as NameText shows it starts with `prefix` (UTF-8, or the
// names' own bytes), ASCII letters whatever their case; -1 when none.
// `edited` lists the rows the user renamed, in ascending order, and
// `editedMatches(row)` says whether such a row's new name matches; only
// they are asked. The other rows are looked at by their bytes, so a million
// rows take a few milliseconds, renamed rows or not.
long FindNamePrefix(const TNameList& names, std::string_view prefix, std::size_t from,
                    const std::vector<std::size_t>& edited,
                    const std::function<bool(std::size_t row)>& editedMatches);

}  // namespace kestrove::common
