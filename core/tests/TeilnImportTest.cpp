// The participant import engine on real competition databases: line rules
// of the entry and the exchange import, modes and identifying fields, clubs
// and categories, addresses, the duplicate count, and the one transaction of
// a whole file.
#include "core/TeilnImport.h"

#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKZeit.h"
#include "core/tests/CompetitionFixture.h"
#include "core/tests/PrintQt.h"
#include "platform/SystemFormats.h"
#include "platform/Win1252.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Cols = std::map<int, QString>;

// The female mark of the translation table in use.
QString female() { return MLTranslate("W_Female"); }

// A delimited participant line with the given columns (";" and double quotes).
QString teilnLine(const Cols &cols)
{
    // Every column gets a slot, so unset columns stay empty and the joined line always has Count
    // fields; for example, with three columns, {0:"a", 2:"b"} gives "a;;b".
    QStringList f(TeilnCol::Count);
    for (const auto &[c, v] : cols)
        f[c] = v;
    return f.join(QLatin1Char(';'));
}

// Builds a club line the same way as teilnLine, using the club column layout of ClubCol::Count
// fields.
QString clubLine(const std::map<int, QString> &cols)
{
    QStringList f(ClubCol::Count);
    for (const auto &[c, v] : cols)
        f[c] = v;
    return f.join(QLatin1Char(';'));
}

// Each test starts from the fixture's competition plus the rows seeded here. Tests that need a
// separate database per case call freshCompetition, release that database at the end of each case,
// and afterwards set db back to m_dir.path().
class TeilnImportTest : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        // The translation table is loaded before any line is built, since female() and the
        // expected messages go through MLTranslate.
        EnsureTranslationTable();
        seed();
    }

    // A competition of its own in dir, seeded like the fixture's.
    void freshCompetition(QTemporaryDir &dir)
    {
        // The current competition is released before db points to the new directory. The new
        // database gets every table of CompetitionTableDefs, so the seed and the import find the
        // same tables as in the fixture's own competition.
        Database::release(db);
        db = dir.path();
        Database &d = Database::open(db, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
        seed();
    }

    // Participant 1 holds start number 5, card 1001, database id "ab-1" and club 1. Participants 2
    // and 3 share start number 6 and card 2002, and differ only in the case of their names and
    // database ids. That pair produces the duplicate counts of one and the "nicht eindeutig"
    // refusals. Club 0 is the vacant one.
    void seed()
    {
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"Startgeld", 10.0}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"Startgeld", 9.0}});
        add("Club", {{"ClubNr", 0}, {"Ort", "Vakant"}});
        add("Club", {{"ClubNr", 1}, {"Ort", "Musterhausen"}, {"Abk", "TSV"}, {"Nat", "GER"}, {"Num1", 7},
                     {"Text1", "eigene Angabe"}});
        add("Teiln", {{"IdNr", 1}, {"StartNr", 5}, {"Name", "Alt"}, {"Vorname", "Anna"}, {"KatNr", 2},
                      {"ClubNr", 1}, {"SIKartenNr1", 1001}, {"DBIdNr", "ab-1"}, {"Jgg", 80}});
        add("Teiln", {{"IdNr", 2}, {"StartNr", 6}, {"Name", "Doppel"}, {"Vorname", "Max"}, {"KatNr", 1},
                      {"SIKartenNr1", 2002}, {"DBIdNr", "x"}});
        add("Teiln", {{"IdNr", 3}, {"StartNr", 6}, {"Name", "doppel"}, {"Vorname", "max"}, {"KatNr", 1},
                      {"SIKartenNr1", 2002}, {"DBIdNr", "X"}});
    }

    // The default is add-and-update under the entry rules, identified by start number. Tests
    // change rules, archive or format fields on the returned copy.
    TTeilnImportSettings entrySettings(int mode = imAddAndUpdate, const QString &ident = "StartNr")
    {
        TTeilnImportSettings s;
        s.rules = TImportRules::Entry;
        s.mode = mode;
        s.identField = ident;
        return s;
    }

    // Runs the lines through one import and commits.
    TTeilnImportCounts run(const TTeilnImportSettings &s, const QStringList &lines, QList<bool> *results = nullptr,
                           QList<TImportLogRow> *log = nullptr)
    {
        // The same order of calls as a file import: open, delete phase, every line, the duplicate
        // count, then commit. With modes other than replace the seeded rows stay, as the first
        // test's count of four participants shows.
        TTeilnImport imp(db, s);
        imp.Open();
        imp.DeleteOldData();
        for (const QString &l : lines) {
            // The result of each line says whether its participant was stored, not whether the
            // line was logged.
            const bool ok = imp.ImportTeilnLine(l);
            if (results)
                *results << ok;
        }
        // Duplicates are counted once after all lines, so they include the rows that were just
        // inserted or changed.
        imp.CountDuplicates();
        imp.Commit();
        // Log and counts are read after Commit, so they describe the committed run.
        if (log)
            *log = imp.Log();
        return imp.Counts();
    }

    int teilnCount() { return RowCount(db, "Teiln"); }
    // Returns an invalid QVariant when no row matches, so toInt() gives 0 and isValid() gives
    // false for missing rows.
    QVariant teilnValue(const QString &keyField, const QVariant &key, const QString &field)
    {
        Table t(db, "Teiln");
        t.open();
        if (!t.locate(keyField, key))
            return {};
        return t.value(field);
    }

    TempHome home;
    ScriptedMessages messages;
};

