#include "platform/Database.h"

#include "platform/AppDir.h"
#include "platform/DbError.h"
#include "platform/FieldAdding.h"
#include "platform/FolderSync.h"
#include "platform/GermanCollation.h"
#include "platform/KeyDrawing.h"
#include "platform/LockWait.h"
#include "platform/Pg_p.h"
#include "platform/PgApi_p.h"
#include "platform/ServerStatus.h"
#include "platform/Sqlite_p.h"
#include "platform/Table.h"
#include "platform/WriteTurn_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QMutex>
#include <QSet>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <map>
#include <memory>

using namespace px;

namespace {

// How long a server session waits for a row or table another one holds.
constexpr int ServerLockWaitMs = LockWaitLimit::TableWaitMs;

// The durability of every file this program writes. In a rollback journal
// the commit is the removal of the journal; EXTRA syncs the folder after
// it, so a commit the program reports is on the disk when it is reported
// (FULL leaves that removal to the file system's next flush, seconds later:
// a power cut before it brings the journal back, and the next open rolls
// the commit back).
constexpr char Durability[] = "PRAGMA synchronous=EXTRA";

int collateCs(void *, int na, const void *a, int nb, const void *b)
{
    return GermanCompare(static_cast<const char *>(a), na, static_cast<const char *>(b), nb, false);
}

int collateCi(void *, int na, const void *a, int nb, const void *b)
{
    return GermanCompare(static_cast<const char *>(a), na, static_cast<const char *>(b), nb, true);
}

// pxprefix(text, prefix, ci): the partial key of Locate in German order.
void prefixFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    auto text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    int textLength = sqlite3_value_bytes(argv[0]);
    auto prefix = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    int prefixLength = sqlite3_value_bytes(argv[1]);
    bool ci = sqlite3_value_int(argv[2]) != 0;
    QString t = QString::fromUtf8(text, textLength), p = QString::fromUtf8(prefix, prefixLength);
    sqlite3_result_int(ctx, GermanStartsWith(t, p, ci) ? 1 : 0);
}

QString declaredType(const FieldDef &f, bool server)
{
    if (server) {
        switch (f.type) {
        case FieldType::String: return QString("VARCHAR(%1)").arg(f.size);
        case FieldType::SmallInt: return "SMALLINT";
        case FieldType::Integer: return "INTEGER";
        case FieldType::Word: return "INTEGER";
        case FieldType::LargeInt: return "BIGINT";
        case FieldType::Boolean: return "SMALLINT";   // 0 and 1, as the file engine stores them
        case FieldType::Memo: return "TEXT";
        case FieldType::Blob: return "BYTEA";
        default: return "DOUBLE PRECISION";
        }
    }
    switch (f.type) {
    case FieldType::String: return QString("VARCHAR(%1)").arg(f.size);
    case FieldType::SmallInt: return "SMALLINT";
    case FieldType::Integer: return "INTEGER";
    case FieldType::Word: return "UNSIGNED SMALLINT";
    case FieldType::LargeInt: return "BIGINT";
    case FieldType::Boolean: return "BOOLEAN";
    case FieldType::Float: return "DOUBLE";
    case FieldType::Currency: return "MONEY REAL";
    case FieldType::Date: return "DATE REAL";
    case FieldType::Time: return "TIME REAL";
    case FieldType::DateTime: return "DATETIME REAL";
    case FieldType::Memo: return "CLOB";
    case FieldType::Blob: return "BLOB";
    }
    return "BLOB";
}

QString indexSqlName(const QString &table, const QString &index)
{
    return quoteIdent(table + "$" + index);
}

QStringList indexStatements(const TableDef &def, const QString &schema, const QString &tableName, int localeId,
                            bool server = false)
{
    QStringList out;
    for (const IndexDef &idx : def.indexes) {
        QStringList cols;
        for (const QString &name : idx.fields) {
            const FieldDef *f = def.findField(name);
            QString col = quoteIdent(f ? f->name : name);
            if (f && (f->type == FieldType::String || f->type == FieldType::Memo))
                col = server ? serverSortKey(col, idx.caseInsensitive)
                             : col + " COLLATE " + collationName(localeId, idx.caseInsensitive);
            if (idx.descending)
                col += " DESC";
            // The server keeps nulls where the file engine does, so an order read
            // along the index is the same on both.
            if (server)
                col += serverNullsOrder(idx.descending);
            cols << col;
        }
        if (server)
            out << QString("CREATE %1INDEX %2 ON %3.%4(%5)")
                       .arg(idx.unique ? "UNIQUE " : "", indexSqlName(tableName, idx.name), schema,
                            quoteIdent(tableName), cols.join(", "));
        else
            out << QString("CREATE %1INDEX %2.%3 ON %4(%5)")
                       .arg(idx.unique ? "UNIQUE " : "", schema, indexSqlName(tableName, idx.name),
                            quoteIdent(tableName), cols.join(", "));
    }
    return out;
}

// The change log of a database: every record written to or deleted from one
// of its tables leaves the table's name and the record's number there, by a
// trigger of the table, whoever writes (this program, another workstation, a
// statement of the layer's own that names no record). A reader asks the log
// what changed since it last read instead of reading a whole table again.
// On a file the entries follow each other as their transactions commit (one
// writer at a time); on a server several write at once, so an entry carries
// its transaction, and a reader asks for those its last read could not see.
// The log keeps about the last 100,000 entries: a reader that comes back
// later reads its table whole, as it learns from the log's oldest entry (on a
// server from the mark of the newest transaction trimmed away).
QStringList logStatements(const QString &schema, const QString &tableName, bool server)
{
    QString literal = tableName;
    literal.replace('\'', "''");
    literal = "'" + literal + "'";
    QStringList out;
    if (!server) {
        out << QString("CREATE TABLE IF NOT EXISTS %1.%2 (seq INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL "
                       "COLLATE NOCASE, rid INTEGER NOT NULL)")
                   .arg(schema, ChangeLogTable);
        out << QString("CREATE TRIGGER IF NOT EXISTS %1.%2 AFTER INSERT ON %3 WHEN NEW.seq % 4096 = 0 BEGIN "
                       "DELETE FROM %3 WHERE seq <= NEW.seq - 100000; END")
                   .arg(schema, quoteIdent(QString(ChangeLogTable) + "$trim"), ChangeLogTable);
        const QString table = quoteIdent(tableName);
        const auto trigger = [&](const char *kind) { return schema + "." + quoteIdent(tableName + "$log" + kind); };
        out << QString("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN INSERT INTO %3(tbl, rid) VALUES (%4, "
                       "NEW._rid); END")
                   .arg(trigger("i"), table, ChangeLogTable, literal);
        out << QString("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE ON %2 BEGIN INSERT INTO %3(tbl, rid) VALUES (%4, "
                       "NEW._rid); END")
                   .arg(trigger("u"), table, ChangeLogTable, literal);
        // A record that takes another number (a copy laid over) leaves the old one too.
        out << QString("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF _rid ON %2 WHEN OLD._rid <> NEW._rid BEGIN "
                       "INSERT INTO %3(tbl, rid) VALUES (%4, OLD._rid); END")
                   .arg(trigger("r"), table, ChangeLogTable, literal);
        out << QString("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN INSERT INTO %3(tbl, rid) VALUES (%4, "
                       "OLD._rid); END")
                   .arg(trigger("d"), table, ChangeLogTable, literal);
        return out;
    }
    const QString log = schema + "." + ChangeLogTable;
    const QString trimmed = schema + "." + ChangeLogTable + "_trimmed";
    out << "CREATE TABLE IF NOT EXISTS " + log
               + " (seq BIGSERIAL PRIMARY KEY, tbl TEXT NOT NULL, rid BIGINT NOT NULL, "
                 "xid BIGINT NOT NULL DEFAULT pg_current_xact_id()::text::bigint)";
    out << "CREATE INDEX IF NOT EXISTS " + quoteIdent(QString(ChangeLogTable) + "$xid") + " ON " + log + " (xid)";
    // The newest transaction whose entries were trimmed away, plus one.
    out << "CREATE TABLE IF NOT EXISTS " + trimmed + " (below BIGINT NOT NULL)";
    out << "INSERT INTO " + trimmed + " (below) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM " + trimmed + ")";
    out << "CREATE OR REPLACE FUNCTION " + schema + "._pxlog() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
               "IF TG_OP = 'DELETE' THEN INSERT INTO " + log + " (tbl, rid) VALUES (TG_TABLE_NAME, OLD._rid); "
               "ELSE INSERT INTO " + log + " (tbl, rid) VALUES (TG_TABLE_NAME, NEW._rid); "
               "IF TG_OP = 'UPDATE' AND OLD._rid <> NEW._rid THEN INSERT INTO " + log
               + " (tbl, rid) VALUES (TG_TABLE_NAME, OLD._rid); END IF; END IF; RETURN NULL; END $body$";
    // Only entries of transactions every session now sees are trimmed.
    out << "CREATE OR REPLACE FUNCTION " + schema + "._pxlogtrim() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
               "WITH gone AS (DELETE FROM " + log + " WHERE seq <= NEW.seq - 100000 AND xid < "
               "pg_snapshot_xmin(pg_current_snapshot())::text::bigint RETURNING xid) UPDATE " + trimmed
               + " SET below = GREATEST(below, (SELECT max(xid) + 1 FROM gone)); RETURN NULL; END $body$";
    out << "DROP TRIGGER IF EXISTS " + quoteIdent(QString(ChangeLogTable) + "$trim") + " ON " + log;
    out << "CREATE TRIGGER " + quoteIdent(QString(ChangeLogTable) + "$trim") + " AFTER INSERT ON " + log
               + " FOR EACH ROW WHEN (NEW.seq % 4096 = 0) EXECUTE FUNCTION " + schema + "._pxlogtrim()";
    out << "DROP TRIGGER IF EXISTS " + quoteIdent(tableName + "$log") + " ON " + schema + "." + quoteIdent(tableName);
    out << "CREATE TRIGGER " + quoteIdent(tableName + "$log") + " AFTER INSERT OR UPDATE OR DELETE ON " + schema + "."
               + quoteIdent(tableName) + " FOR EACH ROW EXECUTE FUNCTION " + schema + "._pxlog()";
    return out;
}

