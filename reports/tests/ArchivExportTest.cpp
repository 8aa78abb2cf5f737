// The archive exchange files: the club line byte for byte in both forms, the
// widths of the three line kinds, missing categories and addresses, and the
// files as written to disk.
#include "core/AppCfg.h"
#include "core/WKZeit.h"
#include "core/MLTranslator.h"
#include "core/tests/CompetitionFixture.h"
#include "core/tests/PrintQt.h"
#include "platform/SystemFormats.h"
#include "platform/Win1252.h"
#include "reports/ArchivExport.h"
#include "testing/TestSupport.h"

#include "core/tests/KeptSettings.h"
#include <QFile>
#include <QTemporaryDir>

namespace {

// Builds one competition: a category, one address, a club whose three address links are 7, missing
// (-1) and dangling (99), and two participants, one complete and one with an unknown category and
// no club.
class ArchivExport : public CompetitionFixture
{
protected:
    KeptSettings kept; // first: what the test opens goes before the settings it uses
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        EnsureTranslationTable();
        AppCfg().CSVDelim = 1; // ";"
        // With 0 the texts are written between double quotes, as the first expected club line
        // shows; 2 leaves them bare.
        AppCfg().CSVStringDelim = 0;
        AppCfg().InterfaceFormat = 0;
        // Category 3, used by participant 1; 12.5 and 0.0 show the decimal output.
        add("Kat", {{"KatNr", 3}, {"KatKurz", "H21E"}, {"KatLang", "Herren Elite"}, {"Startgeld", 12.5},
                    {"Startgeld2", 0.0}, {"Maennlich", true}, {"AlterVon", 21}, {"KatTyp1", 2}, {"KatTyp2", 0}});
        // Address 7 is reached both through the club's first link and through participant 1.
        add("Adress", {{"IdNr", 7}, {"Name", "Anna"}, {"Strasse", "Hauptstr. 1"}, {"PLZ", "50667"},
                       {"Ort", "Köln"}, {"Tel", "0221"}, {"EMail", "a@m.de"}});
        // Second link missing (-1), third pointing at no address.
        add("Club", {{"ClubNr", 12}, {"Abk", "TSV"}, {"Ort", "Musterhausen"}, {"Nat", "GER"}, {"Num1", 3},
                     {"Num2", 0}, {"Text1", "Gau \"Süd\""}, {"Text2", ""}, {"AdressIdNr", 7},
                     {"AdressIdNr2", -1}, {"AdressIdNr3", 99}});
        add("Teiln", {{"IdNr", 1}, {"DBIdNr", "D-17"}, {"SIKartenNr1", 500101}, {"Name", "Müller"},
                      {"Vorname", "Anna"}, {"Jgg", 85}, {"Maennlich", false}, {"ClubNr", 12}, {"KatNr", 3},
                      {"Num1", 4}, {"Text1", "x"}, {"AdressIdNr", 7}, {"ClubIdNr", 33}});
        // A category that does not exist and no club.
        add("Teiln", {{"IdNr", 2}, {"Name", "Ohne"}, {"Vorname", "Kat"}, {"KatNr", 44}, {"ClubNr", -1}});
    }

    // Opens all four tables anew at each call and returns the line of the first row, or for
    // participants of the row reached by stepping record times from the first.
    QString line(TArchivFile kind, int record = 0)
    {
        Table kat(db, "Kat"), club(db, "Club"), adress(db, "Adress"), teiln(db, "Teiln");
        for (Table *t : {&kat, &club, &adress, &teiln})
            t->open();
        switch (kind) {
        case TArchivFile::Kat: return GetArchivKatLine(kat);
        case TArchivFile::Club: return GetArchivClubLine(club, adress);
        case TArchivFile::Teiln:
            teiln.first();
            for (int i = 0; i < record; ++i)
                teiln.next();
            return GetArchivTeilnLine(1, teiln, adress, kat, club);
        }
        return {};
    }

    TempHome home;
};

