#include "app/win32/Dialogs.h"

#include <cstdio>
#include <stdexcept>

#include "platform/WinText.h"

using kestrove::platform::Utf8;
using kestrove::platform::WidePath;

namespace {

// Filters as the dialogs want them: each description and its patterns
// ending in a NUL, the whole in two.
std::wstring DialogFilter(std::span<const kestrove::common::FileFilter> filters) {
  std::wstring wide;
  for (const kestrove::common::FileFilter& filter : filters) {
    wide.append(WidePath(filter.description)).push_back(L'\0');
    wide.append(WidePath(filter.patterns)).push_back(L'\0');
  }
  wide.push_back(L'\0');
  return wide;
}

// What the font dialog is started from, and what it offered once it had
// set itself up.
struct FontDialogStart {
  bool bold = false;
  bool italic = false;
  LOGFONTW offered{};
};

// Sets the dialog's style to the list's when it shows another, then notes
// the font the dialog offers.
UINT_PTR CALLBACK NoteOfferedFont(HWND dialog, UINT message, WPARAM, LPARAM l) {
  if (message != WM_INITDIALOG) return 0;
  const auto* choose = reinterpret_cast<const CHOOSEFONTW*>(l);
  auto* start = reinterpret_cast<FontDialogStart*>(choose->lCustData);
  constexpr int kStyles = 0x471;  // the style combo box
  const auto offered = [&] {
    SendMessageW(dialog, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(&start->offered));
    return (start->offered.lfWeight >= FW_BOLD) == start->bold &&
           (start->offered.lfItalic != 0) == start->italic;
  };
  HWND styles = GetDlgItem(dialog, kStyles);
  const LRESULT count = styles != nullptr ? SendMessageW(styles, CB_GETCOUNT, 0, 0) : 0;
  const LRESULT shown = styles != nullptr ? SendMessageW(styles, CB_GETCURSEL, 0, 0) : 0;
  bool found = offered();
  for (LRESULT i = 0; i < count && !found; ++i) {
    SendMessageW(styles, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kStyles, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(styles));
    found = offered();
  }
  if (!found && count > 0) {  // no style of the face matches: as it was
    SendMessageW(styles, CB_SETCURSEL, static_cast<WPARAM>(shown), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kStyles, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(styles));
    offered();
  }
  return TRUE;  // the dialog sets the focus
}

}  // namespace

TFileDialog::TFileDialog(HWND owner, std::span<const kestrove::common::FileFilter> filters)
    : filter_(DialogFilter(filters)), file_(32768, L'\0') {
  dialog_.lStructSize = sizeof dialog_;
  dialog_.hwndOwner = owner;
  dialog_.lpstrFilter = filter_.c_str();
  dialog_.nFilterIndex = 1;
  dialog_.lpstrFile = file_.data();
  dialog_.nMaxFile = static_cast<DWORD>(file_.size());
  dialog_.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
}

std::string TFileDialog::Name() const { return Utf8(file_.data()); }

void CheckDialogShown(const char* dialog) {
  const DWORD code = CommDlgExtendedError();
  if (code == 0) return;
  char number[16];
  std::snprintf(number, sizeof number, "%04lX", static_cast<unsigned long>(code));
  throw std::runtime_error(std::string("Cannot show the ") + dialog + " dialog (error 0x" + number +
                           ")");
}

bool ChooseListFont(HWND owner, LOGFONTW& font, COLORREF& colour, LOGFONTW& offered) {
  FontDialogStart start{font.lfWeight >= FW_BOLD, font.lfItalic != 0, {}};
  CHOOSEFONTW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpLogFont = &font;
  dialog.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK;
  dialog.rgbColors = colour;
  dialog.lpfnHook = NoteOfferedFont;
  dialog.lCustData = reinterpret_cast<LPARAM>(&start);
  if (!ChooseFontW(&dialog)) return false;
  colour = dialog.rgbColors;
  offered = start.offered;
  return true;
}
