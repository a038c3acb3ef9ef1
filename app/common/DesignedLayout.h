// Where the windows' parts stand as designed, in pixels at the resolution
// each was laid out at; each window scales them to its screen.
#pragma once

#include <string_view>

#include "app/common/WindowPlacement.h"

namespace kestrove::common {

// The main window's outer rectangle, at 96 pixels per inch.
inline constexpr int kMainDesignDpi = 96;
inline constexpr Rect kMainWindowRect{240, 170, 574, 367};

// The settings dialog, laid out at 120 pixels per inch in Tahoma 13
// pixels high: its outer rectangle and its controls' places in it.
inline constexpr int kSettingsDesignDpi = 120;
inline constexpr std::string_view kSettingsFontFace = "Tahoma";
inline constexpr int kSettingsFontPixels = 13;
inline constexpr Rect kSettingsWindowRect{366, 146, 380, 122};
inline constexpr Rect kSettingsCompleteRect{18, 12, 169, 17};
inline constexpr Rect kSettingsOkRect{276, 48, 75, 25};
inline constexpr Rect kSettingsCancelRect{192, 48, 75, 25};

}  // namespace kestrove::common
