// The finish journal on a competition file on disk: the check of a stored
// time, the participant's times it writes, and a time moved from one runner
// to another by changing its start number.
#include "core/tests/CompetitionFixture.h"
#include "finish/FinishJournal.h"
#include "finish/tests/headless/EngineCompetition.h"

#include "core/ZielQuelle.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "testing/TableRows.h"
#include "testing/HeldWrite.h"
#include "testing/TestServer.h"
#include "testing/WriteRace.h"

#include <functional>

namespace {

constexpr TWKZeit N = WKZeitNone;

class FinishJournalTest : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        addCourse(1, {{1, 31}, {1, 32}, {1, 100}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "M"}, {"BahnNr1", 1}, {"StartTyp1", 0}, {"StartZ11", 3000}});
        add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 10}, {"Start1", 600}, {"SIKartenNr1", 123456}});
        add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"StartNr", 20}, {"Start1", 1200}});
        add("Teiln", {{"IdNr", 3}, {"KatNr", 2}, {"StartNr", 30}, {"Start1", 3000}});
        journal = std::make_unique<TFinishJournal>(db);
    }
    void TearDown() override
    {
        journal.reset();
        CompetitionFixture::TearDown();
    }
    int teiln(int id, const char *field) { return valueOf("Teiln", "IdNr", id, field).toInt(); }
    // The participant's stored punches as code/time pairs.
    QList<std::pair<int, int>> punches(int id)
    {
        QList<std::pair<int, int>> list;
        for (int i = 1; i <= 50; ++i) {
            const int code = valueOf("TeilnZeit", "TeilnIdNr", id, QString("CodeNr%1").arg(i)).toInt();
            if (code < 0 || valueOf("TeilnZeit", "TeilnIdNr", id, "TeilnIdNr").isNull())
                break;
            list.append({code, valueOf("TeilnZeit", "TeilnIdNr", id, QString("Zeit%1").arg(i)).toInt()});
        }
        return list;
    }
    TFinishRecord space(TWKZeit time, int startNr, int codeNr)
    {
        return journal->Store(PCClockRecord(time, startNr, codeNr, QDateTime(QDate(2026, 12, 13), QTime(10, 30, 5))));
    }

    std::unique_ptr<TFinishJournal> journal;
};

TEST_F(FinishJournalTest, ATimeGoesToItsRunnerAndMovesWithTheStartNumber)
{
    const TFinishRecord r = space(18000, 10, 100);
    EXPECT_EQ(r.siCnt, 100);
    EXPECT_EQ(r.fCode, FinishCode::Entered);
    EXPECT_EQ(r.siKartenNr, 123456);
    EXPECT_EQ(r.bahnNr, 1);
    EXPECT_EQ(r.tbNr, 1);
    EXPECT_EQ(r.pNr, 3);
    EXPECT_EQ(journal->Record(r.idNr), r);
    EXPECT_EQ(punches(1), (QList<std::pair<int, int>>{{100, 18000}}));
    EXPECT_EQ(teiln(1, "Ziel1"), 18000);
    EXPECT_EQ(teiln(1, "Zeit1"), 17400);

    // Moving the time is changing its start number.
    const TFinishRecord moved = journal->Reassign(r.idNr, 20, 100);
    EXPECT_EQ(moved.fCode, FinishCode::Entered);
    EXPECT_EQ(moved.siKartenNr, -1);
    EXPECT_EQ(teiln(2, "Ziel1"), 18000);
    EXPECT_EQ(teiln(2, "Zeit1"), 16800);
    EXPECT_EQ(teiln(1, "Ziel1"), N);
    EXPECT_EQ(teiln(1, "Zeit1"), N);
    EXPECT_TRUE(punches(1).isEmpty());

    // A second time at the finish of B stays an extra punch; B keeps its finish.
    EXPECT_EQ(space(18100, 20, 100).fCode, FinishCode::ControlTaken);
    EXPECT_EQ(teiln(2, "Ziel1"), 18000);
    EXPECT_TRUE(punches(2).contains(std::pair{100, 18100}));
    // The same time again takes its own place.
    EXPECT_EQ(space(18000, 20, 100).fCode, FinishCode::Entered);
}

