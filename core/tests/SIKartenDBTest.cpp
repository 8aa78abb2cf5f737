/*
 * Tests for how SI card records are stored in the SITeiln table, copied from decoded cards and log
 * records, written together with TeilnZeit and Teiln, and checked against stored times by
 * CheckSITimes. CardTable opens SITeiln on top of the competition database that CompetitionFixture
 * prepares. CheckTimes then adds one course, one category, one runner and his stored punches.
 * ScriptedMessages captures and answers the dialogs, and valueOf and field read single columns
 * back for the checks. The last test runs CheckSITimes and a record-by-record version of the same
 * check on two copies of one database, then compares full table dumps.
 */
#include "core/PXWKZeiten.h"
#include "core/SITimeCheck.h"
#include "core/TeilnZeitSatz.h"
#include "core/ZielQuelle.h"
#include "core/tests/CompetitionFixture.h"
#include "core/SIControlCard.h"
#include "core/SIKartenDB.h"
#include "core/SIKartenTXT.h"
#include "platform/DbError.h"
#include "testing/TestSupport.h"
#include "testing/WriteRace.h"

#include <QFile>
#include <QTemporaryDir>


namespace {

constexpr TWKZeit N = WKZeitNone;
// One hour in the time unit the cards use, which is tenths of a second: a punch of 5000 after a
// zero time of 14 * H prints as 14:08:20.
constexpr TWKZeit H = 36000;
// Zero date for every card built here. The day fields (SITag, SIZielTag) count days from it, so 1
// means the following day.
const QDate kSunday(2026, 12, 13);

// Gives every test an open SITeiln table over the fixture database, plus a shortcut that reads one
// column of the row with IdNr id.
class CardTable : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        // Opened only after the base SetUp, because db must exist before a table can open on it.
        siTeiln = std::make_unique<Table>(db, "SITeiln");
        siTeiln->open();
    }
    void TearDown() override
    {
        // Released before the base TearDown, so the table is closed before the database it uses is
        // torn down.
        siTeiln.reset();
        CompetitionFixture::TearDown();
    }
    int field(int id, const QString &name) { return valueOf("SITeiln", "IdNr", id, name).toInt(); }

    std::unique_ptr<Table> siTeiln;
};

} // namespace

TEST_F(CardTable, Card5StoredAsChipClockAndLoadedBack)
{
    TDBSITeilnSatz card(7, SSMMSS, kSunday, 14 * H, false);
    card.CardNumber = 123456;
    card.StartPunch = {0, 0, 1000};
    for (int i = 0; i < 20; ++i)
        card.Punches.Add(quint16(31 + i), 5000 + i);
    ASSERT_TRUE(card.SaveToTable(*siTeiln));
    // The card is saved against the 12-hour chip clock: a zero time of 14:00 becomes 2:00, which
    // is 72000. The punch at 5000 is stored as 72000 + 5000 = 77000.
    EXPECT_EQ(field(7, "SIZeit1"), 77000);   // 14:00 lies at 2:00 on the 12-hour clock
    // A card type 5 record has no weekday, so the day column holds -1.
    EXPECT_EQ(field(7, "SITag1"), -1);
    EXPECT_EQ(field(7, "SIStart"), 73000);
    // SICnt counts how many times a card has been saved for this participant. The second save
    // below raises it to 2.
    EXPECT_EQ(field(7, "SICnt"), 1);

    // A second, shorter card for the same participant overwrites every punch.
    TDBSITeilnSatz second(7, SSMMSS, kSunday, 14 * H, false);
    second.CardNumber = 123456;
    for (int i = 0; i < 10; ++i)
        second.Punches.Add(quint16(61 + i), 6000 + i);
    ASSERT_TRUE(second.SaveToTable(*siTeiln));
    EXPECT_EQ(field(7, "SICnt"), 2);
    // The tenth punch of the second card has code 61 + 9 = 70. Slots 11 to 20, which the first
    // card had filled, are reset to -1 and N.
    EXPECT_EQ(field(7, "SIP10"), 70);
    EXPECT_EQ(field(7, "SIP11"), -1);
    EXPECT_EQ(field(7, "SIP20"), -1);
    EXPECT_EQ(field(7, "SIZeit20"), N);

    TDBSITeilnSatz back(7, SSMMSS, kSunday, 14 * H, false);
    ASSERT_TRUE(back.LoadFromTable(*siTeiln));
    EXPECT_EQ(back.CardNumber, 123456);
    EXPECT_EQ(back.StoreCount, 2);
    ASSERT_EQ(back.Punches.Count(), 10);
    EXPECT_EQ(back.Punches[0].Time, 6000);
    EXPECT_EQ(back.Punches[9].Code, 70);
    // The second card had no start punch, so after loading it none comes back, even though the
    // first card had one.
    EXPECT_EQ(back.StartPunch.Time, N);
    EXPECT_EQ(back.StartPunchTime(), N);

    // No row exists for RecNr 8. The failed load also clears CardNumber, so the record does not
    // keep the values of the earlier load.
    back.RecNr = 8;
    EXPECT_FALSE(back.LoadFromTable(*siTeiln));
    EXPECT_EQ(back.CardNumber, 0);
}