QStringList createStatements(const TableDef &def, const QString &schema, const QString &tableName, int localeId,
                             bool server)
{
    QStringList cols{server ? "_rid BIGSERIAL PRIMARY KEY" : "_rid INTEGER PRIMARY KEY AUTOINCREMENT",
                     server ? "_chg BIGINT NOT NULL DEFAULT 0" : "_chg INTEGER NOT NULL DEFAULT 0"};
    for (const FieldDef &f : def.fields)
        cols << quoteIdent(f.name) + " " + declaredType(f, server) + (f.required ? " NOT NULL" : "");
    QStringList out;
    out << QString("CREATE TABLE %1.%2 (%3)").arg(schema, quoteIdent(tableName), cols.join(", "));
    out << indexStatements(def, schema, tableName, localeId, server);
    out << logStatements(schema, tableName, server);
    return out;
}

// The meta table's name compared as SQLite's NOCASE column does.
QString nameIs(const Database &db)
{
    return db.isServer() ? QStringLiteral("lower(name) = lower(?)") : QStringLiteral("name = ?");
}

// After records were copied with their identities, the server's counter of
// identities must lie beyond them.
void syncIdentities(Database &db, const QString &schema, const QString &tableName)
{
    if (!db.isServer())
        return;
    const QString table = schema + "." + quoteIdent(tableName);
    Stmt stmt(db, "SELECT setval(pg_get_serial_sequence(?, '_rid'), COALESCE((SELECT max(_rid) FROM " + table +
                      "), 0) + 1, false)",
              tableName);
    stmt.bindText(1, table);
    stmt.run();
}

// Read only under serverMutex (Database::server() gives a copy).
QMutex serverMutex;
ServerSettings &serverSettings()
{
    static ServerSettings settings;
    return settings;
}

// The keys and values of a session's request.
struct ConnectRequest
{
    QByteArray host, port, user, password, dbname, timeout, options;
    std::vector<const char *> keys, values;
    ConnectRequest(const ServerSettings &s, const QByteArray &sessionOptions)
        : host(s.host.toUtf8()), port(QByteArray::number(s.port)), user(s.user.toUtf8()),
          password(s.password.toUtf8()), dbname(s.database.toUtf8()),
          timeout(QByteArray::number(std::max(1, s.connectTimeoutSeconds))), options(sessionOptions)
    {
        const auto add = [this](const char *key, const char *value) {
            keys.push_back(key);
            values.push_back(value);
        };
        add("host", host.constData());
        add("port", port.constData());
        add("dbname", dbname.constData());
        add("user", user.isEmpty() ? nullptr : user.constData());
        add("password", password.isEmpty() ? nullptr : password.constData());
        // TLS whenever the server offers it.
        add("sslmode", "prefer");
        add("connect_timeout", timeout.constData());
        add("application_name", "Pendrix");
        add("options", options.isEmpty() ? nullptr : options.constData());
        // A network that swallows packets ends the session within seconds
        // in the kernel too: probes of an idle session, and a bound on data
        // sent and not acknowledged (the kernel would wait a quarter hour).
        add("keepalives", "1");
        add("keepalives_idle", "3");
        add("keepalives_interval", "1");
        add("keepalives_count", "3");
        add("tcp_user_timeout", "6000");
        keys.push_back(nullptr);
        values.push_back(nullptr);
    }
};

// A session to the server, ready within the connect timeout. Throws the
// engine error of a server that cannot be reached (DriveNotReady), or
// ServerLoginRefused. Reported to the server status either way. While a
// session found the server silent, or the server refused a login and
// nobody asked for a new try, none is tried here (probe: tried all the
// same; it is how the program learns it answers again, and the new try
// the user asks for).
// `options`: settings of the session, sent with the connection request.
// `boundMs`: waited no longer than that when shorter than the connect timeout.
PGconn *connectTo(const ServerSettings &s, const QByteArray &options = {}, bool probe = false, int boundMs = -1)
{
    const QString where = s.host + ":" + QString::number(s.port);
    if (!probe)
        if (const std::unique_ptr<ServerLoginRefused> held = ServerStatus::heldRefusal())
            throw ServerLoginRefused(*held);
    if (!probe && px::serverFoundSilent()) {
        const QString detail = QStringLiteral("the server does not answer");
        ServerStatus::report(false, detail);
        throw EngineError(EngineCode::DriveNotReady, QString(), detail + ": " + where);
    }
    const ConnectRequest request(s, options);
    PGconn *conn = px::libpq().PQconnectStartParams(request.keys.data(), request.values.data(), 0);
    QString detail;
    bool ready = false;
    try {
        const int timeoutMs = std::max(1, s.connectTimeoutSeconds) * 1000;
        ready = conn && px::finishConnecting(conn, false, boundMs >= 0 ? std::min(boundMs, timeoutMs) : timeoutMs,
                                             !s.password.isEmpty(), &detail);
    } catch (const ServerLoginRefused &e) {
        px::libpq().PQfinish(conn);
        ServerStatus::reportRefused(e);
        throw;
    }
    if (!ready) {
        if (detail.isEmpty())
            detail = conn ? QString::fromUtf8(px::libpq().PQerrorMessage(conn)).trimmed() : QStringLiteral("out of memory");
        px::libpq().PQfinish(conn);
        ServerStatus::report(false, detail, true);
        throw EngineError(EngineCode::DriveNotReady, QString(), detail + ": " + where);
    }
    px::noteServerSilent(false);
    ServerStatus::report(true);
    px::libpq().PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    return conn;
}

