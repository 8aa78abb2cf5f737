#include "devices/SIBackupRead.h"

#include "devices/SIV3ReadDriv.h"

#include <algorithm>

namespace {
constexpr quint16 kNewest = 0;
constexpr quint16 kPointerAddress = 0xFFFF;
// Bytes of a memory answer before its data: command, one byte, address, length.
constexpr int kHeader = 5;
// A run of erased bytes this long: nothing was recorded from here on.
constexpr int kEndRun = 32;

QByteArray memoryCommand(quint16 address, quint8 length)
{
    return SICommandBytes(SICommand::Memory, QByteArray() + char(address >> 8) + char(address & 0xFF) + char(length));
}

bool isMemoryAnswer(const QByteArray &answer)
{
    return IsCommand(answer, SICommand::Memory) || IsCommand(answer, SICommand::MemoryAnswer);
}

QByteArray reversed(QByteArray bytes)
{
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

bool holdsEnd(const QByteArray &data)
{
    int run = 0;
    for (char c : data) {
        run = quint8(c) == 0xFF ? run + 1 : 0;
        if (run >= kEndRun)
            return true;
    }
    return false;
}

// Bytes 4 to 7 of a card 6 block 0; a card 5 image never holds them.
bool isCard6Block0(const QByteArray &entry)
{
    if (entry.size() < 129)
        return false;
    const auto img = [&](int k) { return quint8(entry.at(k + 1)); };
    for (int k = 4; k <= 7; ++k)
        if (img(k) != 0xED)
            return false;
    return !(img(7) == 0 && img(6) <= 9 && img(24) == 'V');
}
} // namespace

// Driver ----------------------------------------------------------------------

int TSIV3LeseTreiber::BackupCardCount(quint16 pointer, quint16 &end)
{
    const int first = TSIBackupRecordRead::kFirstAddress;
    const int size = TSIBackupRecordRead::kRecordSize;
    // A pointer below the first record would wrap the unsigned arithmetic
    // round to a huge count: such a memory holds nothing.
    if (pointer < first) {
        end = first;
        return 0;
    }
    end = quint16(pointer - (pointer - first) % size);
    return (end - first) / size + 1;
}

void TSIV3LeseTreiber::RequestBackupPointer(std::function<void(bool, quint16)> done)
{
    const QByteArray request = memoryCommand(kPointerAddress, 1);
    auto *exchange = new TSICommand(*this, request, Timeouts.LongReplyMs);
    Run(exchange, [this, exchange, done = std::move(done)](bool answered) {
        const QByteArray answer = exchange->Answer();
        // Command byte, one byte, the address, the length: a shorter answer has no pointer.
        const bool ok = answered && isMemoryAnswer(answer) && answer.size() >= kHeader;
        if (answered && !ok)
            ReportError(ErrRead);
        done(ok, ok ? BytesToWord(answer.mid(2, 2)) : quint16(0));
    });
}

void TSIV3LeseTreiber::ReadBackupPointer()
{
    RequestBackupPointer([this](bool ok, quint16 pointer) { emit BackupPointerRead(ok, pointer); });
}

void TSIV3LeseTreiber::GetBackupCardCount()
{
    RequestBackupPointer([this](bool ok, quint16 pointer) {
        int count = 0;
        if (ok)
            count = BackupCardCount(pointer, BackupEnd);
        emit BackupCardCountRead(ok, count);
    });
}

void TSIV3LeseTreiber::ReadBackupCards(quint16 address)
{
    auto *read = new TSIBackupRecordRead(*this, address);
    Run(read, [this, read, address](bool ok) {
        if (!ok) {
            if (read->Exhausted())
                ReportError(ErrRead);
            LEDAfterExchange();
            emit BackupRecordRead(false, true, address, QByteArray());
            return;
        }
        if (read->Complete())
            SetLED(0);
        emit BackupRecordRead(true, read->Complete(), read->NextAddress(), read->Record());
    });
}

void TSIV3LeseTreiber::DecodeBackupCards(const QList<QByteArray> &records)
{
    const QByteArray emptyBlock(129, '\0');
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        const QByteArray &entry = records.at(i);
        if (!isCard6Block0(entry)) {
            DecodeCard5(entry);
            continue;
        }
        const QByteArray block6 = i >= 1 ? records.at(i - 1) : emptyBlock;
        const QByteArray block7 = i >= 2 ? records.at(i - 2) : emptyBlock;
        i -= std::min<qsizetype>(i, 2);
        CardNumber = BytesToInt32(entry.mid(11, 4));
        // An entry has one byte before the image, the block decoder expects two.
        const QByteArray lead(1, '\0');
        auto card = std::make_unique<TControlCard>();
        DecodeCard6Block(lead + entry, 0, *card, CardNumber);
        DecodeCard6Block(lead + block6, 6, *card, CardNumber);
        DecodeCard6Block(lead + block7, 7, *card, CardNumber);
        CardList.Add(std::move(card));
    }
}

// Exchange --------------------------------------------------------------------

TSIBackupRecordRead::TSIBackupRecordRead(TSIV3LeseTreiber &driver, quint16 address)
    : TSIExchange(driver)
    , m_reader(driver)
    , m_address(address)
{
}

void TSIBackupRecordRead::Begin()
{
    if (m_address == kNewest) {
        m_reader.BackupStop = 0;
        m_reader.SetLED(2);
    }
    Ask();
}

void TSIBackupRecordRead::Ask()
{
    Request(memoryCommand(m_address, kRecordSize), m_reader.Timeouts.LongReplyMs);
}

void TSIBackupRecordRead::Retry()
{
    if (++m_tries >= kTries) {
        m_exhausted = true;
        Finish(false);
        return;
    }
    Ask();
}

bool TSIBackupRecordRead::AnswerOK(const QByteArray &answer) const
{
    // The whole record must be there: its data are read at fixed places.
    if (!isMemoryAnswer(answer) || answer.size() < kHeader + kRecordSize || quint8(answer.at(4)) != kRecordSize)
        return false;
    if (m_address == kNewest || m_address == kPointerAddress)
        return true;
    return BytesToWord(answer.mid(2, 2)) == m_address;
}

bool TSIBackupRecordRead::Offer(const QByteArray &message)
{
    StopWaiting();
    if (AnswerOK(message))
        Take(message);
    else
        Retry();
    return true;
}

void TSIBackupRecordRead::TimedOut()
{
    // The link is reported and closed; the next try opens the port again.
    m_reader.LinkFailed();
    Retry();
}

void TSIBackupRecordRead::Take(const QByteArray &answer)
{
    const bool first = m_address == kNewest;
    const quint16 at = BytesToWord(answer.mid(2, 2));
    const QByteArray data = answer.mid(kHeader, kRecordSize);
    const bool end = holdsEnd(data);

    // Signed: an address near 0 must not wrap round to the top of the 16 bits.
    int next = int(at) - kRecordSize;
    bool ringLost = false;
    if (!end && next < kFirstAddress) {
        next = m_reader.BackupEnd;
        // Without a known end there is no ring to continue in.
        ringLost = next < kFirstAddress;
    }
    m_next = quint16(std::max(next, 0));

    if (!end) {
        const QByteArray image = reversed(data);
        m_reader.TraceCardDump(image);
        m_record = answer.mid(1, 1) + image;
    }
    if (first)
        m_reader.BackupStop = at;

    const quint16 stop = m_reader.BackupStop;
    m_complete = end || ringLost
                 || (!first && stop < m_address && (m_next <= stop || m_next == m_reader.BackupEnd));
    Finish(true);
}
