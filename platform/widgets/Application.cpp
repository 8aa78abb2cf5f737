#include "platform/widgets/Application.h"

#include "platform/EventMoment.h"
#include "platform/SilentAbort.h"
#include "platform/Sound.h"
#include "platform/widgets/TypeAhead.h"

#include <QDebug>
#include <QMainWindow>
#include <QProxyStyle>
#include <QLibraryInfo>
#include <QTranslator>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <vector>

namespace {
bool g_hourglass = false;

// The thread of the windows. Another thread with an event loop of its own
// (the settings look at the server, a worker) delivers its events through
// the same notify; the state below belongs to the windows' thread alone.
bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The desktop's style, except that a greyed menu item can be pointed at: its
// status tip then says in the status bar why it is greyed.
class GreyedItemsSpeak : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The windows whose events are being handled, innermost last: a box that
// an event's handler opens belongs over the window the event came to, even
// when another window (the main window, a window of another program) has
// the focus meanwhile, as when a card read at a station asks a question.
// Only the windows' thread keeps it.
std::vector<QPointer<QWidget>> &eventWindows()
{
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

// The top-level window an event for receiver belongs to; a pop-up (a menu)
// stands for the window it opened from.
QWidget *eventWindowOf(QObject *receiver)
{
    QObject *o = receiver;
    while (o && !o->isWidgetType())
        o = o->parent();
    auto *w = static_cast<QWidget *>(o);
    for (int depth = 0; w && depth < 8; ++depth) {
        QWidget *window = w->window();
        if (!window->windowFlags().testFlag(Qt::Popup) && window->windowType() != Qt::ToolTip)
            return window;
        w = window->parentWidget();
    }
    return nullptr;
}

TEventMoment &inputMoment()
{
    static TEventMoment moment;
    return moment;
}

PendrixApplication::ExceptionHandler &handler()
{
    static PendrixApplication::ExceptionHandler h;
    return h;
}
} // namespace

PendrixApplication::PendrixApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The desktop has one sound for every kind the windows ask for.
    SetSoundPlayer([](unsigned) { QApplication::beep(); });
    setStyle(new GreyedItemsSpeak);
    // The program speaks German, and so do Qt's own dialogs (choosing a
    // file or a printer, their buttons) in every locale. Without Qt's
    // translations installed they stay English.
    auto *qt = new QTranslator(this);
    if (qt->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qt);
    else
        delete qt;
}

void PendrixApplication::setExceptionHandler(ExceptionHandler h) { handler() = std::move(h); }

void PendrixApplication::runGuarded(const std::function<void()> &action)
{
    try {
        action();
    } catch (const SilentAbort &) {
    } catch (const std::exception &e) {
        qWarning() << "Unhandled exception:" << e.what();
        if (onWindowThread() && handler())
            handler()(&e);
    } catch (...) {
        qWarning() << "Unhandled exception of unknown type";
        if (onWindowThread() && handler())
            handler()(nullptr);
    }
}

bool PendrixApplication::notify(QObject *receiver, QEvent *event)
{
    // Another thread's event only must not throw into its loop: the event
    // windows, the input clock and the handler are the windows' thread's.
    if (!onWindowThread()) {
        bool result = false;
        runGuarded([&] { result = QApplication::notify(receiver, event); });
        return result;
    }
    // Only events a handler can answer with a box: input, timers, queued
    // calls and posted work. Painting and the like go straight through.
    bool tracked = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        // Each tells how the window system's clock stands to ours; a key
        // handed on from before its window had the keyboard is old news.
        if (!dynamic_cast<TTypedAheadKey *>(event))
            inputMoment().Age(static_cast<QInputEvent *>(event)->timestamp());
        break;
    default:
        break;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Timer:
    case QEvent::MetaCall:
    case QEvent::SockAct:
    case QEvent::Close:
        eventWindows().push_back(eventWindowOf(receiver));
        tracked = true;
        break;
    default:
        break;
    }
    bool result = false;
    runGuarded([&] { result = QApplication::notify(receiver, event); });
    if (tracked)
        eventWindows().pop_back();
    return result;
}

qint64 InputEventAge(quint64 timestamp) { return inputMoment().Age(timestamp); }

QWidget *DialogOwner()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !onWindowThread())
        return nullptr;
    // A box asked from inside a modal dialog stands over that dialog.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible())
        return modal;
    // The window whose event is being handled: the box comes from there; from
    // a hidden one (a device's trace window nobody opened), from the window
    // it belongs to.
    for (auto it = eventWindows().rbegin(); it != eventWindows().rend(); ++it)
        for (QWidget *w = it->data(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
            if (w->isVisible())
                return w;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    if (modal)
        return modal;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow *>(w))
            return w;
    return nullptr;
}

void GiveFocusBack(QWidget *window)
{
    if (!window || !window->isVisible())
        return;
    QWidget *top = window->window();
    if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != top)
        return; // another modal dialog is still open and keeps the focus
    top->activateWindow();
}

void BringToFront(QWidget *window)
{
    if (!window)
        return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

void SetHourglass()
{
    if (g_hourglass || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    g_hourglass = true;
}

void RestoreCursor()
{
    if (!g_hourglass)
        return;
    QApplication::restoreOverrideCursor();
    g_hourglass = false;
}
