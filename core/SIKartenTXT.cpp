/*
 * Reads and writes the card log, a file of fixed-size little-endian records addressed by record
 * number, and handles the file itself: opening it, saving away a log of an older layout and
 * emptying it after a copy. RecordWriter and RecordReader put and get integers, doubles,
 * length-prefixed texts and 10-byte punches at the SILogOffset positions of one record buffer.
 * WriteSILogRecord fills a zeroed buffer and writes it at RecNr times the record size;
 * ReadSILogRecord reads one back and rebuilds the chip times. Card 6 records carry all five
 * special punches with weekdays, while other cards carry only start, finish and check plus three
 * card-5 fields.
 */
#include "core/SIKartenTXT.h"

#include "platform/Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

#include <unistd.h>

namespace {

using namespace SILogOffset;

// Writes fields into one record buffer at SILogOffset byte positions; it holds a reference, so the
// buffer must outlive it.
class RecordWriter
{
public:
    explicit RecordWriter(QByteArray &buffer) : m_b(buffer) {}

    template <typename T> void put(int offset, T value)
    {
        static_assert(std::is_integral_v<T>);
        // Writes sizeof(T) bytes in little-endian order, starting at offset.
        qToLittleEndian(value, m_b.data() + offset);
    }
    void putDouble(int offset, double value)
    {
        // Stored as the double's 8 raw bytes in little-endian order; memcpy copies the bit pattern
        // without an aliasing cast, and getDouble reverses it.
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        put<quint64>(offset, bits);
    }
    // A short text: one length byte, then at most maxLen characters.
    void putText(int offset, int maxLen, const QString &text)
    {
        // Encodes with Win1252, cuts to maxLen bytes and writes the byte count first, so the field
        // takes maxLen + 1 bytes; unused bytes keep the buffer's zeros. "Meier" in the
        // 20-character surname field gives length byte 5 and five characters.
        const QByteArray bytes = Win1252::encode(text).left(maxLen);
        m_b[offset] = char(bytes.size());
        std::memcpy(m_b.data() + offset + 1, bytes.constData(), size_t(bytes.size()));
    }
    void putPunch(int offset, quint16 code, qint32 day, qint32 time)
    {
        // 10 bytes: code at +0, day at +2, time at +6. The code goes through qint16, which keeps
        // its bits, so the quint16 cast in getPunch gives it back.
        put<qint16>(offset, qint16(code));
        put<qint32>(offset + 2, day);
        put<qint32>(offset + 6, time);
    }

private:
    QByteArray &m_b;
};

class RecordReader
{
public:
    explicit RecordReader(const QByteArray &buffer) : m_b(buffer) {}