// A card type 6 with a zero time of 10:00. The punch with code 999 and no time is an unreadable
// slot.
TEST_F(CardTable, Card6UnreadableSlotsLeaveNoGap)
{
    TDBSITeilnSatz card(3, SSMMSS, kSunday, 10 * H, false);
    card.CardType = 6;
    card.CardNumber = 7000001;
    card.FinishPunch = {0, 0, 828000};
    card.Punches.Add(31, H);
    card.Punches.Add(999, N);
    card.Punches.Add(32, 828000);
    ASSERT_TRUE(card.SaveToTable(*siTeiln));
    // The unreadable slot is left out, so code 32 moves up to slot 2 and slot 3 stays empty.
    EXPECT_EQ(field(3, "SIP2"), 32);
    EXPECT_EQ(field(3, "SITag2"), 1);   // Monday
    // 10:00 + 828000 (23 hours) = 33:00, which is stored as day 1 at 9:00 on the clock.
    EXPECT_EQ(field(3, "SIZeit2"), 9 * H);
    EXPECT_EQ(field(3, "SIP3"), -1);
    EXPECT_EQ(field(3, "SIZielTag"), 1);

    TDBSITeilnSatz back(3, SSMMSS, kSunday, 10 * H, false);
    ASSERT_TRUE(back.LoadFromTable(*siTeiln));
    EXPECT_EQ(back.CardType, 6);
    ASSERT_EQ(back.Punches.Count(), 2);
    // On load the stored day and clock time turn back into times relative to the zero time: H and
    // 828000.
    EXPECT_EQ(back.Punches[0].Time, H);
    EXPECT_EQ(back.Punches[1].Time, 828000);
    EXPECT_EQ(back.FinishPunch.Time, 828000);
}

TEST_F(CardTable, CardAlreadyRead)
{
    add("SITeiln", {{"IdNr", 1}, {"SIKartenNr", 5555}, {"SICnt", 0}});
    add("SITeiln", {{"IdNr", 2}, {"SIKartenNr", 5556}, {"SICnt", 1}});
    // Rows added through add only become visible to the open cursor after refresh.
    siTeiln->refresh();
    // Row 1 has SICnt 0, so its card counts as not yet read. Row 2 has SICnt 1, so it counts as
    // read. IdNr 3 has no row at all.
    EXPECT_FALSE(SICardAlreadyRead(1, *siTeiln));
    EXPECT_TRUE(SICardAlreadyRead(2, *siTeiln));
    // A successful lookup leaves the cursor on the row that was found.
    EXPECT_EQ(siTeiln->fieldByName("IdNr").asInteger(), 2);
    EXPECT_FALSE(SICardAlreadyRead(3, *siTeiln));
}

