// Station punches and timing-device records into the finish journal, on a
// competition file on disk (zero time 10:00, the course 31, 32, 100,
// individual starts; runner 10 with card 123456, runner 20 with card 200020,
// runner 30 in a mass start with card 300030).
#include "finish/FinishPunches.h"
#include "finish/tests/headless/FinishCompetition.h"

#include "devices/SIDecode.h"
#include "devices/TimeDriv.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/LockWait.h"

#include <sqlite3.h>

#include <functional>

namespace {

constexpr TWKZeit N = WKZeitNone;
constexpr int CardA = 123456, CardB = 200020, CardMass = 300030;

// A punch as the station sends it: time of day in tenths.
TOnlineStempel punch(int code, int card, TWKZeit timeOfDay, bool tRecord = false)
{
    TOnlineStempel p;
    p.TRecord = tRecord ? 0xFF : 0;
    p.Code = quint16(code);
    p.CardNumber = card;
    p.Time = timeOfDay;
    return p;
}

// kind 1 start channel, 2 finish channel.
TTimeOnlineStempel impulse(int kind, int bib, TWKZeit timeOfDay) { return {quint8(kind), bib, -1, timeOfDay}; }

// Tenths of the day.
TWKZeit at(int h, int m, int s) { return ((h * 60 + m) * 60 + s) * 10; }

class FinishPunchesTest : public FinishCompetition
{
protected:
    void SetUp() override
    {
        FinishCompetition::SetUp();
        add("Kat", {{"KatNr", 2}, {"KatKurz", "M"}, {"BahnNr1", 1}, {"StartTyp1", 0}, {"StartZ11", 3000}});
        add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 10}, {"Start1", 600}, {"SIKartenNr1", CardA}});
        add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"StartNr", 20}, {"Start1", 1200}, {"SIKartenNr1", CardB}});
        add("Teiln", {{"IdNr", 3}, {"KatNr", 2}, {"StartNr", 30}, {"Start1", 3000}, {"SIKartenNr1", CardMass}});
        add("Teiln", {{"IdNr", 4}, {"KatNr", 1}, {"StartNr", 45}, {"Start1", 900}});
        add("Teiln", {{"IdNr", 5}, {"KatNr", 1}, {"StartNr", 12}});
        openJournal();
    }
    int teiln(int id, const char *field) { return valueOf("Teiln", "IdNr", id, field).toInt(); }
    QList<TFinishRecord> all()
    {
        QList<TFinishRecord> records;
        Table log(db, QStringLiteral("FinishLog"));
        log.open();
        for (log.first(); !log.eof(); log.next())
            records.append(TFinishJournal::RecordOf(log));
        return records;
    }
    TFinishRecord pcTime(TWKZeit zeit, int code = 100)
    {
        return journal->Store(PCClockRecord(zeit, -1, code, ClockNow()));
    }

};

TEST(DeviceTime, IsCountedFromTheZeroTimeAndWrapsToTheNextDay)
{
    const struct
    {
        TWKZeit timeOfDay, expected;
    } cases[] = {
        {at(10, 30, 0), 18000},
        {at(10, 0, 0), 0},
        {at(9, 0, 0), 23 * WKZeitHour}, // before the zero time: the next day
        {at(0, 0, 1), 14 * WKZeitHour + 10},
        {WKZeitZeroText, WKZeitZeroText}, // an empty punch
        {WKZeitZeroText + 5, WKZeitZeroText + 5}, // a station's error mark
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeviceTimeToWKZeit(c.timeOfDay, FinishCompetition::Zero), c.expected) << c.timeOfDay;
}

