// A result list or a split report built while another workstation stores a
// card: it shows the competition before the card or after it, never a mix of
// both, on either engine. The other workstation writes on a connection of its
// own at a chosen moment of the list's work (the progress boxes the list
// shows, or between setting up a report and building it).

#include "core/MLTranslator.h"
#include "core/TableDefs.h"
#include "finish/ResultList.h"
#include "finish/ZeitenReports.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>

static void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(" / ").toStdString() << ']'; }

namespace {

constexpr TWKZeit Min = WKZeitMinute;

// Acts when a progress box of the given caption opens or closes.
class ProgressHook : public ScriptedMessages
{
public:
    QString caption;
    bool onClose = false;
    std::function<void()> act;

    void progressOpen(const QString &c, const QString &text) override
    {
        ScriptedMessages::progressOpen(c, text);
        m_open = c;
        if (!onClose && c == caption)
            fire();
    }
    void progressClose() override
    {
        ScriptedMessages::progressClose();
        if (onClose && m_open == caption)
            fire();
        m_open.clear();
    }
    bool fired() const { return m_fired; }

private:
    void fire()
    {
        if (m_fired || !act)
            return;
        m_fired = true;
        act();
    }
    QString m_open;
    bool m_fired = false;
};

// A runner's punches at the end of the run and the bike, from start 0; the
// bike's end is the finish.
struct Card
{
    int id;
    TWKZeit run1, bike;
};

class ResultSnapshot : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EnsureTranslationTable();
        reportDir = QDir(home.path()).filePath("Report");
        ASSERT_FALSE(InstallDefaultLayouts(reportDir).isEmpty());
    }

    void makeCompetition(const QString &db)
    {
        Database &d = Database::open(db, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
        AddRow(db, "Club", {{"ClubNr", 1}, {"Abk", "OLB"}, {"Ort", "Bern"}, {"Nat", "SUI"}});
        AddRow(db, "Bahnen", {{"BahnNr", 9}, {"Bez", "Duathlon"}});
        const char *parts[] = {"Lauf", "Rad"};
        for (int part = 1; part <= 2; ++part) {
            AddRow(db, "BahnTeil", {{"BahnNr", 9}, {"TbNr", part}, {"Bez", parts[part - 1]}});
            AddRow(db, "BahnPosten", {{"BahnNr", 9}, {"TbNr", part}, {"PNr", 1}, {"CodeNr", 60 + part}});
        }
        AddRow(db, "Kat", {{"KatNr", 1}, {"KatKurz", "K1"}, {"KatLang", "Kategorie 1"}, {"StartZ11", 0},
                           {"StartInt1", Min}, {"StartTyp1", 1}, {"Vakant", 0}, {"Startbox1", 1}, {"BahnNr1", 9}});
        for (int id = 1; id <= 3; ++id)
            AddRow(db, "Teiln", {{"IdNr", id}, {"KatNr", 1}, {"ClubNr", 1}, {"Name", QString("L%1").arg(id)},
                                 {"StartNr", id}, {"Start1", 0}, {"MldKen1", true}});
        for (const Card &r : {Card{1, 10 * Min, 30 * Min}, Card{2, 12 * Min, 32 * Min}})
            store(db, r);
    }

    // A card with both punches: the punches, finish and run time.
    static void store(const QString &db, const Card &r)
    {
        Table teilnZeit(db, "TeilnZeit");
        teilnZeit.open();
        if (teilnZeit.locate("TeilnIdNr", r.id))
            teilnZeit.edit();
        else
            teilnZeit.append();
        teilnZeit.setValue("TeilnIdNr", r.id);
        teilnZeit.setValue("CodeNr1", 61);
        teilnZeit.setValue("Zeit1", r.run1);
        teilnZeit.setValue("CodeNr2", 62);
        teilnZeit.setValue("Zeit2", r.bike);
        teilnZeit.post();
        ASSERT_TRUE(SetRowValues(db, "Teiln", "IdNr", r.id, {{"Ziel1", r.bike}, {"Zeit1", r.bike}}));
    }

    // Another workstation, on its own connection: runner 1's times corrected
    // and runner 3's card, in one transaction.
    static void otherWorkstation(const QString &db)
    {
        std::thread other([db] {
            {
                Transaction tx(db);
                store(db, {1, 11 * Min, 35 * Min});
                store(db, {3, 5 * Min, 20 * Min});
                tx.commit();
            }
            Database::release(db);
        });
        other.join();
    }

    // A fresh document with the default layout of result list `variant`;
    // false when it did not load.
    bool loadListLayout(int variant)
    {
        doc = std::make_unique<TRptDocument>();
        return doc->LoadLayout(reportDir + QString("/Default/005050%1.rpf").arg(variant, 3, 10, QChar('0')));
    }
    // What the result list `variant` is built with, its title naming 12:00.
    static TResultListSettings listSettings(int variant)
    {
        TResultListSettings s;
        s.variant = variant;
        s.timeText = "12:00";
        return s;
    }

    // Each participant row: name, place, result, the times of both disciplines.
    QStringList rows() const
    {
        QStringList list;
        const TRptLabelListe &layout = doc->LineColumns(1);
        const auto at = [&](int row, int occurrence, int field) {
            const int column = layout.FindColumn(occurrence, field);
            return column < 0 ? QString("-") : doc->Rows.Strings[row].split('\t').value(column);
        };
        for (int i = 0; i < doc->Rows.Count(); ++i)
            if (doc->Rows.Kinds[i] == rkLine1 && !at(i, 0, 1).isEmpty())
                list << QStringList{at(i, 0, 1), at(i, 0, 26), at(i, 0, 16), at(i, 1, 38), at(i, 2, 38)}.join(' ');
        return list;
    }

    TempHome home;
    QString reportDir;
    std::unique_ptr<TRptDocument> doc;
};

