#pragma once

// Registers the dialogs and work windows of this library with the window
// registry, so the main window can open them by class name.
void RegisterShellWindows();
