#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

class TAESTreiber;

// One exchange with a station: it sends its commands, takes the answers the
// driver offers it, and completes through Finished. Waiting is its own
// timer, never an event loop of its own: the driver goes on taking bytes from
// the port and handing out punches while an exchange waits.
class TSIExchange : public QObject
{
    Q_OBJECT
public:
    explicit TSIExchange(TAESTreiber &driver);
    ~TSIExchange() override;

    // Called by the driver once the port has settled; runs until Finished.
    void Start();
    // A message that is no punch record, while this exchange waits. True when
    // the exchange took it as its answer; else the driver dispatches it.
    virtual bool Offer(const QByteArray &message) = 0;
    bool IsStarted() const { return m_started; }
    // Between a request (or a wait) and its answer or time-out: only then a
    // message can be this exchange's answer.
    bool IsWaiting() const { return !m_done && m_timer.isActive(); }
    bool IsDone() const { return m_done; }
    bool Succeeded() const { return m_ok; }
    // Ends the exchange where it stands, without Finished: it sends and
    // waits no more. For a driver that hands its line to another one.
    void Cancel();

signals:
    void Finished(bool ok);

protected:
    virtual void Begin() = 0;
    // The timer ran out while waiting.
    virtual void TimedOut() = 0;
    // Sends a command and waits up to ms for what Offer gets; false when the
    // port failed (already reported by the driver): the exchange has finished then.
    bool Request(const QByteArray &command, int ms);
    // Waits up to ms without sending.
    void Wait(int ms);
    void StopWaiting() { m_timer.stop(); }
    void Finish(bool ok);

    TAESTreiber &m_driver;

private:
    QTimer m_timer;
    bool m_started = false;
    bool m_done = false;
    bool m_ok = false;
};

// A station command with one answer: the first message that is no punch
// record. A missing answer is the link's failure ("nicht bereit").
class TSICommand : public TSIExchange
{
    Q_OBJECT
public:
    TSICommand(TAESTreiber &driver, QByteArray command, int timeoutMs);
    bool Offer(const QByteArray &message) override;
    const QByteArray &Answer() const { return m_answer; }
    const QByteArray &Command() const { return m_command; }

protected:
    void Begin() override;
    void TimedOut() override;

private:
    QByteArray m_command;
    int m_timeoutMs;
    QByteArray m_answer;
};
