// Whether two files hold the same bytes, read in blocks through the
// system's reads: no mapping, a bounded buffer, and nothing that is not a
// regular file is opened in a way that could wait.
#pragma once

#include <string>

namespace kestrove::platform {

// True when both paths name regular files of the same size and bytes; false
// when they differ or either cannot be read whole.
bool SameBytes(const std::string& a, const std::string& b);
// Whether they may: both regular files of the same size. Reads no bytes.
bool SameSize(const std::string& a, const std::string& b);

}  // namespace kestrove::platform
