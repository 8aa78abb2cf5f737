#include "devices/SIV3ReadDriv.h"

#include "core/MLTranslator.h"
#include "devices/PortLED.h"
#include "platform/SerialPort.h"
#include "platform/SilentAbort.h"

#include <QGroupBox>

namespace {
QByteArray command(char code)
{
    return QByteArray() + SI::STX + code + SI::ETX;
}

QByteArray command(char code, char parameter)
{
    return QByteArray() + SI::STX + code + parameter + SI::ETX;
}

// The answer without its command byte, zero-padded to the record size.
QByteArray body(const QByteArray &answer, int size)
{
    return answer.mid(1).leftJustified(size, '\0', false);
}

constexpr int kBaud4800 = 6;
constexpr int kBaud38400 = 10;
} // namespace

TSIV3LeseTreiber::TSIV3LeseTreiber(QWidget *owner)
    : TAESTreiber(owner)
{
    setWindowTitle(windowTitle().replace(QStringLiteral("AES Base Station Driver"), QStringLiteral("SIReadV3 Trace")));
    GroupBox2->setTitle(QStringLiteral("SI card dump"));
    COMPortLED->setToolTip(MLTranslate("Status der SI-Station"));
    DeviceName = QStringLiteral("SI-Station");
    CheckDebugKey();
}

TSIV3LeseTreiber::~TSIV3LeseTreiber() = default;

void TSIV3LeseTreiber::ClearBuffers()
{
    // Only the link: cards and punches already queued stay for the window.
    TAESTreiber::ClearBuffers();
}

void TSIV3LeseTreiber::Reconnect()
{
    ClearBuffers();
}

bool TSIV3LeseTreiber::IsVariableLength(quint8 command)
{
    return command == 't' || command == 0xC4;
}

int TSIV3LeseTreiber::FixedLength(quint8 command)
{
    switch (command) {
    case '0': return 5;
    case '1': return 131;
    case '2': return 129;
    case '3': return 7;
    case 'S': return 12;
    case 'T': return 12;
    case 'a': return 132;
    case 'p': return 3;
    case 'q': return 3;
    case 'u': return 2;
    case 'v': return 8;
    case 'w': return 8;
    case 'z': return 125;
    case 0xCA: return 125;
    default: return TAESTreiber::FixedLength(command);
    }
}

int TSIV3LeseTreiber::VariableLength(quint8, int position)
{
    const QByteArray &line = LineBuffer();
    if (position + 4 >= line.size())
        return 255;
    const int count = quint8(line.at(position + 4));
    return (count == 0 ? 256 : count) + 5;
}

bool TSIV3LeseTreiber::IsPunchRecord(const QByteArray &message) const
{
    return !message.isEmpty() && (message.at(0) == 'S' || message.at(0) == 'T' || message.at(0) == '3');
}

bool TSIV3LeseTreiber::CheckEcho(const QByteArray &request, const QByteArray &answer)
{
    if (answer.isEmpty() || request.size() < 2 || answer.at(0) != request.at(1))
        return false;
    if (answer.size() >= 3) {
        const qsizetype count = answer.size() - 2;
        if (request.size() < 2 + count)
            return false;
        return answer.mid(2, count) == request.mid(2, count);
    }
    return true;
}

bool TSIV3LeseTreiber::HandleMessage(const QByteArray &message)
{
    if (message.isEmpty())
        return false;
    switch (message.at(0)) {
    case '1': {
        const bool ok = CheckSum(message);
        const QByteArray image = body(message, 130);
        TraceCardDump(image.mid(1, 128));
        if (ok) {
            DecodeCard5(image);
            PostSIData();
        } else {
            ReportError(ErrRead);
        }
        return true;
    }
    case '3':
        if (CheckSum(message)) {
            AddShortOnlinePunch(message);
            PostSIData();
        } else {
            ReportError(ErrRead);
        }
        return true;
    case 'S':
        if (!CRCCheckEnabled || CheckCRC(message)) {
            AddOnlinePunch(message);
            PostSIData();
        } else {
            ReportError(ErrRead);
        }
        return true;
    case 'T':
        AddOnlinePunch(message);
        PostSIData();
        return true;
    case 'a':
        BlockReplies.append(message);
        if (!ReadingCard6)
            ReadUnrequestedCard6();
        return true;
    default:
        return false;
    }
}

