#pragma once

#include "core/SortedList.h"
#include "core/WKZeit.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class SerialPort;

// One time a timing device took: its kind (1 start, 2 finish; 100 more when
// the program made the record itself from a hand-entered time), the start
// number (-1 when the record has none), the timing channel (-1 when not given)
// and the time of day in tenths (WKZeitNone when the record had no valid time).
struct TTimeOnlineStempel
{
    quint8 Kind = 0;
    qint32 Bib = -1;
    qint32 Channel = -1;
    qint32 Time = WKZeitNone;

    bool operator==(const TTimeOnlineStempel &) const = default;
};

// The times a driver parsed, oldest first, until the window takes them.
class TTimeOnlineStempelList : public TDWSortedList<TTimeOnlineStempel>
{
public:
    using TDWSortedList::Add;
    int Add(quint8 kind, qint32 bib, qint32 channel, qint32 time)
    {
        return Add(std::make_unique<TTimeOnlineStempel>(TTimeOnlineStempel{kind, bib, channel, time}));
    }
    // The oldest time, removed from the list; nullptr when there is none.
    std::unique_ptr<TTimeOnlineStempel> TakeFirst() { return IsEmpty() ? nullptr : Extract(0); }
};

// What a device driver's record parser made of one record.
enum class TTimeParse {
    Time,       // a time record: the time was added
    Ignored,    // a record the device marks as not meant for us: dropped without error
    ReadError,  // not a record of this device: read error 1
};

// Base of the drivers for serial timing devices (ALGE timers, MicroGate REI2).
// It owns the serial port and cuts what the device sends into line records;
// the device driver says where records start and how long they are, and
// parses each into a time of TimePunchList. Hand-entered times take the same
// path: the device driver builds a record of its own format and injects it.
//
// No window and no waiting in here: received bytes are buffered and cut from a
// queued call, the owner hears of new times and errors by queued signals, and
// the LED, the trace window and the error boxes are a view
// (TTimeTreiberView) that listens to the signals.
class TTimeTreiber : public QObject
{
    Q_OBJECT
public:
    // deviceName: the first part of error texts and the INI section of the
    // port and device settings.
    explicit TTimeTreiber(QObject *owner = nullptr, const QString &deviceName = QStringLiteral("Time taking driver"));
    ~TTimeTreiber() override;

    // Error codes of LastError.
    enum : quint32 { ErrRead = 1, ErrNotReady = 2 };

    // Bytes the receive buffer and the line buffer each hold at most.
    static constexpr int BufferSize = 9000;

    QString DeviceName;
    quint32 LastError = 0;
    // The text of the last reported error, as the user would be told it.
    QString LastErrorText;
    // Filled as records are parsed; the owner takes them through TakeRecords.
    TTimeOnlineStempelList TimePunchList;
    // The door out of the driver: the times parsed so far, oldest first.
    QList<TTimeOnlineStempel> TakeRecords();
    // Errors go to the owner as WM_TIMEERROR instead of to the user.
    bool OwnerHandlesErrors = false;
    // Seconds the init exchange waits for the device's answer.
    quint16 TimeReplyTimeout = 5;
    // Milliseconds one of those seconds lasts; tests shorten it.
    int WaitUnitMs = 1000;
    // Set by the view while its trace window shows: then traffic is traced.
    bool TraceEnabled = false;
    // What the view shows: the caption of the trace window and the LED's hint.
    QString TraceCaption = QStringLiteral("Debug Fenster Time");
    QString LEDHint = QStringLiteral("Status der Verbindung");

    SerialPort *ComPort;

    // Records go to HandleRecord as they arrive. Clear while the port is
    // closed and while the init string is exchanged; records cut meanwhile
    // wait in the record list.
    bool IdleDispatch() const { return m_idleDispatch; }
    void SetIdleDispatch(bool idle);

    int LEDState() const { return m_led; }
    void SetLED(int state);

    void OpenPort();
    void ClosePort();
    // Opens the connection (closing it first) and exchanges the init string
    // when the device has one. A port that does not open is told to the user
    // and ends the action silently; the result of the exchange comes later.
    void InitDevice();
    // The init exchange is still waiting for the device's answer.
    bool InitPending() const { return m_replyTimer.isActive(); }

    void ReportError(quint32 code, const QByteArray &data = QByteArray());
    virtual void RecoverFromError(quint32 code);
    virtual QString ErrorText(quint32 code, const QByteArray &data);

    // A hand-entered time, as a record of the device's own format.
    virtual void InjectRecord(quint8 kind, qint32 bib, qint32 time);

    // Complete records not yet handled, oldest first.
    const QList<QByteArray> &Records() const { return m_records; }
    // Received bytes not yet cut into records.
    const QByteArray &LineBuffer() const { return m_line; }

    // Trace lines of a block of bytes: hexadecimal lines of 84 bytes, the
    // first marked "S " (sent) or "L " (received), then the block as text.
    static QStringList TraceLines(bool received, const QByteArray &bytes);

public slots:
    // The port's received bytes: buffered, then cut from a queued call.
    void ComPortReceiveData(const QByteArray &bytes);

signals:
    // A record was handled; the new times are in TimePunchList.
    void WM_TIMERECORD();
    // LastError holds a new error (only with OwnerHandlesErrors).
    void WM_TIMEERROR();
    // For the view: the port-status LED, a trace line, an error for the user.
    void LEDChanged(int state);
    void TraceLine(const QString &line);
    void ErrorMessage(const QString &text);

protected:
    // Cuts the next record from the line buffer at position (0-based, moved
    // on). False when no further complete record is there; position then marks
    // the first byte to keep.
    virtual bool ExtractRecord(int &position, QByteArray &record);
    virtual int FixedRecordLength(quint8 byte);
    virtual bool IsValidRecord(const QByteArray &record);
    virtual bool IsRecordStart(quint8 byte);
    virtual bool IsVariableLength(quint8 byte);
    // Length of the record starting with byte at position; more than the
    // buffer holds while it is not complete yet.
    virtual int VariableRecordLength(quint8 byte, int position);
    virtual void HandleRecord(const QByteArray &record);
    virtual void ClearBuffers();
    virtual QByteArray GetInitString();
    virtual bool CheckInitAnswer(const QByteArray &answer);
    virtual void ParseRecord(const QByteArray &record);
    virtual void LoadDeviceSettings();
    virtual void SaveDeviceSettings();

    // Appends the record to the record list and dispatches (InjectRecord).
    void FeedRecord(const QByteArray &record);
    void Trace(bool received, const QByteArray &bytes);
    void PostTimeRecord();

    QPointer<QObject> m_owner;

private:
    void PostProcessing();
    void ProcessReceived();
    // Moves the received bytes into the line buffer and cuts records from it.
    void CutRecords();
    void DispatchRecords();
    void TakeInitAnswer();
    void InitExchangeFailed();
    // The device went away (unplugged, port gone): the port has closed itself.
    void PortLost(const QString &reason);
    void EndInit();
    void QueueRecovery(quint32 code);

    QByteArray m_ring;
    QByteArray m_line;
    QList<QByteArray> m_records;
    bool m_idleDispatch = true;
    bool m_processPosted = false;
    bool m_lineOverflow = false;
    int m_led = 1;
    QTimer m_replyTimer;
    quint32 m_recovery = 0;
};
