/*
 * Checks the binary log of read cards. Each card is one record of SILogRecordSize bytes, written
 * at its RecNr or appended, read back by RecNr, and laid out with little-endian fields at fixed
 * offsets. OpenSILog comes first: when the file is not of the current form, it keeps the old bytes
 * under another name and starts an empty log. ClearSILog copies a log beside it before emptying
 * it. Damaged, short or oversized data is read within limits, and a record that cannot be read
 * gives card number -5.
 */
#include "core/SIKartenTXT.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

namespace {

// One hour in tenths of a second.
constexpr TWKZeit H = 36000;
const QDate kSunday(2026, 12, 13);

// Turns a hex string into bytes, so expected fields stay short.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// A card 5 read at a competition with zero time 10:00.
TTxtSITeilnSatz knownCard5()
{
    // The chip clock times in the log are counted from the 10:00 zero time given here.
    TTxtSITeilnSatz r(-1, SSMMSS, kSunday, 10 * H, false);
    r.CardType = 5;
    r.StartNumber = 123;
    r.StartNumber16 = 123;
    r.CardNumber = 654321;
    r.ReadTime = QDateTimeToValue(QDateTime(QDate(2026, 12, 12), QTime(14, 5, 7)));
    // Two earlier stores: the write stores 3.
    r.StoreCount = 2;
    r.Card5Byte1 = 0xAB;
    r.Card5Word2 = 0x1234;
    r.CardSeries = 6;
    r.Surname = QStringLiteral("N.N.");
    r.StartPunch = {0, 0, 0};
    // Finish 5000 is 8 min 20 s after the zero, so the chip shows 10:08:20.
    r.FinishPunch = {0, 0, 5000};
    r.Punches.Add(31, 600);
    // 80000 is 2:13:20 after 10:00, which is 12:13:20, and a 12-hour clock shows that as 0:13:20.
    r.Punches.Add(32, 80000);   // crosses the 12-hour turn of the chip clock
    return r;
}

// Each test gets its own empty temporary folder, and the log path lies inside it.
class SILog : public ::testing::Test
{
protected:
    QString logName() const { return m_dir.filePath(QStringLiteral("silog0001.sid")); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SILog, Card5RecordBytesAtTheirOffsets)
{
    QFile file;
    ASSERT_TRUE(OpenSILog(logName(), file));
    TTxtSITeilnSatz r = knownCard5();
    // A write with RecNr -1 appends the record and sets RecNr to its place, here 0.
    WriteSILogRecord(r, file);
    EXPECT_EQ(r.RecNr, 0);
    file.close();

    const QByteArray b = readFileBytes(logName());
    ASSERT_EQ(b.size(), SILogRecordSize);
    struct Field
    {
        int offset;
        QByteArray bytes;
    };
    // The layout tested: card type at 0, production date as an 8-byte double at 1, start number at
    // 9, card number at 13, read time at 17, write counter at 33, marker byte at 35, surname at 55
    // as a length byte plus 20 bytes. Punch slots of 10 bytes each follow: a 2-byte code, a 4-byte
    // weekday and a 4-byte time. Competition start 0 becomes 10:00 on the chip, and punch 31 at
    // 600 becomes 10:01.
    const std::vector<Field> fields = {
        {0, hex("05")},
        {1, hex("0000000000000000")},   // no production date on a card 5
        {9, hex("7b000000")},
        {13, hex("f1fb0900")},          // 654321
        {33, hex("0300")},              // write counter: stored twice before
        {35, hex("00")},
        {36, hex("7b00")},
        {38, hex("ab")},
        {39, hex("3412")},
        {41, hex("06")},
        {42, QByteArray(13, '\0')},
        {55, QByteArray("\x04N.N.") + QByteArray(16, '\0')},
        {76, QByteArray(21, '\0')},
        {270, QByteArray(10, '\0')},     // clear punch: none on a card 5
        {280, hex("0000ffffffff01512502")},   // check: no time
        {290, hex("0000") + hex("00000000") + hex("407e0500")},   // 10:00 on the chip
        {300, QByteArray(10, '\0')},
        {310, hex("0000") + hex("00000000") + hex("c8910500")},   // 10:08:20
        {320, hex("1f00") + hex("00000000") + hex("98800500")},   // 31 at 10:01
        {330, hex("2000") + hex("00000000") + hex("401f0000")},   // 32 at 0:13:20 on the next turn
        {340, QByteArray(620, '\0')},
    };
    for (const Field &f : fields)
        EXPECT_EQ(b.mid(f.offset, f.bytes.size()).toHex(), f.bytes.toHex()) << "offset " << f.offset;
    double readTime;
    // The read time is the little-endian bit pattern of a double, so it is compared as a value.
    const quint64 bits = qFromLittleEndian<quint64>(b.constData() + 17);
    std::memcpy(&readTime, &bits, sizeof readTime);
    EXPECT_EQ(readTime, knownCard5().ReadTime);
}

TEST_F(SILog, RecordsReadBackEqual)
{
    QFile file;
    ASSERT_TRUE(OpenSILog(logName(), file));
    TTxtSITeilnSatz card5 = knownCard5();
    // The card 5 becomes record 0, and the card 6 written next becomes record 1.
    WriteSILogRecord(card5, file);

    TTxtSITeilnSatz card6(-1, SSMMSS, kSunday, 10 * H, false);
    card6.CardType = 6;
    card6.CardNumber = 7012345;
    card6.ProdDate = QDateTimeToValue(QDateTime(QDate(2019, 3, 1), QTime(0, 0)));
    card6.Surname = QStringLiteral("Müller");
    card6.FirstName = QStringLiteral("Jörg");
    card6.Club = QStringLiteral("OLG Süd");
    card6.EMail = QStringLiteral("j@example.org");
    card6.ClearPunch = {0, 0, 0};
    card6.StartPunch = {0, 0, H};
    card6.FinishPunch = {0, 0, 828000};
    card6.Punches.Add(31, 2 * H);
    // 828000 is 23 h after Sunday 10:00, so 100 less is Monday 8:59:50.
    card6.Punches.Add(32, 828000 - 100);   // Monday, after midnight
    WriteSILogRecord(card6, file);
    EXPECT_EQ(card6.RecNr, 1);

    const QByteArray b = readFileBytes(logName());
    ASSERT_EQ(b.size(), 2 * SILogRecordSize);
    // Card 6 punch 2: code 32, day 1 (Monday), 8:59:50.
    EXPECT_EQ(b.mid(SILogRecordSize + 330, 10).toHex(), (hex("2000") + hex("01000000") + hex("3cf10400")).toHex());
    // Names take one byte per character, ü as 0xFC, after a length byte of 6.
    EXPECT_EQ(b.mid(SILogRecordSize + 55, 7), QByteArray("\x06M\xfcller"));

    const TTxtSITeilnSatz expected5 = knownCard5();
    // ReadSILogRecord reads the record at r.RecNr.
    TTxtSITeilnSatz r(0, SSMMSS, kSunday, 10 * H, false);
    ReadSILogRecord(r, file);
    EXPECT_EQ(r.CardType, 5);
    EXPECT_EQ(r.CardNumber, expected5.CardNumber);
    EXPECT_EQ(r.StartNumber, 123);
    // The counter read back is the one written: 2 + 1.
    EXPECT_EQ(r.StoreCount, 3);
    EXPECT_EQ(r.ReadTime, expected5.ReadTime);
    EXPECT_EQ(r.Card5Word2, 0x1234);
    EXPECT_EQ(r.Surname, QStringLiteral("N.N."));
    EXPECT_EQ(r.StartPunch.Time, 0);
    EXPECT_EQ(r.FinishPunch.Time, 5000);
    // A check slot with no time reads back as WKZeitNone.
    EXPECT_EQ(r.CheckPunch.Time, WKZeitNone);
    ASSERT_EQ(r.Punches.Count(), 2);
    EXPECT_EQ(r.Punches[0].Time, 600);
    EXPECT_EQ(r.Punches[1].Time, 80000);

    r.RecNr = 1;
    ReadSILogRecord(r, file);
    EXPECT_EQ(r.CardType, 6);
    EXPECT_EQ(r.CardNumber, 7012345);
    EXPECT_EQ(r.Surname, QStringLiteral("Müller"));
    EXPECT_EQ(r.FirstName, QStringLiteral("Jörg"));
    EXPECT_EQ(r.Club, QStringLiteral("OLG Süd"));
    EXPECT_EQ(r.ProdDate, card6.ProdDate);
    EXPECT_EQ(r.StartPunch.Time, H);
    EXPECT_EQ(r.FinishPunch.Time, 828000);
    EXPECT_EQ(r.FinishPunch.Weekday, 1);
    ASSERT_EQ(r.Punches.Count(), 2);
    EXPECT_EQ(r.Punches[0].Time, 2 * H);
    EXPECT_EQ(r.Punches[1].Time, 828000 - 100);

    // Reading past the end fails with CardNumber -5 and an empty punch list.
    r.RecNr = 2;   // past the end
    ReadSILogRecord(r, file);
    EXPECT_EQ(r.CardNumber, -5);
    EXPECT_TRUE(r.Punches.isEmpty());
}

TEST_F(SILog, AppendsOneRecordPerCard)
{
    QFile file;
    ASSERT_TRUE(OpenSILog(logName(), file));
    EXPECT_EQ(QFileInfo(logName()).size(), 0);
    for (int i = 0; i < 10; ++i) {
        TTxtSITeilnSatz r = knownCard5();
        WriteSILogRecord(r, file);
        EXPECT_EQ(r.RecNr, i);
    }
    // Ten records: 9600 bytes, so each record is 960.
    EXPECT_EQ(QFileInfo(logName()).size(), 9600);
    // Rewriting a record in place keeps the size.
    TTxtSITeilnSatz r = knownCard5();
    // A record whose RecNr is already set is written over its own place, not appended.
    r.RecNr = 4;
    r.CardNumber = 99;
    WriteSILogRecord(r, file);
    EXPECT_EQ(file.size(), 9600);
    TTxtSITeilnSatz back(4, SSMMSS, kSunday, 10 * H, false);
    ReadSILogRecord(back, file);
    EXPECT_EQ(back.CardNumber, 99);
}

TEST_F(SILog, FileOfAnOlderVersionIsKeptAndStartedAnew)
{
    // Files of 1000 and 1900 bytes are not of the current form, while 1920 zero bytes at the end
    // are.
    const QByteArray first(1000, 'a'), second(1900, 'b');
    writeFileBytes(logName(), first);
    EXPECT_FALSE(IsSILogCurrent(logName()));
    QFile file;
    // Opening moves the old bytes to the log name plus V96 and starts an empty log.
    ASSERT_TRUE(OpenSILog(logName(), file));
    EXPECT_EQ(file.size(), 0);
    EXPECT_EQ(readFileBytes(logName() + QStringLiteral("V96")), first);
    file.close();

    // A second old file never overwrites the first copy.
    writeFileBytes(logName(), second);
    ASSERT_TRUE(OpenSILog(logName(), file));
    EXPECT_EQ(file.size(), 0);
    EXPECT_EQ(readFileBytes(logName() + QStringLiteral("V96")), first);
    // Since V96 already exists, the second old file is kept as V96-2.
    EXPECT_EQ(readFileBytes(logName() + QStringLiteral("V96-2")), second);

    writeFileBytes(logName(), QByteArray(1920, '\0'));
    EXPECT_TRUE(IsSILogCurrent(logName()));
}

// Emptying the log keeps every card it held: each emptying leaves a copy of
// its own beside the log, never one written over an earlier copy.
TEST_F(SILog, ClearingKeepsACopyOfTheOldBytes)
{
    // Copies take the log name with a running number.
    const QString copy1 = m_dir.filePath(QStringLiteral("silog0001_1.sid"));
    const QString copy2 = m_dir.filePath(QStringLiteral("silog0001_2.sid"));
    struct Case
    {
        const char *name;
        QByteArray log;      // the log before; empty: no file
        QString expectCopy;  // the copy made, empty: none
    };
    const QByteArray first(2 * SILogRecordSize, '\x11');
    const QByteArray second(SILogRecordSize, '\x22');
    const std::vector<Case> cases = {
        {"first emptying", first, copy1},
        {"second emptying: a copy of its own", second, copy2},
        {"an empty log: nothing to keep", QByteArray(), QString()},
    };
    // copy is set to a marker first, so each case shows that ClearSILog wrote it, even when it
    // writes it empty.
    QString copy;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(logName(), c.log);
        copy = QStringLiteral("<unset>");
        // ClearSILog succeeds even with nothing to keep, and each time leaves the log as an
        // existing empty file.
        EXPECT_TRUE(ClearSILog(logName(), &copy));
        EXPECT_EQ(copy, c.expectCopy);
        EXPECT_TRUE(QFileInfo::exists(logName()));
        EXPECT_EQ(QFileInfo(logName()).size(), 0);
        if (!c.expectCopy.isEmpty()) {
            EXPECT_EQ(readFileBytes(c.expectCopy), c.log);
        }
    }
    EXPECT_EQ(readFileBytes(copy1), first);
    // Two emptyings held bytes and made two copies; the empty log made none.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("silog0001_3.sid"))));