// StoreReadCard writes SITeiln, TeilnZeit and Teiln (through the callback) as one unit. Each
// failing case must leave all three tables untouched.
TEST_F(CardTable, StoringACardWritesAllThreeTablesOrNone)
{
    add("Teiln", {{"IdNr", 4}, {"KatNr", 1}, {"Name", "Runner"}});
    Table teilnZeit(db, "TeilnZeit"), teiln(db, "Teiln");
    teilnZeit.open();
    teiln.open();
    ASSERT_TRUE(teiln.locate("IdNr", 4));
    TTeilnZeitSatz times(4);
    times.Extras.AddZeit(31, 1000);

    struct Case
    {
        const char *name;
        // Only RecNr 4 matches the Teiln row located above. RecNr 5 has no participant, and -1
        // marks a card that has no owner.
        qint32 cardOwner;   // RecNr of the card record
        bool fail;          // writing the participant fails
        bool stored;
    };
    const std::vector<Case> cases = {
        {"participant cannot be written", 4, true, false},
        {"card without owner", -1, false, false},
        {"card of another participant", 5, false, false},
        {"all stored", 4, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessages messages;
        TDBSITeilnSatz card(c.cardOwner, SSMMSS, kSunday, 10 * H, false);
        card.CardNumber = 4711;
        card.Punches.Add(31, 1000);
        // The callback edits the located Teiln row and can throw to make the last of the three
        // writes fail.
        const bool ok = StoreReadCard(card, times, *siTeiln, teilnZeit, teiln, [&](Table &t) {
            t.setValue("SIKartenNr1", 4711);
            t.setValue("Ziel1", 1000);
            if (c.fail)
                throw DatabaseError("Datenbank inkonsistent", "Teiln");
        });
        EXPECT_EQ(ok, c.stored);
        EXPECT_EQ(valueOf("SITeiln", "IdNr", 4, "SIKartenNr").isValid(), c.stored);
        EXPECT_FALSE(valueOf("SITeiln", "IdNr", 5, "SIKartenNr").isValid());
        EXPECT_EQ(valueOf("TeilnZeit", "TeilnIdNr", 4, "CodeNr1").isValid(), c.stored);
        // SIKartenNr1 is -1 unless the store went through, so the callback's own write is also
        // undone when the store fails.
        EXPECT_EQ(valueOf("Teiln", "IdNr", 4, "SIKartenNr1").toInt(), c.stored ? 4711 : -1);
        if (!c.stored)
            EXPECT_TRUE(messages.texts().contains("Die Stempel auf der SI-Karte wurden nicht gespeichert."));
        else
            EXPECT_TRUE(messages.texts().isEmpty());
    }
}

// A card with RecNr -1 is refused: the bare write throws, and the save returns false without
// adding a row. The two calls show two messages between them.
TEST_F(CardTable, CardWithoutOwnerIsNotStored)
{
    ScriptedMessages messages;
    TDBSITeilnSatz card(-1, SSMMSS, kSunday, 10 * H, false);
    card.CardNumber = 4711;
    EXPECT_THROW(card.WriteToTable(*siTeiln), DatabaseError);
    EXPECT_FALSE(card.SaveToTable(*siTeiln));
    EXPECT_EQ(siTeiln->recordCount(), 0);
    EXPECT_EQ(messages.texts().size(), 2);
}

// Collects start, finish and then each punch time in order, so that any shift of any time shows up
// as a difference between two vectors.
std::vector<TWKZeit> punchTimes(const TSITeilnSatz &r)
{
    std::vector<TWKZeit> v{r.StartPunch.Time, r.FinishPunch.Time};
    for (const TTeilnStempel &p : r.Punches)
        v.push_back(p.Time);
    return v;
}

// A store that failed is tried again with the same record: the times stored
// then are the card's, not shifted once more by the zero time.
TEST_F(CardTable, RetryAfterAFailedStoreKeepsTheTimes)
{
    add("Teiln", {{"IdNr", 4}, {"KatNr", 1}, {"Name", "Runner"}});
    Table teilnZeit(db, "TeilnZeit"), teiln(db, "Teiln");
    teilnZeit.open();
    teiln.open();
    ASSERT_TRUE(teiln.locate("IdNr", 4));
    TTeilnZeitSatz times(4);
    // Both card types, because type 6 keeps weekdays while type 5 uses the 12-hour clock.
    for (quint8 cardType : {quint8(5), quint8(6)}) {
        SCOPED_TRACE(int(cardType));
        TDBSITeilnSatz card(4, SSMMSS, kSunday, 10 * H, false);
        card.CardType = cardType;
        card.CardNumber = 4711;
        card.StartPunch = {0, -1, 600};
        card.FinishPunch = {0, -1, H};
        card.Punches.Add(31, 1000);
        const std::vector<TWKZeit> before = punchTimes(card);
        ScriptedMessages messages;
        bool fail = true;
        const auto setTeiln = [&](Table &) {
            if (fail)
                throw DatabaseError("Datenbank inkonsistent", "Teiln");
        };
        // The first attempt fails in the Teiln callback. The record passed in must come back with
        // the same times it had before.
        ASSERT_FALSE(StoreReadCard(card, times, *siTeiln, teilnZeit, teiln, setTeiln));
        EXPECT_EQ(punchTimes(card), before);
        fail = false;
        // The retry passes the same record to StoreReadCard. Loading the saved row back checks
        // that the stored times are the card's own.
        ASSERT_TRUE(StoreReadCard(card, times, *siTeiln, teilnZeit, teiln, setTeiln));
        EXPECT_EQ(punchTimes(card), before);
        TDBSITeilnSatz back(4, SSMMSS, kSunday, 10 * H, false);
        ASSERT_TRUE(back.LoadFromTable(*siTeiln));
        EXPECT_EQ(punchTimes(back), before);
    }
}

// A card first written to the card log, then taken over and stored: both
// saves leave the times alone, and the stored card is the card read.
TEST_F(CardTable, LogThenAssignKeepsTheTimes)
{
    for (quint8 cardType : {quint8(5), quint8(6)}) {
        SCOPED_TRACE(int(cardType));
        TTxtSITeilnSatz log(-1, SSMMSS, kSunday, 10 * H, false);
        log.CardType = cardType;
        log.CardNumber = 4711;
        log.StartPunch = {0, -1, 600};
        log.FinishPunch = {0, -1, H};
        log.Punches.Add(31, 1000);
        const std::vector<TWKZeit> before = punchTimes(log);
        QTemporaryDir dir;
        QFile file;
        // Opens a log file inside a temporary directory that is deleted when the loop iteration
        // ends.
        ASSERT_TRUE(OpenSILog(dir.filePath("silog.sid"), file));
        WriteSILogRecord(log, file);
        EXPECT_EQ(punchTimes(log), before);

        TDBSITeilnSatz card(9, SSMMSS, kSunday, 10 * H, false);
        // Copies the logged card into a record whose owner is 9. The owner is kept, and the times
        // are neither shifted nor changed.
        ASSERT_TRUE(card.AssignFromTxt(log));
        EXPECT_EQ(card.RecNr, 9);
        EXPECT_EQ(punchTimes(card), before);
        ASSERT_TRUE(card.SaveToTable(*siTeiln));
        TDBSITeilnSatz back(9, SSMMSS, kSunday, 10 * H, false);
        ASSERT_TRUE(back.LoadFromTable(*siTeiln));
        EXPECT_EQ(punchTimes(back), before);

        // Reads the log record back from the same open file. Its first punch is still 1000, so
        // writing the log stored the times as they were.
        TTxtSITeilnSatz reread(log.RecNr, SSMMSS, kSunday, 10 * H, false);
        ReadSILogRecord(reread, file);
        EXPECT_EQ(reread.Punches[0].Time, 1000);
    }
}

TEST(TDBSITeilnSatz, AssignFromTxtKeepsTheFullZeroTime)
{
    // The log is built with a 14:00 zero time and the 12-hour clock. The target record uses a
    // different format, date, zero time and clock on purpose, so that each of them must be
    // overwritten.
    TTxtSITeilnSatz log(-1, SSMMSS, kSunday, 14 * H, true);
    log.CardNumber = 99;
    log.StartNumber16 = 12;
    log.Punches.Add(31, 5000);
    TDBSITeilnSatz card(5, MMMSS, QDate(2020, 1, 1), 0, true);
    ASSERT_TRUE(card.AssignFromTxt(log));
    EXPECT_EQ(card.RecNr, 5);   // the owner stays
    EXPECT_EQ(card.ZeroTime, 14 * H);
    // The 12-hour zero time derives from the full zero time: 14:00 becomes 2:00.
    EXPECT_EQ(card.ZeroTime12, 2 * H);
    EXPECT_EQ(card.TimeFormat, SSMMSS);
    EXPECT_EQ(card.CardNumber, 99);
    EXPECT_EQ(card.StartNumber16, 12);
    ASSERT_EQ(card.Punches.Count(), 1);
    // 5000 tenths is 8:20, added to the full zero time of 14:00. Using ZeroTime12 would give
    // 2:08:20.
    EXPECT_EQ(card.PunchZeitText(0), "14:08:20");   // not 2:08:20
}

TEST(TSITeilnSatz, AssignCardFromDecodedCards)
{
    TControlCard card5;
    card5.CardType = 5;
    card5.CardNumber = 12345;
    card5.StartNumber = 70000;
    // PunchCount is 40, but only the 36 punches set below exist, and the assigned record ends up
    // with 36.
    card5.PunchCount = 40;   // one more than the punches, 36 at most
    card5.StartPunch = {0, 0, 10 * H};
    card5.FinishPunch = {0, 0, N};
    card5.CheckPunch = {0, 0, 9 * H};
    for (int k = 0; k < 36; ++k)
        card5.Punches[size_t(k)] = {quint16(31 + k), 0, 10 * H + 60 * k};
    TSITeilnSatz r(3, SSMMSS, kSunday, 10 * H, false);
    r.AssignCard(card5);
    EXPECT_EQ(r.RecNr, 3);   // the owner the caller chose stays
    EXPECT_EQ(r.CardNumber, 12345);
    // The card's start number is cut to its lowest 16 bits.
    EXPECT_EQ(r.StartNumber16, qint16(70000 & 0xFFFF));
    EXPECT_EQ(r.Surname, "N.N.");
    EXPECT_NE(r.ReadTime, 0.0);
    ASSERT_EQ(r.Punches.Count(), 36);
    // Times become relative to the 10:00 zero time: 10:00 + 60 gives 60, and 10:00 itself gives 0.
    EXPECT_EQ(r.Punches[1].Time, 60);
    EXPECT_EQ(r.StartPunch.Time, 0);
    // A card type 5 has no weekday, so 9:00 is read as 21:00, the next half-day after 10:00. That
    // is 11 hours after the zero time.
    EXPECT_EQ(r.CheckPunch.Time, 11 * H);   // 9:00 is after 10:00 on the next half-day
    EXPECT_EQ(r.FinishPunch.Time, N);

    TControlCard card6;
    card6.CardType = 6;
    card6.CardNumber = 7000123;
    card6.PunchCount = 2;
    card6.Surname = "Huber";
    card6.StartPunch = {0, 0, 10 * H + 600};
    card6.Punches[0] = {31, 1, 9 * H};
    card6.Punches[1] = {32, 0, 11 * H};
    // The same record is reused. Assigning card 6 replaces the earlier 36 punches with this card's
    // two.
    r.AssignCard(card6);
    EXPECT_EQ(r.CardType, 6);
    EXPECT_EQ(r.Surname, "Huber");
    EXPECT_EQ(r.StartPunch.Time, 600);
    EXPECT_EQ(r.StartPunch.Weekday, 0);
    ASSERT_EQ(r.Punches.Count(), 2);
    // Weekday 1 places 9:00 on the next day: 9:00 + 24:00 - 10:00 = 23 hours = 828000.
    EXPECT_EQ(r.Punches[0].Time, 828000);
    EXPECT_EQ(r.Punches[1].Time, H);
}

// Sets up runner 1 on course 1 (controls 31, 32, 100), starting at 0 with finish 900. His stored
// punches are 100, 200 and 900.
class CheckTimes : public CardTable
{
protected:
    void SetUp() override
    {
        CardTable::SetUp();
        addCourse(1, {{1, 31}, {1, 32}, {1, 100}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 1}, {"StartZ11", 0},
                    {"StartTyp1", 0}});
        add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"Name", "Runner"}, {"Start1", 0}, {"Ziel1", 900}, {"Zeit1", 900}});
        addPunches(1, {{31, 100}, {32, 200}, {100, 900}});
    }
    void storeCard(const std::vector<std::pair<int, TWKZeit>> &punches, int id = 1)
    {
        // With a zero time of 0, card times equal stored times directly, so a difference of 10 in
        // a punch is a difference of 10 in the stored time.
        TDBSITeilnSatz card(id, SSMMSS, kSunday, 0, false);
        card.CardNumber = 4711;
        for (auto [code, time] : punches)
            card.Punches.Add(quint16(code), time);
        ASSERT_TRUE(card.SaveToTable(*siTeiln));
    }
    TSICheckSettings settings(bool split, bool finish)
    {
        TSICheckSettings s;
        s.clockTime = false;
        s.zeroTime = 0;
        s.zeroDate = kSunday;
        s.readSplitTimes = split;
        s.readFinishTime = finish;
        return s;
    }
    // Reads the time of the pair-th entry (Zeit1, Zeit2, …) of the participant's TeilnZeit row.
    int stored(int pair, int id = 1)
    {
        return valueOf("TeilnZeit", "TeilnIdNr", id, QString("Zeit%1").arg(pair)).toInt();
    }
};

