// Speed of the participant imports on a big event: an entry file of 20,000
// lines read into an empty competition (300 categories, 400 clubs), the same
// file read again (every line an update by start number), and an IOF entry
// list of 5,000 persons. Beside the entry file's figures the same import done
// straight on SQLite on a competition of its own: the lines cut by the same
// reader, every look-up and write the import makes for a line as one prepared
// statement, one transaction, synchronous=EXTRA. Both sides run alternately in
// this process, each run on a fresh competition; prints best and median and
// the ratio of the medians. Not a test.
#include "core/MLTranslator.h"
#include "core/WKZeit.h"
#include "core/TableDefs.h"
#include "core/TeilnImport.h"
#include "core/TextUtil.h"
#include "core/XMLIOFEntry.h"
#include "platform/Database.h"
#include "platform/GermanCollation.h"
#include "platform/Table.h"
#include "platform/Win1252.h"
#include "tools/BenchSql.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Categories = 300;
constexpr int Clubs = 400;
constexpr int Lines = 20000;
constexpr int Persons = 5000;
// With five runs, the median that Figures reports is the third of the five sorted times.
constexpr int Runs = 5;

// Builds a competition folder with every competition table, 300 categories with a fee of 10.0 and
// 400 clubs, all in one transaction. It then closes the tables and releases the database, so the
// import under test opens it from scratch.
void makeCompetition(const QString &db)
{
    QDir().mkpath(db);
    Database &d = Database::open(db, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    Transaction tx(d);
    Table kat(db, "Kat"), club(db, "Club");
    kat.open();
    club.open();
    for (int k = 1; k <= Categories; ++k) {
        kat.append();
        kat.setValue("KatNr", k);
        kat.setValue("KatKurz", QString("K%1").arg(k));
        kat.setValue("Startgeld", 10.0);
        kat.post();
    }
    for (int c = 1; c <= Clubs; ++c) {
        club.append();
        club.setValue("ClubNr", c);
        club.setValue("Ort", QString("Ort %1").arg(c));
        club.setValue("Abk", QString("V%1").arg(c));
        club.post();
    }
    tx.commit();
    kat.close();
    club.close();
    Database::release(db);
}

// Builds one entry line for start number i: TeilnCol::Count fields joined by semicolons, with
// unset fields left empty. For i = 1 the club is 2 and the category is 2. Sex is M for odd i and W
// for even i. Every tenth line carries an address name and place, so 2,000 of the 20,000 lines
// have an address.
QString entryLine(int i)
{
    QStringList f(TeilnCol::Count);
    f[TeilnCol::Stnr] = QString::number(i);
    f[TeilnCol::Chip] = QString::number(100000 + i);
    f[TeilnCol::DBId] = QString("P%1").arg(i);
    f[TeilnCol::Name] = QString("Läufer%1").arg(i);
    f[TeilnCol::Vorname] = QString("Vorname%1").arg(i % 997);
    f[TeilnCol::Jg] = QString::number(1950 + i % 60);
    f[TeilnCol::Sex] = i % 2 ? "M" : "W";
    const int c = 1 + i % Clubs;
    f[TeilnCol::ClubNr] = QString::number(c);
    f[TeilnCol::Abk] = QString("V%1").arg(c);
    f[TeilnCol::Ort] = QString("Ort %1").arg(c);
    f[TeilnCol::KatNr] = QString::number(1 + i % Categories);
    if (i % 10 == 0) {
        f[TeilnCol::AdrName] = f[TeilnCol::Vorname] + ' ' + f[TeilnCol::Name];
        f[TeilnCol::AdrOrt] = "Musterstadt";
    }
    return f.join(';');
}

void writeEntryFile(const QString &file)
{
    // A header line; the straight import skips it by reading from index 1 on.
    QByteArray bytes = "Stnr;Chip-Nr;Datenbank Id;Nachname\r\n";
    for (int i = 1; i <= Lines; ++i)
        bytes += Win1252::encode(entryLine(i)) + "\r\n";
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

void writeEntryList(const QString &file)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                   "<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n<EntryList>\n";
    // 5000 / 400 + 1 = 13 persons per club, so 385 clubs are written: 384 full clubs hold 4,992
    // persons and the last one holds the remaining 8, after which the outer loop stops.
    const int perClub = Persons / Clubs + 1;
    int person = 0;
    for (int c = 1; c <= Clubs && person < Persons; ++c) {
        x += "<ClubEntry><Club><ClubId>" + QByteArray::number(c) + "</ClubId><Name>Ort " + QByteArray::number(c)
             + "</Name></Club>\n";
        for (int k = 0; k < perClub && person < Persons; ++k) {
            ++person;
            // Sex is M for odd persons and F for even ones. The class is 1 + person % 300 and the
            // card is 200000 + person, so each of the 5,000 persons has a card and id of its own.
            x += "<Entry><Person sex=\"" + QByteArray(person % 2 ? "M" : "F") + "\"><PersonName><Family>L\xe4ufer"
                 + QByteArray::number(person) + "</Family><Given>Vorname</Given></PersonName><PersonId>X"
                 + QByteArray::number(person) + "</PersonId><BirthDate><Date>1980-01-01</Date></BirthDate></Person>"
                 + "<CCard><CCardId>" + QByteArray::number(200000 + person)
                 + "</CCardId><PunchingUnitType value=\"SI\"/></CCard><EntryClass><ClassId>"
                 + QByteArray::number(1 + person % Categories) + "</ClassId></EntryClass></Entry>\n";
        }
        x += "</ClubEntry>\n";
    }
    x += "</EntryList>\n";
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(x);
}

// ---- the same import straight on SQLite ------------------------------------

int collate(void *ci, int la, const void *a, int lb, const void *b)
{
    // The collation's user pointer is null for PX0 and PX1031 and points at ci for their _CI
    // forms, so the last argument is true only for the _CI collations.
    return GermanCompare(static_cast<const char *>(a), la, static_cast<const char *>(b), lb, ci != nullptr);
}

qint64 num(sqlite3_stmt *s, int c) { return sqlite3_column_int64(s, c); }

void bindText(sqlite3_stmt *s, int i, const QString &text)
{
    const QByteArray b = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, which is needed because b is
    // freed when this function ends.
    sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// The entry file read into the competition straight on SQLite, doing what
// the import does for each line: the line cut by the same reader, the
// category looked up by number, the participant's club by number and then by
// place and abbreviation (ignoring case) and written when it differs, the
// participant looked up by start number and inserted or updated with every
// field the import sets, a card of that number linked, the address inserted
// or updated and linked, and at the end the same count of duplicate start
// numbers, cards, database ids and names; one transaction, prepared
// statements. Answers the number of participants inserted and changed.
std::pair<int, int> straightImport(const QString &db, const QString &entryFile)
{
    Sql sql(db);
    // Only its address matters: it serves as the non-null user pointer of the _CI collations. It
    // is static so it outlives every registration.
    static int ci = 1;
    for (const char *locale : {"PX0", "PX1031"}) {
        sqlite3_create_collation_v2(sql.handle(), locale, SQLITE_UTF8, nullptr, collate, nullptr);
        sqlite3_create_collation_v2(sql.handle(), (QByteArray(locale) + "_CI").constData(), SQLITE_UTF8, &ci, collate,
                                    nullptr);
    }
    QStringList lines;
    // A file that cannot be read ends the whole benchmark with exit code 1.
    if (!ReadImportLines(entryFile, lines, nullptr))
        std::exit(1);
    // IMMEDIATE takes the write lock at once. Everything up to the COMMIT at the end, including
    // the duplicate count, is one transaction.
    sql.exec("BEGIN IMMEDIATE");
    // The next IdNr for participants and for addresses is kept here and handed out in the loop.
    // Each starts at max + 1: that is 1 on an empty table and 20001 after a first run of 20,000.
    qint64 nextTeiln = 1, nextAdress = 1;
    sql.select("SELECT coalesce(max(IdNr), 0) + 1 FROM Teiln", [&](sqlite3_stmt *s) { nextTeiln = num(s, 0); });
    sql.select("SELECT coalesce(max(IdNr), 0) + 1 FROM Adress", [&](sqlite3_stmt *s) { nextAdress = num(s, 0); });
    sqlite3_stmt *kat = sql.prepare("SELECT KatNr, Startgeld FROM Kat WHERE KatNr = ?");
    sqlite3_stmt *club = sql.prepare("SELECT ClubNr, Ort, Abk FROM Club WHERE ClubNr = ?");
    sqlite3_stmt *clubByName = sql.prepare("SELECT ClubNr FROM Club WHERE Ort = ?1 COLLATE PX0_CI AND Abk = ?2 "
                                           "COLLATE PX0_CI LIMIT 1");
    sqlite3_stmt *clubWrite = sql.prepare("UPDATE Club SET Ort = ?, Abk = ?, _chg = _chg + 1 WHERE ClubNr = ?");
    // Two rows are enough to tell none, one and several apart; a start number found more than once
    // makes the loop skip the line.
    sqlite3_stmt *find = sql.prepare("SELECT _rid, AdressIdNr FROM Teiln WHERE StartNr = ? LIMIT 2");
    // The fields of a participant the import writes, in the order bound below.
    const QByteArray fields = "StartNr, SIKartenNr1, DBIdNr, Name, Vorname, Jgg, Maennlich, AKKen1, ClubNr, KatNr, "
                              "Num1, Num2, Num3, Text1, Text2, Text3, ClubIdNr, MietSIKarte, IstStartgeld, Bezahlt";
    // The columns the import fills with fixed values: four, then seven for each of the six runs,
    // then AKKen and SIKartenNr for runs 2 to 6. That makes 56 in all, matching the 56 values
    // built below.
    QByteArray defaults = "IdNr, ArchivIdNr, AdressIdNr, GesPl";
    for (int s = 1; s <= 6; ++s)
        for (const char *f : {"StBlock", "MldKen", "NCKen", "Start", "Ziel", "Zeit", "Pl"})
            defaults += ", " + QByteArray(f) + QByteArray::number(s);
    for (int s = 2; s <= 6; ++s)
        defaults += ", AKKen" + QByteArray::number(s) + ", SIKartenNr" + QByteArray::number(s);
    // IdNr takes ?21, the id bound for a new participant; the other three are -1. Each run gets
    // StBlock -1, MldKen 1, NCKen 0, Start, Ziel and Zeit as WKZeitNone, and Pl -1. Each extra run
    // gets AKKen 0 and SIKartenNr -1.
    QByteArray defaultValues = "?21, -1, -1, -1";
    for (int s = 1; s <= 6; ++s)
        defaultValues += ", -1, 1, 0, " + QByteArray::number(WKZeitNone) + ", " + QByteArray::number(WKZeitNone) + ", "
                         + QByteArray::number(WKZeitNone) + ", -1";
    for (int s = 2; s <= 6; ++s)
        defaultValues += ", 0, -1";
    QByteArray params;
    // Builds numbered parameters "?1, ?2, ..., ?20", so the insert and the update below use
    // positions 1 to 20 for the same fields.
    for (int i = 1; i <= 20; ++i)
        params += (i > 1 ? ", ?" : "?") + QByteArray::number(i);
    sqlite3_stmt *insert =
        sql.prepare("INSERT INTO Teiln (" + fields + ", " + defaults + ") VALUES (" + params + ", " + defaultValues + ")");
    // Built from the field list: "StartNr = ?1, SIKartenNr1 = ?2, ..., Bezahlt = ?20, ", where
    // trimmed drops the space after each comma. In the update ?21 is the row's _rid; in the insert
    // it is the new IdNr.
    QByteArray sets;
    const QList<QByteArray> names = fields.split(',');
    for (int i = 0; i < names.size(); ++i)
        sets += names[i].trimmed() + " = ?" + QByteArray::number(i + 1) + ", ";
    sqlite3_stmt *update = sql.prepare("UPDATE Teiln SET " + sets + "_chg = _chg + 1 WHERE _rid = ?21");
    sqlite3_stmt *card = sql.prepare("SELECT _rid, IdNr FROM SITeiln WHERE SIKartenNr = ?");
    sqlite3_stmt *cardLink = sql.prepare("UPDATE SITeiln SET IdNr = ?, _chg = _chg + 1 WHERE _rid = ?");
    sqlite3_stmt *addressFind = sql.prepare("SELECT _rid FROM Adress WHERE IdNr = ?");
    sqlite3_stmt *addressInsert = sql.prepare(
        "INSERT INTO Adress (Name, Strasse, Zus, PLZ, Ort, Tel, Fax, EMail, IdNr) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt *addressUpdate = sql.prepare("UPDATE Adress SET Name = ?, Strasse = ?, Zus = ?, PLZ = ?, Ort = ?, "
                                              "Tel = ?, Fax = ?, EMail = ?, _chg = _chg + 1 WHERE _rid = ?");
    sqlite3_stmt *addressLink = sql.prepare("UPDATE Teiln SET AdressIdNr = ?, _chg = _chg + 1 WHERE IdNr = ?");
    // Any text that is not an integer, including an empty field, becomes -1.
    const auto number = [](const QString &t) {
        bool ok = false;
        const int v = t.toInt(&ok);
        return ok ? v : -1;
    };
    // Maennlich is bound below as 1 unless the upper-cased sex field equals this translated word,
    // so an empty or unknown sex counts as male.
    const QString female = MLTranslate(QStringLiteral("W_Female")).trimmed().toUpper();
    int inserted = 0, changed = 0;
    for (int l = 1; l < lines.size(); ++l) {
        QStringList f = ReadTeilnFields(lines[l], 0, QLatin1Char(';'), QLatin1Char('"'));
        // Short lines are padded so every TeilnCol index used below is in range.
        while (f.size() < TeilnCol::Count)
            f << QString();
        using namespace TeilnCol;
        sqlite3_bind_int(kat, 1, number(f[KatNr]));
        // A line whose category number is not found is skipped. The reset lets the statement be
        // bound again for the next line.
        if (sqlite3_step(kat) != SQLITE_ROW) {
            sqlite3_reset(kat);
            continue;
        }
        // Read before the reset, which drops the current row.
        const double fee = sqlite3_column_double(kat, 1);
        sqlite3_reset(kat);
        const int clubNr = number(f[ClubNr]);
        sqlite3_bind_int(club, 1, clubNr);
        // For a known club, its place and abbreviation are first compared exactly. The code then
        // looks for a club with that place and abbreviation, ignoring case. If that club has
        // another number the line is skipped; otherwise the club is rewritten only when it
        // differs. An unknown club number is written on the participant as it stands.
        if (sqlite3_step(club) == SQLITE_ROW) {
            const bool differs = ColumnText(club, 1) != f[Ort] || ColumnText(club, 2) != f[Abk];
            sqlite3_reset(club);
            bindText(clubByName, 1, f[Ort]);
            bindText(clubByName, 2, f[Abk]);
            const bool taken = sqlite3_step(clubByName) == SQLITE_ROW && sqlite3_column_int(clubByName, 0) != clubNr;
            sqlite3_reset(clubByName);
            if (taken)
                continue;
            if (differs) {
                bindText(clubWrite, 1, f[Ort]);
                bindText(clubWrite, 2, f[Abk]);
                sqlite3_bind_int(clubWrite, 3, clubNr);
                sql.step(clubWrite);
            }
        } else {
            sqlite3_reset(club);
        }
        const int startNr = number(f[Stnr]);
        sqlite3_bind_int(find, 1, startNr);
        qint64 rid = -1, oldAddress = -1;
        int found = 0;
        // Stepped to the end. The first row gives the row id and the old address, and found counts
        // up to 2.
        while (sqlite3_step(find) == SQLITE_ROW) {
            if (found++ == 0) {
                rid = num(find, 0);
                oldAddress = ColumnNumber(find, 1, -1);
            }
        }
        sqlite3_reset(find);
        if (found > 1)
            continue;
        // Positions 1 to 20 are bound the same way for both statements; only position 21 differs.
        sqlite3_stmt *write = found ? update : insert;
        const int chip = number(f[Chip]);
        bool yearOk = false;
        const int year = f[Jg].toInt(&yearOk);
        sqlite3_bind_int(write, 1, startNr);
        sqlite3_bind_int(write, 2, chip);
        bindText(write, 3, f[DBId]);
        bindText(write, 4, f[Name]);
        bindText(write, 5, f[Vorname]);
        // The year goes through JggFromYear only when it parses and is not negative; otherwise -1
        // is bound.
        if (yearOk && year >= 0)
            sqlite3_bind_int(write, 6, JggFromYear(year));
        else
            sqlite3_bind_int(write, 6, -1);
        sqlite3_bind_int(write, 7, f[Sex].toUpper() != female);
        // Flag fields are 1 only for an x, in either case.
        sqlite3_bind_int(write, 8, f[AK].toUpper() == QLatin1String("X"));
        sqlite3_bind_int(write, 9, clubNr);
        sqlite3_bind_int(write, 10, number(f[KatNr]));
        sqlite3_bind_int(write, 11, number(f[Num1]));
        sqlite3_bind_int(write, 12, number(f[Num2]));
        sqlite3_bind_int(write, 13, number(f[Num3]));
        bindText(write, 14, f[Text1]);
        bindText(write, 15, f[Text2]);
        bindText(write, 16, f[Text3]);
        sqlite3_bind_int(write, 17, number(f[ClubTIdNr]));
        sqlite3_bind_int(write, 18, f[Gemietet].toUpper() == QLatin1String("X"));
        // The fee is the Startgeld of the line's category, read above.
        sqlite3_bind_double(write, 19, fee);
        sqlite3_bind_int(write, 20, f[Bezahlt].toUpper() == QLatin1String("X"));
        qint64 idNr = 0;
        if (found) {
            sqlite3_bind_int64(write, 21, rid);
            sql.step(write);
            // The update leaves IdNr unchanged, so it is read back by row id for the card and
            // address links below.
            sql.select("SELECT IdNr FROM Teiln WHERE _rid = " + QByteArray::number(rid),
                       [&](sqlite3_stmt *s) { idNr = num(s, 0); });
            ++changed;
        } else {
            idNr = nextTeiln++;
            sqlite3_bind_int64(write, 21, idNr);
            sql.step(write);
            ++inserted;
        }
        // Only a card already in SITeiln is touched, and it is relinked only when it belongs to
        // another IdNr. No card row is inserted, and a card number of 0 or -1 is skipped.
        if (chip > 0) {
            sqlite3_bind_int(card, 1, chip);
            if (sqlite3_step(card) == SQLITE_ROW && num(card, 1) != idNr) {
                const qint64 cardRid = num(card, 0);
                sqlite3_reset(card);
                sqlite3_bind_int64(cardLink, 1, idNr);
                sqlite3_bind_int64(cardLink, 2, cardRid);
                sql.step(cardLink);
            }
            // This reset also covers the cases of no row and of a card already linked to this
            // participant.
            sqlite3_reset(card);
        }
        QString address;
        for (int i = AdrName; i <= AdrEMail; ++i)
            address += f[i];
        // When all eight address fields are empty, nothing more is done for this line.
        if (address.isEmpty())
            continue;
        qint64 addressRid = -1;
        // An old AdressIdNr of -1, the default for a new participant, means there is no address to
        // update.
        if (oldAddress > 0) {
            sqlite3_bind_int64(addressFind, 1, oldAddress);
            if (sqlite3_step(addressFind) == SQLITE_ROW)
                addressRid = num(addressFind, 0);
            sqlite3_reset(addressFind);
        }
        sqlite3_stmt *a = addressRid > 0 ? addressUpdate : addressInsert;
        for (int i = 0; i < 8; ++i)
            bindText(a, 1 + i, f[AdrName + i]);
        // Parameter 9 is the row id on update and the IdNr on insert. An existing address keeps
        // its id, and a new one takes the next. On the second run each of the 2,000 addresses is
        // found and updated in place.
        const qint64 addressId = addressRid > 0 ? oldAddress : nextAdress++;
        sqlite3_bind_int64(a, 9, addressRid > 0 ? addressRid : addressId);
        sql.step(a);
        // The link is written even when the id is unchanged.
        sqlite3_bind_int64(addressLink, 1, addressId);
        sqlite3_bind_int64(addressLink, 2, idNr);
        sql.step(addressLink);
    }
    for (sqlite3_stmt *s : {kat, club, clubByName, clubWrite, find, insert, update, card, cardLink, addressFind,
                            addressInsert, addressUpdate, addressLink})
        sqlite3_finalize(s);
    // The duplicates, counted as the import counts them.
    std::vector<int> starts, chips;
    std::vector<QString> ids, persons;
    sql.select("SELECT StartNr, SIKartenNr1, DBIdNr, Name, Vorname FROM Teiln", [&](sqlite3_stmt *s) {
        starts.push_back(int(num(s, 0)));
        chips.push_back(int(num(s, 1)));
        ids.push_back(ColumnText(s, 2).toCaseFolded());
        // Name and first name are joined with a space, trimmed and case-folded, so names that
        // differ only in case count as one person.
        persons.push_back(TrimText(ColumnText(s, 3) + QLatin1Char(' ') + ColumnText(s, 4)).toCaseFolded());
    });
    int duplicates = 0;
    // Sorting puts equal values side by side, and each value equal to its neighbour adds one, so a
    // number present three times counts 2. Numbers of 0 or less and empty texts are not counted.
    for (auto *v : {&starts, &chips}) {
        std::sort(v->begin(), v->end());
        for (size_t i = 1; i < v->size(); ++i)
            duplicates += (*v)[i] > 0 && (*v)[i] == (*v)[i - 1];
    }
    for (auto *v : {&ids, &persons}) {
        std::sort(v->begin(), v->end());
        for (size_t i = 1; i < v->size(); ++i)
            duplicates += !(*v)[i].isEmpty() && (*v)[i] == (*v)[i - 1];
    }
    sql.exec("COMMIT");
    // Duplicates are only reported here; the caller checks only the inserted and changed counts.
    if (duplicates != 0)
        std::fprintf(stderr, "straight import: %d duplicates\n", duplicates);
    // Skipped lines are counted in neither number.
    return {inserted, changed};
}

double msOf(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Holds the times of one figure over the runs; best and median both assume at least one entry.
struct Figures
{
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        // For an even count this is the upper of the two middle values.
        return v[v.size() / 2];
    }
};

void print(const QString &what, const Figures &ours, const Figures &straight)
{
    std::printf("%-52s best %7.0f ms  median %7.0f ms", qPrintable(what), ours.best(), ours.median());
    // The straight figures are printed only when there are any, and the IOF line passes none. A
    // ratio above 1 means the import took longer than straight SQLite.
    if (!straight.ms.empty())
        std::printf(" | straight SQLite best %6.0f ms  median %6.0f ms | ratio %.2f", straight.best(),
                    straight.median(), ours.median() / straight.median());
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Set before EnsureTranslationTable, so the program's folder is a throwaway one. The
    // translations serve MLTranslate in the straight import.
    qputenv("PENDRIX_HOME", home.path().toUtf8());
    EnsureTranslationTable();
    QTemporaryDir work;
    const QString entryFile = work.path() + "/meldungen.csv";
    const QString xmlFile = work.path() + "/entrylist.xml";
    writeEntryFile(entryFile);
    writeEntryList(xmlFile);

    TTeilnImportSettings s;
    s.rules = TImportRules::Entry;
    s.mode = imAddAndUpdate;
    // Participants are identified by start number, the same way the straight import looks them up.
    s.identField = "StartNr";

    Figures first, again, xml, straightFirst, straightAgain;
    // Each run makes new folders (wk, raw and xml with the run number). Every first import
    // therefore meets an empty competition, and every second one meets the state the first one
    // left.
    for (int run = 0; run < Runs; ++run) {
        const QString db = work.path() + QString("/wk%1").arg(run);
        makeCompetition(db);
        QElapsedTimer clock;
        clock.start();
        TImportResult r = ImportTeilnFile(db, entryFile, s);
        first.add(msOf(clock));
        // If a run does not insert all 20,000 lines, or its repeat does not change all of them,
        // the benchmark ends, so only complete work is timed.
        if (r.outcome != TImportResult::Done || r.counts.teilnInserted != Lines) {
            std::fprintf(stderr, "entry import failed: %s (%d inserted, %d refused)\n", qPrintable(r.error),
                         r.counts.teilnInserted, r.counts.teilnErrors);
            return 1;
        }
        // Calling start again resets the clock for the repeat.
        clock.start();
        r = ImportTeilnFile(db, entryFile, s);
        again.add(msOf(clock));
        if (r.counts.teilnChanged != Lines) {
            std::fprintf(stderr, "update run changed %d\n", r.counts.teilnChanged);
            return 1;
        }
        // Released before the straight side works on its own folder.
        Database::release(db);

        const QString sdb = work.path() + QString("/raw%1").arg(run);
        makeCompetition(sdb);
        clock.start();
        std::pair<int, int> done = straightImport(sdb, entryFile);
        straightFirst.add(msOf(clock));
        if (done.first != Lines) {
            std::fprintf(stderr, "straight import inserted %d\n", done.first);
            return 1;
        }
        clock.start();
        // The same folder again: every start number is found, so each line is an update.
        done = straightImport(sdb, entryFile);
        straightAgain.add(msOf(clock));
        if (done.second != Lines) {
            std::fprintf(stderr, "straight update run changed %d\n", done.second);
            return 1;
        }

        const QString xdb = work.path() + QString("/xml%1").arg(run);
        makeCompetition(xdb);
        TTeilnImportSettings xs = s;
        // The IOF list is identified by database id instead of start number.
        xs.identField = "DBIdNr";
        clock.start();
        r = ImportIOFEntryFile(xdb, xmlFile, xs);
        xml.add(msOf(clock));
        if (r.outcome != TImportResult::Done || r.counts.teilnInserted != Persons) {
            std::fprintf(stderr, "entry list import failed: %s (%d inserted)\n", qPrintable(r.error),
                         r.counts.teilnInserted);
            return 1;
        }
        Database::release(xdb);
    }
    std::printf("%d runs, each on a fresh competition; best and median\n", Runs);
    print(QString("entry file, %1 lines into an empty competition").arg(Lines), first, straightFirst);
    print(QString("entry file, %1 lines again (every line an update)").arg(Lines), again, straightAgain);
    print(QString("IOF entry list, %1 persons").arg(Persons), xml, {});
    return 0;
}
