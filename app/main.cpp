#include "app/ProgramWindows.h"
#include "core/MsgBox.h"
#include "controls/ControlsMessageService.h"
#include "platform/Clock.h"
#include "platform/widgets/Application.h"
#include "platform/SilentAbort.h"
#include "platform/SingleInstance.h"
#include "platform/SystemFormats.h"
#include "platform/TerminationSignals.h"
#include "shell/FormRegistry.h"
#include "shell/PXMainForm.h"
#include "shell/ShellWindows.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

// PENDRIX_AUTOCLOSE_MS lets scripts and tests see the program end on its
// own: here a box shown before any window, closed after that many ms.
void CloseBoxesOnTheirOwn()
{
    const int ms = qEnvironmentVariableIntValue("PENDRIX_AUTOCLOSE_MS");
    if (ms <= 0)
        return;
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    timer->start(ms);
}

} // namespace

int main(int argc, char **argv)
{
    ReadLocalTimeZoneOnce();
    PendrixApplication app(argc, argv);
    PendrixApplication::setApplicationName("Pendrix");
    // Boxes and questions of the domain show the program's own dialogs.
    TControlsMessageService dialogs;
    MessageService::setDefault(&dialogs);
    SystemFormats::loadFromSystemLocale();
    // A SIGTERM or Ctrl+C ends the start at once while there is no main
    // window (a copy that waits for a hung one, a box nobody sees); once it
    // exists, the signal waits for the event loop, which closes the windows
    // as "Beenden" does and lets the guard remove its files.
    TerminationSignals::install();
    TerminationSignals::SetEndAtOnce(true);

    InstanceManager guard(InstanceName());
    switch (guard.start(ProcessCommandLine())) {
    case InstanceManager::Outcome::HandedOver:
        return 0;
    case InstanceManager::Outcome::Busy: {
        // The running copy hangs: this start did nothing the user asked
        // for, so it must not look like a hand-over to him or to a script.
        const QString text = QStringLiteral("Pendrix läuft schon, antwortet aber nicht");
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        CloseBoxesOnTheirOwn();
        ShowError(text);
        return 2;
    }
    case InstanceManager::Outcome::Failed:
        ShowError(guard.errorString());
        return 1;
    case InstanceManager::Outcome::First:
    case InstanceManager::Outcome::Proceed:
        break;
    }

    // The competition data's time checks read stored cards through the card record.

    try {
        const int exitCode = RunProgram(CreateProgramMainForm);
        SetOnShowOnce({});
        return exitCode;
    } catch (const SilentAbort &) {
        return 1; // the reason has been shown already
    } catch (const std::exception &e) {
        ShowError(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
