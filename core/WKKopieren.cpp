/*
 * Copies one competition's data into another, either whole or table by table. The whole copy
 * builds the source's files in a staging folder beside the target. It then swaps that folder in by
 * two renames: the target moves aside, and the staging folder takes its place. With server
 * databases, the tables are copied in a source transaction that commits only after that swap. The
 * table copy runs in one target transaction, renumbering copied addresses so they do not clash
 * with addresses the target keeps. Both paths first call RecoverWKCopy.
 */
#include "core/WKKopieren.h"

#include "core/TableHelpers.h"
#include "core/WKFiles.h"
#include "platform/Database.h"
#include "platform/FolderSync.h"
#include "platform/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>
#include <set>

namespace {

// The staging folder is named from the target's path, so it lies in the same parent folder.
QString staging(const QString &target) { return target + QStringLiteral(".kopie"); }
// The target's old contents wait here during the swap and are deleted only once the copy stands in
// place.
QString former(const QString &target) { return target + QStringLiteral(".alt"); }

// The progress callback is optional; an empty std::function is skipped.
void report(const TWKCopyProgress &progress, const char *label)
{
    if (progress)
        progress(QString::fromLatin1(label));
}

// The error pointer may be null, and then the text is dropped.
void fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// With the target missing and its former folder present, a run died between the two renames, so
// the former folder comes back. With the target present, any former folder left over is deleted.
// With neither present, nothing happens.
void RecoverWKCopy(const QString &target)
{
    if (!QDir(target).exists() && QDir(former(target)).exists())
        RenameIntoPlace(former(target), target);
    if (QDir(target).exists())
        QDir(former(target)).removeRecursively();
}

bool CopyWKAll(const QString &source, const QString &target, QString *error, const TWKCopyProgress &progress,
               const QString &sourceDatabase, const QString &targetDatabase)
{
    // Tables are copied only when both names are server names; with one server name alone, only
    // files are copied.
    const bool onServer = Database::isServerName(sourceDatabase) && Database::isServerName(targetDatabase);
    // Recovery comes first, so a target left missing by a dead run exists again before it is
    // renamed aside.
    RecoverWKCopy(target);
    const QString stage = staging(target);
    // A staging folder left by an earlier failed run is emptied, so no stale file mixes into the
    // copy.
    QDir(stage).removeRecursively();
    if (!QDir().mkpath(stage)) {
        fail(error, QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(stage));
        return false;
    }
    try {
        report(progress, "Kopiere Wettkampfdaten");
        const QFileInfoList files =
            QDir(source).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo &f : files) {
            // Lock files are skipped whatever their case, for example "X.LCK".
            if (f.suffix().compare(QLatin1String("lck"), Qt::CaseInsensitive) == 0)
                continue;
            if (f.fileName() == Database::fileName()) {
                // Another reader may be at work: the database comes as the state of one moment.
                Database::open(source).backupTo(stage);
            } else if (f.fileName().startsWith(Database::fileName())) {
                continue; // the engine's journal files belong to the live database only
            } else if (!CopyFileReplacing(f.filePath(), QDir(stage).filePath(f.fileName()))) {
                // Any file that cannot be copied ends the whole copy; the catch below also
                // receives errors from the database backup.
                throw std::runtime_error(
                    "Es konnten nicht alle Dateien kopiert werden.\\nZuwenig Platz auf dem Ziel-Medium.");
            }
            // Progress is reported once per file, plus once before the loop.
            report(progress, "Kopiere Wettkampfdaten");
        }
    } catch (const std::exception &e) {
        // Only the staging folder is removed, so the target stays untouched.
        QDir(stage).removeRecursively();
        fail(error, QString::fromUtf8(e.what()));
        return false;
    }
    // On the server the tables are copied inside one transaction of the
    // source's session (all the databases are schemas of one server
    // database), which commits only after the files are in place.
    std::unique_ptr<Transaction> tables;
    if (onServer) {
        try {
            report(progress, "Kopiere Wettkampfdaten");
            // The target's open sessions are closed before its tables are overwritten.
            Database::closeAll(targetDatabase);
            Database &from = Database::open(sourceDatabase);
            Database &to = Database::open(targetDatabase);
            // The transaction lives in a unique_ptr, so it outlives this block and is committed
            // only after the swap.
            tables = std::make_unique<Transaction>(from);
            for (const QString &name : from.tableNames()) {
                from.copyTable(name, to, name);
                report(progress, "Kopiere Wettkampfdaten");
            }
        } catch (const std::exception &e) {
            // The transaction is dropped without commit before the staging folder goes.
            tables.reset();
            QDir(stage).removeRecursively();
            fail(error, QString::fromUtf8(e.what()));
            return false;
        }
    }
    // A file that comes from elsewhere is read whole once before it is used.
    Database::requestFullCheck(stage);
    // The swap: the complete copy takes the target's place.
    Database::closeAll(target);
    // If the target cannot move aside, nothing has changed yet except the staging folder, which is
    // removed.
    if (!QDir().rename(target, former(target))) {
        QDir(stage).removeRecursively();
        fail(error, QStringLiteral("Der Wettkampf %1 kann nicht ersetzt werden.").arg(target));
        return false;
    }
    // The folder above is synced with the copy in place (and the target's
    // move aside): a power cut after that keeps the copy.
    if (!RenameIntoPlace(stage, target)) {
        // If the staging folder is gone, the rename did take place, so the new target is moved
        // back to staging. That frees the name for the former folder.
        if (!QDir(stage).exists())
            QDir().rename(target, stage);
        QDir().rename(former(target), target);
        QDir(stage).removeRecursively();
        fail(error, QStringLiteral("Der Wettkampf %1 kann nicht ersetzt werden.").arg(target));
        return false;
    }
    if (tables) {
        try {
            tables->commit();
        } catch (const std::exception &e) {
            tables.reset();
            // The commit failed after the swap, so the files are undone in reverse order: the copy
            // back to staging, then the former folder back to the target.
            QDir().rename(target, stage);
            QDir().rename(former(target), target);
            QDir(stage).removeRecursively();
            fail(error, QString::fromUtf8(e.what()));
            return false;
        }
        // The target's own session reads the copied definitions afresh.
        Database::release(targetDatabase);
    }
    // The former folder is deleted last; if the process dies first, RecoverWKCopy deletes it later
    // because the target exists.
    QDir(former(target)).removeRecursively();
    return true;
}

