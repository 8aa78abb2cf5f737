#pragma once

#include "platform/DbError.h"
#include "platform/TableSchema.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
class Table;
namespace px {
class PgSession;
class Stmt;
}

// The database server of client/server mode. While one is set, a database
// name without a slash ("DB", "Archive", "PXWK0001") names a database on
// that server; folder paths still name local SQLite files.
struct ServerSettings
{
    QString host;               // empty: no server
    int port = 5432;
    QString user;
    QString password;
    QString database = QStringLiteral("pendrix");   // the server's database holding every name as a schema
    int connectTimeoutSeconds = 5;

    bool enabled() const { return !host.isEmpty(); }
    // "host[:port]" as the program settings hold it.
    static ServerSettings fromServerName(const QString &serverName, const QString &user, const QString &password);
};

// The server answered and refused the login: the user, the password or the
// database is not one it admits. Nothing a wait mends, so it is not tried
// again on its own (ServerStatus); the engine code is that of a server that
// cannot be reached, for whoever does not ask further.
class ServerLoginRefused : public EngineError
{
public:
    enum Reason {
        WrongPassword,       // the server refused the password sent
        NoPassword,          // the server asks for one and none was found
        PasswordFileIgnored, // ... because the password file may be read by others (not mode 0600)
        NotAdmitted,         // no line of the server's access file admits this user here, or the user is unknown
        NoDatabase,          // the server has no database of that name
    };
    ServerLoginRefused(Reason reason, const QString &detail, const QString &passwordFile = {});
    Reason reason() const { return m_reason; }
    // The password file libpq reads (~/.pgpass or PGPASSFILE).
    const QString &passwordFile() const { return m_passwordFile; }
    // Its permission bits, as "0644"; empty when there is none.
    QString passwordFileMode() const;

private:
    Reason m_reason;
    QString m_passwordFile;
};

// Sort orders (locales) a table can be created with; the id is the program
// setting DBLanguageId. Every connection knows all of them.
struct DatabaseLocale
{
    int id;
    QString name;
};
const QList<DatabaseLocale> &DatabaseLocales();
bool IsDatabaseLocaleAvailable(int localeId);

// The engine version written into every table; tables of another major
// version are refused with EngineCode::OldVersion.
QString EngineVersion();

// One database folder ("DB", "Archive", a competition folder) as one SQLite
// file in it, reached through one connection per folder per thread. The
// connection is opened on first use and lives as long as the thread; every
// table component of the folder on this thread shares it, so one Transaction
// spans all of them.
//
// Pragmas: rollback journal (never WAL: the folder can lie on a network
// share), synchronous=EXTRA (the folder synced after the journal's removal:
// a reported commit survives a power cut), a busy timeout; the German sort
// orders are registered on every connection.
class WriteTurn;

class Database
{
public:
    // The file inside each folder.
    static QString fileName();   // "Pendrix.db"

    // The server of client/server mode (an empty one: none). Other threads
    // (the settings look, the server probe) open sessions while the windows'
    // thread sets it anew: each reader gets a copy taken under its lock.
    static void setServer(const ServerSettings &settings);
    static ServerSettings server();
    static bool isServerName(const QString &name);
    // Opens and closes one session to the server: throws the engine error
    // (DriveNotReady when it cannot be reached within the connect timeout).
    static void probeServer();
    // Removes a database of the server with everything in it.
    static void dropServerDatabase(const QString &name);

    // The connection of this thread to `folder`. Throws EngineError
    // FileNotFound when the folder holds no database file, unless create is set
    // (the folder must exist then).
    static Database &open(const QString &folder, bool create = false);
    static bool exists(const QString &folder);
    // As exists, but nothing when the server did not answer (a database on
    // the server): whether it is there is not known then.
    static std::optional<bool> existsAsAnswered(const QString &folder);
    // Closes this thread's connection to the folder (tables on it must be closed).
    static void release(const QString &folder);
    // Ends this thread's sessions to the server that nothing uses: no table
    // of this program open on them, no transaction, none asked for (open)
    // or left by its last table within idleMs. Those to the databases named
    // in `keep` stay. Only where nothing of this thread holds a reference
    // to a Database (the thread's event loop itself, outside any nested
    // one). Returns the names of those ended. One of them opened again
    // waits for the server no longer than a statement of the session kept
    // would have waited for a silent one.
    static QStringList releaseIdle(const QStringList &keep, int idleMs);
    // Closes every table of this thread open on the folder (pending edits are
    // cancelled), then the connection: nothing of this program still holds the
    // folder's file, so it can be replaced or deleted.
    static void closeAll(const QString &folder);

