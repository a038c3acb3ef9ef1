// The words every window shows as they stand: its title, the About text,
// and the error box's text.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace kestrove::common {

// The version as the About box shows it ("1.5").
std::string_view Version();

inline constexpr std::string_view kApplicationTitle = "Kestrove";
inline constexpr std::string_view kInformationTitle = "Information";
inline constexpr std::string_view kOutOfMemory = "Out of memory";

// The About box: four lines; the second names the program and its version.
std::string AboutText();

// The error box's text: a full stop is added when the last character's
// code is above that of the full stop. `message` is UTF-8.
std::string WithFullStop(std::string message);

// What the error box says of a command's error, before its full stop:
// "Out of memory" when memory ran out, else the error's own message (UTF-8).
std::string ErrorText(const std::exception& error);

}  // namespace kestrove::common
