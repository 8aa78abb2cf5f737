// Mending a damaged database file from what can still be read of it.

#include "platform/Database.h"

#include "platform/Sqlite_p.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include <limits>
#include <vector>

namespace {

struct SchemaEntry
{
    QString type, name, sql;
};

bool run(sqlite3 *db, const QString &sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString quoted(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Statements of the raw engine interface, finalized when the scope ends.
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql)
    {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    explicit operator bool() const { return m_stmt != nullptr; }
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

bool tableExists(sqlite3 *db, const QString &name)
{
    Statement s(db, QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1"));
    if (!s)
        return false;
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(s.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return sqlite3_step(s.get()) == SQLITE_ROW;
}

// Copies the records of one table that can still be read, in record order.
// A damaged stretch of the table is stepped over: the next record that can be
// reached is searched further and further ahead, so one bad page costs the
// records on it, not the rest of the table. False when a record was lost.
bool copyReadable(sqlite3 *from, sqlite3 *to, const QString &table)
{
    const QString name = quoted(table);
    Statement select(from, QStringLiteral("SELECT rowid, * FROM main.%1 WHERE rowid > ?1 ORDER BY rowid").arg(name));
    Statement probe(from, QStringLiteral("SELECT rowid FROM main.%1 WHERE rowid >= ?1 ORDER BY rowid LIMIT 1").arg(name));
    if (!select || !probe)
        return false;
    const int columns = sqlite3_column_count(select.get()) - 1;
    QStringList marks;
    for (int c = 0; c < columns; ++c)
        marks << QStringLiteral("?");
    Statement insert(to, QStringLiteral("INSERT INTO main.%1 VALUES(%2)").arg(name, marks.join(QLatin1Char(','))));
    if (!insert)
        return false;

    bool complete = true;
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    qint64 after = none;
    qint64 previousRestart = none;
    for (;;) {
        sqlite3_reset(select.get());
        sqlite3_bind_int64(select.get(), 1, after);
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
            after = sqlite3_column_int64(select.get(), 0);
            sqlite3_reset(insert.get());
            for (int c = 0; c < columns; ++c)
                sqlite3_bind_value(insert.get(), c + 1, sqlite3_column_value(select.get(), c + 1));
            if (sqlite3_step(insert.get()) != SQLITE_DONE)
                complete = false; // a key twice in the damaged table
        }
        if (rc == SQLITE_DONE)
            break;
        complete = false;
        const qint64 base = after == none ? 0 : after;
        qint64 next = none;
        for (qint64 step = 1; step < (qint64(1) << 62); step *= 2) {
            sqlite3_reset(probe.get());
            sqlite3_bind_int64(probe.get(), 1, base + step);
            const int p = sqlite3_step(probe.get());
            if (p == SQLITE_ROW) {
                next = sqlite3_column_int64(probe.get(), 0);
                break;
            }
            if (p == SQLITE_DONE)
                break;
        }
        if (next == none)
            break;
        // Read on from that record; when the very same record failed before,
        // it cannot be read whole and is left out.
        after = next - 1 == previousRestart ? next : next - 1;
        previousRestart = after;
    }
    sqlite3_reset(select.get());
    sqlite3_reset(probe.get());
    return complete;
}

// ---- the catalogue: each table's stored definition

QString columnText(sqlite3_stmt *s, int c)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
}

// The program's tables of the file, as the engine holds them.
QStringList physicalTables(sqlite3 *db)
{
    QStringList names;
    Statement s(db, QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY rowid"));
    while (s && sqlite3_step(s.get()) == SQLITE_ROW) {
        const QString name = columnText(s.get(), 0);
        if (!name.startsWith(QLatin1String("sqlite_")) && name.compare(QLatin1String(px::MetaTable), Qt::CaseInsensitive) != 0
            && name.compare(QLatin1String(px::ChangeLogTable), Qt::CaseInsensitive) != 0)
            names << name;
    }
    return names;
}

struct Column
{
    QString name, declared;
    bool notNull = false;
};

// The columns that hold fields (the record number and change counter left out).
QList<Column> fieldColumns(sqlite3 *db, const QString &table)
{
    QList<Column> columns;
    Statement s(db, QStringLiteral("PRAGMA main.table_info(%1)").arg(quoted(table)));
    while (s && sqlite3_step(s.get()) == SQLITE_ROW) {
        Column c{columnText(s.get(), 1), columnText(s.get(), 2).trimmed().toUpper(), sqlite3_column_int(s.get(), 3) != 0};
        if (c.name != QLatin1String("_rid") && c.name != QLatin1String("_chg"))
            columns << c;
    }
    return columns;
}

bool fitsColumns(const TableDef &def, const QList<Column> &columns)
{
    if (def.fields.size() != columns.size())
        return false;
    for (int i = 0; i < columns.size(); ++i)
        if (def.fields.at(i).name.compare(columns.at(i).name, Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// A definition read back from the columns alone, for a table the program
// does not know: fields with their types and sizes, no defaults, no indexes.
TableDef definitionFromColumns(const QString &table, const QList<Column> &columns)
{
    static const QList<std::pair<const char *, FieldType>> types{
        {"SMALLINT", FieldType::SmallInt},  {"INTEGER", FieldType::Integer},     {"UNSIGNED SMALLINT", FieldType::Word},
        {"BIGINT", FieldType::LargeInt},    {"BOOLEAN", FieldType::Boolean},     {"DOUBLE", FieldType::Float},
        {"MONEY REAL", FieldType::Currency}, {"DATE REAL", FieldType::Date},     {"TIME REAL", FieldType::Time},
        {"DATETIME REAL", FieldType::DateTime}, {"CLOB", FieldType::Memo},       {"BLOB", FieldType::Blob}};
    TableDef def;
    def.name = table;
    for (const Column &c : columns) {
        FieldDef f;
        f.name = c.name;
        f.required = c.notNull;
        f.type = FieldType::Blob;
        if (c.declared.startsWith(QLatin1String("VARCHAR("))) {
            f.type = FieldType::String;
            f.size = c.declared.mid(8).chopped(1).toInt();
        }
        for (const auto &[name, type] : types)
            if (c.declared == QLatin1String(name))
                f.type = type;
        def.fields << f;
    }
    return def;
}

// The sort order the table's indexes were built with; -1 when none tells.
int localeOfIndexes(sqlite3 *db, const QString &table)
{
    Statement s(db, QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                                   "AND sql IS NOT NULL"));
    const QByteArray utf8 = table.toUtf8();
    if (s)
        sqlite3_bind_text(s.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    static const QRegularExpression collation(QStringLiteral("COLLATE\\s+\"?PX(\\d+)"));
    while (s && sqlite3_step(s.get()) == SQLITE_ROW) {
        const QRegularExpressionMatch m = collation.match(columnText(s.get(), 0));
        if (m.hasMatch())
            return m.captured(1).toInt();
    }
    return -1;
}

// Tables whose catalogue entry is missing or does not describe their columns,
// and entries of tables the file no longer holds.
QStringList catalogueFaults(sqlite3 *db)
{
    QStringList faults;
    const QStringList tables = physicalTables(db);
    Statement s(db, QStringLiteral("SELECT name, def FROM main.%1").arg(quoted(QLatin1String(px::MetaTable))));
    if (!s)
        return {QLatin1String(px::MetaTable)};
    QStringList described;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const QString name = columnText(s.get(), 0);
        const TableDef def = TableDefFromJson(columnText(s.get(), 1).toUtf8());
        const auto physical = std::find_if(tables.begin(), tables.end(), [&](const QString &t) {
            return t.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (physical == tables.end() || !fitsColumns(def, fieldColumns(db, *physical)))
            faults << name;
        else
            described << *physical;
    }
    if (rc != SQLITE_DONE)
        return {QLatin1String(px::MetaTable)};
    for (const QString &t : tables)
        if (!described.contains(t))
            faults << t;
    return faults;
}

// Writes the catalogue anew where it does not fit the file: an entry of a
// table the file lacks goes; a table without a fitting entry gets one, from
// the program's own definition of that table when its columns are those,
// else read back from its columns. Returns the tables whose entry was written
// anew (with those dropped). Runs inside the caller's transaction.
QStringList mendCatalogue(sqlite3 *db, const QList<TableDef> &known)
{
    const QStringList faults = catalogueFaults(db);
    if (faults.isEmpty())
        return {};
    const QStringList tables = physicalTables(db);
    int fallbackLocale = 0;
    {
        Statement any(db, QStringLiteral("SELECT locale FROM main.%1 LIMIT 1").arg(quoted(QLatin1String(px::MetaTable))));
        if (any && sqlite3_step(any.get()) == SQLITE_ROW)
            fallbackLocale = sqlite3_column_int(any.get(), 0);
    }
    Statement drop(db, QStringLiteral("DELETE FROM main.%1 WHERE name = ?1").arg(quoted(QLatin1String(px::MetaTable))));
    Statement add(db, QStringLiteral("INSERT INTO main.%1(name, locale, engine, def) VALUES (?1, ?2, ?3, ?4)")
                          .arg(quoted(QLatin1String(px::MetaTable))));
    if (!drop || !add)
        return faults;
    const auto bindText = [](sqlite3_stmt *s, int i, const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    QStringList written;
    for (const QString &fault : faults) {
        sqlite3_reset(drop.get());
        bindText(drop.get(), 1, fault);
        sqlite3_step(drop.get());
        const auto physical = std::find_if(tables.begin(), tables.end(), [&](const QString &t) {
            return t.compare(fault, Qt::CaseInsensitive) == 0;
        });
        if (physical == tables.end()) {
            written << fault;
            continue;
        }
        const QList<Column> columns = fieldColumns(db, *physical);
        TableDef def = definitionFromColumns(*physical, columns);
        for (const TableDef &k : known)
            if (k.name.compare(*physical, Qt::CaseInsensitive) == 0 && fitsColumns(k, columns))
                def = k;
        def.name = *physical;
        const int locale = localeOfIndexes(db, *physical);
        sqlite3_reset(add.get());
        bindText(add.get(), 1, *physical);
        sqlite3_bind_int(add.get(), 2, locale >= 0 ? locale : fallbackLocale);
        bindText(add.get(), 3, EngineVersion());
        bindText(add.get(), 4, QString::fromUtf8(TableDefToJson(def)));
        if (sqlite3_step(add.get()) == SQLITE_DONE)
            written << *physical;
    }
    return written;
}

bool copyBack(sqlite3 *fresh, sqlite3 *target)
{
    sqlite3_backup *backup = sqlite3_backup_init(target, "main", fresh, "main");
    if (!backup)
        return false;
    int rc = SQLITE_OK;
    for (int round = 0;; ++round) {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && round < 50) {
            sqlite3_sleep(100);
            continue;
        }
        break;
    }
    return sqlite3_backup_finish(backup) == SQLITE_OK && rc == SQLITE_DONE;
}

// True when the file checks clean and its catalogue fits its tables.
bool sound(Database &db, sqlite3 *handle, QString *detail = nullptr)
{
    try {
        if (!db.checkIntegrity(detail))
            return false;
    } catch (const std::exception &e) {
        if (detail)
            *detail = QString::fromUtf8(e.what());
        return false;
    }
    const QStringList faults = catalogueFaults(handle);
    if (detail && !faults.isEmpty())
        *detail = QStringLiteral("catalogue does not describe: ") + faults.join(QStringLiteral(", "));
    return faults.isEmpty();
}

} // namespace

Database::RepairReport Database::repair(const QList<TableDef> &known)
{
    RepairReport report;
    if (m_pg) {
        // The server keeps its files whole; there is nothing to mend here.
        try {
            report.damaged = !checkIntegrity(&report.detail);
        } catch (const std::exception &e) {
            report.damaged = true;
            report.detail = QString::fromUtf8(e.what());
        }
        return report;
    }
    if (sound(*this, m_db, &report.detail))
        return report;
    report.damaged = true;
    if (m_depth > 0 || m_memory)
        return report; // never under a caller's open transaction

    // A file whose pages are all sound but whose catalogue lost entries is
    // mended in place; damaged index contents are rebuilt from their tables.
    bool pagesSound = false;
    try {
        pagesSound = checkIntegrity();
    } catch (const std::exception &) {
    }
    if (pagesSound || run(m_db, QStringLiteral("REINDEX"))) {
        try {
            if (pagesSound || checkIntegrity()) {
                if (run(m_db, QStringLiteral("BEGIN IMMEDIATE"))) {
                    report.catalogue = mendCatalogue(m_db, known);
                    if (!run(m_db, QStringLiteral("COMMIT"))) {
                        run(m_db, QStringLiteral("ROLLBACK"));
                        report.catalogue.clear();
                    }
                    m_parsedDefs.clear();
                }
                report.repaired = sound(*this, m_db);
                if (report.repaired)
                    return report;
            }
        } catch (const std::exception &) {
        }
    }

    // Copy out and back. The structure comes from the file's own schema.
    std::vector<SchemaEntry> schema;
    {
        Statement s(m_db, QStringLiteral("SELECT type, name, sql FROM main.sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"));
        if (!s)
            return report;
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
            schema.push_back({columnText(s.get(), 0), columnText(s.get(), 1), columnText(s.get(), 2)});
        if (rc != SQLITE_DONE)
            return report; // the list of tables itself is lost
    }

    const QString scratch = m_folder + QStringLiteral("/.repair");
    QDir().mkpath(scratch);
    Database::release(scratch);
    QFile::remove(scratch + QLatin1Char('/') + fileName());
    bool written = false;
    try {
        Database &freshDb = Database::open(scratch, true);
        sqlite3 *fresh = freshDb.handle();
        run(fresh, QStringLiteral("BEGIN"));
        for (const SchemaEntry &e : schema)
            if (e.type == QLatin1String("table") && !e.name.startsWith(QLatin1String("sqlite_"))
                && !tableExists(fresh, e.name) && !run(fresh, e.sql))
                report.lostRows << e.name;
        for (const SchemaEntry &e : schema)
            if (e.type == QLatin1String("table") && !e.name.startsWith(QLatin1String("sqlite_"))
                && !report.lostRows.contains(e.name) && !copyReadable(m_db, fresh, e.name))
                report.lostRows << e.name;
        // Record numbers handed out before are not handed out again.
        {
            Statement old(m_db, QStringLiteral("SELECT name, seq FROM main.sqlite_sequence"));
            Statement keep(fresh, QStringLiteral("UPDATE main.sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1"));
            Statement add(fresh, QStringLiteral("INSERT INTO main.sqlite_sequence(name, seq) SELECT ?1, ?2 WHERE NOT "
                                                "EXISTS (SELECT 1 FROM main.sqlite_sequence WHERE name = ?1)"));
            while (old && keep && add && sqlite3_step(old.get()) == SQLITE_ROW) {
                for (sqlite3_stmt *s : {keep.get(), add.get()}) {
                    sqlite3_reset(s);
                    sqlite3_bind_value(s, 1, sqlite3_column_value(old.get(), 0));
                    sqlite3_bind_value(s, 2, sqlite3_column_value(old.get(), 1));
                    sqlite3_step(s);
                }
            }
        }
        for (const SchemaEntry &e : schema)
            if (e.type != QLatin1String("table") && !run(fresh, e.sql))
                report.lostRows << e.name; // an index the saved records break (a key twice)
        // Entries of the catalogue that could not be read are written anew;
        // the catalogue is no table of the user's.
        report.catalogue = mendCatalogue(fresh, known);
        report.lostRows.removeAll(QLatin1String(px::MetaTable));
        {
            Statement version(m_db, QStringLiteral("PRAGMA main.user_version"));
            if (version && sqlite3_step(version.get()) == SQLITE_ROW)
                run(fresh, QStringLiteral("PRAGMA main.user_version = %1").arg(sqlite3_column_int64(version.get(), 0)));
        }
        // Only a copy that is whole goes over the damaged file: otherwise the
        // damaged file stays as it is, and the repair says it failed.
        if (run(fresh, QStringLiteral("COMMIT")) && sound(freshDb, fresh))
            written = copyBack(fresh, m_db);
    } catch (const std::exception &) {
    }
    Database::release(scratch);
    QFile::remove(scratch + QLatin1Char('/') + fileName());
    QFile::remove(scratch + QLatin1Char('/') + fileName() + QStringLiteral("-journal"));
    QDir().rmdir(scratch);
    m_parsedDefs.clear();
    if (!written)
        return report;
    report.lostRows.removeDuplicates();
    report.repaired = sound(*this, m_db);
    return report;
}