TEST_F(CheckTimes, NoStoredCardAsksNothing)
{
    ScriptedMessages messages;
    // Without any SITeiln row there is nothing to compare, so neither a dialog nor a progress
    // display appears.
    CheckSITimes(db, 1, settings(true, true));
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(messages.progress.isEmpty());
}

TEST_F(CheckTimes, DifferencesAreCorrectedAfterAsking)
{
    // Every card time is 10 later than the stored punches (100, 200, 900).
    storeCard({{31, 110}, {32, 210}, {100, 910}});
    struct Case
    {
        const char *name;
        bool split, finish;
        ModalResult answer;
        std::vector<int> times;
        int ziel;
    };
    // The cases run in order on the same database. After "No" nothing changes. After the
    // split-only case the finish still differs (910 against 900), so the third case asks again and
    // corrects the finish.
    const std::vector<Case> cases = {
        {"no keeps the stored times", true, true, ModalResult::No, {100, 200, 900}, 900},
        {"splits from the card, finish stored", true, false, ModalResult::Yes, {110, 210, 900}, 900},
        {"everything from the card", true, true, ModalResult::Yes, {110, 210, 910}, 910},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessages messages;
        messages.answer(c.answer);
        CheckSITimes(db, 1, settings(c.split, c.finish));
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].caption, "Einstellungen für SPORTident wurden geändert");
        EXPECT_EQ(messages.shown[0].text.toStdString(), "Einige Zwischenzeiten unterscheiden sich von den Zeitstempeln auf den "
                                          "Chips.\r\nSie werden jetzt korrigiert.");
        for (size_t i = 0; i < c.times.size(); ++i)
            EXPECT_EQ(stored(int(i) + 1), c.times[i]) << i;
        EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Ziel1").toInt(), c.ziel);
        // Start1 is 0, so the run time Zeit1 always equals the finish.
        EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Zeit1").toInt(), c.ziel);
    }
    // Now card and stored times agree: no question.
    ScriptedMessages messages;
    CheckSITimes(db, 1, settings(true, true));
    EXPECT_TRUE(messages.shown.isEmpty());
}

