// Every participant of a competition written as exchange file and read back
// into an empty competition comes back with every field as it was, in the
// delimited and in the fixed-width form.
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/TeilnImport.h"
#include "core/WKZeit.h"
#include "core/tests/CompetitionFixture.h"
#include "core/tests/PrintQt.h"
#include "platform/Win1252.h"
#include "reports/TeilnExport.h"
#include "reports/WKExport.h"
#include "testing/TestSupport.h"

#include "core/tests/KeptSettings.h"
#include <QTemporaryDir>

namespace {

// Runs once per exchange layout; the parameter value 1 is named FixedWidth and 0 Delimited. SetUp
// fills the source competition with three categories, three clubs, one address and four
// participants.
class WKExchangeRoundTrip : public CompetitionFixture, public ::testing::WithParamInterface<int>
{
protected:
    KeptSettings kept; // first: what the test opens goes before the settings it uses
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        EnsureTranslationTable();
        // Both the export and the import take the delimiter from CSVDelimiterChar(), so these
        // settings must be fixed before either runs.
        AppCfg().CSVDelim = 1;
        AppCfg().CSVStringDelim = 0;
        AppCfg().ExcelFormat = false;
        AppCfg().InterfaceFormat = std::uint8_t(GetParam());

        const struct
        {
            int nr;
            const char *kurz, *lang;
        } kats[] = {{1, "H21E", "Herren Elite"}, {2, "D21E", "Damen Elite"}, {3, "Offen", "Offene Klasse"}};
        for (const auto &k : kats)
            add("Kat", {{"KatNr", k.nr}, {"KatKurz", k.kurz}, {"KatLang", QString::fromUtf8(k.lang)}});
        const struct
        {
            int nr;
            const char *ort, *abk, *nat;
        } clubs[] = {{1, "Musterhausen", "TSV", "GER"}, {2, "Köln", "SC", "GER"}, {3, "Wien", "OLC", "AUT"}};
        for (const auto &c : clubs)
            add("Club", {{"ClubNr", c.nr}, {"Ort", QString::fromUtf8(c.ort)}, {"Abk", c.abk}, {"Nat", c.nat}});
        add("Adress", {{"IdNr", 7}, {"Name", "Anna Müller"}, {"Strasse", "Hauptstr. 1"}, {"Zus", "Hof"},
                       {"PLZ", "50667"}, {"Ort", "Köln"}, {"Tel", "0221 1"}, {"Fax", "0221 2"}, {"EMail", "a@m.de"}});

        // start = 360000 and finish = 360000 + 27000 + 300 = 387300, which gives Zeit1 = 27300 for
        // the first participant.
        const TWKZeit start = 10 * 36000, finish = start + 45 * 600 + 300;
        // Participant 1 fills every exchanged field. Text2 holds a semicolon and Text3 quotes, and
        // the delimited form must carry both through unchanged.
        add("Teiln", {{"IdNr", 1}, {"StartNr", 101}, {"SIKartenNr1", 500101}, {"DBIdNr", "D-17"},
                      {"Name", "Müller"}, {"Vorname", "Anna"}, {"Jgg", 85}, {"Maennlich", false}, {"StBlock1", 2},
                      {"AKKen1", true}, {"Start1", start}, {"Ziel1", finish}, {"Zeit1", finish - start},
                      {"NCKen1", 0}, {"ClubNr", 2}, {"KatNr", 2}, {"Num1", 4}, {"Num2", 0}, {"Num3", 12},
                      {"Text1", "erste"}, {"Text2", "Mayer; Sohn"}, {"Text3", "\"zitiert\""}, {"AdressIdNr", 7},
                      {"ClubIdNr", 33}, {"MietSIKarte", true}, {"IstStartgeld", 12.5}, {"Bezahlt", true}});
        // Ziel1 is finish + 1200 while Zeit1 is finish + 600 - start, so neither value can be
        // derived from the others and each must come back as stored.
        add("Teiln", {{"IdNr", 2}, {"StartNr", 102}, {"SIKartenNr1", 7}, {"Name", "Schäfer"}, {"Vorname", "Jörg"},
                      {"Jgg", 5}, {"ClubNr", 1}, {"KatNr", 1}, {"Start1", start + 600}, {"Ziel1", finish + 1200},
                      {"Zeit1", finish + 600 - start}, {"NCKen1", 3}, {"IstStartgeld", 0.0}});
        // Participant 3 has no club and no address, and most of its fields stay at their defaults.
        add("Teiln", {{"IdNr", 3}, {"StartNr", 103}, {"Name", "Ohne"}, {"Vorname", "Verein"}, {"KatNr", 3}});
        // Jgg 0 and the non-ASCII characters in Text1 must survive the trip through the file.
        add("Teiln", {{"IdNr", 4}, {"StartNr", 104}, {"Name", "Groß"}, {"Vorname", "Peter"}, {"Jgg", 0},
                      {"ClubNr", 3}, {"KatNr", 1}, {"Text1", "ß€"}});
    }