TEST_F(FinishPunchesTest, EverySIPunchIsATimeInArrivalOrder)
{
    const struct
    {
        TOnlineStempel p;
        bool startPoint;
        int preset;
        int code, siCnt, startNr;
        TWKZeit zeit;
    } cases[] = {
        {punch(100, 555, at(10, 30, 0)), false, -1, 100, 65, -1, 18000},
        {punch(100, 556, at(10, 30, 1)), false, -1, 100, 65, -1, 18010},
        {punch(100, 557, at(9, 0, 0)), false, -1, 100, 65, -1, 23 * WKZeitHour},
        // A start station: code 1; a preset start number writes the runner's start.
        {punch(31, 558, at(10, 5, 0)), true, -1, 1, 73, -1, 3000},
        {punch(31, 559, at(10, 6, 0)), true, 45, 1, 329, 45, 3600},
        {punch(100, 560, at(10, 40, 0)), false, 20, 100, 321, 20, 24000},
    };
    for (const auto &c : cases) {
        const TPunchOutcome o = punches->AppendStempelZeit(c.p, c.startPoint, c.preset);
        EXPECT_EQ(o.result, TPunchResult::Stored);
        EXPECT_TRUE(o.beep);
        EXPECT_EQ(o.clearPreset, c.preset > 0);
        const TFinishRecord r = journal->Record(o.idNr);
        EXPECT_EQ(r.codeNr, c.code);
        EXPECT_EQ(r.siCnt, c.siCnt);
        EXPECT_EQ(r.startNr, c.startNr);
        EXPECT_EQ(r.zeit, c.zeit);
        if (c.startNr <= 0) {
            EXPECT_EQ(r.siKartenNr, -1); // the card of a punch taken as a time is not used
        }
        EXPECT_EQ(r.fCode, c.startNr > 0 ? FinishCode::Entered : FinishCode::Unchecked);
    }
    EXPECT_EQ(teiln(4, "Start1"), 3600);
    EXPECT_EQ(teiln(2, "Ziel1"), 24000);
    QList<TWKZeit> order;
    for (const TFinishRecord &r : all())
        order << r.zeit;
    EXPECT_EQ(order, (QList<TWKZeit>{18000, 18010, 23 * WKZeitHour, 3000, 3600, 24000}));

    // Error marks and empty punches leave no record, in any path.
    for (TWKZeit mark : {WKZeitZeroText, WKZeitZeroText + 3}) {
        EXPECT_EQ(punches->AppendStempelZeit(punch(100, 1, mark), false, -1).result, TPunchResult::Dropped);
        EXPECT_EQ(punches->AppendStationZeit(punch(100, 1, mark, true), false, -1).result, TPunchResult::Dropped);
        EXPECT_EQ(punches->StoreStempelAsZeit(punch(100, CardA, mark), false).result, TPunchResult::Dropped);
        EXPECT_EQ(punches->AssignStempel(punch(100, CardA, mark)).result, TPunchResult::Dropped);
        EXPECT_EQ(punches->AppendDeviceZeit(impulse(2, -1, mark), 100, -1).result, TPunchResult::Dropped);
        EXPECT_EQ(punches->AppendDeviceZeitSI(impulse(2, -1, mark), 100, -1).result, TPunchResult::Dropped);
    }
    EXPECT_EQ(all().size(), 6);
}

TEST_F(FinishPunchesTest, ACardPunchFindsTheOldestFreeTimeOfItsCode)
{
    const TFinishRecord older = pcTime(18000), newer = pcTime(18100);
    pcTime(18050, 32); // another timing point: not a candidate

    // A's punch: the older of the two free times at 100 is A's.
    TPunchOutcome o = punches->AssignStempel(punch(100, CardA, at(10, 30, 2)));
    ASSERT_EQ(o.result, TPunchResult::Stored);
    EXPECT_EQ(o.idNr, older.idNr);
    TFinishRecord r = journal->Record(older.idNr);
    EXPECT_EQ(r.startNr, 10);
    EXPECT_EQ(r.siKartenNr, CardA);
    EXPECT_EQ(r.siZeit, 18020);
    EXPECT_EQ(r.siCnt, 68 | FinishSource::CardMatched);
    EXPECT_EQ(r.fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(1, "Ziel1"), 18000);

    // A's second punch gets the newer time; the course has 100 once.
    o = punches->AssignStempel(punch(100, CardA, at(10, 31, 0)));
    EXPECT_EQ(o.idNr, newer.idNr);
    EXPECT_EQ(journal->Record(newer.idNr).fCode, FinishCode::ControlTaken);

    // No free time after the last assigned record: the punch waits without a time.
    o = punches->AssignStempel(punch(100, CardA, at(10, 32, 0)));
    r = journal->Record(o.idNr);
    EXPECT_EQ(r.zeit, N);
    EXPECT_EQ(r.siZeit, 19200);
    EXPECT_EQ(r.startNr, 10);
    EXPECT_EQ(r.siKartenNr, CardA);
    EXPECT_EQ(r.siCnt, 0);
    EXPECT_EQ(r.codeNr, 100);

    // An unknown card waits too, for nobody.
    pcTime(19500);
    r = journal->Record(punches->AssignStempel(punch(100, 999999, at(10, 33, 0))).idNr);
    EXPECT_EQ(r.startNr, -1);
    EXPECT_EQ(r.siKartenNr, 999999);
    EXPECT_EQ(r.zeit, N);
}