// A runner whose category has no course (a card kept on a reserve place) has
// no card version to compare when only the split or only the finish punches
// come from the card: the stored punches and the finish stay, and nobody is
// told of a difference that is none.
TEST_F(CheckTimes, RunnerWithoutCourseKeepsStoredPunches)
{
    // A category whose BahnNr1 is -1, so its runner has no course.
    add("Kat", {{"KatNr", 11000}, {"KatKurz", "Res"}, {"KatLang", "Reserve"}, {"BahnNr1", -1}, {"StartZ11", 0},
                {"StartTyp1", 0}});
    add("Teiln", {{"IdNr", 2}, {"KatNr", 11000}, {"Name", "Reserve"}, {"Start1", 0}, {"Ziel1", 800}, {"Zeit1", 800}});
    addPunches(2, {{31, 300}, {100, 800}});
    storeCard({{31, 300}, {100, 800}}, 2);
    // The two settings where only one of split or finish is taken from the card. In both, no
    // dialog may appear and no stored value may change.
    for (bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "finish from the card" : "splits from the card");
        ScriptedMessages messages;
        messages.answer(ModalResult::Yes);
        CheckSITimes(db, 1, settings(!finish, finish));
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_EQ(stored(1, 2), 300);
        EXPECT_EQ(stored(2, 2), 800);
        EXPECT_EQ(valueOf("Teiln", "IdNr", 2, "Ziel1").toInt(), 800);
        EXPECT_EQ(valueOf("Teiln", "IdNr", 2, "Zeit1").toInt(), 800);
    }
}

