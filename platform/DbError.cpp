#include "platform/DbError.h"

#include <sqlite3.h>

DatabaseError::DatabaseError(const QString &message, const QString &tableName)
    : m_message(message), m_tableName(tableName)
{
    m_what = (tableName.isEmpty() ? message : tableName + ": " + message).toStdString();
}

EngineError::EngineError(int code, const QString &tableName, const QString &detail)
    : DatabaseError(QString("engine error %1: %2").arg(code).arg(detail), tableName), m_code(code), m_detail(detail)
{
}

int EngineCodeForSqlite(int result)
{
    switch (result) {
    case SQLITE_CORRUPT_INDEX: return EngineCode::CorruptIndex;
    case SQLITE_IOERR_NOMEM: return EngineCode::OutOfMemory;
    case SQLITE_CONSTRAINT_NOTNULL:
    case SQLITE_CONSTRAINT_CHECK: return 20000 + SQLITE_CONSTRAINT;
    default: break;
    }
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
