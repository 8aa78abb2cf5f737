// The look-ups of the entry lists and labels read every table once; what
// they find must be what the searches of one record at a time find
// (core/LookupTexts.h, GetStartTime, PrintTeilnLabel) on the same tables:
// numbers that are missing, negative or null, categories with and without
// course, mass and single starts, own addresses and none.
#include "entries/MldTeilnListen.h"

#include "core/LookupTexts.h"
#include "core/PXWKZeiten.h"
#include "entries/tests/CompetitionFolder.h"
#include "platform/ReadTransaction.h"
#include "reports/DWLabels.h"
#include "reports/TeilnExport.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class MldTeilnListenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Course 1 starts together at 10:00, course 2 one by one; category 3
        // has a course that does not exist, category 4 none at all.
        competition.add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}, {"StartZ11", 3600000}, {"StartTyp1", 0}});
        competition.add("Bahnen", {{"BahnNr", 2}, {"Bez", "Kurz"}, {"StartTyp1", 1}});
        competition.add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}, {"BahnKm", 4.5}, {"BahnHm", 120}});
        competition.add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 2}, {"BahnKm", 1.2}, {"BahnHm", 30}});
        competition.add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 1}});
        competition.add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"BahnNr1", 2}});
        competition.add("Kat", {{"KatNr", 3}, {"KatKurz", "H40"}, {"KatLang", "Herren 40"}, {"BahnNr1", 9}});
        competition.add("Kat", {{"KatNr", 4}, {"KatKurz", "D40"}, {"KatLang", "Damen 40"}, {"StartZ11", 4000000},
                                {"StartTyp1", 0}});
        competition.add("Club", {{"ClubNr", 1}, {"Ort", "Bonn"}, {"Abk", "OLG"}});
        competition.add("Club", {{"ClubNr", 2}, {"Ort", "Köln"}});
        competition.add("Adress", {{"IdNr", 7}, {"Name", "Eigene"}, {"Strasse", "Weg 1"}, {"PLZ", "53111"}, {"Ort", "Bonn"}});
        // id, KatNr, ClubNr, Start1, AdressIdNr (null where absent)
        const QVariant none;
        const QList<std::tuple<int, QVariant, QVariant, QVariant, QVariant>> rows = {
            {1, 1, 1, 3700000, 7},   // mass start of the course wins
            {2, 2, 2, 3800000, none},  // single start: the own one
            {3, 2, 5, none, 8},      // single start without one; unknown club and address
            {4, 3, -1, 3900000, -1}, // course missing: the category decides
            {5, 4, none, 3950000, none}, // no course: the category's mass start
            {6, 99, 1, 3650000, 7},  // unknown category
            {7, none, none, none, none},
        };
        for (const auto &[id, kat, club, start, adress] : rows)
            competition.add("Teiln", {{"IdNr", id}, {"Name", QString("Läufer %1").arg(id)}, {"Vorname", "Eva"},
                                      {"KatNr", kat}, {"ClubNr", club}, {"Start1", start}, {"AdressIdNr", adress},
                                      {"Pl1", id == 1 ? QVariant(3) : QVariant()}});
        for (Table *t : {&kat, &club, &adress, &bahnen, &bahnTeil, &teiln}) {
            t->setDatabaseName(competition.path());
            t->open();
        }
    }

    TempHome home;
    ScriptedMessages messages;
    CompetitionFolder competition;
    Table kat{competition.path(), "Kat"}, club{competition.path(), "Club"}, adress{competition.path(), "Adress"},
        bahnen{competition.path(), "Bahnen"}, bahnTeil{competition.path(), "BahnTeil"},
        teiln{competition.path(), "Teiln"};
};

