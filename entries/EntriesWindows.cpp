/*
 * Registers the six entry child forms with the shell's form registry, one RegisterChildForm call
 * per form type, so the main window can open each of them.
 */
#include "entries/EntriesWindows.h"

#include "entries/OLMldClubForm.h"
#include "entries/PXMldImportForm.h"
#include "entries/PXMldKategorienForm.h"
#include "entries/PXMldStartgeldForm.h"
#include "entries/PXMldTeilnehmerForm.h"
#include "entries/PXSILostForm.h"
#include "shell/FormRegistry.h"

void RegisterEntriesWindows()
{
    RegisterChildForm<TPXMldKategorienForm>();
    RegisterChildForm<TOLMldClubForm>();
    RegisterChildForm<TPXSILostForm>();
    RegisterChildForm<TPXMldStartgeldForm>();
    RegisterChildForm<TPXMldTeilnehmerForm>();
    RegisterChildForm<TPXMldImportForm>();
}
