// The participant lists without a window: the counts of the club count report
// and the IOF XML entry list, written to a real file and checked against the
// IOF DTD.
#include "entries/MldTeilnExport.h"

#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/WKZeit.h"
#include "core/tests/CompetitionFixture.h"
#include "core/tests/IofDtd.h"
#include "testing/TestSupport.h"

#include <QDate>
#include <QDir>

namespace {

class MldTeilnExport : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        WKDaten().WKFolder = db;
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren <21>"}, {"Startgeld", 12.0}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen \"21\""}, {"Startgeld", 12.0}});
        add("Adress", {{"IdNr", 1}, {"Name", "Jörg Groß"}, {"Strasse", "Hauptstraße 1"}, {"Ort", "Köln"},
                       {"EMail", "a&b@example.org"}});
        add("Club", {{"ClubNr", 0}, {"Ort", "Vakant"}});
        add("Club", {{"ClubNr", 1}, {"Ort", "Düsseldorf"}, {"Abk", "Lauf & Co"}, {"Nat", "GER"},
                     {"AdressIdNr", 1}});
        add("Club", {{"ClubNr", 2}, {"Ort", "Wien"}, {"Abk", "ÖTK"}, {"Nat", "AUT"}});
        add("Club", {{"ClubNr", 3}, {"Ort", "Graz"}, {"Abk", "OLC"}});
    }
    TempHome home;
};

TEST_F(MldTeilnExport, ClubCountsTakeEveryParticipantWithoutClub)
{
    const std::vector<QVariant> clubs = {1, 1, 2, 0, -1, -10, -10, QVariant()};
    int id = 0;
    for (const QVariant &c : clubs)
        add("Teiln", {{"IdNr", ++id}, {"Name", "X"}, {"ClubNr", c}});
    Table teiln(db, "Teiln");
    teiln.open();
    // Club 3 is chosen but has nobody: it is listed with 0.
    const TeilnClubCounts counts = CountTeilnByClub(teiln, {0, 1, 2, 3});
    EXPECT_EQ(counts.withoutClub, 4); // -1, twice -10 from the archive, and a null
    const QList<std::pair<int, int>> expected = {{0, 1}, {1, 2}, {2, 1}, {3, 0}};
    EXPECT_EQ(counts.perClub, expected);
    EXPECT_EQ(counts.total, 8);

    // Fewer clubs chosen: the total counts only what is listed.
    const TeilnClubCounts some = CountTeilnByClub(teiln, {1});
    EXPECT_EQ(some.total, 6);
    EXPECT_EQ(CountTeilnBy(teiln, "ClubNr").value(-10), 2);
}

TEST_F(MldTeilnExport, EntryListOfTwentyValidatesAgainstTheDtd)
{
    SKIP_WITHOUT_IOF_FILES();
    const QStringList names = {"Müller", "Bäcker", "Groß", "Öztürk", "Ärmel", "O'Brien", "Smith & Sons", "<Tag>",
                               "Šimek", "Łukasz", "Weiß", "Jäger", "Köhler", "Fuß", "Zoë", "Øre", "Hüsch",
                               "Brandt", "Ende", "Ohne Verein"};
    QList<int> ids;
    for (int i = 0; i < names.size(); ++i) {
        // Sorted by club as the report by clubs lists them: club 1, 2, then none.
        const int club = i < 8 ? 1 : i < 15 ? 2 : i < 19 ? -1 : -10;
        add("Teiln", {{"IdNr", i + 1}, {"Name", names[i]}, {"Vorname", "Änne \"Q\""}, {"KatNr", 1 + i % 2},
                      {"ClubNr", club}, {"Maennlich", i % 2 == 0}, {"Jgg", i % 3 == 0 ? QVariant(85) : QVariant(2004)},
                      {"SIKartenNr1", 100000 + i}, {"DBIdNr", QString("ID&%1").arg(i)},
                      {"AdressIdNr", i == 0 ? 1 : -1}});
        ids << i + 1;
    }
    ids << 99; // gone meanwhile: left out
    Table teiln(db, "Teiln"), club(db, "Club"), adress(db, "Adress"), kat(db, "Kat"), bahnen(db, "Bahnen");
    for (Table *t : {&teiln, &club, &adress, &kat, &bahnen})
        t->open();
    AppCfg().XMLListKind = "ResultList";
    AppCfg().InterfaceFormat = 0;
    const QString file = QDir(home.path()).filePath("entries.xml");
    ASSERT_TRUE(WriteEntryListXML(file, ids, EntryListTables{teiln, club, adress, kat, bahnen}, 1, 1));
    EXPECT_EQ(AppCfg().XMLListKind, "ResultList"); // the run-time form is given back
    EXPECT_EQ(AppCfg().InterfaceFormat, 0);

    const QByteArray bytes = readFileBytes(file);
    const QString text = QString::fromLatin1(bytes);
    EXPECT_EQ(IofDtdErrors(text), "");
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"));
    for (const char *piece : {"<ShortName>Lauf &amp; Co Düsseldorf</ShortName>", "<Family>Smith &amp; Sons</Family>",
                              "<Family>&lt;Tag&gt;</Family>", "<Given>Änne &quot;Q&quot;</Given>",
                              "<Family>&#352;imek</Family>", "<Date>1985</Date>", "<Date>2004</Date>",
                              "<ClassShortName>Herren &lt;21&gt;</ClassShortName>", "<ClubId></ClubId>",
                              "<PersonId>ID&amp;0</PersonId>", "mailAddress=\"a&amp;b@example.org\""})
        EXPECT_TRUE(text.contains(QString::fromUtf8(piece))) << piece;
    EXPECT_TRUE(text.contains("<Date>" + QDate::currentDate().toString("yyyy-MM-dd") + "</Date>"));
    // One ClubEntry per run of a club: 1, 2, the participants without club
    // (-1), and the one from the archive without club (-10).
    EXPECT_EQ(text.count("<ClubEntry>"), 4);
    EXPECT_EQ(text.count("</ClubEntry>"), 4);
    EXPECT_EQ(text.count("<Entry>"), 20);
    EXPECT_TRUE(text.endsWith("</EntryList>\r\n"));
}

TEST_F(MldTeilnExport, EntryListToAFolderThatIsNotThereFails)
{
    Table teiln(db, "Teiln"), club(db, "Club"), adress(db, "Adress"), kat(db, "Kat"), bahnen(db, "Bahnen");
    for (Table *t : {&teiln, &club, &adress, &kat, &bahnen})
        t->open();
    EXPECT_FALSE(WriteEntryListXML(QDir(home.path()).filePath("missing/entries.xml"), {1},
                                   EntryListTables{teiln, club, adress, kat, bahnen}, 1, 1));
}

} // namespace
