// The settings dialog on Win32: one option, whose OK button stores it in
// CompleteReading. The object lives for the whole run, so the check box
// keeps its state between showings.
#pragma once

#include <windows.h>

// Passed to the reader on every Open; set by the dialog's OK button.
extern bool CompleteReading;

class TSettings {
 public:
  explicit TSettings(HINSTANCE instance) : instance_(instance) {}

  // Shows the dialog modally and returns when it closes; the first time
  // with the focus on cbComplete.
  void ShowModal(HWND owner);

  HWND Handle = nullptr;  // while it shows
  bool cbCompleteChecked = false;

  void btnOKClick();

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l);
  INT_PTR Message(UINT message, WPARAM w, LPARAM l);
  void Place();
  void Close();
  // Keys the dialog manager would give another meaning: C is the check
  // box's access key alone, even where "&Cancel" marks it too.
  bool Key(const MSG& message);

  HINSTANCE instance_;
  HFONT font_ = nullptr;
  bool shownBefore_ = false;
  bool done_ = false;
};

extern TSettings* Settings;
