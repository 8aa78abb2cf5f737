// Every text interface file of the program written as a file (Windows-1252,
// CR LF) and read back through the program's own readers, in every form:
// texts that hold the text delimiter, the column delimiter or both come back
// whole, and no column after them moves.
#include "core/InterfaceLine.h"
#include "core/SILostList.h"
#include "core/TeilnImport.h"
#include "core/TextUtil.h"
#include "core/tests/CompetitionFixture.h"
#include "core/tests/KeptSettings.h"
#include "entries/KatRules.h"
#include "entries/StartgeldRules.h"
#include "platform/SystemFormats.h"
#include "platform/Win1252.h"
#include "reports/ArchivExport.h"
#include "reports/TeilnExport.h"
#include "testing/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// The case table below reaches into the fixture, so its members are public.
class InterfaceFiles : public CompetitionFixture
{
public:
    using CompetitionFixture::db;
    // Each interface file is written the way a window writes it and read back through that file's
    // own reader, in each of four forms set in AppCfg. SetUp seeds one Kat, Club, Adress and Teiln
    // row whose texts mix double quotes, apostrophes, semicolons and commas, and it places each
    // open table on that row for the writers. Each FileCase pairs a writer with a reader and the
    // columns expected. The test loop sets a form, runs every case and compares the listed
    // columns. In fixed-width form, each expected value is first cut to its column width.
    KeptSettings kept; // first: the settings go after everything that uses them
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        SystemFormats::pinForTests();
        // Each text holds characters that are delimiters in some form, so every form has to
        // protect values that contain its own delimiters.
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H\"E\""}, {"KatLang", "Herren \"Elite\""}, {"Startgeld", 12.5},
                    {"Startgeld2", 7.0}, {"Maennlich", true}, {"AlterVon", 21}, {"KatTyp1", 2}, {"KatTyp2", 0},
                    {"KatTx", "Wertung \"A\"; B, C"}});
        add("Club", {{"ClubNr", 10}, {"Abk", "\"OLG\""}, {"Ort", "Berg 'am' \"See\""}, {"Nat", "GER"},
                     {"Num1", 4}, {"Text1", "a;b,c"}, {"AdressIdNr", 5}});
        add("Adress", {{"IdNr", 5}, {"Name", "Kassa \"Nord\""}, {"Strasse", "Ring 3; Hof"}, {"Ort", "Graz"}});
        // Text1 is two apostrophes, which in the single-quote form is nothing but the text
        // delimiter twice.
        add("Teiln", {{"IdNr", 1}, {"StartNr", 12}, {"SIKartenNr1", 123456}, {"DBIdNr", "A77"},
                      {"Name", "O'Neil \"Sen\""}, {"Vorname", "\"Jack\""}, {"Jgg", 85}, {"Maennlich", true},
                      {"ClubNr", 10}, {"KatNr", 1}, {"Text1", "''"}, {"AdressIdNr", 5}, {"IstStartgeld", 12.5},
                      {"MietSIKarte", true}});
        // The tables are declared without a database and get db here, after the fixture's SetUp
        // has set it.
        for (Table *t : {&teiln, &kat, &club, &adress, &bahnen}) {
            t->setDatabaseName(db);
            t->open();
        }
        // The writers take the current record, so each table must stand on the seeded row.
        ASSERT_TRUE(teiln.locate("IdNr", 1));
        ASSERT_TRUE(kat.locate("KatNr", 1));
        ASSERT_TRUE(club.locate("ClubNr", 10));
        ASSERT_TRUE(adress.locate("IdNr", 5));
        AppCfg().ExcelFormat = false;
    }
    // The tables are closed before the fixture's own teardown runs.
    void TearDown() override
    {
        for (Table *t : {&teiln, &kat, &club, &adress, &bahnen})
            t->close();
        CompetitionFixture::TearDown();
    }

    // The lines of a file as the importers take them.
    static QStringList readBack(const QString &file)
    {
        QFile f(file);
        // A missing file gives an empty list; value(1) is then empty and the size assertion fails.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return Win1252::decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // Writes the lines as the interface step of a window does.
    QString write(const QString &name, const QStringList &lines)
    {
        // db serves as a folder path, so the files sit next to the database.
        const QString file = QDir(db).filePath(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString &l : lines)
            f.write(Win1252::encode(l) + "\r\n");
        return file;
    }
    // A line cut into its columns by the field reader every import uses.
    static QStringList columns(const QString &line, const QList<int> &widths, const InterfaceLineFormat &f)
    {
        // A null quote in the format falls back to the double quote, as in the club and
        // participant readers below.
        const QChar quote = f.quote.isNull() ? QLatin1Char('"') : f.quote;
        QStringList out;
        // position is never advanced in this loop, so ReadImportField must move it past each
        // field; the widths are used in order.
        int position = 1;
        for (int width : widths)
            out << ReadImportField(line, position, f.fixedWidth, quote, f.delimiter, width);
        return out;
    }

    TempHome home;
    Table teiln{"", "Teiln"}, kat{"", "Kat"}, club{"", "Club"}, adress{"", "Adress"}, bahnen{"", "Bahnen"};
};