// Keeps the log order, so tests can compare the exact sequence of messages.
QStringList messagesOf(const QList<TImportLogRow> &log)
{
    QStringList out;
    for (const TImportLogRow &r : log)
        out << r.message;
    return out;
}

// The text import case: a new club, an unknown category, an update by start
// number and a line without start number, with the counts they give.
TEST_F(TeilnImportTest, EntryLinesNewClubUnknownCategoryUpdateAndMissingStartNumber)
{
    using namespace TeilnCol;
    struct Case
    {
        const char *what;
        Cols cols;
        bool stored;
        QString message; // empty: no refusal logged for the participant
    };
    // Traced against the seed: line one names a club that isn't there yet, so the club is
    // inserted. Category 99 does not exist. Start number 5 finds participant 1, and "h21" matches
    // category 1's short name regardless of case. Line four has a category but no start number.
    const std::vector<Case> cases = {
        {"new participant with a new club", {{Stnr, "10"}, {Name, "Neu"}, {Vorname, "Nina"}, {KatNr, "1"},
                                             {Abk, "OLG"}, {Ort, "Bergheim"}, {Sex, female()}, {Jg, "1975"}},
         true, {}},
        {"unknown category", {{Stnr, "11"}, {Name, "Fremd"}, {KatNr, "99"}}, false, "Kategorie unbekannt"},
        {"update by start number, category by short name",
         {{Stnr, "5"}, {Name, "Alt"}, {Vorname, "Anne"}, {Kurz, "h21"}, {ClubNr, "1"}, {Chip, ""}}, true, {}},
        {"no start number", {{Name, "Ohne"}, {KatNr, "1"}}, false, "Teilnehmer wurde nicht importiert"},
    };
    QStringList lines;
    for (const Case &c : cases)
        lines << teilnLine(c.cols);
    QList<bool> results;
    QList<TImportLogRow> log;
    // All four lines go through one import, so the counts add up over them.
    const TTeilnImportCounts n = run(entrySettings(), lines, &results, &log);

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(results[int(i)], cases[i].stored);
        if (!cases[i].message.isEmpty()) {
            // The log row is found by its line text. The four lines differ, so each case finds
            // only its own row.
            const auto row = std::find_if(log.begin(), log.end(),
                                          [&](const TImportLogRow &r) { return r.line == lines[int(i)]; });
            ASSERT_NE(row, log.end());
            EXPECT_EQ(row->message, cases[i].message);
        }
    }
    EXPECT_EQ(n.teilnInserted, 1);
    EXPECT_EQ(n.teilnChanged, 1);
    EXPECT_EQ(n.teilnErrors, 2);
    // Three category hits, not two: the line without a start number still has its category 1
    // looked up before it is refused.
    EXPECT_EQ(n.katsFound, 3);
    EXPECT_EQ(n.katsErrors, 1);
    // The new club OLG/Bergheim is the only club inserted. Club 1 named by line three is the only
    // one found.
    EXPECT_EQ(n.clubsInserted, 1);
    EXPECT_EQ(n.clubsFound, 1);    // club 1, found
    EXPECT_EQ(n.clubsChanged, 0);
    EXPECT_EQ(n.clubsErrors, 0);
    EXPECT_EQ(n.dupStartNr, 1);    // the two participants with number 6 stay
    EXPECT_EQ(n.dupSIKartenNr, 1);
    EXPECT_EQ(n.dupDBIdNr, 1);     // "x" and "X"
    // "Doppel Max" and "doppel max" count as one duplicate name pair, so names are compared
    // ignoring case.
    EXPECT_EQ(n.dupNames, 1);
    // Three seeded participants plus the one new participant; the update and the two refusals add
    // none.
    EXPECT_EQ(teilnCount(), 4);

    // The new one: club number 2 (next free), fee of its category, female, year 75.
    EXPECT_EQ(teilnValue("StartNr", 10, "ClubNr").toInt(), 2);
    EXPECT_DOUBLE_EQ(teilnValue("StartNr", 10, "IstStartgeld").toDouble(), 10.0);
    EXPECT_FALSE(teilnValue("StartNr", 10, "Maennlich").toBool());
    EXPECT_EQ(teilnValue("StartNr", 10, "Jgg").toInt(), 75);
    EXPECT_EQ(teilnValue("StartNr", 10, "IdNr").toInt(), 4);
    // The updated one: category by short name, the empty card number written
    // as -1, the year kept.
    EXPECT_EQ(teilnValue("StartNr", 5, "KatNr").toInt(), 1);
    EXPECT_EQ(teilnValue("StartNr", 5, "Vorname").toString(), "Anne");
    EXPECT_EQ(teilnValue("StartNr", 5, "SIKartenNr1").toInt(), -1);
    EXPECT_EQ(teilnValue("StartNr", 5, "Jgg").toInt(), 80);
    // The new club's Ort comes from the participant line.
    EXPECT_EQ(valueOf("Club", "ClubNr", 2, "Ort").toString(), "Bergheim");
    // Checked with contains rather than by position, because club messages stand in the same log
    // as participant refusals.
    EXPECT_TRUE(messagesOf(log).contains("Verein neu eingefügt"));
}

