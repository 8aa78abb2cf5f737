// Speed of the participant imports on a big event: an entry file of 20,000
// lines read into an empty competition (300 categories, 400 clubs), the same
// file read again (every line an update by start number), and an IOF entry
// list of 5,000 persons. Beside the first figure: the same 20,000 records
// inserted straight into SQLite (one prepared INSERT, one transaction,
// synchronous=FULL), the floor any import on this file format stands on.
// Best of three runs each, each on a fresh copy. Prints the figures; not a test.
#include "core/MLTranslator.h"
#include "core/TableDefs.h"
#include "core/TeilnImport.h"
#include "core/XMLIOFEntry.h"
#include "platform/Database.h"
#include "platform/GermanCollation.h"
#include "platform/Table.h"
#include "platform/Win1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Categories = 300;
constexpr int Clubs = 400;
constexpr int Lines = 20000;
constexpr int Persons = 5000;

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
    const int perClub = Persons / Clubs + 1;
    int person = 0;
    for (int c = 1; c <= Clubs && person < Persons; ++c) {
        x += "<ClubEntry><Club><ClubId>" + QByteArray::number(c) + "</ClubId><Name>Ort " + QByteArray::number(c)
             + "</Name></Club>\n";
        for (int k = 0; k < perClub && person < Persons; ++k) {
            ++person;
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

// The floor: the same records inserted straight into SQLite.
double straightSqlite(const QString &db)
{
    sqlite3 *h = nullptr;
    sqlite3_open((db + "/" + Database::fileName()).toUtf8().constData(), &h);
    sqlite3_exec(h, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    // The German orders of the tables' indexes, as the table layer registers them.
    const auto exact = [](void *, int la, const void *a, int lb, const void *b) {
        return GermanCompare(static_cast<const char *>(a), la, static_cast<const char *>(b), lb, false);
    };
    const auto folded = [](void *, int la, const void *a, int lb, const void *b) {
        return GermanCompare(static_cast<const char *>(a), la, static_cast<const char *>(b), lb, true);
    };
    sqlite3_create_collation(h, "px0", SQLITE_UTF8, nullptr, exact);
    sqlite3_create_collation(h, "px0_ci", SQLITE_UTF8, nullptr, folded);
    QElapsedTimer clock;
    clock.start();
    sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO Teiln (IdNr, StartNr, SIKartenNr1, DBIdNr, Name, Vorname, Jgg, Maennlich, ClubNr, "
                       "KatNr, IstStartgeld) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    if (!st) {
        std::fprintf(stderr, "straight insert: %s\n", sqlite3_errmsg(h));
        std::exit(1);
    }
    for (int i = 1; i <= Lines; ++i) {
        const QByteArray name = QString("Läufer%1").arg(i).toUtf8(), vorname = QString("Vorname%1").arg(i % 997).toUtf8(),
                         id = QString("P%1").arg(i).toUtf8();
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_int(st, 2, i);
        sqlite3_bind_int(st, 3, 100000 + i);
        sqlite3_bind_text(st, 4, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, vorname.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 7, (1950 + i % 60) % 100);
        sqlite3_bind_int(st, 8, i % 2);
        sqlite3_bind_int(st, 9, 1 + i % Clubs);
        sqlite3_bind_int(st, 10, 1 + i % Categories);
        sqlite3_bind_double(st, 11, 10.0);
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "straight insert failed: %s\n", sqlite3_errmsg(h));
            std::exit(1);
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = clock.nsecsElapsed() / 1e6;
    sqlite3_close(h);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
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
    s.identField = "StartNr";

    double first = 1e300, again = 1e300, xml = 1e300, floor = 1e300;
    for (int run = 0; run < 3; ++run) {
        const QString db = work.path() + QString("/wk%1").arg(run);
        makeCompetition(db);
        TImportResult r = ImportTeilnFile(db, entryFile, s);
        if (r.outcome != TImportResult::Done || r.counts.teilnInserted != Lines) {
            std::fprintf(stderr, "entry import failed: %s (%d inserted, %d refused)\n", qPrintable(r.error),
                         r.counts.teilnInserted, r.counts.teilnErrors);
            return 1;
        }
        first = std::min(first, double(r.elapsedMs));
        r = ImportTeilnFile(db, entryFile, s);
        if (r.counts.teilnChanged != Lines) {
            std::fprintf(stderr, "update run changed %d\n", r.counts.teilnChanged);
            return 1;
        }
        again = std::min(again, double(r.elapsedMs));
        Database::release(db);

        const QString xdb = work.path() + QString("/xml%1").arg(run);
        makeCompetition(xdb);
        TTeilnImportSettings xs = s;
        xs.identField = "DBIdNr";
        r = ImportIOFEntryFile(xdb, xmlFile, xs);
        if (r.outcome != TImportResult::Done || r.counts.teilnInserted != Persons) {
            std::fprintf(stderr, "entry list import failed: %s (%d inserted)\n", qPrintable(r.error),
                         r.counts.teilnInserted);
            return 1;
        }
        xml = std::min(xml, double(r.elapsedMs));
        Database::release(xdb);

        const QString sdb = work.path() + QString("/raw%1").arg(run);
        makeCompetition(sdb);
        floor = std::min(floor, straightSqlite(sdb));
    }
    std::printf("entry file, %d lines into an empty competition: %8.0f ms  (straight SQLite insert: %6.0f ms, "
                "ratio %.1f)\n",
                Lines, first, floor, first / floor);
    std::printf("entry file, %d lines again (every line an update):  %8.0f ms\n", Lines, again);
    std::printf("IOF entry list, %d persons:                          %8.0f ms\n", Persons, xml);
    return 0;
}