TEST_F(FinishPunchesTest, ATimeTypedForTheCardTakesItsPunchTime)
{
    const TFinishRecord typed = journal->Store(PCClockRecord(18000, 20, 100, ClockNow()));
    ASSERT_EQ(typed.siKartenNr, CardB);
    const TFinishRecord free = pcTime(18100);
    const TPunchOutcome o = punches->AssignStempel(punch(100, CardB, at(10, 30, 5)));
    EXPECT_EQ(o.idNr, typed.idNr);
    EXPECT_EQ(journal->Record(typed.idNr).siZeit, 18050);
    EXPECT_EQ(journal->Record(free.idNr).startNr, -1);
}

TEST_F(FinishPunchesTest, TheScanStopsOnlyAtARecordThatBelongsToSomebody)
{
    const TFinishRecord first = pcTime(18000);
    // Start number 0 and card 0 are nobody's.
    TFinishRecord nobody = PCClockRecord(18050, -1, 100, ClockNow());
    nobody.startNr = 0;
    nobody.siKartenNr = 0;
    journal->Append(nobody);
    EXPECT_EQ(punches->OldestFreeTime(100), first.idNr);
    // A card punch waiting for its time belongs to its card.
    punches->AssignStempel(punch(100, 999999, at(10, 31, 0)));
    pcTime(18200);
    const TFinishRecord last = pcTime(18300);
    EXPECT_EQ(punches->OldestFreeTime(100), last.idNr - 1);
    EXPECT_EQ(punches->OldestFreeTime(31), -1);
}

TEST_F(FinishPunchesTest, ChipsAtAStartStationMakeWaitingStartsThatTheImpulsesFill)
{
    // A's and B's punches at the start station wait for their start impulses.
    for (int card : {CardA, CardB}) {
        const TFinishRecord r = journal->Record(punches->AssignStempelAtStation(punch(31, card, at(10, 1, 0)), true).idNr);
        EXPECT_EQ(r.codeNr, 1);
        EXPECT_EQ(r.zeit, N);
        EXPECT_EQ(r.siZeit, 600);
        EXPECT_EQ(r.startNr, card == CardA ? 10 : 20);
    }
    // The first impulse without a number is A's start, the oldest waiting.
    TPunchOutcome o = punches->AppendDeviceZeitSI(impulse(1, -1, at(10, 1, 30)), 1, -1);
    TFinishRecord r = journal->Record(o.idNr);
    EXPECT_EQ(r.startNr, 10);
    EXPECT_EQ(r.zeit, 900);
    EXPECT_TRUE(r.isStart());
    EXPECT_EQ(r.fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(1, "Start1"), 900);
    EXPECT_TRUE(o.beep);
    EXPECT_TRUE(o.clearPreset);
    // The SI 'T' record of a start station fills B's.
    o = punches->AppendStationZeit(punch(1, 0, at(10, 2, 0), true), true, -1);
    EXPECT_EQ(journal->Record(o.idNr).startNr, 20);
    EXPECT_EQ(teiln(2, "Start1"), 1200);
    // Nothing waits any more: the next impulse is a record of its own.
    o = punches->AppendDeviceZeitSI(impulse(1, -1, at(10, 3, 0)), 1, -1);
    EXPECT_EQ(journal->Record(o.idNr).startNr, -1);
    EXPECT_EQ(all().size(), 3);

    // With a number: that runner's start record with a punch time and no time.
    punches->AssignStempelAtStation(punch(31, CardMass, at(10, 4, 0)), true);
    o = punches->AppendDeviceZeitSI(impulse(1, 30, at(10, 4, 10)), 1, -1);
    r = journal->Record(o.idNr);
    EXPECT_EQ(r.startNr, 30);
    EXPECT_EQ(r.fCode, FinishCode::MassStart);
    EXPECT_EQ(teiln(3, "Start1"), 3000);
}

