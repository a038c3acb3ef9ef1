// Where a Windows program's DLLs loaded at run time may come from.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cstring>

namespace kestrove::platform {

// From now on, DLLs loaded at run time (by the program, the common dialogs,
// the shell) are looked for in the system folder alone, never beside the
// program or in the current folder, where a planted DLL may wait (a
// Downloads folder, an unpacked zip). SetDefaultDllDirectories is Windows
// 8's, and Windows 7's with KB2533623: asked for by name, so that a Windows
// 7 without it still starts the program.
inline void LoadDllsFromTheSystemFolderAlone() {
  using SetDefault = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const FARPROC found = GetProcAddress(kernel, "SetDefaultDllDirectories");
  if (found == nullptr) return;
  SetDefault setDefault;
  static_assert(sizeof setDefault == sizeof found);
  std::memcpy(&setDefault, &found, sizeof found);
  setDefault(0x00000800);  // LOAD_LIBRARY_SEARCH_SYSTEM32
}

}  // namespace kestrove::platform

#endif