// A second time at a control the runner has a time at is kept as an extra
// punch (53). Once his first time is taken off him (cancelled, moved to
// another runner), the second takes the freed control: its row says so and
// no longer claims the control has another time.
TEST_F(FinishJournalTest, ASecondTimeThatTakesTheFreedControlLosesItsMark)
{
    const struct
    {
        const char *name;
        std::function<void(int first)> takeOff;
    } cases[] = {
        {"cancelled", [this](int first) { ASSERT_TRUE(journal->CancelAssignment(first)); }},
        {"moved to another runner", [this](int first) { journal->Reassign(first, 20, 100); }},
    };
    TWKZeit at = 18000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TFinishRecord first = space(at, 10, 100);
        ASSERT_EQ(first.fCode, FinishCode::Entered);
        const TFinishRecord second = space(at + 100, 10, 100);
        ASSERT_EQ(second.fCode, FinishCode::ControlTaken);
        c.takeOff(first.idNr);
        EXPECT_EQ(teiln(1, "Ziel1"), at + 100);
        const TFinishRecord now = journal->Record(second.idNr);
        EXPECT_EQ(now.fCode, FinishCode::Entered);
        EXPECT_EQ(now.bahnNr, 1);
        EXPECT_EQ(now.tbNr, 1);
        EXPECT_EQ(now.pNr, 3);
        // Ready for the next case: the runner's times go again.
        ASSERT_TRUE(journal->CancelAssignment(second.idNr));
        at += 1000;
    }
}

TEST_F(FinishJournalTest, EachRecordIsCheckedAgainstRunnerCourseAndStart)
{
    const struct
    {
        TWKZeit time;
        int startNr, codeNr;
        int siCnt, fCode;
    } cases[] = {
        {5000, 20, 77, 100, FinishCode::CodeNotInCourse},
        {5000, 99, 100, 100, FinishCode::UnknownStartNr},
        {1000, 20, 100, 100, FinishCode::BeforeStart},
        {1200, 20, 100, 100, FinishCode::BeforeStart}, // the start time itself
        {5000, -1, -1, 4, FinishCode::Unchecked},
        {5000, -1, 100, 68, FinishCode::Unchecked},
        {5000, 20, -1, 36, FinishCode::NoCode},
        {700, 10, 1, 108, FinishCode::Entered},     // a start record
        {3100, 30, 1, 108, FinishCode::MassStart},
    };
    QList<int> ids;
    for (const auto &c : cases) {
        const TFinishRecord r = space(c.time, c.startNr, c.codeNr);
        ids << r.idNr;
        EXPECT_EQ(r.siCnt, c.siCnt) << c.time << " " << c.startNr << " " << c.codeNr;
        EXPECT_EQ(r.fCode, c.fCode) << c.time << " " << c.startNr << " " << c.codeNr;
        EXPECT_EQ(r.isStart() ? FinishRowColour(r.fCode, r.siCnt) != TFinishRowColour::Normal : true, true);
    }
    // The start record set A's start; the mass start's runner keeps its own.
    EXPECT_EQ(teiln(1, "Start1"), 700);
    EXPECT_EQ(teiln(3, "Start1"), 3000);
    // A code not in the course is kept as an extra punch, and the finish still
    // comes from the course's last control.
    EXPECT_TRUE(punches(2).contains(std::pair{77, 5000}));
    EXPECT_EQ(teiln(2, "Ziel1"), N);
    // Stored again unchanged, it is still the one extra punch.
    EXPECT_EQ(journal->Store(journal->Record(ids.first())).fCode, FinishCode::CodeNotInCourse);
    EXPECT_EQ(punches(2).count(std::pair{77, 5000}), 1);
    // Nobody without a start number got a time.
    EXPECT_EQ(teiln(1, "Ziel1"), N);

    // A start record whose code is changed is an ordinary timing point (here
    // at the very start it set).
    const int id = space(900, 10, 1).idNr;
    EXPECT_EQ(teiln(1, "Start1"), 900);
    const TFinishRecord r = journal->Reassign(id, 10, 32);
    EXPECT_FALSE(r.isStart());
    EXPECT_EQ(r.siCnt, 100);
    EXPECT_EQ(r.fCode, FinishCode::BeforeStart);
}

