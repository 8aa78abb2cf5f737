// A finish imported with the participants (source import) on a runner whose
// punches hold no finish: every way that writes his times from punches at
// the finish keeps it while the punches give none, and a finish the punches
// do give takes its place. A time at the finish taken back gives the
// imported finish back. On a file and on the server.
#include "finish/FinishJournal.h"
#include "finish/FinishPunches.h"
#include "finish/ManualTimeEntry.h"
#include "finish/TimeEvaluation.h"
#include "finish/tests/headless/EngineCompetition.h"

#include "core/tests/CompetitionFixture.h"
#include "core/SIKartenDB.h"
#include "core/SITimeCheck.h"
#include "core/ZielQuelle.h"
#include "platform/Database.h"
#include "testing/RecordedSounds.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// N stands for no time; a typed entry with N takes a stored split time back.
constexpr TWKZeit N = WKZeitNone;
// Every runner starts at 6000 and brings the imported finish 15000, so his Zeit1 starts as 15000 −
// 6000 = 9000.
constexpr TWKZeit kStart = 6000;
constexpr TWKZeit kImported = 15000;
using Pairs = std::vector<std::pair<int, TWKZeit>>;

// Each case adds a fresh runner with an imported finish, acts on him through one finish path, then
// reads Ziel1, ZielQuelle1, Zeit1 and Start1 back from Teiln; the suite runs once per engine.
class ImportedFinish : public EngineCompetition
{
protected:
    void SetUp() override
    {
        EngineCompetition::SetUp();
        // The base can skip the run, for example when an engine is not available, so no rows are
        // added then.
        if (IsSkipped())
            return;
        // Course 1: 31, 32 and the finish 100. Category 1 runs it, category 2
        // has no course, category 3 names a course that is gone.
        AddCourseWithCategory(name, {31, 32, 100});
        // Category 2 has course -1, that is no course, so a status save has no course to evaluate
        // against.
        AddRow(name, "Kat", {{"KatNr", 2}, {"KatKurz", "O"}, {"BahnNr1", -1}, {"StartTyp1", 1}});
        // Course 7 is never added, so category 3 names a course that is gone.
        AddRow(name, "Kat", {{"KatNr", 3}, {"KatKurz", "X"}, {"BahnNr1", 7}, {"StartTyp1", 1}});
    }
    void TearDown() override
    {
        // punches was built on *journal, so it goes first, and all three are released before the
        // base tears the competition down.
        punches.reset();
        journal.reset();
        entry.reset();
        EngineCompetition::TearDown();
    }
    // A runner with start 6000 and the imported finish 15000.
    void runner(int id, int kat, const Pairs &pairs, int source = ZielQuelle::Import)
    {
        // Writes start, imported finish, running time and the finish source in one row; the source
        // defaults to Import, the state every case starts from.
        AddRow(name, "Teiln", {{"IdNr", id}, {"KatNr", kat}, {"StartNr", id}, {"Start1", kStart}, {"Ziel1", kImported},
                               {"Zeit1", kImported - kStart}, {ZielQuelle::Field(1), source}});
        // An empty list adds no punches, as for the second runner of the move cases.
        if (!pairs.empty())
            AddPunches(name, id, pairs);
    }
    int teiln(int id, const char *field) { return RowValue(name, "Teiln", "IdNr", id, field).toInt(); }