    // A copy that cannot be written leaves the log as it was.
    const QString locked = m_dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString lockedLog = locked + QStringLiteral("/silog0001.sid");
    writeFileBytes(lockedLog, first);
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    // With only read and execute rights on its folder, no copy can be made. ClearSILog then fails,
    // leaves copy empty and keeps the log as it was.
    if (!QFileInfo(locked).isWritable()) { // root writes anyway: nothing to learn then
        EXPECT_FALSE(ClearSILog(lockedLog, &copy));
        EXPECT_TRUE(copy.isEmpty());
        EXPECT_EQ(readFileBytes(lockedLog), first);
    }
    // Write rights come back so the temporary folder can be removed.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(SILog, DamagedAndUnusualRecords)
{
    QFile file;
    ASSERT_TRUE(OpenSILog(logName(), file));
    TTxtSITeilnSatz r = knownCard5();
    // 25 characters, more than the 20 the surname field holds.
    r.Surname = QStringLiteral("Abcdefghijklmnopqrstuvwxy");   // 25 characters
    // 70 punches, more than the 64 slots from offset 320 to the end of the 960-byte record.
    for (int i = 0; i < 70; ++i)
        r.Punches.Add(quint16(100 + i), 1000 + i);
    WriteSILogRecord(r, file);
    file.close();

    QByteArray b = readFileBytes(logName());
    EXPECT_EQ(quint8(b.at(55)), 20);
    EXPECT_EQ(b.mid(56, 20), QByteArray("Abcdefghijklmnopqrst"));

    TTxtSITeilnSatz back(0, SSMMSS, kSunday, 10 * H, false);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ReadSILogRecord(back, file);
    EXPECT_EQ(back.Surname, QStringLiteral("Abcdefghijklmnopqrst"));
    // Only the 64 slots the record has are read back.
    EXPECT_EQ(back.Punches.Count(), 64);
    file.close();

    struct Case
    {
        const char *name;
        int offset;
        char byte;
        std::function<void(const TTxtSITeilnSatz &)> check;
    };
    // Each case changes one byte of the good record and reads it again. A length byte of 200 is
    // cut to the 20 bytes of its field, and the fields after it still read right.
    const std::vector<Case> cases = {
        {"marker set", 35, 1, [](const TTxtSITeilnSatz &x) {
             EXPECT_EQ(x.CardNumber, -5);
             EXPECT_TRUE(x.Punches.isEmpty());
         }},
        {"code 0 in the middle ends the list", 320 + 10 * 3, 0,
         [](const TTxtSITeilnSatz &x) { EXPECT_EQ(x.Punches.Count(), 3); }},
        {"length byte past its field", 55, char(200), [](const TTxtSITeilnSatz &x) {
             EXPECT_EQ(x.Surname, QStringLiteral("Abcdefghijklmnopqrst"));
             EXPECT_EQ(x.CardNumber, 654321);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray damaged = b;
        damaged[c.offset] = c.byte;
        // Codes are 2 bytes, low byte first. Clearing both makes code 0 in the fourth slot, which
        // ends the list after three punches.
        if (c.offset == 320 + 30)
            damaged[c.offset + 1] = 0;
        writeFileBytes(logName(), damaged);
        ASSERT_TRUE(OpenSILog(logName(), file));
        TTxtSITeilnSatz x(0, SSMMSS, kSunday, 10 * H, false);
        ReadSILogRecord(x, file);
        c.check(x);
        file.close();
    }

    // A record cut short (a file of an older version opened as it is).
    writeFileBytes(logName(), b.left(500));
    QFile raw(logName());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    TTxtSITeilnSatz x(0, SSMMSS, kSunday, 10 * H, false);
    // A file of 500 bytes is shorter than one record, so the read fails with -5.
    ReadSILogRecord(x, raw);
    EXPECT_EQ(x.CardNumber, -5);
}
