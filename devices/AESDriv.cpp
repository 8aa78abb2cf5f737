#include "devices/AESDriv.h"

#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "devices/ComDrv32Cfg.h"
#include "devices/PortLED.h"
#include "platform/AppDir.h"
#include "platform/SerialPort.h"
#include "platform/SilentAbort.h"
#include "platform/Win1252.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScreen>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

QString TAESTreiber::DeviceName = QStringLiteral("BSM");
bool TAESTreiber::TraceEnabled = false;
quint16 TAESTreiber::ReplyTimeout = 5;
int TAESTreiber::WaitUnitMs = 1000;
int TAESTreiber::BufferLimit = 1 << 20;

namespace {
QString hexBytes(const QByteArray &bytes)
{
    QStringList parts;
    parts.reserve(bytes.size());
    for (char c : bytes)
        parts << QStringLiteral("%1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(' ');
}

// Keeps the last lines of a memo once it holds more than the limit.
void cutMemo(QPlainTextEdit *memo, int above, int keep)
{
    if (memo->blockCount() <= above)
        return;
    memo->hide();
    const QStringList lines = memo->toPlainText().split('\n');
    memo->setPlainText(lines.mid(lines.size() - keep).join('\n'));
    memo->show();
}
} // namespace

TAESTreiber::TAESTreiber(QWidget *owner)
    : QWidget(owner, Qt::Window)
    , m_owner(owner)
{
    DeviceName = QStringLiteral("BSM");
    setWindowTitle(QStringLiteral("AES Base Station Driver"));

    ComPort = new SerialPort(this);
    COMPortLED = new TPortLED(this);
    COMPortLED->setToolTip(MLTranslate("Status der SI-Station"));
    GroupBox1 = new QGroupBox(QStringLiteral("Communication flow trace"));
    Label1 = new QLabel(QStringLiteral("Please wait a moment..."));
    fld_Trace = new QPlainTextEdit;
    fld_Trace->setReadOnly(true);
    auto *traceLayout = new QVBoxLayout(GroupBox1);
    traceLayout->addWidget(Label1);
    traceLayout->addWidget(fld_Trace);
    GroupBox2 = new QGroupBox(QStringLiteral("Transponder dump"));
    fld_Dump = new QPlainTextEdit;
    fld_Dump->setReadOnly(true);
    fld_Dump->setFont(QFont(QStringLiteral("monospace")));
    auto *dumpLayout = new QVBoxLayout(GroupBox2);
    dumpLayout->addWidget(fld_Dump);
    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->addWidget(GroupBox1);
    Splitter1->addWidget(GroupBox2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(COMPortLED);
    layout->addWidget(Splitter1, 1);
    fld_Trace->viewport()->installEventFilter(this);
    fld_Dump->viewport()->installEventFilter(this);

    if (owner) {
        const QRect frame = owner->geometry();
        setGeometry(qMax(0, frame.left() - width()), frame.top(), width(), frame.height());
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + owner->windowTitle());
    }

    connect(ComPort, &SerialPort::ReceiveData, this, &TAESTreiber::ComPortReceiveData);
    connect(ComPort, &SerialPort::Error, this, [this](const QString &) { SetLED(1); });
    ComPort->LoadPortSettings();
    ComPort->InputTimeout = 5000;
    TraceEnabled = false;
}

TAESTreiber::~TAESTreiber()
{
    ComPort->blockSignals(true);
}

void TAESTreiber::SetIdleDispatch(bool idle)
{
    m_idleDispatch = idle;
    // Messages that stayed behind an answer are dispatched once nothing waits.
    if (idle && !m_messages.isEmpty())
        PostProcessing();
}

int TAESTreiber::WaitMs(int seconds)
{
    return seconds * WaitUnitMs;
}

void TAESTreiber::AttachLED(QWidget *panel)
{
    COMPortLED->setParent(panel);
    if (!panel->layout()) {
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(COMPortLED);
    COMPortLED->show();
}

void TAESTreiber::SetLED(int state)
{
    COMPortLED->SetState(state);
}

void TAESTreiber::OpenPort()
{
    ClearBuffers();
    if (ComPort->Connect()) {
        SetLED(0);
        // The station needs a moment after the lines come up.
        WaitUntil([] { return false; }, 75 * WaitUnitMs / 1000);
        return;
    }
    SetLED(1);
    ShowError("Schnittstelle nicht bereit");
    Abort();
}

void TAESTreiber::ClosePort()
{
    SetIdleDispatch(false);
    ComPort->Disconnect();
    ClearBuffers();
    ComPort->SavePortSettings();
}

void TAESTreiber::ConfigurePort()
{
    ClosePort();
    SetLED(1);
    QWidget *mainWindow = m_owner ? m_owner->window() : QApplication::activeWindow();
    TComDrv32CfgForm dialog(mainWindow, ComPort, QString());
    if (dialog.exec() == QDialog::Accepted)
        ComPort->SavePortSettings();
}

void TAESTreiber::ClearBuffers()
{
    m_ring.clear();
    m_overflow = false;
    m_line.clear();
    m_literal.clear();
    m_messages.clear();
}

bool TAESTreiber::IsAck(const QByteArray &message)
{
    return !message.isEmpty() && message.at(0) == SI::ACK;
}

void TAESTreiber::SetCardPresent(bool present)
{
    CardPresent = present;
    if (StatusLabel)
        StatusLabel->setText(MLTranslate(present ? "Transponder im Feld" : "kein Transponder im Feld"));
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

void TAESTreiber::Send(const QByteArray &command)
{
    const QByteArray frame = BuildFrame(command);
    if (TraceEnabled)
        TraceData(false, frame);
    if (!ComPort->Connected())
        OpenPort();
    if (!ComPort->SendData(frame)) {
        ClosePort();
        SetLED(1);
        ClearBuffers();
        ReportError(ErrNotReady);
        Abort();
    }
}

QByteArray TAESTreiber::SendAndWait(const QByteArray &command)
{
    const QByteArray frame = BuildFrame(command);
    if (TraceEnabled)
        TraceData(false, frame);
    if (!ComPort->Connected())
        OpenPort();
    bool answered = ComPort->SendData(frame);
    if (answered)
        answered = WaitUntil([this] { return !m_messages.isEmpty(); }, WaitMs(ReplyTimeout));
    if (!answered) {
        ClosePort();
        SetLED(1);
        ClearBuffers();
        ReportError(ErrNotReady);
        Abort();
    }
    const QByteArray answer = m_messages.takeFirst();
    // What came behind the answer is not thrown away: punches are queued now,
    // other messages wait for the next dispatch (or answer the next command).
    const QList<QByteArray> behind = std::exchange(m_messages, {});
    for (const QByteArray &message : behind) {
        if (IsPunchRecord(message) && HandleMessage(message))
            continue;
        m_messages.append(message);
    }
    return answer;
}

bool TAESTreiber::IsPunchRecord(const QByteArray &) const
{
    return false;
}

bool TAESTreiber::WaitUntil(const std::function<bool()> &done, int milliseconds)
{
    // A monotonic deadline: a wait across midnight or a clock change neither
    // hangs nor ends at once.
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QEventLoop loop;
        connect(this, &TAESTreiber::LinkProgress, &loop, &QEventLoop::quit);
        QTimer::singleShot(int(qBound<qint64>(1, deadline.remainingTime(), qint64(50))), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void TAESTreiber::PostSIData()
{
    QMetaObject::invokeMethod(this, [this] { emit WM_SIDATA(); }, Qt::QueuedConnection);
}

void TAESTreiber::PostSIError()
{
    QMetaObject::invokeMethod(this, [this] { emit WM_SIERROR(); }, Qt::QueuedConnection);
}

void TAESTreiber::ComPortReceiveData(const QByteArray &bytes)
{
    try {
        if (m_ring.size() + bytes.size() > BufferLimit) {
            // Nothing may be reported from here: the processing pass does it.
            m_ring.clear();
            m_overflow = true;
        } else {
            m_ring.append(bytes);
        }
        if (TraceEnabled)
            TraceData(true, bytes);
        PostProcessing();
    } catch (...) {
        ClearBuffers();
    }
}

void TAESTreiber::PostProcessing()
{
    if (m_processPosted)
        return;
    m_processPosted = true;
    QMetaObject::invokeMethod(this, &TAESTreiber::ProcessReceived, Qt::QueuedConnection);
}

void TAESTreiber::ProcessReceived()
{
    m_processPosted = false;
    try {
        if (m_overflow) {
            ClearBuffers();
            ReportError(ErrRead);
            emit LinkProgress();
            return;
        }
        if (!m_ring.isEmpty()) {
            if (m_line.isEmpty())
                m_dlePending = false;
            const QByteArray raw = std::exchange(m_ring, {});
            for (char c : raw) {
                if (c == SI::DLE && !m_dlePending) {
                    m_dlePending = true;
                    continue;
                }
                m_line.append(c);
                m_literal.append(m_dlePending ? '\1' : '\0');
                m_dlePending = false;
            }
            int position = 0;
            QByteArray message;
            while (ExtractMessage(position, message))
                m_messages.append(message);
            const qsizetype consumed = qMin<qsizetype>(position, m_line.size());
            m_line.remove(0, consumed);
            m_literal.remove(0, consumed);
            if (m_line.size() > BufferLimit) {
                ClearBuffers();
                ReportError(ErrRead);
            }
        }
        if (m_idleDispatch) {
            if (!m_messages.isEmpty())
                DispatchMessages();
        } else if (!CardPresent) {
            // A command waits: what the driver handles on its own (punches)
            // is taken out; the first other message is the answer.
            while (!m_messages.isEmpty()) {
                const QByteArray first = m_messages.takeFirst();
                if (!HandleMessage(first)) {
                    m_messages.prepend(first);
                    break;
                }
            }
        }
    } catch (...) {
        ClearBuffers();
    }
    emit LinkProgress();
}

bool TAESTreiber::ExtractMessage(int &position, QByteArray &message)
{
    const int size = int(m_line.size());
    if (position >= size)
        return false;
    const char first = m_line.at(position);
    if (IsFrameByte(position, SI::ACK) || IsFrameByte(position, SI::NAK)) {
        message = QByteArray(1, first);
        ++position;
        return true;
    }
    int from = position;
    for (;;) {
        int stx = NextStx(from);
        if (stx < 0) {
            position = size;
            return false;
        }
        // A doubled STX opens one frame (no command byte is STX).
        while (stx + 1 < size && IsFrameByte(stx + 1, SI::STX))
            ++stx;
        if (stx == size - 1) {
            position = stx;
            return false;
        }
        const int commandAt = stx + 1;
        const auto command = quint8(m_line.at(commandAt));
        const int length = IsVariableLength(command) ? VariableLength(command, commandAt) : FixedLength(command);
        if (length == 0) {
            message = m_line.mid(commandAt);
            position = size;
            return true;
        }
        if (size < commandAt + length + 1) {
            position = stx;
            return false;
        }
        if (!IsFrameByte(commandAt + length, SI::ETX)) {
            // The length does not fit the frame (bytes lost or added): drop
            // this STX and look for the next frame inside what it would have swallowed.
            from = stx + 1;
            continue;
        }
        message = m_line.mid(commandAt, length);
        position = commandAt + length + 1;
        return true;
    }
}

bool TAESTreiber::IsFrameByte(int position, char byte) const
{
    return m_line.at(position) == byte && m_literal.at(position) == 0;
}

int TAESTreiber::NextStx(int from) const
{
    for (int i = from; i < m_line.size(); ++i)
        if (IsFrameByte(i, SI::STX))
            return i;
    return -1;
}

bool TAESTreiber::IsVariableLength(quint8)
{
    return false;
}

int TAESTreiber::FixedLength(quint8 command)
{
    switch (command) {
    case 'A': return 18;
    case 'B': return 130;
    case 'C': return 2;
    case 'D': return 3;
    case 'E': return 2;
    case 'F': return 2;
    case 'G': return 2;
    case 'H': return 1;
    case 'I': return 2;
    case 'K': return 2;
    case 'L': return 2;
    case 'M': return 3;
    case 'b': return 4;
    case 'f': return 8;
    default: return 0;
    }
}

int TAESTreiber::VariableLength(quint8, int)
{
    return 0;
}

bool TAESTreiber::HandleMessage(const QByteArray &)
{
    return false;
}

void TAESTreiber::DispatchMessages()
{
    bool inserted = false;
    while (!m_messages.isEmpty()) {
        QByteArray message = m_messages.takeFirst();
        const char command = message.at(0);
        if (command == 'F') {
            if (message.size() < 2)
                message.append(' ');
            if (message.at(1) == 'I') {
                CardNumber = -1;
                CardType = 5;
                inserted = true;
            } else if (message.at(1) == 'O') {
                SetCardPresent(false);
            } else {
                ReportError(ErrUnknownCommand, message);
            }
        } else if (command == 'f') {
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
    if (inserted)
        SetCardPresent(true);
}

void TAESTreiber::Reconnect()
{
    CardPresent = false;
    ClearBuffers();
    const auto finish = [this] {
        ClearBuffers();
        SetIdleDispatch(true);
        CardNumber = -1;
        CardType = 0;
        NotifyStationData = true;
        ReplyTimeout = 5;
    };
    try {
        if (ComPort->Connected())
            ClosePort();
        OpenPort();
        ReplyTimeout = 1;
        SetIdleDispatch(false);
        const QByteArray answer = SendAndWait(QByteArray() + SI::STX + 'H' + SI::ETX);
        ReplyTimeout = 5;
        if (answer.isEmpty() || answer.at(0) != 'H') {
            ReportError(ErrNotReady);
            Abort();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

QString TAESTreiber::ErrorText(quint32 code, const QByteArray &data)
{
    const QString name = MLTranslate(DeviceName);
    switch (code) {
    case ErrRead: return name + ' ' + MLTranslate(": Lesefehler");
    case ErrCommunication: return name + ' ' + MLTranslate(": Kommunikationsfehler");
    case ErrUnknownCommand: return name + ' ' + MLTranslate(": Befehl unbekannt:") + ' ' + Win1252::decode(data);
    case ErrNotReady: return name + ' ' + MLTranslate("nicht bereit");
    case ErrTooOld: return MLTranslate("Für diese Funktion wird die neueste Version der SI-Stationen benötigt.");
    default: return name + ' ' + MLTranslate(": Allgemeiner Fehler, Code:") + ' ' + QString::number(code);
    }
}

void TAESTreiber::ReportError(quint32 code, const QByteArray &data)
{
    if (SuppressErrors)
        return;
    const QString text = ErrorText(code, data);
    if (TraceEnabled)
        fld_Trace->appendPlainText(QStringLiteral("*** Fehler: ") + text);
    LastError = code;
    if (OwnerHandlesErrors) {
        PostSIError();
        return;
    }
    ShowError(text);
    RecoverFromError(code);
}

void TAESTreiber::RecoverFromError(quint32 code)
{
    SetLED(1);
    if (code == ErrNotReady || code == ErrTooOld)
        ClosePort();
    else
        Reconnect();
}

// Trace window --------------------------------------------------------------

QString TAESTreiber::DebugKey()
{
    return QStringLiteral("PX7Q2M9K4T8R1W6Z3N5B0V7C2L9D4H6J8F1G3S");
}

void TAESTreiber::CheckDebugKey()
{
    QFile file(AppFile(QStringLiteral("SIDEB.CFG")));
    if (!file.open(QIODevice::ReadOnly)) {
        TraceEnabled = false;
        return;
    }
    const QByteArray line = file.readLine();
    const QString key = Win1252::decode(line).remove('\r').remove('\n');
    const bool ok = key == DebugKey();
    if (!ok)
        ShowError("Der Debug-Schlüssel ist falsch.\\\\nMelden Sie sich bitte beim Autor!");
    DebugKeyOK = ok;
    TraceEnabled = ok;
    setVisible(ok);
    if (ok) {
        TraceCardDump(QByteArray(128, '\0'));
        if (m_owner)
            m_owner->activateWindow();
    }
}

void TAESTreiber::TraceData(bool received, const QByteArray &bytes)
{
    if (!TraceEnabled)
        return;
    cutMemo(fld_Trace, 500, 200);
    for (int offset = 0; offset < bytes.size(); offset += 84) {
        QString line = hexBytes(bytes.mid(offset, 84));
        if (offset == 0)
            line.prepend(received ? QStringLiteral("L ") : QStringLiteral("S "));
        fld_Trace->appendPlainText(line);
    }
}

void TAESTreiber::TraceCardDump(const QByteArray &image)
{
    if (!TraceEnabled)
        return;
    const QByteArray bytes = image.leftJustified(128, '\0', true);
    const QString word = MLTranslate("Block");
    for (int block = 0; block < 8; ++block) {
        QString line = word + ' ' + QString::number(block) + QStringLiteral("  ");
        for (int i = 0; i < 16; ++i)
            line += ' ' + QStringLiteral("%1").arg(quint8(bytes.at(16 * block + i)), 2, 16, QLatin1Char('0')).toUpper();
        fld_Dump->appendPlainText(line);
    }
    fld_Dump->appendPlainText(QString());
    if (fld_Dump->blockCount() > 3000) {
        fld_Dump->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        cutMemo(fld_Dump, 0, 1000);
    }
}

void TAESTreiber::PrintMemo(QPlainTextEdit *memo)
{
    QPrinter printer;
    memo->print(&printer);
}

bool TAESTreiber::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == fld_Trace->viewport()) {
            PrintMemo(fld_Trace);
            return true;
        }
        if (watched == fld_Dump->viewport()) {
            PrintMemo(fld_Dump);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TAESTreiber::closeEvent(QCloseEvent *event)
{
    TraceEnabled = false;
    QWidget::closeEvent(event);
}
