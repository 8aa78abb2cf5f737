/*
 * Builds the program's database exceptions and maps SQLite results onto the engine's numbered
 * codes. DatabaseError holds the message and table name and builds its what() text once;
 * EngineError adds the engine code and the engine's detail text. EngineCodeForSqlite checks a few
 * extended codes before the primary code. IsServerSlow recognises a slow-server error by its code
 * and exact detail text, and ServerSessionRefusedText turns a refused session's SQLSTATE into a
 * message.
 */
#include "platform/DbError.h"
#include "platform/ServerAnswer.h"

#include <sqlite3.h>

DatabaseError::DatabaseError(const QString &message, const QString &tableName)
    : m_message(message), m_tableName(tableName)
{
    // what() returns m_what's c_str, so the text is kept for the object's lifetime; with a table
    // name it reads like "Orders: message".
    m_what = (tableName.isEmpty() ? message : tableName + ": " + message).toStdString();
}

EngineError::EngineError(int code, const QString &tableName, const QString &detail)
    : DatabaseError(QString("engine error %1: %2").arg(code).arg(detail), tableName), m_code(code), m_detail(detail)
{
}

int EngineCodeForSqlite(int result)
{
    // Extended codes are matched first, because the low-byte mask below would fold
    // SQLITE_CORRUPT_INDEX into CorruptFile.
    switch (result) {
    case SQLITE_CORRUPT_INDEX: return EngineCode::CorruptIndex;
    case SQLITE_IOERR_NOMEM: return EngineCode::OutOfMemory;
    case SQLITE_CONSTRAINT_NOTNULL:
    // NOT NULL and CHECK violations take the fallback number rather than KeyViolation.
    case SQLITE_CONSTRAINT_CHECK: return 20000 + SQLITE_CONSTRAINT;
    default: break;
    }
    // The low byte of an extended code is its primary result code.
    switch (result & 0xFF) {
    case SQLITE_CORRUPT: return EngineCode::CorruptFile;
    case SQLITE_NOTADB: return EngineCode::CorruptHeader;
    case SQLITE_FULL: return EngineCode::WriteError;
    case SQLITE_CONSTRAINT: return EngineCode::KeyViolation;
    case SQLITE_BUSY: return EngineCode::LockFailed;
    case SQLITE_LOCKED: return EngineCode::LockedByOther;
    case SQLITE_CANTOPEN: return EngineCode::FileNotFound;
    case SQLITE_NOMEM: return EngineCode::OutOfMemory;
    case SQLITE_IOERR: return EngineCode::DriveNotReady;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return EngineCode::LockedByOther2;
    default:
        // Nothing the program has a text for: the fallback text shows the number.
        return 20000 + (result & 0xFF);
    }
}

QString ServerSlowDetail() { return QStringLiteral("Server antwortet langsam"); }

bool IsServerSlow(const std::exception &e)
{
    const auto *engine = dynamic_cast<const EngineError *>(&e);
    // Any other exception type, code or detail text gives false.
    return engine && engine->code() == EngineCode::LockFailed && engine->detail() == ServerSlowDetail();
}

QString ServerSessionRefusedText(const QByteArray &state)
{
    // 53300: too many sessions for the server, the role or the database.
    if (state == "53300")
        return QStringLiteral("Der Server nimmt keine weitere Sitzung an: alle Verbindungen sind belegt. "
                              "max_connections des Servers (oder die Verbindungsgrenze der Rolle bzw. der "
                              "Datenbank) erhöhen, siehe README");
    // 57P03: starting up or shutting down; 57P01: shut down by its administrator.
    if (state == "57P03" || state == "57P01")
        return QStringLiteral("Der Server startet gerade oder wird beendet und nimmt keine Sitzung an – "
                              "wird wieder versucht");
    // Any other state gives an empty text.
    return {};
}