namespace {

// Record by record inside the target's open transaction (the engine cannot
// attach another database inside one): the target table's records are
// replaced by the source's.
void copyTable(const QString &source, const QString &target, const char *name)
{
    // The same table name is opened in both the source and the target database.
    Table from(source, QString::fromLatin1(name)), to(target, QString::fromLatin1(name));
    from.open();
    to.open();
    // After each deletion the loop returns to the first record and stops when the table is empty,
    // without relying on where the cursor lands.
    for (to.first(); !to.isEmpty(); to.first())
        to.deleteRecord();
    for (from.first(); !from.eof(); from.next()) {
        to.append();
        CopyRecordByFieldNames(from, to);
        to.post();
    }
}

int intOf(const Table &t, const QString &f)
{
    const Field &field = t.fieldByName(f);
    // A null field gives -1, so callers skip it with the same test as 0 and negative numbers.
    return field.isNull() ? -1 : field.asInteger();
}

// Addresses brought over from the source: the source's number, the number
// the address has in the target, and the target numbers no copy may take.
struct AddressCopies
{
    // Maps each source address number to the number its copy received.
    std::map<int, int> copied;
    // Every target number in use: numbers of addresses that stay, and those already given to
    // copies.
    std::set<int> taken;

    int targetNumber(int sourceId)
    {
        int id = sourceId;
        // A free source number is kept; a taken one gets one above the largest taken. With taken
        // {3, 7}, source 5 stays 5 and source 3 becomes 8.
        if (taken.count(id))
            id = *taken.rbegin() + 1;
        taken.insert(id);
        copied[sourceId] = id;
        return id;
    }
};

// Brings the source address of every link over once, under its own number
// unless the target still uses that one; links follow the number the copy
// received. Links to an address the source lacks become -1.
void copyAddresses(Table &records, const QStringList &links, Table &from, Table &to, AddressCopies &addresses)
{
    for (records.first(); !records.eof(); records.next()) {
        for (const QString &link : links) {
            const int id = intOf(records, link);
            if (id <= 0)
                continue;
            int targetId = id;
            // A second link to the same source address reuses its copy instead of copying it
            // again.
            if (const auto known = addresses.copied.find(id); known != addresses.copied.end()) {
                targetId = known->second;
            } else if (!from.locate(QStringLiteral("IdNr"), id)) {
                // A link to a number absent from the source's address table is set to -1 below.
                targetId = -1;
            } else {
                targetId = addresses.targetNumber(id);
                to.append();
                for (int i = 0; i < from.fieldCount(); ++i) {
                    const QString name = from.definition().fields.at(i).name;
                    // Only fields the target table also has are copied; IdNr is then overwritten
                    // with the target number.
                    if (to.findField(name))
                        to.setValue(name, from.value(name));
                }
                to.setValue(QStringLiteral("IdNr"), targetId);
                to.post();
            }
            // A record is rewritten only when its link changed, for example 3 to 8, or 12 to -1.
            if (targetId != id) {
                records.edit();
                records.setValue(link, targetId);
                records.post();
            }
        }
    }
}

// Each record is put in edit mode, changed, and posted in turn.
void forEach(Table &t, const std::function<void(Table &)> &change)
{
    for (t.first(); !t.eof(); t.next()) {
        t.edit();
        change(t);
        t.post();
    }
}

// Builds a numbered field name: sf("StartZ1", 2) gives "StartZ12".
QString sf(const char *base, int stage) { return QString::fromLatin1(base) + QString::number(stage); }

} // namespace