    // The ways of the finish, each opened on first use.
    TFinishPunches &clock()
    {
        // Opened lazily, so a case that never presses keeps no journal open; the zero time is ten
        // hours.
        if (!journal) {
            journal = std::make_unique<TFinishJournal>(name);
            punches = std::make_unique<TFinishPunches>(*journal, 10 * WKZeitHour);
        }
        return *punches;
    }
    int press(TWKZeit time, int startNr, int code)
    {
        // The record is stored for the runner at the given code and time, and the journal id it
        // gets is returned so a case can cancel or reassign it.
        const TPunchOutcome o =
            clock().StorePCZeit(PCClockRecord(time, startNr, code, QDateTime(QDate(2026, 12, 13), QTime(10, 30, 5))));
        EXPECT_EQ(o.result, TPunchResult::Stored) << o.error.toStdString();
        EXPECT_EQ(journal->Record(o.idNr).fCode, FinishCode::Entered);
        return o.idNr;
    }
    void typed(int startNr, const char *code, TWKZeit time)
    {
        // The manual entry is created on first use and then shared by the later typed cases.
        if (!entry)
            entry = std::make_unique<TManualTimeEntry>(name, 1);
        const TManualEntryResult r = entry->SaveEntry(QString::number(startNr), code, time);
        // A positive result code counts as saved; on failure the messages shown so far are
        // printed.
        EXPECT_GT(r.resultCode, 0) << messages.texts().join(" | ").toStdString();
    }
    // The runner's card as stored when it was read, and the check of the
    // stored cards after the SportIdent settings changed (answered yes).
    void cardChecked(int id, const Pairs &card, bool split, bool finish)
    {
        // Stores the card as it was read, under card number 4000 + id, so that CheckSITimes finds
        // a stored card to check.
        Table siTeiln(name, "SITeiln");
        siTeiln.open();
        TDBSITeilnSatz stored(id, SSMMSS, QDate(2026, 12, 13), 0, false);
        stored.CardNumber = 4000 + id;
        for (auto [code, time] : card)
            stored.Punches.Add(quint16(code), time);
        ASSERT_TRUE(stored.SaveToTable(siTeiln));
        TSICheckSettings settings;
        settings.clockTime = false;
        settings.zeroTime = 0;
        settings.zeroDate = QDate(2026, 12, 13);
        settings.readSplitTimes = split;
        settings.readFinishTime = finish;
        const qsizetype before = messages.shown.size();
        // Exactly one question is expected, the changed-settings one, answered Yes; it is removed
        // again so the final check on messages sees none.
        messages.answer(ModalResult::Yes);
        CheckSITimes(name, 1, settings);
        ASSERT_EQ(messages.shown.size(), before + 1) << messages.texts().join(" | ").toStdString();
        EXPECT_EQ(messages.shown.last().caption, "Einstellungen für SPORTident wurden geändert");
        messages.shown.removeLast();
        // The card's first punch must have been written to TeilnZeit, e.g. 7100 at 31 in place of
        // the stored 7000.
        EXPECT_EQ(RowValue(name, "TeilnZeit", "TeilnIdNr", id, "Zeit1").toInt(), card.front().second);
    }
    // The time evaluation's save with nothing changed but the status.
    void statusSaved(int id)
    {
        TTimeEvaluation e(name, 1);
        ASSERT_TRUE(e.Load(id));
        // Saves with the loaded start and status 3 only, so any change to the finish comes from
        // the save recomputing it.
        e.Save(e.Start, 3);
        EXPECT_EQ(teiln(id, "NCKen1"), 3);
    }

    // Shared by all cases: every expected message is removed where it is checked, so any other
    // text fails the test at the end.
    ScriptedMessages messages;
    RecordedSounds sounds;
    std::unique_ptr<TFinishJournal> journal;
    std::unique_ptr<TFinishPunches> punches;
    std::unique_ptr<TManualTimeEntry> entry;
};

