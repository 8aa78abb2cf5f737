#include "devices/TimeDriv.h"

#include "core/MLTranslator.h"
#include "devices/PortLock.h"
#include "platform/SerialPort.h"
#include "platform/SilentAbort.h"
#include "platform/Win1252.h"

TTimeTreiber::TTimeTreiber(QObject *owner, const QString &deviceName)
    : QObject(owner)
    , DeviceName(deviceName)
    , m_owner(owner)
{
    ComPort = new SerialPort(this);
    connect(ComPort, &SerialPort::ReceiveData, this, &TTimeTreiber::ComPortReceiveData);
    connect(ComPort, &SerialPort::Error, this, &TTimeTreiber::PortLost);
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, &TTimeTreiber::InitExchangeFailed);
    // The device drivers load their own settings in their constructors, where
    // their override is the one that runs.
    ComPort->SettingsSection = DeviceName;
    ComPort->LoadPortSettings();
}

TTimeTreiber::~TTimeTreiber()
{
    ComPort->blockSignals(true);
}

void TTimeTreiber::SetIdleDispatch(bool idle)
{
    m_idleDispatch = idle;
    // Records that waited while nothing was dispatched go out now.
    if (idle && !m_records.isEmpty())
        PostProcessing();
}

void TTimeTreiber::SetLED(int state)
{
    m_led = state;
    emit LEDChanged(state);
}

void TTimeTreiber::OpenPort()
{
    ClearBuffers();
    if (ComPort->Connect()) {
        SetLED(0);
        return;
    }
    SetLED(1);
    QString text = DeviceName + QStringLiteral(": ") + MLTranslate("Schnittstelle nicht bereit");
    // Another program's lock file: whose it is, so someone can remove it.
    if (const QString lock = PortLockCause(*ComPort); !lock.isEmpty())
        text += QStringLiteral(" (") + lock + QLatin1Char(')');
    // A device that is not there or that the user may not open: the port,
    // why, and what lets him open it.
    else if (const QString cause = PortOpenFailureCause(*ComPort); !cause.isEmpty())
        text += QStringLiteral(" (") + ComPort->PortName() + QStringLiteral(": ") + cause + QLatin1Char(')');
    if (const QString wayOn = PortOpenFailureWayOn(*ComPort); !wayOn.isEmpty())
        text += QStringLiteral("\r\n\r\n") + wayOn;
    emit ErrorMessage(text);
    Abort();
}

void TTimeTreiber::ClosePort()
{
    m_replyTimer.stop();
    SetIdleDispatch(false);
    ComPort->Disconnect();
    ClearBuffers();
    ComPort->SavePortSettings();
}

QList<TTimeOnlineStempel> TTimeTreiber::TakeRecords()
{
    QList<TTimeOnlineStempel> records;
    while (auto record = TimePunchList.TakeFirst())
        records.append(*record);
    return records;
}

void TTimeTreiber::ClearBuffers()
{
    m_ring.clear();
    m_line.clear();
    m_lineOverflow = false;
    m_records.clear();
    TimePunchList.Clear();
}

void TTimeTreiber::InitDevice()
{
    m_replyTimer.stop();
    if (ComPort->Connected())
        ClosePort();
    try {
        OpenPort();
    } catch (...) {
        EndInit();
        throw;
    }
    const QByteArray init = GetInitString();
    if (init.isEmpty()) {
        EndInit();
        return;
    }
    // The device's answer is the first record that arrives; until then no
    // record is dispatched.
    TimeReplyTimeout = 2;
    SetIdleDispatch(false);
    Trace(false, init);
    if (!ComPort->SendData(init)) {
        InitExchangeFailed();
        return;
    }
    m_replyTimer.start(TimeReplyTimeout * WaitUnitMs);
}

void TTimeTreiber::TakeInitAnswer()
{
    m_replyTimer.stop();
    const QByteArray answer = m_records.takeFirst();
    m_records.clear();
    Trace(true, answer);
    const bool ok = CheckInitAnswer(answer);
    EndInit();
    if (!ok)
        ReportError(ErrNotReady);
}