void TSIV3LeseTreiber::ReadCard()
{
    if (CardType == 6)
        ReadCard6();
    else
        ReadCard5();
}

void TSIV3LeseTreiber::LEDAfterExchange()
{
    // A failed exchange has closed the port: the lamp stays red then.
    SetLED(ComPort->Connected() ? 0 : 1);
}

void TSIV3LeseTreiber::ReadCard5()
{
    if (!CardPresent)
        return;
    SetIdleDispatch(false);
    SetLED(2);
    bool ok = false;
    try {
        const QByteArray answer = SendAndWait(command('1'));
        if (CheckSum(answer) && answer.at(0) == '1') {
            const QByteArray image = body(answer, 130);
            TraceCardDump(image.mid(1, 128));
            const int before = CardList.Count();
            DecodeCard5(image);
            ok = CardList.Count() > before;
        }
    } catch (const SilentAbort &) {
        ok = false;
    }
    if (ok)
        PostSIData();
    else
        ReportError(ErrRead);
    SetIdleDispatch(true);
    LEDAfterExchange();
}

bool TSIV3LeseTreiber::BlockAnswerOK(const QByteArray &answer) const
{
    return CheckSum(answer) && !answer.isEmpty() && answer.at(0) == 'a';
}

bool TSIV3LeseTreiber::ReadCard6Block(int block, TControlCard &card)
{
    const QByteArray answer = SendAndWait(command('a', char(block)));
    if (!BlockAnswerOK(answer))
        return false;
    const QByteArray data = body(answer, 131);
    TraceCardDump(data.mid(2, 128));
    DecodeCard6Block(data, block, card);
    return block != 0 || card.Card6Number == m_announced;
}

bool TSIV3LeseTreiber::TakeBlockTriple(TControlCard &card, bool numberFromCard)
{
    if (BlockReplies.size() < 3) {
        BlockReplies.clear();
        return false;
    }
    const QList<QByteArray> blocks = BlockReplies.mid(0, 3);
    BlockReplies.clear();
    for (const QByteArray &answer : blocks)
        if (!BlockAnswerOK(answer))
            return false;
    const QByteArray block0 = body(blocks.at(0), 131);
    TraceCardDump(block0.mid(2, 128));
    DecodeCard6Block(block0, 0, card);
    if (numberFromCard) {
        CardNumber = m_announced = card.Card6Number;
        card.CardNumber = CardNumber;
    } else if (card.Card6Number != m_announced) {
        return false;
    }
    for (int i = 1; i <= 2; ++i) {
        const QByteArray data = body(blocks.at(i), 131);
        TraceCardDump(data.mid(2, 128));
        DecodeCard6Block(data, i == 1 ? 6 : 7, card);
    }
    return true;
}

bool TSIV3LeseTreiber::ReadCard6Triple(TControlCard &card)
{
    SetIdleDispatch(true);
    Send(command('a', char(8)));
    WaitUntil([this] { return BlockReplies.size() >= 3; }, WaitMs(5));
    return TakeBlockTriple(card, false);
}

void TSIV3LeseTreiber::ReadCard6()
{
    if (!CardPresent)
        return;
    ReadingCard6 = true;
    m_announced = CardNumber;
    SetIdleDispatch(false);
    SetLED(2);
    auto card = std::make_unique<TControlCard>();
    bool ok = true;
    try {
        if (BlockSet.isEmpty()) {
            card->CardType = 6;
            card->CardNumber = m_announced;
        } else {
            if (BlockSet.contains('0'))
                ok = ReadCard6Block(0, *card);
            if (ok && BlockSet.contains('1'))
                ok = ReadCard6Block(1, *card);
            if (ok && BlockSet.contains('6')) {
                ok = ReadCard6Block(0, *card);
                if (ok && card->PunchCount > 0)
                    ok = ReadCard6Block(6, *card);
                if (ok && card->PunchCount > 32)
                    ok = ReadCard6Block(7, *card);
            }
            if (ok && BlockSet.contains('8'))
                ok = ReadCard6Triple(*card);
        }
    } catch (const SilentAbort &) {
        ok = false;
    }
    FinishCard6(std::move(card), ok);
}

