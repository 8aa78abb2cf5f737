/*
 * Decodes SportIdent data into the program's card and punch objects: card 5 images, card 6 blocks,
 * and long and short online punch messages. All decoders share the helpers for card numbers,
 * control codes and clock values, where times are tenths of the day and SITimeNone,
 * SITimeEmptyPunch and SITimeInvalidRecord mark punches without a usable time. The card decoders
 * read through Image, a zero-padded 128-byte view, so a short answer still yields a card. Online
 * punches are appended to a TOnlineStempelList, and read cards go to a TControlCardList that
 * stamps their read time.
 */
#include "devices/SIDecode.h"

#include "core/MLTranslator.h"
#include "core/SIKarten.h"
#include "devices/CodePage850.h"

namespace {
constexpr qint32 kHalfDay = 432000;   // tenths in 12 hours

// A fixed-size view of a record: bytes outside the stored ones read as 0.
class Image
{
public:
    // Image holds exactly size bytes starting at skip; an answer shorter than skip + size reads as
    // zeros past its end.
    Image(const QByteArray &bytes, int skip, int size)
        : m_bytes(bytes.mid(skip, size))
    {
        if (m_bytes.size() < size)
            m_bytes.append(QByteArray(size - m_bytes.size(), '\0'));
    }
    quint8 byte(int offset) const { return static_cast<quint8>(m_bytes.at(offset)); }
    // Words are big-endian: bytes 0x12 0x34 give 0x1234.
    quint16 word(int offset) const { return static_cast<quint16>(byte(offset) << 8 | byte(offset + 1)); }
    qint32 int32(int offset) const { return BytesToInt32(m_bytes.mid(offset, 4)); }
    QByteArray bytes(int first, int last) const { return m_bytes.mid(first, last - first + 1); }
    const char *record(int offset) const { return m_bytes.constData() + offset; }
    // Personal data: blanks around the text go, zero bytes stay.
    QString text(int first, int last) const
    {
        // Only spaces are trimmed; the remaining bytes, zeros included, are converted from code
        // page 850.
        QByteArray raw = bytes(first, last);
        int begin = 0;
        int end = raw.size();
        while (begin < end && raw.at(begin) == ' ')
            ++begin;
        while (end > begin && raw.at(end - 1) == ' ')
            --end;
        return Cp850ToUnicode(raw.mid(begin, end - begin));
    }

private:
    QByteArray m_bytes;
};

// A card 5 clock value of start, finish or check.
TSIPunch card5Special(quint16 seconds, bool zeroMeansNone)
{
    TSIPunch punch;
    // Which value marks no time depends on zeroMeansNone: 0 when it is set, 0xEEEE otherwise.
    const bool none = zeroMeansNone ? seconds == 0 : seconds == 0xEEEE;
    const qint32 tenths = seconds * 10;
    // 43201 seconds or more, past 12 hours, also counts as no time; 0x1234 (4660 s) becomes 46600
    // tenths.
    punch.Time = none || tenths > kHalfDay ? SITimeNone : tenths;
    return punch;
}
} // namespace

void TControlCardList::Add(std::unique_ptr<TControlCard> card)
{
    // The moment the runner's card was read, however long it then waits for
    // a question or for the database.
    if (card->ReadTime <= 0)
        card->ReadTime = NowValue();
    m_items.push_back(std::move(card));
}

void TOnlineStempelList::Add(quint8 tRecord, quint16 code, qint32 cardNumber, qint32 weekday, qint32 time)
{
    auto punch = std::make_unique<TOnlineStempel>();
    punch->TRecord = tRecord;
    punch->Code = code;
    punch->CardNumber = cardNumber;
    punch->Weekday = weekday;
    punch->Time = time;
    m_items.push_back(std::move(punch));
}

std::unique_ptr<TOnlineStempel> TOnlineStempelList::TakeFirst()
{
    // Punches come out in the order Add appended them; an empty list gives null.
    if (m_items.empty())
        return nullptr;
    auto first = std::move(m_items.front());
    m_items.erase(m_items.begin());
    return first;
}

void TOnlineStempelList::Delete(int index)
{
    // The index must lie inside the list; it is not checked.
    m_items.erase(m_items.begin() + index);
}

qint32 DecodeSICardNo(quint8 b3, quint8 b2, quint8 b1, quint8 b0, int type)
{
    // Type 0 tells the card type from b2: a value above 4 means card 6, otherwise card 5.
    if (type == 0)
        type = b2 > 4 ? 6 : 5;
    if (type == 6)
        return static_cast<qint32>(quint32(b3) << 24 | quint32(b2) << 16 | quint32(b1) << 8 | b0);
    // For card 5, b1 0x12, b0 0x34 and series b2 3 give 4660 + 300000 = 304660; a series of 0 or 1
    // adds nothing.
    qint32 number = b1 * 256 + b0;
    if (b2 > 1)
        number += b2 * 100000;
    return number;
}