TEST_P(ResultSnapshot, AListShowsTheCompetitionBeforeOrAfterACardStoredMeanwhile)
{
    // In the order of entry. Before the card: runners 1 and 2. After it:
    // runner 1 slower, behind runner 2; runner 3 first.
    const QStringList before{"L1 1 30:00 10:00 20:00", "L2 2 32:00 12:00 20:00"};
    const QStringList after{"L1 3 35:00 11:00 24:00", "L2 2 32:00 12:00 20:00", "L3 1 20:00 5:00 15:00"};
    const struct
    {
        const char *name;
        int variant;
        const char *caption;
        bool onClose;
        QStringList expected;
    } cases[] = {
        // The card comes after the participants were read, before their
        // discipline times are worked out.
        {"club list, card while the disciplines are ranked", 132, "Berechne Platzierungen Disziplinen...", false,
         before},
        {"single participants, card while the disciplines are ranked", 103, "Berechne Platzierungen Disziplinen...",
         false, before},
        // The card comes right after the places were stored: the places
        // printed must be those of the times printed.
        {"club list, card after the places were stored", 132, "Berechne Platzierungen ...", true, after},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase db(GetParam());
        PX_REQUIRE_DATABASE(db);
        makeCompetition(db.name());
        ProgressHook hook;
        hook.caption = MLTranslate(c.caption);
        hook.onClose = c.onClose;
        hook.act = [&] { otherWorkstation(db.name()); };

        ASSERT_TRUE(loadListLayout(c.variant));
        TResultListBuilder builder(db.name(), listSettings(c.variant));
        if (c.variant == 103)
            builder.BuildSingleResults({1, 2, 3}, *doc);
        else
            builder.BuildClubResults({1}, QString(), *doc);
        EXPECT_TRUE(hook.fired());
        EXPECT_EQ(rows(), c.expected);
        Database::closeAll(db.name());
    }
}

