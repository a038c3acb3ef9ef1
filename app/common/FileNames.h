// The file-name rules: a saved list's extension, the settings file's name.
#pragma once

#include <string>
#include <string_view>

namespace kestrove::common {

// `fileName` cut at its last dot, when that dot comes after the last "\",
// "/" and ":", with `extension` appended.
std::string ChangeFileExt(std::string_view fileName, std::string_view extension);
// The settings file's bare name: the executable's name without its folder,
// its extension replaced by ".ini".
std::string SettingsFileName(std::string_view executablePath);

}  // namespace kestrove::common