quint16 DecodeSICodeNo(quint8 ptd, quint8 cn)
{
    if (ptd == 0)
        return cn;
    // The top two bits of ptd add multiples of 256: ptd 0xC0 with cn 10 gives 10 + 768 = 778.
    return static_cast<quint16>(cn + 256 * (ptd >> 6));
}

qint32 SITimeErrorValue(quint8 th, quint8 /*tl*/)
{
    // th from 0xF1 to 0xFE gives the error values 1 to 14 above SITimeEmptyPunch; any other th
    // gives SITimeEmptyPunch itself, and tl is not read.
    if (th >= 0xF1 && th <= 0xFE)
        return SITimeEmptyPunch + (th - 0xF0);
    return SITimeEmptyPunch;
}

SIDecodedTime DecodeSITime(quint8 td, quint8 th, quint8 tl)
{
    SIDecodedTime result;
    // Bits 1-3 of td hold the weekday, with 7 meaning none, and bit 0 marks the afternoon: td
    // 0x05, th 0x10, tl 0x00 give weekday 2 and 4096 s, so 40960 + 432000 = 472960 tenths.
    const int weekday = (td >> 1) & 0x07;
    result.Weekday = weekday == 7 ? -1 : weekday;
    if (th > 0xF0) {
        result.Time = SITimeErrorValue(th, tl);
    } else {
        result.Time = (th * 256 + tl) * 10;
        if (td & 0x01)
            result.Time += kHalfDay;
    }
    return result;
}

QString SITimeErrorText(qint32 time)
{
    if (time == SITimeEmptyPunch)
        return QStringLiteral("0.00");
    // The inverse of SITimeErrorValue: a value 10 above SITimeEmptyPunch reads "ErrA".
    if (time >= SITimeEmptyPunch + 1 && time <= SITimeEmptyPunch + 14)
        return QStringLiteral("Err") + QString::number(time - SITimeEmptyPunch, 16).toUpper();
    return {};
}

QString SIWeekdayText(int number, bool numeric)
{
    if (numeric)
        return number >= 1 && number <= 999 ? QString::number(number) : QString();
    if (number < 0)
        return {};
    static const char *const keys[7] = {"wd_Sunday", "wd_Monday", "wd_Tuesday", "wd_Wednesday",
                                        "wd_Thursday", "wd_Friday", "wd_Saturday"};
    // 0 is Sunday; numbers past 6 wrap round by 7.
    return MLTranslate(QString::fromLatin1(keys[number % 7]));
}

TSIPunch DecodeCard6Punch(const char *record)
{
    const auto ptd = static_cast<quint8>(record[0]);
    const auto cn = static_cast<quint8>(record[1]);
    const auto th = static_cast<quint8>(record[2]);
    const auto tl = static_cast<quint8>(record[3]);
    TSIPunch punch;
    punch.Time = SITimeNone;
    punch.Code = DecodeSICodeNo(ptd, cn);
    // Code 0, a code over 999 (ptd can give up to 1023), or the time bytes 0xEE 0xEE make the
    // record invalid, with code 999 and no weekday.
    if (punch.Code == 0 || punch.Code > 999 || (th == 0xEE && tl == 0xEE)) {
        punch.Code = 999;
        punch.Weekday = -1;
        punch.Time = SITimeInvalidRecord;
        return punch;
    }
    // ptd also serves as the day byte of the time.
    const SIDecodedTime t = DecodeSITime(ptd, th, tl);
    punch.Weekday = t.Weekday;
    punch.Time = t.Time;
    return punch;
}

std::unique_ptr<TControlCard> DecodeCard5Image(const QByteArray &answer)
{
    try {
        const Image img(answer, 1, 128);
        auto card = std::make_unique<TControlCard>();
        card->CardType = 5;
        card->Card5Byte1 = img.byte(1);
        card->Card5Word2 = img.word(2);
        card->CardSeries = img.byte(6);
        card->CardNumber = DecodeSICardNo(0, img.byte(6), img.byte(4), img.byte(5), 5);
        card->StartNumber = img.word(17);

        // When byte 27 is below 0x17, 0 rather than 0xEEEE marks a missing start, finish or check.
        const bool zeroMeansNone = img.byte(27) < 0x17;
        card->StartPunch = card5Special(img.word(19), zeroMeansNone);
        card->FinishPunch = card5Special(img.word(21), zeroMeansNone);
        card->CheckPunch = card5Special(img.word(25), zeroMeansNone);

        card->PunchCount = img.byte(23);
        const bool valid = img.byte(24) == 'V';
        card->Valid = valid;

        if (card->CardNumber != 65513) {
            // Byte 23 holds one more than the number of punches; at most 36 are read, and a byte
            // of 0 or 1 reads none.
            const int count = std::min(img.byte(23) - 1, 36);
            for (int k = 1; k <= count; ++k) {
                TSIPunch &punch = card->Punches[k - 1];
                if (k <= 30) {
                    const int b = (k - 1) / 5 + 2;
                    const int j = k % 5 == 0 ? 5 : k % 5;
                    // Punches 1-30 sit five to a 16-byte row from row 2 on, three bytes each (a
                    // code, then a time word in seconds). On a valid card punch 1 has its code at
                    // 33 and punch 6 at 49; an invalid card shifts every punch one byte earlier.
                    const int codeAt = 16 * b + 3 * j - (valid ? 2 : 3);
                    punch.Code = img.byte(codeAt);
                    punch.Time = img.word(codeAt + 1) * 10;
                } else {
                    // Punches 31-36 have only a code, one per row from row 2 on, at 32, 48 and so
                    // on (15 further on an invalid card); their time is the empty-punch value.
                    punch.Code = img.byte(16 * (k - 29) + (valid ? 0 : 15));
                    punch.Time = SITimeEmptyPunch;
                }
            }
        }
        return card;
    } catch (...) {
        return nullptr;
    }
}

