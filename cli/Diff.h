// --diff OLD NEW: what changed in a module's exports between two versions.
#pragma once

#include <cstdio>
#include <string>

#include "cli/Options.h"
#include "platform/LineWriter.h"

namespace kestrove::cli {

// Lists the names removed, added and renumbered, and the changed
// forwarders, each group by name in byte order; plain or as JSON. Gives 1
// when a name was removed or renumbered (programs built against OLD may
// fail with NEW), 0 when NEW only adds, 2 when a module cannot be read.
int RunDiff(const std::string& oldPath, const std::string& newPath, const Options& options,
            platform::LineWriter& lines, std::FILE* err);

}  // namespace kestrove::cli