    TempHome home;
    ScriptedMessages messages;
};

// Every field of a participant that the exchange file carries.
const QStringList kFields = {"StartNr", "SIKartenNr1", "DBIdNr", "Name", "Vorname", "Jgg", "Maennlich",
                             "StBlock1", "AKKen1", "Start1", "Ziel1", "Zeit1", "NCKen1", "ClubNr", "KatNr",
                             "Num1", "Num2", "Num3", "Text1", "Text2", "Text3", "ClubIdNr", "MietSIKarte",
                             "IstStartgeld", "Bezahlt"};
// Compared only for participants that have an address.
const QStringList kAddress = {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"};

TEST_P(WKExchangeRoundTrip, EveryFieldComesBackEqual)
{
    QTemporaryDir files, target;
    // The fixed-width form is written as .ssd and the delimited form as .csv.
    const QString file = files.path() + (GetParam() == 1 ? "/wk.ssd" : "/wk.csv");
    QString error;
    // The call returns the number of participants written; all four are expected.
    ASSERT_EQ(WriteWKExportFile(db, file, {1, SSMMSS}, &error), 4) << error.toStdString();

    QStringList lines;
    ASSERT_TRUE(ReadImportLines(file, lines));
    // The header line must fit the layout that the import expects for the participant header.
    EXPECT_TRUE(FormatLineFits(lines.first(), TeilnHeader(), CSVDelimiterChar()));

    // An empty target competition with every table created, so all participants, clubs and
    // categories must come from the file.
    Database &d = Database::open(target.path(), true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    TTeilnImportSettings s;
    s.rules = TImportRules::Exchange;
    s.mode = imReplace;
    // New clubs and categories are allowed so that the import can create all three of each in the
    // empty target.
    s.clubsNew = s.katsNew = true;
    s.format = GetParam();
    s.delimiter = CSVDelimiterChar();
    s.timeFormat = SSMMSS;
    const TImportResult r = ImportTeilnFile(target.path(), file, s);
    ASSERT_EQ(r.outcome, TImportResult::Done) << r.error.toStdString();
    EXPECT_EQ(r.counts.teilnInserted, 4);
    EXPECT_EQ(r.counts.teilnErrors, 0);
    EXPECT_TRUE(r.log.isEmpty()) << (r.log.isEmpty() ? "" : r.log.first().message.toStdString());

    Table from(db, "Teiln"), to(target.path(), "Teiln"), fromAdr(db, "Adress"), toAdr(target.path(), "Adress");
    for (Table *t : {&from, &to, &fromAdr, &toAdr})
        t->open();
    for (from.first(); !from.eof(); from.next()) {
        const int nr = from.value("StartNr").toInt();
        SCOPED_TRACE(nr);
        // Rows are matched by StartNr because the import assigns its own record ids.
        ASSERT_TRUE(to.locate("StartNr", nr));
        for (const QString &f : kFields)
            EXPECT_EQ(to.value(f), from.value(f)) << f.toStdString();
        const int adr = from.value("AdressIdNr").toInt();
        if (adr > 0) {
            ASSERT_TRUE(fromAdr.locate("IdNr", adr));
            // The target's address is found through its own AdressIdNr, which need not equal the
            // source's 7.
            ASSERT_TRUE(toAdr.locate("IdNr", to.value("AdressIdNr")));
            for (const QString &f : kAddress)
                EXPECT_EQ(toAdr.value(f), fromAdr.value(f)) << f.toStdString();
        } else {
            // A participant without an address gets -1 in the target.
            EXPECT_EQ(to.value("AdressIdNr").toInt(), -1);
        }
    }
    for (int nr : {1, 2, 3})
        for (const char *f : {"Ort", "Abk", "Nat"}) {
            // Opened anew for each field and compared with the source value read through valueOf.
            Table c(target.path(), "Club");
            c.open();
            ASSERT_TRUE(c.locate("ClubNr", nr));
            EXPECT_EQ(c.value(f), valueOf("Club", "ClubNr", nr, f)) << f;
        }
    for (int nr : {1, 2, 3})
        for (const char *f : {"KatKurz", "KatLang"}) {
            Table k(target.path(), "Kat");
            k.open();
            ASSERT_TRUE(k.locate("KatNr", nr));
            EXPECT_EQ(k.value(f), valueOf("Kat", "KatNr", nr, f)) << f;
        }
    for (Table *t : {&from, &to, &fromAdr, &toAdr})
        t->close();
    // Releases the target database that Database::open registered for this test.
    Database::release(target.path());
}

INSTANTIATE_TEST_SUITE_P(Formats, WKExchangeRoundTrip, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param == 1 ? "FixedWidth" : "Delimited");
                         });

} // namespace
