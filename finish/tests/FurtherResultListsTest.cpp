// The result lists by club, press, nations, single participants, the
// winners and the statistics, built on a competition folder on disk and read
// back through the shipped layouts.

#include "startlists/tests/DrawFolder.h"

#include "core/MLTranslator.h"
#include "finish/ResultList.h"
#include "finish/SpeakerList.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>

static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join("|").toStdString() << ']'; }

namespace {

constexpr TWKZeit Min = WKZeitMinute;
constexpr TWKZeit T0 = 60 * Min;

class FurtherResultLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTranslationTable();
        reportDir = QDir(f.home.path()).filePath("Report");
        ASSERT_FALSE(InstallDefaultLayouts(reportDir).isEmpty());
        f.add("Club", {{"ClubNr", 1}, {"Abk", "OLB"}, {"Ort", "Bern"}, {"Nat", "SUI"}});
        f.add("Club", {{"ClubNr", 2}, {"Abk", "OLT"}, {"Ort", "Thun"}, {"Nat", " GER "}});
        f.add("Club", {{"ClubNr", 3}, {"Abk", "OLZ"}, {"Ort", "Zug"}, {"Nat", "AUT"}});
        f.add("Bahnen", {{"BahnNr", 7}, {"Bez", "Lang"}});
        f.add("BahnTeil", {{"BahnNr", 7}, {"TbNr", 1}, {"Bez", "Lauf"}, {"BahnKm", 5.0}});
        f.addKat(1, T0, Min, 1, 0, 7);
        f.addKat(2, T0, Min, 1, 0, 7);
    }
    void runner(int id, TWKZeit runTime, int club = 1, int kat = 1, int status = 0)
    {
        f.add("Teiln", {{"IdNr", id}, {"KatNr", kat}, {"ClubNr", club}, {"Name", QString("L%1").arg(id)},
                        {"StartNr", id}, {"Start1", T0}, {"Ziel1", runTime == WKZeitNone ? WKZeitNone : T0 + runTime},
                        {"Zeit1", runTime},
                        {"NCKen1", status}, {"MldKen1", true}});
    }
    TResultListBuilder &builder(int variant)
    {
        TResultListSettings s;
        s.variant = variant;
        s.timeText = "12:00";
        b = std::make_unique<TResultListBuilder>(f.folder, s);
        doc = std::make_unique<TRptDocument>();
        EXPECT_TRUE(doc->LoadLayout(reportDir + QString("/Default/005050%1.rpf").arg(variant, 3, 10, QChar('0'))));
        return *b;
    }
    QString cell(int row, int fieldId) const
    {
        const quint8 kind = doc->Rows.Kinds[row];
        const TRptLabelListe &layout = kind == rkGroupHeader ? doc->HeaderColumns : doc->LineColumns(kind - 100);
        const int column = layout.FindColumn(0, fieldId);
        return column < 0 ? QString("<no column>") : doc->Rows.Strings[row].split('\t').value(column);
    }
    QStringList column(int fieldId, quint8 kind = rkLine1) const
    {
        QStringList list;
        for (int i = 0; i < doc->Rows.Count(); ++i)
            if (doc->Rows.Kinds[i] == kind)
                list << cell(i, fieldId);
        return list;
    }
    // Name -> place of every participant row of the list just built.
    std::map<QString, QString> placeByName() const
    {
        std::map<QString, QString> places;
        const QStringList names = column(1), shown = column(26);
        for (int i = 0; i < names.size(); ++i)
            places.emplace(names[i], shown.value(i));
        return places;
    }
    QString shape() const
    {
        QString s;
        for (quint8 k : doc->Rows.Kinds)
            s += k == rkKeepTogether ? 'K' : k == rkGroupHeader ? 'H' : k == rkEmpty ? 'E' : k == rkPageBreak ? 'P'
                                                                                                  : QChar('0' + k - 100);
        return s;
    }

    DrawFolder f;
    QString reportDir;
    std::unique_ptr<TResultListBuilder> b;
    std::unique_ptr<TRptDocument> doc;
};

