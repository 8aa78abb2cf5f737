#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// The message a second copy sends: the command line's length (4 bytes, big
// endian), then its bytes. The running copy reads it as it arrives, in pieces
// of any size; a length beyond any command line is a stranger talking.
class CommandLineFrame
{
public:
    enum class State { Waiting, Complete, Refused };
    static constexpr quint32 kMaxLength = 1024 * 1024;

    static QByteArray Frame(const QByteArray &payload);
    // Takes the next bytes; once complete or refused, further bytes change nothing.
    State Append(const QByteArray &bytes);
    State Current() const { return m_state; }
    // The command line, once complete.
    const QByteArray &Message() const { return m_message; }

private:
    QByteArray m_buffer;
    QByteArray m_message;
    State m_state = State::Waiting;
};

// Keeps a second copy of the program from running beside the first: the
// second hands its command line to the first, which comes to the front,
// and then ends.
//
// A lock file in the user's runtime folder marks the running copy for as
// long as it lives; a local socket beside it is how a second copy reports
// in. Both are named after the program file, so a copy under another file
// name is another program. The lock of a copy that crashed is taken over
// (the lock names a process that no longer runs), and its socket file is
// removed before the new copy listens.
class InstanceManager : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        First,      // no other copy: this one runs and listens
        HandedOver, // the running copy took the command line: end with exit code 0
        Busy,       // the running copy did not answer in time: end silently, exit code 0
        Proceed,    // the running copy declined: this one runs as well, without listening
        Failed      // the guard itself could not work: errorString() says why
    };

    explicit InstanceManager(const QString &instanceName, QObject *parent = nullptr);
    ~InstanceManager() override;

    // The check, once per process. A second copy tries for at most waitMs
    // to reach the running copy, then waits at most answerMs for its answer.
    Outcome start(const QByteArray &commandLine, int waitMs = 5000, int answerMs = 30000);

    QString errorString() const { return m_error; }
    // The command line of the last copy that reported in (kept, not used).
    QByteArray receivedText() const { return m_received; }

    QString lockFileName() const;
    QString socketName() const;

signals:
    void reportedIn();

private:
    bool listen();
    void acceptConnection();
    Outcome handOver(QLocalSocket &socket, const QByteArray &commandLine, int answerMs);

    QString m_name;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    QByteArray m_received;
    QString m_error;
};

// The program file's name without its folder: the name the guard goes by.
QString InstanceName();

// The whole command line of this process, as a second copy hands it over.
QByteArray ProcessCommandLine();

// Called when another copy reports in; the main window sets it to bring
// itself to the front. Empty until then: the copy is answered all the same.
void SetOnShowOnce(std::function<void()> handler);
void CallOnShowOnce();