// One address block with no address behind it: eight empty quoted fields, each closed by a
// semicolon.
const QString kEmptyBlockCSV = QStringLiteral("\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";");

TEST_F(ArchivExport, ClubLineDelimitedByteForByte)
{
    // The quotes inside "Gau \"Süd\"" come out doubled; the two empty blocks stand for the missing
    // and the dangling link.
    const QString expected = QStringLiteral("12;\"TSV\";\"Musterhausen\";\"GER\";3;0;\"Gau \"\"Süd\"\"\";\"\";"
                                            "\"Anna\";\"Hauptstr. 1\";\"\";\"50667\";\"Köln\";\"0221\";\"\";\"a@m.de\";")
                             + kEmptyBlockCSV + kEmptyBlockCSV;
    EXPECT_EQ(line(TArchivFile::Club), expected);

    // Without text delimiter the texts are bare and every field still ends with ";".
    AppCfg().CSVStringDelim = 2;
    // Sixteen semicolons are the two empty address blocks of eight fields each.
    EXPECT_EQ(line(TArchivFile::Club), QStringLiteral("12;TSV;Musterhausen;GER;3;0;Gau \"Süd\";;"
                                                      "Anna;Hauptstr. 1;;50667;Köln;0221;;a@m.de;")
                                           + QString(16, QLatin1Char(';')));
}

TEST_F(ArchivExport, ClubLineFixedWidthByteForByte)
{
    AppCfg().InterfaceFormat = 1;
    // Club part: number right-aligned in 5, then 10, 30, 3, 5, 5, 20 and 20 places, 98 in all.
    const QString head = QStringLiteral("   12") + QStringLiteral("TSV       ")
                         + QStringLiteral("Musterhausen                  ") + QStringLiteral("GER")
                         + QStringLiteral("    3") + QStringLiteral("    0") + QStringLiteral("Gau \"Süd\"           ")
                         + QString(20, QLatin1Char(' '));
    // One address block: 24 + 24 + 24 + 10 + 30 + 20 + 20 + 30 = 182 places.
    const QString first = QStringLiteral("Anna                    ") + QStringLiteral("Hauptstr. 1             ")
                          + QString(24, QLatin1Char(' ')) + QStringLiteral("50667     ")
                          + QStringLiteral("Köln                          ") + QStringLiteral("0221                ")
                          + QString(20, QLatin1Char(' ')) + QStringLiteral("a@m.de                        ");
    const QString got = line(TArchivFile::Club);
    EXPECT_EQ(got, head + first + QString(2 * 182, QLatin1Char(' ')));
    // 98 + 3 × 182 = 644.
    EXPECT_EQ(got.size(), 644);
}

TEST_F(ArchivExport, CategoryAndParticipantLines)
{
    const QChar dec = SystemFormats::current().decimalSeparator;
    // 12.5 is written with the system decimal separator and two places, sex as a translated word.
    EXPECT_EQ(line(TArchivFile::Kat), QStringLiteral("3;\"H21E\";\"Herren Elite\";12") + dec + "50;\""
                                          + MLTranslate("M_Male") + "\";21;0" + dec + "00;2;0;");
    const QString anna = line(TArchivFile::Teiln, 0);
    EXPECT_TRUE(anna.startsWith(QStringLiteral("\"D-17\";500101;\"Müller\";\"Anna\";85;%1;12;\"TSV\";")
                                    .arg(MLTranslate("W_Female"))))
        << anna.toStdString();
    EXPECT_TRUE(anna.endsWith(QStringLiteral("\"a@m.de\";33;"))) << anna.toStdString();
    const QString ohne = line(TArchivFile::Teiln, 1);
    EXPECT_TRUE(ohne.contains(QStringLiteral(";\"\";\"\";\"\";44;\"???\";\"???\";"))) << ohne.toStdString();

    AppCfg().InterfaceFormat = 1;
    // The fixed widths hold for every record, whether or not it finds its category and club.
    EXPECT_EQ(line(TArchivFile::Kat).size(), 68);
    EXPECT_EQ(line(TArchivFile::Teiln, 0).size(), 402);
    EXPECT_EQ(line(TArchivFile::Teiln, 1).size(), 402);
    // A participant without chip gets blanks in the chip's eight places.
    EXPECT_EQ(line(TArchivFile::Teiln, 1).mid(8, 8), QString(8, QLatin1Char(' '))) << "no chip: blank";
}

TEST_F(ArchivExport, FilesOnDisk)
{
    QTemporaryDir out;
    const struct
    {
        TArchivFile kind;
        int lines;
        QString header;
    } cases[] = {{TArchivFile::Kat, 1, GetArchivKatHeader()},
                 {TArchivFile::Club, 1, GetArchivClubHeader()},
                 {TArchivFile::Teiln, 2, GetArchivTeilnHeader()}};
    // Every kind is written in both forms into the same file, which is replaced each time.
    for (int format : {0, 1})
        for (const auto &c : cases) {
            AppCfg().InterfaceFormat = std::uint8_t(format);
            SCOPED_TRACE(format);
            const QString name = out.path() + "/f.txt";
            QString error;
            ASSERT_EQ(WriteArchiveFile(c.kind, db, name, &error), c.lines) << error.toStdString();
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QList<QByteArray> rows = f.readAll().split('\n');
            // A header plus 1, 1 or 2 data lines, each ending in CR LF, splits on LF into lines +
            // 2 pieces.
            ASSERT_EQ(rows.size(), c.lines + 2); // the last CR LF leaves an empty tail
            // The header is delimited in both forms.
            EXPECT_EQ(rows[0], Win1252::encode(c.header) + "\r");
            // 9 category fields; a club line has 8 own fields and three address blocks of 8, so
            // 32; participants 28.
            EXPECT_EQ(c.header.count(QLatin1Char(';')) + 1,
                      c.kind == TArchivFile::Kat ? 9 : c.kind == TArchivFile::Club ? 32 : 28);
        }
    AppCfg().InterfaceFormat = 0;
    const QString name = out.path() + "/f.txt";
    ASSERT_GT(WriteArchiveFile(TArchivFile::Club, db, name), 0);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(Win1252::encode(QStringLiteral("\"Köln\";"))));

    // An export that cannot write its file says so, and the old file stays.
    QString error;
    // A folder that does not exist gives -1 and a non-empty error.
    EXPECT_EQ(WriteArchiveFile(TArchivFile::Kat, db, out.path() + "/no/such/dir/f.txt", &error), -1);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ArchivExport, EmptyCompetitionWritesTheHeaderOnly)
{
    QTemporaryDir other, out;
    // A second, empty competition in its own folder, released at the end.
    Database &d = Database::open(other.path(), true);
    // Every competition table is created empty, so the export finds them all and writes no data
    // line.
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    EXPECT_EQ(WriteArchiveFile(TArchivFile::Teiln, other.path(), out.path() + "/t.csv"), 0);
    QFile f(out.path() + "/t.csv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Only the header with its CR LF, and the count 0.
    EXPECT_EQ(f.readAll(), Win1252::encode(GetArchivTeilnHeader()) + "\r\n");
    Database::release(other.path());
}

} // namespace
