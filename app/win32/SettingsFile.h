// Where the native window's settings file lives.
#pragma once

#include <string>

// The program's own path, as the system gives it.
std::wstring ModuleFileName();

// Where the settings file `bareName` is read from and written to: the
// user's application-data folder; a file left in the Windows folder is read
// while it is the only one.
struct SettingsPaths {
  std::wstring read;
  std::wstring write;
};
SettingsPaths SettingsLocation(const std::wstring& bareName);
