#include "entries/EntriesWindows.h"

#include "entries/PXMldImportForm.h"
#include "entries/PXMldKategorienForm.h"
#include "shell/FormRegistry.h"

void RegisterEntriesWindows()
{
    RegisterChildForm<TPXMldKategorienForm>();
    RegisterChildForm<TPXMldImportForm>();
}
