/*
 * Sets up the participant import with the exchange rules, its own window title and help context.
 */
#include "shell/PXWKImportForm.h"

TPXWKImportForm::TPXWKImportForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TTeilnImportForm(owner, mainFormUtil, TImportRules::Exchange)
{
    setWindowTitle(QStringLiteral("Daten in den Wettkampf importieren"));
    HelpContext = 1110;
}
