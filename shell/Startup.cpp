#include "shell/Startup.h"

#include "controls/Accelerators.h"
#include "core/AppCfg.h"
#include "core/MsgBox.h"
#include "controls/MLFormTranslator.h"
#include "controls/WindowFit.h"
#include "controls/HelpContext.h"
#include "core/PXWKDaten.h"
#include "core/StartOpening.h"
#include "core/WKCfg.h"
#include "platform/MessageService.h"
#include "platform/OutsideSignals.h"
#include "platform/SilentAbort.h"
#include "platform/TerminationSignals.h"
#include "reports/DefaultLayouts.h"
#include "shell/PXMainForm.h"
#include "shell/SplashForm.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <csignal>
#include <memory>

namespace {

bool g_ending = false;

// The boxes of a program that ends on a signal: each goes to the log and is
// answered with its proposed button, none waits for a hand.
LogMessageService &endingMessages()
{
    static LogMessageService service;
    return service;
}

// The loop runs until the main window closes, even while other top-level
// windows are still open (they close with it). The main window closes only
// once every window agreed, so the loop ends without asking them again (a
// quit would, and a window that said "Nein" to that second question would
// stay alone in a process whose main window is gone).
class QuitWhenClosed : public QObject
{
public:
    explicit QuitWhenClosed(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window may refuse to close; look once it has decided.
        if (watched == m_window && event->type() == QEvent::Close)
            QTimer::singleShot(0, this, [this] {
                if (!m_window->isVisible())
                    QCoreApplication::exit(0);
            });
        return false;
    }

private:
    QWidget *m_window;
};

// Nested dialog loops end first; the main window closes once they have.
void closeWindowsOnSignal(const QPointer<QWidget> &mainForm)
{
    if (!mainForm)
        return;
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(10, mainForm, [mainForm] { closeWindowsOnSignal(mainForm); });
        return;
    }
    mainForm->close();
}

// A termination signal ends the program as "Beenden" does: open dialogs are
// cancelled, the work windows store their records and close, the settings
// are saved, and main() then releases the lock file and the socket. A second
// signal ends the loop even when a window kept the program open.
void CloseOnTerminationSignals(QWidget *mainForm)
{
    TerminationSignals *termination = TerminationSignals::install();
    // There is a window to close now: the signal waits for the loop.
    TerminationSignals::SetEndAtOnce(false);
    const QPointer<QWidget> form(mainForm);
    const auto onSignal = [form, termination] {
        if (termination->received() > 1)
            QCoreApplication::exit(0);
        else
            closeWindowsOnSignal(form);
    };
    ConnectOutside(termination, &TerminationSignals::requested, mainForm, [onSignal] {
        if (!g_ending) {
            g_ending = true;
            MessageService::install(&endingMessages());
            // Whatever still waits (a dialog of another library, a slow
            // store), the program is gone within a few seconds.
            QTimer::singleShot(EndingGraceMs, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        }
        onSignal();
    });
    // A signal that came while the program was starting.
    if (termination->received() > 0)
        QTimer::singleShot(0, mainForm, [termination] { emit termination->requested(SIGTERM); });
}

// The data did not answer while the start opened the last competition: the
// start waits for them again as it did first, in the box that offers to work
// locally for this run or to end, and makes them usable anew.
DataWait WaitForDataAgain()
{
    try {
        SetWKDaten(TPXWKDaten::Create(AppCfg(), WKCfg()));
    } catch (const SilentAbort &) {
        return DataWait::End;
    }
    return AppCfg().LocalThisRun() ? DataWait::Local : DataWait::Back;
}

} // namespace

bool EndingOnSignal() { return g_ending; }

int RunProgram(const MainFormFactory &createMainForm)
{
    QCoreApplication::setApplicationName(QStringLiteral("Pendrix"));

    auto splash = std::make_unique<TSplashForm>();
    splash->show();
    splash->repaint();

    // The data version label of new competitions is fixed from here on
    // (CurrentDBVersion); the settings read the program INI file now.
    SetAppCfg(std::make_unique<TPXAppCfg>());
    AppCfg().ProgTyp = '3';
    // The report and label layouts the program ships, for a fresh install.
    InstallDefaultLayouts();
    InstallDefaultLabelLayouts();
    SetWKCfg(std::make_unique<TPXWKCfg>());
    TUrWKDaten::WKPrefix = QStringLiteral("PXWK");
    // Finds the data root and makes it usable; a session that cannot start
    // has shown its error and ends the start here.
    SetWKDaten(TPXWKDaten::Create(AppCfg(), WKCfg()));
    SetWKOpener({[] { return WKDaten().OpenWK(); }, [] { WKDaten().WKFolder.clear(); },
                 [] { return OpenLastWK(WKDaten()); }, WaitForDataAgain});

    // The main window owns the first translator; it needs the table in place.
    EnsureTranslationTable();
    RedirectShortCutToText();
    // Before the main window: it shows itself while it is made, and a window
    // gets its Alt+letters and F1 when it is shown.
    InstallHelpKey();
    InstallAccelerators();
    InstallWindowFitting();
    // A local run before this one left its entries and times in this
    // workstation's competition files: said once, now that the data are
    // back, as the loop begins (over the main window, which shows itself
    // while it is made).
    QObject startNote;
    QTimer::singleShot(0, &startNote, [] {
        const QString note = AppCfg().TakeLocalRunNote();
        if (!note.isEmpty())
            MsgDialog(QStringLiteral("Pendrix"), note, MsgDlgType::Information, true, {ModalResult::OK});
    });
    std::unique_ptr<QWidget> mainForm = createMainForm();
    new QuitWhenClosed(mainForm.get());
    CloseOnTerminationSignals(mainForm.get());
    splash.reset();

    MessageService *boxes = &MessageService::instance();
    g_ending = false;
    const int exitCode = QApplication::exec();

    mainForm.reset();
    if (g_ending) {
        MessageService::install(boxes == &endingMessages() ? nullptr : boxes);
        g_ending = false;
    }
    TerminationSignals::install()->forget();
    SetWKOpener({});
    FreeWKDaten();
    FreeWKCfg();
    FreeAppCfg();
    return exitCode;
}
