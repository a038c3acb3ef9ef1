// kestrove-names as a routine: what its main runs, and what tests run
// in-process.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/LineWriter.h"

namespace kestrove::cli {

// Runs kestrove-names with `args` (without the program's name): the
// listing to `out`, messages to `err`. Gives the exit status. `outError`
// tells why `out` failed, for the message; `terminal` says that `out` is a
// terminal, where control bytes in names and paths are shown escaped, and
// `errorTerminal` that `err` is one, where they are escaped in messages.
int RunKestroveNames(const std::vector<std::string>& args, platform::IByteSink& out, std::FILE* err,
                     int (*outError)() = nullptr, bool terminal = false,
                     bool errorTerminal = false);

}  // namespace kestrove::cli
