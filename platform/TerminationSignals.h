#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a logout, a timeout, Ctrl+C in the terminal)
// as a Qt signal in the event loop, so the program can close its windows
// and release its lock file and socket instead of dying where it stands.
// The handler only writes the signal number into a pipe; everything else
// happens in the loop.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers once; later calls return the same object.
    static TerminationSignals *install();

    // How many signals arrived so far, also those before anyone listened.
    int received() const { return m_received; }
    // Counts from nothing again, for a loop that starts anew in the same
    // process.
    void forget() { m_received = 0; }

    // While set, a signal ends the process at once, as it would without the
    // handlers. Until its main window exists the program has nothing to close
    // and nothing to save, but it may wait: for a running copy that does not
    // answer, in a box nobody sees. A signal that only waited for the loop
    // would be lost there.
    static void SetEndAtOnce(bool atOnce);

signals:
    // The signal number; emitted once for every signal that arrived.
    void requested(int signalNumber);

private:
    TerminationSignals();
    void readPipe();
    QSocketNotifier *m_notifier = nullptr;
    int m_received = 0;
};
