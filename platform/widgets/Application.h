#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// The one place where events enter the program. A SilentAbort ends the action
// quietly; any other exception is handed to the application-wide handler
// (in network mode that runs the network check) and never crosses the event loop.
// Qt's own dialogs speak German (Qt's translations "qtbase_de").
// The events of another thread with an event loop (a look at the server)
// pass here too: caught and logged, they reach neither the handler nor the
// windows' bookkeeping, which belong to the windows' thread.
class PendrixApplication : public QApplication
{
    Q_OBJECT
public:
    PendrixApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    using ExceptionHandler = std::function<void(const std::exception *)>;
    // Set on the windows' thread, and called there only.
    static void setExceptionHandler(ExceptionHandler handler);

    // The same catching, for code that runs outside notify (timers fired
    // from a test, queued calls run by hand).
    static void runGuarded(const std::function<void()> &action);
};

class QWidget;

// How long ago (milliseconds) an input event happened that carries the
// window system's time timestamp, on the program's monotonic clock: every key
// and mouse event the program handles tells how the window system's clock
// stands to the program's (TEventMoment), the mouse's moves most often.
qint64 InputEventAge(quint64 timestamp);

// The window a dialog or box opens over: the one the user works in (the
// active window: a work window or the dialog that asks), else the modal
// dialog on top, else the program's main window; nullptr without any, and
// on any thread but the windows'. A
// dialog made with it as parent stays with that window when the desktop
// raises it, and the window stays visible under it.
QWidget *DialogOwner();

// After a box or dialog over window closed: window (when still shown) is
// the active window again.
void GiveFocusBack(QWidget *window);

// Restores a window from the minimised state and brings it to the front.
void BringToFront(QWidget *window);

// The hourglass for a long operation, and the normal cursor again. Calls do
// not nest: one RestoreCursor ends any number of SetHourglass. Nothing
// without a QApplication.
void SetHourglass();
void RestoreCursor();
