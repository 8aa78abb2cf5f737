#pragma once

#include <QWidget>

#include <functional>
#include <memory>

// Builds and shows the main window; called once the settings exist.
using MainFormFactory = std::function<std::unique_ptr<QWidget>()>;

// The main program sequence after the single-instance check: splash window,
// program settings (product kind '3'), competition settings, main window,
// message loop until the main window closes, then everything freed again in
// reverse order. Returns the exit code of the message loop. An exception
// in the sequence ends the start there; the caller decides what it shows.
int RunProgram(const MainFormFactory &createMainForm);