// Find-or-create by mode and identifying field: the refusal and its message,
// or what happens to the participants.
TEST_F(TeilnImportTest, ModesAndIdentifyingFields)
{
    using namespace TeilnCol;
    struct Case
    {
        const char *name;
        TImportRules rules;
        int mode;
        const char *ident;
        Cols cols;
        bool stored;
        QString message;
        int inserted, changed;
    };
    // Every case names category 1, so no line is refused for its category and the message checked
    // is the one about identification.
    const auto kat = std::pair{int(KatNr), QString("1")};
    // Notable cases: under add-only, a found start number is not stored and logs nothing, yet
    // counts as changed. Under exchange rules, add-only inserts even for the taken start number 5.
    // A quote in a database id is part of the value, so the line gets "nicht gefunden".
    const std::vector<Case> cases = {
        {"UpdateOnlyByStartNrUnknown", TImportRules::Entry, imUpdateOnly, "StartNr", {{Stnr, "77"}, kat}, false,
         "Startnummer unbekannt", 0, 0},
        {"UpdateOnlyByStartNrShared", TImportRules::Entry, imUpdateOnly, "StartNr", {{Stnr, "6"}, kat}, false,
         "Startnummer nicht eindeutig", 0, 0},
        {"UpdateOnlyByStartNrFound", TImportRules::Entry, imUpdateOnly, "StartNr", {{Stnr, "5"}, {Name, "Neu"}, kat},
         true, {}, 0, 1},
        {"UpdateOnlyByCardUnknown", TImportRules::Entry, imUpdateOnly, "SIKartenNr", {{Chip, "4711"}, kat}, false,
         "SI-Karte nicht gefunden", 0, 0},
        {"UpdateOnlyByCardShared", TImportRules::Entry, imUpdateOnly, "SIKartenNr", {{Chip, "2002"}, kat}, false,
         "SI-Kartennummer nicht eindeutig", 0, 0},
        {"ExchangeUpdateOnlyByCardUnknown", TImportRules::Exchange, imUpdateOnly, "SIKartenNr",
         {{Chip, "4711"}, kat}, false, "Chip-Nr nicht gefunden", 0, 0},
        {"ExchangeAddAndUpdateByCardShared", TImportRules::Exchange, imAddAndUpdate, "SIKartenNr",
         {{Chip, "2002"}, kat}, false, "Chip-Nr nicht eindeutig", 0, 0},
        {"AddAndUpdateByCardNewInserts", TImportRules::Exchange, imAddAndUpdate, "SIKartenNr", {{Chip, "4711"}, kat},
         true, {}, 1, 0},
        {"AddAndUpdateByCardHeldOnceUpdates", TImportRules::Exchange, imAddAndUpdate, "SIKartenNr",
         {{Chip, "1001"}, {Name, "Alt"}, kat}, true, {}, 0, 1},
        {"UpdateOnlyByDBIdIgnoresCase", TImportRules::Entry, imUpdateOnly, "DBIdNr", {{DBId, "AB-1"}, kat}, true, {},
         0, 1},
        {"UpdateOnlyByDBIdShared", TImportRules::Entry, imUpdateOnly, "DBIdNr", {{DBId, "x"}, kat}, false,
         "Datenbank Id nicht eindeutig", 0, 0},
        {"DBIdWithQuoteIsAValue", TImportRules::Entry, imUpdateOnly, "DBIdNr", {{DBId, "o'neil"}, kat}, false,
         "Datenbank Id nicht gefunden", 0, 0},
        {"UpdateOnlyByNameIgnoresCase", TImportRules::Entry, imUpdateOnly, "Name",
         {{Name, "ALT"}, {Vorname, "anna"}, kat}, true, {}, 0, 1},
        {"UpdateOnlyByNameShared", TImportRules::Entry, imUpdateOnly, "Name", {{Name, "Doppel"}, {Vorname, "Max"}, kat},
         false, "Name nicht eindeutig", 0, 0},
        {"UpdateOnlyByNameEmpty", TImportRules::Entry, imUpdateOnly, "Name", {kat}, false, "Name nicht gefunden", 0,
         0},
        {"AddOnlyFoundIsSkippedSilently", TImportRules::Entry, imAddOnly, "StartNr", {{Stnr, "5"}, kat}, false, {}, 0,
         1},
        {"AddOnlyNewIsInserted", TImportRules::Entry, imAddOnly, "StartNr", {{Stnr, "50"}, kat}, true, {}, 1, 0},
        {"AddOnlyWithoutKey", TImportRules::Entry, imAddOnly, "StartNr", {kat}, false,
         "Teilnehmer wurde nicht importiert", 0, 0},
        {"ExchangeAddAllIgnoresKeys", TImportRules::Exchange, imAddOnly, "StartNr", {{Stnr, "5"}, kat}, true, {}, 1,
         0},
        {"AddAndUpdateWithoutKey", TImportRules::Entry, imAddAndUpdate, "DBIdNr", {kat}, false,
         "Teilnehmer wurde nicht importiert", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Each case gets its own competition, so inserts and updates of earlier cases cannot
        // change later lookups.
        freshCompetition(dir);
        TTeilnImportSettings s = entrySettings(c.mode, c.ident);
        // Rules are set after entrySettings, because that helper always sets the entry rules.
        s.rules = c.rules;
        QList<bool> results;
        QList<TImportLogRow> log;
        const TTeilnImportCounts n = run(s, {teilnLine(c.cols)}, &results, &log);
        EXPECT_EQ(results.value(0), c.stored);
        if (c.message.isEmpty())
            EXPECT_TRUE(log.isEmpty() || c.stored) << messagesOf(log).join("|").toStdString();
        else
            EXPECT_EQ(messagesOf(log), QStringList{MLTranslate(c.message)});
        EXPECT_EQ(n.teilnInserted, c.inserted);
        EXPECT_EQ(n.teilnChanged, c.changed);
        // Released before the case's QTemporaryDir goes out of scope at the end of the iteration.
        // After the loop, db is set back to the fixture's own path.
        Database::release(db);
    }
    db = m_dir.path();
}

// Club lines of the entry import.
TEST_F(TeilnImportTest, EntryClubLines)
{
    using namespace ClubCol;
    // The import is driven directly instead of through run, so AssignedClubNr and the counts can
    // be read after each club line. No delete phase runs.
    TTeilnImport imp(db, entrySettings());
    imp.Open();
    // Number of an existing club, Ort and Abk empty: kept and unchanged.
    EXPECT_TRUE(imp.ImportClubLine(clubLine({{Nr, "1"}})));
    EXPECT_EQ(imp.AssignedClubNr(), 1);
    EXPECT_EQ(imp.Counts().clubsFound, 1);
    EXPECT_EQ(imp.Counts().clubsChanged, 0);
    EXPECT_EQ(imp.Log().size(), 0);
    // By Ort and Abk, ignoring case.
    EXPECT_TRUE(imp.ImportClubLine(clubLine({{Abk, "tsv"}, {Ort, "MUSTERHAUSEN"}})));
    EXPECT_EQ(imp.AssignedClubNr(), 1);
    // Found ignoring case, stored as the line spells it.
    EXPECT_EQ(imp.Log().at(0).message, "Verein geändert");
    // Vacant: refused as doubled.
    EXPECT_FALSE(imp.ImportClubLine(clubLine({{Nr, "0"}, {Ort, "Vakant"}})));
    EXPECT_EQ(imp.Log().at(1).message, "Verein (Ort/Abk) doppelt");
    // Nothing to tell a club by.
    EXPECT_FALSE(imp.ImportClubLine(clubLine({{Nat, "GER"}})));
    EXPECT_EQ(imp.Log().last().message, "+++ Nicht importiert Vereinsangaben unvollständig");
    // New club with an address; the same Ort and Abk under another number is doubled.
    EXPECT_TRUE(imp.ImportClubLine(clubLine({{Nr, "40"}, {Abk, "OLG"}, {Ort, "Bergheim"}, {Num1, "3"},
                                             {AdrName, "Meldestelle"}, {AdrOrt, "Bergheim"}})));
    EXPECT_EQ(imp.Counts().clubAdressInserted, 1);
    EXPECT_FALSE(imp.ImportClubLine(clubLine({{Nr, "41"}, {Abk, "OLG"}, {Ort, "Bergheim"}})));
    // An existing club with other extras is changed.
    EXPECT_TRUE(imp.ImportClubLine(clubLine({{Nr, "40"}, {Abk, "OLG"}, {Ort, "Bergheim"}, {Num1, "4"}})));
    // Committed before reading values from the database. The three errors are the vacant line, the
    // incomplete line and number 41.
    imp.Commit();
    EXPECT_EQ(imp.Counts().clubsInserted, 1);
    EXPECT_EQ(imp.Counts().clubsErrors, 3);
    // Met three times, written anew twice ("tsv" respelt, club 40's extras).
    EXPECT_EQ(imp.Counts().clubsFound, 3);
    EXPECT_EQ(imp.Counts().clubsChanged, 2);
    EXPECT_EQ(valueOf("Club", "ClubNr", 40, "Num1").toInt(), 4);
    // The club refers to its address through AdressIdNr, the IdNr of the Adress row.
    const int adr = valueOf("Club", "ClubNr", 40, "AdressIdNr").toInt();
    EXPECT_EQ(valueOf("Adress", "IdNr", adr, "Name").toString(), "Meldestelle");
}

// Participant lines carry no extra club fields: a club they name keeps its own.
TEST_F(TeilnImportTest, ParticipantLinesKeepTheClubsOwnFields)
{
    using namespace TeilnCol;
    // The line names club 1 by number, Abk and Ort but has no extra club fields. The seeded Num1,
    // Text1 and Nat must survive.
    run(entrySettings(), {teilnLine({{Stnr, "5"}, {KatNr, "2"}, {ClubNr, "1"}, {Abk, "TSV"}, {Ort, "Musterhausen"}})});
    EXPECT_EQ(valueOf("Club", "ClubNr", 1, "Num1").toInt(), 7);
    EXPECT_EQ(valueOf("Club", "ClubNr", 1, "Text1").toString(), "eigene Angabe");
    EXPECT_EQ(valueOf("Club", "ClubNr", 1, "Nat").toString(), "GER");
}

// Vacant start places and participants without any club.
TEST_F(TeilnImportTest, VacantClubIsRefusedAndNoClubStaysMinusOne)
{
    using namespace TeilnCol;
    QList<TImportLogRow> log;
    QList<bool> results;
    // The first line's club is the vacant one: the club is refused, and with it the participant.
    // The second line has no club columns, so it is stored with ClubNr -1 and logs "Verein
    // unbekannt".
    run(entrySettings(), {teilnLine({{Stnr, "20"}, {KatNr, "1"}, {ClubNr, "0"}, {Ort, "Vakant"}}),
                          teilnLine({{Stnr, "21"}, {KatNr, "1"}})},
        &results, &log);
    EXPECT_EQ(results, (QList<bool>{false, true}));
    // The first two messages belong to line one and the third to line two, in the order they were
    // logged.
    EXPECT_EQ(messagesOf(log), (QStringList{"Verein (Ort/Abk) doppelt", "+++ Nicht importiert Vereinsangaben unvollständig",
                                            "Verein unbekannt"}));
    EXPECT_EQ(teilnValue("StartNr", 21, "ClubNr").toInt(), -1);
}

// With both archive options a club neither side knows gets a number of its
// own from 90001 on, and a second one the next: never one number twice.
TEST_F(TeilnImportTest, ArchiveNumbersAreDistinct)
{
    QTemporaryDir archiveDir;
    // An archive database with the archive tables and a single club, 500, that the competition
    // does not have.
    Database &a = Database::open(archiveDir.path(), true);
    for (const TableDef &def : ArchiveTableDefs())
        a.createTable(def, 0);
    {
        Table arClub(archiveDir.path(), "ArClub");
        arClub.open();
        arClub.append();
        arClub.setValue("ClubNr", 500);
        arClub.setValue("Ort", "Archivstadt");
        arClub.setValue("Abk", "AR");
        arClub.post();
    }
    TTeilnImportSettings s = entrySettings();
    s.archive = true;
    s.archiveCopyClubNo = true;
    s.archiveFolder = archiveDir.path();
    {
        TTeilnImport imp(db, s);
        imp.Open();
        // Number 12 is known neither to the competition nor to the archive, so it is not kept: the
        // club gets 90001, and the next such club gets 90002.
        EXPECT_TRUE(imp.ImportClubLine(clubLine({{ClubCol::Nr, "12"}, {ClubCol::Ort, "Erststadt"}})));
        EXPECT_EQ(imp.AssignedClubNr(), 90001);
        EXPECT_TRUE(imp.ImportClubLine(clubLine({{ClubCol::Nr, "13"}, {ClubCol::Ort, "Zweitstadt"}})));
        EXPECT_EQ(imp.AssignedClubNr(), 90002);
        // Both renumbered clubs are counted as number changes.
        EXPECT_EQ(imp.Counts().clubNrChanged, 2);
        // Number 500 exists only in the archive, so it keeps its number, is counted as taken from
        // the archive, and after commit carries the archive's Ort.
        EXPECT_TRUE(imp.ImportClubLine(clubLine({{ClubCol::Nr, "500"}})));
        EXPECT_EQ(imp.AssignedClubNr(), 500);
        EXPECT_EQ(imp.Counts().clubsFromArchive, 1);
        imp.Commit();
    }
    EXPECT_EQ(valueOf("Club", "ClubNr", 500, "Ort").toString(), "Archivstadt");
    Database::release(archiveDir.path());
}

// Fixed-width lines of both widths; the sex column compared at its width.
TEST_F(TeilnImportTest, FixedWidthLinesOfBothWidths)
{
    using namespace TeilnCol;
    // Each column is padded to its width from TeilnWidths; columns not given are padded as empty
    // text.
    const auto fixed = [](const Cols &cols, bool wide) {
        QString line;
        const QList<int> &w = TeilnWidths(wide);
        for (int i = 0; i < TeilnCol::Count; ++i)
            line += PadText(cols.count(i) ? cols.at(i) : QString(), w[i], 0);
        return line;
    };
    const QString narrow = fixed({{Stnr, "30"}, {Name, "Schmal"}, {Sex, female()}, {KatNr, "1"}, {Text3, "t3"}}, false);
    const QString wide = fixed({{Stnr, "31"}, {Name, "Breit"}, {Sex, female()}, {KatNr, "1"}, {Text3, "t3"}}, true);
    // The two layouts differ in total length. The asserts make sure each line was built at its own
    // width before the import reads both in one run.
    ASSERT_EQ(narrow.size(), 460);
    ASSERT_EQ(wide.size(), 462);
    TTeilnImportSettings s = entrySettings();
    s.format = 1;
    const TTeilnImportCounts n = run(s, {narrow, wide});
    EXPECT_EQ(n.teilnInserted, 2);
    // Both the female mark and Text3 must come out right for each width, so every column is read
    // at the width of its layout.
    for (int nr : {30, 31}) {
        SCOPED_TRACE(nr);
        EXPECT_FALSE(teilnValue("StartNr", nr, "Maennlich").toBool());
        EXPECT_EQ(teilnValue("StartNr", nr, "Text3").toString(), "t3");
    }
}

// Mode 0 deletes and imports in one transaction: a cancel or a failing run
// leaves the old entries; a finished run numbers new ids above every old one.
TEST_F(TeilnImportTest, ReplaceModeIsOneTransaction)
{
    using namespace TeilnCol;
    // A read-out card record with id 40 lies above every seeded participant id. Whether it
    // survives shows what the replace transaction removed.
    add("SITeiln", {{"IdNr", 40}, {"SIKartenNr", 999}});
    QTemporaryDir files;
    const QString file = files.path() + "/meld.csv";
    // A header line, then five new participants numbered 100 to 104, each line ended by CR LF.
    QString text = "Stnr;Chip-Nr\r\n";
    for (int i = 0; i < 5; ++i)
        text += teilnLine({{Stnr, QString::number(100 + i)}, {KatNr, "1"}, {Name, "Neu"}}) + "\r\n";
    writeFileBytes(file, Win1252::encode(text));
    TTeilnImportSettings s = entrySettings(imReplace);

    // The callback throws at position 3. The cancelled run must leave the three seeded
    // participants and the card record as they were, so nothing of the delete phase was committed.
    const TImportResult cancelled = ImportTeilnFile(db, file, s, [](int position, int, const QString &) {
        if (position == 3)
            throw TImportCancelled();
    });
    EXPECT_EQ(cancelled.outcome, TImportResult::Cancelled);
    EXPECT_EQ(teilnCount(), 3);
    EXPECT_EQ(teilnValue("IdNr", 1, "Name").toString(), "Alt");
    EXPECT_EQ(valueOf("SITeiln", "IdNr", 40, "SIKartenNr").toInt(), 999);

    // A file that does not exist fails the run and likewise deletes nothing.
    const TImportResult missing = ImportTeilnFile(db, files.path() + "/fehlt.csv", s);
    EXPECT_EQ(missing.outcome, TImportResult::Failed);
    EXPECT_EQ(teilnCount(), 3);

    // The finished run replaces the seed with the five new participants.
    const TImportResult done = ImportTeilnFile(db, file, s);
    EXPECT_EQ(done.outcome, TImportResult::Done);
    EXPECT_EQ(done.counts.lines, 5);
    EXPECT_EQ(done.counts.teilnInserted, 5);
    EXPECT_EQ(teilnCount(), 5);
    // New ids start above 40, the highest old id, which here is the card record's. So the first
    // new participant gets 41, not 4.
    EXPECT_EQ(teilnValue("StartNr", 100, "IdNr").toInt(), 41);
    // On a finished run the replace also removes the card record.
    EXPECT_FALSE(valueOf("SITeiln", "IdNr", 40, "SIKartenNr").isValid());
}

// The delete phase of mode 0: with the clubs kept only the participants'
// addresses go; with the clubs recreated every address goes and only the
// vacant club 0 stays. Categories go only when the exchange import recreates them.
TEST_F(TeilnImportTest, DeletePhaseKeepsOrEmptiesClubsAndAddresses)
{
    // Each case gives the number of addresses, clubs and categories expected after the delete
    // phase alone.
    struct Case
    {
        const char *name;
        TImportRules rules;
        bool clubsNew, katsNew;
        int addresses, clubs, kats;
    };
    const std::vector<Case> cases = {
        {"ClubsKept", TImportRules::Entry, false, false, 1, 2, 2},
        {"ClubsRecreated", TImportRules::Entry, true, false, 0, 1, 2},
        {"ExchangeCategoriesRecreated", TImportRules::Exchange, false, true, 1, 2, 0},
    };
    const auto count = [this](const char *table) { return RowCount(db, table); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        freshCompetition(dir);
        // Address 1 is linked to club 1 and address 2 to participant 1, so the cases can tell
        // which addresses went.
        add("Adress", {{"IdNr", 1}, {"Name", "Vereinsadresse"}});
        add("Adress", {{"IdNr", 2}, {"Name", "Teilnehmeradresse"}});
        {
            Table club(db, "Club"), teiln(db, "Teiln");
            club.open();
            ASSERT_TRUE(club.locate("ClubNr", 1));
            club.edit();
            club.setValue("AdressIdNr", 1);
            club.post();
            teiln.open();
            ASSERT_TRUE(teiln.locate("IdNr", 1));
            teiln.edit();
            teiln.setValue("AdressIdNr", 2);
            teiln.post();
        }
        TTeilnImportSettings s = entrySettings(imReplace);
        s.rules = c.rules;
        s.clubsNew = c.clubsNew;
        s.katsNew = c.katsNew;
        // No lines at all: only the delete phase of replace mode runs.
        const TTeilnImportCounts n = run(s, {});
        EXPECT_EQ(n.teilnInserted, 0);
        EXPECT_EQ(count("Teiln"), 0);
        EXPECT_EQ(count("Adress"), c.addresses);
        EXPECT_EQ(count("Club"), c.clubs);
        EXPECT_EQ(count("Kat"), c.kats);
        if (c.clubsNew) {
            EXPECT_EQ(valueOf("Club", "ClubNr", 0, "Ort").toString(), "Vakant");
        }
        Database::release(db);
    }
    db = m_dir.path();
}

// A file of only its header line imports nothing and counts no line.
TEST_F(TeilnImportTest, HeaderOnlyFileImportsNothing)
{
    // Only the header, ended by CR LF.
    QTemporaryDir files;
    const QString file = files.path() + "/leer.csv";
    writeFileBytes(file, "Stnr;Chip-Nr;Datenbank Id\r\n");
    const TImportResult r = ImportTeilnFile(db, file, entrySettings());
    EXPECT_EQ(r.outcome, TImportResult::Done);
    EXPECT_EQ(r.counts.lines, 0);
    EXPECT_EQ(r.counts.teilnInserted + r.counts.teilnChanged + r.counts.teilnErrors, 0);
    // Add-and-update deletes nothing, so the three seeded participants remain.
    EXPECT_EQ(teilnCount(), 3);
}

// Files as other programs write them: any line ends, UTF-8 with or without
// byte order mark, blank lines at the end. Each imports its two participants
// with their letters intact and refuses nothing.
TEST_F(TeilnImportTest, LineEndsAndEncodingsOfTextFiles)
{
    using namespace TeilnCol;
    const QString header = "Stnr;Chip-Nr;Datenbank Id";
    // The names contain letters outside ASCII, so a wrong decoding would show up in the stored
    // names.
    const QString first = teilnLine({{Stnr, "21"}, {Name, QString::fromUtf8("Müller")}, {Vorname, QString::fromUtf8("Jörg")}, {KatNr, "1"}});
    const QString second = teilnLine({{Stnr, "22"}, {Name, QString::fromUtf8("Straße")}, {Vorname, "Eva"}, {KatNr, "2"}});
    // Each helper puts `end` between the lines and appends `tail` after the last one, so the cases
    // vary the line ends and the trailing blank lines.
    const auto ansi = [&](const char *end, const char *tail = "") {
        return Win1252::encode(header + end + first + end + second) + tail;
    };
    const auto utf8 = [&](const char *end, const char *tail = "") {
        return (header + end + first + end + second).toUtf8() + tail;
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"AnsiCrLf", ansi("\r\n", "\r\n")},
        {"AnsiLf", ansi("\n", "\n")},
        {"AnsiCrOnly", ansi("\r", "\r")},
        {"AnsiNoEndAtAll", ansi("\r\n")},
        {"AnsiEmptyLastLine", ansi("\r\n", "\r\n\r\n")},
        {"AnsiBlankLastLines", ansi("\r\n", "\r\n  \r\n\r\n")},
        {"MixedEnds", Win1252::encode(header + "\r" + first + "\n") + Win1252::encode(second + "\r\n")},
        {"Utf8", utf8("\r\n", "\r\n")},
        {"Utf8CrOnly", utf8("\r", "\r")},
        {"Utf8Bom", "\xEF\xBB\xBF" + utf8("\n", "\n\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir, files;
        freshCompetition(dir);
        const QString file = files.path() + "/meld.csv";
        writeFileBytes(file, c.bytes);
        QStringList lines;
        // The reader must give exactly the header and the two lines in every case. Line ends of
        // every kind are split, and blank lines at the end are dropped.
        ASSERT_TRUE(ReadImportLines(file, lines));
        EXPECT_EQ(lines, (QStringList{header, first, second}));
        const TImportResult r = ImportTeilnFile(db, file, entrySettings());
        EXPECT_EQ(r.outcome, TImportResult::Done);
        EXPECT_EQ(r.counts.lines, 2);
        EXPECT_EQ(r.counts.teilnInserted, 2);
        EXPECT_EQ(r.counts.teilnErrors, 0);
        // On failure the first logged line is printed, to show which line was refused.
        EXPECT_TRUE(r.log.isEmpty()) << r.log.value(0).line.toStdString();
        EXPECT_EQ(teilnValue("StartNr", 21, "Name").toString(), QString::fromUtf8("Müller"));
        EXPECT_EQ(teilnValue("StartNr", 21, "Vorname").toString(), QString::fromUtf8("Jörg"));
        EXPECT_EQ(teilnValue("StartNr", 22, "Name").toString(), QString::fromUtf8("Straße"));
        Database::release(db);
    }
    db = m_dir.path();
}

// The encoding of an import file is told by its bytes alone.
TEST(ImportText, DecodesUtf8OnlyWhenTheBytesAreUtf8)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"Ascii", "Stnr;Name", "Stnr;Name"},
        {"Ansi", "M\xFCller", QString::fromUtf8("Müller")},
        {"AnsiEuroAndQuotes", "\x80 \x84x\x93", QString::fromUtf8("€ „x“")},
        {"Utf8", "M\xC3\xBCller", QString::fromUtf8("Müller")},
        {"Utf8Bom", "\xEF\xBB\xBFStnr", "Stnr"},
        {"CutUtf8IsAnsi", "M\xC3", QString::fromUtf8("MÃ")},
        {"Empty", "", ""},
    };
    // Covers plain ASCII, Windows-1252, UTF-8 with and without byte order mark, and empty input.
    // An incomplete UTF-8 sequence makes the whole text decode as Windows-1252.
    for (const Case &c : cases)
        EXPECT_EQ(DecodeImportText(c.bytes), c.text) << c.name;
}

