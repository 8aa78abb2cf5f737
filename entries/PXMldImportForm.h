#pragma once

#include "shell/TeilnImportForm.h"

// "Meldungen importieren": entries with their clubs and addresses from a
// delimited or fixed-width file or an IOF XML entry list.
class TPXMldImportForm : public TTeilnImportForm
{
    Q_OBJECT
public:
    TPXMldImportForm(QWidget *owner, IMainFormUtil *mainFormUtil);
};
