// The default error handler of the native window.
#pragma once

#include <windows.h>

#include <string>

// The message in an error box titled with the application's title, a full
// stop added by the shared rule.
void ShowError(HWND owner, const std::string& utf8Message);
