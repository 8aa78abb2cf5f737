#pragma once

// Whether the program's end ("Beenden", Strg+Q, the main window closed) is
// asking its work windows now whether they may close: a window's question
// then speaks of ending the program, not of closing the window.
bool ProgramEndAsking();
