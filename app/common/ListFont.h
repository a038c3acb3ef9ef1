// The list's font: how the settings file keeps it, and what a font
// dialog's answer changes of it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestrove::common {

inline constexpr std::string_view kSettingsSection = "Settings";
inline constexpr std::string_view kFontNameKey = "Font.Name";
inline constexpr std::string_view kFontSizeKey = "Font.Size";
inline constexpr std::string_view kFontStyleKey = "Font.Style";
inline constexpr std::string_view kDefaultFontName = "Tahoma";
inline constexpr long kDefaultFontSize = 8;

// "fsBold" when bold, then ",fsItalic" when italic.
std::string StyleText(bool bold, bool italic);
// Whether the stored style text, in any case, holds "bold" and "italic".
void ReadStyleText(std::string_view text, bool& bold, bool& italic);

// A stored font size as it can be used: points (a positive size), pixels
// (a negative one), or the default for nonsense (0, or beyond 1000).
struct FontSize {
  bool pixels = false;
  int value = static_cast<int>(kDefaultFontSize);
  friend bool operator==(const FontSize&, const FontSize&) = default;
};
FontSize SaneFontSize(long stored);

// The list font as the settings file keeps it.
struct ListFont {
  std::string face{kDefaultFontName};
  FontSize size;
  bool bold = false;
  bool italic = false;
  friend bool operator==(const ListFont&, const ListFont&) = default;
};

// Reads the list font; `read(key, fallback)` gives a key's value in the
// settings section, or `fallback` when the key is missing.
using SettingRead = std::function<std::string(std::string_view key, std::string_view fallback)>;
ListFont ReadListFont(const SettingRead& read);
// Writes the list font, a size in pixels as a negative number, through
// `write(key, value)`, which throws when it cannot.
using SettingWrite = std::function<void(std::string_view key, const std::string& value)>;
void WriteListFont(const ListFont& font, const SettingWrite& write);

// A list font as the font dialogs show it.
struct FontChoice {
  std::string face;
  double points = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int charSet = 0;  // the script, where the toolkit's dialog offers one
  friend bool operator==(const FontChoice&, const FontChoice&) = default;
};
// Which attributes the user changed in a font dialog: those that differ
// between what the dialog `offered` and what it returned, `chosen`. Only
// they are taken from the answer; a face that is not installed, which the
// dialog shows as another, stays when the dialog is accepted untouched,
// and setting an unchanged size again could round it.
struct FontChanges {
  bool face = false;
  bool points = false;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool charSet = false;
};
FontChanges WhatChanged(const FontChoice& offered, const FontChoice& chosen);
// `original` with each attribute the user changed taken from `chosen`.
FontChoice KeepUntouched(const FontChoice& original, const FontChoice& offered,
                         const FontChoice& chosen);

}  // namespace kestrove::common
