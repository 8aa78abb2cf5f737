#pragma once

#include "controls/HelpContext.h"

class QHBoxLayout;
class QPushButton;
class QWidget;

// The right-aligned OK, "Abbrechen" and "Hilfe" buttons of a dialog, OK the
// default and "Hilfe" at the dialog's "HelpContext" property. The dialog keeps
// the buttons in its own members; the caller adds the row to its layout and
// connects OK and "Abbrechen".
QHBoxLayout *MakeOkCancelHelpRow(QWidget *dialog, QPushButton *&ok, QPushButton *&cancel, QPushButton *&help);