    const QString &folder() const { return m_folder; }
    QString filePath() const;
    bool isMemory() const { return m_memory; }
    sqlite3 *handle() const { return m_db; }
    bool isServer() const { return m_pg != nullptr; }
    pg_conn *serverHandle() const { return m_pg; }
    // The session behind the handle, opened anew when it was lost (internal
    // to the table layer).
    px::PgSession *serverSession() const { return m_session.get(); }
    // The database's name in statements ("main", or the server schema quoted).
    QString schemaRef() const;
    // Advisory lock keys of the server session for a table of this database.
    // The second half of a key names what is locked: the table open (shared
    // or exclusive), the table lock, the drawing of new keys.
    enum ServerLockKind { OpenLock = 1, TableLock = 2, KeyDrawingLock = 3 };
    qint32 serverLockKey(const QString &tableName) const;

    // Tables (the program's, without the engine's bookkeeping tables).
    QStringList tableNames() const;
    bool hasTable(const QString &name) const;
    // The definition as stored (fields with types, sizes, required flags,
    // indexes, versions). Throws FileNotFound when the table is missing.
    TableDef tableDef(const QString &name) const;
    int tableLocale(const QString &name) const;         // -1 when unknown
    QString tableEngineVersion(const QString &name) const;
    // The three above in one read, as opening a table needs them. The stored
    // definition is parsed once per connection while its text stays the same.
    struct TableMeta
    {
        TableDef def;
        int locale = -1;
        QString engineVersion;
    };
    TableMeta tableMeta(const QString &name) const;

    // Creates the table from its definition with the given sort order; an
    // existing table of that name is replaced.
    void createTable(const TableDef &def, int localeId);
    void dropTable(const QString &name);
    // Copies definition and records into `target` (may be this database) under
    // `newName`, replacing a table of that name there. One transaction.
    void copyTable(const QString &name, Database &target, const QString &newName);
    // Rebuilds the table's indexes with another sort order.
    void changeLocale(const QString &name, int localeId);
    // Writes a consistent copy of the whole database into `targetFolder` (the
    // file named fileName() there, replaced when present) with the engine's
    // online back-up: other connections may go on writing meanwhile, the copy
    // is the state of one moment. A failed copy leaves no file behind.
    void backupTo(const QString &targetFolder);
    // Makes this database the one backed up in `backupFolder` (the file
    // backupTo writes, from either engine): every table replaced by the
    // back-up's with its records, identities and change counts, tables the
    // back-up does not hold dropped. One transaction: all or nothing. Tables
    // of this program open on the database must be closed first.
    // `files`: on a server, the stored files (below) replaced by these in
    // the same transaction, the change counter moved on.
    void restoreFrom(const QString &backupFolder, const QHash<QString, QByteArray> &files = {});

    // Files kept beside the tables of a server database: what a competition
    // folder holds beside its database file on a file engine (its settings),
    // so that every workstation reads them from the server. One change
    // counter for all files of the database. Nothing on a file engine.
    struct StoredFiles
    {
        QHash<QString, QByteArray> files;   // by name
        qint64 version = 0;                 // 0: none stored yet
    };
    // All of them and the counter, read in one statement.
    StoredFiles storedFiles() const;
    // The counter alone (one small statement; 0 when none are stored).
    qint64 storedFilesVersion() const;
    // Stores the files (the others stay) in one transaction when the counter
    // is still `expected`, and moves it on by one (`version`: the new one).
    // False, and nothing written, when another stored files since.
    bool storeFiles(const QHash<QString, QByteArray> &files, qint64 expected, qint64 *version = nullptr);
    // The stored file of that name of every database of the server that
    // keeps one, by database name. Empty without a server.
    static QHash<QString, QByteArray> serverStoredFile(const QString &fileName);
    // Whether the file wants a check of every page before it is used: the
    // program that last had it open ended without closing it (its mark of use
    // is still there and nobody holds it, or the engine's journal of a write
    // that did not end was left behind), or it was written whole from
    // elsewhere (requestFullCheck) and not checked since. Opening never reads
    // the whole file otherwise. Always false on a server: it keeps its files
    // whole itself.
    bool wantsFullCheck() const { return m_wantsCheck; }
    // The full check found the file whole, or it was mended: none is wanted
    // until the next reason.
    void fullCheckDone();
    // The database file in `folder` was written whole from elsewhere (a
    // restore, a copy): the next program to open it checks it fully first.
    static void requestFullCheck(const QString &folder);

