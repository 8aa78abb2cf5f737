#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <set>
#include <thread>

class QTimer;
class ServerLoginRefused;

// Whether the database server answers, as this program's sessions last found
// it. A session that loses its connection reports the server unreachable, a
// session opened (again) reports it back. While it is unreachable, a probe
// in the background looks for it every few seconds, so the program can say
// it is back before anybody works again. The program shows the state; this
// layer knows nothing of windows.
class ServerStatus : public QObject
{
    Q_OBJECT
public:
    // The one object, in the program's main thread.
    static ServerStatus &instance();

    bool reachable() const { return m_reachable; }
    // When it last changed; invalid while it never did.
    QDateTime changedAt() const { return m_changedAt; }
    // Why it is unreachable (the client library's words).
    QString detail() const { return m_detail; }
    // How many times a session found it unreachable so far: a work that
    // compares the count before and after knows whether the server was lost
    // meanwhile, even when it answers again by then.
    int losses() const { return m_losses; }

    // The server answered but refused the login (ServerLoginRefused): shown
    // as not reachable, and not asked again on its own: a wrong password is
    // not mended by asking every few seconds, and a server that locks a
    // role after failed logins would lock the event out. No session logs
    // in meanwhile (work that needs the server fails at once with the
    // refusal held), until the user asks for a new try (RetryLogin).
    bool refused() const { return m_refused; }
    // When the refusal held now was first found (a refusal found again,
    // after "Wiederholen", does not move it); invalid while none is held.
    QDateTime refusedSince() const { return m_refusedSince; }
    // The server answers again, and the last thing it did before was to
    // refuse the login: the login is taken again (since changedAt).
    bool loginTakenAgain() const { return m_loginTakenAgain; }
    // The refusal held now, from any thread; nullptr when none is.
    static std::unique_ptr<ServerLoginRefused> heldRefusal();
    // One new login, as the user asked for ("Wiederholen"), away from the
    // main thread; its outcome is reported as any session's. Nothing when
    // a try runs already.
    void RetryLogin();
    // That try runs.
    bool retrying() const { return m_retrying; }

    // From any thread: what a session found. tried: a new session was
    // tried and the server did not answer it (a refusal held is over then);
    // a session found lost while a refusal is held leaves it standing.
    static void report(bool reachable, const QString &detail = {}, bool tried = false);
    static void reportRefused(const ServerLoginRefused &refusal);

    // The server answers, but a session gave up waiting for an answer (its
    // processes stalled or overloaded): the work waits as behind another's
    // lock. Each thread reports whether a session of its own still owes an
    // answer; slow while any does. A new session the server answers meanwhile
    // does not end it: the answers owed have not come.
    bool slow() const { return !m_slowThreads.empty(); }
    static void reportSlow(bool slow);

    // Milliseconds between two probes while the server is away.
    static constexpr int ProbeIntervalMs = 2000;

signals:
    void reachableChanged(bool reachable);
    // Anything of the above changed (a refusal held or asked again included).
    void stateChanged();
    void slowChanged(bool slow);

private:
    ServerStatus();
    void apply(bool reachable, const QString &detail, bool refused = false);
    void probe();
    // One session opened on a thread of its own (retry: the one the user
    // asked for); what it found is reported as any session's.
    void tryOnce(bool retry);
    void applySlow(std::thread::id thread, bool slow);
    bool m_reachable = true;
    bool m_refused = false;
    bool m_loginTakenAgain = false;
    bool m_retrying = false;
    std::set<std::thread::id> m_slowThreads;   // those whose sessions owe an answer
    QDateTime m_changedAt;
    QDateTime m_refusedSince;
    QString m_detail;
    int m_losses = 0;
    QTimer *m_probeTimer = nullptr;
    bool m_probing = false;
    // The last probe's thread: joined before the next one and when the
    // application ends, so none outlives it (the server's library tidies
    // its per-thread state when the program exits, and a thread ending after
    // that would tidy it a second time).
    std::thread m_probeThread;
};