void TTimeTreiber::InitExchangeFailed()
{
    m_replyTimer.stop();
    ClosePort();
    SetLED(1);
    EndInit();
    ReportError(ErrNotReady);
}

void TTimeTreiber::PortLost(const QString &reason)
{
    // Times already received stay for the owner; an init exchange ends here.
    const bool initPending = m_replyTimer.isActive();
    m_replyTimer.stop();
    SetLED(1);
    if (initPending)
        EndInit();
    QString where = ComPort->PortName();
    if (!reason.isEmpty())
        where += QStringLiteral(", ") + reason;
    ReportError(ErrNotReady, where.toUtf8());
}

void TTimeTreiber::EndInit()
{
    TimeReplyTimeout = 5;
    SetIdleDispatch(true);
}

QString TTimeTreiber::ErrorText(quint32 code, const QByteArray &data)
{
    const QString head = DeviceName + QStringLiteral(": ");
    switch (code) {
    case ErrRead: return head + MLTranslate("Lesefehler");
    case ErrNotReady:
        // data: the port and what happened to it, when the device went away.
        if (!data.isEmpty())
            return head + MLTranslate("Gerät nicht bereit") + QStringLiteral(" (") + QString::fromUtf8(data) + ')';
        return head + MLTranslate("Gerät nicht bereit");
    default: return head + MLTranslate("Allgemeiner Fehler, Code:") + ' ' + QString::number(code);
    }
}

void TTimeTreiber::ReportError(quint32 code, const QByteArray &data)
{
    const QString text = ErrorText(code, data);
    if (TraceEnabled)
        emit TraceLine(QStringLiteral("*** Fehler: ") + text);
    LastError = code;
    LastErrorText = text;
    if (OwnerHandlesErrors) {
        QMetaObject::invokeMethod(this, [this] { emit WM_TIMEERROR(); }, Qt::QueuedConnection);
        return;
    }
    // One box per restart: the errors of one pass are told once (a "not
    // ready" after a read error still is, since it stops the device).
    if (m_recovery == 0 || (code == ErrNotReady && m_recovery != ErrNotReady))
        emit ErrorMessage(text);
    QueueRecovery(code);
}

void TTimeTreiber::QueueRecovery(quint32 code)
{
    // Recovery reopens the port and empties the buffers: it waits until the
    // records already received are handled and the owner has taken their
    // times. Several errors of one pass recover once; "not ready" wins.
    const bool posted = m_recovery != 0;
    if (m_recovery != ErrNotReady)
        m_recovery = code;
    if (posted)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const quint32 recovery = std::exchange(m_recovery, 0);
            try {
                RecoverFromError(recovery);
            } catch (const SilentAbort &) {
            }
        },
        Qt::QueuedConnection);
}

void TTimeTreiber::RecoverFromError(quint32 code)
{
    SetLED(1);
    if (code == ErrNotReady)
        ClosePort();
    else
        InitDevice();
}

void TTimeTreiber::InjectRecord(quint8, qint32, qint32)
{
}

void TTimeTreiber::FeedRecord(const QByteArray &record)
{
    if (!m_idleDispatch) {
        // A hand time is never the answer to the init string, and it must
        // arrive also while the port is closed.
        HandleRecord(record);
        return;
    }
    m_records.append(record);
    DispatchRecords();
}

void TTimeTreiber::PostTimeRecord()
{
    QMetaObject::invokeMethod(this, [this] { emit WM_TIMERECORD(); }, Qt::QueuedConnection);
}

// Receiving ------------------------------------------------------------------

void TTimeTreiber::ComPortReceiveData(const QByteArray &bytes)
{
    try {
        Trace(true, bytes);
        qsizetype at = 0;
        while (at < bytes.size()) {
            // A full receive buffer is cut into records now rather than
            // overwritten: a burst larger than the buffer loses nothing.
            if (m_ring.size() >= BufferSize)
                ProcessReceived();
            const qsizetype take = qMin<qsizetype>(BufferSize - m_ring.size(), bytes.size() - at);
            m_ring.append(bytes.constData() + at, take);
            at += take;
        }
        PostProcessing();
    } catch (...) {
        ClearBuffers();
    }
}

