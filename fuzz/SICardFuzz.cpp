// Card images and punch records as a SportIdent station sends them, through
// the decoders and into the card record a competition stores: every count
// stays within the card's slots, every time is a time or one of the codes,
// and a record placed between start and finish keeps its punches.
#include "fuzz/FuzzSupport.h"

#include "core/SIKarten.h"
#include "devices/SIDecode.h"

#include <QDate>

namespace {

// A chip time as the decoders give it: a 16-bit count of seconds in tenths,
// perhaps in the afternoon half of the day, plus at most a sub-second; an
// empty punch, one of the error codes, none.
bool chipTime(qint32 t)
{
    return (t >= 0 && t <= 0xFFFF * 10 + 432000 + 10) || t == SITimeNone || t == SITimeInvalidRecord
           || (t >= SITimeEmptyPunch && t <= SITimeEmptyPunch + 14);
}

// A competition time or a code above the times; never below 0.
bool recordTime(qint32 t) { return t >= 0; }

QString where(const char *what, int i, qint32 t) { return QStringLiteral("%1 %2: %3").arg(what).arg(i).arg(t); }

void checkCard(const TControlCard &card)
{
    const int count = card.CardType == 6 ? card.PunchCount : qMin(card.PunchCount - 1, 36);
    FUZZ_CHECK(card.CardType != 6 || card.PunchCount <= 64, QString::number(card.PunchCount));
    for (int k = 0; k < qMax(count, 0); ++k)
        FUZZ_CHECK(chipTime(card.Punches[size_t(k)].Time), where("punch", k, card.Punches[size_t(k)].Time));
    int i = 0;
    for (const TSIPunch *p : {&card.ClearPunch, &card.CheckPunch, &card.StartPunch, &card.FinishPunch, &card.LastPunch})
        FUZZ_CHECK(p->Time == 0 || chipTime(p->Time), where("special", i++, p->Time));
    for (const QString *text : {&card.Surname, &card.FirstName, &card.Club, &card.Country, &card.UserId,
                                &card.ExtraText, &card.EMail, &card.Street, &card.City, &card.PostCode, &card.Sex})
        FUZZ_CHECK(text->size() <= 36, *text);
}

// The record a window stores: punches in card order, at most what the card holds.
void checkRecord(const TControlCard &card, const QByteArray &settings, const TSICardSettings &cardSettings)
{
    const auto s = [&](int i) { return quint8(settings.at(i)); };
    TSITeilnSatz record(-1, s(0) % 6, QDate(2000 + s(1) % 50, 1 + s(2) % 12, 1 + s(3) % 28),
                        (s(4) << 16 | s(5) << 8 | s(6)) % WKZeitDay, s(7) & 1, cardSettings);
    record.AssignCard(card);
    FUZZ_CHECK(record.Punches.Count() <= 64, QString::number(record.Punches.Count()));
    FUZZ_CHECK(record.CardNumber == card.CardNumber, QString::number(record.CardNumber));
    for (int i = 0; i < record.Punches.Count(); ++i) {
        FUZZ_CHECK(record.Punches[i].Code == card.Punches[size_t(i)].Code, where("code", i, record.Punches[i].Code));
        FUZZ_CHECK(recordTime(record.Punches[i].Time), where("punch", i, record.Punches[i].Time));
    }
    const int count = record.Punches.Count();
    const TWKZeit start = (s(8) << 16 | s(9) << 8 | s(10)) % (2 * WKZeitDay);
    const TWKZeit finish = (s(11) & 0x80) ? WKZeitNone : start + (s(11) << 16 | s(12) << 8 | s(13)) % WKZeitDay;
    record.SetStartFinish((s(8) & 0x80) ? WKZeitNone : start, finish);
    FUZZ_CHECK(record.Punches.Count() == count, QString::number(record.Punches.Count()));
    for (int i = 0; i < record.Punches.Count(); ++i)
        FUZZ_CHECK(recordTime(record.Punches[i].Time), where("placed punch", i, record.Punches[i].Time));
    for (int i = 0; i < record.Punches.Count(); ++i)
        (void)record.PunchZeitText(i);
    record.DropInvalidCodes();
    for (int i = 0; i < record.Punches.Count(); ++i)
        FUZZ_CHECK(record.Punches[i].Code <= 998, where("code", i, record.Punches[i].Code));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

// Bytes: a selector, 14 bytes of competition settings, then what the station sent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 15)
        return 0;
    const quint8 selector = data[0];
    const QByteArray settings(reinterpret_cast<const char *>(data + 1), 14);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 15), qsizetype(size - 15));
    TSICardSettings cardSettings;
    cardSettings.SC6UseWeekday = selector & 0x10;
    cardSettings.SC5Use12H = selector & 0x20;
    cardSettings.UseStart = selector & 0x40;

    switch (selector % 4) {
    case 0: {
        // A card 5 answer: one byte, then the 128-byte image.
        const auto card = DecodeCard5Image(bytes);
        FUZZ_CHECK(card != nullptr, QString::number(bytes.size()));
        checkCard(*card);
        checkRecord(*card, settings, cardSettings);
        break;
    }
    case 1: {
        // A card 6: blocks 0, 1, 6 and 7 one after the other, each answer
        // two bytes and 128 of the block.
        TControlCard card;
        const qint32 announced = qint32(quint32(quint8(settings.at(0))) << 16 | quint8(settings.at(1)));
        int block = 0;
        for (int at = 0, i = 0; i < 4; ++i, at += 130) {
            block = (i < 2) ? i : i + 4;
            DecodeCard6Block(bytes.mid(at, 130), block, card, announced);
        }
        // Blocks out of the station's order, or twice, change nothing of the bounds.
        DecodeCard6Block(bytes.mid(0, 130), int(selector >> 4) % 9, card, announced);
        checkCard(card);
        FUZZ_CHECK(card.CardNumber == announced, QString::number(card.CardNumber));
        checkRecord(card, settings, cardSettings);
        break;
    }
    default: {
        TOnlineStempelList list;
        for (qsizetype at = 0; at < bytes.size(); at += 12) {
            const QByteArray record = bytes.mid(at, 12);
            if (selector & 1)
                DecodeOnlinePunch(record, list);
            else
                DecodeShortOnlinePunch(record, list);
        }
        FUZZ_CHECK(list.Count() <= bytes.size() / 6 + 1, QString::number(list.Count()));
        for (int i = 0; i < list.Count(); ++i) {
            const TOnlineStempel &p = list.Items(i);
            FUZZ_CHECK(chipTime(p.Time), where("online", i, p.Time));
            FUZZ_CHECK(p.Weekday >= -1 && p.Weekday <= 6, where("weekday", i, p.Weekday));
            (void)SITimeErrorText(p.Time);
            (void)SIWeekdayText(p.Weekday, selector & 2);
        }
        break;
    }
    }
    (void)DecodeSITime(data[1], data[2], data[3]);
    return 0;
}
