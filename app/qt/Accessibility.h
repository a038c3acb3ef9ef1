// What the window tells a screen reader beyond the toolkit's defaults: the
// main window is a frame, and each tool button on the bar names its access
// key as the key of its Press action.
#pragma once

// Installs the accessibility factory; call once the application exists.
void InstallAccessibility();