// A start record sets the run time that goes with it, and a time that was
// somebody's finish stops being it once it is a start record.
TEST_F(FinishJournalTest, StartRecordsKeepStartFinishAndRunTimeTogether)
{
    const struct
    {
        const char *name;
        std::function<void()> steps;
        // Start1, Ziel1, Zeit1 of runners 10 and 20 afterwards.
        TWKZeit start10, finish10, run10, start20, finish20, run20;
    } cases[] = {
        {"a start record after the finish", [this] {
             space(18000, 10, 100);
             space(1200, 10, 1);
         }, 1200, 18000, 16800, 1200, N, N},
        {"a start record before any finish", [this] { space(1200, 10, 1); }, 1200, N, N, 1200, N, N},
        {"the finish turned into the runner's start", [this] {
             const int id = space(18000, 10, 100).idNr;
             journal->Reassign(id, 10, 1);
         }, 18000, N, N, 1200, N, N},
        {"the finish turned into another runner's start", [this] {
             const int id = space(18000, 10, 100).idNr;
             journal->Reassign(id, 20, 1);
         }, 600, N, N, 18000, N, N},
        {"the finish given to another runner as his finish", [this] {
             const int id = space(18000, 10, 100).idNr;
             journal->Reassign(id, 20, 100);
         }, 600, N, N, 1200, 18000, 16800},
        {"a later start for a runner with a finish", [this] {
             space(18000, 20, 100);
             space(2400, 20, 1);
         }, 600, N, N, 2400, 18000, 15600},
        // Stored again unchanged (the number typed again, or only the save),
        // the second time stays the one extra punch it was: cancelled, both
        // leave nothing behind.
        {"a second time stored again unchanged, then both cancelled", [this] {
             const int first = space(18000, 10, 100).idNr;
             const int second = space(18600, 10, 100).idNr;
             for (int i = 0; i < 2; ++i)
                 EXPECT_EQ(journal->Store(journal->Record(second)).fCode, FinishCode::ControlTaken);
             EXPECT_EQ(journal->Store(journal->Record(first)).fCode, FinishCode::Entered);
             EXPECT_EQ(punches(1), (QList<std::pair<int, int>>{{100, 18000}, {100, 18600}}));
             journal->CancelAssignment(second);
             journal->CancelAssignment(first);
         }, 600, N, N, 1200, N, N},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the runners as the fixture made them.
        Database::open(db).exec("DELETE FROM FinishLog", "FinishLog");
        Database::open(db).exec("DELETE FROM TeilnZeit", "TeilnZeit");
        Database::open(db).exec("UPDATE Teiln SET Start1 = IdNr * 600, Ziel1 = 36000001, Zeit1 = 36000001 "
                                "WHERE IdNr IN (1, 2)",
                                "Teiln");
        journal->Refresh();
        c.steps();
        EXPECT_EQ(teiln(1, "Start1"), c.start10);
        EXPECT_EQ(teiln(1, "Ziel1"), c.finish10);
        EXPECT_EQ(teiln(1, "Zeit1"), c.run10);
        EXPECT_EQ(teiln(2, "Start1"), c.start20);
        EXPECT_EQ(teiln(2, "Ziel1"), c.finish20);
        EXPECT_EQ(teiln(2, "Zeit1"), c.run20);
        // A start record leaves no punch behind: only finishes are punches.
        for (int id : {1, 2})
            for (const auto &[code, time] : punches(id))
                EXPECT_EQ(time, teiln(id, "Ziel1")) << "runner " << id << " code " << code;
    }
}

// A finish the punches gave goes when they give none; one set another way
// (of unknown source: stored before the source was kept) stays, as the
// recalculation of the times keeps it.
TEST_F(FinishJournalTest, AnIntermediateTimeLeavesNoFinishWhereTheLastControlHasNone)
{
    add("Teiln", {{"IdNr", 4}, {"KatNr", 1}, {"StartNr", 40}, {"Start1", 600}, {"Ziel1", 9000},
                  {"ZielQuelle1", ZielQuelle::Stempel}});
    add("Teiln", {{"IdNr", 5}, {"KatNr", 1}, {"StartNr", 50}, {"Start1", 600}, {"Ziel1", 9000},
                  {"ZielQuelle1", ZielQuelle::Unbekannt}});
    EXPECT_EQ(space(5000, 40, 32).fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(4, "Ziel1"), N);
    EXPECT_EQ(space(5000, 50, 32).fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(5, "Ziel1"), 9000);
    EXPECT_EQ(teiln(5, "ZielQuelle1"), ZielQuelle::Unbekannt);
}

