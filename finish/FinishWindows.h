#pragma once

<<<<<<< HEAD
// Registers the work windows of the finish with the main window's window
// registry.
=======
// Registers every window of the finish for the main window (by class name).
>>>>>>> a389f69 (SportIdent / SI-Karten lesen: the card readout window enters each card through the card-entry service, shows it in its log with missing controls, rented and lost cards (with the error sound) and the last card below, asks about unknown cards with the program's dialogs, handles read errors and a station that is not ready; quick-result labels wait once per runner and print by themselves when a sheet is full; Log-Datei / Bericht lists a card log with its punches in pairs of rows; shipped log, log report and label layouts, help section and pictures)
void RegisterFinishWindows();
