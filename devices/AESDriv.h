#pragma once

#include "devices/SIFrameReader.h"
#include "devices/SILink.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class SerialPort;
class TSIExchange;

// Window message numbers the SportIdent drivers stand for (their Qt signals
// carry the same meaning).
constexpr int WM_USER = 1024;
constexpr int WM_SIRECEIVED = WM_USER + 94;
constexpr int WM_SIERROR_ID = WM_USER + 96;
constexpr int WM_SISTATIONDATA_ID = WM_USER + 97;
constexpr int WM_SIDATA_ID = WM_USER + 98;

// How long a driver waits, in milliseconds. Tests shorten them.
struct TSITimeouts
{
    int ReplyMs = 5000;    // the answer to a command
    int ProbeMs = 1000;    // the answer to a probe or a greeting
    int SettleMs = 75;     // the station after the port's lines come up
    int BlocksMs = 5000;   // the three card 6 blocks of one request
    int LongReplyMs = 20000; // the station searching its backup memory or system data
};

// Base of every SportIdent station driver: owns the serial port, turns its
// bytes into messages (through a frame reader with the driver's command
// lengths), runs one exchange with the station at a time and hands every
// other message to HandleMessage. It has no window: the lamp, the trace and
// error boxes are a view (TSIDriverView) that listens to its signals, so the
// driver runs under a plain QCoreApplication.
//
// Received bytes are only buffered; a queued call cuts and hands them out. No
// call of the driver waits: an exchange completes through its signal.
class TAESTreiber : public QObject
{
    Q_OBJECT
public:
    explicit TAESTreiber(QObject *parent = nullptr);
    ~TAESTreiber() override;

    QString DeviceName = QStringLiteral("BSM");
    bool TraceEnabled = false;
    TSITimeouts Timeouts;
    // Received bytes waiting to be cut into messages are kept up to this many;
    // beyond it they are dropped and a read error is reported.
    int BufferLimit = 1 << 20;

    // Error codes of LastError.
    enum : quint32 { ErrRead = 1, ErrCommunication = 2, ErrUnknownCommand = 3, ErrNotReady = 4, ErrTooOld = 5 };

    bool CardPresent = false;
    bool SuppressErrors = false;
    qint32 SoftwareVersion = 240;
    qint32 CardNumber = -1;
    quint8 CardType = 0;
    bool CRCCheckEnabled = true;
    bool NotifyStationData = true;
    bool OwnerHandlesErrors = false;
    bool DebugKeyOK = false;
    quint32 LastError = 0;
    // The text of the last reported error, as the user would be told it.
    QString LastErrorText;
    // The port lamp: 0 ready, 1 closed or failed, 2 busy, 3 receive only.
    int LEDState = 1;

    SerialPort *ComPort;

    // True while no exchange runs or waits.
    bool IdleDispatch() const { return !m_exchange && m_queue.empty(); }

    // Opens the port; a failure is shown and the result is false.
    virtual bool OpenPort();
    virtual void ClosePort();
    // Hands the line to another driver: what is queued or still running ends
    // here without a word, so nothing opens the port again, and the port is
    // closed. Cards and punches already taken stay for the window.
    virtual void ReleasePort();
    // Sends a command (opening the port when closed). A failure closes the
    // port and reports "nicht bereit"; the result is false then.
    bool Send(const QByteArray &command);
    // The link failed while waiting for an answer: the port is closed and
    // "nicht bereit" reported.
    void LinkFailed();
    // Takes and handles at once what the port holds now, instead of when the
    // event loop comes to it: what the station said while the program was
    // busy (a card taken out, another put in) is known before it is answered.
    // Within the handling of received messages it does nothing.
    void ReceivePending();
    // Runs the exchange once the port has settled and the exchanges before it
    // have finished; the driver owns it. done runs when it finishes.
    void Run(TSIExchange *exchange, std::function<void(bool ok)> done = {});

    void TraceData(bool received, const QByteArray &bytes);
    void TraceCardDump(const QByteArray &image);
    void TraceText(const QString &line);
    // Reads the switch file SIDEB.CFG; the trace is on with the right key.
    bool CheckDebugKey();
    static QString DebugKey();
    // Title of the driver's trace window and of its dump.
    virtual QString TraceTitle() const { return QStringLiteral("AES Base Station Driver"); }
    virtual QString DumpTitle() const { return QStringLiteral("Transponder dump"); }

    virtual bool IsAck(const QByteArray &message);
    virtual void ReportError(quint32 code, const QByteArray &data = QByteArray());
    virtual void RecoverFromError(quint32 code);
    virtual void ReadCard();
    virtual void SetCardPresent(bool present);
    virtual bool HandleMessage(const QByteArray &message);
    virtual void ClearBuffers();
    // Clears the buffers as ClearBuffers does, but the whole messages already
    // come in that keep() names are dispatched as if they came next.
    void ClearBuffersKeeping(const std::function<bool(const QByteArray &)> &keep);
    // The station tells of a card put in or taken out.
    static bool IsCardAnnouncement(const QByteArray &message);
    // Reopens the port and greets the station; Reconnected tells how it went.
    virtual void Reconnect();
    void SetLED(int state);
    virtual QString ErrorText(quint32 code, const QByteArray &data);

    // The command lengths the driver's frame reader cuts by.
    static TSICommandLengths BaseCommandLengths();

public slots:
    // The port's received bytes: buffered, then processed from a queued call.
    void ComPortReceiveData(const QByteArray &bytes);

signals:
    // The reader has queued cards or punches.
    void WM_SIDATA();
    // LastError holds a new error (only with OwnerHandlesErrors).
    void WM_SIERROR();
    // The station driver has read a system-data block.
    void WM_SISTATIONDATA();
    void LEDChanged(int state);
    void CardPresenceChanged(bool present);
    // A line for the trace window, only while the trace is on.
    void TraceLine(const QString &line);
    void DumpLine(const QString &line);
    // A text to show the user (errors the owner does not handle).
    void UserError(const QString &text);
    void Reconnected(bool ok);

protected:
    void UseCommandLengths(const TSICommandLengths &lengths);
    void PostSIData();
    void PostSIError();
    // A punch record the station may send at any time, also just before or
    // behind the answer an exchange waits for: it goes to HandleMessage then.
    virtual bool IsPunchRecord(const QByteArray &message) const;

private:
    // The station went away (unplugged, port gone): the port has closed itself.
    void PortLost(const QString &reason);
    void PostProcessing();
    void ProcessReceived();
    // A message nobody waits for: card announcements, else HandleMessage.
    void Dispatch(const QByteArray &message, bool &inserted);
    void StartNext();

    QByteArray m_ring;
    bool m_overflow = false;
    TSIFrameReader m_reader;
    QList<QByteArray> m_messages;
    bool m_processPosted = false;
    int m_processing = 0; // depth of the handling of received messages
    TSIExchange *m_exchange = nullptr;
    std::deque<std::pair<TSIExchange *, std::function<void(bool)>>> m_queue;
    QDeadlineTimer m_settled;
    // The port went away under the driver and has not been opened since.
    bool m_portLost = false;
};
