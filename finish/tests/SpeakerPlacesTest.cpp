// The speaker announces the places the preliminary result list prints: both
// are built on the same competition folder on disk and compared runner by
// runner, for a table of small categories and for a random event.

#include "startlists/tests/DrawFolder.h"

#include "core/MLTranslator.h"
#include "finish/ResultList.h"
#include "finish/SpeakerList.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"

#include <QDir>
#include <QHash>

#include <gtest/gtest.h>

#include <iostream>
#include <random>

namespace {

constexpr TWKZeit N = WKZeitNone;
constexpr TWKZeit Min = WKZeitMinute;
constexpr TWKZeit T0 = 60 * Min;
// The speaker's clock: after every finish of the cases.
constexpr TWKZeit Now = T0 + 240 * Min;

struct Runner
{
    TWKZeit start = N; // Start1 (a mass start category ignores it)
    TWKZeit finish = N;
    int status = 0;
    bool ak = false;
};

Runner ak(TWKZeit start, TWKZeit finish, int status = 0) { return {start, finish, status, true}; }

// What one runner got in the list and from the speaker.
struct Placed
{
    int place = -1;      // -1: none (or not in the list at all)
    TWKZeit gap = N;     // to the leader, for a placed runner
    QString text;        // the place column
    bool listed = false; // the list prints the runner
};

class SpeakerPlacesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTranslationTable();
        reportDir = QDir(f.home.path()).filePath("Report");
        ASSERT_FALSE(InstallDefaultLayouts(reportDir).isEmpty());
        f.addClub(1, "Bern");
        f.add("Bahnen", {{"BahnNr", 7}, {"Bez", "Lang"}});
        f.add("BahnTeil", {{"BahnNr", 7}, {"TbNr", 1}, {"Bez", "Lauf"}});
    }

    // A category of its own for the runners; returns the IdNr of each.
    std::vector<int> addCategory(int kat, const std::vector<Runner> &runners, bool massStart = false)
    {
        f.addKat(kat, T0, Min, massStart ? 0 : 1, 0, 7);
        std::vector<int> ids;
        for (const Runner &r : runners) {
            const int id = ++lastId;
            f.add("Teiln", {{"IdNr", id}, {"KatNr", kat}, {"ClubNr", 1}, {"StartNr", id}, {"Name", QString("L%1").arg(id)},
                            {"Start1", r.start}, {"Ziel1", r.finish}, {"Zeit1", SubWKZeit(r.finish, r.start)},
                            {"NCKen1", r.status}, {"AKKen1", r.ak}, {"MldKen1", true}});
            ids.push_back(id);
        }
        return ids;
    }

    // The preliminary result list of the category, by IdNr.
    QHash<int, Placed> listed(int kat)
    {
        TRptDocument doc;
        EXPECT_TRUE(doc.LoadLayout(reportDir + "/Default/005050001.rpf"));
        TResultListSettings s;
        s.variant = 1;
        s.timeText = "14:05";
        TResultListBuilder builder(f.folder, s);
        const QList<TResultPlace> places = builder.BuildCategoryResults({kat}, doc);
        // One line row per runner, in the order of the places.
        QStringList texts;
        const int column = doc.LineColumns(1).FindColumn(0, 26);
        for (int i = 0; i < doc.Rows.Count(); ++i)
            if (doc.Rows.Kinds[i] == rkLine1)
                texts << doc.Rows.Strings[i].split('\t').value(column);
        EXPECT_EQ(texts.size(), places.size());
        QHash<int, Placed> byId;
        for (int k = 0; k < places.size(); ++k)
            byId.insert(places[k].idNr, Placed{places[k].place, places[k].diff, texts.value(k), true});
        return byId;
    }

    // The speaker's rows of the category after the window's first pass.
    QHash<int, Placed> announced(int kat)
    {
        TSpeakerReader reader(f.folder, 1);
        TSpeakerSource source;
        EXPECT_TRUE(reader.Read(kat, source));
        std::vector<TSpeakerRow> rows = SpeakerRows(source);
        SpeakerPass(rows, source, {}, Now, false);
        QHash<int, Placed> byId;
        for (const TSpeakerRow &r : rows)
            byId.insert(r.IdNr, Placed{r.Pl, r.Diff, SpeakerPlaceText(r), false});
        return byId;
    }

    // Every runner of the category has the list's place from the speaker
    // (none where the list gives none or does not print him), the list's gap
    // when placed and the list's place text; answers how many differ.
    int compare(int kat, const std::vector<int> &ids)
    {
        const QHash<int, Placed> list = listed(kat), speaker = announced(kat);
        int differ = 0;
        for (int id : ids) {
            const Placed l = list.value(id), s = speaker.value(id);
            const bool same = s.place == l.place && (l.place < 0 || s.gap == l.gap) && (!l.listed || s.text == l.text);
            if (!same) {
                ++differ;
                ADD_FAILURE() << "category " << kat << " runner " << id << ": list place " << l.place << " \""
                              << l.text.toStdString() << "\" gap " << l.gap << ", speaker place " << s.place << " \""
                              << s.text.toStdString() << "\" gap " << s.gap;
            }
        }
        return differ;
    }

    DrawFolder f;
    QString reportDir;
    int lastId = 0;
};

