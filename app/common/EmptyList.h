// Why a list that was read is empty, in one short line the list shows where
// its rows would be (and screen readers are given): the window never shows
// a message box for a file it cannot use, so the list says what happened.
#pragma once

#include <cstdint>
#include <string>

#include "core/NameList.h"
#include "core/ReadReport.h"

namespace kestrove::common {

// The line for a reading that gave no names, from how it ended and how
// many exports the module has by ordinal only; empty when the reading gave
// names (the list is not empty then).
std::string EmptyListText(const ReadReport& report, std::uint64_t byOrdinalOnly);

// Reads `path` into `names` as ReadExportNames does, and says in `why` why
// the list it gives is empty (empty when it is not). `why` is set before
// anything is thrown: the range error and running out of memory leave the
// list empty too.
void ReadForList(const std::string& path, TNameList& names, bool completeReading, std::string& why);

}  // namespace kestrove::common
