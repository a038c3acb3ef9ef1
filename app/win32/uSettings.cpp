/*
 * Runs the settings dialog as a modeless window inside a message loop of its own. DialogProc keeps
 * the object pointer in the dialog's DWLP_USER slot and sends every message on to Message. Each
 * message in the loop goes first to Key, then to IsDialogMessageW. OK copies the check box into
 * CompleteReading. OK, Cancel and the close box all store the box's state in cbCompleteChecked and
 * set done_, which ends the loop.
 */
#include "app/win32/uSettings.h"

#include <algorithm>
#include <string_view>

#include "app/common/DesignedLayout.h"
#include "app/win32/Dpi.h"
#include "app/win32/resource.h"

TSettings* Settings = nullptr;
bool CompleteReading = false;

namespace common = kestrove::common;

void TSettings::ShowModal(HWND owner) {
  // A loop of the dialog's own, so that its keys can be seen before the
  // dialog manager gives them a meaning.
  done_ = false;
  Handle = CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_SETTINGS), owner, DialogProc,
                              reinterpret_cast<LPARAM>(this));
  if (Handle == nullptr) return;
  // The owner is enabled again before DestroyWindow, so the activation can return to it.
  if (owner != nullptr) EnableWindow(owner, FALSE);
  ShowWindow(Handle, SW_SHOW);
  MSG message;
  while (!done_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Key runs before IsDialogMessageW, so its handling of C and Escape wins over the dialog
    // manager's.
    if (Key(message)) continue;
    if (!IsDialogMessageW(Handle, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (owner != nullptr) EnableWindow(owner, TRUE);
  DestroyWindow(Handle);
  Handle = nullptr;
  if (owner != nullptr) SetActiveWindow(owner);
  if (!done_) PostQuitMessage(0);  // the loop ended on WM_QUIT: pass it on
}

bool TSettings::Key(const MSG& message) {
  // Only the dialog and its direct children are looked at.
  if (message.hwnd != Handle && GetParent(message.hwnd) != Handle) return false;
  const bool alt = message.message == WM_SYSCHAR;
  const bool plain = message.message == WM_CHAR && GetFocus() != nullptr;
  if ((alt || plain) && (message.wParam == 'c' || message.wParam == 'C')) {
    HWND box = GetDlgItem(Handle, IDC_CBCOMPLETE);
    SetFocus(box);
    // BM_CLICK toggles the box and sends the same notification a mouse click would.
    SendMessageW(box, BM_CLICK, 0, 0);
    return true;
  }
  // Escape is swallowed here, before IsDialogMessageW can turn it into IDCANCEL.
  if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) return true;  // stays open
  return false;
}

void TSettings::Close() {
  // Cancel records the box too, so the next showing starts with it as it was left; only OK changes
  // CompleteReading.
  cbCompleteChecked = IsDlgButtonChecked(Handle, IDC_CBCOMPLETE) == BST_CHECKED;
  done_ = true;
}

void TSettings::btnOKClick() {
  CompleteReading = IsDlgButtonChecked(Handle, IDC_CBCOMPLETE) == BST_CHECKED;
  Close();
}

// The designed pixels, scaled to the screen. Moved to a screen of another
// scale, Windows scales the dialog as it does any.
void TSettings::Place() {
  const int dpi = WindowDpi(Handle);
  // At twice the design DPI, every designed size doubles.
  auto scaled = [dpi](int designed) { return MulDiv(designed, dpi, common::kSettingsDesignDpi); };
  LOGFONTW font{};
  // A negative height asks for the character height in pixels rather than the cell height.
  font.lfHeight = -scaled(common::kSettingsFontPixels);
  font.lfCharSet = DEFAULT_CHARSET;
  const std::string_view face = common::kSettingsFontFace;
  // Each narrow character widens into the zeroed face array, which keeps its terminator.
  std::copy(face.begin(), face.end(), font.lfFaceName);
  font_ = CreateFontIndirectW(&font);
  struct Place {
    int id;
    common::Rect rect;
  };
  for (const Place& p :
       {Place{IDC_CBCOMPLETE, common::kSettingsCompleteRect}, Place{IDOK, common::kSettingsOkRect},
        Place{IDC_BTNCANCEL, common::kSettingsCancelRect}}) {
    HWND control = GetDlgItem(Handle, p.id);
    // There is no redraw, because the dialog is not shown yet.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    MoveWindow(control, scaled(p.rect.left), scaled(p.rect.top), scaled(p.rect.width),
               scaled(p.rect.height), FALSE);
  }
  const common::Rect& window = common::kSettingsWindowRect;
  SetWindowPos(Handle, nullptr, scaled(window.left), scaled(window.top), scaled(window.width),
               scaled(window.height), SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK TSettings::DialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  // Messages before WM_INITDIALOG find no pointer and get the default handling.
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, l);
  auto* self = reinterpret_cast<TSettings*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (self == nullptr) return FALSE;
  if (message == WM_INITDIALOG) self->Handle = dialog;
  return self->Message(message, w, l);
}

INT_PTR TSettings::Message(UINT message, WPARAM w, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      Place();
      CheckDlgButton(Handle, IDC_CBCOMPLETE, cbCompleteChecked ? BST_CHECKED : BST_UNCHECKED);
      // Cancel is the default button, so Enter presses it.
      SendMessageW(Handle, DM_SETDEFID, IDC_BTNCANCEL, 0);
      if (!shownBefore_) {
        shownBefore_ = true;
        SetFocus(GetDlgItem(Handle, IDC_CBCOMPLETE));
        return FALSE;  // the focus is set
      }
      // Later showings let the dialog manager choose the focus.
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(w)) {
        case IDOK:
          btnOKClick();
          return TRUE;
        case IDC_BTNCANCEL:
          Close();
          return TRUE;
        case IDCANCEL:  // Escape: the dialog stays open
          return TRUE;
      }
      break;
    case WM_CLOSE:
      Close();
      return TRUE;
    case WM_DESTROY:
      // Place makes a new font on every WM_INITDIALOG, so each showing frees its own here.
      if (font_ != nullptr) DeleteObject(font_);
      font_ = nullptr;
      break;
  }
  return FALSE;
}
