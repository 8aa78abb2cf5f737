#pragma once

#include "shell/TeilnImportForm.h"

// "Daten in den Wettkampf importieren": a participant exchange file (the
// whole competition's participants with times) into the open competition.
class TPXWKImportForm : public TTeilnImportForm
{
    Q_OBJECT
public:
    TPXWKImportForm(QWidget *owner, IMainFormUtil *mainFormUtil);
};
