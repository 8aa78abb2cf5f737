#include "app/ProgramWindows.h"

#include "entries/EntriesWindows.h"
#include "shell/ShellWindows.h"
#include "shell/reporteditor/DWReportEditor.h"
#include "startlists/StartlistsWindows.h"

void RegisterProgramWindows()
{
    RegisterShellWindows();
    RegisterReportEditorWindows();
    RegisterEntriesWindows();
    RegisterStartlistsWindows();
}
