#include "devices/SIV3ReadDriv.h"

#include "platform/SerialPort.h"

#include <QTimer>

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

// Steps of a block-by-block card 6 read beyond the plain block numbers.
constexpr int kBlock6IfPunches = 106;
constexpr int kBlock7IfMorePunches = 107;
constexpr int kTriple = 8;
} // namespace

TSIV3LeseTreiber::TSIV3LeseTreiber(QObject *parent)
    : TAESTreiber(parent)
{
    DeviceName = QStringLiteral("SI-Station");
    UseCommandLengths(ReaderCommandLengths());
}

TSIV3LeseTreiber::~TSIV3LeseTreiber() = default;

TSICommandLengths TSIV3LeseTreiber::ReaderCommandLengths()
{
    TSICommandLengths l = BaseCommandLengths();
    const std::pair<quint8, int> own[] = {{'0', 5},   {'1', 131}, {'2', 129}, {'3', 7},  {'S', 12},
                                          {'T', 12},  {'a', 132}, {'p', 3},   {'q', 3},  {'u', 2},
                                          {'v', 8},   {'w', 8},   {'z', 125}, {0xCA, 125}};
    for (const auto &[c, n] : own)
        l.Fixed[c] = n;
    l.Variable = {'t', 0xC4};
    return l;
}

void TSIV3LeseTreiber::Reconnect()
{
    // Only the link: cards and punches already queued stay for the window.
    ClearBuffers();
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
        // A block nobody asked for: the station sends a card 6 by itself.
        if (m_unrequested && !m_unrequested->IsDone()) {
            m_unrequested->AddBlock(message);
        } else if (!ReadingCard6) {
            auto *read = new TSICard6Read(*this, message);
            m_unrequested = read;
            Run(read, [this, read](bool ok) { FinishCard6(read->TakeCard(), ok); });
        }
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
    Run(new TSICard5Read(*this), [this](bool ok) {
        if (ok)
            PostSIData();
        else
            ReportError(ErrRead);
        LEDAfterExchange();
    });
}

void TSIV3LeseTreiber::ReadCard6()
{
    if (!CardPresent)
        return;
    auto *read = new TSICard6Read(*this, BlockSet, CardNumber);
    Run(read, [this, read](bool ok) { FinishCard6(read->TakeCard(), ok); });
}

void TSIV3LeseTreiber::FinishCard6(std::unique_ptr<TControlCard> card, bool ok)
{
    if (ok && card) {
        CardList.Add(std::move(card));
        PostSIData();
    } else {
        ReportError(ErrRead);
    }
    ReadingCard6 = false;
    LEDAfterExchange();
}

void TSIV3LeseTreiber::DecodeCard5(const QByteArray &answer)
{
    if (auto card = DecodeCard5Image(answer))
        CardList.Add(std::move(card));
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
    ProbeStation();
}

void TSIV3LeseTreiber::ProbeStation()
{
    Run(new TSIProbe(*this), [this](bool found) {
        SuppressErrors = false;
        ClearBuffers();
        emit StationProbed(found);
    });
}

void TSIV3LeseTreiber::SetMSMode(char mode)
{
    ClearBuffers();
    const QByteArray request = command('p', mode);
    auto *exchange = new TSICommand(*this, request, Timeouts.ReplyMs);
    Run(exchange, [this, exchange, request](bool answered) {
        const bool ok = answered && CheckEcho(request, exchange->Answer());
        if (answered && !ok)
            ReportError(ErrRead);
        ClearBuffers();
        emit ModeSet(ok);
    });
}

void TSIV3LeseTreiber::Acknowledge(bool ok)
{
    if (!ok)
        Send(QByteArray(1, SI::NAK));
    else if (CardPresent)
        Send(QByteArray(1, SI::ACK));
}

// Card 5 --------------------------------------------------------------------

TSICard5Read::TSICard5Read(TSIV3LeseTreiber &driver)
    : TSIExchange(driver)
    , m_reader(driver)
{
}

void TSICard5Read::Begin()
{
    m_reader.SetLED(2);
    Request(command('1'), m_reader.Timeouts.ReplyMs);
}

bool TSICard5Read::Offer(const QByteArray &answer)
{
    bool ok = false;
    if (CheckSum(answer) && answer.at(0) == '1') {
        const QByteArray image = body(answer, 130);
        m_reader.TraceCardDump(image.mid(1, 128));
        const int before = m_reader.CardList.Count();
        m_reader.DecodeCard5(image);
        ok = m_reader.CardList.Count() > before;
    }
    Finish(ok);
    return true;
}

void TSICard5Read::TimedOut()
{
    m_reader.LinkFailed();
    Finish(false);
}

// Card 6 --------------------------------------------------------------------

TSICard6Read::TSICard6Read(TSIV3LeseTreiber &driver, const QString &blockSet, qint32 announced)
    : TSIExchange(driver)
    , m_reader(driver)
    , m_blockSet(blockSet)
    , m_announced(announced)
{
    m_reader.ReadingCard6 = true;
}

TSICard6Read::TSICard6Read(TSIV3LeseTreiber &driver, const QByteArray &firstBlock)
    : TSIExchange(driver)
    , m_reader(driver)
    , m_unrequested(true)
    , m_triple(true)
    , m_replies{firstBlock}
{
    m_reader.ReadingCard6 = true;
}

