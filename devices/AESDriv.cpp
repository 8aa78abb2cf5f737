/*
 * Buffers the serial port's bytes, then a queued processing pass cuts them into messages with the
 * frame reader and routes each one. Punch records go to HandleMessage, the first other message
 * goes to the waiting exchange, and the rest go to Dispatch, which handles card announcements
 * itself. Exchanges run one at a time from a queue, each after the port's settle deadline, and the
 * end of one starts the next. ReportError either posts WM_SIERROR to the owner, or shows the text
 * and recovers by closing or reconnecting. Trace and dump lines are emitted only while
 * TraceEnabled is set, which CheckDebugKey does.
 */
#include "devices/AESDriv.h"

#include <utility>

#include "core/MLTranslator.h"
#include "devices/PortLock.h"
#include "devices/SIExchange.h"
#include "platform/AppDir.h"
#include "platform/SerialPort.h"
#include "platform/Win1252.h"

#include <QFile>
#include <QTimer>

namespace {
// Each byte becomes two uppercase hex digits, joined by blanks; bytes 0x02 and 0xA1 give "02 A1".
QString hexBytes(const QByteArray &bytes)
{
    QStringList parts;
    parts.reserve(bytes.size());
    for (char c : bytes)
        parts << QStringLiteral("%1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(' ');
}
} // namespace

TAESTreiber::TAESTreiber(QObject *parent)
    : QObject(parent)
    , m_reader(BaseCommandLengths(), BufferLimit)
{
    ComPort = new SerialPort(this);
    connect(ComPort, &SerialPort::ReceiveData, this, &TAESTreiber::ComPortReceiveData);
    // Port errors go to PortLost, which sets m_portLost so LinkFailed does not report the same
    // loss a second time.
    connect(ComPort, &SerialPort::Error, this, &TAESTreiber::PortLost);
    ComPort->LoadPortSettings();
    ComPort->InputTimeout = 5000;
}

TAESTreiber::~TAESTreiber()
{
    // The port is a child destroyed after this body; blocked signals keep its ReceiveData or Error
    // from reaching the driver while it is being torn down.
    ComPort->blockSignals(true);
}

TSICommandLengths TAESTreiber::BaseCommandLengths()
{
    TSICommandLengths l;
    l.Fixed = {{'A', 18}, {'B', 130}, {'C', 2}, {'D', 3}, {'E', 2}, {'G', 2}, {'I', 2},
               {'K', 2},  {'L', 2},   {'M', 3}, {'b', 4}};
    // These entries are set after the letters, so each one overwrites a letter entry with the same
    // code.
    l.Fixed[quint8(SICommand::CardEvent)] = 2;
    l.Fixed[quint8(SICommand::Hello)] = 1;
    l.Fixed[quint8(SICommand::Card6Inserted)] = 8;
    return l;
}

void TAESTreiber::UseCommandLengths(const TSICommandLengths &lengths)
{
    // Assigning a fresh reader drops any partial frame the old one held.
    m_reader = TSIFrameReader(lengths, BufferLimit);
}

void TAESTreiber::SetLED(int state)
{
    LEDState = state;
    emit LEDChanged(state);
}

bool TAESTreiber::OpenPort()
{
    // On a port already open what came in is the station's own: a card
    // announced there is announced once only and stays.
    if (ComPort->Connected())
        ClearBuffersKeeping(IsCardAnnouncement);
    else
        ClearBuffers();
    if (ComPort->Connect()) {
        m_portLost = false;
        SetLED(0);
        // The station needs a moment after the lines come up: exchanges start after it.
        m_settled = QDeadlineTimer(Timeouts.SettleMs);
        return true;
    }
    SetLED(1);
    // Another program's lock file, a device that is not there or one the
    // user may not open: "nicht bereit" with the cause, shown as every
    // failed open is (the view adds the port and the way on). The owner is
    // not told: the action that opened the port ends here, and a window that
    // opens the port again on "nicht bereit" would go round in a circle.
    QString cause = PortLockCause(*ComPort);
    if (cause.isEmpty())
        cause = PortOpenFailureCause(*ComPort);
    // Without a known cause only the short text is shown, and LastError and LastErrorText keep
    // their old values.
    if (cause.isEmpty()) {
        emit UserError(QStringLiteral("Schnittstelle nicht bereit"));
        return false;
    }
    LastError = ErrNotReady;
    // The cause goes in as data, so ErrorText puts it in parentheses after "nicht bereit".
    LastErrorText = ErrorText(ErrNotReady, cause.toUtf8());
    TraceText(QStringLiteral("*** Fehler: ") + LastErrorText);
    emit UserError(LastErrorText);
    return false;
}

void TAESTreiber::ClosePort()
{
    ComPort->Disconnect();
    ClearBuffers();
    ComPort->SavePortSettings();
}

void TAESTreiber::ReleasePort()
{
    std::deque<std::pair<TSIExchange *, std::function<void(bool)>>> queued;
    // The queue is emptied before the loop, so nothing cancelled here can be started again from
    // it.
    queued.swap(m_queue);
    for (auto &entry : queued) {
        entry.first->Cancel();
        entry.first->deleteLater();
    }
    if (TSIExchange *running = std::exchange(m_exchange, nullptr)) {
        // Disconnecting first keeps the Finished handler from running, which would call done,
        // start the next exchange and post processing.
        running->disconnect(this);
        running->Cancel();
        running->deleteLater();
    }
    ClosePort();
}

void TAESTreiber::ClearBuffers()
{
    m_ring.clear();
    m_overflow = false;
    m_reader.Clear();
    m_messages.clear();
}

bool TAESTreiber::IsCardAnnouncement(const QByteArray &message)
{
    return IsCommand(message, SICommand::CardEvent) || IsCommand(message, SICommand::Card6Inserted);
}

void TAESTreiber::ClearBuffersKeeping(const std::function<bool(const QByteArray &)> &keep)
{
    QList<QByteArray> kept;
    // On overflow the ring was already dropped, so no message is kept.
    if (!m_overflow) {
        // BufferLimit is public and may have changed since the reader was built.
        m_reader.SetLimit(BufferLimit);
        // If the feed fails, the reader's messages are not taken; the ones already in m_messages
        // are still filtered.
        if (m_ring.isEmpty() || m_reader.Feed(std::exchange(m_ring, {})))
            m_messages += m_reader.TakeMessages();
        for (const QByteArray &message : std::as_const(m_messages))
            if (keep(message))
                kept.append(message);
    }
    ClearBuffers();
    // The kept messages are put back after the clear, and the posted pass dispatches them as if
    // they had just come in.
    m_messages = kept;
    if (!m_messages.isEmpty())
        PostProcessing();
}

bool TAESTreiber::IsAck(const QByteArray &message)
{
    // Only the first byte counts; an empty message is never an ACK.
    return !message.isEmpty() && message.at(0) == SI::ACK;
}

void TAESTreiber::SetCardPresent(bool present)
{
    CardPresent = present;
    emit CardPresenceChanged(present);
    // Presence triggers ReadCard, and absence resets the card to number -1 and type 0.
    if (present) {
        ReadCard();
    } else {
        CardNumber = -1;
        CardType = 0;
    }
}

void TAESTreiber::ReadCard()
{
}

bool TAESTreiber::Send(const QByteArray &command)
{
    const QByteArray frame = BuildFrame(command);
    // The frame is traced before the port is opened, so the attempt shows even when the open
    // fails.
    TraceData(false, frame);
    // A failed OpenPort has already shown its own error, so nothing more is reported here.
    if (!ComPort->Connected() && !OpenPort())
        return false;
    if (!ComPort->SendData(frame)) {
        ClosePort();
        SetLED(1);
        ClearBuffers();
        ReportError(ErrNotReady);
        return false;
    }
    return true;
}

void TAESTreiber::LinkFailed()
{
    ClosePort();
    SetLED(1);
    ClearBuffers();
    // A station that went away has been reported with its port already.
    if (!m_portLost)
        ReportError(ErrNotReady);
}

void TAESTreiber::PortLost(const QString &reason)
{
    m_portLost = true;
    SetLED(1);
    ClearBuffers();
    // A port named COM3 lost with reason "unplugged" gives the data "COM3, unplugged", which
    // ErrorText shows in parentheses.
    QString where = ComPort->PortName();
    if (!reason.isEmpty())
        where += QStringLiteral(", ") + reason;
    ReportError(ErrNotReady, where.toUtf8());
}

void TAESTreiber::Run(TSIExchange *exchange, std::function<void(bool)> done)
{
    // Queued behind any running exchange; StartNext returns at once while one runs.
    m_queue.emplace_back(exchange, std::move(done));
    StartNext();
}

void TAESTreiber::StartNext()
{
    if (m_exchange || m_queue.empty())
        return;
    // Plain names, not a structured binding: the lambda below captures them,
    // which clang before version 16 refuses for bindings.
    TSIExchange *exchange = m_queue.front().first;
    auto done = std::move(m_queue.front().second);
    m_queue.pop_front();
    m_exchange = exchange;
    // The handler clears m_exchange only if it still points at this exchange. Then it deletes the
    // exchange later, calls done, starts the next one, and posts a pass for messages left, such as
    // those put back by ClearBuffersKeeping inside done.
    connect(exchange, &TSIExchange::Finished, this, [this, exchange, done = std::move(done)](bool ok) {
        if (m_exchange == exchange)
            m_exchange = nullptr;
        exchange->deleteLater();
        if (done)
            done(ok);
        StartNext();
        if (!m_messages.isEmpty())
            PostProcessing();
    });
    // With SettleMs 75 and StartNext called 30 ms after the open, the start waits about 45 ms. The
    // timer's context is the exchange, so deleting the exchange drops the pending start.
    if (m_settled.hasExpired())
        exchange->Start();
    else
        QTimer::singleShot(int(m_settled.remainingTime()), exchange, &TSIExchange::Start);
}

bool TAESTreiber::IsPunchRecord(const QByteArray &) const
{
    // The base recognises no punch records, so every message goes either to the waiting exchange
    // or to Dispatch.
    return false;
}

void TAESTreiber::PostSIData()
{
    // Queued, so the signal is emitted from the event loop after the current handling has
    // finished.
    QMetaObject::invokeMethod(this, [this] { emit WM_SIDATA(); }, Qt::QueuedConnection);
}

void TAESTreiber::PostSIError()
{
    QMetaObject::invokeMethod(this, [this] { emit WM_SIERROR(); }, Qt::QueuedConnection);
}

void TAESTreiber::ComPortReceiveData(const QByteArray &bytes)
{
    try {
        // With the 1 MiB limit, 1048000 buffered bytes plus 1000 new ones exceed 1048576: the
        // whole ring is dropped, and the next pass reports ErrRead.
        if (m_ring.size() + bytes.size() > BufferLimit) {
            // Nothing may be reported from here: the processing pass does it.
            m_ring.clear();
            m_overflow = true;
        } else {
            m_ring.append(bytes);
        }
        TraceData(true, bytes);
        PostProcessing();
    } catch (...) {
        ClearBuffers();
    }
}

void TAESTreiber::PostProcessing()
{
    // At most one pass is pending; bytes that arrive before it runs are taken by that same pass.
    if (m_processPosted)
        return;
    m_processPosted = true;
    QMetaObject::invokeMethod(this, &TAESTreiber::ProcessReceived, Qt::QueuedConnection);
}

void TAESTreiber::ReceivePending()
{
    // Guards against nested handling when a message handler calls this.
    if (m_processing > 0 || !ComPort->Connected())
        return;
    ComPort->ReceivePending();
    ProcessReceived();
}

void TAESTreiber::ProcessReceived()
{
    // Cleared first, so bytes that arrive during the handling post a new pass.
    m_processPosted = false;
    ++m_processing;
    // The guard lowers the depth on every exit, including the early return and an exception.
    struct Done
    {
        int &processing;
        ~Done() { --processing; }
    } done{m_processing};
    try {
        if (m_overflow) {
            ClearBuffers();
            ReportError(ErrRead);
            return;
        }
        if (!m_ring.isEmpty()) {
            m_reader.SetLimit(BufferLimit);
            // If the reader rejects the bytes, all buffers are cleared and a read error is
            // reported.
            if (!m_reader.Feed(std::exchange(m_ring, {}))) {
                ClearBuffers();
                ReportError(ErrRead);
            }
            m_messages += m_reader.TakeMessages();
        }
        // Punch records go to the handler wherever they arrive, also just
        // before or behind an answer; the first other message is the answer
        // of the exchange that waits, the rest is dispatched.
        bool inserted = false;
        // The batch is taken out, so messages added during handling wait for the next pass.
        const QList<QByteArray> batch = std::exchange(m_messages, {});
        for (const QByteArray &message : batch) {
            if (IsPunchRecord(message)) {
                HandleMessage(message);
                continue;
            }
            // An exchange that has asked nothing yet (the port still settling)
            // takes no answer: what comes then is left over from before.
            if (m_exchange && m_exchange->IsWaiting() && m_exchange->Offer(message))
                continue;
            Dispatch(message, inserted);
        }
        // Set once after the batch: 'I' then 'O' leaves only absence reported, while 'O' then 'I'
        // reports absence and then presence.
        if (inserted)
            SetCardPresent(true);
    } catch (...) {
        ClearBuffers();
    }
}

void TAESTreiber::Dispatch(const QByteArray &received, bool &inserted)
{
    QByteArray message = received;
    if (IsCommand(message, SICommand::CardEvent)) {
        // Padding makes at(1) valid; a bare event reads as a blank and is reported as an unknown
        // command.
        if (message.size() < 2)
            message.append(' ');
        if (message.at(1) == 'I') {
            CardNumber = -1;
            CardType = 5;
            inserted = true;
        } else if (message.at(1) == 'O') {
            inserted = false;
            SetCardPresent(false);
        } else {
            ReportError(ErrUnknownCommand, message);
        }
    } else if (IsCommand(message, SICommand::Card6Inserted)) {
        // Bytes 4 to 7 hold the card number; a shorter message reads as 0 and is reported as a
        // read error.
        const qint32 number = message.size() >= 8 ? BytesToInt32(message.mid(4, 4)) : 0;
        if (number <= 0) {
            CardNumber = -1;
            CardType = 0;
            ReportError(ErrRead, message);
        } else {
            CardNumber = number;
            CardType = 6;
            inserted = true;
        }
    } else {
        HandleMessage(message);
    }
}

bool TAESTreiber::HandleMessage(const QByteArray &)
{
    return false;
}

void TAESTreiber::Reconnect()
{
    // Set directly, so no CardPresenceChanged is emitted here.
    CardPresent = false;
    ClearBuffers();
    const auto finish = [this](bool ok) {
        ClearBuffers();
        CardNumber = -1;
        CardType = 0;
        NotifyStationData = true;
        emit Reconnected(ok);
    };
    if (ComPort->Connected())
        ClosePort();
    if (!OpenPort()) {
        finish(false);
        return;
    }
    // Run owns the greeting; it is deleted only later, so the pointer is still valid inside done.
    auto *greeting = new TSICommand(*this, SICommandBytes(SICommand::Hello), Timeouts.ProbeMs);
    Run(greeting, [this, greeting, finish](bool answered) {
        const bool ok = answered && IsCommand(greeting->Answer(), SICommand::Hello);
        // Only a wrong answer is reported here; with no answer, ok is false and the code goes
        // straight to finish.
        if (answered && !ok)
            ReportError(ErrNotReady);
        finish(ok);
    });
}

QString TAESTreiber::ErrorText(quint32 code, const QByteArray &data)
{
    const QString name = MLTranslate(DeviceName);
    switch (code) {
    case ErrRead: return name + ' ' + MLTranslate(": Lesefehler");
    case ErrCommunication: return name + ' ' + MLTranslate(": Kommunikationsfehler");
    case ErrUnknownCommand: return name + ' ' + MLTranslate(": Befehl unbekannt:") + ' ' + Win1252::decode(data);
    case ErrNotReady:
        // data: the port and what happened to it, when the station went away.
        if (!data.isEmpty())
            return name + ' ' + MLTranslate("nicht bereit") + QStringLiteral(" (") + QString::fromUtf8(data) + ')';
        return name + ' ' + MLTranslate("nicht bereit");
    case ErrTooOld: return MLTranslate("Für diese Funktion wird die neueste Version der SI-Stationen benötigt.");
    default: return name + ' ' + MLTranslate(": Allgemeiner Fehler, Code:") + ' ' + QString::number(code);
    }
}

void TAESTreiber::ReportError(quint32 code, const QByteArray &data)
{
    // While suppressed, nothing is traced and LastError stays unchanged.
    if (SuppressErrors)
        return;
    const QString text = ErrorText(code, data);
    TraceText(QStringLiteral("*** Fehler: ") + text);
    LastError = code;
    LastErrorText = text;
    // The owner gets a queued WM_SIERROR; there is no message box and no recovery.
    if (OwnerHandlesErrors) {
        PostSIError();
        return;
    }
    emit UserError(text);
    RecoverFromError(code);
}

void TAESTreiber::RecoverFromError(quint32 code)
{
    SetLED(1);
    // Not-ready and too-old only close the port; other codes reconnect. A failed reopen reports
    // not-ready, which closes without reconnecting again, so this does not loop.
    if (code == ErrNotReady || code == ErrTooOld)
        ClosePort();
    else
        Reconnect();
}

// Trace ----------------------------------------------------------------------

QString TAESTreiber::DebugKey()
{
    return QStringLiteral("PX7Q2M9K4T8R1W6Z3N5B0V7C2L9D4H6J8F1G3S");
}

bool TAESTreiber::CheckDebugKey()
{
    QFile file(AppFile(QStringLiteral("SIDEB.CFG")));
    // A missing or unreadable file turns the trace off without telling the user.
    if (!file.open(QIODevice::ReadOnly)) {
        TraceEnabled = false;
        return false;
    }
    const QByteArray line = file.readLine();
    // Only the first line counts, with CR and LF removed before the comparison.
    const QString key = Win1252::decode(line).remove('\r').remove('\n');
    const bool ok = key == DebugKey();
    if (!ok)
        emit UserError(QStringLiteral("Der Debug-Schlüssel ist falsch.\\\\nMelden Sie sich bitte beim Autor!"));
    DebugKeyOK = ok;
    TraceEnabled = ok;
    if (ok)
        TraceCardDump(QByteArray(128, '\0'));
    return ok;
}

void TAESTreiber::TraceText(const QString &line)
{
    if (TraceEnabled)
        emit TraceLine(line);
}

void TAESTreiber::TraceData(bool received, const QByteArray &bytes)
{
    if (!TraceEnabled)
        return;
    // Bytes go 84 to a line; 200 bytes give lines of 84, 84 and 32, and only the first line
    // carries "L " or "S ".
    for (int offset = 0; offset < bytes.size(); offset += 84) {
        QString line = hexBytes(bytes.mid(offset, 84));
        if (offset == 0)
            line.prepend(received ? QStringLiteral("L ") : QStringLiteral("S "));
        emit TraceLine(line);
    }
}

void TAESTreiber::TraceCardDump(const QByteArray &image)
{
    if (!TraceEnabled)
        return;
    // The image is padded or cut to 128 bytes, in eight blocks of 16; block 2 shows bytes 32 to
    // 47.
    const QByteArray bytes = image.leftJustified(128, '\0', true);
    const QString word = MLTranslate("Block");
    for (int block = 0; block < 8; ++block) {
        QString line = word + ' ' + QString::number(block) + QStringLiteral("  ");
        for (int i = 0; i < 16; ++i)
            line += ' ' + QStringLiteral("%1").arg(quint8(bytes.at(16 * block + i)), 2, 16, QLatin1Char('0')).toUpper();
        emit DumpLine(line);
    }
    // A blank line ends the dump.
    emit DumpLine(QString());
}