TEST_F(FinishJournalTest, AFailedWriteLeavesJournalAndRunnersAsTheyWere)
{
    space(18000, 10, 100);
    Database::open(db).exec("CREATE TRIGGER refuse BEFORE UPDATE ON Teiln BEGIN SELECT RAISE(ABORT, 'refused'); END",
                            "Teiln");
    Table log(db, "FinishLog");
    log.open();
    const int before = log.recordCount();
    const int id = journal->Record(1).idNr;
    EXPECT_ANY_THROW(journal->Reassign(id, 20, 100));
    EXPECT_ANY_THROW(space(19000, 20, 100));
    log.refresh();
    EXPECT_EQ(log.recordCount(), before);
    EXPECT_EQ(journal->Record(id).startNr, 10);
    EXPECT_EQ(punches(1), (QList<std::pair<int, int>>{{100, 18000}}));
    EXPECT_TRUE(punches(2).isEmpty());
    EXPECT_EQ(teiln(1, "Ziel1"), 18000);
}

// Up and Down move a runner from one time to a neighbouring one: both
// records and both runners change in one write, or nothing does.
TEST_F(FinishJournalTest, MovingARunnerToAnotherTimeIsOneWrite)
{
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 30, 5));
    const int early = journal->Append(PCClockRecord(17000, -1, 100, now));
    const TFinishRecord late = space(18000, 10, 100);
    const TFinishRecord b = space(19000, 20, 100);
    ASSERT_EQ(teiln(1, "Ziel1"), 18000);

    // Refused: the source has nobody, the target already has somebody, or
    // the target has no time (the waiting punch of a card nobody owns).
    TFinishRecord unknownCard;
    unknownCard.siCnt = 0;
    unknownCard.codeNr = 100;
    unknownCard.siKartenNr = 999999;
    unknownCard.siZeit = 17990;
    unknownCard.idNr = journal->Append(unknownCard);
    EXPECT_FALSE(journal->MoveAssignment(early, late.idNr));
    EXPECT_FALSE(journal->MoveAssignment(late.idNr, b.idNr));
    EXPECT_FALSE(journal->MoveAssignment(late.idNr, unknownCard.idNr));
    EXPECT_EQ(journal->Record(b.idNr), b);
    EXPECT_EQ(journal->Record(late.idNr), late);
    EXPECT_EQ(journal->Record(unknownCard.idNr).startNr, -1);
    EXPECT_EQ(teiln(1, "Ziel1"), 18000);
    ASSERT_TRUE(journal->Delete(unknownCard.idNr));

    ASSERT_TRUE(journal->MoveAssignment(late.idNr, early));
    const TFinishRecord freed = journal->Record(late.idNr);
    EXPECT_EQ(freed.startNr, -1);
    EXPECT_EQ(freed.siKartenNr, -1);
    EXPECT_EQ(freed.fCode, FinishCode::Unchecked);
    EXPECT_EQ(freed.siCnt, 100 | FinishSource::Moved);
    const TFinishRecord taken = journal->Record(early);
    EXPECT_EQ(taken.startNr, 10);
    EXPECT_EQ(taken.fCode, FinishCode::Entered);
    EXPECT_EQ(taken.siKartenNr, 123456);
    EXPECT_TRUE(taken.siCnt & FinishSource::Moved);
    EXPECT_EQ(punches(1), (QList<std::pair<int, int>>{{100, 17000}}));
    EXPECT_EQ(teiln(1, "Ziel1"), 17000);
    EXPECT_EQ(teiln(1, "Zeit1"), 16400);

    // A card punch still waiting for its time hands runner, card and punch
    // time to the time and goes.
    add("Teiln", {{"IdNr", 5}, {"KatNr", 1}, {"StartNr", 50}, {"Start1", 600}, {"SIKartenNr1", 555}});
    TFinishRecord punch;
    punch.siCnt = 0;
    punch.startNr = 50;
    punch.codeNr = 100;
    punch.siKartenNr = 555;
    punch.siZeit = 17950;
    const int punchId = journal->Append(punch);
    ASSERT_TRUE(journal->MoveAssignment(punchId, late.idNr));
    EXPECT_EQ(journal->Record(punchId).idNr, -1);
    const TFinishRecord filled = journal->Record(late.idNr);
    EXPECT_EQ(filled.startNr, 50);
    EXPECT_EQ(filled.siKartenNr, 555);
    EXPECT_EQ(filled.siZeit, 17950);
    EXPECT_EQ(teiln(5, "Ziel1"), 18000);

    // A refused runner's write leaves both records and both runners as they were.
    Database::open(db).exec("CREATE TRIGGER refuse BEFORE UPDATE ON Teiln BEGIN SELECT RAISE(ABORT, 'refused'); END",
                            "Teiln");
    const int spare = journal->Append(PCClockRecord(17500, -1, 100, now));
    EXPECT_ANY_THROW(journal->MoveAssignment(early, spare));
    EXPECT_EQ(journal->Record(early), taken);
    EXPECT_EQ(journal->Record(spare).startNr, -1);
    EXPECT_EQ(punches(1), (QList<std::pair<int, int>>{{100, 17000}}));
}

