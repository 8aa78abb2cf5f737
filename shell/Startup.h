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

// True once a termination signal (SIGTERM, SIGINT, SIGHUP) asked the program
// to end: nobody is there to answer, so windows close without asking (a
// valid edit is stored, an invalid one dropped with a line in the log) and
// every box goes to the log. The loop ends at the latest after
// EndingGraceMs, whatever still waits.
bool EndingOnSignal();
constexpr int EndingGraceMs = 4000;
