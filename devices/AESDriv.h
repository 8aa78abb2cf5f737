#pragma once

#include "devices/SILink.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class SerialPort;
class TPortLED;

// Window message numbers the SportIdent drivers stand for (their Qt signals
// carry the same meaning).
constexpr int WM_USER = 1024;
constexpr int WM_SIRECEIVED = WM_USER + 94;
constexpr int WM_SIERROR_ID = WM_USER + 96;
constexpr int WM_SISTATIONDATA_ID = WM_USER + 97;
constexpr int WM_SIDATA_ID = WM_USER + 98;

// Base of every SportIdent station driver: the serial port, the port-status
// lamp a window docks into its panel, and the trace window that only opens
// when the switch file holds the debug key. It turns the bytes of the port into
// messages (DLE escapes, STX/ETX frames cut by length, single ACK and NAK),
// frames and sends commands, waits for answers while the program keeps
// running, and reports errors to its owner or to the user.
//
// The port's received bytes are only buffered; a queued call cuts them into
// messages, so a wait started while messages are handled still sees its answer.
class TAESTreiber : public QWidget
{
    Q_OBJECT
public:
    explicit TAESTreiber(QWidget *owner);
    ~TAESTreiber() override;

    // Shared by every SportIdent driver of the program.
    static QString DeviceName;
    static bool TraceEnabled;
    static quint16 ReplyTimeout;   // seconds SendAndWait waits for an answer
    // Milliseconds one second of a driver wait lasts; tests shorten it.
    static int WaitUnitMs;
    // Received bytes waiting to be cut into messages are kept up to this many;
    // beyond it they are dropped and a read error is reported.
    static int BufferLimit;

    // Error codes of LastError.
    enum : quint32 { ErrRead = 1, ErrCommunication = 2, ErrUnknownCommand = 3, ErrNotReady = 4, ErrTooOld = 5 };

    bool CardPresent = false;
    QLabel *StatusLabel = nullptr;
    bool SuppressErrors = false;
    qint32 SoftwareVersion = 240;
    qint32 CardNumber = -1;
    quint8 CardType = 0;
    bool CRCCheckEnabled = true;
    bool NotifyStationData = true;
    bool OwnerHandlesErrors = false;
    bool DebugKeyOK = false;
    quint32 LastError = 0;

    // False while a command waits for its answer: messages then stay for it.
    bool IdleDispatch() const { return m_idleDispatch; }
    void SetIdleDispatch(bool idle);

    SerialPort *ComPort;
    TPortLED *COMPortLED;
    QGroupBox *GroupBox1;
    QLabel *Label1;
    QPlainTextEdit *fld_Trace;
    QGroupBox *GroupBox2;
    QPlainTextEdit *fld_Dump;
    QSplitter *Splitter1;

    void AttachLED(QWidget *panel);
    void ConfigurePort();
    void Send(const QByteArray &command);
    QByteArray SendAndWait(const QByteArray &command);

    void TraceData(bool received, const QByteArray &bytes);
    void TraceCardDump(const QByteArray &image);
    void CheckDebugKey();
    static QString DebugKey();

    virtual bool IsAck(const QByteArray &message);
    virtual void ReportError(quint32 code, const QByteArray &data = QByteArray());
    virtual void RecoverFromError(quint32 code);
    virtual void ReadCard();
    virtual void SetCardPresent(bool present);
    virtual bool IsVariableLength(quint8 command);
    virtual int FixedLength(quint8 command);
    virtual int VariableLength(quint8 command, int position);
    virtual bool HandleMessage(const QByteArray &message);
    virtual void ClearBuffers();
    virtual void OpenPort();
    virtual void ClosePort();
    virtual void Reconnect();
    virtual void SetLED(int state);
    virtual void DispatchMessages();
    virtual QString ErrorText(quint32 code, const QByteArray &data);

    // Complete messages not yet taken, oldest first.
    const QList<QByteArray> &Messages() const { return m_messages; }
    // Unescaped bytes not yet cut into messages.
    const QByteArray &LineBuffer() const { return m_line; }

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
    // Bytes were processed (wakes the driver's own waits).
    void LinkProgress();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Runs the event loop until done() or the time is up; true when done.
    bool WaitUntil(const std::function<bool()> &done, int milliseconds);
    static int WaitMs(int seconds);
    void PostSIData();
    void PostSIError();
    // A punch record the station may send at any time; the reader queues one
    // that arrives behind an answer instead of dropping it.
    virtual bool IsPunchRecord(const QByteArray &message) const;

    QPointer<QWidget> m_owner;

private:
    void ProcessReceived();
    // Cuts the next message from the line buffer at position (0-based, moved
    // on). False when no further complete message is there.
    bool ExtractMessage(int &position, QByteArray &message);
    bool IsFrameByte(int position, char byte) const;
    int NextStx(int from) const;
    void PostProcessing();
    void PrintMemo(QPlainTextEdit *memo);

    QByteArray m_ring;
    bool m_overflow = false;
    QByteArray m_line;
    // One flag per line-buffer byte: it came escaped by a DLE, so it is data
    // even when it looks like STX, ACK or NAK.
    QByteArray m_literal;
    bool m_dlePending = false;
    QList<QByteArray> m_messages;
    bool m_idleDispatch = true;
    bool m_processPosted = false;
};
