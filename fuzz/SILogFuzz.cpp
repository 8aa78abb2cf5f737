// The card log (960-byte records) as another copy of the program, an older
// version or a damaged disk leaves it: opened, every record read, placed
// between a start and a finish, written into a new log and read back. A
// record written reads back as the record it was made from.
#include "fuzz/FuzzSupport.h"

#include "core/SIKartenTXT.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace {

// Everything the log keeps of a record, times as the competition sees them.
QString describe(const TTxtSITeilnSatz &r, bool withTimes = true)
{
    QString s = QStringLiteral("type %1 card %2 start no %3 sn16 %4 res %5 |%6|%7|%8|%9|%10|%11|%12|%13|%14|%15|%16|")
                    .arg(r.CardType).arg(r.CardNumber).arg(r.StartNumber).arg(r.StartNumber16).arg(r.Reserved).arg(r.Surname, r.FirstName, r.Sex, r.Club,
                                                                                r.Country, r.UserId, r.ExtraText, r.EMail, r.Street)
                    .arg(r.City, r.PostCode);
    const auto bits = [](double v) { return QString::number(v, 'g', 17); };
    // The log keeps the production date of a card 6 only, and the three
    // card 5 values of a card 5 only.
    if (r.IsCard6())
        s += QStringLiteral(" b1 w2 series") + bits(r.ProdDate);
    else
        s += QStringLiteral(" %1 %2 %3 -").arg(r.Card5Byte1).arg(r.Card5Word2).arg(r.CardSeries);
    s += ' ' + bits(r.ReadTime) + ' ' + bits(r.ManualTime) + ' ' + bits(r.BirthDate);
    if (!withTimes) {
        s += QStringLiteral(" %1 punches").arg(r.Punches.Count());
        return s;
    }
    // The weekday of a special punch is the day count the time was written
    // with (it may pass 6 when the competition passes Saturday), so only
    // the time it gives counts.
    for (const TSIPunchSlot *p : {&r.ClearPunch, &r.CheckPunch, &r.StartPunch, &r.LastPunch, &r.FinishPunch})
        s += QStringLiteral(" [%1 %2]").arg(p->Code).arg(p->Time);
    for (const TTeilnStempel &p : r.Punches)
        s += QStringLiteral(" %1@%2").arg(p.Code).arg(p.Time);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

// Bytes: 8 bytes of competition settings, then the log file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 8 || size > 8 + 16 * SILogRecordSize)
        return 0;
    const auto s = [&](int i) { return quint8(data[i]); };
    TSICardSettings settings;
    settings.SC6UseWeekday = s(0) & 1;
    settings.SC5Use12H = s(0) & 2;
    settings.UseStart = s(0) & 4;
    const int format = s(1) % 6;
    const QDate zeroDate(2000 + s(2) % 50, 1 + s(3) % 12, 1 + s(4) % 28);
    const TWKZeit zeroTime = (s(5) << 16 | s(6) << 8 | s(7)) % WKZeitDay;
    const bool clock = s(0) & 8;

    const QString input = fuzz::TempFile(QStringLiteral("silog.sid"));
    const QString copy = fuzz::TempFile(QStringLiteral("copy.sid"));
    for (const QString &name : QDir(fuzz::TempFile(QString())).entryList({QStringLiteral("*.sid*")}, QDir::Files))
        QFile::remove(fuzz::TempFile(name));
    fuzz::WriteFile(input, QByteArray(reinterpret_cast<const char *>(data + 8), qsizetype(size - 8)));

    QFile log, out;
    FUZZ_CHECK(OpenSILog(input, log), input);
    // A log of another record size was saved away and started anew.
    FUZZ_CHECK(log.size() % SILogRecordSize == 0, QString::number(log.size()));
    FUZZ_CHECK(OpenSILog(copy, out), copy);
    const int records = int(log.size() / SILogRecordSize);
    for (int i = 0; i < records; ++i) {
        TTxtSITeilnSatz read(i, format, zeroDate, zeroTime, clock, settings);
        ReadSILogRecord(read, log);
        FUZZ_CHECK(read.Punches.Count() <= SILogOffset::PunchCount, QString::number(read.Punches.Count()));
        if (read.CardNumber == -5)
            continue; // an unreadable record
        // Written as read (the writer may change the record it is given),
        // read back, written and read once more.
        const auto rewrite = [&](int recNr, QFile &from, QFile &to) {
            TTxtSITeilnSatz record(recNr, format, zeroDate, zeroTime, clock, settings);
            ReadSILogRecord(record, from);
            record.RecNr = -1;
            WriteSILogRecord(record, to);
            FUZZ_CHECK(record.RecNr >= 0, QString::number(record.RecNr));
            return record.RecNr;
        };
        const int once = rewrite(i, log, out);
        TTxtSITeilnSatz back(once, format, zeroDate, zeroTime, clock, settings);
        ReadSILogRecord(back, out);
        // The write count is the one thing a write changes.
        FUZZ_CHECK(back.StoreCount == qint16(read.StoreCount + 1), QString::number(back.StoreCount));
        back.StoreCount = read.StoreCount;
        // Card data comes back as it was; a time the chip clock cannot hold
        // (a card 5 time past 12 hours) comes back within the clock, and from
        // then on as it is.
        FUZZ_CHECK(describe(read, false) == describe(back, false),
                   "read    " + describe(read, false) + "\nwritten " + describe(back, false));
        const int twice = rewrite(once, out, out);
        TTxtSITeilnSatz again(twice, format, zeroDate, zeroTime, clock, settings);
        ReadSILogRecord(again, out);
        again.StoreCount = back.StoreCount;
        FUZZ_CHECK(describe(back) == describe(again), "once    " + describe(back) + "\ntwice   " + describe(again));

        // Placed between a start and a finish: bounded work, punches kept.
        const TWKZeit start = (s(5) & 0x80) ? WKZeitNone : (s(6) << 8 | s(7)) * 10;
        const TWKZeit finish = (s(6) & 0x80) ? WKZeitNone : start % WKZeitDay + s(5) * 600;
        const int count = read.Punches.Count();
        read.SetStartFinish(start, finish);
        FUZZ_CHECK(read.Punches.Count() == count, QString::number(read.Punches.Count()));
        for (int k = 0; k < read.Punches.Count(); ++k)
            (void)read.PunchZeitText(k);
    }
    return 0;
}