// A time kept without its runner (his side refused the write) still shows
// his number; his later punch is moved onto it and takes it, and the later
// time is free again.
TEST_F(FinishJournalTest, ARunnersLaterTimeMovesOntoHisKeptTime)
{
    TFinishRecord kept = PCClockRecord(18500, 20, 100, QDateTime(QDate(2026, 12, 13), QTime(10, 30, 5)));
    kept.fCode = FinishCode::NotAssigned;
    kept.idNr = journal->Append(kept);
    const TFinishRecord later = space(19000, 20, 100);
    ASSERT_EQ(teiln(2, "Ziel1"), 19000);

    ASSERT_TRUE(journal->MoveAssignment(later.idNr, kept.idNr));
    const TFinishRecord taken = journal->Record(kept.idNr);
    EXPECT_EQ(taken.startNr, 20);
    EXPECT_EQ(taken.fCode, FinishCode::Entered);
    EXPECT_EQ(journal->Record(later.idNr).startNr, -1);
    EXPECT_EQ(teiln(2, "Ziel1"), 18500);
    EXPECT_EQ(punches(2), (QList<std::pair<int, int>>{{100, 18500}}));
}

TEST_F(FinishJournalTest, OnlyAnAssignedTimeIsCancelledAndOnlyAFreeOneDeleted)
{
    const TFinishRecord r = space(18000, 10, 100);
    EXPECT_FALSE(journal->Delete(r.idNr));
    EXPECT_EQ(journal->Record(r.idNr), r);

    ASSERT_TRUE(journal->CancelAssignment(r.idNr));
    const TFinishRecord cancelled = journal->Record(r.idNr);
    EXPECT_EQ(cancelled.startNr, -1);
    EXPECT_EQ(cancelled.fCode, FinishCode::Unchecked);
    EXPECT_TRUE(cancelled.siCnt & FinishSource::Moved);
    EXPECT_EQ(teiln(1, "Ziel1"), N);
    EXPECT_TRUE(punches(1).isEmpty());
    EXPECT_FALSE(journal->CancelAssignment(r.idNr)); // nobody to take it from

    TFinishRecord punch; // a card punch without a time has no time to cancel
    punch.startNr = 10;
    punch.codeNr = 100;
    const int punchId = journal->Append(punch);
    EXPECT_FALSE(journal->CancelAssignment(punchId));
    EXPECT_TRUE(journal->Delete(punchId));
    EXPECT_TRUE(journal->Delete(r.idNr));
    EXPECT_EQ(journal->Record(r.idNr).idNr, -1);
}