    // Integrity check of the whole file; false and the engine's text when
    // damaged. The quick form reads every page but does not compare each
    // index with its table.
    bool checkIntegrity(QString *detail = nullptr, bool quick = false);
    // Integrity check of one table and its indexes.
    bool checkTableIntegrity(const QString &name, QString *detail = nullptr);
    // What a repair of the whole file found and did.
    struct RepairReport
    {
        bool damaged = false;     // the check found damage
        bool repaired = false;    // the file checks clean afterwards
        QStringList lostRows;     // tables of which some records could not be read
        QStringList catalogue;    // tables whose stored definition was written anew (or dropped with its table)
        QString detail;           // the engine's findings before the repair
    };
    // Checks the file and mends what it finds: first the indexes are built
    // anew from their tables; when that is not enough (or cannot be done),
    // every table is copied record by record into a fresh file, indexes
    // built there, and the fresh file written over this one page by page
    // under the write lock, so other connections stay valid. Records that
    // cannot be read any more are left out and named in the report. The
    // stored definitions of the tables are checked against the tables too: a
    // definition that was lost or does not fit is written anew, from `known`
    // (the program's own definitions) when a table there has those columns,
    // else read back from the columns. A copy that would not be sound is
    // never written over the file: the damaged file then stays as it was and
    // the report says not repaired. Nothing of it throws.
    RepairReport repair(const QList<TableDef> &known = {});
    // Rebuilds every index of the table (the repair of a damaged index).
    void rebuildIndexes(const QString &name);
    // Writes the table anew from the records that can still be read, with
    // fresh indexes (the repair of a damaged table). One transaction.
    void rebuildTable(const QString &name);
    // Adds or removes a named index of a table (the table must not be open elsewhere).
    void addIndex(const QString &name, const IndexDef &index);
    void deleteIndex(const QString &name, const QString &indexName);

    bool inTransaction() const { return m_depth > 0; }
    // Counts the outermost transactions begun on this connection: the number
    // of the one running, 0 outside any.
    quint64 transactionSerial() const { return m_depth > 0 ? m_txSerial : 0; }
    // On a file: this connection's count of rows written
    // (sqlite3_total_changes64) as the outermost transaction running began.
    qint64 changesBeforeTransaction() const { return m_changesBeforeTx; }
    // Throws DatabaseError when the engine has taken back the open transaction
    // by itself (disk full, I/O error, no memory): a write now would be stored
    // on its own, outside the transaction the caller still believes open.
    void requireLiveTransaction(const QString &tableName = {}) const;

    // Runs one statement without result rows; for the layer's own use.
    void exec(const QString &sql, const QString &tableName = {});

    // On a file: rows this connection wrote to the table since it was opened
    // (those of transactions taken back too), and the rows it changed in a
    // way that names no table (a table emptied at once by a bare statement).
    // A table's reader compares both with what they were when it read:
    // equal, this connection did not change it since. The rows of a statement
    // that failed half way count as written to their table and take as many
    // off the unnamed ones; a table emptied through Table counts its rows as
    // written to it, so the unnamed ones never grow back to a value seen.
    qint64 ownWritesTo(const QString &tableName) const { return ownWritesTo(OwnWritesKey(tableName)); }
    // The same by the table's key (OwnWritesKey), for a caller that asks often.
    qint64 ownWritesTo(const std::string &key) const;
    static std::string OwnWritesKey(const QString &tableName) { return tableName.toLower().toStdString(); }
    qint64 ownWritesUnnamed() const;
    // On a file: the engine's data version, which moves with every commit
    // of another connection to it; -1 when it cannot be read. Asked by a
    // statement kept prepared (it is asked around every store).
    qint64 dataVersion();
    // On a file: a read transaction begun and ended by statements kept
    // prepared (a live list opens one at each pass); false when the engine
    // refused, and the caller asks again by a statement that says why.
    bool beginRead();
    bool endRead();

    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    ~Database();

