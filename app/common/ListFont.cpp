/*
 * Converts the list font between the settings file's text values and ListFont. It also merges a
 * font dialog's answer into the current font. Reading goes through a caller's callback with
 * defaults as fallbacks, and sizes are range-checked. Writing stores pixel sizes as negative
 * numbers, the sign SaneFontSize decodes. KeepUntouched takes from a dialog's result only the
 * attributes that differ from what the dialog was offered.
 */
#include "app/common/ListFont.h"

#include <algorithm>

#include "platform/Profile.h"

namespace kestrove::common {

std::string StyleText(bool bold, bool italic) {
  std::string style;
  if (bold) style += "fsBold";
  // Bold and italic together give "fsBold,fsItalic".
  if (italic) style += ",fsItalic";
  return style;
}

void ReadStyleText(std::string_view text, bool& bold, bool& italic) {
  std::string lower(text);
  // ASCII-only folding followed by substring searches, so "fsBold", "BOLD" or "xbold" all set
  // bold.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  bold = lower.find("bold") != std::string::npos;
  italic = lower.find("italic") != std::string::npos;
}

FontSize SaneFontSize(long stored) {
  FontSize size;
  // For example, 12 gives 12 points and -16 gives 16 pixels. A value of 0 or beyond ±1000 keeps
  // the default of 8 points.
  if (stored > 0 && stored <= 1000) {
    size.value = static_cast<int>(stored);
  } else if (stored < 0 && stored >= -1000) {
    size.pixels = true;
    size.value = static_cast<int>(-stored);
  }
  return size;
}

ListFont ReadListFont(const SettingRead& read) {
  ListFont font;
  font.face = read(kFontNameKey, kDefaultFontName);
  // A missing key reads as empty, and the default size is passed as the parse fallback before the
  // range check.
  font.size = SaneFontSize(platform::ParseProfileInteger(read(kFontSizeKey, ""), kDefaultFontSize));
  ReadStyleText(read(kFontStyleKey, ""), font.bold, font.italic);
  return font;
}

void WriteListFont(const ListFont& font, const SettingWrite& write) {
  write(kFontNameKey, font.face);
  // The pixel flag survives the round trip only as the sign, for example 16 pixels is written as
  // "-16".
  write(kFontSizeKey, std::to_string(font.size.pixels ? -font.size.value : font.size.value));
  write(kFontStyleKey, StyleText(font.bold, font.italic));
}

FontChanges WhatChanged(const FontChoice& offered, const FontChoice& chosen) {
  return {chosen.face != offered.face,           chosen.points != offered.points,
          chosen.bold != offered.bold,           chosen.italic != offered.italic,
          chosen.underline != offered.underline, chosen.strikeOut != offered.strikeOut,
          chosen.charSet != offered.charSet};
}

FontChoice KeepUntouched(const FontChoice& original, const FontChoice& offered,
                         const FontChoice& chosen) {
  const FontChanges changed = WhatChanged(offered, chosen);
  // Starting from original means an attribute the dialog merely echoed back, such as a substitute
  // face, never replaces the stored one.
  FontChoice font = original;
  if (changed.face) font.face = chosen.face;
  if (changed.points) font.points = chosen.points;
  if (changed.bold) font.bold = chosen.bold;
  if (changed.italic) font.italic = chosen.italic;
  if (changed.underline) font.underline = chosen.underline;
  if (changed.strikeOut) font.strikeOut = chosen.strikeOut;
  if (changed.charSet) font.charSet = chosen.charSet;
  return font;
}

}  // namespace kestrove::common
