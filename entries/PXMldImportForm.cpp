/*
 * Configures the shared participant import window for entries, with its own title and help page.
 */
#include "entries/PXMldImportForm.h"

TPXMldImportForm::TPXMldImportForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TTeilnImportForm(owner, mainFormUtil, TImportRules::Entry)
{
    setWindowTitle(QStringLiteral("Meldungen importieren"));
    HelpContext = 2140;
}