// The exchange rules: missing clubs and categories are created (taken names
// renamed IMPnnn), times and status stored, a bad time refused.
TEST_F(TeilnImportTest, ExchangeCreatesClubsAndCategoriesAndReadsTimes)
{
    using namespace TeilnCol;
    TTeilnImportSettings s = entrySettings(imAddOnly);
    s.rules = TImportRules::Exchange;
    // The time format set here is the one the expected values below are converted with.
    s.timeFormat = SSMMSS;
    QList<TImportLogRow> log;
    const TTeilnImportCounts n = run(
        s,
        {teilnLine({{Stnr, "60"}, {KatNr, "7"}, {Kurz, "h21"}, {Lang, "Neue"}, {ClubNr, "9"}, {Abk, "TSV"},
                    {Ort, "Musterhausen"}, {Start, "10:00:00"}, {Ziel, "10:45:30"}, {Zeit, "0:45:30"},
                    {Wertung, "0"}, {Startgeld, "12"}}),
         teilnLine({{Stnr, "61"}, {KatNr, "8"}, {Kurz, "H21"}, {ClubNr, "10"}, {Ort, ""}, {Abk, "XY"}}),
         teilnLine({{Stnr, "62"}, {KatNr, "1"}, {Ziel, "zehn"}}), teilnLine({{Stnr, "63"}, {KatNr, "0"}})},
        nullptr, &log);
    EXPECT_EQ(n.teilnInserted, 2);
    EXPECT_EQ(n.teilnErrors, 2);
    EXPECT_EQ(n.badTime, 1);
    EXPECT_EQ(n.clubsInserted, 2);
    EXPECT_EQ(n.clubAbkChanged, 2);
    EXPECT_EQ(n.katsInserted, 2);
    EXPECT_EQ(n.katKurzChanged, 2);
    // The club and category renamings log nothing; only the two refusals appear.
    EXPECT_EQ(messagesOf(log), (QStringList{"Zeitformat fehlerhaft", "Kategorie unbekannt"}));
    // Clubs and categories are numbered IMPnnn separately, so each starts at 001.
    EXPECT_EQ(valueOf("Club", "ClubNr", 9, "Abk").toString(), "IMP001");
    EXPECT_EQ(valueOf("Club", "ClubNr", 10, "Ort").toString(), "XY");
    EXPECT_EQ(valueOf("Club", "ClubNr", 10, "Abk").toString(), "IMP002");
    EXPECT_EQ(valueOf("Kat", "KatNr", 7, "KatKurz").toString(), "IMP001");
    EXPECT_EQ(valueOf("Kat", "KatNr", 8, "KatKurz").toString(), "IMP002");
    EXPECT_EQ(teilnValue("StartNr", 60, "Zeit1").toInt(), StrToWKZeit("0:45:30", SSMMSS));
    EXPECT_EQ(teilnValue("StartNr", 60, "Start1").toInt(), StrToWKZeit("10:00:00", SSMMSS));
    EXPECT_DOUBLE_EQ(teilnValue("StartNr", 60, "IstStartgeld").toDouble(), 12.0);
    EXPECT_EQ(teilnValue("StartNr", 61, "Start1").toInt(), WKZeitNone);
}