TEST_P(ResultSnapshot, TheSplitReportShowsTheParticipantAndHisTimesOfOneState)
{
    TestDatabase db(GetParam());
    PX_REQUIRE_DATABASE(db);
    makeCompetition(db.name());
    TZielProtList list(db.name(), 1);
    list.Fill();
    for (TZielProtRow &r : list.Rows())
        r.Selected = r.IdNr == 1;
    TZielReportSettings settings;
    settings.timeFormat = MMMSS;
    const TZeitenReports reports(db.name(), settings);
    // Runner 1's times corrected after the report was set up, before it is built.
    otherWorkstation(db.name());
    doc = std::make_unique<TRptDocument>();
    ASSERT_TRUE(doc->LoadLayout(reportDir + "/Default/005070001.rpf"));
    reports.BuildSplitReport(*doc, list.Rows());
    // The participant line's result, then the rows of codes and times.
    QStringList shown;
    for (int i = 0; i < doc->Rows.Count(); ++i) {
        const quint8 kind = doc->Rows.Kinds[i];
        const QStringList cells = doc->Rows.Strings[i].split('\t');
        if (kind == rkLine1) {
            shown << cells.value(doc->LineColumns(1).FindColumn(0, 1)) + " "
                         + cells.value(doc->LineColumns(1).FindColumn(0, 16));
        } else if (kind == rkLine1 + 1) {
            QStringList row;
            for (int occ = 1; doc->LineColumns(2).FindColumn(occ, 23) >= 0; ++occ)
                if (const QString c = cells.value(doc->LineColumns(2).FindColumn(occ, 23)); !c.isEmpty())
                    row << c;
            shown << row.join(' ');
        }
    }
    EXPECT_EQ(shown, (QStringList{"L1 35:00", "61 62", "11:00 35:00"}));
}

// The finish unit missed runner 3: his finish was typed as the time of the
// run's end, the one control he punched. Every list that stores places
// computes the times again first; his finish stays.
TEST_P(ResultSnapshot, AFinishTypedAsAPunchsTimeStaysThroughEveryListThatStoresPlaces)
{
    TestDatabase db(GetParam());
    PX_REQUIRE_DATABASE(db);
    makeCompetition(db.name());
    AddRow(db.name(), "TeilnZeit", {{"TeilnIdNr", 3}, {"CodeNr1", 61}, {"Zeit1", 5 * Min}});
    ASSERT_TRUE(SetRowValues(db.name(), "Teiln", "IdNr", 3, {{"Ziel1", 5 * Min}, {"Zeit1", 5 * Min}}));
    const struct
    {
        const char *name;
        int variant;
        std::function<void(TResultListBuilder &)> build;
    } lists[] = {
        {"club", 132, [&](TResultListBuilder &b) { b.BuildClubResults({1}, QString(), *doc); }},
        {"single", 103, [&](TResultListBuilder &b) { b.BuildSingleResults({1, 2, 3}, *doc); }},
        {"press", 35, [&](TResultListBuilder &b) { b.BuildPressResults({1}, 3, *doc); }},
        {"nations", 36, [&](TResultListBuilder &b) { b.BuildNationResults({"SUI"}, 3, *doc); }},
    };
    for (const auto &l : lists) {
        SCOPED_TRACE(l.name);
        ScriptedMessages messages;
        ASSERT_TRUE(loadListLayout(l.variant));
        TResultListBuilder builder(db.name(), listSettings(l.variant));
        l.build(builder);
        EXPECT_EQ(RowValue(db.name(), "Teiln", "IdNr", 3, "Ziel1").toInt(), 5 * Min);
        EXPECT_EQ(RowValue(db.name(), "Teiln", "IdNr", 3, "Zeit1").toInt(), 5 * Min);
        EXPECT_EQ(RowValue(db.name(), "Teiln", "IdNr", 3, "Pl1").toInt(), 1);
    }
    Database::closeAll(db.name());
}

INSTANTIATE_TEST_SUITE_P(Engines, ResultSnapshot, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const auto &info) { return EngineName(info.param); });

} // namespace
