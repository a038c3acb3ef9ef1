/*
 * Shows an error message in a modal box owned by `owner`, after turning the UTF-8 text into wide
 * text.
 */
#include "app/win32/ErrorBox.h"

#include "app/common/Texts.h"
#include "platform/WinText.h"

void ShowError(HWND owner, const std::string& utf8Message) {
  using kestrove::platform::WidePath;
  MessageBoxW(owner, WidePath(kestrove::common::WithFullStop(utf8Message)).c_str(),
              WidePath(kestrove::common::kApplicationTitle).c_str(), MB_OK | MB_ICONERROR);
}