TEST_F(FinishPunchesTest, ADeviceTimeThenTheCardsPunchGiveTheTimeToTheOwner)
{
    const TFinishRecord t = journal->Record(punches->AppendDeviceZeitSI(impulse(2, -1, at(10, 30, 0)), 100, -1).idNr);
    EXPECT_EQ(t.siCnt, 65);
    EXPECT_EQ(t.startNr, -1);
    const TPunchOutcome o = punches->AssignStempelAtStation(punch(100, CardA, at(10, 30, 4)), false);
    EXPECT_EQ(o.idNr, t.idNr);
    EXPECT_EQ(journal->Record(t.idNr).startNr, 10);
    EXPECT_EQ(teiln(1, "Ziel1"), 18000);

    // A station in readout mode gives no code: the time waits with -1 and
    // gets "Codenr fehlt" once a start number is typed.
    const TFinishRecord noCode = journal->Record(punches->AppendDeviceZeitSI(impulse(2, -1, at(10, 40, 0)), -1, -1).idNr);
    EXPECT_EQ(noCode.codeNr, -1);
    EXPECT_EQ(journal->Reassign(noCode.idNr, 20, -1).fCode, FinishCode::NoCode);

    // The preset start number with chips: 65 + 256.
    const TFinishRecord preset = journal->Record(punches->AppendDeviceZeitSI(impulse(2, -1, at(10, 50, 0)), 100, 45).idNr);
    EXPECT_EQ(preset.siCnt, 321);
    EXPECT_EQ(preset.startNr, 45);
}

TEST_F(FinishPunchesTest, TimingDeviceRecordsWithoutChips)
{
    const struct
    {
        TTimeOnlineStempel rec;
        int preset;
        int code, siCnt, startNr, fCode;
        bool clear;
    } cases[] = {
        {impulse(2, -1, at(10, 30, 0)), 45, 100, 321, 45, FinishCode::Entered, true},
        {impulse(1, 12, at(10, 1, 0)), -1, 1, 105, 12, FinishCode::Entered, true},
        {impulse(1, 30, at(10, 2, 0)), -1, 1, 105, 30, FinishCode::MassStart, true},
        {impulse(2, 20, at(10, 40, 0)), 45, 100, 97, 20, FinishCode::Entered, true}, // the bib wins
        {impulse(2, -1, at(10, 41, 0)), -1, 100, 65, -1, FinishCode::Unchecked, false},
        {impulse(102, -1, at(10, 42, 0)), -1, 100, 65, -1, FinishCode::Unchecked, false}, // typed by hand
    };
    for (const auto &c : cases) {
        const TPunchOutcome o = punches->AppendDeviceZeit(c.rec, 100, c.preset);
        EXPECT_TRUE(o.beep);
        EXPECT_EQ(o.clearPreset, c.clear);
        const TFinishRecord r = journal->Record(o.idNr);
        EXPECT_EQ(r.codeNr, c.code);
        EXPECT_EQ(r.siCnt, c.siCnt);
        EXPECT_EQ(r.startNr, c.startNr);
        EXPECT_EQ(r.fCode, c.fCode);
    }
    EXPECT_EQ(teiln(4, "Ziel1"), 18000);
    EXPECT_EQ(teiln(5, "Start1"), 600);
    EXPECT_EQ(teiln(3, "Start1"), 3000); // a mass start keeps its start
}

