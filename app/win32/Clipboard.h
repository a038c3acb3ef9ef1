// The system's clipboard, as the native window fills it.
#pragma once

#include <windows.h>

#include <string>

// Puts `bytes` on the clipboard as CF_TEXT and `text` as CF_UNICODETEXT,
// replacing what it held. Throws when the clipboard cannot be opened.
void PutOnClipboard(HWND owner, const std::string& bytes, const std::wstring& text);
