// A server that goes away and comes back: each test stops and starts a
// server of its own (the run's one is shared with other tests).
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/PgApi_p.h"
#include "platform/ServerStatus.h"
#include "platform/Table.h"
#include "testing/TestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QString Folder = QStringLiteral("PXWK0001");

TableDef peopleDef()
{
    TableDef def;
    def.name = "People";
    def.integer("IdNr").str("Name", 30);
    def.primary({"IdNr"});
    def.index("Name", {"Name"}, true);
    return def;
}

void add(Table &t, int id, const QString &name)
{
    t.append();
    t.setValue("IdNr", id);
    t.setValue("Name", name);
    t.post();
}

QList<int> ids(Table &t)
{
    t.refresh();
    QList<int> out;
    for (t.first(); !t.eof(); t.next())
        out << t.fieldByName("IdNr").asInteger();
    return out;
}

int codeOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const EngineError &e) {
        return e.code();
    } catch (const DatabaseError &) {
        return -1;
    }
    return 0;
}

// A server of its own with a competition of three people, its table open.
class ServerGoesAway : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        if (!server.ready(&why))
            GTEST_SKIP() << why.toStdString();
        server.use();
        Database::open(Folder, true).createTable(peopleDef(), 0);
        people = std::make_unique<Table>(Folder, "People");
        people->open();
        for (int id = 1; id <= 3; ++id)
            add(*people, id, QString("Läufer %1").arg(id));
    }
    void TearDown() override
    {
        people.reset();
        Database::closeAll(Folder);
    }
    OwnTestServer server;
    std::unique_ptr<Table> people;
};

struct Outage
{
    const char *name;
    bool immediate;        // stopped without telling the sessions
    bool readWhileAway;    // a read runs into the stopped server
};

class ServerOutage : public ServerGoesAway, public ::testing::WithParamInterface<Outage>
{
};

TEST_P(ServerOutage, ReadsGoOnOnceItIsBackAndTheStateIsTold)
{
    const Outage o = GetParam();
    QSignalSpy told(&ServerStatus::instance(), &ServerStatus::reachableChanged);
    ASSERT_TRUE(server.halt(o.immediate));
    if (o.readWhileAway) {
        EXPECT_EQ(codeOf([&] { people->refresh(); }), EngineCode::DriveNotReady);
        EXPECT_FALSE(ServerStatus::instance().reachable());
        ASSERT_GE(told.count(), 1);
        EXPECT_FALSE(told.at(0).at(0).toBool());
    }
    ASSERT_TRUE(server.resume());
    // The open table, a table opened anew and a look-up by key all read again.
    EXPECT_EQ(ids(*people), (QList<int>{1, 2, 3}));
    Table again(Folder, "People");
    ASSERT_NO_THROW(again.open());
    EXPECT_TRUE(again.locate("IdNr", 2));
    EXPECT_EQ(again.fieldByName("Name").asString(), QString("Läufer 2"));
    // And writes: the next transaction runs on the new session.
    ASSERT_NO_THROW(add(*people, 4, "Neu"));
    EXPECT_EQ(ids(again), (QList<int>{1, 2, 3, 4}));
    EXPECT_TRUE(ServerStatus::instance().reachable());
    if (o.readWhileAway) {
        EXPECT_TRUE(told.last().at(0).toBool());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerOutage,
                         ::testing::Values(Outage{"FastIdle", false, false}, Outage{"ImmediateIdle", true, false},
                                           Outage{"FastRead", false, true}, Outage{"ImmediateRead", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// What the transaction does after its session was lost under it.
enum class AfterLoss { Post, Commit };

class TransactionOutage : public ServerGoesAway, public ::testing::WithParamInterface<AfterLoss>
{
};

TEST_P(TransactionOutage, FailsAsAWholeAndTheNextOneReconnects)
{
    {
        Transaction tx(*people);
        add(*people, 10, "In der Transaktion");
        ASSERT_TRUE(server.halt());
        ASSERT_TRUE(server.resume());
        // Nothing of it goes on outside it on a new session.
        if (GetParam() == AfterLoss::Post)
            EXPECT_NE(codeOf([&] { add(*people, 11, "Danach"); }), 0);
        else
            EXPECT_NE(codeOf([&] { tx.commit(); }), 0);
        if (people->state() != TableState::Browse)
            people->cancel();
    }
    {
        Transaction tx(*people);
        add(*people, 12, "Nächste");
        tx.commit();
    }
    Table fresh(Folder, "People");
    fresh.open();
    EXPECT_EQ(ids(fresh), (QList<int>{1, 2, 3, 12}));
}

INSTANTIATE_TEST_SUITE_P(Engines, TransactionOutage, ::testing::Values(AfterLoss::Post, AfterLoss::Commit),
                         [](const auto &info) { return info.param == AfterLoss::Post ? "Post" : "Commit"; });

// Whether another session could take the table's open lock for itself.
bool othersCanTakeTheTable(const OwnTestServer &server, qint32 key)
{
    const px::PqApi &pq = px::libpq();
    const QByteArray host = server.address().section(':', 0, 0).toUtf8(),
                     port = server.address().section(':', 1).toUtf8();
    const char *keys[] = {"host", "port", "user", "dbname", nullptr};
    const char *values[] = {host.constData(), port.constData(), "pendrix", "pendrix", nullptr};
    PGconn *other = pq.PQconnectdbParams(keys, values, 0);
    EXPECT_EQ(pq.PQstatus(other), CONNECTION_OK);
    const QByteArray sql = QString("SELECT pg_try_advisory_lock(%1, %2)::int").arg(key).arg(Database::OpenLock).toUtf8();
    PGresult *r = pq.PQexec(other, sql.constData());
    const bool taken = pq.PQresultStatus(r) == PGRES_TUPLES_OK && QByteArray(pq.PQgetvalue(r, 0, 0)) == "1";
    pq.PQclear(r);
    pq.PQfinish(other);
    return taken;
}

TEST_F(ServerGoesAway, TheTablesOpenKeepTheirLocksOnTheNewSession)
{
    people.reset();
    Table mine(Folder, "People");
    mine.setExclusive(true);
    mine.open();
    const qint32 key = Database::open(Folder).serverLockKey("People");
    ASSERT_FALSE(othersCanTakeTheTable(server, key));
    ASSERT_TRUE(server.halt());
    ASSERT_TRUE(server.resume());
    EXPECT_EQ(ids(mine), (QList<int>{1, 2, 3}));
    EXPECT_FALSE(othersCanTakeTheTable(server, key));
    mine.close();
    EXPECT_TRUE(othersCanTakeTheTable(server, key));
}

TEST_F(ServerGoesAway, TheProgramHearsTheServerIsBackWithoutAnyWork)
{
    ASSERT_TRUE(server.halt());
    EXPECT_EQ(codeOf([&] { people->refresh(); }), EngineCode::DriveNotReady);
    ASSERT_FALSE(ServerStatus::instance().reachable());
    ASSERT_TRUE(server.resume());
    QSignalSpy told(&ServerStatus::instance(), &ServerStatus::reachableChanged);
    const QDeadlineTimer deadline(60000);
    while (told.isEmpty() && !deadline.hasExpired())
        told.wait(200);
    ASSERT_EQ(told.count(), 1);
    EXPECT_TRUE(told.at(0).at(0).toBool());
    EXPECT_TRUE(ServerStatus::instance().reachable());
}

} // namespace
