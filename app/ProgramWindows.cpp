#include "app/ProgramWindows.h"

#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "entries/EntriesWindows.h"
#include "finish/FinishWindows.h"
#include "finish/PXZielFinishPC.h"
#include "platform/SilentAbort.h"
#include "shell/FormRegistry.h"
#include "shell/PXMainForm.h"
#include "shell/ShellWindows.h"
#include "shell/reporteditor/DWReportEditor.h"
#include "startlists/StartlistsWindows.h"

#include <QPointer>
#include <QTimer>

void RegisterProgramWindows()
{
    RegisterShellWindows();
    RegisterReportEditorWindows();
    RegisterEntriesWindows();
    RegisterStartlistsWindows();
    RegisterFinishWindows();
}

void OpenWindowsThatKeepTimes(TPXMainForm &main)
{
    if (WKCfg().WKNr == 0)
        return;
    const QMap<QString, int> windows = WaitingFinishWindows(WKDaten().WKDatabase());
    for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
        if (!IsChildFormRegistered(it.key()))
            continue;
        try {
            main.OpenChildForm(it.key(), true);
        } catch (const SilentAbort &) {
        }
    }
}

std::unique_ptr<QWidget> CreateProgramMainForm()
{
    RegisterProgramWindows();
    std::unique_ptr<QWidget> window(TPXMainForm::Create());
    // Times and punches a finish window still kept when the program last
    // ended (closed with the window, SIGTERM, a crash) are stored now,
    // without the operator having to think of it: each window that keeps
    // some opens, stores them as it opens and says so in its status bar.
    QPointer<TPXMainForm> main = static_cast<TPXMainForm *>(window.get());
    QTimer::singleShot(0, main, [main] {
        if (main)
            OpenWindowsThatKeepTimes(*main);
    });
    const int autoClose = qEnvironmentVariableIntValue("PENDRIX_AUTOCLOSE_MS");
    if (autoClose > 0)
        QTimer::singleShot(autoClose, window.get(), &QWidget::close);
    return window;
}
