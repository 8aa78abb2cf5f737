/*
 * Writes the archive files of categories, clubs or participants: a header row of translated column
 * names, then one line per record built field by field with InterfaceLineWriter, each encoded as
 * Windows-1252 and ended by CRLF. The club and participant lines find their linked address, club
 * and category records with locate, which moves those tables' cursors before their fields are
 * read. WriteArchiveFile opens the folder's four tables, picks the table to walk by kind, writes
 * through a QSaveFile and puts it in place with CommitIntoPlace, holding the interface format at a
 * text form meanwhile.
 */
#include "reports/ArchivExport.h"

#include "core/AppCfg.h"
#include "core/InterfaceLine.h"
#include "core/MLTranslator.h"
#include "core/TextUtil.h"
#include "core/WKFiles.h"
#include "platform/FolderSync.h"
#include "platform/SystemFormats.h"
#include "platform/Table.h"
#include "platform/Win1252.h"
#include "reports/RptValues.h"

#include <QSaveFile>
#include <QStringList>

namespace {

QString str(const Table &t, const char *field) { return t.fieldByName(QString::fromLatin1(field)).asString(); }
QVariant val(const Table &t, const char *field) { return t.fieldByName(QString::fromLatin1(field)).value(); }
int intOf(const Table &t, const char *field)
{
    const Field &f = t.fieldByName(QString::fromLatin1(field));
    // A null field gives -1, which locateId then turns down, so an empty link never finds a
    // record.
    return f.isNull() ? -1 : f.asInteger();
}

QString amount(const Table &t, const char *field)
{
    // Two decimals with the system's separator: 12.5 becomes "12,50" where that separator is a
    // comma.
    QString s = QString::number(t.fieldByName(QString::fromLatin1(field)).asFloat(), 'f', 2);
    s.replace(QLatin1Char('.'), SystemFormats::current().decimalSeparator);
    return s;
}

bool locateId(Table &t, const char *field, int value)
{
    // A negative id (a null link), a closed or an empty table gives false without searching; on
    // true the table's cursor stands on the record found, and the str and val calls that follow
    // read it.
    if (value < 0 || !t.active() || t.isEmpty())
        return false;
    return t.locate(QString::fromLatin1(field), value);
}

void addressBlock(InterfaceLineWriter &c, const Table *adress)
{
    static const char *const fields[] = {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"};
    static const int widths[] = {24, 24, 24, 10, 30, 20, 20, 30};
    // Without a table the eight fields are still written, empty but at their widths, so the
    // columns after them keep their places.
    for (int i = 0; i < 8; ++i)
        c.text(adress ? str(*adress, fields[i]) : QString(), widths[i]);
}

QString header(const QStringList &keys)
{
    QStringList names;
    for (const QString &k : keys)
        names << MLTranslate(k);
    return names.join(CSVDelimiterChar());
}

} // namespace

QString GetArchivKatHeader()
{
    return header({"Katnr", "Kurz", "Lang", "Startgeld", "G_Sex", "Alter", "Start_fee2", "Cat_type1", "Cat_type2"});
}

QString GetArchivClubHeader()
{
    QStringList keys{"Club-Nr.", "Abk", "Ort", "Nat", "Club_Num1", "Club_Num2", "Club_Text1", "Club_Text2"};
    // Three numbered address blocks (Name1 to EMail1, then the 2 and 3 sets), matching the three
    // addressBlock calls of the club line: 8 club columns and 24 address columns, 32 in all.
    for (int k = 1; k <= 3; ++k)
        for (const char *n : {"Name", "Strasse", "Zeile2", "PLZ", "Ort", "Tel", "Fax", "EMail"})
            keys << QString::fromLatin1(n) + QString::number(k);
    return header(keys);
}

QString GetArchivTeilnHeader()
{
    return header({"Datenbank Id", "SI-Karte", "Nachname", "Vorname", "Jg", "G_Sex", "Club-Nr.", "Abk", "Ort",
                   "Nat", "Katnr", "Kurz", "Lang", "Num1", "Num2", "Num3", "Text1", "Text2", "Text3", "Adr. Name",
                   "Strasse", "Zeile2", "PLZ", "Ort", "Tel", "Fax", "EMail", "Club_TIdNr"});
}

QString GetArchivKatLine(Table &kat)
{
    InterfaceLineWriter c;
    c.plain(IntFieldToRptStr(val(kat, "KatNr"), true), 5, true);
    c.text(str(kat, "KatKurz"), 6);
    c.text(str(kat, "KatLang"), 20);
    c.plain(amount(kat, "Startgeld"), 12, true);
    c.text(SexFieldToRptStr(val(kat, "Maennlich")), 1);
    c.plain(IntFieldToRptStr(val(kat, "AlterVon"), true), 2, true);
    c.plain(amount(kat, "Startgeld2"), 12, true);
    c.plain(IntFieldToRptStr(val(kat, "KatTyp1"), true), 5, true);
    c.plain(IntFieldToRptStr(val(kat, "KatTyp2"), true), 5, true);
    return c.line();
}

QString GetArchivAdressFields(Table &adress)
{
    InterfaceLineWriter c;
    addressBlock(c, &adress);
    return c.line();
}

QString GetArchivClubLine(Table &club, Table &adress)
{
    InterfaceLineWriter c;
    c.plain(IntFieldToRptStr(val(club, "ClubNr"), true), 5, true);
    c.text(str(club, "Abk"), 10);
    c.text(str(club, "Ort"), 30);
    c.text(str(club, "Nat"), 3);
    c.plain(IntFieldToRptStr(val(club, "Num1"), true), 5, true);
    c.plain(IntFieldToRptStr(val(club, "Num2"), true), 5, true);
    c.text(str(club, "Text1"), 20);
    c.text(str(club, "Text2"), 20);
    for (const char *link : {"AdressIdNr", "AdressIdNr2", "AdressIdNr3"})
        addressBlock(c, locateId(adress, "IdNr", intOf(club, link)) ? &adress : nullptr);
    return c.line();
}

QString GetArchivTeilnLine(int stage, Table &teiln, Table &adress, Table &kat, Table &club)
{
    // Stage 0 or below reads "SIKartenNr", stage 1 reads "SIKartenNr1"; a table without that field
    // gives a null chip.
    const QString chipField = stage < 1 ? QStringLiteral("SIKartenNr") : QStringLiteral("SIKartenNr%1").arg(stage);
    const QVariant chip = teiln.findField(chipField) ? teiln.value(chipField) : QVariant();
    // All three lookups come before any field is written, so each found table's cursor stands on
    // its record while its fields are read below.
    const bool clubFound = locateId(club, "ClubNr", intOf(teiln, "ClubNr"));
    const int katNr = intOf(teiln, "KatNr");
    const bool katFound = locateId(kat, "KatNr", katNr);
    const bool adressFound = locateId(adress, "IdNr", intOf(teiln, "AdressIdNr"));

    InterfaceLineWriter c;
    c.text(str(teiln, "DBIdNr"), 8);
    c.plain(IntFieldToRptStr(chip, false), 8, true);
    c.text(str(teiln, "Name"), 24);
    c.text(str(teiln, "Vorname"), 16);
    c.plain(JggToStr(val(teiln, "Jgg")), 2, true);
    c.plain(SexFieldToRptStr(val(teiln, "Maennlich")), 3);
    c.plain(IntFieldToRptStr(val(teiln, "ClubNr"), true), 5, true);
    c.text(clubFound ? str(club, "Abk") : QString(), 10);
    c.text(clubFound ? str(club, "Ort") : QString(), 30);
    c.text(clubFound ? str(club, "Nat") : QString(), 3);
    c.plain(IntFieldToRptStr(val(teiln, "KatNr"), true), 5, true);
    // A category that does not exist shows as "???", as in the lists.
    c.text(katFound ? str(kat, "KatKurz") : QStringLiteral("???"), 6);
    c.text(katFound ? str(kat, "KatLang") : QStringLiteral("???"), 20);
    for (const char *f : {"Num1", "Num2", "Num3"})
        c.plain(IntFieldToRptStr(val(teiln, f), true), 5, true);
    for (const char *f : {"Text1", "Text2", "Text3"})
        c.text(str(teiln, f), 20);
    addressBlock(c, adressFound ? &adress : nullptr);
    c.plain(IntFieldToRptStr(val(teiln, "ClubIdNr"), false), 5, true);
    return c.line();
}

int WriteArchiveFile(TArchivFile kind, const QString &folder, const QString &fileName, QString *error,
                     const std::function<void(int, int)> &progress)
{
    // Never XML: these files have only the two text forms.
    struct FormatGuard
    {
        // The guard is built before the try, so its destructor puts the saved format back on every
        // way out, an exception included; only values above 1 are replaced, by 0.
        std::uint8_t saved = AppCfg().InterfaceFormat;
        FormatGuard()
        {
            if (saved > 1)
                AppCfg().InterfaceFormat = 0;
        }
        ~FormatGuard() { AppCfg().InterfaceFormat = saved; }
    } guard;
    try {
        Table teiln(folder, QStringLiteral("Teiln")), kat(folder, QStringLiteral("Kat")),
            club(folder, QStringLiteral("Club")), adress(folder, QStringLiteral("Adress"));
        for (Table *t : {&teiln, &kat, &club, &adress})
            t->open();
        // Any kind other than Kat or Club walks the participants.
        Table *rows = kind == TArchivFile::Kat ? &kat : kind == TArchivFile::Club ? &club : &teiln;
        // The club rows come in the order of the OrtAbk index.
        if (kind == TArchivFile::Club)
            club.setIndexName(QStringLiteral("OrtAbk"));

        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly)) {
            if (error)
                *error = NotWrittenReason(fileName);
            return -1;
        }
        const QByteArray crlf("\r\n");
        const QString head = kind == TArchivFile::Kat    ? GetArchivKatHeader()
                             : kind == TArchivFile::Club ? GetArchivClubHeader()
                                                         : GetArchivTeilnHeader();
        file.write(Win1252::encode(head) + crlf);
        // The total is taken once; progress hears (lines written so far, total) after each line.
        const int total = rows->recordCount();
        int written = 0;
        for (rows->first(); !rows->eof(); rows->next()) {
            const QString line = kind == TArchivFile::Kat    ? GetArchivKatLine(kat)
                                 : kind == TArchivFile::Club ? GetArchivClubLine(club, adress)
                                                             : GetArchivTeilnLine(1, teiln, adress, kat, club);
            file.write(Win1252::encode(line) + crlf);
            ++written;
            if (progress)
                progress(written, total);
        }
        // The file counts only once it is in place; a failed commit returns -1 like a failed open.
        const PlaceResult placed = CommitIntoPlace(file);
        if (!placed.inPlace) {
            if (error)
                *error = NotWrittenReason(fileName);
            return -1;
        }
        // In place but not yet synced, the count is still returned with a warning in error, so a
        // set error alone does not mean the file is missing.
        if (!placed.synced && error)
            *error = NotYetSafeText(fileName);
        return written;
    } catch (const std::exception &e) {
        // Any std::exception from opening the tables or writing the lines ends in -1 with its
        // message.
        if (error)
            *error = QString::fromUtf8(e.what());
        return -1;
    }
}