void DecodeCard6Block(const QByteArray &answer, int block, TControlCard &card, qint32 announcedCardNumber)
{
    try {
        // The block's data start two bytes into the answer.
        const Image blk(answer, 2, 128);
        switch (block) {
        case 0:
            card.CardType = 6;
            card.CardNumber = announcedCardNumber;
            card.Card6Number = blk.int32(10);
            card.StartNumber = blk.int32(40);
            // A start number of 0 or below means none.
            if (card.StartNumber <= 0)
                card.StartNumber = -1;
            // The count is capped at 64, the number of places blocks 6 and 7 fill.
            card.PunchCount = std::min<int>(blk.byte(18), 64);
            card.Valid = true;
            card.FinishPunch = DecodeCard6Punch(blk.record(20));
            card.StartPunch = DecodeCard6Punch(blk.record(24));
            card.CheckPunch = DecodeCard6Punch(blk.record(28));
            card.ClearPunch = DecodeCard6Punch(blk.record(32));
            card.LastPunch = DecodeCard6Punch(blk.record(36));
            card.Surname = blk.text(48, 67);
            card.FirstName = blk.text(68, 87);
            card.Country = blk.text(88, 91);
            card.Club = blk.text(92, 127);
            break;
        case 1:
            card.UserId = blk.text(0, 15);
            card.ExtraText = blk.text(16, 31);
            card.EMail = blk.text(32, 67);
            card.Street = blk.text(68, 87);
            card.City = blk.text(88, 103);
            card.PostCode = blk.text(104, 111);
            card.Sex = blk.text(112, 115);
            card.BirthDate = TextToDate(blk.bytes(116, 123));
            card.ProdDate = BytesToDate4(blk.bytes(124, 127));
            break;
        case 6:
        case 7: {
            const int first = block == 6 ? 1 : 33;
            // Block 6 holds punches 1-32 and block 7 punches 33-64, four bytes each from the
            // block's start, read only up to PunchCount. With 40 punches, block 7 fills 33-40 from
            // offsets 0 to 28, so block 0 must be decoded first to set the count.
            const int last = std::min<int>(card.PunchCount, block == 6 ? 32 : 64);
            for (int k = first; k <= last; ++k)
                card.Punches[k - 1] = DecodeCard6Punch(blk.record(4 * (k - first)));
            break;
        }
        default:
            break;
        }
    } catch (...) {
        // The card keeps what was decoded.
    }
}

void DecodeOnlinePunch(const QByteArray &message, TOnlineStempelList &list)
{
    if (message.size() < 10)
        return;
    try {
        // Positions are 1-based: the code is in bytes 2-3, the card number in 4-6, the time in 8-9
        // with byte 2 as its day byte, and the fraction in 10.
        const auto b = [&](int position) { return static_cast<quint8>(message.at(position - 1)); };
        const quint16 code = DecodeSICodeNo(b(2), b(3));
        const qint32 cardNumber = DecodeSICardNo(0, b(4), b(5), b(6), 0);
        // A sub-second byte of 200 adds 2000 / 256 = 7 tenths.
        SIDecodedTime t = DecodeSITime(b(2), b(8), b(9));
        // The sub-second byte counts 1/256 s.
        if (t.Time < SITimeNone)
            t.Time += b(10) * 10 / 256;
        // A message that starts with 'T' gets TRecord 0xFF; any other gets 0.
        list.Add(message.at(0) == 'T' ? 0xFF : 0, code, cardNumber, t.Weekday, t.Time);
    } catch (...) {
    }
}

void DecodeShortOnlinePunch(const QByteArray &message, TOnlineStempelList &list)
{
    if (message.size() < 6)
        return;
    const auto b = [&](int position) { return static_cast<quint8>(message.at(position - 1)); };
    // The short form has the code in byte 2 alone, a 16-bit card number in bytes 3-4, seconds in
    // bytes 5-6, and no weekday.
    const qint32 cardNumber = b(3) << 8 | b(4);
    const qint32 time = b(5) > 0xF0 ? SITimeErrorValue(b(5), b(6)) : (b(5) << 8 | b(6)) * 10;
    list.Add(0, b(2), cardNumber, -1, time);
}