void TSICard6Read::Begin()
{
    m_reader.SetLED(2);
    if (m_unrequested) {
        Wait(m_reader.Timeouts.BlocksMs);
        if (m_replies.size() >= 3)
            Finish(TakeTriple());
        return;
    }
    if (m_blockSet.isEmpty()) {
        m_card->CardType = 6;
        m_card->CardNumber = m_announced;
        Finish(true);
        return;
    }
    if (m_blockSet.contains('0'))
        m_plan << 0;
    if (m_blockSet.contains('1'))
        m_plan << 1;
    if (m_blockSet.contains('6'))
        m_plan << 0 << kBlock6IfPunches << kBlock7IfMorePunches;
    if (m_blockSet.contains('8'))
        m_plan << kTriple;
    Next();
}

void TSICard6Read::Next()
{
    while (!m_plan.isEmpty()) {
        const int step = m_plan.takeFirst();
        if (step == kBlock6IfPunches && m_card->PunchCount == 0)
            continue;
        if (step == kBlock7IfMorePunches && m_card->PunchCount <= 32)
            continue;
        if (step == kTriple) {
            m_triple = true;
            m_replies.clear();
            Request(command('a', char(kTriple)), m_reader.Timeouts.BlocksMs);
            return;
        }
        m_block = step % 100;
        Request(command('a', char(m_block)), m_reader.Timeouts.ReplyMs);
        return;
    }
    Finish(true);
}

bool TSICard6Read::BlockAnswerOK(const QByteArray &answer)
{
    return CheckSum(answer) && !answer.isEmpty() && answer.at(0) == 'a';
}

bool TSICard6Read::Offer(const QByteArray &message)
{
    if (m_triple) {
        // Other messages (the card taken out, ...) are the driver's meanwhile.
        if (message.at(0) != 'a')
            return false;
        m_replies << message;
        if (m_replies.size() >= 3)
            Finish(TakeTriple());
        return true;
    }
    StopWaiting();
    if (!BlockAnswerOK(message)) {
        Finish(false);
        return true;
    }
    const QByteArray data = body(message, 131);
    m_reader.TraceCardDump(data.mid(2, 128));
    DecodeCard6Block(data, m_block, *m_card, m_announced);
    if (m_block == 0 && m_card->Card6Number != m_announced) {
        Finish(false);
        return true;
    }
    Next();
    return true;
}

void TSICard6Read::AddBlock(const QByteArray &block)
{
    m_replies << block;
    if (IsStarted() && m_replies.size() >= 3)
        Finish(TakeTriple());
}

bool TSICard6Read::TakeTriple()
{
    if (m_replies.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!BlockAnswerOK(m_replies.at(i)))
            return false;
    const QByteArray block0 = body(m_replies.at(0), 131);
    m_reader.TraceCardDump(block0.mid(2, 128));
    DecodeCard6Block(block0, 0, *m_card, m_announced);
    if (m_unrequested) {
        m_reader.CardNumber = m_announced = m_card->Card6Number;
        m_card->CardNumber = m_announced;
    } else if (m_card->Card6Number != m_announced) {
        return false;
    }
    for (int i = 1; i <= 2; ++i) {
        const QByteArray data = body(m_replies.at(i), 131);
        m_reader.TraceCardDump(data.mid(2, 128));
        DecodeCard6Block(data, i == 1 ? 6 : 7, *m_card, m_announced);
    }
    return true;
}

void TSICard6Read::TimedOut()
{
    if (m_triple) {
        // Fewer than three blocks came: a read error, the link itself is fine.
        Finish(TakeTriple());
        return;
    }
    m_reader.LinkFailed();
    Finish(false);
}

// Probe ---------------------------------------------------------------------

TSIProbe::TSIProbe(TSIV3LeseTreiber &driver)
    : TSIExchange(driver)
    , m_reader(driver)
{
}

void TSIProbe::Begin()
{
    m_reader.SuppressErrors = true;
    if (!m_reader.OpenPort()) {
        Finish(false);
        return;
    }
    AskAfterSettling();
}

void TSIProbe::AskAfterSettling()
{
    QTimer::singleShot(m_reader.Timeouts.SettleMs, this, [this] {
        m_reader.ClearBuffers();
        Request(command('q'), m_reader.Timeouts.ProbeMs);
    });
}

bool TSIProbe::Offer(const QByteArray &answer)
{
    Finish(answer.at(0) == 'q');
    return true;
}

void TSIProbe::TimedOut()
{
    m_reader.LinkFailed();
    if (m_second) {
        m_reader.ComPort->Settings.BaudRate = m_baudBefore;
        Finish(false);
        return;
    }
    // The station may listen at the other rate.
    m_second = true;
    m_reader.SuppressErrors = false;
    m_baudBefore = m_reader.ComPort->Settings.BaudRate;
    m_reader.ComPort->Settings.BaudRate = m_baudBefore == kBaud38400 ? kBaud4800 : kBaud38400;
    if (!m_reader.OpenPort()) {
        m_reader.ComPort->Settings.BaudRate = m_baudBefore;
        Finish(false);
        return;
    }
    AskAfterSettling();
}
