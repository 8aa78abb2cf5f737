#pragma once

class QWidget;

// Dialogs open at a size where nothing is cut. A dialog is laid out from its
// controls; its caption is not part of that, and a long German caption
// ("Wettkampf-Einstellungen bearbeiten") over a small dialog would end in
// dots on the title bar.

// The width the title bar needs for the window's caption: the caption in a
// bold font beside the window icon and the title-bar buttons.
int CaptionWidth(const QWidget *window);
// Widens the window to its caption's width, also when its layout fixes its
// size.
void FitCaption(QWidget *window);
// A dialog the user can resize opens at the size the user gave it last time
// (section of its class name in the program INI file, key "Dialog"); the
// size is stored when it closes at another size than it opened with.
void RestoreDialogSize(QWidget *dialog);
void StoreDialogSize(QWidget *dialog);
// Fits the caption of every dialog the program shows and gives it its
// stored size, as it is shown; stores its size as it closes.
void InstallWindowFitting();