TEST_F(FurtherResultLists, StatisticsCountEveryEnteredRunnerOnce)
{
    // 4 finished, 2 did not start, 1 gave up, 1 missing punch, 1
    // disqualified, 1 without status and finish; a vacant place and a
    // reserve runner are not counted.
    for (int id = 1; id <= 4; ++id)
        runner(id, 30 * Min);
    runner(5, WKZeitNone, 1, 1, 1);
    runner(6, WKZeitNone, 1, 1, 1);
    runner(7, WKZeitNone, 1, 1, 2);
    runner(8, 31 * Min, 1, 1, 3);
    runner(9, 32 * Min, 1, 1, 4);
    runner(10, WKZeitNone);
    runner(11, 30 * Min, 0);
    f.addKat(11000, T0, Min, 1, 0, 7);
    runner(12, 30 * Min, 1, 11000);
    builder(2).BuildStatistics(*doc);
    EXPECT_EQ(column(0), (QStringList{"Gemeldet", "Nicht erfasst", "Nicht angetreten", "Am Start", "Aufgegeben",
                                      "Im Ziel", "Disqualifiziert"}));
    EXPECT_EQ(column(60), (QStringList{"10", "1", "2", "7", "1", "6", "2"}));
    EXPECT_EQ(shape(), "EE1E1E1E1E1E1E1E");
}

TEST_F(FurtherResultLists, WinnersAreTheBestTimeAndATieGetsASecondRow)
{
    runner(1, 30 * Min);
    runner(2, 30 * Min);
    runner(3, 31 * Min);
    runner(4, 20 * Min, 1, 1, 4); // disqualified: no winner
    runner(5, 40 * Min, 1, 2);
    const QList<TResultPlace> places = builder(6).BuildWinnerList({1, 2}, *doc);
    EXPECT_EQ(column(1), (QStringList{"L1", "L2", "L5"}));
    EXPECT_EQ(column(60), (QStringList{"3", "", "1"})); // the finishers of the category
    EXPECT_EQ(column(3), (QStringList{"Kategorie 1", "", "Kategorie 2"}));
    EXPECT_EQ(places, (QList<TResultPlace>{{1, 1, WKZeitNone}, {2, 1, WKZeitNone}, {5, 1, WKZeitNone}}));
}

TEST_F(FurtherResultLists, PressResultPrintsAClubMemberAmongTheLeadersOnce)
{
    runner(1, 30 * Min, 2);
    runner(2, 31 * Min, 1); // the chosen club's member on place 2
    runner(3, 32 * Min, 3);
    runner(4, 33 * Min, 3);
    runner(5, 34 * Min, 1);
    runner(6, 35 * Min, 2, 2); // category 2: no member, but its winner
    const QList<TResultPlace> places = builder(35).BuildPressResults({1}, 3, *doc);
    EXPECT_EQ(column(1), (QStringList{"L1", "L2", "L3", "L5", "L6"}));
    EXPECT_EQ(column(26), (QStringList{"1", "2", "3", "5", "1"})); // the stored places
    EXPECT_EQ(column(122), (QStringList{"0:00", "1:00", "2:00", "4:00", "0:00"}));
    EXPECT_EQ(column(3, rkGroupHeader), (QStringList{"Kategorie 1  (5)", "Kategorie 2  (1)"}));
    EXPECT_EQ(places.size(), 5);
}

TEST_F(FurtherResultLists, NationsListLeavesOutACategoryWhoseNationsAreAllLeaders)
{
    runner(1, 30 * Min, 2); // GER, winner of category 1
    runner(2, 31 * Min, 1);
    runner(3, 32 * Min, 3); // AUT, third
    runner(4, 30 * Min, 1, 2);
    runner(5, 31 * Min, 2, 2); // GER on place 2: among the first two, nothing else of GER
    builder(36).BuildNationResults({"GER", "AUT "}, 2, *doc);
    EXPECT_EQ(column(1), (QStringList{"L1", "L2", "L3"}));
    EXPECT_EQ(column(3, rkGroupHeader), QStringList{"Kategorie 1  (3)"});
}