using Registry = std::map<QString, std::unique_ptr<Database>>;
Registry &threadRegistry()
{
    thread_local Registry registry;
    return registry;
}

// This thread's sessions ended by releaseIdle and not opened again since.
QSet<QString> &idleReleased()
{
    thread_local QSet<QString> released;
    return released;
}

qint64 steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString canonicalFolder(const QString &folder)
{
    if (Database::isServerName(folder))
        return "server:" + folder;
    QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return f;
}

} // namespace

const QList<DatabaseLocale> &DatabaseLocales()
{
    // The program's users sort German; the engine default ("ANSI Standard") follows the same order.
    static const QList<DatabaseLocale> locales{{0, "ANSI Standard"}, {1031, "German (Standard)"}};
    return locales;
}

bool IsDatabaseLocaleAvailable(int localeId)
{
    for (const DatabaseLocale &l : DatabaseLocales())
        if (l.id == localeId)
            return true;
    return false;
}

QString EngineVersion()
{
    return "1.0";
}

QString Database::fileName()
{
    return ProgramBaseName() + ".db";
}

Database::Database(const QString &folder, bool memory) : m_folder(folder), m_memory(memory) {}

Database::~Database()
{
    sqlite3_finalize(m_dataVersion);
    sqlite3_finalize(m_beginRead);
    sqlite3_finalize(m_endRead);
    m_beginWrite.reset();
    m_commit.reset();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_session.reset();
    if (m_pg) {
        px::libpq().PQfinish(m_pg);
    }
    unmarkUse();
}

namespace {
struct flock firstByteLock(short type)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    return fl;
}
QString useMarkOf(const QString &databaseFile) { return databaseFile + QStringLiteral(".open.lck"); }
QString checkMarkOf(const QString &databaseFile) { return databaseFile + QStringLiteral(".check"); }
} // namespace

// Every program that has the file open holds a shared lock on one byte of a
// mark beside it (a lock file: left out of back-ups and copies); the last one
// to close removes the mark. A mark that nobody holds was left by a program
// that ended without closing: the system freed its lock, but the mark stayed.
void Database::markUse()
{
    const QString mark = useMarkOf(filePath());
    const QByteArray path = QFile::encodeName(mark);
    const bool requested = QFileInfo::exists(checkMarkOf(filePath()));
    for (int attempt = 0; attempt < 20; ++attempt) {
        const bool left = QFileInfo::exists(mark);
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            break;   // a folder that cannot be written keeps no mark
        struct flock probe = firstByteLock(F_WRLCK);
        const bool othersHere = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        struct flock shared = firstByteLock(F_RDLCK);
        struct stat held = {}, named = {};
        // A program closing at this moment holds the mark exclusively to
        // remove it; then the mark is made anew.
        if (fcntl(fd, F_OFD_SETLK, &shared) == 0 && fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0
            && held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            m_useMark = fd;
            const QFileInfo journal(filePath() + QStringLiteral("-journal"));
            m_wantsCheck = requested || (!othersHere && (left || (journal.exists() && journal.size() > 0)));
            return;
        }
        ::close(fd);
        usleep(1000);
    }
    m_wantsCheck = requested;
}

void Database::unmarkUse()
{
    if (m_useMark < 0)
        return;
    struct flock exclusive = firstByteLock(F_WRLCK);
    if (fcntl(m_useMark, F_OFD_SETLK, &exclusive) == 0)
        ::unlink(QFile::encodeName(useMarkOf(filePath())).constData());
    ::close(m_useMark);
    m_useMark = -1;
}

void Database::fullCheckDone()
{
    m_wantsCheck = false;
    if (!m_pg && !m_memory)
        QFile::remove(checkMarkOf(filePath()));
}

void Database::requestFullCheck(const QString &folder)
{
    QFile mark(checkMarkOf(QDir(folder).absoluteFilePath(fileName())));
    if (mark.open(QIODevice::WriteOnly))
        mark.close();
}

ServerSettings ServerSettings::fromServerName(const QString &serverName, const QString &user, const QString &password)
{
    ServerSettings s;
    QString name = serverName.trimmed();
    const int colon = name.lastIndexOf(':');
    bool ok = false;
    const int port = colon > 0 ? name.mid(colon + 1).toInt(&ok) : 0;
    if (ok && port > 0 && port < 65536) {
        s.port = port;
        name = name.left(colon);
    }
    s.host = name;
    s.user = user;
    s.password = password;
    return s;
}

void Database::setServer(const ServerSettings &settings)
{
    QMutexLocker lock(&serverMutex);
    serverSettings() = settings;
}

ServerSettings Database::server()
{
    QMutexLocker lock(&serverMutex);
    return serverSettings();
}

bool Database::isServerName(const QString &name)
{
    if (name.isEmpty() || name.contains('/') || name.contains('\\'))
        return false;
    QMutexLocker lock(&serverMutex);
    return serverSettings().enabled();
}

void Database::probeServer()
{
    // Also run away from the main thread (ServerStatus), while the settings may change.
    ServerSettings settings;
    {
        QMutexLocker lock(&serverMutex);
        settings = serverSettings();
    }
    px::libpq().PQfinish(connectTo(settings, {}, true));
}

void Database::dropServerDatabase(const QString &name)
{
    closeAll(name);
    // A session for this one question: what it owes goes with it.
    px::PgSession once(connectTo(server()), true);
    px::pgExecOnce(once, "DROP SCHEMA IF EXISTS " + quoteIdent(name) + " CASCADE", name);
}

QString Database::schemaRef() const
{
    return m_pg ? quoteIdent(m_schema) : QStringLiteral("main");
}

qint32 Database::serverLockKey(const QString &tableName) const
{
    // One number per table of the server (both halves of the lock key are
    // used: this one and a kind); collisions only make two tables share a lock.
    const QByteArray key = (m_schema + '\x1f' + tableName.toLower()).toUtf8();
    quint32 h = 2166136261u;
    for (char c : key)
        h = (h ^ quint8(c)) * 16777619u;
    return qint32(h);
}

QString Database::filePath() const
{
    return m_memory ? QString(":memory:") : m_folder + "/" + fileName();
}

bool Database::exists(const QString &folder) { return existsAsAnswered(folder).value_or(false); }

std::optional<bool> Database::existsAsAnswered(const QString &folder)
{
    if (isServerName(folder)) {
        auto &registry = threadRegistry();
        if (registry.count(canonicalFolder(folder)))
            return true;
        std::unique_ptr<px::PgSession> once;
        try {
            once = std::make_unique<px::PgSession>(connectTo(server()), true);
        } catch (const EngineError &) {
            return std::nullopt;
        }
        const QByteArray name = folder.toUtf8();
        const char *values[] = {name.constData()};
        PGresult *r = px::execParamsBounded(*once, "SELECT 1 FROM pg_namespace WHERE nspname = $1", 1, values,
                                            nullptr, nullptr);
        const bool answered = px::libpq().PQresultStatus(r) == PGRES_TUPLES_OK;
        const bool found = answered && px::libpq().PQntuples(r) > 0;
        px::libpq().PQclear(r);
        once.reset();
        if (!answered)
            return std::nullopt;
        return found;
    }
    return QFileInfo::exists(canonicalFolder(folder) + "/" + fileName());
}

Database &Database::open(const QString &folder, bool create)
{
    QString key = canonicalFolder(folder);
    Registry &registry = threadRegistry();
    auto it = registry.find(key);
    if (it != registry.end()) {
        it->second->m_lastUse = steadyNowMs();
        return *it->second;
    }
    std::unique_ptr<Database> db(new Database(key, false));
    if (isServerName(folder)) {
        db->m_folder = folder;
        db->m_schema = folder;
        db->connectServer(create, idleReleased().contains(key));
        idleReleased().remove(key);
    } else {
        db->connect(create);
    }
    db->m_lastUse = steadyNowMs();
    Database &ref = *db;
    registry.emplace(key, std::move(db));
    return ref;
}