// Another workstation reads the card again (new finish punch, the punches and
// the finish stored from it) just before the correction takes its write
// lock: the correction does not put the card's old version back.
TEST_F(CheckTimes, CorrectionDoesNotPutBackACardReadAgainMeanwhile)
{
    storeCard({{31, 110}, {32, 210}, {100, 910}});
    // The SQL runs just before CheckSITimes takes its write lock. It leaves SITeiln, TeilnZeit and
    // Teiln in agreement on a finish of 950.
    WriteBeforeWriteLock other(db, "UPDATE SITeiln SET SIZeit3 = 950 WHERE IdNr = 1; "
                                   "UPDATE TeilnZeit SET Zeit1 = 110, Zeit2 = 210, Zeit3 = 950 WHERE TeilnIdNr = 1; "
                                   "UPDATE Teiln SET Ziel1 = 950, Zeit1 = 950 WHERE IdNr = 1");
    ASSERT_TRUE(other.opened());
    ScriptedMessages messages;
    messages.answer(ModalResult::Yes);
    CheckSITimes(db, 1, settings(true, true));
    // Confirms the competing write really ran, so the checks below test the race and not a run
    // without it.
    ASSERT_TRUE(other.written());
    EXPECT_EQ(field(1, "SIZeit3"), 950);
    EXPECT_EQ(stored(3), 950);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Ziel1").toInt(), 950);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 1, "Zeit1").toInt(), 950);
}