// A competition whose journal table carries no field defaults of its own
// (tables made without them) still gets the journal's defaults in the fields
// a record leaves open: on every path that makes a record, and whatever else
// ran in the process before (this test alone in a fresh process as well).
TEST_F(FinishJournalTest, NewRecordsGetTheJournalsDefaultsWithoutTableDefaults)
{
    journal.reset();
    {
        Database &d = Database::open(db);
        TableDef bare = d.tableDef("FinishLog");
        for (FieldDef &f : bare.fields)
            f.defaultValue = QVariant();
        d.createTable(bare, 0);
    }
    journal = std::make_unique<TFinishJournal>(db);

    const struct
    {
        const char *path;
        std::function<int()> write;
    } cases[] = {
        {"a device time appended unchecked", [this] {
             TFinishRecord r;
             r.siCnt = FinishSource::Device;
             r.zeit = 5000;
             return journal->Append(r);
         }},
        {"a space-bar time stored", [this] {
             TFinishRecord r;
             r.siCnt = FinishSource::PCClock;
             r.startNr = 20;
             r.codeNr = 100;
             r.zeit = 5000;
             return journal->Store(r).idNr;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const int id = c.write();
        Table log(db, "FinishLog");
        log.open();
        ASSERT_TRUE(log.locate("IdNr", id));
        for (const char *field : {"LNr", "SITag"}) {
            EXPECT_FALSE(log.fieldByName(field).isNull()) << field;
            EXPECT_EQ(log.fieldByName(field).asInteger(), -1) << field;
        }
        for (const char *field : {"SILesezeit", "SIManzeit"}) {
            EXPECT_FALSE(log.fieldByName(field).isNull()) << field;
            EXPECT_EQ(log.fieldByName(field).asFloat(), 0.0) << field;
        }
        // What the record brought is kept over the defaults.
        EXPECT_EQ(log.fieldByName("Zeit").asInteger(), 5000);
    }
}

// A journal open while another window changes categories and courses: a
// mass start moved, a runner put into a category made after the journal
// opened. The next time stored for them follows the change, on a file and
// on the server.
class FinishJournalFollows : public EngineCompetition
{
protected:
    void SetUp() override
    {
        EngineCompetition::SetUp();
        if (IsSkipped())
            return;
        AddCourseWithCategory(name, {100});
        AddRow(name, "Kat", {{"KatNr", 2}, {"KatKurz", "M"}, {"BahnNr1", 1}, {"StartTyp1", 0}, {"StartZ11", 3000}});
        AddRow(name, "Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 10}, {"Start1", 600}});
        AddRow(name, "Teiln", {{"IdNr", 2}, {"KatNr", 2}, {"StartNr", 20}, {"Start1", 3000}});
        AddRow(name, "Teiln", {{"IdNr", 3}, {"KatNr", 1}, {"StartNr", 30}, {"Start1", 600}});
        journal = std::make_unique<TFinishJournal>(name);
        // The journal has read everything once.
        journal->Store(PCClockRecord(17000, 10, 100, QDateTime(QDate(2026, 12, 13), QTime(10, 30, 5))));
    }
    void TearDown() override
    {
        journal.reset();
        EngineCompetition::TearDown();
    }
    // Another window's write, through a table of its own.
    void change(const QString &table, const QString &key, int value, const std::map<QString, QVariant> &fields)
    {
        Table t(name, table);
        t.open();
        ASSERT_TRUE(t.locate(key, value));
        t.edit();
        for (const auto &[field, v] : fields)
            t.setValue(field, v);
        t.post();
    }
    int teiln(int id, const char *field) { return RowValue(name, "Teiln", "IdNr", id, field).toInt(); }

    std::unique_ptr<TFinishJournal> journal;
};

TEST_P(FinishJournalFollows, CategoriesAndCoursesChangedByAnotherWindow)
{
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 31, 0));
    // The mass start moved from 3000 to 3300.
    change("Kat", "KatNr", 2, {{"StartZ11", 3300}});
    EXPECT_EQ(journal->Store(PCClockRecord(18000, 20, 100, now)).fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(2, "Zeit1"), 18000 - 3300);

    // A category made now, with a mass start at 1200, and a runner put into it.
    AddRow(name, "Kat", {{"KatNr", 3}, {"KatKurz", "D"}, {"BahnNr1", 1}, {"StartTyp1", 0}, {"StartZ11", 1200}});
    change("Teiln", "IdNr", 3, {{"KatNr", 3}});
    const TFinishRecord r = journal->Store(PCClockRecord(18100, 30, 100, now));
    EXPECT_EQ(r.fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(3, "Ziel1"), 18100);
    EXPECT_EQ(teiln(3, "Zeit1"), 18100 - 1200);
}

// The course a press was checked against changed afterwards: its finish
// control moved to another code, by another window of this workstation and
// then back by another workstation. The next press of a runner on that
// course is checked against the course as it is now.
TEST_P(FinishJournalFollows, ACourseChangedAfterAPressIsReadByTheNextOne)
{
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 31, 0));
    change("BahnPosten", "CodeNr", 100, {{"CodeNr", 101}});
    EXPECT_EQ(journal->Store(PCClockRecord(18000, 30, 100, now)).fCode, FinishCode::CodeNotInCourse);
    EXPECT_EQ(journal->Store(PCClockRecord(18100, 30, 101, now)).fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(3, "Ziel1"), 18100);
    {
        HeldWrite other(name, [&] { change("BahnPosten", "CodeNr", 101, {{"CodeNr", 100}}); });
        ASSERT_TRUE(other.ok());
        other.commit();
        ASSERT_TRUE(other.ok());
    }
    EXPECT_EQ(journal->Store(PCClockRecord(18200, 20, 101, now)).fCode, FinishCode::CodeNotInCourse);
    EXPECT_EQ(journal->Store(PCClockRecord(18300, 20, 100, now)).fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(2, "Ziel1"), 18300);
}