void Database::release(const QString &folder)
{
    threadRegistry().erase(canonicalFolder(folder));
}

QStringList Database::releaseIdle(const QStringList &keep, int idleMs)
{
    QSet<QString> kept;
    for (const QString &name : keep)
        kept.insert(canonicalFolder(name));
    const qint64 now = steadyNowMs();
    QStringList released;
    Registry &registry = threadRegistry();
    for (auto it = registry.begin(); it != registry.end();) {
        const Database &db = *it->second;
        const bool idle = db.isServer() && !kept.contains(it->first) && db.m_tables.isEmpty() && db.m_depth == 0
                          && !db.m_session->transactionOpen() && now - db.m_lastUse >= idleMs;
        if (!idle) {
            ++it;
            continue;
        }
        released << db.m_folder;
        idleReleased().insert(it->first);
        it = registry.erase(it);
    }
    return released;
}

void Database::closeAll(const QString &folder)
{
    Registry &registry = threadRegistry();
    auto it = registry.find(canonicalFolder(folder));
    if (it == registry.end())
        return;
    // Closing detaches each table from the list.
    while (!it->second->m_tables.isEmpty())
        it->second->m_tables.last()->close();
    registry.erase(it);
}

void Database::connect(bool create)
{
    QByteArray path = filePath().toUtf8();
    if (!m_memory) {
        if (!QFileInfo(m_folder).isDir() || (!create && !QFileInfo::exists(filePath())))
            throw EngineError(EngineCode::FileNotFound, QString(), filePath());
    }
    // Before the engine opens the file: it would roll back a journal left
    // behind at once, and with it the trace of an unclean end.
    if (!m_memory)
        markUse();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create || m_memory ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw EngineError(EngineCodeForSqlite(rc), QString(), detail + ": " + filePath());
    }
    sqlite3_extended_result_codes(m_db, 1);
    if (m_memory) {
        sqlite3_busy_timeout(m_db, WriteTurn::BusyTimeoutMs);
    } else {
        m_turn = std::make_unique<WriteTurn>(filePath());
        m_turn->install(m_db);
    }
    for (const DatabaseLocale &l : DatabaseLocales()) {
        sqlite3_create_collation_v2(m_db, collationName(l.id, false).toUtf8().constData(), SQLITE_UTF8, nullptr,
                                    collateCs, nullptr);
        sqlite3_create_collation_v2(m_db, collationName(l.id, true).toUtf8().constData(), SQLITE_UTF8, nullptr,
                                    collateCi, nullptr);
    }
    sqlite3_update_hook(
        m_db,
        [](void *self, int, const char *, const char *table, sqlite3_int64) {
            auto *db = static_cast<Database *>(self);
            std::string name(table);
            for (char &c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            ++db->m_ownWrites[name];
            ++db->m_ownWritesNamed;
        },
        this);
    sqlite3_create_function_v2(m_db, "pxprefix", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, prefixFunction,
                               nullptr, nullptr, nullptr);
    // A rollback journal, not WAL: the folder may be a network share.
    exec("PRAGMA journal_mode=DELETE");
    exec(Durability);
    exec("PRAGMA cache_size=-16384");
    exec(QString("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY COLLATE NOCASE, locale INTEGER NOT NULL, "
                 "engine TEXT NOT NULL, def TEXT NOT NULL)")
             .arg(MetaTable));
}

void Database::connectServer(bool create, bool again)
{
    // The session's settings travel with the connection request: waiting for
    // a lock ends as the file engine's busy timeout does, and names resolve
    // in this database's schema first.
    QString schemaPath = quoteIdent(m_schema);
    schemaPath.replace('\\', "\\\\").replace(' ', "\\ ");
    const ServerSettings settings = server();
    // A session ended for idleness and wanted again: a silent server is not
    // waited for longer than a statement of the kept session would have
    // waited for it (its silence, then the check whether it answers a new
    // session). Not shorter under a thread's lock wait limit: a login takes
    // a few round trips, and one cut short would say a server away that is not.
    const int boundMs = again ? px::AnswerSilenceMs + px::LivenessMs : -1;
    m_pg = connectTo(settings,
                     QString("-c lock_timeout=%1 -c search_path=%2,public").arg(ServerLockWaitMs).arg(schemaPath).toUtf8(),
                     false, boundMs);
    m_session = std::make_unique<PgSession>(m_pg);
    // The server holds a table's open and table locks in the session: a new
    // one takes them again for every table still open here.
    m_session->onRenewed = [this] { retakeServerLocks(); };
    // What the session needs, looked up at once: the schema, the sort orders,
    // the table registry. Each is made only when missing, so workstations
    // connecting together do not queue at the server's catalogue.
    QStringList collations;
    for (const DatabaseLocale &l : DatabaseLocales())
        collations << collationName(l.id, false).toLower() << collationName(l.id, true).toLower();
    const QString meta = quoteIdent(m_schema) + "." + MetaTable;
    bool schemaThere = false, metaThere = false;
    int collationsThere = 0, sortKeysThere = 0;
    {
        Stmt find(*this,
                  "SELECT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = ?), "
                  "(SELECT count(*) FROM pg_collation WHERE collnamespace = 'public'::regnamespace "
                  "AND collname = ANY (?::text[])), to_regclass(?) IS NOT NULL, "
                  "(SELECT count(*) FROM pg_proc WHERE pronamespace = 'public'::regnamespace "
                  "AND proname IN ('pxsort_cs', 'pxsort_ci'))",
                  QString());
        find.bindText(1, m_schema);
        find.bindText(2, "{" + collations.join(',') + "}");
        find.bindText(3, meta);
        find.step();
        schemaThere = find.int64(0) != 0;
        collationsThere = int(find.int64(1));
        metaThere = find.int64(2) != 0;
        sortKeysThere = int(find.int64(3));
    }
    if (!schemaThere) {
        if (!create)
            throw EngineError(EngineCode::FileNotFound, QString(), m_schema + " on " + settings.host);
        pgExecOnce(*m_session, "CREATE SCHEMA IF NOT EXISTS " + quoteIdent(m_schema), QString());
    }
    // German order: upper case before lower case on the last level as in the
    // file engine; the case-blind one compares letters and marks only.
    if (collationsThere < collations.size()) {
        for (const DatabaseLocale &l : DatabaseLocales()) {
            const QString cs = collationName(l.id, false), ci = collationName(l.id, true);
            for (const QString &sql :
                 {QString("CREATE COLLATION IF NOT EXISTS public.%1 (provider = icu, locale = 'de-u-kf-upper')").arg(cs),
                  QString("CREATE COLLATION IF NOT EXISTS public.%1 (provider = icu, locale = 'de-u-ks-level2', "
                          "deterministic = false)")
                      .arg(ci)}) {
                try {
                    pgExecOnce(*m_session, sql);
                } catch (const EngineError &) {
                    // Another workstation created it at the same moment.
                }
            }
        }
    }
    // The keys every text index and order of the layer is built on.
    if (sortKeysThere < 2) {
        for (const QString &sql : GermanSortKeyFunctionsSql()) {
            try {
                pgExecOnce(*m_session, sql);
            } catch (const EngineError &) {
                // Another workstation replaced it at the same moment: the same text.
            }
        }
    }
    if (!metaThere) {
        try {
            pgExecOnce(*m_session, QString("CREATE TABLE IF NOT EXISTS %1 (seq BIGSERIAL, name TEXT PRIMARY KEY, locale INTEGER "
                                 "NOT NULL, engine TEXT NOT NULL, def TEXT NOT NULL)")
                             .arg(meta));
        } catch (const EngineError &) {
            if (!create)
                throw;
        }
    }
}

