#pragma once

// Registers the work windows of the finish with the main window's window
// registry.
void RegisterFinishWindows();
