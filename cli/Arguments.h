// The command line as a Windows program must read it: cmd.exe expands no
// wildcards, so the program expands its own FILE operands.
#pragma once

#include <string>
#include <vector>

namespace kestrove::cli {

// Each FILE operand holding '*' or '?' in its last part becomes the files
// and folders that match it there, in byte order, with the folder part as
// given; one that matches nothing stays as it is (and is then reported as
// missing). Options (before a "--") are left alone. On other systems the
// shell has expanded them: the arguments come back unchanged.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& args);

}  // namespace kestrove::cli
