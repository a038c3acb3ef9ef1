/*
 * Gives the program's own path and where its settings file is read and written. Writing goes to
 * the roaming application-data folder; reading falls back to a copy in the Windows folder only
 * while the new file does not exist.
 */
#include "app/win32/SettingsFile.h"

#include <windows.h>

#include <shlobj.h>

namespace {

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::wstring ModuleFileName() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // n is the count of characters copied, so the string is cut down to the path.
  path.resize(n);
  return path;
}

SettingsPaths SettingsLocation(const std::wstring& bareName) {
  SettingsPaths paths;
  wchar_t* appData = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &appData))) {
    paths.write = std::wstring(appData) + L"\\Kestrove\\" + bareName;
  } else {
    paths.write = bareName;  // the private-profile service's own folder
  }
  CoTaskMemFree(appData);
  paths.read = paths.write;
  if (!FileExists(paths.write)) {
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring legacy = std::wstring(windows, n) + L"\\" + bareName;
    // A result of zero or of MAX_PATH or more leaves the buffer unusable, so the legacy file is
    // then ignored.
    if (n > 0 && n < MAX_PATH && FileExists(legacy)) paths.read = legacy;
  }
  return paths;
}