TEST_F(SpeakerPlacesTest, TheSpeakerPlacesEqualThePreliminaryListsInEveryCase)
{
    const struct
    {
        const char *name;
        std::vector<Runner> runners;
        std::vector<int> places; // of each runner, -1 none
        bool massStart = false;
    } cases[] = {
        {"ties share a place, the next skips",
         {{T0, T0 + 30 * Min}, {T0 + Min, T0 + 31 * Min}, {T0 + 2 * Min, T0 + 33 * Min}},
         {1, 1, 3}},
        {"a finish without a start has no run time and no place",
         {{N, T0 + 20 * Min}, {T0, T0 + 30 * Min}, {N, T0 + 25 * Min}, {T0, T0 + 31 * Min}},
         {-1, 1, -1, 2}},
        {"the fastest runner out of competition is not placed",
         {ak(T0, T0 + 25 * Min), {T0, T0 + 30 * Min}, {T0, T0 + 31 * Min}},
         {-1, 1, 2}},
        {"out of competition tied with the winners",
         {ak(T0, T0 + 30 * Min), {T0, T0 + 30 * Min}, {T0, T0 + 30 * Min}, {T0, T0 + 32 * Min}},
         {-1, 1, 1, 3}},
        {"statuses with and without a finish",
         {{T0, T0 + 20 * Min, 3}, {T0, T0 + 30 * Min}, {T0, T0 + 29 * Min, 4}, {T0, N, 2}, {T0, T0 + 35 * Min, 9}},
         {-1, 1, -1, -1, -1}},
        {"on the course, not started yet, did not start",
         {{T0, N}, {T0 + 300 * Min, N}, {T0, T0 + 40 * Min}, {N, N, 1}},
         {-1, -1, 1, -1}},
        {"a finish before the start",
         {{T0 + 40 * Min, T0 + 30 * Min}, {T0, T0 + 35 * Min}},
         {-1, 1}},
        {"nobody to place",
         {ak(T0, T0 + 30 * Min), {N, T0 + 30 * Min}, {T0, N}},
         {-1, -1, -1}},
        {"out of competition without a finish and with a status",
         {ak(T0, N), ak(T0, T0 + 30 * Min, 3), {T0, T0 + 45 * Min}, ak(N, T0 + 20 * Min)},
         {-1, -1, 1, -1}},
        {"a mass start ranks by the finish alone",
         {{N, T0 + 31 * Min}, {T0 + 5 * Min, T0 + 30 * Min}, ak(N, T0 + 29 * Min), {N, T0 + 31 * Min}},
         {2, 1, -1, 2},
         true},
    };
    int kat = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++kat;
        const std::vector<int> ids = addCategory(kat, c.runners, c.massStart);
        const QHash<int, Placed> list = listed(kat), speaker = announced(kat);
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(list.value(ids[i]).place, c.places[i]) << "list, runner " << i + 1;
            EXPECT_EQ(speaker.value(ids[i]).place, c.places[i]) << "speaker, runner " << i + 1;
        }
        EXPECT_EQ(compare(kat, ids), 0);
        // A runner out of competition reads as in the list.
        for (size_t i = 0; i < ids.size(); ++i)
            if (c.runners[i].ak) {
                EXPECT_EQ(speaker.value(ids[i]).text, MLTranslate("AK_notclass")) << "runner " << i + 1;
            }
    }
}

// A random event: categories of single and mass starts, ties, runners
// without start or finish, statuses, runners out of competition.
TEST_F(SpeakerPlacesTest, EverySpeakerPlaceOfARandomEventIsTheListsPlace)
{
    std::mt19937 random(20261213);
    const auto chance = [&random](int percent) { return int(random() % 100) < percent; };
    int compared = 0, placed = 0, differ = 0;
    for (int kat = 1; kat <= 12; ++kat) {
        const bool massStart = kat % 4 == 0;
        const int count = 5 + int(random() % 40);
        std::vector<Runner> runners;
        for (int i = 0; i < count; ++i) {
            Runner r;
            r.start = chance(6) ? N : T0 + int(random() % 90) * Min;
            const TWKZeit base = r.start < N ? r.start : T0;
            // Whole minutes now and then, so times tie.
            const TWKZeit run = chance(30) ? (20 + int(random() % 10)) * Min : 20 * Min + int(random() % 24000);
            r.finish = chance(15) ? N : chance(3) ? base - 5 * Min : base + run;
            r.status = chance(12) ? 1 + int(random() % 5) : 0;
            r.ak = chance(8);
            runners.push_back(r);
        }
        const std::vector<int> ids = addCategory(kat, runners, massStart);
        differ += compare(kat, ids);
        compared += count;
        for (const Placed &p : listed(kat))
            placed += p.place > 0 ? 1 : 0;
    }
    std::cout << "[          ] " << compared << " runners, " << placed << " placed, " << differ
              << " speaker places differ from the list" << std::endl;
    EXPECT_GT(placed, 0);
    EXPECT_EQ(differ, 0);
}

} // namespace