TEST_P(ImportedFinish, EveryWayKeepsItWhileThePunchesGiveNoFinish)
{
    struct Case
    {
        const char *name;
        int kat;
        Pairs punches; // stored before
        std::function<void(int id)> act;
        TWKZeit finish; // Ziel1 afterwards
        int source;     // ZielQuelle1 afterwards
    };
    const std::vector<Case> cases = {
        {"a split time typed", 1, {{31, 7000}},
         [this](int id) { typed(id, "32", 9000); }, kImported, ZielQuelle::Import},
        {"a split time taken back by a typed entry without time", 1, {{31, 7000}, {32, 9000}},
         [this](int id) { typed(id, "32", N); }, kImported, ZielQuelle::Import},
        {"the finish typed", 1, {{31, 7000}},
         [this](int id) { typed(id, "100", 14000); }, 14000, ZielQuelle::Stempel},
        {"a PC-clock press at a split point", 1, {{31, 7000}},
         [this](int id) { press(9000, id, 32); }, kImported, ZielQuelle::Import},
        {"a PC-clock press at a split point cancelled", 1, {{31, 7000}},
         [this](int id) { EXPECT_TRUE(journal->CancelAssignment(press(9000, id, 32))); },
         kImported, ZielQuelle::Import},
        {"a PC-clock press at a split point moved to another runner", 1, {{31, 7000}},
         [this](int id) {
             // The second runner gets no punches; a moved split press must leave his imported
             // finish as it is.
             runner(id + 50, 1, {});
             journal->Reassign(press(9000, id, 32), id + 50, 32);
             EXPECT_EQ(teiln(id + 50, "Ziel1"), kImported);
         },
         kImported, ZielQuelle::Import},
        {"a PC-clock press at the finish", 1, {{31, 7000}},
         [this](int id) { press(14000, id, 100); }, 14000, ZielQuelle::Stempel},
        // The finish the press gave goes with it, and the one it replaced is his again.
        {"a PC-clock press at the finish cancelled", 1, {{31, 7000}},
         [this](int id) { EXPECT_TRUE(journal->CancelAssignment(press(14000, id, 100))); }, kImported,
         ZielQuelle::Import},
        {"a PC-clock press at the finish moved to another runner", 1, {{31, 7000}},
         [this](int id) {
             // The moved finish press gives the second runner 14000 with source Stempel, while the
             // first runner gets his imported finish back.
             runner(id + 50, 1, {});
             journal->Reassign(press(14000, id, 100), id + 50, 100);
             EXPECT_EQ(teiln(id + 50, "Ziel1"), 14000);
             EXPECT_EQ(teiln(id + 50, "ZielQuelle1"), ZielQuelle::Stempel);
         },
         kImported, ZielQuelle::Import},
        // The second press takes the finish when the first goes, and gives
        // the imported one back when it goes too.
        {"two PC-clock presses at the finish, both cancelled", 1, {{31, 7000}},
         [this](int id) {
             // The second press at 14500 is ControlTaken because the course has 100 once;
             // cancelling the first hands 14500 to the runner.
             const int first = press(14000, id, 100);
             const int second = clock()
                                    .StorePCZeit(PCClockRecord(14500, id, 100,
                                                               QDateTime(QDate(2026, 12, 13), QTime(10, 30, 6))))
                                    .idNr;
             EXPECT_EQ(journal->Record(second).fCode, FinishCode::ControlTaken);
             EXPECT_TRUE(journal->CancelAssignment(first));
             EXPECT_EQ(teiln(id, "Ziel1"), 14500);
             EXPECT_TRUE(journal->CancelAssignment(second));
         },
         kImported, ZielQuelle::Import},
        {"the card check, split times from the card", 1, {{31, 7000}},
         [this](int id) { cardChecked(id, {{31, 7100}, {32, 9000}}, true, false); }, kImported,
         ZielQuelle::Import},
        {"the card check, a card without a finish", 1, {{31, 7000}},
         [this](int id) { cardChecked(id, {{31, 7100}, {32, 9000}}, true, true); }, kImported,
         ZielQuelle::Import},
        {"the card check, the finish from the card", 1, {{31, 7000}},
         [this](int id) { cardChecked(id, {{31, 7100}, {32, 9000}, {100, 14000}}, true, true); }, 14000,
         ZielQuelle::Stempel},
        {"the status saved, no course", 2, {{31, 9000}, {32, 11000}},
         [this](int id) { statusSaved(id); }, kImported, ZielQuelle::Import},
        {"the status saved, a course that is gone", 3, {{31, 9000}, {32, 11000}},
         [this](int id) { statusSaved(id); }, kImported, ZielQuelle::Import},
        {"the status saved, no course, a punch at the finish point", 2,
         {{31, 9000}, {TTeilnZeitSatz::FinishCode, 14000}, {32, 14500}},
         [this](int id) { statusSaved(id); }, 14000, ZielQuelle::Stempel},
        {"the status saved, no course, a finish the punches gave", 2, {{31, 7000}, {32, 9000}},
         [this](int id) {
             // With the source set to Stempel the finish is not kept as imported, and the save
             // gives 9000, the time of the punch at 32.
             ASSERT_TRUE(SetRowValues(name, "Teiln", "IdNr", id, {{ZielQuelle::Field(1), ZielQuelle::Stempel}}));
             statusSaved(id);
         },
         9000, ZielQuelle::Stempel},
    };
    // Each case gets the next id, so runners never share rows; with 17 cases the moved-to runners
    // at id + 50 (51 to 67) never meet a case's own id.
    int id = 0;
    for (const Case &c : cases) {
        // Names the case in every failure reported inside the loop.
        SCOPED_TRACE(c.name);
        runner(++id, c.kat, c.punches);
        c.act(id);
        EXPECT_EQ(teiln(id, "Ziel1"), c.finish);
        EXPECT_EQ(teiln(id, "ZielQuelle1"), c.source);
        // Zeit1 must follow the finish: 14000 gives 8000, the imported 15000 gives 9000.
        EXPECT_EQ(teiln(id, "Zeit1"), SubWKZeit(c.finish, kStart));
        EXPECT_EQ(teiln(id, "Start1"), kStart);
    }
    // Every case together must leave no message shown beyond the ones already checked.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
}

// Runs every case on a file and on the server, named by engine.
INSTANTIATE_TEST_SUITE_P(Engines, ImportedFinish, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

} // namespace