void Database::exec(const QString &sql, const QString &tableName)
{
    Stmt stmt(*this, sql, tableName);
    stmt.run();
}

QStringList Database::tableNames() const
{
    Stmt stmt(*this, QString("SELECT name FROM %1 ORDER BY %2").arg(MetaTable, m_pg ? "seq" : "rowid"), QString());
    QStringList names;
    while (stmt.step())
        names << stmt.text(0);
    return names;
}

bool Database::hasTable(const QString &name) const
{
    Stmt stmt(*this, QString("SELECT 1 FROM %1 WHERE %2").arg(MetaTable, nameIs(*this)), name);
    stmt.bindText(1, name);
    return stmt.step();
}

TableDef Database::tableDef(const QString &name) const
{
    Stmt stmt(*this, QString("SELECT def FROM %1 WHERE %2").arg(MetaTable, nameIs(*this)), name);
    stmt.bindText(1, name);
    if (!stmt.step())
        throw EngineError(EngineCode::FileNotFound, name, "table not found in " + filePath());
    return TableDefFromJson(stmt.text(0).toUtf8());
}

Database::TableMeta Database::tableMeta(const QString &name) const
{
    Stmt stmt(*this, QString("SELECT def, locale, engine FROM %1 WHERE %2").arg(MetaTable, nameIs(*this)), name);
    stmt.bindText(1, name);
    if (!stmt.step())
        throw EngineError(EngineCode::FileNotFound, name, "table not found in " + filePath());
    TableMeta meta;
    const QString text = stmt.text(0);
    auto cached = m_parsedDefs.find(name);
    if (cached == m_parsedDefs.end() || cached->first != text)
        cached = m_parsedDefs.insert(name, {text, TableDefFromJson(text.toUtf8())});
    meta.def = cached->second;
    meta.locale = int(stmt.int64(1));
    meta.engineVersion = stmt.text(2);
    return meta;
}

int Database::tableLocale(const QString &name) const
{
    Stmt stmt(*this, QString("SELECT locale FROM %1 WHERE %2").arg(MetaTable, nameIs(*this)), name);
    stmt.bindText(1, name);
    return stmt.step() ? int(stmt.int64(0)) : -1;
}

QString Database::tableEngineVersion(const QString &name) const
{
    Stmt stmt(*this, QString("SELECT engine FROM %1 WHERE %2").arg(MetaTable, nameIs(*this)), name);
    stmt.bindText(1, name);
    return stmt.step() ? stmt.text(0) : QString();
}

namespace {
void dropIn(Database &db, const QString &schema, const QString &name)
{

    Stmt find(db, QString("SELECT name FROM %1.%2 WHERE %3").arg(schema, MetaTable, nameIs(db)), name);
    find.bindText(1, name);
    if (!find.step())
        return;
    QString stored = find.text(0);
    find.reset();   // an unfinished read would lock the table against dropping
    db.exec(QString("DROP TABLE IF EXISTS %1.%2").arg(schema, quoteIdent(stored)), name);
    Stmt del(db, QString("DELETE FROM %1.%2 WHERE name = ?").arg(schema, MetaTable), name);
    del.bindText(1, stored);
    del.run();
}

void createIn(Database &db, const QString &schema, const TableDef &def, const QString &tableName, int localeId)
{
    dropIn(db, schema, tableName);
    for (const QString &sql : createStatements(def, schema, tableName, localeId, db.isServer()))
        db.exec(sql, tableName);
    TableDef stored = def;
    stored.name = tableName;
    Stmt meta(db, QString("INSERT INTO %1.%2(name, locale, engine, def) VALUES (?, ?, ?, ?)").arg(schema, MetaTable),
              tableName);
    meta.bindText(1, tableName);
    meta.bindInt64(2, localeId);
    meta.bindText(3, EngineVersion());
    meta.bindText(4, QString::fromUtf8(TableDefToJson(stored)));
    meta.run();
}
} // namespace

void Database::createTable(const TableDef &def, int localeId)
{
    Transaction tr(*this);
    createIn(*this, schemaRef(), def, def.name, localeId);
    tr.commit();
}

void Database::dropTable(const QString &name)
{
    Transaction tr(*this);
    dropIn(*this, schemaRef(), name);
    tr.commit();
}

void Database::copyTable(const QString &name, Database &target, const QString &newName)
{
    TableDef def = tableDef(name);
    int locale = tableLocale(name);
    QString sourceName = def.name;
    bool attached = &target != this && !m_pg;
    QString schema = m_pg ? target.schemaRef() : QString("main");
    if (attached) {
        if (inTransaction())
            throw DatabaseError("copy into another database inside a transaction", name);
        Stmt attach(m_db, "ATTACH DATABASE ? AS pxtarget", name);
        attach.bindText(1, target.filePath());
        attach.run();
        schema = "pxtarget";
    }
    try {
        Transaction tr(*this);
        createIn(*this, schema, def, newName, locale);
        exec(QString("INSERT INTO %1.%2 SELECT * FROM %3.%4")
                 .arg(schema, quoteIdent(newName), schemaRef(), quoteIdent(sourceName)),
             name);
        syncIdentities(*this, schema, newName);
        CatchUpKeyCounters(*this, schema, def, newName);
        tr.commit();
    } catch (...) {
        if (attached)
            sqlite3_exec(m_db, "DETACH DATABASE pxtarget", nullptr, nullptr, nullptr);
        throw;
    }
    if (attached)
        exec("DETACH DATABASE pxtarget", name);
}

void Database::changeLocale(const QString &name, int localeId)
{
    TableDef def = tableDef(name);
    Transaction tr(*this);
    for (const IndexDef &idx : def.indexes)
        exec("DROP INDEX IF EXISTS " + schemaRef() + "." + indexSqlName(def.name, idx.name), name);
    for (const QString &sql : indexStatements(def, schemaRef(), def.name, localeId, isServer()))
        exec(sql, name);
    Stmt meta(*this, QString("UPDATE %1 SET locale = ? WHERE name = ?").arg(MetaTable), name);
    meta.bindInt64(1, localeId);
    meta.bindText(2, def.name);
    meta.run();
    tr.commit();
}

void Database::backupTo(const QString &targetFolder)
{
    // Our own open write transaction would go into the copy half-done.
    if (m_depth > 0)
        throw DatabaseError("backup inside a transaction", QString());
    if (m_pg) {
        backupServerTo(targetFolder);
        return;
    }
    const QString target = QDir(targetFolder).absoluteFilePath(fileName());
    // Written beside the target and renamed at the end: a copy that fails
    // leaves neither a half file nor a damaged older one.
    const QString partial = target + ".part";
    QFile::remove(partial);
    sqlite3 *dest = nullptr;
    const QByteArray path = partial.toUtf8();
    int rc = sqlite3_open_v2(path.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString detail;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(dest, Durability, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup *backup = sqlite3_backup_init(dest, "main", m_db, "main");
        if (!backup) {
            rc = sqlite3_errcode(dest);
            detail = QString::fromUtf8(sqlite3_errmsg(dest));
        } else {
            // One step over all pages: the copy is taken under one read lock,
            // so it is the state of one moment. A writer in the middle of its
            // commit makes the step busy; the busy timeout of the source
            // connection waits for it, and a few more rounds cover a long commit.
            for (int round = 0;; ++round) {
                rc = sqlite3_backup_step(backup, -1);
                if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && round < 5) {
                    sqlite3_sleep(200);
                    continue;
                }
                break;
            }
            const int finish = sqlite3_backup_finish(backup);
            if (rc == SQLITE_DONE)
                rc = finish;
            if (rc != SQLITE_OK)
                detail = QString::fromUtf8(sqlite3_errstr(rc));
        }
    } else {
        detail = dest ? QString::fromUtf8(sqlite3_errmsg(dest)) : QString::fromUtf8(sqlite3_errstr(rc));
    }
    if (dest)
        sqlite3_close_v2(dest);
    if (rc == SQLITE_OK) {
        if (RenameIntoPlace(partial, target))
            return;
        rc = SQLITE_CANTOPEN;
        detail = QStringLiteral("cannot rename into place");
    }
    QFile::remove(partial);
    throw EngineError(EngineCodeForSqlite(rc), QString(), detail + ": " + target);
}

