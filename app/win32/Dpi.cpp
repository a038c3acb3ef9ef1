/*
 * Reports dots per inch. A screen's or window's value comes from functions looked up at run time,
 * so the program still starts where they are absent, and SystemDpi is used whenever the lookup or
 * the call gives nothing.
 */
#include "app/win32/Dpi.h"

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

int MonitorDpi(HMONITOR monitor) {
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Looked up on the first call only; the static keeps the result, null included, for every later
  // call.
  static const auto getDpiForMonitor = [] {
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return shcore == nullptr ? nullptr
                             : reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(
                                   GetProcAddress(shcore, "GetDpiForMonitor")));
  }();
  UINT x = 0, y = 0;
  // A zero answer is not trusted and falls through to the system's value.
  if (getDpiForMonitor != nullptr && getDpiForMonitor(monitor, 0, &x, &y) == S_OK && y != 0) {
    return static_cast<int>(y);  // 0: MDT_EFFECTIVE_DPI
  }
  return SystemDpi();
}

int WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi != 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}