void TSIV3LeseTreiber::ReadUnrequestedCard6()
{
    ReadingCard6 = true;
    SetIdleDispatch(false);
    SetLED(2);
    auto card = std::make_unique<TControlCard>();
    SetIdleDispatch(true);
    WaitUntil([this] { return BlockReplies.size() >= 3; }, WaitMs(5));
    const bool ok = TakeBlockTriple(*card, true);
    FinishCard6(std::move(card), ok);
}

void TSIV3LeseTreiber::FinishCard6(std::unique_ptr<TControlCard> card, bool ok)
{
    if (ok) {
        CardList.Add(std::move(card));
        PostSIData();
    } else {
        ReportError(ErrRead);
    }
    SetIdleDispatch(true);
    ReadingCard6 = false;
    LEDAfterExchange();
}

void TSIV3LeseTreiber::DecodeCard5(const QByteArray &answer)
{
    if (auto card = DecodeCard5Image(answer))
        CardList.Add(std::move(card));
}

void TSIV3LeseTreiber::DecodeCard6Block(const QByteArray &answer, int block, TControlCard &card)
{
    ::DecodeCard6Block(answer, block, card, ReadingCard6 ? m_announced : CardNumber);
}

void TSIV3LeseTreiber::AddOnlinePunch(const QByteArray &message)
{
    DecodeOnlinePunch(message, PunchList);
}

void TSIV3LeseTreiber::AddShortOnlinePunch(const QByteArray &message)
{
    DecodeShortOnlinePunch(message, PunchList);
}

void TSIV3LeseTreiber::StartStation()
{
    try {
        ProbeStation();
    } catch (...) {
    }
}

bool TSIV3LeseTreiber::ProbeStation()
{
    SetIdleDispatch(false);
    ReplyTimeout = 1;
    const auto abandon = [this] {
        SuppressErrors = false;
        ClearBuffers();
        ReplyTimeout = 5;
        SetIdleDispatch(true);
    };
    QByteArray answer;
    try {
        OpenPort();
        ClearBuffers();
        const bool ownerHandled = OwnerHandlesErrors;
        OwnerHandlesErrors = true;
        SuppressErrors = true;
        try {
            answer = SendAndWait(command('q'));
            OwnerHandlesErrors = ownerHandled;
        } catch (const SilentAbort &) {
            // The station may listen at the other rate.
            const int before = ComPort->Settings.BaudRate;
            ComPort->Settings.BaudRate = before == kBaud38400 ? kBaud4800 : kBaud38400;
            OwnerHandlesErrors = ownerHandled;
            SuppressErrors = false;
            try {
                OpenPort();
                SetIdleDispatch(false);
                answer = SendAndWait(command('q'));
            } catch (...) {
                ComPort->Settings.BaudRate = before;
                throw;
            }
        }
    } catch (...) {
        abandon();
        throw;
    }
    const bool found = !answer.isEmpty() && answer.at(0) == 'q';
    SuppressErrors = false;
    ClearBuffers();
    ReplyTimeout = 5;
    SetIdleDispatch(true);
    return found;
}

void TSIV3LeseTreiber::SetMSMode(char mode)
{
    SetIdleDispatch(false);
    ClearBuffers();
    try {
        const QByteArray request = command('p', mode);
        const QByteArray answer = SendAndWait(request);
        if (!CheckEcho(request, answer)) {
            ReportError(ErrRead);
            Abort();
        }
    } catch (...) {
        ClearBuffers();
        SetIdleDispatch(true);
        throw;
    }
    ClearBuffers();
    SetIdleDispatch(true);
}

void TSIV3LeseTreiber::Acknowledge(bool ok)
{
    if (!ok)
        Send(QByteArray(1, SI::NAK));
    else if (CardPresent)
        Send(QByteArray(1, SI::ACK));
}