// A station's punch and a timing device's time are counted from the zero
// time the competition has when each is stored: another workstation may
// change it while the window that feeds them stands.
TEST_F(FinishPunchesTest, EachTimeIsCountedFromTheZeroTimeAsItIsWhenStored)
{
    TWKZeit zero = Zero;
    punches = std::make_unique<TFinishPunches>(*journal, [&zero] { return zero; });
    const struct
    {
        TWKZeit zeroTime;
        std::function<TPunchOutcome()> store;
        TWKZeit zeit;
    } cases[] = {
        {Zero, [this] { return punches->AppendStempelZeit(punch(100, 555, at(10, 30, 0)), false, -1); }, 18000},
        {Zero + 10 * WKZeitMinute, [this] { return punches->AppendStempelZeit(punch(100, 556, at(10, 30, 1)), false, -1); },
         12010},
        {Zero + 10 * WKZeitMinute, [this] { return punches->AppendDeviceZeit(impulse(2, -1, at(10, 41, 0)), 100, -1); },
         18600},
        {Zero, [this] { return punches->AppendDeviceZeit(impulse(2, -1, at(10, 42, 0)), 100, -1); }, 25200},
    };
    for (const auto &c : cases) {
        zero = c.zeroTime;
        const TPunchOutcome o = c.store();
        ASSERT_EQ(o.result, TPunchResult::Stored);
        EXPECT_EQ(journal->Record(o.idNr).zeit, c.zeit);
    }
}

TEST_F(FinishPunchesTest, APunchStoredAsTimeBelongsToItsCardsOwner)
{
    TFinishRecord r = journal->Record(punches->StoreStempelAsZeit(punch(100, CardA, at(10, 30, 0)), false).idNr);
    EXPECT_EQ(r.siCnt, 193);
    EXPECT_EQ(r.fCode, FinishCode::Entered);
    EXPECT_EQ(r.startNr, 10);
    EXPECT_EQ(r.zeit, 18000);
    EXPECT_EQ(r.siZeit, 18000);
    EXPECT_EQ(teiln(1, "Ziel1"), 18000);
    r = journal->Record(punches->StoreStempelAsZeit(punch(31, CardB, at(10, 2, 0)), true).idNr);
    EXPECT_EQ(r.siCnt, 201);
    EXPECT_EQ(r.codeNr, 1);
    EXPECT_EQ(teiln(2, "Start1"), 1200);
    r = journal->Record(punches->StoreStempelAsZeit(punch(100, 777, at(10, 31, 0)), false).idNr);
    EXPECT_EQ(r.startNr, -1);
    EXPECT_EQ(r.fCode, FinishCode::Unchecked);
    EXPECT_EQ(r.siKartenNr, 777);
}

