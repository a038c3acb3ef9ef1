// The system's common dialogs as the native window uses them: open and
// save over the shared filters, and the font dialog.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <span>
#include <string>
#include <vector>

#include "app/common/FileFilters.h"

// The system's open or save dialog over `filters`, the first chosen; no
// question when a file is to be replaced.
class TFileDialog {
 public:
  TFileDialog(HWND owner, std::span<const kestrove::common::FileFilter> filters);
  TFileDialog(const TFileDialog&) = delete;
  TFileDialog& operator=(const TFileDialog&) = delete;

  // Whether a file was chosen. A dialog ended by the program's quit
  // message may answer "chosen" with no name (Wine's does): no choice.
  bool Open() { return GetOpenFileNameW(&dialog_) != FALSE && file_[0] != L'\0'; }
  bool Save() { return GetSaveFileNameW(&dialog_) != FALSE && file_[0] != L'\0'; }
  std::string Name() const;                                                   // UTF-8
  int FilterIndex() const { return static_cast<int>(dialog_.nFilterIndex); }  // from 1

 private:
  std::wstring filter_;
  std::vector<wchar_t> file_;
  OPENFILENAMEW dialog_{};
};

// A common dialog that returned without a choice was either cancelled or
// could not be shown; only the second is an error, thrown with the
// dialog's name (`dialog`) and the system's code.
void CheckDialogShown(const char* dialog);

// The system's font dialog, started from `font` and `colour` (both changed
// to the choice). The dialog is set to the style `font` has where it shows
// another (for a face it does not list it shows another face's first
// style); `offered` is what it offered once set up, so that what the user
// did not touch is not taken as changed. False when nothing was chosen
// (CheckDialogShown tells why).
bool ChooseListFont(HWND owner, LOGFONTW& font, COLORREF& colour, LOGFONTW& offered);