// A back-up of a server database is the same file a local one is: every table
// with its definition, identities and change counts, read in one snapshot of
// the server (other workstations may go on writing meanwhile).
void Database::backupServerTo(const QString &targetFolder)
{
    const QString target = QDir(targetFolder).absoluteFilePath(fileName());
    const QString scratch = QDir(targetFolder).absoluteFilePath(QStringLiteral(".backup-part"));
    QDir(scratch).removeRecursively();
    if (!QDir().mkpath(scratch))
        throw EngineError(EngineCode::FileNotFound, QString(), "cannot create " + scratch);
    try {
        pgExec(*m_session, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        Database &copy = Database::open(scratch, true);
        for (const QString &name : tableNames()) {
            const TableDef def = tableDef(name);
            copy.createTable(def, tableLocale(name));
            QStringList cols{"_rid", "_chg"};
            for (const FieldDef &f : def.fields)
                cols << quoteIdent(f.name);
            Stmt read(*this, "SELECT " + cols.join(", ") + " FROM " + schemaRef() + "." + quoteIdent(def.name), name);
            Transaction tr(copy);
            Stmt write(copy,
                       "INSERT INTO main." + quoteIdent(def.name) + " (" + cols.join(", ") + ") VALUES ("
                           + QStringList(cols.size(), "?").join(", ") + ")",
                       name);
            while (read.step()) {
                write.reset();
                write.bindInt64(1, read.int64(0));
                write.bindInt64(2, read.int64(1));
                for (int i = 0; i < def.fields.size(); ++i)
                    write.bind(i + 3, read.value(i + 2, def.fields[i].type), def.fields[i].type);
                write.run();
            }
            tr.commit();
        }
        pgExec(*m_session, "COMMIT");
        Database::closeAll(scratch);
        if (!RenameIntoPlace(QDir(scratch).absoluteFilePath(fileName()), target))
            throw EngineError(EngineCode::FileNotFound, QString(), "cannot rename into place: " + target);
    } catch (...) {
        m_session->end("ROLLBACK");
        Database::closeAll(scratch);
        QDir(scratch).removeRecursively();
        throw;
    }
    QDir(scratch).removeRecursively();
}

namespace {

// The table of the stored files of a server database (engine bookkeeping,
// no table of the program).
constexpr char StoredFilesTable[] = "_pxfiles";

QString storedFilesRef(const Database &db)
{
    return db.schemaRef() + "." + StoredFilesTable;
}

// Made outside any transaction: two workstations making it at once fail
// one statement, which must not take a transaction with it.
void ensureStoredFiles(Database &db)
{
    try {
        db.exec("CREATE TABLE IF NOT EXISTS " + storedFilesRef(db)
                    + " (name TEXT PRIMARY KEY, content BYTEA NOT NULL, version BIGINT NOT NULL)",
                StoredFilesTable);
    } catch (const EngineError &) {
        // Made by another workstation at the same moment.
    }
}

// Writes the files with the counter `version`; inside the caller's transaction.
void writeStoredFiles(Database &db, const QHash<QString, QByteArray> &files, qint64 version)
{
    Stmt write(db,
               "INSERT INTO " + storedFilesRef(db)
                   + " (name, content, version) VALUES (?, ?, ?) ON CONFLICT (name) DO UPDATE SET content = "
                     "EXCLUDED.content, version = EXCLUDED.version",
               StoredFilesTable);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        write.reset();
        write.bindText(1, it.key());
        write.bind(2, QVariant(it.value()), FieldType::Blob);
        write.bindInt64(3, version);
        write.run();
    }
}

// The counter of the stored files, read inside the caller's transaction
// after it took the table's write lock: writers of the files follow each
// other, readers are not held up.
qint64 lockStoredFiles(Database &db)
{
    db.exec("LOCK TABLE " + storedFilesRef(db) + " IN SHARE ROW EXCLUSIVE MODE", StoredFilesTable);
    Stmt now(db, "SELECT COALESCE(max(version), 0) FROM " + storedFilesRef(db), StoredFilesTable);
    now.step();
    return now.int64(0);
}

} // namespace

Database::StoredFiles Database::storedFiles() const
{
    StoredFiles result;
    if (!m_pg)
        return result;
    {
        Stmt there(*this, "SELECT to_regclass(?) IS NOT NULL", StoredFilesTable);
        there.bindText(1, storedFilesRef(*this));
        there.step();
        if (there.int64(0) == 0)
            return result;
    }
    Stmt read(*this, "SELECT name, content, version FROM " + storedFilesRef(*this), StoredFilesTable);
    while (read.step()) {
        result.files.insert(read.text(0), read.value(1, FieldType::Blob).toByteArray());
        result.version = std::max(result.version, read.int64(2));
    }
    return result;
}

qint64 Database::storedFilesVersion() const
{
    if (!m_pg)
        return 0;
    Stmt there(*this, "SELECT to_regclass(?) IS NOT NULL", StoredFilesTable);
    there.bindText(1, storedFilesRef(*this));
    there.step();
    if (there.int64(0) == 0)
        return 0;
    there.reset();
    Stmt now(*this, "SELECT COALESCE(max(version), 0) FROM " + storedFilesRef(*this), StoredFilesTable);
    now.step();
    return now.int64(0);
}

bool Database::storeFiles(const QHash<QString, QByteArray> &files, qint64 expected, qint64 *version)
{
    if (!m_pg)
        return false;
    ensureStoredFiles(*this);
    Transaction tr(*this);
    const qint64 now = lockStoredFiles(*this);
    if (now != expected) {
        tr.commit();
        return false;
    }
    writeStoredFiles(*this, files, now + 1);
    tr.commit();
    if (version)
        *version = now + 1;
    return true;
}

QHash<QString, QByteArray> Database::serverStoredFile(const QString &fileName)
{
    QHash<QString, QByteArray> result;
    const ServerSettings settings = server();
    if (!settings.enabled())
        return result;
    // A session for this one question: what it owes goes with it.
    px::PgSession once(connectTo(settings), true);
    const auto query = [&once](const QByteArray &sql, const QList<QByteArray> &params) {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        // Binary results: the bytes of a file as they are.
        PGresult *r = px::execParamsBounded(once, sql.constData(), int(values.size()), values.data(), nullptr,
                                            nullptr, 1);
        if (px::libpq().PQresultStatus(r) != PGRES_TUPLES_OK)
            px::throwPg(once, r, QString::fromLatin1(StoredFilesTable));
        return r;
    };
    {
        PGresult *schemas = query("SELECT n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                  "WHERE c.relname = $1 AND c.relkind = 'r'",
                                  {QByteArray(StoredFilesTable)});
        QStringList names;
        for (int row = 0; row < px::libpq().PQntuples(schemas); ++row)
            names << QString::fromUtf8(px::libpq().PQgetvalue(schemas, row, 0),
                                       px::libpq().PQgetlength(schemas, row, 0));
        px::libpq().PQclear(schemas);
        for (const QString &schema : names) {
            PGresult *r = query(("SELECT content FROM " + quoteIdent(schema) + "." + StoredFilesTable
                                 + " WHERE name = $1")
                                    .toUtf8(),
                                {fileName.toUtf8()});
            if (px::libpq().PQntuples(r) > 0)
                result.insert(schema, QByteArray(px::libpq().PQgetvalue(r, 0, 0), px::libpq().PQgetlength(r, 0, 0)));
            px::libpq().PQclear(r);
        }
    }
    return result;
}

