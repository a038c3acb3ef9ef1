// Opens a module in the real native window and prints how long it takes
// from the open dialog's answer to the list ready and painted, and the
// process's peak memory. Run under Wine (or Windows), on a display.
//   kestrove_win32_open_peak [MODULE]
// Without MODULE, a module of 1,048,576 names is written to the temporary
// folder first.
#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/win32/uMain.h"
#include "app/win32/uSettings.h"
#include "platform/WinText.h"
#include "tests/support/PeWriter.h"

namespace {

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

// Handles what the window has to do until it is idle.
void Settle() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The system's figures; under Wine the working set is the Linux process's
// resident memory, Wine's own included.
void PrintMemory(const char* when) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  std::printf("%s: peak working set %.1f MiB, peak private bytes %.1f MiB", when,
              static_cast<double>(counters.PeakWorkingSetSize) / 1048576.0,
              static_cast<double>(counters.PeakPagefileUsage) / 1048576.0);
  std::printf("\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::string module;
  if (argc > 1) {
    module = kestrove::platform::Utf8(argv[1]);
  } else {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    module = kestrove::platform::Utf8(temp) + "kestrove-names-1048576.dll";
    kestrove::testing::PeModule m;
    m.namesLast = true;
    m.names = kestrove::testing::BenchmarkNames(1'048'576);
    kestrove::testing::WriteBytes(module, kestrove::testing::BuildPe(m).bytes);
  }
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  TKestrove window(GetModuleHandleW(nullptr));
  TSettings settings(GetModuleHandleW(nullptr));
  Settings = &settings;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  window.settingsPath = std::wstring(temp) + L"kestrove-bench.ini";
  window.Show(SW_SHOWNORMAL);
  Settle();
  PrintMemory("before open");

  const LARGE_INTEGER start = Now();
  window.OpenModule(module);
  const LARGE_INTEGER listed = Now();
  RedrawWindow(window.ListView, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const LARGE_INTEGER painted = Now();
  ListView_EnsureVisible(window.ListView, window.Rows() - 1, FALSE);
  RedrawWindow(window.ListView, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const LARGE_INTEGER end = Now();
  std::printf(
      "rows %d; open to list ready %.1f ms, to the first frame painted %.1f ms, "
      "frame at the end %.1f ms\n",
      window.Rows(), Milliseconds(start, listed), Milliseconds(start, painted),
      Milliseconds(painted, end));
  PrintMemory("after open");
  // The reading alone, in a list of its own, after the Open, as a second figure.
  {
    kestrove::TNameList names;
    const LARGE_INTEGER from = Now();
    kestrove::ReadExportNames(module, names, false);
    std::printf("the reading alone: %.1f ms\n", Milliseconds(from, Now()));
  }

  Settings = nullptr;
  DeleteFileW(window.settingsPath.c_str());
  if (argc <= 1) DeleteFileW(kestrove::platform::WidePath(module).c_str());
  return window.Rows() == 1'048'576 ? 0 : 1;
}
