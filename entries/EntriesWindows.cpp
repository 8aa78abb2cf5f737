#include "entries/EntriesWindows.h"

#include "entries/PXMldDirektForm.h"
#include "entries/PXMldImportForm.h"
#include "entries/PXMldKategorienForm.h"
#include "entries/PXMldTeilnehmerForm.h"
#include "entries/PXMldTeilnehmerSIForm.h"
#include "shell/FormRegistry.h"

void RegisterEntriesWindows()
{
    RegisterChildForm<TPXMldKategorienForm>();
    RegisterChildForm<TPXMldTeilnehmerForm>();
    RegisterChildForm<TPXMldImportForm>();
    RegisterChildForm<TPXMldDirektForm>();
    RegisterChildForm<TPXMldDirektSIForm>();
    RegisterChildForm<TPXMldTeilnehmerSIForm>();
}