void TTimeTreiber::PostProcessing()
{
    if (m_processPosted)
        return;
    m_processPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_processPosted = false;
            ProcessReceived();
        },
        Qt::QueuedConnection);
}

void TTimeTreiber::ProcessReceived()
{
    try {
        CutRecords();
        if (m_lineOverflow) {
            m_lineOverflow = false;
            ReportError(ErrRead);
        }
        if (m_replyTimer.isActive()) {
            if (!m_records.isEmpty())
                TakeInitAnswer();
        }
        if (m_idleDispatch)
            DispatchRecords();
    } catch (...) {
        ClearBuffers();
    }
}

void TTimeTreiber::CutRecords()
{
    if (m_ring.isEmpty())
        return;
    m_line.append(std::exchange(m_ring, {}));
    int position = 0;
    QByteArray record;
    while (ExtractRecord(position, record))
        m_records.append(record);
    m_line.remove(0, qMin<qsizetype>(position, m_line.size()));
    if (m_line.size() > BufferSize) {
        // Bytes that never complete a record (noise without a record end)
        // may not pile up without bound.
        m_line.clear();
        m_lineOverflow = true;
    }
}

void TTimeTreiber::DispatchRecords()
{
    while (m_idleDispatch && !m_records.isEmpty())
        HandleRecord(m_records.takeFirst());
}

bool TTimeTreiber::ExtractRecord(int &position, QByteArray &record)
{
    const int size = int(m_line.size());
    while (position < size && !IsRecordStart(quint8(m_line.at(position))))
        ++position;
    if (position >= size)
        return false;
    const auto start = quint8(m_line.at(position));
    const int length = IsVariableLength(start) ? VariableRecordLength(start, position) : FixedRecordLength(start);
    if (length == 0) {
        record = m_line.mid(position);
        position = size;
        return true;
    }
    if (size - position < length)
        return false;
    record = m_line.mid(position, length);
    position += length;
    return true;
}

int TTimeTreiber::FixedRecordLength(quint8)
{
    return 1;
}

bool TTimeTreiber::IsValidRecord(const QByteArray &)
{
    return true;
}

bool TTimeTreiber::IsRecordStart(quint8)
{
    return true;
}

bool TTimeTreiber::IsVariableLength(quint8)
{
    return false;
}

int TTimeTreiber::VariableRecordLength(quint8, int)
{
    return 0;
}

void TTimeTreiber::HandleRecord(const QByteArray &record)
{
    if (!IsValidRecord(record)) {
        ReportError(ErrRead, record);
        return;
    }
    ParseRecord(record);
    PostTimeRecord();
}

QByteArray TTimeTreiber::GetInitString()
{
    return {};
}

bool TTimeTreiber::CheckInitAnswer(const QByteArray &)
{
    return true;
}

void TTimeTreiber::ParseRecord(const QByteArray &)
{
}

void TTimeTreiber::LoadDeviceSettings()
{
}

void TTimeTreiber::SaveDeviceSettings()
{
}

// Trace ----------------------------------------------------------------------

QStringList TTimeTreiber::TraceLines(bool received, const QByteArray &bytes)
{
    QStringList lines;
    for (qsizetype offset = 0; offset < bytes.size(); offset += 84) {
        QString line = offset == 0 ? QString::fromLatin1(received ? "L " : "S ") : QString();
        const QByteArray part = bytes.mid(offset, 84);
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (i > 0)
                line += ' ';
            line += QStringLiteral("%1").arg(quint8(part.at(i)), 2, 16, QLatin1Char('0')).toUpper();
        }
        lines << line;
    }
    // The block as text, control bytes shown as dots so the line stays one line.
    QByteArray text = bytes;
    for (char &c : text)
        if (quint8(c) < 0x20)
            c = '.';
    lines << Win1252::decode(text);
    return lines;
}

void TTimeTreiber::Trace(bool received, const QByteArray &bytes)
{
    if (!TraceEnabled || bytes.isEmpty())
        return;
    for (const QString &line : TraceLines(received, bytes))
        emit TraceLine(line);
}