namespace {

// Compares start, finish and the code and time of each control and extra, in order. Two records
// that hold the same entries in a different order count as different.
bool sameTimes(const TTeilnZeitSatz &a, const TTeilnZeitSatz &b)
{
    auto controls = [](const TTeilnZeitSatz &r) {
        std::vector<std::pair<int, int>> v;
        for (const TBahnZeit &c : r.Controls)
            v.emplace_back(c.CodeNr, c.Zeit);
        return v;
    };
    auto extras = [](const TTeilnZeitSatz &r) {
        std::vector<std::pair<int, int>> v;
        for (const TTeilnZeit &e : r.Extras)
            v.emplace_back(e.CodeNr, e.Zeit);
        return v;
    };
    return a.Start == b.Start && a.Finish == b.Finish && controls(a) == controls(b) && extras(a) == extras(b);
}

// The time check participant by participant through table cursors, as the
// finish windows load one runner's times: the check over whole tables must
// come to the same records. Corrects without asking.
void checkByRecord(const QString &db, const TSICheckSettings &settings)
{
    // A single card record is reused for every participant, with RecNr switched before each load.
    TDBSITeilnSatz card(-1, 0, settings.zeroDate, settings.zeroTime, settings.clockTime, settings.card);
    TTeilnZeitSatz fromCard, stored;
    Table teiln(db, "Teiln"), teilnZeit(db, "TeilnZeit"), kat(db, "Kat"), bahnen(db, "Bahnen"),
        bahnTeil(db, "BahnTeil"), bahnPosten(db, "BahnPosten"), siTeiln(db, "SITeiln");
    // Walks participants in KatNr order and looks up course parts and controls by their keys.
    teiln.setIndexName("KatNr");
    bahnTeil.setIndexName("TbNr");
    bahnPosten.setIndexName("PNr");
    for (Table *t : {&teiln, &teilnZeit, &kat, &bahnen, &bahnTeil, &bahnPosten, &siTeiln})
        t->open();
    // All edits of the walk go into one transaction, which is committed after the last
    // participant.
    Transaction tx(teiln);
    for (teiln.first(); !teiln.eof(); teiln.next()) {
        const int id = teiln.fieldByName("IdNr").asInteger();
        card.RecNr = id;
        if (!card.LoadFromTable(siTeiln))
            continue;
        // courseNr stays -1 when the category is missing or names a course that has no Bahnen row.
        int courseNr = -1;
        if (kat.locate("KatNr", teiln.fieldByName("KatNr").asInteger())) {
            const int bahnNr = kat.fieldByName("BahnNr1").asInteger();
            if (bahnen.locate("BahnNr", bahnNr))
                courseNr = bahnNr;
        }
        bool mass;
        TWKZeit start = GetStartTime(teiln, bahnen, mass, 1, kat);
        // A start punch replaces the start only when start times are read from the card, the
        // runner has no mass start, and the card holds a start punch.
        if (settings.readStartTime && !mass && card.StartPunchTime() < WKZeitNone)
            start = card.StartPunchTime();
        card.SetStartFinish(start, WKZeitNone);
        // Participants for whom no card version of the times can be built are skipped.
        if (!fromCard.LoadWithCardUsing(id, card, teilnZeit, bahnPosten, bahnTeil, bahnen, courseNr,
                                        settings.readSplitTimes, settings.readFinishTime))
            continue;
        fromCard.SetStartFinish(start, WKZeitNone);
        stored.Load(id, teilnZeit, bahnPosten, bahnTeil, bahnen, courseNr);
        stored.SetStartFinish(start, WKZeitNone);
        // Nothing is written when card and stored times already agree.
        if (sameTimes(fromCard, stored))
            continue;
        fromCard.Save(teilnZeit);
        const Field &ziel = teiln.fieldByName("Ziel1"), &quelle = teiln.fieldByName("ZielQuelle1");
        // Decides which finish and source to keep from the card version and the current Ziel1 and
        // ZielQuelle1. A null column counts as no finish, or as an unknown source.
        const ZielQuelle::Kept kept = ZielQuelle::FinishOfPunches(
            fromCard, ziel.isNull() ? std::nullopt : std::optional<TWKZeit>(ziel.asInteger()),
            quelle.isNull() ? ZielQuelle::Unbekannt : quelle.asInteger());
        teiln.edit();
        if (!mass && settings.readStartTime && start < WKZeitNone)
            teiln.setValue("Start1", fromCard.Start);
        teiln.setValue("Ziel1", kept.finish);
        teiln.setValue("ZielQuelle1", kept.source);
        // The run time is the kept finish minus the start that was used above.
        teiln.setValue("Zeit1", SubWKZeit(kept.finish, start));
        teiln.post();
    }
    tx.commit();
}

// Every record of a table as one text, by the table's key field.
std::map<int, std::string> dump(const QString &db, const QString &table, const QString &key)
{
    // Each row becomes its field values joined with spaces, with null written as "null". If two
    // rows share a key, the later one wins.
    std::map<int, std::string> rows;
    Table t(db, table);
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        QStringList values;
        for (int i = 0; i < t.fieldCount(); ++i)
            values << (t.field(i).isNull() ? QString("null") : t.field(i).asString());
        rows[t.fieldByName(key).asInteger()] = values.join(' ').toStdString();
    }
    return rows;
}

} // namespace

