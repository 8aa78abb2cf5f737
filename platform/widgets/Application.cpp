#include "platform/widgets/Application.h"

#include "platform/SilentAbort.h"
#include "platform/Sound.h"

#include <QDebug>
#include <QMainWindow>
#include <QProxyStyle>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

namespace {
bool g_hourglass = false;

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
        if (handler())
            handler()(&e);
    } catch (...) {
        qWarning() << "Unhandled exception of unknown type";
        if (handler())
            handler()(nullptr);
    }
}

bool PendrixApplication::notify(QObject *receiver, QEvent *event)
{
    bool result = false;
    runGuarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

QWidget *DialogOwner()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow *>(w))
            return w;
    return nullptr;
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
