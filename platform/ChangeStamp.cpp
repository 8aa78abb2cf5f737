#include "platform/ChangeStamp.h"

#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Pg_p.h"

#include <sqlite3.h>

DataChangeStamp ReadChangeStamp(Database &db)
{
    DataChangeStamp stamp;
    if (db.isServer()) {
        // The first transaction id not yet finished on the server: every
        // commit anywhere on it moves it on.
        px::PgStmt s(*db.serverSession(), QStringLiteral("SELECT pg_snapshot_xmax(pg_current_snapshot())::text"), {},
                     false);
        if (s.step())
            stamp.others = QByteArray(s.raw(0)).toLongLong();
        stamp.own = stamp.others;
        return stamp;
    }
    if (db.isMemory() || !db.handle()) {
        // Nothing to ask: every stamp differs, so every read reads.
        static qint64 serial = 0;
        stamp.others = ++serial;
        return stamp;
    }
    // data_version moves with every commit of another connection to the
    // file; the connection's own writes show in its change count.
    stamp.others = db.dataVersion();
    stamp.own = sqlite3_total_changes64(db.handle());
    return stamp;
}
