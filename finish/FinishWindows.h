#pragma once

// Registers every window of the finish for the main window (by class name).
void RegisterFinishWindows();
