#pragma once

#include <QString>

#include <exception>
#include <string>

// Error codes of the file-based database engine whose texts the program shows
// (ShowDBISAMError). SQLite's result codes are mapped onto them, so a window
// reacts to "record changed by another user" the same way on every engine.
namespace EngineCode {
constexpr int RecordChanged = 8708;       // changed or deleted by another user since read
constexpr int CorruptHeader = 8961;
constexpr int CorruptFile = 8962;
constexpr int CorruptIndex = 8965;
constexpr int WriteError = 9218;          // disk full
constexpr int KeyViolation = 9729;
constexpr int NeedExclusive = 10031;      // table open elsewhere, exclusive open refused
constexpr int NeedExclusive2 = 10253;
constexpr int LockedByOther = 10241;      // table lock held by another component or process
constexpr int LockFailed = 10258;         // engine busy, lock could not be had in time
constexpr int FileNotFound = 11010;       // database file or table missing
constexpr int LockedByOther2 = 11013;
constexpr int OutOfMemory = 11016;
constexpr int DriveNotReady = 11023;      // I/O error
constexpr int OldVersion = 12035;         // table of an older layout
// Not an engine's number: a COMMIT (or a write outside a transaction) that
// went out to the server and whose answer was given up or lost. It may be
// stored or not: looked up before it is written again, never said "not stored".
constexpr int NotKnown = 20900;
} // namespace EngineCode

// A database failure that is not one of the engine's numbered errors:
// misuse of a table component (wrong state, unknown field) and the like.
class DatabaseError : public std::exception
{
public:
    DatabaseError(const QString &message, const QString &tableName = {});
    const char *what() const noexcept override { return m_what.c_str(); }
    const QString &message() const { return m_message; }
    const QString &tableName() const { return m_tableName; }

private:
    QString m_message;
    QString m_tableName;
    std::string m_what;
};

// A numbered engine error: the code (EngineCode), the table it concerns and
// the engine's own detail text.
class EngineError : public DatabaseError
{
public:
    EngineError(int code, const QString &tableName, const QString &detail);
    int code() const { return m_code; }
    const QString &detail() const { return m_detail; }

private:
    int m_code;
    QString m_detail;
};

// Maps an SQLite result code (extended codes allowed) to the engine code.
int EngineCodeForSqlite(int sqliteResult);
