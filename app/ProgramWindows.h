#pragma once

#include <memory>

class QWidget;

// Registers every window the main window can open, by class name. A window
// that is not registered here leaves its menu item disabled.
void RegisterProgramWindows();

// The main window as the program starts it: every window registered, then
// the main window made (it shows itself). PENDRIX_AUTOCLOSE_MS closes it
// after that many milliseconds, so scripts and tests see the program end on
// its own.
std::unique_ptr<QWidget> CreateProgramMainForm();