TEST_F(MldTeilnListenTest, ListLookUpsFindWhatTheSearchesFind)
{
    kat.setIndexName("KatKurz");
    club.setIndexName("OrtAbk");
    ReadTransaction snapshot(teiln);
    const TTeilnListLookups look(kat, club, adress, bahnen, 1);
    const TTeilnListRows rows(teiln, {"IdNr", "KatNr", "ClubNr", "Start1", "AdressIdNr", "Name"},
                              Table::BatchOrder::Stored);
    ASSERT_EQ(rows.size(), 7);
    for (teiln.first(); !teiln.eof(); teiln.next()) {
        const int id = teiln.fieldByName("IdNr").asInteger();
        SCOPED_TRACE(id);
        const int r = rows.rowOfId(id);
        ASSERT_GE(r, 0);
        const auto asInt = [&](const char *f) { return teiln.fieldByName(f).isNull() ? -1 : teiln.fieldByName(f).asInteger(); };
        EXPECT_EQ(rows.value(r, "Name"), teiln.value("Name"));
        EXPECT_EQ(rows.value(r, "Start1"), teiln.value("Start1"));
        EXPECT_EQ(look.KatLang(asInt("KatNr")), KatLangByNr(asInt("KatNr"), kat));
        EXPECT_EQ(look.KatKurz(asInt("KatNr")), KatKurzByNr(asInt("KatNr"), kat));
        EXPECT_EQ(look.ClubName(asInt("ClubNr")), ClubNameByNr(asInt("ClubNr"), club));
        EXPECT_EQ(look.AddressText(asInt("AdressIdNr")), AddressTextById(asInt("AdressIdNr"), adress, false));
        bool mass = false;
        EXPECT_EQ(look.StartTime(rows.value(r, "KatNr"), rows.value(r, "Start1")),
                  GetStartTime(teiln, bahnen, mass, 1, kat));
    }
    EXPECT_EQ(rows.rowOfId(42), -1);
    // The cases the fixture is made of, spelled out once.
    EXPECT_EQ(look.ClubName(5), "???");
    EXPECT_EQ(look.ClubName(-1), "");
    EXPECT_EQ(look.KatLang(99), "???");
    EXPECT_EQ(look.AddressText(8), "");
    EXPECT_EQ(look.AddressText(7), "Weg 1, , 53111, Bonn");
    EXPECT_EQ(look.StartTime(1, 3700000), 3600000);
    EXPECT_EQ(look.StartTime(2, QVariant()), WKZeitNone);
    EXPECT_EQ(look.StartTime(4, 3950000), 4000000);
}

// The labels of all participants built from the records read once carry the
// same texts, field by field, as those built by searching record by record.
TEST_F(MldTeilnListenTest, LabelsFromTheRecordsReadOnceEqualTheSearchedOnes)
{
    TLabelLayout layout;
    for (int nr = 1; nr <= 150; ++nr) {
        auto field = std::make_unique<TLabelFeld>();
        field->FieldNr = nr;
        layout.Fields.push_back(std::move(field));
    }
    TLabelPrintOut byRecord("a", layout), fromMemory("b", layout);
    const TeilnLabelSettings settings{"Lauf", 1, false, 0, 0};
    for (teiln.first(); !teiln.eof(); teiln.next()) {
        byRecord.NewLabel();
        PrintTeilnLabel(byRecord, settings, teiln, adress, kat, bahnen, bahnTeil, club);
    }
    ReadTransaction snapshot(teiln);
    const TTeilnListRows rows(teiln, TeilnLabelFields(1), Table::BatchOrder::Stored);
    TTeilnLabelBook book(adress, kat, bahnen, bahnTeil, club, 1);
    for (teiln.first(); !teiln.eof(); teiln.next()) {
        fromMemory.NewLabel();
        book.Print(fromMemory, settings, rows.reader(rows.rowOfId(teiln.fieldByName("IdNr").asInteger())));
    }
    const auto texts = [](const TLabelPrintOut &out) {
        QStringList l;
        for (const auto &e : out.Queue())
            l << QString::number(e.field) + "=" + e.text;
        return l;
    };
    EXPECT_EQ(texts(fromMemory), texts(byRecord));
    EXPECT_TRUE(texts(byRecord).join('|').contains("5.7 ")) << texts(byRecord).join('|').toStdString();
}

} // namespace
