// Start-up of the native window: the main window (created first, so it is
// the main window), the settings dialog, then the message loop.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "app/win32/uMain.h"
#include "app/win32/uSettings.h"
#include "platform/WinDll.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  kestrove::platform::LoadDllsFromTheSystemFolderAlone();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the shell's file dialogs need it
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  TKestrove main(instance);
  TSettings settings(instance);
  Settings = &settings;
  main.Show(show);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (main.Handle != nullptr && TranslateAcceleratorW(main.Handle, main.AccessKeys, &message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  Settings = nullptr;
  return static_cast<int>(message.wParam);
}
