#pragma once

class QAbstractButton;

// The help file at the section of a help context number; a missing help file
// is reported with its path.
void ShowHelpContext(int context);

// Makes the dialog's "Hilfe" button open the help at its context number.
void ConnectHelpButton(QAbstractButton *button, int context);