    // The tables of this program open on this connection under that name
    // (whoever keeps one open keeps an exclusive open out).
    QList<const Table *> OpenTablesNamed(const QString &tableName) const;

private:
    friend class Transaction;
    friend class Table;
    Database(const QString &folder, bool memory);
    void connect(bool create);
    void connectServer(bool create, bool again = false);
    void markUse();
    void unmarkUse();
    void backupServerTo(const QString &targetFolder);
    void attach(Table *table);
    void detach(Table *table);
    void afterRollback(Table *except = nullptr);
    // A new server session: the open and table locks of the tables open on
    // this connection taken again (they ended with the old session).
    void retakeServerLocks();
    // Rows this connection wrote to the table in a way the engine reports
    // by their number only (a table emptied in one go).
    void countOwnWrites(const QString &tableName, qint64 rows);
    // Runs a statement without rows on the file, prepared at its first run
    // and kept; throws as any statement does.
    void runKeptOrThrow(std::unique_ptr<px::Stmt> &stmt, const char *sql);

    QString m_folder;
    QString m_connectionName;
    bool m_memory = false;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_dataVersion = nullptr; // PRAGMA data_version, prepared once
    sqlite3_stmt *m_beginRead = nullptr, *m_endRead = nullptr; // BEGIN DEFERRED, COMMIT
    std::unique_ptr<px::Stmt> m_beginWrite, m_commit; // BEGIN IMMEDIATE, COMMIT of a Transaction, prepared once
    pg_conn *m_pg = nullptr;
    std::unique_ptr<px::PgSession> m_session;
    QString m_schema;           // on the server: the database name
    int m_depth = 0;            // nesting of Transaction objects
    int m_savepoint = 0;
    quint64 m_txSerial = 0;
    qint64 m_changesBeforeTx = 0;
    QList<Table *> m_tables;    // open tables on this connection
    std::unique_ptr<WriteTurn> m_turn; // fair turns at the write lock between workstations
    int m_useMark = -1;         // the mark of use beside the file, held shared while connected
    bool m_wantsCheck = false;
    qint64 m_lastUse = 0;       // steady clock, ms: last open() of it, or its last table closed
    mutable QHash<QString, std::pair<QString, TableDef>> m_parsedDefs;   // by name: stored text, definition
    std::unordered_map<std::string, qint64> m_ownWrites;   // by table name in lower case
    qint64 m_ownWritesNamed = 0;
};

// All writes between construction and commit() go into one transaction over
// every table of the folder: all or nothing. On a file the outermost one takes
// the write lock at once (BEGIN IMMEDIATE), so a read-modify-write cannot
// interleave with another workstation. On a server workstations write at the
// same time: each row is locked as it is written and a post over a change not
// seen fails (8708); a table lock and the drawing of a new key
// (Table::lockKeyDrawing) keep the others out where that is wanted. Nested
// ones become savepoints. Destroyed without commit(), it rolls back and the
// open tables of the folder are refreshed.
class Transaction
{
public:
    explicit Transaction(Database &db);
    explicit Transaction(const QString &folder);
    explicit Transaction(Table &table);   // the table's database (must be open)
    ~Transaction();
    void commit();

    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    friend class Table;
    // A table's own post or delete: its records were not touched when the write
    // failed, so its cursor stays where it is; the other tables are refreshed.
    Transaction(Database &db, Table *writer);
    void begin();
    Database &m_db;
    Table *m_writer = nullptr;
    int m_savepoint = 0;   // 0: outermost
    bool m_done = false;
};