// A competition with every way a runner's start, course and card can come
// together; the check over whole tables and the one record by record must
// leave the same participants and punches behind, whichever settings apply.
TEST_F(CheckTimes, WholeTableCheckAgreesWithTheCheckRecordByRecord)
{
    // Course 2 visits 31 twice over two parts and starts everybody at 500;
    // course 3 has no controls; category 3 starts everybody at 300 on course 1;
    // category 4 has no course, category 6 names a course that does not exist.
    addCourse(2, {{1, 31}, {1, 32}, {2, 31}, {2, 100}}, 500, 0);
    add("Bahnen", {{"BahnNr", 3}, {"Bez", "Leer"}, {"StartZ11", N}, {"StartTyp1", 1}});
    // Each entry gives category, course, StartZ11 and StartTyp1. Course -1 means no course, and
    // course 99 does not exist.
    const std::vector<std::tuple<int, int, TWKZeit, int>> kats = {
        {2, 2, N, 1}, {3, 1, 300, 0}, {4, -1, N, 1}, {5, 3, N, 1}, {6, 99, N, 1}};
    for (const auto &[katNr, bahnNr, startZ1, startTyp] : kats)
        add("Kat", {{"KatNr", katNr}, {"KatKurz", QString("K%1").arg(katNr)}, {"KatLang", QString("Kat %1").arg(katNr)},
                    {"BahnNr1", bahnNr}, {"StartZ11", startZ1}, {"StartTyp1", startTyp}});
    // Control codes per category. Category 77 has no Kat row, so its runners belong to a missing
    // category.
    const std::map<int, std::vector<int>> codes = {{1, {31, 32, 100}}, {2, {31, 32, 31, 100}}, {3, {31, 100}},
                                                   {4, {31, 100}},     {5, {31, 100}},         {6, {31, 100}},
                                                   {77, {31, 100}}};
    // Variants of a runner: 0 card as stored, 1 other split times, 2 other
    // finish punch, 3 an extra punch on the card, 4 nothing stored but the
    // card, 5 no card, 6 a start punch on the card, 7 a missing control.
    for (const auto &[katNr, course] : codes) {
        for (int v = 0; v <= 7; ++v) {
            // Example: category 2, variant 3 gives participant 23.
            const int id = katNr * 10 + v;
            if (id == 1)
                continue;   // the fixture's runner
            // Start1 grows by 50 per variant and Zeit1 shrinks by the same amount, so every
            // participant has Ziel1 900.
            add("Teiln", {{"IdNr", id}, {"KatNr", katNr}, {"Name", QString("Runner %1").arg(id)}, {"Start1", 50 * v},
                          {"Ziel1", 900}, {"Zeit1", 900 - 50 * v}});
            std::vector<std::pair<int, TWKZeit>> punches;
            for (size_t i = 0; i < course.size(); ++i)
                punches.emplace_back(course[i], TWKZeit(1000 + 100 * int(i)));
            // Punches are stored before the card-only changes below, so variants 1, 2, 3 and 7
            // differ only on the card.
            if (v != 4)
                addPunches(id, punches);
            if (v == 1)
                punches.front().second += 7;
            if (v == 2)
                punches.back().second += 11;
            if (v == 3)
                punches.insert(punches.begin() + 1, {45, 1050});
            if (v == 7)
                punches.erase(punches.begin());
            // Variant 5 has stored punches but no card.
            if (v == 5)
                continue;
            TDBSITeilnSatz card(id, SSMMSS, kSunday, 0, false);
            card.CardNumber = 5000 + id;
            if (v == 6)
                card.StartPunch = {0, 0, 40};
            for (auto [code, time] : punches)
                card.Punches.Add(quint16(code), time);
            ASSERT_TRUE(card.SaveToTable(*siTeiln));
        }
    }
    // A card whose owner is gone.
    storeCard({{31, 100}}, 999);
    // The fixture's table and its hold on db are released before db is copied for each setting.
    siTeiln.reset();
    Database::release(db);

    // Bit 1 takes split times from the card, bit 2 the finish, and bit 4 the start. All eight
    // combinations are run.
    for (int flags = 0; flags < 8; ++flags) {
        TSICheckSettings s = settings(flags & 1, flags & 2);
        s.readStartTime = flags & 4;
        SCOPED_TRACE(QString("split %1 finish %2 start %3").arg(flags & 1).arg(flags & 2).arg(flags & 4).toStdString());
        QTemporaryDir byRecord, wholeTable;
        // Both copies come from the same unchanged db, so each check starts from identical data
        // and db itself stays as the reference.
        Database::open(db).backupTo(byRecord.path());
        Database::open(db).backupTo(wholeTable.path());
        checkByRecord(byRecord.path(), s);
        // With neither split nor finish punches from the card the stored punches count.
        const bool fromCard = s.readSplitTimes || s.readFinishTime;
        {
            ScriptedMessages messages;
            messages.answer(ModalResult::Yes);
            CheckSITimes(wholeTable.path(), 1, s);
            EXPECT_EQ(messages.shown.size(), fromCard ? 1 : 0);
        }
        EXPECT_EQ(dump(wholeTable.path(), "Teiln", "IdNr"), dump(byRecord.path(), "Teiln", "IdNr"));
        EXPECT_EQ(dump(wholeTable.path(), "TeilnZeit", "TeilnIdNr"), dump(byRecord.path(), "TeilnZeit", "TeilnIdNr"));
        // The stored times differ from the original exactly when card punches are used.
        EXPECT_EQ(dump(wholeTable.path(), "TeilnZeit", "TeilnIdNr") != dump(db, "TeilnZeit", "TeilnIdNr"), fromCard);
        Database::release(byRecord.path());
        Database::release(wholeTable.path());
    }
}
