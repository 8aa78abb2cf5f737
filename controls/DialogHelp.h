#pragma once

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QWidget;

// The help file at the section of a help context number; a missing help file
// is reported with its path.
void ShowHelpContext(int context);

// Makes the dialog's "Hilfe" button open the help at its context number.
void ConnectHelpButton(QAbstractButton *button, int context);

// The right-aligned OK, "Abbrechen" and "Hilfe" buttons of a dialog, OK the
// default and "Hilfe" at the dialog's "HelpContext" property. The dialog keeps
// the buttons in its own members; the caller adds the row to its layout and
// connects OK and "Abbrechen".
QHBoxLayout *MakeOkCancelHelpRow(QWidget *dialog, QPushButton *&ok, QPushButton *&cancel, QPushButton *&help);
