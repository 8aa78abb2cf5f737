// The list of lost SportIdent cards on a real archive database: the checks
// before an entry is stored, the lines of the list file in both formats, and
// the import of such a file with its counters, refusals and one transaction.
#include "core/SILostList.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/TextUtil.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "platform/Win1252.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The header line a list file must start with; the import compares the file's first line with it.
const QString Header = "Datum;SI-Karte;Text";

class SILostList : public ::testing::Test
{
protected:
    // Creates the archive and competition databases with all their tables, plus two lost cards,
    // 500100 and 7001, that the tests expect.
    void SetUp() override
    {
        archive = m_dir.filePath("Archive");
        competition = m_dir.filePath("PXWK0001");
        QDir().mkpath(archive);
        QDir().mkpath(competition);
        Database &a = Database::open(archive, true);
        for (const TableDef &def : ArchiveTableDefs())
            a.createTable(def, 0);
        Database &c = Database::open(competition, true);
        for (const TableDef &def : CompetitionTableDefs())
            c.createTable(def, 0);
        AddRow(archive, "SILost", {{"SIKartenNr", 500100}, {"Datum", day(3, 5)}, {"Text", "Müller, im Wald verloren"}});
        AddRow(archive, "SILost", {{"SIKartenNr", 7001}, {"Datum", day(4, 5)}, {"Text", "gestohlen"}});
    }
    // Releases both databases so the temporary folder can be removed.
    void TearDown() override
    {
        Database::release(archive);
        Database::release(competition);
    }
    // Dates are stored as day numbers, and all test dates lie in 2024.
    static double day(int d, int m) { return DateToDays(QDate(2024, m, d)); }
    QString writeFile(const QString &name, const QStringList &lines)
    {
        const QString path = m_dir.filePath(name);
        // Lines are joined and ended with CR LF and encoded as Windows-1252, so ü becomes one
        // byte.
        writeFileBytes(path, Win1252::encode(lines.join("\r\n") + "\r\n"));
        return path;
    }
    // Every entry as "card date text", in card order.
    QStringList entries()
    {
        Table t(archive, "SILost");
        t.open();
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << QString("%1 %2 %3")
                       .arg(t.fieldByName("SIKartenNr").asInteger())
                       .arg(DaysToShortStr(t.fieldByName("Datum").asFloat()), t.fieldByName("Text").asString());
        return out;
    }

    TempHome home;
    // Collects the messages shown to the user, so tests can check their texts.
    ScriptedMessages messages;
    QTemporaryDir m_dir;
    QString archive, competition;
};

TEST_F(SILostList, LinesOfBothFormatsAndTheirRoundTrip)
{
    Table t(archive, "SILost");
    t.open();
    ASSERT_TRUE(t.locate("SIKartenNr", 500100));
    // The fields are fixedWidth, the delimiter and the quote character.
    const SILostFileFormat delimited{false, ';', '"'};
    const SILostFileFormat fixed{true, ';', '"'};
    // Delimited: date, card and quoted text, each followed by the delimiter, the last one
    // included.
    EXPECT_EQ(SILostLine(t, delimited), "03.05.2024;500100;\"Müller, im Wald verloren\";");
    const QString line = SILostLine(t, fixed);
    // Fixed width gives 78 characters: the date in 10, the card right-aligned up to 18, and the
    // text padded to fill the remaining 60.
    EXPECT_EQ(line.size(), 78);
    EXPECT_EQ(line.left(18), "03.05.2024  500100");
    EXPECT_TRUE(line.mid(18).startsWith("Müller, im Wald verloren   "));

    // Each written line reads back as the entry it came from, also with a
    // quote or the delimiter in the text and with other delimiters.
    t.edit();
    // A quote and the delimiter inside the text test how both formats handle them.
    t.setValue("Text", "Karte \"blau\"; Tasche");
    t.post();
    for (const SILostFileFormat &f : {delimited, fixed, SILostFileFormat{false, '\t', QChar()},
                                      SILostFileFormat{false, ',', '\''}}) {
        SCOPED_TRACE(SILostLine(t, f).toStdString());
        const std::optional<SILostEntry> e = ParseSILostLine(SILostLine(t, f), f);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->card, 500100);
        EXPECT_EQ(e->datum, day(3, 5));
        // The text is compared only with a quote character or fixed width. With a tab and no
        // quote, only card and date are checked.
        if (!f.quote.isNull() || f.fixedWidth) {
            EXPECT_EQ(e->text, "Karte \"blau\"; Tasche");
        }
    }
}