struct Form
{
    const char *name;
    std::uint8_t interfaceFormat, csvDelim, csvStringDelim;
};

// Some readers ignore widths and split the line themselves; widths is still used for the
// fixed-width cut of the expected values.
struct FileCase
{
    const char *file;
    QList<int> widths; // the columns the reader takes, in fixed-width characters
    // Writes header and line and gives back the columns of the line read
    // from the file.
    std::function<QStringList(InterfaceFiles &, const QList<int> &)> roundTrip;
    std::map<int, QString> expected; // column -> value read back
};

} // namespace

// For each file, the header and one line written into a file, read back by
// the program's reader of that file: the texts with quotes, delimiters and
// apostrophes come back whole and the columns after them in their places.
TEST_F(InterfaceFiles, EveryFileReadsBackWholeInEveryForm)
{
    // The address block some files append after their own columns. An address column's index is
    // the file's own column count plus its place in the block: archive clubs have 8 own columns,
    // so Name is 8, Strasse 9 and Ort 12.
    const QList<int> address{24, 24, 24, 10, 30, 20, 20, 30};
    const auto withAddress = [&address](QList<int> w) { return w + address; };

    const std::vector<FileCase> files = {
        {"categories",
         {5, 6, 20, 12, 1, 2, 12, 5, 5, 80},
         [](InterfaceFiles &t, const QList<int> &w) {
             const QString file = t.write("kat.txt", {KatInterfaceHeader(), KatInterfaceLine(t.kat)});
             return columns(readBack(file).value(1), w, InterfaceLineFormatFromSettings());
         },
         {{0, "1"}, {1, "H\"E\""}, {2, "Herren \"Elite\""}, {3, "12,50"}, {5, "21"}, {6, "7,00"}, {7, "2"},
          {8, "0"}, {9, "Wertung \"A\"; B, C"}}},
        {"clubs",
         withAddress({5, 10, 30, 3, 5, 5, 20, 20}),
         [](InterfaceFiles &t, const QList<int> &) {
             const QString file = t.write("club.txt", {ClubHeader(), WriteClub(t.club, t.adress)});
             const InterfaceLineFormat f = InterfaceLineFormatFromSettings();
             // The reader takes 1 for fixed width and 0 otherwise, with the same quote fallback as
             // columns().
             return ReadClubFields(readBack(file).value(1), f.fixedWidth ? 1 : 0, f.delimiter,
                                   f.quote.isNull() ? QLatin1Char('"') : f.quote);
         },
         {{ClubCol::Nr, "10"}, {ClubCol::Abk, "\"OLG\""}, {ClubCol::Ort, "Berg 'am' \"See\""}, {ClubCol::Nat, "GER"},
          {ClubCol::Num1, "4"}, {ClubCol::Text1, "a;b,c"}, {ClubCol::AdrName, "Kassa \"Nord\""},
          {ClubCol::AdrStrasse, "Ring 3; Hof"}, {ClubCol::AdrOrt, "Graz"}}},
        {"participants",
         TeilnWidths(true),
         [](InterfaceFiles &t, const QList<int> &) {
             const QString file = t.write(
                 "teiln.txt", {TeilnHeader(), WriteTeiln(1, 1, t.bahnen, t.kat, t.club, t.adress, t.teiln)});
             const InterfaceLineFormat f = InterfaceLineFormatFromSettings();
             return ReadTeilnFields(readBack(file).value(1), f.fixedWidth ? 1 : 0, f.delimiter,
                                    f.quote.isNull() ? QLatin1Char('"') : f.quote);
         },
         {{TeilnCol::Stnr, "12"}, {TeilnCol::Chip, "123456"}, {TeilnCol::DBId, "A77"},
          {TeilnCol::Name, "O'Neil \"Sen\""}, {TeilnCol::Vorname, "\"Jack\""}, {TeilnCol::Jg, "85"},
          {TeilnCol::ClubNr, "10"}, {TeilnCol::Abk, "\"OLG\""}, {TeilnCol::Ort, "Berg 'am' \"See\""},
          {TeilnCol::Kurz, "H\"E\""}, {TeilnCol::Lang, "Herren \"Elite\""}, {TeilnCol::Text1, "''"},
          {TeilnCol::AdrName, "Kassa \"Nord\""}, {TeilnCol::AdrStrasse, "Ring 3; Hof"},
          {TeilnCol::Gemietet, "X"}, {TeilnCol::Startgeld, "12,50"}}},
        {"club fees",
         {5, 10, 30, 3, 12, 12, 5, 12},
         [](InterfaceFiles &t, const QList<int> &w) {
             // Only the rental is set; its 250 cents come back as "2,50" in the last column.
             FeeSettings fees;
             fees.rental = Money::fromCents(250);
             // 1250 and 1000 cents come back as "12,50" and "10,00" in columns 4 and 5.
             const QString line = FeeClubInterfaceLine(t.club, Money::fromCents(1250), Money::fromCents(1000), 1, fees);
             const QString file = t.write("fees.txt", {FeeClubInterfaceHeader(fees), line});
             return columns(readBack(file).value(1), w, InterfaceLineFormatFromSettings());
         },
         {{0, "10"}, {1, "\"OLG\""}, {2, "Berg 'am' \"See\""}, {3, "GER"}, {4, "12,50"}, {5, "10,00"}, {6, "1"},
          {7, "2,50"}}},
        {"participant fees",
         {5, 24, 16, 2, 3, 41, 20, 12, 1, 8, 12},
         [](InterfaceFiles &t, const QList<int> &w) {
             FeeSettings fees;
             fees.rental = Money::fromCents(250);
             const QString file = t.write("teilnfees.txt", {FeeTeilnInterfaceHeader(),
                                                           FeeTeilnInterfaceLine(t.teiln, t.club, t.kat, 1, fees)});
             return columns(readBack(file).value(1), w, InterfaceLineFormatFromSettings());
         },
         {{0, "12"}, {1, "O'Neil \"Sen\""}, {2, "\"Jack\""}, {3, "85"}, {6, "Herren \"Elite\""}, {7, "12,50"},
          {9, "123456"}, {10, "2,50"}}},
        {"archive categories",
         {5, 6, 20, 12, 1, 2, 12, 5, 5},
         [](InterfaceFiles &t, const QList<int> &w) {
             // The archive writers take the database path rather than the open tables; each call
             // must return 1.
             EXPECT_EQ(WriteArchiveFile(TArchivFile::Kat, t.db, QDir(t.db).filePath("arkat.txt")), 1);
             return columns(readBack(QDir(t.db).filePath("arkat.txt")).value(1), w,
                            InterfaceLineFormatFromSettings());
         },
         {{0, "1"}, {1, "H\"E\""}, {2, "Herren \"Elite\""}, {3, "12,50"}, {5, "21"}, {6, "7,00"}, {7, "2"},
          {8, "0"}}},
        {"archive clubs",
         withAddress({5, 10, 30, 3, 5, 5, 20, 20}),
         [](InterfaceFiles &t, const QList<int> &w) {
             EXPECT_EQ(WriteArchiveFile(TArchivFile::Club, t.db, QDir(t.db).filePath("arclub.txt")), 1);
             return columns(readBack(QDir(t.db).filePath("arclub.txt")).value(1), w,
                            InterfaceLineFormatFromSettings());
         },
         {{0, "10"}, {1, "\"OLG\""}, {2, "Berg 'am' \"See\""}, {3, "GER"}, {6, "a;b,c"}, {8, "Kassa \"Nord\""},
          {9, "Ring 3; Hof"}, {12, "Graz"}}},
        {"archive participants",
         withAddress({8, 8, 24, 16, 2, 3, 5, 10, 30, 3, 5, 6, 20, 5, 5, 5, 20, 20, 20}) + QList<int>{5},
         [](InterfaceFiles &t, const QList<int> &w) {
             EXPECT_EQ(WriteArchiveFile(TArchivFile::Teiln, t.db, QDir(t.db).filePath("arteiln.txt")), 1);
             return columns(readBack(QDir(t.db).filePath("arteiln.txt")).value(1), w,
                            InterfaceLineFormatFromSettings());
         },
         {{0, "A77"}, {1, "123456"}, {2, "O'Neil \"Sen\""}, {3, "\"Jack\""}, {4, "85"}, {7, "\"OLG\""},
          {8, "Berg 'am' \"See\""}, {11, "H\"E\""}, {12, "Herren \"Elite\""}, {16, "''"}, {19, "Kassa \"Nord\""},
          {20, "Ring 3; Hof"}}},
        {"lost cards",
         {SILostDateWidth, SILostCardWidth, SILostTextWidth},
         [](InterfaceFiles &t, const QList<int> &) -> QStringList {
             // The entry is parsed back and turned into texts, so the same comparison applies. A
             // failed parse gives an empty list, which fails the size assertion.
             const SILostFileFormat f = SILostFileFormatFromSettings();
             // The date goes in as days and must come back through DaysToShortStr as 15.09.2024.
             const SILostEntry entry{DateToDays(QDate(2024, 9, 15)), 7654321, "Karte \"rot\"; weg, 'alt'"};
             const QString file = t.write("silost.txt", {SILostHeader(), SILostLine(entry, f)});
             const std::optional<SILostEntry> read = ParseSILostLine(readBack(file).value(1), f);
             if (!read)
                 return {};
             return {DaysToShortStr(read->datum), QString::number(read->card), read->text};
         },
         {{0, "15.09.2024"}, {1, "7654321"}, {2, "Karte \"rot\"; weg, 'alt'"}}},
    };
    // Three delimited forms and one fixed-width form; in fixed width the widths, not delimiters,
    // decide where each column starts.
    const std::vector<Form> forms = {
        {"semicolon, double quote", 0, 1, 0},
        {"comma, single quote", 0, 2, 1},
        {"tab, double quote", 0, 0, 0},
        {"fixed width", 1, 1, 0},
    };
    for (const Form &form : forms) {
        // The same AppCfg settings apply to every file of the form until the next form replaces
        // them.
        AppCfg().InterfaceFormat = form.interfaceFormat;
        AppCfg().CSVDelim = form.csvDelim;
        AppCfg().CSVStringDelim = form.csvStringDelim;
        for (const FileCase &c : files) {
            SCOPED_TRACE(std::string(c.file) + " / " + form.name);
            const QStringList read = c.roundTrip(*this, c.widths);
            // The highest expected column must exist; on failure the joined columns show where the
            // line was cut.
            ASSERT_GE(read.size(), c.expected.rbegin()->first + 1) << read.join('|').toStdString();
            for (const auto &[column, value] : c.expected) {
                // A fixed-width column keeps what fits.
                const QString kept = form.interfaceFormat == 1 ? value.left(c.widths.value(column)) : value;
                EXPECT_EQ(read[column], kept) << "column " << column;
            }
        }
    }
}