void Database::restoreFrom(const QString &backupFolder, const QHash<QString, QByteArray> &files)
{
    if (m_depth > 0)
        throw DatabaseError("restore inside a transaction", QString());
    const QString sourceFolder = QDir(backupFolder).absolutePath();
    if (!QFileInfo::exists(QDir(sourceFolder).absoluteFilePath(fileName())))
        throw EngineError(EngineCode::FileNotFound, QString(), "no database in " + sourceFolder);
    // A connection of its own to the back-up: it is only read, and closed again.
    Database source(sourceFolder, false);
    source.connect(false);
    const QStringList names = source.tableNames();
    const QString schema = schemaRef();
    if (m_pg && !files.isEmpty())
        ensureStoredFiles(*this);
    Transaction tr(*this);
    if (m_pg && !files.isEmpty())
        writeStoredFiles(*this, files, lockStoredFiles(*this) + 1);
    // The competition becomes the back-up as a whole: tables it does not
    // hold go as well, as they would with the back-up's folder.
    for (const QString &name : tableNames())
        if (!names.contains(name, Qt::CaseInsensitive))
            dropIn(*this, schema, name);
    for (const QString &name : names) {
        const TableDef def = source.tableDef(name);
        createIn(*this, schema, def, def.name, source.tableLocale(name));
        QStringList cols{"_rid", "_chg"};
        for (const FieldDef &f : def.fields)
            cols << quoteIdent(f.name);
        Stmt read(source, "SELECT " + cols.join(", ") + " FROM main." + quoteIdent(def.name), name);
        Stmt write(*this,
                   "INSERT INTO " + schema + "." + quoteIdent(def.name) + " (" + cols.join(", ") + ") VALUES ("
                       + QStringList(cols.size(), "?").join(", ") + ")",
                   name);
        while (read.step()) {
            write.reset();
            write.bindInt64(1, read.int64(0));
            write.bindInt64(2, read.int64(1));
            for (int i = 0; i < def.fields.size(); ++i)
                write.bind(i + 3, read.value(i + 2, def.fields[i].type), def.fields[i].type);
            write.run();
        }
        syncIdentities(*this, schema, def.name);
        CatchUpKeyCounters(*this, schema, def, def.name);
    }
    tr.commit();
    m_parsedDefs.clear();
}

bool Database::checkIntegrity(QString *detail, bool quick)
{
    if (m_pg) {
        // The server keeps its files whole itself; what can be asked is whether
        // every table of the registry is there and can be read.
        QStringList missing;
        for (const QString &name : tableNames()) {
            try {
                Stmt stmt(*this, "SELECT count(*) FROM " + schemaRef() + "." + quoteIdent(name), name);
                stmt.run();
            } catch (const EngineError &e) {
                missing << name + ": " + e.detail();
            }
        }
        if (detail)
            *detail = missing.isEmpty() ? QStringLiteral("ok") : missing.join('\n');
        return missing.isEmpty();
    }
    Stmt stmt(m_db, quick ? "PRAGMA quick_check" : "PRAGMA integrity_check", QString());
    QStringList lines;
    while (stmt.step())
        lines << stmt.text(0);
    bool ok = lines.size() == 1 && lines.first() == "ok";
    if (detail)
        *detail = lines.join('\n');
    return ok;
}

bool Database::checkTableIntegrity(const QString &name, QString *detail)
{
    TableDef def = tableDef(name);
    if (m_pg) {
        try {
            Stmt stmt(*this, "SELECT count(*) FROM " + schemaRef() + "." + quoteIdent(def.name), name);
            stmt.run();
        } catch (const EngineError &e) {
            if (detail)
                *detail = e.detail();
            return false;
        }
        if (detail)
            *detail = QStringLiteral("ok");
        return true;
    }
    Stmt stmt(m_db, "PRAGMA main.integrity_check(" + quoteIdent(def.name) + ")", name);
    QStringList lines;
    while (stmt.step())
        lines << stmt.text(0);
    bool ok = lines.size() == 1 && lines.first() == "ok";
    if (detail)
        *detail = lines.join('\n');
    return ok;
}

void Database::rebuildTable(const QString &name)
{
    TableDef def = tableDef(name);
    int locale = tableLocale(name);
    const QString scratch = def.name + "$rebuild";
    const QString schema = schemaRef();
    Transaction tr(*this);
    createIn(*this, schema, def, scratch, locale);
    exec(QString("INSERT INTO %3.%1 SELECT * FROM %3.%2").arg(quoteIdent(scratch), quoteIdent(def.name), schema), name);
    createIn(*this, schema, def, def.name, locale);
    exec(QString("INSERT INTO %3.%1 SELECT * FROM %3.%2").arg(quoteIdent(def.name), quoteIdent(scratch), schema), name);
    syncIdentities(*this, schema, def.name);
    dropIn(*this, schema, scratch);
    tr.commit();
}

namespace {
void storeDef(Database &db, const TableDef &def)
{
    Stmt meta(db, QString("UPDATE %1 SET def = ? WHERE name = ?").arg(MetaTable), def.name);
    meta.bindText(1, QString::fromUtf8(TableDefToJson(def)));
    meta.bindText(2, def.name);
    meta.run();
}
} // namespace

void Database::addIndex(const QString &name, const IndexDef &index)
{
    TableDef def = tableDef(name);
    if (def.findIndex(index.name))
        throw EngineError(EngineCode::KeyViolation, def.name, "index exists: " + index.name);
    TableDef one = def;
    one.indexes = {index};
    Transaction tr(*this);
    for (const QString &sql : indexStatements(one, schemaRef(), def.name, tableLocale(def.name), isServer()))
        exec(sql, name);
    def.indexes.append(index);
    storeDef(*this, def);
    tr.commit();
}

void AddTableField(Database &db, const QString &tableName, const FieldDef &field)
{
    TableDef def = db.tableDef(tableName);
    if (def.findField(field.name))
        throw EngineError(EngineCode::KeyViolation, def.name, "field exists: " + field.name);
    Transaction tr(db);
    db.exec("ALTER TABLE " + db.schemaRef() + "." + quoteIdent(def.name) + " ADD COLUMN " + quoteIdent(field.name) + " "
                + declaredType(field, db.isServer()),
            tableName);
    FieldDef added = field;
    added.required = false;
    def.fields.append(added);
    storeDef(db, def);
    tr.commit();
}

void Database::deleteIndex(const QString &name, const QString &indexName)
{
    TableDef def = tableDef(name);
    const IndexDef *idx = def.findIndex(indexName);
    if (!idx)
        return;
    Transaction tr(*this);
    exec("DROP INDEX IF EXISTS " + schemaRef() + "." + indexSqlName(def.name, idx->name), name);
    def.indexes.removeAt(int(idx - def.indexes.constData()));
    storeDef(*this, def);
    tr.commit();
}

void Database::rebuildIndexes(const QString &name)
{
    TableDef def = tableDef(name);
    exec(QString(m_pg ? "REINDEX TABLE " : "REINDEX ") + schemaRef() + "." + quoteIdent(def.name), name);
}

void Database::attach(Table *table)
{
    m_tables.append(table);
}

void Database::detach(Table *table)
{
    m_tables.removeAll(table);
    m_lastUse = steadyNowMs();
}

QList<const Table *> Database::OpenTablesNamed(const QString &tableName) const
{
    QList<const Table *> found;
    for (const Table *t : m_tables)
        if (t->tableName().compare(tableName, Qt::CaseInsensitive) == 0)
            found << t;
    return found;
}

// ---------------------------------------------------------------------------

Transaction::Transaction(Database &db) : m_db(db)
{
    begin();
}

Transaction::Transaction(Database &db, Table *writer) : m_db(db), m_writer(writer)
{
    begin();
}

