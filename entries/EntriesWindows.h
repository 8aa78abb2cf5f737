#pragma once

// Registers the work windows of the entries (categories, ...) with the
// window registry, so the main window's menu items open them.
void RegisterEntriesWindows();
