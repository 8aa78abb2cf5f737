#include "app/ProgramWindows.h"

#include "entries/EntriesWindows.h"
#include "finish/FinishWindows.h"
#include "shell/PXMainForm.h"
#include "shell/ShellWindows.h"
#include "shell/reporteditor/DWReportEditor.h"
#include "startlists/StartlistsWindows.h"

#include <QTimer>

void RegisterProgramWindows()
{
    RegisterShellWindows();
    RegisterReportEditorWindows();
    RegisterEntriesWindows();
    RegisterStartlistsWindows();
    RegisterFinishWindows();
}

std::unique_ptr<QWidget> CreateProgramMainForm()
{
    RegisterProgramWindows();
    std::unique_ptr<QWidget> window(TPXMainForm::Create());
    const int autoClose = qEnvironmentVariableIntValue("PENDRIX_AUTOCLOSE_MS");
    if (autoClose > 0)
        QTimer::singleShot(autoClose, window.get(), &QWidget::close);
    return window;
}
