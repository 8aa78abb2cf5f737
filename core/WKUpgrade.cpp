// Checking, upgrading and repairing competitions and the archive.
//
// A folder's tables live in its one database file, so "the files of a table"
// are its table in that file. An upgrade first takes a consistent copy of that
// file and puts it back when any table fails: it finishes for every table or
// leaves all of them, and every record, as they were.

#include "core/OLWKDaten.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/FieldRules.h"
#include "core/WarteBox.h"
#include "core/ProgramVersion.h"
#include "core/TableDefs.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "core/WKZeit.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/FieldAdding.h"
#include "platform/FolderSync.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

QString WithoutTrailingSeparator(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith('/') || folder.endsWith('\\')))
        folder.chop(1);
    return folder;
}

class Hourglass
{
public:
    Hourglass() { MessageService::instance().setBusy(true); }
    ~Hourglass() { MessageService::instance().setBusy(false); }
};

// Restructuring with the older file-based engine left back-up files of these
// kinds beside the tables; a folder brought over from it may still hold them.
void DeleteEngineBackupFiles(const QString &folder)
{
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    const QStringList names = dir.entryList({"*.IBK", "*.DBK", "*.IUP", "*.DUP"}, QDir::Files | QDir::Hidden);
    for (const QString &name : names)
        dir.remove(name);
}

const QString kTempTable = QStringLiteral("TTT");

void DropTempTable(Database &database)
{
    if (database.hasTable(kTempTable))
        database.dropTable(kTempTable);
}

bool IsPreV100(const QString &family)
{
    return family == QLatin1String("V96") || family == QLatin1String("V97") || family == QLatin1String("V98");
}

// Closes the table when the scope ends, also after an error.
class CloseGuard
{
public:
    explicit CloseGuard(Table &table) : m_table(table) {}
    ~CloseGuard() { m_table.close(); }

private:
    Table &m_table;
};

// A consistent copy of a folder's database file, taken before a restructure
// and put back when the object goes without keep() (a failed table, an
// error). The copy lies beside the file, so putting it back is a rename on the
// same disk. Every table component on the folder must be closed by then.
class DatabaseSnapshot
{
public:
    explicit DatabaseSnapshot(const QString &folder) : m_folder(folder)
    {
        Database &db = Database::open(folder, true);
        // A server database is copied out as a back-up and restored from it.
        if (db.isServer()) {
            m_serverCopy = std::make_unique<QTemporaryDir>();
            db.backupTo(m_serverCopy->path());
            return;
        }
        m_file = db.filePath();
        m_copy = m_file + ".before-upgrade";
        QFile::remove(m_copy);
        QString literal = m_copy;
        literal.replace('\'', QLatin1String("''"));
        try {
            db.exec("VACUUM INTO '" + literal + "'");
        } catch (...) {
            // The engine creates the file before it reads a page: a damaged
            // database leaves an empty copy that must not stay behind.
            QFile::remove(m_copy);
            throw;
        }
    }
    ~DatabaseSnapshot()
    {
        if (m_serverCopy) {
            if (!m_kept)
                restoreServer();
            return;
        }
        // Only a whole copy goes back over the data.
        if (!m_kept && QFileInfo(m_copy).size() > 0)
            restore();
        QFile::remove(m_copy);
    }

    void keep() { m_kept = true; }

private:
    void restoreServer()
    {
        try {
            Database::closeAll(m_folder);
            Database::open(m_folder).restoreFrom(m_serverCopy->path());
        } catch (...) {
        }
    }
    void restore()
    {
        Database::release(m_folder);
        const QString failed = m_file + ".failed-upgrade";
        QFile::remove(failed);
        QFile::remove(m_file + "-journal");
        if (!QFile::rename(m_file, failed))
            return;
        if (!RenameIntoPlace(m_copy, m_file)) {
            if (QFileInfo::exists(m_copy))
                QFile::rename(failed, m_file);
            return;
        }
        QFile::remove(failed);
    }

public:
    DatabaseSnapshot(const DatabaseSnapshot &) = delete;
    DatabaseSnapshot &operator=(const DatabaseSnapshot &) = delete;

private:
    bool m_kept = false;
    QString m_folder;
    QString m_file;
    QString m_copy;
    std::unique_ptr<QTemporaryDir> m_serverCopy;
};

// Divides the record's Name into Name and Vorname.
void SplitNameField(Table &table, int method)
{
    const SplitNameResult parts = SplitName(table.value(QStringLiteral("Name")).toString(), method);
    table.setValue(QStringLiteral("Name"), parts.surname);
    table.setValue(QStringLiteral("Vorname"), parts.firstName);
}

// Rebuilds the table's indexes in another sort order; nobody else may have it open meanwhile.
void ChangeTableLocale(const QString &name, const QString &database, int localeId)
{
    Table table(database, name);
    table.setExclusive(true);
    table.open();
    CloseGuard guard(table);
    table.database().changeLocale(name, localeId);
}

} // namespace