Transaction::Transaction(const QString &folder) : m_db(Database::open(folder))
{
    begin();
}

Transaction::Transaction(Table &table) : m_db(table.database())
{
    begin();
}

void Database::requireLiveTransaction(const QString &tableName) const
{
    if (m_pg) {
        if (m_depth > 0 && px::libpq().PQtransactionStatus(m_pg) != PQTRANS_INTRANS)
            throw DatabaseError("Transaktion nach einem Fehler zurückgenommen", tableName);
        return;
    }
    if (m_depth > 0 && sqlite3_get_autocommit(m_db))
        throw DatabaseError("Transaktion nach einem Fehler zurückgenommen", tableName);
}

void Transaction::begin()
{
    m_db.requireLiveTransaction();
    if (m_db.m_depth == 0 && m_db.m_pg) {
        // No lock of the whole database: the server locks each row as it is
        // written, a stale post is refused by the row's change count (8708),
        // and the few places that must keep others out take a lock of their
        // own around their writes (a table lock, the drawing of a new key).
        // A thread that may not wait long for another's lock says so for
        // this transaction alone (a new session keeps the server's default).
        const int limit = LockWaitLimit::current();
        pgExec(*m_db.m_session,
               limit >= 0 ? QStringLiteral("BEGIN; SET LOCAL lock_timeout = %1").arg(std::max(1, limit))
                          : QStringLiteral("BEGIN"));
        ++m_db.m_txSerial;
    } else if (m_db.m_depth == 0) {
        if (m_db.m_turn)
            m_db.m_turn->beforeWriteLock();
        try {
            m_db.runKeptOrThrow(m_db.m_beginWrite, "BEGIN IMMEDIATE");
        } catch (...) {
            if (m_db.m_turn)
                m_db.m_turn->afterWriteLock();
            throw;
        }
        if (m_db.m_turn)
            m_db.m_turn->afterWriteLock();
        m_db.m_changesBeforeTx = sqlite3_total_changes64(m_db.m_db);
        ++m_db.m_txSerial;
    } else {
        m_savepoint = ++m_db.m_savepoint;
        m_db.exec(QString("SAVEPOINT px%1").arg(m_savepoint));
    }
    ++m_db.m_depth;
}

void Transaction::commit()
{
    if (m_done)
        throw DatabaseError("transaction already ended");
    m_db.requireLiveTransaction();
    if (m_savepoint == 0 && m_db.m_pg)
        m_db.exec("COMMIT");
    else if (m_savepoint == 0)
        m_db.runKeptOrThrow(m_db.m_commit, "COMMIT");
    else
        m_db.exec(QString("RELEASE px%1").arg(m_savepoint));
    m_done = true;
    --m_db.m_depth;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    --m_db.m_depth;
    if (m_savepoint == 0) {
        if (m_db.m_pg)
            m_db.m_session->end("ROLLBACK");
        else
            sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        m_db.afterRollback(m_writer);
    } else {
        QByteArray sql = QString("ROLLBACK TO px%1; RELEASE px%1").arg(m_savepoint).toUtf8();
        if (m_db.m_pg)
            px::libpq().PQclear(px::execBounded(*m_db.m_session, sql.constData()));
        else
            sqlite3_exec(m_db.handle(), sql.constData(), nullptr, nullptr, nullptr);
        m_db.afterRollback(m_writer);
    }
}

namespace {
// Runs a statement without rows, prepared at its first run and kept.
bool runKept(sqlite3 *db, sqlite3_stmt *&stmt, const char *sql)
{
    if (!db)
        return false;
    if (!stmt && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
        return false;
    }
    const bool done = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_reset(stmt);
    return done;
}
} // namespace

void Database::runKeptOrThrow(std::unique_ptr<px::Stmt> &stmt, const char *sql)
{
    // Prepared once for the connection: a press at the finish begins and
    // commits one transaction, and preparing these two each time was a
    // noticeable part of it.
    if (!stmt)
        stmt = std::make_unique<px::Stmt>(m_db, QString::fromLatin1(sql), QString(), true);
    stmt->run();
    stmt->reset();
}

bool Database::beginRead() { return runKept(m_db, m_beginRead, "BEGIN DEFERRED"); }

bool Database::endRead() { return runKept(m_db, m_endRead, "COMMIT"); }

qint64 Database::dataVersion()
{
    if (!m_db)
        return -1;
    if (!m_dataVersion && sqlite3_prepare_v3(m_db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT,
                                             &m_dataVersion, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_dataVersion);
        m_dataVersion = nullptr;
        return -1;
    }
    const qint64 version = sqlite3_step(m_dataVersion) == SQLITE_ROW ? sqlite3_column_int64(m_dataVersion, 0) : -1;
    sqlite3_reset(m_dataVersion);
    return version;
}

qint64 Database::ownWritesTo(const std::string &key) const
{
    const auto found = m_ownWrites.find(key);
    return found == m_ownWrites.end() ? 0 : found->second;
}

void Database::countOwnWrites(const QString &tableName, qint64 rows)
{
    m_ownWrites[OwnWritesKey(tableName)] += rows;
    m_ownWritesNamed += rows;
}

qint64 Database::ownWritesUnnamed() const
{
    // Every row change counts in the engine's total; those the update hook
    // did not see and nobody counted named no table.
    return m_db ? sqlite3_total_changes64(m_db) - m_ownWritesNamed : 0;
}

QStringList px::changeLogStatements(const QString &schema, const QString &tableName, bool server)
{
    return logStatements(schema, tableName, server);
}

ServerLoginRefused::ServerLoginRefused(Reason reason, const QString &detail, const QString &passwordFile)
    : EngineError(EngineCode::DriveNotReady, QString(), detail), m_reason(reason), m_passwordFile(passwordFile)
{
}

QString ServerLoginRefused::passwordFileMode() const
{
    struct stat st = {};
    if (m_passwordFile.isEmpty() || ::stat(QFile::encodeName(m_passwordFile).constData(), &st) != 0)
        return {};
    return QStringLiteral("0%1").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
}

bool px::serverAnswersWithin(int ms)
{
    ServerSettings settings;
    {
        QMutexLocker lock(&serverMutex);
        settings = serverSettings();
    }
    if (!settings.enabled())
        return false;
    const ConnectRequest request(settings, {});
    PGconn *conn = px::libpq().PQconnectStartParams(request.keys.data(), request.values.data(), 0);
    if (!conn)
        return false;
    // Any word of the server is an answer: its reply to the request for TLS
    // or to the login, a refusal (no free session, starting up, a wrong
    // password) included. Only a new session that hears nothing in time
    // says it is silent; a link of long round trips is heard after the
    // first, not after the whole login.
    px::libpq().PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    const QDeadlineTimer deadline(ms);
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    bool answered = false;
    for (;;) {
        if (state == PGRES_POLLING_OK) {
            answered = true;
            break;
        }
        if (state == PGRES_POLLING_FAILED) {
            answered = px::libpq().PQconnectionNeedsPassword(conn)
                       || !px::serverCodeIn(QString::fromUtf8(px::libpq().PQerrorMessage(conn))).isEmpty();
            break;
        }
        const qint64 left = deadline.remainingTime();
        const int fd = px::libpq().PQsocket(conn);
        if (fd < 0 || left <= 0)
            break;
        const bool reading = state == PGRES_POLLING_READING;
        pollfd p{fd, short(reading ? POLLIN : POLLOUT), 0};
        if (::poll(&p, 1, int(left)) <= 0)
            break;
        state = px::libpq().PQconnectPoll(conn);
        // Bytes of the server came and the session goes on: it answers.
        if (reading && (p.revents & POLLIN) && state != PGRES_POLLING_FAILED) {
            answered = true;
            break;
        }
    }
    px::libpq().PQfinish(conn);
    return answered;
}
