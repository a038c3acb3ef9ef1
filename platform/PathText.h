// Paths as text, split the same way on every system: a Windows path may
// reach any build (a settings file named after "C:\...\kestrove.exe").
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrove::platform {

// Where the folder part of a path ends: just after its last "/", "\" or ":".
inline std::size_t NameStart(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\:");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace kestrove::platform