bool CopyWKTables(const QString &source, const QString &target, TWKCopyOptions o, QString *error,
                  const TWKCopyProgress &progress)
{
    // Participants need their categories and clubs, so copying them turns both on.
    if (o.teiln)
        o.kat = o.clubs = true;
    if (o.clearStartZ)
        o.clearZiel = true;
    // A complete participant copy overrides every clear option, including the clearZiel set just
    // above.
    if (o.teilnComplete)
        o.clearZiel = o.clearStartZ = o.clearStartNr = false;
    RecoverWKCopy(target);
    try {
        Database &to = Database::open(target);
        // Any exception before commit leaves the transaction uncommitted and returns false with
        // the message.
        Transaction transaction(to);
        AddressCopies addresses;
        if (o.clubs) {
            report(progress, "Kopiere Vereine");
            copyTable(source, target, "Club");
            Table adress(target, QStringLiteral("Adress")), club(target, QStringLiteral("Club")),
                arAdress(source, QStringLiteral("Adress"));
            for (Table *t : {&adress, &club, &arAdress})
                t->open();
            // Participants that stay keep their addresses, and no copied
            // address takes a number one of them links to; with participants
            // copied too, every address comes from the source.
            if (!o.teiln) {
                // Links from participants that stay mark their addresses as taken.
                Table teiln(target, QStringLiteral("Teiln"));
                teiln.open();
                for (teiln.first(); !teiln.eof(); teiln.next())
                    if (const int id = intOf(teiln, QStringLiteral("AdressIdNr")); id > 0)
                        addresses.taken.insert(id);
            }
            // The loop advances only past records it keeps; after a deletion it tests the current
            // record again. With participants copied, taken is empty here, so every target address
            // is deleted.
            for (adress.first(); !adress.eof();) {
                if (addresses.taken.count(intOf(adress, QStringLiteral("IdNr")))) {
                    adress.next();
                    continue;
                }
                adress.deleteRecord();
            }
            // A club links up to three addresses, each followed to its copied number.
            copyAddresses(club, {QStringLiteral("AdressIdNr"), QStringLiteral("AdressIdNr2"), QStringLiteral("AdressIdNr3")},
                          arAdress, adress, addresses);
            report(progress, "Kopiere Vereine");
        }
        if (o.kat) {
            report(progress, "Kopiere Kategorien");
            copyTable(source, target, "Kat");
            // Start organisation is cleared unless the categories are copied complete. Course
            // links are cleared unless courses are copied too.
            if (!o.katComplete || !o.courses) {
                Table kat(target, QStringLiteral("Kat"));
                kat.open();
                forEach(kat, [&](Table &k) {
                    if (!o.katComplete) {
                        k.setValue(QStringLiteral("StartNr1"), -1);
                        k.setValue(QStringLiteral("Vakant"), -1);
                        for (int s = 1; s <= 6; ++s) {
                            // These are the same values the course and participant branches write
                            // for cleared times and numbers.
                            k.setValue(sf("StartZ1", s), 36000001);
                            k.setValue(sf("StartInt", s), 36000001);
                            k.setValue(sf("Startbox", s), -1);
                            k.setValue(sf("EtOK", s), true);
                            k.setValue(sf("StartPlatz", s), -1);
                            k.setValue(sf("StartTyp", s), 0);
                        }
                    }
                    if (!o.courses)
                        for (int s = 1; s <= 6; ++s)
                            k.setValue(sf("BahnNr", s), -1);
                });
            }
        }
        if (o.courses) {
            report(progress, "Kopiere Strecken");
            // The course table and its two dependent tables are replaced together.
            for (const char *t : {"Bahnen", "BahnTeil", "BahnPosten"})
                copyTable(source, target, t);
            if (!o.coursesComplete) {
                Table bahnen(target, QStringLiteral("Bahnen"));
                bahnen.open();
                forEach(bahnen, [](Table &b) {
                    b.setValue(QStringLiteral("StartNr1"), -1);
                    b.setValue(QStringLiteral("Vakant"), -1);
                    for (int s = 1; s <= 6; ++s) {
                        b.setValue(sf("StartZ1", s), 36000001);
                        b.setValue(sf("StartInt", s), 36000001);
                        b.setValue(sf("Startbox", s), -1);
                        b.setValue(sf("StartTyp", s), 0);
                    }
                });
            }
        }
        if (o.teiln) {
            report(progress, "Kopiere Teilnehmer");
            for (const char *t : {"Teiln", "TeilnZeit", "SITeiln"})
                copyTable(source, target, t);
            Table teiln(target, QStringLiteral("Teiln")), adress(target, QStringLiteral("Adress")),
                arAdress(source, QStringLiteral("Adress"));
            for (Table *t : {&teiln, &adress, &arAdress})
                t->open();
            // The address map is shared with the club step, so an address a club already brought
            // over is reused.
            copyAddresses(teiln, {QStringLiteral("AdressIdNr")}, arAdress, adress, addresses);
            report(progress, "Kopiere Teilnehmer");
            // Clearing finish data empties the time and card-punch tables altogether.
            if (o.clearZiel)
                for (const char *name : {"TeilnZeit", "SITeiln"}) {
                    Table t(target, QString::fromLatin1(name));
                    t.open();
                    for (t.first(); !t.isEmpty(); t.first())
                        t.deleteRecord();
                }
            if (o.clearZiel || o.clearStartZ || o.clearStartNr)
                forEach(teiln, [&](Table &t) {
                    // Stage fields are numbered 1 to 6, like the category and course fields.
                    for (int s = 1; s <= 6; ++s) {
                        if (o.clearStartZ) {
                            t.setValue(sf("StBlock", s), -1);
                            t.setValue(sf("Start", s), 36000001);
                        }
                        if (o.clearZiel) {
                            t.setValue(sf("NCKen", s), 0);
                            t.setValue(sf("Ziel", s), 36000001);
                            t.setValue(sf("Zeit", s), 36000001);
                            t.setValue(sf("Pl", s), -1);
                        }
                    }
                    if (o.clearZiel)
                        t.setValue(QStringLiteral("GesPl"), -1);
                    if (o.clearStartNr)
                        t.setValue(QStringLiteral("StartNr"), -1);
                });
        }
        // A single commit makes every chosen table change visible at once.
        transaction.commit();
        return true;
    } catch (const std::exception &e) {
        fail(error, QString::fromUtf8(e.what()));
        return false;
    }
}