    template <typename T> T get(int offset) const
    {
        static_assert(std::is_integral_v<T>);
        return qFromLittleEndian<T>(m_b.constData() + offset);
    }
    double getDouble(int offset) const
    {
        const quint64 bits = get<quint64>(offset);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A length byte beyond the field comes from a damaged record: the field's
    // own characters are taken, never the bytes of the next field.
    QString getText(int offset, int maxLen) const
    {
        const int len = qMin(int(quint8(m_b.at(offset))), maxLen);
        return Win1252::decode(m_b.mid(offset + 1, len));
    }
    TSIPunchSlot getPunch(int offset) const
    {
        TSIPunchSlot p;
        p.Code = quint16(get<qint16>(offset));
        p.Weekday = get<qint32>(offset + 2);
        p.Time = get<qint32>(offset + 6);
        return p;
    }

private:
    const QByteArray &m_b;
};

// Counts whole records only: a trailing partial record is not counted, so 2000 bytes give 2.
qint64 recordCount(const QFile &file) { return file.size() / SILogRecordSize; }

} // namespace

bool IsSILogCurrent(const QString &fileName)
{
    // QFileInfo reports size 0 for a missing file, so a missing log counts as current too; 1920
    // bytes pass, 2000 do not.
    return QFileInfo(fileName).size() % SILogRecordSize == 0;
}

QString RenameOldSILog(const QString &fileName)
{
    // An older copy may hold cards that exist nowhere else: find a free name.
    QString copyName = fileName + QStringLiteral("V96");
    // Tries name + "V96", then "V96-2", "V96-3" and so on until a name is free.
    for (int n = 2; QFileInfo::exists(copyName); ++n)
        copyName = fileName + QStringLiteral("V96-") + QString::number(n);
    // When the copy fails, the log is left untouched and the empty result reports it.
    if (!QFile::copy(fileName, copyName))
        return {};
    // Opening with Truncate empties the log once its bytes are in the copy.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return copyName;
    return copyName;
}

bool ClearSILog(const QString &fileName, QString *copyName)
{
    // Cleared first so the caller sees an empty name whenever no copy is made.
    if (copyName)
        copyName->clear();
    QFile log(fileName);
    if (log.exists() && log.size() > 0) {
        if (!log.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = log.readAll();
        log.close();
        // Compared with the size on disk so a short read never becomes the copy.
        if (bytes.size() != QFileInfo(fileName).size())
            return false;
        const QFileInfo info(fileName);
        // The copy goes in the log's folder, named after its base name and suffix: a log
        // "cards.sid" gives "cards_1.sid", "cards_2.sid" and so on; a log without a suffix gives
        // copies without one.
        const QString stem = info.dir().filePath(info.completeBaseName() + QLatin1Char('_'));
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        // NewOnly: an earlier copy is never written over, even by another workstation at the same moment.
        QFile copy;
        bool made = false;
        // Up to 99999 numbers are tried; NewOnly makes the open fail on a name that exists, and
        // the loop moves on to the next number.
        for (int n = 1; n < 100000 && !made; ++n) {
            copy.setFileName(stem + QString::number(n) + suffix);
            made = copy.open(QIODevice::WriteOnly | QIODevice::NewOnly);
            if (!made && !QFileInfo::exists(copy.fileName()))
                return false; // not a name taken: the folder cannot be written
        }
        if (!made)
            return false;
        // The bytes must all be written, flushed from Qt's buffer and pushed to the disk with
        // fsync before the log is emptied; otherwise the partial copy is removed and the log stays
        // as it was.
        const bool written = copy.write(bytes) == bytes.size() && copy.flush() && ::fsync(copy.handle()) == 0;
        copy.close();
        if (!written) {
            copy.remove();
            return false;
        }
        if (copyName)
            *copyName = copy.fileName();
    }
    // Emptying also creates a missing log; the result reports whether the empty file reached the
    // disk.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool emptied = log.flush() && ::fsync(log.handle()) == 0;
    log.close();
    return emptied;
}

bool OpenSILog(const QString &fileName, QFile &file)
{
    // A file that is already open is closed first so the QFile can be bound to the new name.
    if (file.isOpen())
        file.close();
    file.setFileName(fileName);
    if (!QFileInfo::exists(fileName)) {
        // A missing log is created empty and closed again before the common open below.
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.close();
    } else if (!IsSILogCurrent(fileName)) {
        // A size that is not a whole number of records marks an older layout, which is saved away
        // before the open.
        RenameOldSILog(fileName);
    }
    return file.open(QIODevice::ReadWrite);
}

void WriteSILogRecord(TTxtSITeilnSatz &r, QFile &file)
{
    // Zero-filled, so unused fields, text tails and punch slots are 0 in the file; ReadSILogRecord
    // relies on a code of 0 to end the punches.
    QByteArray buffer(SILogRecordSize, '\0');
    RecordWriter w(buffer);

    w.put<quint8>(CardType, r.CardType);
    // The production date is written only for a card 6; other cards store 0.
    w.putDouble(ProdDate, r.IsCard6() ? r.ProdDate : 0.0);
    w.put<qint32>(StartNumber, r.StartNumber);
    w.put<qint32>(CardNumber, r.CardNumber);
    w.putDouble(ReadTime, r.ReadTime);
    w.putDouble(ManualTime, r.ManualTime);
    // One more than the count in the record: a record read back with count 2 is written with 3.
    w.put<qint16>(WriteCount, qint16(r.StoreCount + 1));
    // Always 0 on write; ReadSILogRecord refuses a record whose marker is not 0.
    w.put<quint8>(Marker, 0);
    w.put<qint16>(StartNumber16, r.StartNumber16);
    w.put<quint8>(SILogOffset::Reserved, r.Reserved);
    w.putText(Surname, 20, r.Surname);
    w.putText(FirstName, 20, r.FirstName);
    w.putDouble(BirthDate, r.BirthDate);
    w.putText(Sex, 4, r.Sex);
    w.putText(Club, 36, r.Club);
    w.putText(Country, 4, r.Country);
    w.putText(UserId, 16, r.UserId);
    w.putText(ExtraText, 16, r.ExtraText);
    w.putText(EMail, 36, r.EMail);
    w.putText(Street, 20, r.Street);
    w.putText(City, 16, r.City);
    w.putText(PostCode, 8, r.PostCode);

    const TSIChipTimes chip = r.ChipTimes();
    // At most 64 punches fit the record.
    const int n = qMin(int(chip.Punches.size()), int(SILogOffset::PunchCount));
    if (r.IsCard6()) {
        // Card 6: all five special punches with their weekdays, then each punch with its weekday.
        const std::pair<int, const TSIPunchSlot *> specials[] = {{ClearPunch, &chip.Clear}, {CheckPunch, &chip.Check},
            {StartPunch, &chip.Start}, {LastPunch, &chip.Last}, {FinishPunch, &chip.Finish}};
        for (const auto &[offset, p] : specials)
            w.putPunch(offset, p->Code, p->Weekday, p->Time);
        for (int i = 0; i < n; ++i) {
            const TSIPunchSlot &p = chip.Punches[size_t(i)];
            w.putPunch(Punches + PunchSize * i, p.Code, p.Weekday, p.Time);
        }
    } else {
        // Other cards: start, finish and check only, the three card-5 fields, and punches with
        // weekday 0.
        w.putPunch(StartPunch, chip.Start.Code, chip.Start.Weekday, chip.Start.Time);
        w.putPunch(FinishPunch, chip.Finish.Code, chip.Finish.Weekday, chip.Finish.Time);
        w.putPunch(CheckPunch, chip.Check.Code, chip.Check.Weekday, chip.Check.Time);
        w.put<quint8>(SILogOffset::Card5Byte1, r.Card5Byte1);
        w.put<quint16>(SILogOffset::Card5Word2, r.Card5Word2);
        w.put<quint8>(SILogOffset::CardSeries, r.CardSeries);
        for (int i = 0; i < n; ++i)
            w.putPunch(Punches + PunchSize * i, chip.Punches[size_t(i)].Code, 0, chip.Punches[size_t(i)].Time);
    }

    // A negative RecNr appends: with 3 records in the file it becomes 3 and is written at byte
    // 2880.
    if (r.RecNr < 0)
        r.RecNr = qint32(recordCount(file));
    // The seek, the full-record write and the flush must all succeed; a failure throws SILogError
    // naming the file and Qt's error text.
    if (!file.seek(qint64(r.RecNr) * SILogRecordSize) || file.write(buffer) != SILogRecordSize || !file.flush())
        throw SILogError("card log " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
}

void ReadSILogRecord(TTxtSITeilnSatz &r, QFile &file)
{
    // Reinit and card number -5 come first, so every early return below leaves that state.
    r.Reinit();
    r.CardNumber = -5;
    // Only whole records inside the file can be read.
    if (r.RecNr < 0 || r.RecNr >= recordCount(file))
        return;
    if (!file.seek(qint64(r.RecNr) * SILogRecordSize))
        return;
    const QByteArray buffer = file.read(SILogRecordSize);
    if (buffer.size() != SILogRecordSize)
        return;
    const RecordReader rd(buffer);
    if (rd.get<quint8>(Marker) != 0)
        return;

    r.CardType = rd.get<quint8>(CardType);
    r.ProdDate = rd.getDouble(ProdDate);
    r.StartNumber = rd.get<qint32>(StartNumber);
    r.CardNumber = rd.get<qint32>(CardNumber);
    r.ReadTime = rd.getDouble(ReadTime);
    r.ManualTime = rd.getDouble(ManualTime);
    r.StoreCount = rd.get<qint16>(WriteCount);
    r.StartNumber16 = rd.get<qint16>(StartNumber16);
    r.Card5Byte1 = rd.get<quint8>(SILogOffset::Card5Byte1);
    r.Card5Word2 = rd.get<quint16>(SILogOffset::Card5Word2);
    r.CardSeries = rd.get<quint8>(SILogOffset::CardSeries);
    r.Reserved = rd.get<quint8>(SILogOffset::Reserved);
    r.Surname = rd.getText(Surname, 20);
    r.FirstName = rd.getText(FirstName, 20);
    r.BirthDate = rd.getDouble(BirthDate);
    r.Sex = rd.getText(Sex, 4);
    r.Club = rd.getText(Club, 36);
    r.Country = rd.getText(Country, 4);
    r.UserId = rd.getText(UserId, 16);
    r.ExtraText = rd.getText(ExtraText, 16);
    r.EMail = rd.getText(EMail, 36);
    r.Street = rd.getText(Street, 20);
    r.City = rd.getText(City, 16);
    r.PostCode = rd.getText(PostCode, 8);

    TSIChipTimes chip;
    // Non-card-6 records carry only start, finish and check; last and clear stay as TSIChipTimes
    // made them.
    if (!r.IsCard6()) {
        chip.Start = rd.getPunch(StartPunch);
        chip.Finish = rd.getPunch(FinishPunch);
        chip.Check = rd.getPunch(CheckPunch);
    } else {
        const std::pair<int, TSIPunchSlot *> specials[] = {{ClearPunch, &chip.Clear}, {CheckPunch, &chip.Check},
            {StartPunch, &chip.Start}, {LastPunch, &chip.Last}, {FinishPunch, &chip.Finish}};
        for (const auto &[offset, p] : specials)
            *p = rd.getPunch(offset);
    }
    // Punches end at the first code 0, which the zero-filled write leaves after the last one: 12
    // punches written leave slot 13 at zero, and 12 are loaded. Other cards get weekday 0.
    for (int i = 0; i < SILogOffset::PunchCount; ++i) {
        const TSIPunchSlot p = rd.getPunch(Punches + PunchSize * i);
        if (p.Code == 0)
            break;
        chip.Punches.push_back(r.IsCard6() ? p : TSIPunchSlot{p.Code, 0, p.Time});
    }
    r.SetChipTimes(chip);
}
