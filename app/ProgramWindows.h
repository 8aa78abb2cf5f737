#pragma once

// Registers every window the main window can open, by class name. A window
// that is not registered here leaves its menu item disabled.
void RegisterProgramWindows();