TEST_F(FurtherResultLists, ClubListsLeaveOutClubsWithoutResultsAndAddTheLeaders)
{
    runner(1, 30 * Min, 2);
    runner(2, 31 * Min, 1);
    runner(3, WKZeitNone, 3); // club 3 has no result
    runner(4, 32 * Min, 1, 2);
    builder(32).BuildClubResults({3, 1, 2}, QString(), *doc);
    EXPECT_EQ(column(2, rkGroupHeader), (QStringList{"OLB Bern", "OLT Thun"}));
    EXPECT_EQ(column(1), (QStringList{"L2", "L4", "L1"}));
    EXPECT_EQ(column(26), (QStringList{"2", "1", "1"}));
    // The extended list: the club's header whenever it has runners, a
    // category only with a member in it, with its leader, a page per club.
    builder(34).BuildClubExtResults({3, 1}, 1, *doc);
    EXPECT_EQ(column(2, rkGroupHeader), (QStringList{"OLZ Zug", "OLB Bern"}));
    EXPECT_EQ(column(1), (QStringList{"L1", "L3", "L1", "L2", "L4"}));
    EXPECT_EQ(column(3, rkLine1 + 2), (QStringList{"Kategorie 1  (3)", "Kategorie 1  (3)", "Kategorie 2  (1)"}));
    EXPECT_EQ(shape().count('P'), 2);
}

TEST_F(FurtherResultLists, SingleParticipantsWithTheirSplitTimes)
{
    f.add("BahnPosten", {{"BahnNr", 7}, {"TbNr", 1}, {"PNr", 1}, {"CodeNr", 31}, {"Bez", "31"}});
    f.add("BahnPosten", {{"BahnNr", 7}, {"TbNr", 1}, {"PNr", 2}, {"CodeNr", 100}, {"Bez", "Ziel"}});
    runner(1, 30 * Min);
    runner(2, 28 * Min);
    runner(3, WKZeitNone); // no result: not listed
    f.add("TeilnZeit", {{"TeilnIdNr", 1}, {"CodeNr1", 31}, {"Zeit1", T0 + 10 * Min}, {"CodeNr2", 100},
                        {"Zeit2", T0 + 30 * Min}});
    f.add("TeilnZeit", {{"TeilnIdNr", 2}, {"CodeNr1", 31}, {"Zeit1", T0 + 12 * Min}, {"CodeNr2", 100},
                        {"Zeit2", T0 + 28 * Min}});
    TResultListBuilder &single = builder(7);
    single.BuildSingleResults({3, 1}, *doc);
    // The split places are those of the whole category, also for one runner.
    EXPECT_EQ(shape(), "K122E");
    EXPECT_EQ(column(26), QStringList{"2"});
    ASSERT_TRUE(single.SplitTimes(1));
    EXPECT_EQ(single.SplitTimes(1)->pl[1], 1);
    EXPECT_EQ(single.SplitTimes(1)->pl[2], 2);
    EXPECT_EQ(single.LegTimes(1)->pl[2], 2);
    EXPECT_EQ(single.SplitTimes(2)->pl[1], 2);
}

