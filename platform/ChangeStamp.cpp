#include "platform/ChangeStamp.h"

#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Pg_p.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// A server snapshot as its text gives it: "xmin:xmax:id,id,...".
struct Snapshot
{
    quint64 xmax = 0;
    std::vector<quint64> running; // sorted
};

std::optional<Snapshot> parseSnapshot(const QByteArray &text)
{
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 3)
        return std::nullopt;
    Snapshot s;
    bool ok = false;
    s.xmax = parts[1].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    if (!parts[2].isEmpty()) {
        for (const QByteArray &id : parts[2].split(',')) {
            s.running.push_back(id.toULongLong(&ok));
            if (!ok)
                return std::nullopt;
        }
    }
    std::sort(s.running.begin(), s.running.end());
    return s;
}

// Whether between the snapshots `from` and `to` no transaction ended but
// those of `own` (sorted). An id below xmax that is not running has ended;
// every id from xmax on had not.
bool onlyOwnEnded(const QByteArray &fromText, const QByteArray &toText, const std::vector<quint64> &own,
                  int ownUnnamed)
{
    const std::optional<Snapshot> from = parseSnapshot(fromText), to = parseSnapshot(toText);
    if (!from || !to || to->xmax < from->xmax)
        return false;
    const auto in = [](const std::vector<quint64> &ids, quint64 id) {
        return std::binary_search(ids.begin(), ids.end(), id);
    };
    for (quint64 id : from->running)
        if (!in(to->running, id) && !in(own, id))
            return false;
    // The ids from the first xmax up to the second ended unless still
    // running: all of them must be running or own.
    quint64 accounted = 0;
    for (quint64 id : to->running)
        accounted += id >= from->xmax;
    for (quint64 id : own)
        accounted += id >= from->xmax && id < to->xmax && !in(to->running, id);
    // The own ids no lock named (savepoints released), all taken after
    // `from`: as many ended ids of the range are the transaction's own.
    accounted += quint64(ownUnnamed);
    return accounted == to->xmax - from->xmax;
}

} // namespace

DataChangeStamp ReadChangeStamp(Database &db)
{
    DataChangeStamp stamp;
    if (db.isServer()) {
        // The whole snapshot, not its xmax alone: a transaction that got its
        // id before another one and commits after it leaves xmax where the
        // other one put it, but leaves the running ones.
        px::PgStmt s(*db.serverSession(), QStringLiteral("SELECT pg_current_snapshot()::text"), {}, false);
        if (s.step())
            stamp.running = QByteArray(s.raw(0));
        stamp.inTransaction = db.inTransaction();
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

OwnCommit BeforeOwnCommit(Database &db)
{
    OwnCommit own;
    if (!db.isServer()) {
        if (db.handle() && !db.isMemory() && db.inTransaction()) {
            own.rows = sqlite3_total_changes64(db.handle()) - db.changesBeforeTransaction();
            if (sqlite3_txn_state(db.handle(), "main") == SQLITE_TXN_WRITE)
                own.after = ReadChangeStamp(db);
        }
        return own;
    }
    // The transaction's id and those of its open savepoints that wrote: each
    // holds a lock on its id. Locks name the low 32 bits; the full id of the
    // transaction gives the rest. A savepoint released drops the lock on its
    // id: those that wrote are counted by the session.
    own.savepointIds = db.serverSession()->writtenSavepoints();
    px::PgStmt s(*db.serverSession(),
                 QStringLiteral("SELECT pg_current_xact_id_if_assigned()::text, (SELECT string_agg(transactionid::text, "
                                "',') FROM pg_locks WHERE pid = pg_backend_pid() AND locktype = 'transactionid')"),
                 {}, false);
    if (s.step() && !s.isNull(0)) {
        const quint64 top = QByteArray(s.raw(0)).toULongLong();
        QList<QByteArray> ids;
        if (!s.isNull(1))
            ids = QByteArray(s.raw(1)).split(',');
        QByteArray list = QByteArray::number(top);
        for (const QByteArray &id : ids) {
            quint64 full = (top & ~quint64(0xFFFFFFFF)) | id.toULongLong();
            if (full < top)
                full += quint64(1) << 32;
            list += ',' + QByteArray::number(full);
        }
        own.ids = list;
    }
    return own;
}

DataChangeStamp StampAfterOwnCommit(Database &db, const DataChangeStamp &read, const OwnCommit &own)
{
    // Read again outside the transaction, the stamp would take the file's
    // lock once more for nothing.
    const DataChangeStamp now = own.after ? *own.after : ReadChangeStamp(db);
    if (db.isServer()) {
        std::vector<quint64> ids;
        if (!own.ids.isEmpty())
            for (const QByteArray &id : own.ids.split(','))
                ids.push_back(id.toULongLong());
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // Released savepoints' ids count only when the stamp read was taken
        // outside a transaction, before this one began: they all lie above it.
        const int unnamed = read.inTransaction ? 0 : own.savepointIds;
        return onlyOwnEnded(read.running, now.running, ids, unnamed) ? now : read;
    }
    if (db.isMemory() || !db.handle())
        return now;
    // Own commits leave data_version alone. This connection's change count
    // moved by the transaction's rows alone when no other window of the
    // program wrote through it between the look and the transaction.
    const bool onlyOwn = now.others == read.others && own.rows >= 0 && read.own >= 0 && now.own - read.own == own.rows;
    return onlyOwn ? now : read;
}

bool SeenStamp::Changed(Database &db)
{
    m_look = ReadChangeStamp(db);
    return !m_kept || !(*m_kept == m_look);
}

void SeenStamp::Keep() { m_kept = m_look; }

void SeenStamp::KeepAfterOwnCommit(Database &db, const OwnCommit &own)
{
    if (m_kept)
        m_kept = StampAfterOwnCommit(db, *m_kept, own);
}

void SeenStamp::Forget() { m_kept.reset(); }