// ---------------------------------------------------------------- checks

int TUrWKDaten::CheckWKFiles(const QString &folder, const QString &database)
{
    const QString cfgFolder = WithoutTrailingSeparator(folder.isEmpty() ? WKFolder : folder);
    // In client/server mode the open competition's tables are on the server;
    // a folder named alone is one on disk (a back-up to restore).
    const QString target = !database.isEmpty()                 ? database
                           : folder.isEmpty() && IsClientServer() ? WKDatabaseName
                                                                  : cfgFolder;
    for (int i = 0; i < WKTableNames.size(); ++i) {
        const QString &name = WKTableNames.at(i);
        if (!CheckTableFiles(name, TemplateDatabase(), name, target))
            return GetWKDBVersion(cfgFolder) == CurrentDBVersion() ? i + 1 : 0;
    }
    return 0;
}

int TUrWKDaten::CheckArchive(const QString &folder)
{
    const QString target = WithoutTrailingSeparator(folder.isEmpty() ? ArchiveDatabase() : folder);
    const bool onServer = Database::isServerName(target);
    if (onServer ? !Database::exists(target) : !QFileInfo(target).isDir())
        return -1;
    const QStringList files = onServer ? QStringList() : QDir(target).entryList(QDir::Files | QDir::Hidden);
    for (int i = 0; i < ArchiveTableNames.size(); ++i) {
        const QString &name = ArchiveTableNames.at(i);
        if (CheckTableFiles(name, ArchiveTemplateDatabase(), name, target))
            continue;
        // A table file of the former file format: data this program cannot convert.
        for (const QString &file : files)
            if (file.compare(name + ".DB", Qt::CaseInsensitive) == 0)
                return -10;
        return i + 1;
    }
    return 0;
}