// Participant addresses: a new one, the kept one edited in mode 3, none for
// empty columns.
TEST_F(TeilnImportTest, ParticipantAddresses)
{
    using namespace TeilnCol;
    // The first run creates the address of participant 1 (start number 5).
    run(entrySettings(), {teilnLine({{Stnr, "5"}, {KatNr, "2"}, {AdrName, "Anna Alt"}, {AdrOrt, "Köln"}})});
    const int adr = teilnValue("StartNr", 5, "AdressIdNr").toInt();
    EXPECT_GT(adr, 0);
    // The second run changes the Ort on the same address record instead of creating another. The
    // line for start number 6 has no address columns, so it adds nothing to adressChanged.
    const TTeilnImportCounts n =
        run(entrySettings(), {teilnLine({{Stnr, "5"}, {KatNr, "2"}, {AdrName, "Anna Alt"}, {AdrOrt, "Bonn"}}),
                              teilnLine({{Stnr, "6"}, {KatNr, "2"}})});
    EXPECT_EQ(n.adressChanged, 1);
    EXPECT_EQ(teilnValue("StartNr", 5, "AdressIdNr").toInt(), adr);
    EXPECT_EQ(valueOf("Adress", "IdNr", adr, "Ort").toString(), "Bonn");
}

// A read-out card of the line's number is linked to the participant; a link
// that cannot be stored refuses the line after the participant was posted.
TEST_F(TeilnImportTest, ReadOutCardsAreLinked)
{
    using namespace TeilnCol;
    // Card 7777 belongs to record 30, which is linked to nobody. Record 2 holds participant 2's
    // card, and record 31 holds card 9999.
    add("SITeiln", {{"IdNr", 30}, {"SIKartenNr", 7777}});
    add("SITeiln", {{"IdNr", 2}, {"SIKartenNr", 8888}}); // the card read for participant 2
    add("SITeiln", {{"IdNr", 31}, {"SIKartenNr", 9999}});
    QList<bool> results;
    QList<TImportLogRow> log;
    const TTeilnImportCounts n =
        run(entrySettings(imUpdateOnly, "StartNr"),
            {teilnLine({{Stnr, "5"}, {KatNr, "2"}, {Chip, "7777"}}),
             teilnLine({{Stnr, "6"}, {KatNr, "1"}, {Chip, "9999"}, {Name, "Doppel"}})},
            &results, &log);
    // Linking sets the card record's IdNr to the id of participant 1, found by start number 5.
    EXPECT_EQ(valueOf("SITeiln", "SIKartenNr", 7777, "IdNr").toInt(), 1);
    // Start number 6 is shared: refused before anything is posted.
    EXPECT_EQ(results, (QList<bool>{true, false}));
    EXPECT_EQ(n.teilnChanged, 1);

    // Participant 1 already owns a card record: another one cannot be linked to it.
    QTemporaryDir dir;
    freshCompetition(dir);
    add("SITeiln", {{"IdNr", 1}, {"SIKartenNr", 1234}});
    add("SITeiln", {{"IdNr", 2}, {"SIKartenNr", 8888}});
    results.clear();
    const TTeilnImportCounts m =
        run(entrySettings(imUpdateOnly, "DBIdNr"), {teilnLine({{DBId, "ab-1"}, {KatNr, "2"}, {Chip, "8888"}})},
            &results, &log);
    EXPECT_EQ(m.teilnChanged, 1);
    EXPECT_EQ(m.teilnErrors, 1);
    // run overwrites the log, so only this run's message is seen.
    EXPECT_EQ(messagesOf(log), QStringList{"Fehlerhafte SI-Kartennr."});
    // The new card number stays on the participant even though the line was refused.
    EXPECT_EQ(teilnValue("IdNr", 1, "SIKartenNr1").toInt(), 8888);
    Database::release(db);
    db = m_dir.path();
}

// The first line against the header.
TEST(FormatLine, FitsWhenTheHeaderBeginsWithTheCutLine)
{
    const QString header = "Stnr;Chip-Nr;Datenbank Id;Nachname";
    struct Case
    {
        const char *first;
        bool fits;
    } cases[] = {{"stnr;chip-nr;anything else", true}, {"Stnr", true}, {"Startnummer;Chip", false}, {"", false},
                 {"Stnr;Chip-Nr;Datenbank Id;Nachname;Vorname", true}};
    for (const Case &c : cases)
        EXPECT_EQ(FormatLineFits(c.first, header, ';'), c.fits) << c.first;
}

} // namespace
