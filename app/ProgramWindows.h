#pragma once

#include <memory>

class QWidget;
class TPXMainForm;

// Registers every window the main window can open, by class name. A window
// that is not registered here leaves its menu item disabled.
void RegisterProgramWindows();

// The main window as the program starts it: every window registered, then
// the main window made (it shows itself). PENDRIX_AUTOCLOSE_MS closes it
// after that many milliseconds, so scripts and tests see the program end on
// its own. Once the loop runs, the finish windows that keep times for the
// open competition open (OpenWindowsThatKeepTimes).
std::unique_ptr<QWidget> CreateProgramMainForm();

// Opens every finish window whose feeds keep times, punches or device
// records of the open competition on this workstation (left when the window
// was closed or the program ended before they could be stored); each stores
// them as it opens.
void OpenWindowsThatKeepTimes(TPXMainForm &main);