TEST_F(FinishPunchesTest, APunchWhoseAssignmentFailsIsKeptAndOnlyANoWriteFails)
{
    pcTime(18000);
    Database::open(db).exec("CREATE TRIGGER refuse BEFORE UPDATE ON Teiln BEGIN SELECT RAISE(ABORT, 'refused'); END",
                            "Teiln");
    // The runner cannot be written: the punch is kept with its card and time.
    TPunchOutcome o = punches->AssignStempel(punch(100, CardA, at(10, 30, 2)));
    EXPECT_EQ(o.result, TPunchResult::Kept);
    EXPECT_FALSE(o.error.isEmpty());
    TFinishRecord r = journal->Record(o.idNr);
    EXPECT_EQ(r.siKartenNr, CardA);
    EXPECT_EQ(r.siZeit, 18020);
    EXPECT_EQ(r.startNr, -1);
    EXPECT_EQ(all().first().startNr, -1); // the free time is as it was
    // A device time for a runner that cannot be written stays a free time.
    o = punches->AppendDeviceZeit(impulse(2, -1, at(10, 31, 0)), 100, 45);
    EXPECT_EQ(o.result, TPunchResult::Kept);
    r = journal->Record(o.idNr);
    EXPECT_EQ(r.zeit, 18600);
    EXPECT_EQ(r.startNr, -1);
    EXPECT_EQ(r.siCnt, 321);

    // Nothing can be written: the caller keeps the punch.
    Database::open(db).exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'full'); END",
                            "FinishLog");
    const int before = int(all().size());
    o = punches->AppendStempelZeit(punch(100, 1, at(10, 32, 0)), false, -1);
    EXPECT_EQ(o.result, TPunchResult::Failed);
    EXPECT_FALSE(o.beep);
    EXPECT_EQ(all().size(), before);
    // Once it can be written again, only the punch written then is there:
    // nothing of the refused writes is posted with it.
    Database::open(db).exec("DROP TRIGGER refuseLog", "FinishLog");
    EXPECT_EQ(punches->AppendStempelZeit(punch(100, 1, at(10, 33, 0)), false, -1).result, TPunchResult::Stored);
    EXPECT_EQ(all().size(), before + 1);
    EXPECT_EQ(all().last().zeit, 19800);
}

// A competition made before items kept a token, whose journal another
// workstation holds when this one first uses it: the token field cannot be
// added then. The next store adds it, and an item read back after a crash is
// found (by its token, or by its content when it was written without one)
// and not stored again.
TEST_F(FinishPunchesTest, ATokenFieldMissingAtFirstIsAddedLaterAndAReadBackItemIsStoredOnce)
{
    punches.reset();
    journal.reset();
    {
        Database &d = Database::open(db);
        TableDef old = d.tableDef("FinishLog");
        old.fields.removeIf([](const FieldDef &f) { return f.name == "Kennung"; });
        old.indexes.removeIf([](const IndexDef &i) { return i.fields.contains("Kennung"); });
        d.createTable(old, 0);
        if (d.hasTable("FinishKennung"))
            d.dropTable("FinishKennung");
    }
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QString(db + "/" + Database::fileName()).toUtf8().constData(), &other,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        LockWaitLimit limit(25);
        journal = std::make_unique<TFinishJournal>(db);
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    // The workstation held it: the field is still missing.
    ASSERT_EQ(Database::open(db).tableDef("FinishLog").findField("Kennung"), nullptr);
    punches = std::make_unique<TFinishPunches>(*journal, Zero);

    const auto count = [this](TWKZeit zeit) {
        int n = 0;
        for (const TFinishRecord &r : all())
            n += r.zeit == zeit;
        return n;
    };
    // Stored once the workstation let go, then read back after a crash.
    const TFinishRecord a = PCClockRecord(18000, 10, 100, QDateTime(QDate(2026, 12, 13), QTime(10, 30, 0, 120)));
    punches->SetToken(0x1234, false);
    const int stored = punches->StorePCZeit(a).idNr;
    punches->SetToken(0x1234, true);
    EXPECT_NE(Database::open(db).tableDef("FinishLog").findField("Kennung"), nullptr);
    EXPECT_EQ(punches->StorePCZeit(a).idNr, stored);
    EXPECT_EQ(count(18000), 1);
    // Written by a program that could keep no token, then read back.
    const TFinishRecord b = PCClockRecord(18100, -1, 100, QDateTime(QDate(2026, 12, 13), QTime(10, 30, 10, 340)));
    const int appended = journal->Append(b);
    punches->SetToken(0x5678, true);
    EXPECT_EQ(punches->StorePCZeit(b).idNr, appended);
    EXPECT_EQ(count(18100), 1);
    // Another press of the same tenth is another item.
    const TFinishRecord c = PCClockRecord(18100, -1, 100, QDateTime(QDate(2026, 12, 13), QTime(10, 30, 10, 390)));
    punches->SetToken(0x9abc, true);
    EXPECT_NE(punches->StorePCZeit(c).idNr, appended);
    EXPECT_EQ(count(18100), 2);
}

} // namespace
