#include "devices/SIV3ReadDriv.h"

#include "platform/SerialPort.h"

#include <QTimer>

namespace {
QByteArray command(SICommand code)
{
    return SICommandBytes(code);
}

QByteArray command(SICommand code, char parameter)
{
    return SICommandBytes(code, QByteArray(1, parameter));
}

// The answer without its command byte, zero-padded to the record size.
QByteArray body(const QByteArray &answer, int size)
{
    return answer.mid(1).leftJustified(size, '\0', false);
}

// The station tells of a card inserted or taken out: a read waiting for its
// answer has failed then, and the message is the driver's to handle.
bool isCardAnnouncement(const QByteArray &message)
{
    return TAESTreiber::IsCardAnnouncement(message);
}

constexpr int kBaud4800 = 6;
constexpr int kBaud38400 = 10;
// Asks of the probe at each rate before it takes the silence for none.
constexpr int kProbesPerRate = 2;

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

QList<TControlCard> TSIV3LeseTreiber::TakeCards()
{
    QList<TControlCard> cards;
    while (auto card = CardList.TakeFirst())
        cards.append(std::move(*card));
    return cards;
}

QList<TOnlineStempel> TSIV3LeseTreiber::TakePunches()
{
    QList<TOnlineStempel> punches;
    while (auto punch = PunchList.TakeFirst())
        punches.append(*punch);
    return punches;
}

TSIV3LeseTreiber::~TSIV3LeseTreiber() = default;

TSICommandLengths TSIV3LeseTreiber::ReaderCommandLengths()
{
    TSICommandLengths l = BaseCommandLengths();
    const auto byte = [](SICommand c) { return quint8(c); };
    const std::pair<quint8, int> own[] = {{'0', 5},
                                          {byte(SICommand::ReadCard5), 131},
                                          {'2', 129},
                                          {byte(SICommand::ShortPunch), 7},
                                          {byte(SICommand::Punch), 12},
                                          {byte(SICommand::PunchUnchecked), 12},
                                          {byte(SICommand::ReadCard6Block), 132},
                                          {byte(SICommand::SetMode), 3},
                                          {byte(SICommand::Probe), 3},
                                          {'u', 2},
                                          {'v', 8},
                                          {'w', 8},
                                          {'z', 125},
                                          {0xCA, 125}};
    for (const auto &[c, n] : own)
        l.Fixed[c] = n;
    l.Variable = {byte(SICommand::Memory), byte(SICommand::MemoryAnswer)};
    return l;
}

void TSIV3LeseTreiber::ReleasePort()
{
    TAESTreiber::ReleasePort();
    // A probe that was cut off leaves the errors shown again.
    SuppressErrors = false;
    ReadingCard6 = false;
}

void TSIV3LeseTreiber::Reconnect()
{
    // Only the link: cards and punches already queued stay for the window.
    ClearBuffers();
}

bool TSIV3LeseTreiber::IsPunchRecord(const QByteArray &message) const
{
    return IsCommand(message, SICommand::Punch) || IsCommand(message, SICommand::PunchUnchecked)
           || IsCommand(message, SICommand::ShortPunch);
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
    switch (SICommand(quint8(message.at(0)))) {
    case SICommand::ReadCard5: {
        if (IsRepeatOfCardJustRead(message))
            return true;
        const bool ok = CheckSum(message);
        const QByteArray image = body(message, 130);
        TraceCardDump(image.mid(1, 128));
        if (ok) {
            const int before = CardList.Count();
            DecodeCard5(image);
            if (CardList.Count() > before) {
                MarkReadFromStation();
                RememberCard5(message);
            }
            PostSIData();
        } else {
            ReportError(ErrRead);
        }
        return true;
    }
    case SICommand::ShortPunch:
        if (CheckSum(message)) {
            AddShortOnlinePunch(message);
            PostSIData();
        } else {
            ReportError(ErrRead);
        }
        return true;
    case SICommand::Punch:
        if (!CRCCheckEnabled || CheckCRC(message)) {
            AddOnlinePunch(message);
            PostSIData();
        } else {
            ReportError(ErrRead);
        }
        return true;
    case SICommand::PunchUnchecked:
        AddOnlinePunch(message);
        PostSIData();
        return true;
    case SICommand::ReadCard6Block:
        // A block nobody asked for: the station sends a card 6 by itself.
        if (m_unrequested && !m_unrequested->IsDone()) {
            m_unrequested->AddBlock(message);
        } else if (!ReadingCard6 && !IsRepeatOfCardJustRead(message)) {
            auto *read = new TSICard6Read(*this, message);
            m_unrequested = read;
            Run(read, [this, read](bool ok) { FinishCard6(read->TakeCard(), read->TakeBlocks(), ok); });
        }
        return true;
    default:
        return false;
    }
}

void TSIV3LeseTreiber::ClearBuffers()
{
    TAESTreiber::ClearBuffers();
    // The link starts afresh (port opened, closed or reset): the card read
    // before is no longer taken as still in the station.
    m_justReadCard5.clear();
    m_justReadCard6.clear();
}

void TSIV3LeseTreiber::SetCardPresent(bool present)
{
    // A card announced or taken out: what comes now is no repeat of the card
    // before, and the card read before is no longer the one in the station.
    m_justReadCard5.clear();
    m_justReadCard6.clear();
    ++m_visit;
    if (m_visit == 0)
        m_visit = 1;
    TAESTreiber::SetCardPresent(present);
}

void TSIV3LeseTreiber::MarkReadFromStation()
{
    if (CardPresent && !CardList.isEmpty())
        CardList.Items(CardList.Count() - 1).StationVisit = m_visit;
}

void TSIV3LeseTreiber::RememberCard5(const QByteArray &answer)
{
    m_justReadCard5 = answer;
    m_justReadCard6.clear();
}

bool TSIV3LeseTreiber::IsRepeatOfCardJustRead(const QByteArray &message) const
{
    if (message.isEmpty())
        return false;
    if (IsCommand(message, SICommand::ReadCard5))
        return !m_justReadCard5.isEmpty() && message == m_justReadCard5;
    if (IsCommand(message, SICommand::ReadCard6Block)) {
        const auto block = m_justReadCard6.find(TSICard6Read::BlockNumber(message));
        return block != m_justReadCard6.end() && block->second == message;
    }
    return false;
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
    Run(read, [this, read](bool ok) { FinishCard6(read->TakeCard(), read->TakeBlocks(), ok); });
}

void TSIV3LeseTreiber::FinishCard6(std::unique_ptr<TControlCard> card, std::map<int, QByteArray> blocks, bool ok)
{
    if (ok && card) {
        m_justReadCard5.clear();
        m_justReadCard6 = std::move(blocks);
        CardList.Add(std::move(card));
        MarkReadFromStation();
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
    const QByteArray request = command(SICommand::SetMode, mode);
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
    // The card may have been taken out while its read was dealt with: the
    // station's message about it waits in the port.
    ReceivePending();
    if (!ok)
        Send(QByteArray(1, SI::NAK));
    else if (CardPresent)
        Send(QByteArray(1, SI::ACK));
}

bool TSIV3LeseTreiber::AcknowledgeCard(const TControlCard &card, bool ok)
{
    // A store that waited for the database leaves the station's messages of
    // the card taken out and the next one put in unread in the port: without
    // them the answer would go to the next runner's card, before it is read.
    ReceivePending();
    if (card.StationVisit == 0 || !CardPresent || card.StationVisit != m_visit)
        return false;
    Send(QByteArray(1, ok ? SI::ACK : SI::NAK));
    return true;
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
    Request(command(SICommand::ReadCard5), m_reader.Timeouts.ReplyMs);
}

bool TSICard5Read::Offer(const QByteArray &answer)
{
    if (isCardAnnouncement(answer)) {
        Finish(false);
        return false;
    }
    bool ok = false;
    if (CheckSum(answer) && IsCommand(answer, SICommand::ReadCard5)) {
        const QByteArray image = body(answer, 130);
        m_reader.TraceCardDump(image.mid(1, 128));
        const int before = m_reader.CardList.Count();
        m_reader.DecodeCard5(image);
        ok = m_reader.CardList.Count() > before;
        if (ok) {
            m_reader.MarkReadFromStation();
            m_reader.RememberCard5(answer);
        }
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
{
    m_reader.ReadingCard6 = true;
    AddBlock(firstBlock);
}

int TSICard6Read::BlockNumber(const QByteArray &answer)
{
    return answer.size() > 2 ? quint8(answer.at(2)) : -1;
}

void TSICard6Read::Begin()
{
    m_reader.SetLED(2);
    if (m_unrequested) {
        Wait(m_reader.Timeouts.BlocksMs);
        if (TripleComplete())
            Finish(DecodeTriple());
        else if (m_tripleAnswers >= 3)
            Finish(false);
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
            // Blocks read one by one before stay in m_blocks: a copy of one
            // of them is a repeat, the triple's own answers count anew.
            m_blocks.erase(0);
            m_blocks.erase(6);
            m_blocks.erase(7);
            m_tripleAnswers = 0;
            Request(command(SICommand::ReadCard6Block, char(kTriple)), m_reader.Timeouts.BlocksMs);
            return;
        }
        m_block = step % 100;
        // Block 0 is read for the personal data and again for the punch
        // count: the second time it is read anew, not a repeat.
        m_blocks.erase(m_block);
        Request(command(SICommand::ReadCard6Block, char(m_block)), m_reader.Timeouts.ReplyMs);
        return;
    }
    Finish(true);
}

bool TSICard6Read::BlockAnswerOK(const QByteArray &answer)
{
    return CheckSum(answer) && IsCommand(answer, SICommand::ReadCard6Block);
}

bool TSICard6Read::Offer(const QByteArray &message)
{
    if (m_triple) {
        // Other messages (the card taken out, ...) are the driver's meanwhile.
        if (!IsCommand(message, SICommand::ReadCard6Block))
            return false;
        TakeTripleAnswer(message);
        return true;
    }
    if (isCardAnnouncement(message)) {
        Finish(false);
        return false;
    }
    if (!BlockAnswerOK(message)) {
        Finish(false);
        return true;
    }
    const int number = BlockNumber(message);
    if (number != m_block) {
        // A block this read took before, sent again: the answer asked for is still to come.
        if (m_blocks.count(number) > 0)
            return true;
        Finish(false);
        return true;
    }
    StopWaiting();
    m_blocks[number] = message;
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
    TakeTripleAnswer(block);
}

void TSICard6Read::TakeTripleAnswer(const QByteArray &answer)
{
    if (IsDone())
        return;
    if (!BlockAnswerOK(answer)) {
        // Its number cannot be trusted: it counts as one of the three, spoilt.
        ++m_tripleAnswers;
    } else {
        const int number = BlockNumber(answer);
        if (m_blocks.count(number) > 0)
            return;   // sent twice
        ++m_tripleAnswers;
        if (number == 0 || number == 6 || number == 7)
            m_blocks[number] = answer;
    }
    // Before the read has started it cannot finish: Begin decides then.
    if (!IsStarted())
        return;
    if (TripleComplete())
        Finish(DecodeTriple());
    else if (m_tripleAnswers >= 3)
        Finish(false);
}

bool TSICard6Read::TripleComplete() const
{
    return m_blocks.count(0) > 0 && m_blocks.count(6) > 0 && m_blocks.count(7) > 0;
}

bool TSICard6Read::DecodeTriple()
{
    if (!TripleComplete())
        return false;
    const QByteArray block0 = body(m_blocks.at(0), 131);
    m_reader.TraceCardDump(block0.mid(2, 128));
    DecodeCard6Block(block0, 0, *m_card, m_announced);
    if (m_unrequested) {
        m_reader.CardNumber = m_announced = m_card->Card6Number;
        m_card->CardNumber = m_announced;
    } else if (m_card->Card6Number != m_announced) {
        return false;
    }
    for (int block : {6, 7}) {
        const QByteArray data = body(m_blocks.at(block), 131);
        m_reader.TraceCardDump(data.mid(2, 128));
        DecodeCard6Block(data, block, *m_card, m_announced);
    }
    return true;
}

void TSICard6Read::TimedOut()
{
    if (m_triple) {
        // A block did not come: a read error, the link itself is fine.
        Finish(false);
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
        if (IsDone())
            return;
        // What the line brought while it came up is stale, but a card put in
        // meanwhile is announced once only: its announcement stays.
        m_reader.ClearBuffersKeeping(isCardAnnouncement);
        Request(command(SICommand::Probe), m_reader.Timeouts.ProbeMs);
    });
}

bool TSIProbe::Offer(const QByteArray &answer)
{
    // Anything else (a card put in just now) is no answer: it goes its way,
    // and the probe waits on for its own.
    if (!IsCommand(answer, SICommand::Probe))
        return false;
    Finish(true);
    return true;
}

void TSIProbe::TimedOut()
{
    if (++m_silences < kProbesPerRate) {
        m_reader.ClearBuffersKeeping(isCardAnnouncement);
        Request(command(SICommand::Probe), m_reader.Timeouts.ProbeMs);
        return;
    }
    m_silences = 0;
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
