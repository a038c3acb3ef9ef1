// The rules every window of Kestrove follows, written once and knowing no
// toolkit: the file dialogs' filters, the file-name rules, the saved name
// list's bytes, the settings file's keys, defaults and style text, the
// error box's full stop, the About text, and how a name's bytes are shown.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "LineWriter.h"
#include "uHelper.h"

namespace kestrove::rules {

// The version as the About box shows it ("1.5").
std::string_view Version();

inline constexpr std::string_view kOpenFilter =
    "All supported files (*.dll,*.exe,*.ocx,*.vdx,*.bpl)|*.dll;*.exe;*.ocx;*.vdx;*.bpl|"
    "All files (*.*)|*.*";
inline constexpr std::string_view kSaveFilter = "Text file (*.txt)|*.txt|All files (*,.*)|*.*";

inline constexpr std::string_view kApplicationTitle = "Kestrove";

// The About box: four lines; the second names the program and its version.
std::string AboutText();

// The file-name rule: `fileName` cut at its last dot, when that dot comes
// after the last "\", "/" and ":", with `extension` appended.
std::string ChangeFileExt(std::string_view fileName, std::string_view extension);
// The settings file's bare name: the executable's name without its folder,
// its extension replaced by ".ini".
std::string SettingsFileName(std::string_view executablePath);

// Writes every name followed by CR LF; false when `out` refuses.
bool WriteNameList(platform::IByteSink& out, const TNameList& names);

// The settings file.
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

// A list font as the font dialogs show it.
struct FontChoice {
  std::string face;
  double points = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int charSet = 0;  // the script, where the toolkit's dialog offers one
};
// What a font dialog's answer makes of `original`: each attribute the user
// changed (it differs between what the dialog `offered` and what it
// returned, `chosen`) from `chosen`, every other one as it was. A face
// that is not installed, which the dialog shows as another, stays when the
// dialog is accepted untouched.
FontChoice KeepUntouched(const FontChoice& original, const FontChoice& offered,
                         const FontChoice& chosen);

// A stored font size as it can be used: points (a positive size), pixels
// (a negative one), or the default for nonsense (0, or beyond 1000).
struct FontSize {
  bool pixels = false;
  int value = static_cast<int>(kDefaultFontSize);
};
FontSize SaneFontSize(long stored);

// The error box's text: a full stop is added when the last character's
// code is above that of the full stop. `message` is UTF-8.
std::string WithFullStop(std::string message);

// A name's bytes as text, losslessly: valid UTF-8 as it is, any other name
// byte for byte through Windows-1252, its five unassigned bytes as the C1
// controls of the same value. Each character shown maps back to one byte
// (or, for UTF-8, to its own bytes). The result is UTF-8.
std::string NameText(std::string_view bytes);
// Type-ahead: the first row from `from` on, wrapping round to the start,
// whose name as NameText shows it starts with `prefix` (UTF-8, or the
// names' own bytes), ASCII letters whatever their case; -1 when none.
// `edited` lists the rows the user renamed, in ascending order, and
// `editedMatches(row)` says whether such a row's new name matches; only
// they are asked. The other rows are looked at by their bytes, so a million
// rows take a few milliseconds, renamed rows or not.
long FindNamePrefix(const TNameList& names, std::string_view prefix, std::size_t from,
                    const std::vector<std::size_t>& edited,
                    const std::function<bool(std::size_t row)>& editedMatches);

// The bytes that text (UTF-8) stands for on the Windows-1252 side of
// NameText; false when a character has none there.
bool Cp1252Bytes(std::string_view text, std::string& bytes);

// A window's outer rectangle, or a screen's area, in pixels.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
// The part of `wanted` that shows on `available`: `wanted` itself when it
// fits (or when nothing is available), else as large as fits, moved as
// little as needed.
Rect FitOnScreen(const Rect& wanted, const Rect& available);

}  // namespace kestrove::rules
