// Settings files in the private-profile (INI) format: "[Section]" lines
// followed by "Key=Value" lines. Every read looks at the file afresh and
// every write replaces it whole, keeping every other line as it was.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrove::platform {

// Raised when a write cannot be completed; the file keeps its old content.
class EProfileWriteError : public std::runtime_error {
 public:
  explicit EProfileWriteError(const std::string& bareName)
      : std::runtime_error("Unable to write to " + bareName) {}
};

// Reads a decimal integer, or a hexadecimal one written "$1F" or "0x1F";
// any other text gives `fallback`.
long ParseProfileInteger(const std::string& text, long fallback);

// The value of `key` in the first section named `section` of `content`, or
// `fallback`; the rules of ProfileFile::ReadString.
std::string ProfileLookup(std::string_view content, std::string_view section, std::string_view key,
                          const std::string& fallback);
// `content` with `key` set to `value` in section `section`, every other line
// kept; the rules of ProfileFile::WriteString.
std::string ProfileReplace(std::string_view content, std::string_view section, std::string_view key,
                           std::string_view value);

}  // namespace kestrove::platform