TEST_F(SILostList, RefusedLines)
{
    const SILostFileFormat f{false, ';', '"'};
    const struct
    {
        const char *name, *line;
    } cases[] = {{"CardZero", "03.05.2024;0;\"Text\";"},  {"CardEmpty", "03.05.2024;;\"Text\";"},
                 {"CardNegative", "03.05.2024;-5;\"x\";"}, {"CardNoNumber", "03.05.2024;12a;\"x\";"},
                 {"TextEmpty", "03.05.2024;4711;\"\";"},   {"DateUnreadable", "32.13.2024;4711;\"x\";"},
                 {"DateBefore1900", "03.05.1012;4711;\"x\";"}, {"Empty", ""}};
    // Each line breaks one rule: card zero, empty, negative or not a number, empty text, a date
    // that cannot be read or lies before 1900, or no line at all.
    for (const auto &c : cases)
        EXPECT_FALSE(ParseSILostLine(QString::fromUtf8(c.line), f)) << c.name;
    // A short day, month and two-digit year pass, and the text may stand without quotes.
    EXPECT_TRUE(ParseSILostLine("3.5.24;4711;x;", f)); // short date, no quote
}

TEST_F(SILostList, FormatLineFollowsTheDelimiter)
{
    // Lower case and an empty last name still pass. A line split by ; under a , header and
    // delimiter, other names, or an empty line do not.
    EXPECT_TRUE(SILostFormatLineOk("Datum;SI-Karte;Text", Header, ';'));
    EXPECT_TRUE(SILostFormatLineOk("datum;si-karte;", Header, ';'));
    EXPECT_FALSE(SILostFormatLineOk("Datum;SI-Karte;Text", "Datum,SI-Karte,Text", ','));
    EXPECT_FALSE(SILostFormatLineOk("Name;Vorname;Jg", Header, ';'));
    EXPECT_FALSE(SILostFormatLineOk("", Header, ';'));
}

