// The dots per inch the native window draws at: the system's, a screen's,
// a window's.
#pragma once

#include <windows.h>

// The system's dots per inch, at which windows made before any screen was
// asked are drawn.
int SystemDpi();

// A screen's dots per inch, where Windows tells (8.1 on), else the system's.
int MonitorDpi(HMONITOR monitor);

// The dots per inch `window` is shown at: its screen's where Windows tells
// (10, version 1607, on), else the system's.
int WindowDpi(HWND window);