bool TUrWKDaten::CheckArchiveStructure()
{
    for (const QString &name : ArchiveTableNames) {
        Table templateTable(ArchiveTemplateDatabase(), name);
        Table table(ArchiveDatabase(), name);
        if (!SameEngineMajorVersion(table) || !SameTableStructure(templateTable, table, ArchiveDatabase()))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- upgrades

bool TUrWKDaten::UpgradeWK()
{
    const QString label = m_wkCfg.DBVersion;
    OldDataVersion = QStringLiteral("V101");
    for (const char *family : {"V96", "V97", "V98", "V100"})
        if (label.startsWith(QLatin1String(family)))
            OldDataVersion = QLatin1String(family);

    Hourglass hourglass;
    const QString database = IsClientServer() ? WKDatabaseName : WKFolder;
    bool ok = false;
    try {
        std::optional<TWarteBox> box;
        box.emplace(QStringLiteral("Aktualisiere die Struktur"), QStringLiteral("Überprüfe das Datenbank-Format ..."));
        box->SetRange(1, 2 * int(WKTableNames.size()) + 1);
        box->Show();

        Database &db = Database::open(database, true);
        DropTempTable(db);
        DatabaseSnapshot snapshot(database);
        {
            Table temp;
            Table table;
            SetWKDatabase(table);

            bool structureOk = true;
            for (const QString &name : WKTableNames) {
                box->SetStatus(name);
                box->Step();
                table.setTableName(name);
                if (!UpgradeTableStructure(table, temp, TemplateDatabase(), &*box, database)) {
                    structureOk = false;
                    break;
                }
            }
            if (structureOk) {
                box->SetLabel(QStringLiteral("Aktualisiere die Daten"));
                for (const QString &name : WKTableNames) {
                    box->SetStatus(name);
                    box->Step();
                    table.close();
                    table.setTableName(name);
                    UpgradeTableData(table);
                }
                AfterDataUpgrade();
                box->Step();
                ok = true;
            }
        }
        if (ok) {
            snapshot.keep();
            box.reset();
            AfterUpgrade();
            m_wkCfg.DBVersion = CurrentDBVersion();
            m_wkCfg.Save();
        }
    } catch (...) {
        ok = false;
    }
    DeleteEngineBackupFiles(WKFolder);
    if (!ok)
        ShowError(QStringLiteral("Die Wettkampfdaten konnten nicht konvertiert werden."));
    return ok;
}

bool TUrWKDaten::AddNewFields()
{
    const QString database = IsClientServer() ? WKDatabaseName : WKFolder;
    try {
        Database &db = Database::open(database);
        const auto missing = [&db](const TableDef &def) {
            QList<FieldDef> fields;
            if (!db.hasTable(def.name))
                return fields;
            const TableDef stored = db.tableDef(def.name);
            for (const FieldDef &field : def.fields)
                if (!stored.findField(field.name))
                    fields << field;
            return fields;
        };
        for (const QString &name : WKTableNames) {
            const TableDef *def = FindTableDef(name);
            if (!def || missing(*def).isEmpty())
                continue;
            // Looked at again under the write lock: another workstation may
            // have added them just now.
            Transaction tx(db);
            for (const FieldDef &field : missing(*def))
                AddTableField(db, def->name, field);
            tx.commit();
        }
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
        return false;
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
        return false;
    }
    return true;
}

void TUrWKDaten::UpgradeArchive(bool ask)
{
    if (ask) {
        const QString caption = QStringLiteral("Archiv-Datenbank fehlerhaft");
        const QString first = MLTranslate(
            QStringLiteral("Die Daten des Archivs stammen aus einer älteren Version oder wurden extern bearbeitet."));
        if (m_appCfg.IsRemote) {
            ShowMessageBox(caption, first + "\r\n"
                                        + MLTranslate(QStringLiteral(
                                            "Sie müssen auf dem Server-PC in das korrekte Format konvertiert werden.")));
            Abort();
        }
        if (!AskOkCancel(caption, first + "\r\n"
                                      + MLTranslate(QStringLiteral(
                                          "Sie werden jetzt in das korrekte Format konvertiert."))))
            Abort();
    }

    const QString failed = QStringLiteral("Das Archiv konnte nicht konvertiert werden.");
    bool structureFailed = false;
    try {
        TWarteBox box(QStringLiteral("Datei"), QStringLiteral("Überprüfe das Archiv-Datenbank-Format ..."));
        box.SetRange(1, int(ArchiveTableNames.size()) + 1);
        box.Show();

        Database &db = Database::open(ArchiveDatabase(), true);
        DropTempTable(db);
        DatabaseSnapshot snapshot(ArchiveDatabase());
        bool structureOk = true;
        {
            Table temp;
            Table table;
            SetArchiveDatabase(table);
            for (const QString &name : ArchiveTableNames) {
                box.SetStatus(name);
                box.Step();
                table.setTableName(name);
                if (!UpgradeTableStructure(table, temp, ArchiveTemplateDatabase(), &box, ArchiveDatabase())) {
                    structureOk = false;
                    break;
                }
            }
            if (structureOk) {
                box.SetLabel(QStringLiteral("Aktualisiere die Archiv-Daten"));
                for (const QString &name : ArchiveTableNames) {
                    box.SetStatus(name);
                    box.Step();
                    table.close();
                    table.setTableName(name);
                    UpgradeArchiveTableData(table, &box);
                }
                box.Step();
            }
        }
        if (structureOk)
            snapshot.keep();
        else
            structureFailed = true;
    } catch (...) {
        DeleteEngineBackupFiles(ArchiveFolder);
        ShowError(failed);
        throw;
    }
    DeleteEngineBackupFiles(ArchiveFolder);
    if (structureFailed)
        ShowError(failed);   // the archive stays as it was; the opening goes on
}

// ---------------------------------------------------------------- repairs

namespace {

// Mends the database file of a folder's tables (Database::repair), with the
// program's own definitions of them for a catalogue that lost entries. 0 when
// the file is sound afterwards and every table of the list that it holds
// opens; records that could not be saved are named in a message first. 1 when
// it is still damaged, after saying so.
int RepairTables(const QString &database, const QStringList &tableNames)
{
    const QString damaged = QStringLiteral("Die Daten sind beschädigt und konnten nicht repariert werden.");
    QList<TableDef> known;
    for (const QString &name : tableNames)
        if (const TableDef *def = FindTableDef(name))
            known << *def;
    Database::RepairReport report;
    try {
        report = Database::open(database).repair(known);
    } catch (const std::exception &) {
        ShowError(damaged + "\r\n" + QDir::toNativeSeparators(database));
        return 1;
    }
    if (!report.damaged)
        return 0;
    if (!report.repaired) {
        ShowError(damaged + "\r\n" + report.detail.left(500));
        return 1;
    }
    // Repaired means usable: each table is opened once more as every window
    // opens it. A table the file lost altogether is made anew by the upgrade.
    for (const QString &name : tableNames) {
        try {
            if (!Database::open(database).hasTable(name))
                continue;
            Table table(database, name);
            table.open();
            table.first();
            table.close();
        } catch (const std::exception &e) {
            ShowError(damaged + "\r\n" + name + ": " + QString::fromUtf8(e.what()).left(500));
            return 1;
        }
    }
    if (!report.lostRows.isEmpty())
        ShowError(QStringLiteral("Die Daten wurden repariert. Einige Datensätze waren nicht mehr lesbar und fehlen "
                                 "jetzt in: %1")
                      .arg(report.lostRows.join(QStringLiteral(", "))));
    return 0;
}

} // namespace

int TUrWKDaten::RepairWKTables()
{
    Table table;
    SetWKDatabase(table);
    return RepairTables(table.databaseName(), WKTableNames);
}

int TUrWKDaten::RepairArchiveTables()
{
    Table table;
    SetArchiveDatabase(table);
    return RepairTables(table.databaseName(), ArchiveTableNames);
}

int TUrWKDaten::ChangeWKLocale()
{
    const QString database = IsClientServer() ? WKDatabaseName : WKFolder;
    for (const QString &name : WKTableNames)
        ChangeTableLocale(name, database, m_appCfg.DBLanguageId);
    DeleteEngineBackupFiles(WKFolder);
    return 0;
}

// ---------------------------------------------------------------- data migrations

void TOLWKDaten::UpgradeTableData(Table &table)
{
    const QString &name = table.tableName();
    if (name.contains(QLatin1String("SITeiln"), Qt::CaseInsensitive)
        && name.compare(QLatin1String("SITeilnSC6"), Qt::CaseInsensitive) != 0)
        UpgradeSITeilnData(table);
    else if (name.contains(QLatin1String("SIPunch"), Qt::CaseInsensitive))
        UpgradeSIPunchData(table);
}

void TOLWKDaten::UpgradeTimeField(Table &table, const QString &fieldName)
{
    Field &field = table.fieldByName(fieldName);
    const int value = FieldAsInt(field);
    if (value >= 3600000)
        field.setValue(value - 3600000 + 36000000);
}

void TOLWKDaten::UpgradeSITeilnData(Table &table)
{
    table.setIndexName(QString());
    OpenTable(table);
    CloseGuard guard(table);
    const bool preV100 = IsPreV100(OldDataVersion);
    // One write for the table, not a synced commit per record.
    Transaction transaction(table);
    for (table.first(); !table.eof(); table.next()) {
        // A card stored without card type lacked the fields below; they get
        // the current "no time", which must not be converted once more.
        const bool lackedNewFields = FieldAsInt(table.fieldByName(QStringLiteral("SCVersion"))) < 0;
        if (!lackedNewFields && !preV100)
            continue;
        table.edit();
        if (preV100) {
            for (const char *name : {"SIStart", "SIZiel", "SICheck"})
                UpgradeTimeField(table, QLatin1String(name));
            for (int i = 1; i <= 36; ++i)
                UpgradeTimeField(table, QStringLiteral("SIZeit%1").arg(i));
            if (!lackedNewFields) {
                for (const char *name : {"SILastPosten", "SIClear"})
                    UpgradeTimeField(table, QLatin1String(name));
                for (int i = 37; i <= 64; ++i)
                    UpgradeTimeField(table, QStringLiteral("SIZeit%1").arg(i));
            }
        }
        if (lackedNewFields) {
            table.setValue(QStringLiteral("SCVersion"), 5);
            table.setValue(QStringLiteral("ProdDatum"), 0.0);
            table.setValue(QStringLiteral("SILastPosten"), WKZeitNone);
            table.setValue(QStringLiteral("SIClear"), WKZeitNone);
            for (int i = 37; i <= 64; ++i)
                table.setValue(QStringLiteral("SIZeit%1").arg(i), WKZeitNone);
        }
        table.post();
    }
    transaction.commit();
}

void TOLWKDaten::UpgradeSIPunchData(Table &table)
{
    table.setIndexName(QString());
    OpenTable(table);
    CloseGuard guard(table);
    if (!IsPreV100(OldDataVersion))
        return;
    Transaction transaction(table);
    for (table.first(); !table.eof(); table.next()) {
        table.edit();
        UpgradeTimeField(table, QStringLiteral("SIZeit"));
        UpgradeTimeField(table, QStringLiteral("WKZeit"));
        table.post();
    }
    transaction.commit();
}

void TOLWKDaten::UpgradeArchiveTableData(Table &table, TWarteBox *)
{
    if (table.tableName() == QLatin1String("ArTeiln"))
        SplitArchiveNames(table);
}

void TOLWKDaten::SplitArchiveNames(Table &table)
{
    table.setIndexName(QString());
    OpenTable(table);
    CloseGuard guard(table);
    // Names that are split already are left alone; a table without any name
    // has nothing to split, so the user is not asked about it.
    bool anyName = false;
    for (table.first(); !table.eof(); table.next()) {
        if (!table.fieldByName(QStringLiteral("Vorname")).asString().isEmpty())
            return;
        anyName = anyName || !table.fieldByName(QStringLiteral("Name")).asString().trimmed().isEmpty();
    }
    if (!anyName)
        return;
    const int method = MessageService::instance().askNameSplit(table);
    table.refresh();   // the dialog may have corrected names
    Transaction transaction(table);
    for (table.first(); !table.eof(); table.next()) {
        table.edit();
        SplitNameField(table, method);
        table.post();
    }
    transaction.commit();
}