// The mass start moved by another workstation while a press is stored: on
// the server by a transaction that began before the press's and commits
// after it, on a file right as the press's transaction begins. The press
// after it follows the change.
TEST_P(FinishJournalFollows, AChangeCommittedAroundAPressIsReadByTheNextOne)
{
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 31, 0));
    if (GetParam() == Engine::Server) {
        HeldWrite other(name, [&] { change("Kat", "KatNr", 2, {{"StartZ11", 3300}}); });
        ASSERT_TRUE(other.ok());
        EXPECT_EQ(journal->Store(PCClockRecord(17500, 30, 100, now)).fCode, FinishCode::Entered);
        other.commit();
        ASSERT_TRUE(other.ok());
    } else {
        WriteBeforeWriteLock other(name, "UPDATE Kat SET StartZ11 = 3300 WHERE KatNr = 2");
        ASSERT_TRUE(other.opened());
        EXPECT_EQ(journal->Store(PCClockRecord(17500, 30, 100, now)).fCode, FinishCode::Entered);
        ASSERT_TRUE(other.written());
    }
    EXPECT_EQ(journal->Store(PCClockRecord(18000, 20, 100, now)).fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(2, "Zeit1"), 18000 - 3300);
}

// On a file the press looks for others' writes once it holds the write lock:
// a change committed the moment before it takes the lock is already read by
// that press, not only by the next one.
TEST_P(FinishJournalFollows, OnAFileAChangeCommittedRightBeforeThePressesLockIsReadByThatPress)
{
    if (GetParam() == Engine::Server)
        GTEST_SKIP() << "the server has no write lock of the whole database";
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 31, 0));
    {
        WriteBeforeWriteLock other(name, "UPDATE Kat SET StartZ11 = 3300 WHERE KatNr = 2");
        ASSERT_TRUE(other.opened());
        EXPECT_EQ(journal->Store(PCClockRecord(18000, 20, 100, now)).fCode, FinishCode::Entered);
        ASSERT_TRUE(other.written());
    }
    // And a category the other workstation gave a mass start meanwhile.
    {
        WriteBeforeWriteLock other(name, "UPDATE Kat SET StartTyp1 = 0, StartZ11 = 1200 WHERE KatNr = 1");
        ASSERT_TRUE(other.opened());
        EXPECT_EQ(journal->Store(PCClockRecord(18100, 30, 100, now)).fCode, FinishCode::Entered);
        ASSERT_TRUE(other.written());
    }
    EXPECT_EQ(teiln(2, "Start1"), 3300);
    EXPECT_EQ(teiln(2, "Zeit1"), 18000 - 3300);
    EXPECT_EQ(teiln(3, "Zeit1"), 18100 - 1200);
}

INSTANTIATE_TEST_SUITE_P(Engines, FinishJournalFollows, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const auto &info) { return EngineName(info.param); });

TEST(FinishJournalTexts, RowColoursAndTimes)
{
    const struct
    {
        int fCode, siCnt;
        TFinishRowColour colour;
    } cases[] = {
        {-1, 4, TFinishRowColour::Normal}, {0, 4, TFinishRowColour::Normal}, {0, 73, TFinishRowColour::Start},
        {-1, 8, TFinishRowColour::Start},  {1, 8, TFinishRowColour::Error},  {49, 0, TFinishRowColour::Error},
        {52, 0, TFinishRowColour::Warning}, {53, 8, TFinishRowColour::Warning},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FinishRowColour(c.fCode, c.siCnt), c.colour) << c.fCode << " " << c.siCnt;
    EXPECT_TRUE(FinishCodeText(0).isEmpty());
    EXPECT_TRUE(FinishCodeText(1).startsWith("*** "));
    EXPECT_EQ(FinishTimeText(-5, false, 0, SSMMSS), QString());
    EXPECT_EQ(FinishTimeText(17400, false, 0, SSMMSS), "29:00");
    EXPECT_EQ(FinishTimeText(17400, true, 10 * WKZeitHour, SSMMSS), "10:29:00");
}

} // namespace
