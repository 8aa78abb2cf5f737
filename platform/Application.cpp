/*
 * Sends every event the application dispatches through runGuarded, so an exception out of an event
 * handler stops there: SilentAbort ends quietly, any other is logged and handed to the handler set
 * by setExceptionHandler.
 */
#include "platform/Application.h"

#include "platform/SilentAbort.h"

#include <QDebug>

namespace {
// Function-local static: one handler, made on first use, shared by every instance.
PendrixApplication::ExceptionHandler &handler()
{
    static PendrixApplication::ExceptionHandler h;
    return h;
}
} // namespace

PendrixApplication::PendrixApplication(int &argc, char **argv) : QApplication(argc, argv) {}

void PendrixApplication::setExceptionHandler(ExceptionHandler h) { handler() = std::move(h); }

void PendrixApplication::runGuarded(const std::function<void()> &action)
{
    try {
        action();
    } catch (const SilentAbort &) {
    } catch (const std::exception &e) {
        qWarning() << "Unhandled exception:" << e.what();
        // With no handler set, the exception is only logged; the pointer lives only during this
        // call.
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
    // Stays false when dispatch threw, so the event reports as unhandled.
    bool result = false;
    runGuarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}
