#include "app/ProgramWindows.h"

#include "entries/EntriesWindows.h"
#include "shell/ShellWindows.h"
#include "startlists/PXBahnBAhnen.h"

void RegisterProgramWindows()
{
    RegisterShellWindows();
    RegisterEntriesWindows();
    RegisterStartlistsWindows();
}
