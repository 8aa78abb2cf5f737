/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal `requested`. The async handler only writes
 * the signal number as one byte into a nonblocking socket pair. A `QSocketNotifier` on the other
 * end calls `readPipe` in the event loop, which counts the signal and emits it. While
 * `SetEndAtOnce(true)` is in effect, the handler instead restores the default action and raises
 * the signal again.
 */
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_endAtOnce = 0;

void onSignal(int number)
{
    if (g_endAtOnce) {
        // The signal again, now with its default action: it ends the process
        // as soon as this handler returns, and whoever started it sees which
        // signal ended it.
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    // Saves `errno` because `write` in the handler can change the value that the interrupted code
    // is about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // The write end is nonblocking, so if the buffer is full the byte is dropped rather than the
    // handler blocking.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals *TerminationSignals::install()
{
    static TerminationSignals *instance = nullptr;
    if (!instance)
        instance = new TerminationSignals;
    return instance;
}

TerminationSignals::TerminationSignals() : QObject(QCoreApplication::instance())
{
    // If this fails, no handlers are installed and the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(qintptr(g_pipe[0]), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // With `SA_RESTART`, system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

void TerminationSignals::readPipe()
{
    unsigned char byte = 0;
    // Reads one byte per activation. The notifier fires again while bytes remain, so every signal
    // that arrived is emitted on its own.
    if (::read(g_pipe[0], &byte, 1) == 1) {
        ++m_received;
        emit requested(int(byte));
    }
}

void TerminationSignals::SetEndAtOnce(bool atOnce) { g_endAtOnce = atOnce ? 1 : 0; }
