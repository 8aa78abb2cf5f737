// Mending a damaged database file from what can still be read of it.

#include "platform/Database.h"

#include "platform/Sqlite_p.h"

#include <QDir>
#include <QFile>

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

} // namespace

Database::RepairReport Database::repair()
{
    RepairReport report;
    try {
        if (checkIntegrity(&report.detail))
            return report;
    } catch (const std::exception &e) {
        report.detail = QString::fromUtf8(e.what());
    }
    report.damaged = true;
    if (m_depth > 0 || m_memory)
        return report; // never under a caller's open transaction

    // Damaged index contents are rebuilt from their tables in place.
    if (run(m_db, QStringLiteral("REINDEX"))) {
        try {
            if (checkIntegrity()) {
                report.repaired = true;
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
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const auto text = [&](int c) {
                return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), c)));
            };
            schema.push_back({text(0), text(1), text(2)});
        }
        if (rc != SQLITE_DONE)
            return report; // the list of tables itself is lost
    }

    const QString scratch = m_folder + QStringLiteral("/.repair");
    QDir().mkpath(scratch);
    Database::release(scratch);
    QFile::remove(scratch + QLatin1Char('/') + fileName());
    bool written = false;
    try {
        sqlite3 *fresh = Database::open(scratch, true).handle();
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
        {
            Statement version(m_db, QStringLiteral("PRAGMA main.user_version"));
            if (version && sqlite3_step(version.get()) == SQLITE_ROW)
                run(fresh, QStringLiteral("PRAGMA main.user_version = %1").arg(sqlite3_column_int64(version.get(), 0)));
        }
        if (run(fresh, QStringLiteral("COMMIT")))
            written = copyBack(fresh, m_db);
    } catch (const std::exception &) {
    }
    Database::release(scratch);
    QFile::remove(scratch + QLatin1Char('/') + fileName());
    QFile::remove(scratch + QLatin1Char('/') + fileName() + QStringLiteral("-journal"));
    QDir().rmdir(scratch);
    if (!written)
        return report;
    report.lostRows.removeDuplicates();
    try {
        report.repaired = checkIntegrity();
    } catch (const std::exception &) {
    }
    return report;
}