TEST_F(SILostList, ChecksBeforeAnEntryIsStored)
{
    Table t(archive, "SILost");
    t.open();
    // CheckSILostRecord returns the name of the field that fails, or empty, and shows one message
    // for a failure. A text of one blank counts as missing.
    const struct
    {
        const char *name;
        double datum;
        int card;
        const char *text;
        const char *field;
        const char *shown;
    } cases[] = {
        {"NoDate", 0, 4711, "x", "Datum", "unvollstaendige Eingabe: Datum"},
        {"NoCard", day(1, 6), -1, "x", "SIKartenNr", "unvollstaendige Eingabe: SIKartenNr"},
        {"NoText", day(1, 6), 4711, " ", "Text", "unvollstaendige Eingabe: Text"},
        {"CardListed", day(1, 6), 7001, "x", "SIKartenNr", "Diese SI-Karte wurde bereits einem anderen Läufer zugeordnet."},
        {"New", day(1, 6), 4711, "x", "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        t.append();
        t.setValue("Datum", c.datum);
        t.setValue("SIKartenNr", c.card);
        t.setValue("Text", c.text);
        // The record is checked while still appended, before any post.
        EXPECT_EQ(CheckSILostRecord(t), QString::fromUtf8(c.field));
        EXPECT_EQ(messages.texts(), c.shown ? QStringList{QString::fromUtf8(c.shown)} : QStringList{});
        t.cancel();
    }
    // Its own card number does not count against an entry being edited.
    ASSERT_TRUE(t.locate("SIKartenNr", 7001));
    // Editing 7001 does not clash with its own listing.
    t.edit();
    t.setValue("Text", "wieder da?");
    EXPECT_EQ(CheckSILostRecord(t), QString());
    t.cancel();

    // A new entry takes the date of the one the cursor stands on, today in an empty list.
    ASSERT_TRUE(t.locate("SIKartenNr", 500100));
    // The cursor stands on 500100, so its date is taken.
    EXPECT_EQ(NewSILostDate(t), day(3, 5));
    Table empty(competition, "Teiln"); // any empty table
    empty.open();
    EXPECT_EQ(NewSILostDate(empty), DateToDays(QDate::currentDate()));
}

TEST_F(SILostList, ImportAddsChangesAndRefuses)
{
    const SILostFileFormat f{false, ';', '"'};
    // Four data lines: an update of 7001, a new 8002, card 0 and an empty text.
    const QString file = writeFile("liste.csv", {Header, "10.06.2024;7001;\"wieder verloren\";",
                                                 "11.06.2024;8002;\"neu\";", "11.06.2024;0;\"Karte null\";",
                                                 "12.06.2024;8003;\"\";"});
    SILostImportLog log;
    ASSERT_EQ(ImportSILostFile(file, archive, SILostImportMode::Update, f, Header, log), SILostImportStatus::Done);
    // The header is not counted among the lines.
    EXPECT_EQ(log.lines, 4);
    EXPECT_EQ(log.inserted, 1);
    EXPECT_EQ(log.changed, 1); // the listed card 7001
    EXPECT_EQ(log.faulty, 2);
    ASSERT_EQ(log.refused.size(), 2);
    EXPECT_EQ(log.refused[0].line, "11.06.2024;0;\"Karte null\";");
    // A line refused while parsing carries no reason; a refusal by the record check carries its
    // message.
    EXPECT_TRUE(log.refused[0].reason.isEmpty());
    // 7001 takes the date and text from the file, and 500100 stays, since Update keeps entries the
    // file leaves out.
    EXPECT_EQ(entries(), (QStringList{"7001 10.06.2024 wieder verloren", "8002 11.06.2024 neu",
                                      "500100 03.05.2024 Müller, im Wald verloren"}));

    // Replace: the old entries go; a card twice in the file is refused the second time.
    const QString again = writeFile("neu.csv", {Header, "01.07.2024;9001;\"eins\";", "02.07.2024;9001;\"zwei\";"});
    // The same log is passed again, and inserted 1 rather than 2 shows the import starts its
    // counters anew.
    ASSERT_EQ(ImportSILostFile(again, archive, SILostImportMode::Replace, f, Header, log), SILostImportStatus::Done);
    EXPECT_EQ(log.inserted, 1);
    EXPECT_EQ(log.faulty, 1);
    EXPECT_EQ(log.refused[0].reason, "Diese SI-Karte wurde bereits einem anderen Läufer zugeordnet.");
    EXPECT_EQ(entries(), QStringList{"9001 01.07.2024 eins"});
}

TEST_F(SILostList, ListFileRoundTripInBothFormats)
{
    // Each format writes the whole list and imports it with Replace, and the list must come back
    // unchanged.
    for (const SILostFileFormat &f : {SILostFileFormat{false, ';', '"'}, SILostFileFormat{true, ';', '"'}}) {
        SCOPED_TRACE(f.fixedWidth);
        const QStringList before = entries();
        QStringList lines{Header};
        {
            Table t(archive, "SILost");
            t.open();
            for (t.first(); !t.eof(); t.next())
                lines << SILostLine(t, f);
        }
        const QString file = writeFile("rund.txt", lines);
        SILostImportLog log;
        ASSERT_EQ(ImportSILostFile(file, archive, SILostImportMode::Replace, f, Header, log),
                  SILostImportStatus::Done);
        EXPECT_EQ(log.inserted, 2);
        EXPECT_EQ(log.faulty, 0);
        EXPECT_EQ(entries(), before);
    }
}

TEST_F(SILostList, RefusalsBeforeTheImportChangeNothing)
{
    const SILostFileFormat f{false, ';', '"'};
    const QStringList before = entries();
    SILostImportLog log;
    // No file at that path.
    EXPECT_EQ(ImportSILostFile(m_dir.filePath("fehlt.csv"), archive, SILostImportMode::Replace, f, Header, log),
              SILostImportStatus::FileMissing);
    const QString wrong = writeFile("falsch.csv", {"Name;Vorname;Jg", "01.07.2024;9001;\"eins\";"});
    // The first line does not match the header.
    EXPECT_EQ(ImportSILostFile(wrong, archive, SILostImportMode::Replace, f, Header, log),
              SILostImportStatus::WrongFormat);
    // The same file with "," as delimiter does not match the header.
    const QString comma = writeFile("komma.csv", {Header, "01.07.2024;9001;\"eins\";"});
    EXPECT_EQ(ImportSILostFile(comma, archive, SILostImportMode::Replace, SILostFileFormat{false, ',', '"'},
                               "Datum,SI-Karte,Text", log),
              SILostImportStatus::WrongFormat);
    {
        Table other(archive, "SILost");
        other.open();
        // Another Table holds a lock on SILost, so the import is refused before it changes
        // anything.
        other.lockTable();
        // Another window holds the list locked: refused.
        const QString good = writeFile("gut.csv", {Header, "01.07.2024;9001;\"eins\";"});
        EXPECT_EQ(ImportSILostFile(good, archive, SILostImportMode::Replace, f, Header, log),
                  SILostImportStatus::NoExclusiveAccess);
    }
    // None of the refused imports changed an entry.
    EXPECT_EQ(entries(), before);
}

TEST_F(SILostList, LostCardsUsedInTheCompetition)
{
    // 4711 is not in the lost list, so it is not reported.
    AddRow(competition, "Teiln", {{"IdNr", 1}, {"SIKartenNr1", 4711}});
    AddRow(competition, "Teiln", {{"IdNr", 2}, {"SIKartenNr1", 7001}});
    AddRow(competition, "Teiln", {{"IdNr", 3}, {"SIKartenNr1", 7001}}); // the same card again: only the first
    AddRow(competition, "Teiln", {{"IdNr", 4}, {"SIKartenNr1", 500100}});
    Table silost(archive, "SILost"), teiln(competition, "Teiln");
    silost.open();
    teiln.open();
    // Each lost card in use is reported once, in the order of the lost list, with the first
    // participant found holding it.
    const QList<SILostUse> uses = FindLostCardsInUse(silost, teiln, 1);
    ASSERT_EQ(uses.size(), 2);
    EXPECT_EQ(uses[0].card, 7001);
    EXPECT_EQ(uses[0].teilnIdNr, 2);
    EXPECT_EQ(uses[1].card, 500100);
    EXPECT_EQ(uses[1].teilnIdNr, 4);
}

} // namespace
