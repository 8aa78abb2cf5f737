#include "app/ProgramWindows.h"

#include "entries/EntriesWindows.h"
#include "shell/ShellWindows.h"

void RegisterProgramWindows()
{
    RegisterShellWindows();
    RegisterEntriesWindows();
}