// A list that prints the places of whole categories gives each runner the
// place the official list by category gives him: vacant places with a time
// are in no list and rank nobody; an annulled category has no places, in the
// rows as in the places kept for the files and labels.
TEST_F(FurtherResultLists, EveryListPlacesAsTheOfficialListByCategory)
{
    runner(1, 20 * Min, 0);        // a vacant place with the best time
    runner(2, 30 * Min, 1);
    runner(3, 30 * Min, 2);
    runner(4, 31 * Min, 3);
    runner(5, 25 * Min, 1, 1, 3);  // missing punch
    runner(6, 22 * Min, 0);        // another vacant place
    runner(7, 33 * Min, 1);
    f.set("Teiln", "IdNr", 7, "AKKen1", true);
    runner(8, 32 * Min, 2);
    runner(9, 40 * Min, 1, 2);     // category 2 is annulled
    runner(10, 41 * Min, 2, 2);
    f.set("Kat", "KatNr", 2, "EtOK1", false);

    builder(31).BuildCategoryResults({1, 2}, *doc);
    const std::map<QString, QString> official = placeByName();
    ASSERT_EQ(official, (std::map<QString, QString>{{"L2", "1"},
                                                   {"L3", "1"},
                                                   {"L4", "3"},
                                                   {"L8", "4"},
                                                   {"L7", MLTranslate("AK_notclass")},
                                                   {"L5", ""},
                                                   {"L9", ""},
                                                   {"L10", ""}}));

    const QList<int> everybody{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const struct
    {
        const char *name;
        int variant;
        std::function<QList<TResultPlace>(TResultListBuilder &)> build;
        int rows;
    } lists[] = {
        {"club", 32, [&](TResultListBuilder &b) { return b.BuildClubResults({1, 2, 3}, QString(), *doc); }, 8},
        {"club with disciplines", 132,
         [&](TResultListBuilder &b) { return b.BuildClubResults({1, 2, 3}, QString(), *doc); }, 8},
        {"single", 3, [&](TResultListBuilder &b) { return b.BuildSingleResults(everybody, *doc); }, 8},
        {"press", 35, [&](TResultListBuilder &b) { return b.BuildPressResults({3}, 2, *doc); }, 3},
        {"club extended", 34, [&](TResultListBuilder &b) { return b.BuildClubExtResults({1}, 3, *doc); }, 6},
        {"nations", 36, [&](TResultListBuilder &b) { return b.BuildNationResults({"AUT"}, 1, *doc); }, 3},
    };
    for (const auto &l : lists) {
        SCOPED_TRACE(l.name);
        const QList<TResultPlace> places = l.build(builder(l.variant));
        const QStringList names = column(1), shown = column(26);
        ASSERT_EQ(names.size(), l.rows) << names.join(' ').toStdString();
        ASSERT_EQ(places.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            const std::string name = names[i].toStdString();
            ASSERT_TRUE(official.count(names[i])) << name;
            EXPECT_EQ(shown[i].toStdString(), official.at(names[i]).toStdString()) << name;
            // The place kept for the files and labels is the one printed.
            const QString kept = places[i].place > 0 ? QString::number(places[i].place) : QString();
            EXPECT_EQ(kept.toStdString(), (shown[i] == MLTranslate("AK_notclass") ? QString() : shown[i]).toStdString())
                << name;
        }
    }
    // The leaders of the press list are those of the official list: the
    // first two of category 1, none of the annulled one.
    builder(35).BuildPressResults({3}, 2, *doc);
    EXPECT_EQ(column(1), (QStringList{"L2", "L3", "L4"}));
}

// A runner whose punches lack the course's last control but whose finish
// came another way (an edit of his record) keeps it when a list recomputes
// the times first: he is in the club and single lists and with the speaker.
TEST_F(FurtherResultLists, AFinishNotFromThePunchesStaysInTheListsAndWithTheSpeaker)
{
    int position = 0;
    for (int code : {31, 32, 100})
        f.add("BahnPosten", {{"BahnNr", 7}, {"TbNr", 1}, {"PNr", ++position}, {"CodeNr", code}});
    runner(1, 30 * Min);
    f.add("TeilnZeit", {{"TeilnIdNr", 1}, {"CodeNr1", 31}, {"Zeit1", T0 + 10 * Min}, {"CodeNr2", 32},
                        {"Zeit2", T0 + 20 * Min}, {"CodeNr3", 100}, {"Zeit3", T0 + 30 * Min}});
    // Punches 31 and 32, the finish typed into the record.
    runner(2, 28 * Min);
    f.add("TeilnZeit", {{"TeilnIdNr", 2}, {"CodeNr1", 31}, {"Zeit1", T0 + 9 * Min}, {"CodeNr2", 32},
                        {"Zeit2", T0 + 18 * Min}});
    f.set("Teiln", "IdNr", 2, "Zeit1", WKZeitNone);

    builder(32).BuildClubResults({1}, QString(), *doc);
    EXPECT_EQ(column(1), (QStringList{"L1", "L2"}));
    EXPECT_EQ(column(26), (QStringList{"2", "1"}));
    EXPECT_EQ(column(16), (QStringList{"30:00", "28:00"}));
    builder(3).BuildSingleResults({2, 1}, *doc);
    EXPECT_EQ(column(1), (QStringList{"L2", "L1"}));
    EXPECT_EQ(column(26), (QStringList{"1", "2"}));
    EXPECT_EQ(f.value("Teiln", "IdNr", 2, "Ziel1").toInt(), T0 + 28 * Min);
    EXPECT_EQ(f.value("Teiln", "IdNr", 2, "Zeit1").toInt(), 28 * Min);

    TSpeakerReader reader(f.folder, 1);
    TSpeakerSource source;
    ASSERT_TRUE(reader.Read(1, source));
    std::vector<TSpeakerRow> rows = SpeakerRows(source);
    SpeakerPass(rows, source, {}, T0 + 60 * Min, false);
    ApplySortOrder(rows, SortZeit, 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].IdNr, 2);
    EXPECT_EQ(rows[0].Ziel, T0 + 28 * Min);
    EXPECT_EQ(rows[0].Zeit, 28 * Min);
    EXPECT_EQ(rows[0].Pl, 1);
    EXPECT_EQ(rows[1].Pl, 2);
}

} // namespace
