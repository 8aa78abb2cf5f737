// A server that goes away and comes back: each test stops and starts a
// server of its own (the run's one is shared with other tests).
#include "platform/ChangeStamp.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/KeyDrawing.h"
#include "platform/LockWait.h"
#include "platform/PgApi_p.h"
#include "platform/ReadTransaction.h"
#include "platform/Pg_p.h"
#include "platform/ServerAnswer.h"
#include "platform/ServerLook.h"
#include "platform/ServerStatus.h"
#include "platform/Table.h"
#include "testing/CommitCutProxy.h"
#include "testing/SilentServerProxy.h"
#include "testing/ServerSessions.h"
#include "testing/TestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

const QString Folder = QStringLiteral("PXWK0001");

TableDef peopleDef()
{
    TableDef def;
    def.name = "People";
    def.integer("IdNr").str("Name", 30);
    def.primary({"IdNr"});
    def.index("Name", {"Name"}, true);
    // A view in this order is caught up statement by statement inside a read
    // transaction (an ascending one in a single statement).
    def.index("NameDown", {"Name"});
    def.indexes.last().descending = true;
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

// A relay between the program and a server that cuts one session at a chosen
// moment: once the server has answered the statement whose text begins with
// the head asked for, both ends are closed. It answers the request for TLS
// itself with a no, so that it reads the statements; sessions opened through
// it later are relayed whole.
class CuttingRelay
{
public:
    explicit CuttingRelay(const QString &serverAddress)
    {
        m_target.sin_family = AF_INET;
        m_target.sin_port = htons(quint16(serverAddress.section(':', 1).toUShort()));
        inet_pton(AF_INET, serverAddress.section(':', 0, 0).toLatin1().constData(), &m_target.sin_addr);
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in here{};
        here.sin_family = AF_INET;
        here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof here;
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&here), size) != 0 || listen(m_listener, 16) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr *>(&here), &size) != 0)
            return;
        m_port = ntohs(here.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~CuttingRelay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (Pair &p : m_pairs)
            closePair(p);
        close(m_listener);
    }
    CuttingRelay(const CuttingRelay &) = delete;
    CuttingRelay &operator=(const CuttingRelay &) = delete;

    bool ready() const { return m_port != 0; }
    QString address() const { return QString("127.0.0.1:%1").arg(m_port); }
    // The next statement that begins with `head` ends its session once answered.
    void cutAfter(const QByteArray &head)
    {
        std::lock_guard lock(m_mutex);
        // In the wire's text of a statement the head follows the end of its name.
        m_head = QByteArray(1, '\0') + head;
    }
    int cuts() const { return m_cuts; }

private:
    struct Pair
    {
        int client = -1, server = -1;
        QByteArray fromServer;   // the start of a message not yet whole
        QByteArray clientTail;   // the end of what the program sent last
        bool watched = false;    // the statement to cut after was sent
        bool answered = false;   // and the server has finished it
    };

    static bool readExactly(int fd, char *out, int size)
    {
        for (int got = 0; got < size;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0)
                return false;
            const ssize_t n = read(fd, out + got, size_t(size - got));
            if (n <= 0)
                return false;
            got += int(n);
        }
        return true;
    }
    static bool writeAll(int fd, const char *data, qsizetype size)
    {
        while (size > 0) {
            const ssize_t n = send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }
    static quint32 bigEndian(const char *p)
    {
        const auto *u = reinterpret_cast<const unsigned char *>(p);
        return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
    }
    static void closePair(Pair &p)
    {
        if (p.client >= 0)
            close(p.client);
        if (p.server >= 0)
            close(p.server);
        p.client = p.server = -1;
    }

    // The requests for an encrypted session are refused here; the start of
    // the session goes on to the server.
    void accept()
    {
        Pair p;
        p.client = ::accept(m_listener, nullptr, nullptr);
        for (;;) {
            char head[8];
            if (!readExactly(p.client, head, 8))
                break;
            const quint32 length = bigEndian(head), code = bigEndian(head + 4);
            if (length == 8 && (code == 80877103 || code == 80877104)) {
                if (!writeAll(p.client, "N", 1))
                    break;
                continue;
            }
            QByteArray start(head, 8);
            start.resize(qsizetype(length));
            p.server = socket(AF_INET, SOCK_STREAM, 0);
            if (length < 8 || !readExactly(p.client, start.data() + 8, int(length) - 8)
                || connect(p.server, reinterpret_cast<const sockaddr *>(&m_target), sizeof m_target) != 0
                || !writeAll(p.server, start.constData(), start.size()))
                break;
            m_pairs.push_back(p);
            return;
        }
        closePair(p);
    }

    bool fromClient(Pair &p)
    {
        char buffer[65536];
        const ssize_t n = read(p.client, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        {
            std::lock_guard lock(m_mutex);
            const QByteArray seen = p.clientTail + QByteArray(buffer, qsizetype(n));
            if (!m_head.isEmpty() && seen.contains(m_head)) {
                p.watched = true;
                m_head.clear();
            }
            p.clientTail = seen.right(256);
        }
        return writeAll(p.server, buffer, n);
    }

    // Whole messages of the server go on one by one, so that the session can
    // end right after the one that says the statement is done.
    bool fromServer(Pair &p)
    {
        char buffer[65536];
        const ssize_t n = read(p.server, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        p.fromServer.append(buffer, qsizetype(n));
        while (p.fromServer.size() >= 5) {
            const qsizetype size = 1 + qsizetype(bigEndian(p.fromServer.constData() + 1));
            if (p.fromServer.size() < size)
                break;
            const char type = p.fromServer.at(0);
            if (!writeAll(p.client, p.fromServer.constData(), size))
                return false;
            p.fromServer.remove(0, size);
            if (!p.watched)
                continue;
            if (type == 'C' || type == 'E')
                p.answered = true;
            else if (type == 'Z' && p.answered) {
                ++m_cuts;
                return false;
            }
        }
        return true;
    }

    void run()
    {
        while (!m_stop) {
            std::vector<pollfd> polled{{m_listener, POLLIN, 0}};
            for (const Pair &p : m_pairs)
                polled.insert(polled.end(), {{p.client, POLLIN, 0}, {p.server, POLLIN, 0}});
            if (poll(polled.data(), nfds_t(polled.size()), 50) <= 0)
                continue;
            size_t i = 1;
            for (auto it = m_pairs.begin(); it != m_pairs.end(); i += 2) {
                const bool open = (!polled[i].revents || fromClient(*it))
                                  && (!polled[i + 1].revents || fromServer(*it));
                if (open) {
                    ++it;
                    continue;
                }
                closePair(*it);
                it = m_pairs.erase(it);
            }
            if (polled[0].revents)
                accept();
        }
    }

    sockaddr_in m_target{};
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_cuts{0};
    std::mutex m_mutex;
    QByteArray m_head;
    std::list<Pair> m_pairs;   // only the relay's thread touches them while it runs
};

// Runs a statement on a session of its own, as another workstation would.
void runElsewhere(const OwnTestServer &server, const QString &sql)
{
    const px::PqApi &pq = px::libpq();
    PGconn *other = OpenServerSession(server.address());
    ASSERT_EQ(pq.PQstatus(other), CONNECTION_OK);
    PGresult *r = pq.PQexec(other, sql.toUtf8().constData());
    EXPECT_EQ(pq.PQresultStatus(r), PGRES_COMMAND_OK) << pq.PQresultErrorMessage(r);
    pq.PQclear(r);
    pq.PQfinish(other);
}

// The one value a query answers on a session of its own; empty when none.
QByteArray askElsewhere(const OwnTestServer &server, const QString &sql)
{
    const px::PqApi &pq = px::libpq();
    PGconn *other = OpenServerSession(server.address());
    EXPECT_EQ(pq.PQstatus(other), CONNECTION_OK);
    PGresult *r = pq.PQexec(other, sql.toUtf8().constData());
    EXPECT_EQ(pq.PQresultStatus(r), PGRES_TUPLES_OK) << pq.PQresultErrorMessage(r);
    QByteArray value;
    if (pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) > 0)
        value = pq.PQgetvalue(r, 0, 0);
    pq.PQclear(r);
    pq.PQfinish(other);
    return value;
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
    // Not stopped: the session is cut once the server has answered the
    // statement beginning so, while a list catches up with another
    // workstation's change.
    const char *cutAfter = nullptr;
};

// The program's sessions go to address (a relay or proxy in front of the
// server) from now on, with the connect timeout where given: the people
// table closed and opened again there.
void reopenPeopleAt(std::unique_ptr<Table> &people, const QString &address,
                    std::optional<int> connectTimeoutSeconds = {})
{
    people.reset();
    Database::closeAll(Folder);
    ServerSettings s = ServerSettings::fromServerName(address, QStringLiteral("pendrix"), QString());
    s.database = QStringLiteral("pendrix");
    if (connectTimeoutSeconds)
        s.connectTimeoutSeconds = *connectTimeoutSeconds;
    Database::setServer(s);
    people = std::make_unique<Table>(Folder, "People");
    people->open();
}

class ServerOutage : public ServerGoesAway, public ::testing::WithParamInterface<Outage>
{
protected:
    std::unique_ptr<CuttingRelay> relay;   // outlives the tables, which close through it
};

TEST_P(ServerOutage, ReadsGoOnOnceItIsBackAndTheStateIsTold)
{
    const Outage o = GetParam();
    QSignalSpy told(&ServerStatus::instance(), &ServerStatus::reachableChanged);
    if (o.cutAfter) {
        // The program reaches the server through the relay.
        relay = std::make_unique<CuttingRelay>(server.address());
        ASSERT_TRUE(relay->ready());
        reopenPeopleAt(people, relay->address());
        Table list(Folder, "People");
        list.setIndexName("NameDown");
        list.open();
        runElsewhere(server, "UPDATE " + Database::open(Folder).schemaRef()
                                 + ".\"People\" SET \"Name\" = \"Name\" WHERE \"IdNr\" = 2");
        relay->cutAfter(o.cutAfter);
        codeOf([&] { list.refresh(); });
        ASSERT_EQ(relay->cuts(), 1);
        EXPECT_EQ(codeOf([&] { list.refresh(); }), 0);
        EXPECT_EQ(ids(list), (QList<int>{3, 2, 1}));
    } else {
        ASSERT_TRUE(server.halt(o.immediate));
        if (o.readWhileAway) {
            EXPECT_EQ(codeOf([&] { people->refresh(); }), EngineCode::DriveNotReady);
            EXPECT_FALSE(ServerStatus::instance().reachable());
            ASSERT_GE(told.count(), 1);
            EXPECT_FALSE(told.at(0).at(0).toBool());
        }
        ASSERT_TRUE(server.resume());
    }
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
                                           Outage{"FastRead", false, true}, Outage{"ImmediateRead", true, true},
                                           Outage{"CutInCatchUp", false, false, "SELECT DISTINCT rid FROM"}),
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
    PGconn *other = OpenServerSession(server.address());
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

// A server of its own has no other writer: a transaction of this program
// whose writes each went through a savepoint (released again, so no lock
// names their ids any more) keeps the stamp taken after its commit, and the
// next look reads nothing. Commits elsewhere between the look and the own
// commit are read; so are they when the look was taken inside the
// transaction, after some of its writes (as many foreign commits as its
// later writes must not pass for its own).
TEST_F(ServerGoesAway, AnOwnCommitOfSeveralWritesKeepsTheStampNowAndMissesNoOtherCommit)
{
    Database &db = Database::open(Folder);
    const auto renameAll = [&](const QString &name) {
        for (int id = 1; id <= 3; ++id) {
            ASSERT_TRUE(people->locate("IdNr", id));
            people->edit();
            people->setValue("Name", name + QString::number(id));
            people->post();
        }
    };
    int tables = 0;
    const auto commitsElsewhere = [&](int n) {
        for (int i = 0; i < n; ++i)
            runElsewhere(server, QString("CREATE TABLE elsewhere%1 (a int)").arg(++tables));
    };
    // The look before the transaction, or (none given) inside it after its
    // first three writes and a commit elsewhere (by which the look sees past
    // the transaction's first ids); then three more writes, and the commits
    // elsewhere meanwhile.
    const auto ownCommit = [&](std::optional<DataChangeStamp> read, int foreignCommits) {
        Transaction tx(db);
        renameAll(QStringLiteral("Erst"));
        if (!read) {
            commitsElsewhere(1);
            read = ReadChangeStamp(db);
        }
        renameAll(QStringLiteral("Dann"));
        commitsElsewhere(foreignCommits);
        const OwnCommit own = BeforeOwnCommit(db);
        tx.commit();
        return std::pair{*read, StampAfterOwnCommit(db, *read, own)};
    };
    const auto [read, kept] = ownCommit(ReadChangeStamp(db), 0);
    EXPECT_NE(kept, read);
    EXPECT_EQ(kept, ReadChangeStamp(db));

    for (const int foreign : {1, 3}) {
        SCOPED_TRACE(foreign);
        const auto [before, after] = ownCommit(ReadChangeStamp(db), foreign);
        EXPECT_EQ(after, before);
        const auto [inside, afterInside] = ownCommit(std::nullopt, foreign);
        EXPECT_EQ(afterInside, inside);
    }
}

// A key stored far above the counter (a journal restored or copied onto the
// server and its counter left behind) is passed by one move of the counter
// inside the drawing transaction. That move takes no id of its own: a commit
// of another workstation meanwhile is no commit of the transaction's own,
// and the next look reads it. With none, the stamp after the commit is kept.
TEST_F(ServerGoesAway, AFarKeyDrawnWhileAnotherCommitsMissesNoOtherCommit)
{
    Database &db = Database::open(Folder);
    PrepareKeyDrawing(*people, "IdNr");
    int key = 50000, tables = 0;
    for (const int foreignCommits : {1, 0}) {
        SCOPED_TRACE(foreignCommits);
        key += 50000;
        add(*people, key, "Weit oben");   // written without the counter
        const DataChangeStamp read = ReadChangeStamp(db);
        Transaction tx(db);
        people->append();
        const int drawn = DrawKey(*people, "IdNr");
        for (int i = 0; i < foreignCommits; ++i)
            runElsewhere(server, QString("CREATE TABLE elsewhere%1 (a int)").arg(++tables));
        people->setValue("IdNr", drawn);
        people->setValue("Name", "Gezogen");
        people->post();
        const OwnCommit own = BeforeOwnCommit(db);
        tx.commit();
        EXPECT_EQ(drawn, key + 1);
        const DataChangeStamp kept = StampAfterOwnCommit(db, read, own);
        if (foreignCommits > 0)
            EXPECT_EQ(kept, read);
        else
            EXPECT_EQ(kept, ReadChangeStamp(db));
    }
}

// A competition's table written whole with its keys, by a restore or a copy
// from another competition: the counters of its keys there start at its
// greatest key (or, where there was none, the counter made when its writer
// opens it), so no draw has to move one a long way.
TEST_F(ServerGoesAway, ARestoredOrCopiedTableBringsItsKeyCounterUpToItsKeys)
{
    enum class Written { Restored, CopiedOverACounter, CopiedWithoutCounter };
    const QString other = QStringLiteral("PXWK0002");
    const auto counter = [&](const QString &folder) {
        return askElsewhere(server, "SELECT last_value FROM " + Database::open(folder).schemaRef()
                                        + ".\"People$IdNr$key\"")
            .toLongLong();
    };
    int greatest = 10000;
    for (const Written written : {Written::Restored, Written::CopiedOverACounter, Written::CopiedWithoutCounter}) {
        SCOPED_TRACE(int(written));
        greatest += 30000;
        // A competition that drew its keys before.
        people.reset();
        Database::closeAll(Folder);
        Database::closeAll(other);
        Database::open(Folder, true).createTable(peopleDef(), 0);
        people = std::make_unique<Table>(Folder, "People");
        people->open();
        add(*people, 1, "Erste");
        PrepareKeyDrawing(*people, "IdNr");
        {
            Transaction tx(*people);
            people->append();
            people->setValue("IdNr", DrawKey(*people, "IdNr"));
            people->post();
            tx.commit();
        }
        people.reset();
        if (written == Written::Restored) {
            QTemporaryDir backup;
            Database::open(backup.path(), true).createTable(peopleDef(), 0);
            Table saved(backup.path(), "People");
            saved.open();
            for (const int id : {1, 2, greatest})
                add(saved, id, "Gesichert");
            saved.close();
            Database::closeAll(backup.path());
            Database::open(Folder).restoreFrom(backup.path());
        } else {
            Database &from = Database::open(other, true);
            from.createTable(peopleDef(), 0);
            Table source(other, "People");
            source.open();
            for (const int id : {1, 2, greatest})
                add(source, id, "Kopiert");
            source.close();
            if (written == Written::CopiedWithoutCounter)
                Database::open(Folder).exec("DROP SEQUENCE " + Database::open(Folder).schemaRef()
                                            + ".\"People$IdNr$key\"");
            Transaction tx(from);
            from.copyTable("People", Database::open(Folder), "People");
            tx.commit();
        }
        people = std::make_unique<Table>(Folder, "People");
        people->open();
        if (written == Written::CopiedWithoutCounter)
            PrepareKeyDrawing(*people, "IdNr");
        EXPECT_EQ(counter(Folder), greatest);
        Transaction tx(*people);
        EXPECT_EQ(DrawKey(*people, "IdNr"), greatest + 1);
    }
    Database::closeAll(other);
}

// A server whose network goes silent (nothing refused, nothing answered)
// is an outage like one that refuses: a read waiting for it gives up within
// seconds, not when the network comes back, and says the server is away; a
// write meanwhile does not wait for it again; once the network answers the
// program hears so by itself and reads and writes go on, nothing twice.
TEST_F(ServerGoesAway, ASilentServerIsAnOutageWithinSeconds)
{
    SilentServerProxy proxy(server.address());
    ASSERT_TRUE(proxy.ok());
    reopenPeopleAt(people, proxy.address());
    ASSERT_EQ(ids(*people), (QList<int>{1, 2, 3}));

    // Silent for longer than anybody may wait at a window: a wait to its end is the fault.
    static constexpr int SilenceMs = 25000;
    proxy.silence(true);
    std::thread speaking([&proxy] {
        std::this_thread::sleep_for(std::chrono::milliseconds(SilenceMs));
        proxy.silence(false);
    });
    struct Join
    {
        std::thread &t;
        ~Join() { t.join(); }
    } join{speaking};
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(codeOf([&] { people->refresh(); }), EngineCode::DriveNotReady);
    const qint64 readMs = waited.elapsed();
    EXPECT_LT(readMs, SilenceMs / 2) << "the read waited for the silent server";
    QCoreApplication::processEvents();
    EXPECT_FALSE(ServerStatus::instance().reachable());
    waited.restart();
    EXPECT_EQ(codeOf([&] { add(*people, 4, "Während der Stille"); }), EngineCode::DriveNotReady);
    if (people->state() != TableState::Browse)
        people->cancel();
    EXPECT_LT(waited.elapsed(), SilenceMs / 2) << "the write waited for the silent server";
    ASSERT_TRUE(proxy.silent()) << "the silence ended before the program gave up (" << readMs << " ms)";

    // Back: the server status hears it by itself, and the work goes on.
    ASSERT_TRUE(QTest::qWaitFor([] { return ServerStatus::instance().reachable(); }, SilenceMs + 60000));
    EXPECT_FALSE(proxy.silent());
    EXPECT_EQ(ids(*people), (QList<int>{1, 2, 3}));
    ASSERT_NO_THROW(add(*people, 4, "Danach"));
    Table fresh(Folder, "People");
    fresh.open();
    EXPECT_EQ(ids(fresh), (QList<int>{1, 2, 3, 4}));
}

// A session of `user` (the server's owner "pendrix", or a role of the
// server without its rights) held open: one of the role's few sessions
// taken.
PGconn *sessionAs(const OwnTestServer &server, const char *user)
{
    return OpenServerSession(server.address(), user);
}

// Runner 1's row held by another session of the test's own (FOR UPDATE)
// from construction until heldMs later, when it commits on a thread of its
// own.
class RowOneHeld
{
public:
    RowOneHeld(const OwnTestServer &server, int heldMs) : m_session(sessionAs(server, "pendrix"))
    {
        if (!ready())
            return;
        const px::PqApi &pq = px::libpq();
        const QByteArray hold = "BEGIN; SELECT 1 FROM " + Database::open(Folder).schemaRef().toUtf8()
                                + ".\"People\" WHERE \"IdNr\" = 1 FOR UPDATE";
        pq.PQclear(pq.PQexec(m_session, hold.constData()));
        m_letGo = std::thread([this, heldMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
            px::libpq().PQclear(px::libpq().PQexec(m_session, "COMMIT"));
        });
    }
    ~RowOneHeld() { end(); }
    RowOneHeld(const RowOneHeld &) = delete;
    RowOneHeld &operator=(const RowOneHeld &) = delete;
    bool ready() const { return px::libpq().PQstatus(m_session) == CONNECTION_OK; }
    // Waits for the commit and closes the session.
    void end()
    {
        if (m_letGo.joinable())
            m_letGo.join();
        if (m_session)
            px::libpq().PQfinish(std::exchange(m_session, nullptr));
    }

private:
    PGconn *m_session;
    std::thread m_letGo;
};

// A server that is only busy is not silent: a write waiting for a row that
// another session holds for longer than a silent server is given is not
// cut, and is done once the other lets go.
TEST_F(ServerGoesAway, ABusyServerIsWaitedForAndNotCut)
{
    static constexpr int HeldMs = 5000; // more than twice what a silent server is given (px::AnswerSilenceMs)
    RowOneHeld held(server, HeldMs);
    ASSERT_TRUE(held.ready());
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(people->locate("IdNr", 1));
    people->edit();
    people->setValue("Name", QStringLiteral("Gewartet"));
    EXPECT_NO_THROW(people->post());
    const qint64 ms = waited.elapsed();
    held.end();
    EXPECT_GE(ms, HeldMs - 500) << "the write did not wait for the row";
    QCoreApplication::processEvents();
    EXPECT_TRUE(ServerStatus::instance().reachable());
    Table fresh(Folder, "People");
    fresh.open();
    ASSERT_TRUE(fresh.locate("IdNr", 1));
    EXPECT_EQ(fresh.fieldByName("Name").asString(), QStringLiteral("Gewartet"));
}


// The client library's words of a refused login as the program shows them:
// the server's source lines go in any language, and of the two tries the
// library makes (with encryption, then without) only the first answer says
// why; the second one's "pg_hba.conf" is only the unencrypted try refused.
TEST(LoginRefusalDetail, KeepsTheFirstAnswerWithoutSourceLines)
{
    struct Case
    {
        const char *name;
        const char *verbose;
        const char *plain;
    };
    const Case cases[] = {
        {"English, one try",
         "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  28P01: password authentication failed for "
         "user \"gast\"\nLOCATION:  auth_failed, auth.c:323",
         "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password authentication failed for user "
         "\"gast\""},
        {"German client, two tries",
         "Verbindung zum Server auf »127.0.0.1«, Port 5432 fehlgeschlagen: FATAL:  28P01: Passwort-Authentifizierung "
         "für Benutzer »gast« fehlgeschlagen\nORT:  auth_failed, auth.c:323\nVerbindung zum Server auf »127.0.0.1«, "
         "Port 5432 fehlgeschlagen: FATAL:  28000: pg_hba.conf lehnt Verbindung ab für Host »127.0.0.1«, Benutzer "
         "»gast«, Datenbank »pendrix«, keine Verschlüsselung\nORT:  ClientAuthentication, auth.c:544",
         "Verbindung zum Server auf »127.0.0.1«, Port 5432 fehlgeschlagen: FATAL:  Passwort-Authentifizierung für "
         "Benutzer »gast« fehlgeschlagen"},
        {"English, two tries, source without a function",
         "connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  28P01: password authentication failed for "
         "user \"gast\"\nLOCATION:  auth.c:323\nconnection to server at \"10.0.0.5\", port 5432 failed: FATAL:  "
         "28000: no pg_hba.conf entry for host \"10.0.0.9\", user \"gast\", database \"pendrix\", no encryption\n"
         "LOCATION:  ClientAuthentication, auth.c:544",
         "connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  password authentication failed for user "
         "\"gast\""},
        {"a database that is not there, its hint kept",
         "FATAL:  3D000: database \"pendrix\" does not exist\nHINT:  Create it first.\nLOCATION:  InitPostgres, "
         "postinit.c:885",
         "FATAL:  database \"pendrix\" does not exist\nHINT:  Create it first."},
        {"no answer at all", "timeout expired", "timeout expired"},
        {"a line that names a C file in words stays",
         "FATAL:  28000: no pg_hba.conf entry for host \"1.2.3.4\", user \"x.c:1\", database \"d\", SSL encryption",
         "FATAL:  no pg_hba.conf entry for host \"1.2.3.4\", user \"x.c:1\", database \"d\", SSL encryption"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(px::plainDetail(QString::fromUtf8(c.verbose)).toStdString(), std::string(c.plain)) << c.name;
}

// A login the server refuses while the program runs (the role's password
// changed on the server, which restarted) is held: no session of any
// thread logs in again on its own, however much work asks for the server,
// and no probe looks for it; the refusal says why in the server's first
// answer. A new try comes only when asked for (RetryLogin), once; after the
// password is mended there, that try takes the server back.
TEST(LoginRefusedWhileRunning, IsHeldUntilAskedForAndThenTriedOnce)
{
    OwnTestServer server;
    QString why;
    if (!server.ready(&why))
        GTEST_SKIP() << why.toStdString();
    // As an event's server admits a workstation: over TLS only.
    ASSERT_TRUE(server.requirePassword(QStringLiteral("gast"), QStringLiteral("richtig"), true));
    ASSERT_TRUE(server.sql(QStringLiteral("ALTER ROLE gast SUPERUSER")));
    SilentServerProxy proxy(server.address()); // counts the tries
    ASSERT_TRUE(proxy.ok());
    ServerSettings settings = ServerSettings::fromServerName(proxy.address(), QStringLiteral("gast"), QStringLiteral("richtig"));
    settings.database = QStringLiteral("pendrix");
    Database::setServer(settings);
    struct Restore
    {
        ~Restore()
        {
            Database::closeAll(Folder);
            Database::setServer({});
            ServerStatus::report(true);
            QCoreApplication::processEvents();
        }
    } restore;
    std::unique_ptr<Table> people;
    try {
        Database::open(Folder, true).createTable(peopleDef(), 0);
        people = std::make_unique<Table>(Folder, "People");
        people->open();
        add(*people, 1, QStringLiteral("Läufer 1"));
    } catch (const DatabaseError &e) {
        GTEST_SKIP() << "the server does not admit an encrypted session here: " << e.message().toStdString();
    }
    ServerStatus &status = ServerStatus::instance();
    QCoreApplication::processEvents();
    ASSERT_TRUE(status.reachable());

    ASSERT_TRUE(server.sql(QStringLiteral("ALTER ROLE gast PASSWORD 'anderes-Passwort'")));
    ASSERT_TRUE(server.halt());
    ASSERT_TRUE(server.resume());
    const int before = proxy.connections();
    const auto refusalOf = [](const std::function<void()> &work) -> std::optional<ServerLoginRefused> {
        try {
            work();
        } catch (const ServerLoginRefused &e) {
            return e;
        } catch (const std::exception &) {
        }
        return std::nullopt;
    };
    const std::optional<ServerLoginRefused> first = refusalOf([&] { people->refresh(); });
    ASSERT_TRUE(first.has_value()) << "the refusal was not told as one";
    EXPECT_EQ(first->reason(), ServerLoginRefused::WrongPassword);
    EXPECT_EQ(first->code(), EngineCode::DriveNotReady);
    const QString detail = first->detail();
    EXPECT_TRUE(detail.contains(QStringLiteral("password authentication failed"))) << detail.toStdString();
    for (const char *not_ : {"pg_hba", "LOCATION", "auth.c", "28P01"})
        EXPECT_FALSE(detail.contains(QLatin1String(not_))) << not_ << ": " << detail.toStdString();
    QCoreApplication::processEvents();
    EXPECT_FALSE(status.reachable());
    EXPECT_TRUE(status.refused());
    const int refusedAt = proxy.connections();
    EXPECT_GT(refusedAt, before);

    // Work on this thread and another, and the time a probe would take: no
    // login is tried, each is refused at once with the refusal held.
    for (int i = 0; i < 5; ++i) {
        const std::optional<ServerLoginRefused> again = refusalOf([&] { people->refresh(); });
        EXPECT_TRUE(again.has_value());
        EXPECT_EQ(again ? again->detail() : QString(), detail);
    }
    std::optional<ServerLoginRefused> elsewhere;
    std::thread worker([&] {
        elsewhere = refusalOf([] { Table(Folder, "People").open(); });
        Database::closeAll(Folder);
    });
    worker.join();
    EXPECT_TRUE(elsewhere.has_value());
    QTest::qWait(2 * ServerStatus::ProbeIntervalMs + 1000);
    EXPECT_EQ(proxy.connections(), refusedAt) << "a login was tried again on its own";
    EXPECT_TRUE(status.refused());

    // Asked for: one try, refused again (the password is still the new one).
    const int losses = status.losses();
    status.RetryLogin();
    EXPECT_TRUE(status.retrying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status.retrying(); }, 30000));
    EXPECT_GT(proxy.connections(), refusedAt);
    EXPECT_TRUE(status.refused());
    EXPECT_NE(status.losses(), losses);
    const int retriedAt = proxy.connections();
    QTest::qWait(ServerStatus::ProbeIntervalMs + 500);
    EXPECT_EQ(proxy.connections(), retriedAt);

    // Mended on the server: the next try asked for takes it back, and the
    // work goes on.
    ASSERT_TRUE(server.sql(QStringLiteral("ALTER ROLE gast PASSWORD 'richtig'")));
    status.RetryLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.reachable(); }, 30000));
    EXPECT_FALSE(status.refused());
    EXPECT_EQ(ServerStatus::heldRefusal(), nullptr);
    EXPECT_NO_THROW(people->refresh());
    EXPECT_EQ(ids(*people), QList<int>{1});
    people.reset();
}

// Runs sql as the server's owner role; false when it failed.
bool runAsOwner(const OwnTestServer &server, const QByteArray &sql)
{
    const px::PqApi &pq = px::libpq();
    PGconn *owner = sessionAs(server, "pendrix");
    PGresult *r = pq.PQexec(owner, sql.constData());
    const bool done = pq.PQresultStatus(r) == PGRES_COMMAND_OK || pq.PQresultStatus(r) == PGRES_TUPLES_OK;
    EXPECT_TRUE(done) << pq.PQresultErrorMessage(r);
    pq.PQclear(r);
    pq.PQfinish(owner);
    return done;
}

// The role "busy": a workstation's login that the server gives one session
// at most (as a server whose max_connections are taken gives none), with
// what the competition's tables need.
bool makeOneSessionRole(const OwnTestServer &server)
{
    const QByteArray schema = Database::open(Folder).schemaRef().toUtf8();
    return runAsOwner(server, "CREATE ROLE busy LOGIN NOSUPERUSER CONNECTION LIMIT 1; "
                              "GRANT USAGE, CREATE ON SCHEMA " + schema + " TO busy; "
                              "GRANT ALL ON ALL TABLES IN SCHEMA " + schema + " TO busy; "
                              "GRANT ALL ON ALL SEQUENCES IN SCHEMA " + schema + " TO busy");
}

void useServerAs(const QString &address, const QString &user)
{
    ServerSettings s = ServerSettings::fromServerName(address, user, QString());
    s.database = QStringLiteral("pendrix");
    Database::setServer(s);
}

// Any answer of the server to a new session means it is there, a refusal
// included; only a session that hears nothing is one of a silent server.
TEST_F(ServerGoesAway, ANewSessionAnsweredOrRefusedMeansTheServerIsThere)
{
    ASSERT_TRUE(makeOneSessionRole(server));
    ASSERT_TRUE(server.requirePassword(QStringLiteral("guarded"), QStringLiteral("geheim")));
    PGconn *taken = sessionAs(server, "busy");   // the role's one session
    ASSERT_EQ(px::libpq().PQstatus(taken), CONNECTION_OK);
    SilentServerProxy proxy(server.address());
    ASSERT_TRUE(proxy.ok());
    proxy.silence(true);
    struct Case
    {
        const char *name;
        QString address;
        QString user;
        bool answers;
    } cases[] = {
        {"a session given", server.address(), "pendrix", true},
        {"no free session for the login (too many connections)", server.address(), "busy", true},
        {"a login refused for want of a password", server.address(), "guarded", true},
        {"a network that passes nothing", proxy.address(), "pendrix", false},
    };
    for (const Case &c : cases) {
        useServerAs(c.address, c.user);
        EXPECT_EQ(px::serverAnswersWithin(px::LivenessMs), c.answers) << c.name;
    }
    proxy.silence(false);
    px::libpq().PQfinish(taken);
    server.use();
}

// A lock another workstation holds for 6 s while the server has no free
// session for this one's login: the write waits for the lock as on a server
// with room, is not cut as one of a silent server, and the server is not
// said to be away.
TEST_F(ServerGoesAway, ALockWaitOnAServerWithoutAFreeSessionIsWaitedFor)
{
    ASSERT_TRUE(makeOneSessionRole(server));
    people.reset();
    Database::closeAll(Folder);
    useServerAs(server.address(), QStringLiteral("busy"));
    people = std::make_unique<Table>(Folder, "People");
    people->open(); // the role's one session
    static constexpr int HeldMs = 6000;
    RowOneHeld held(server, HeldMs);
    ASSERT_TRUE(held.ready());
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(people->locate("IdNr", 1));
    people->edit();
    people->setValue("Name", QStringLiteral("Gewartet"));
    QString failure;
    try {
        people->post();
    } catch (const EngineError &e) {
        failure = QString("engine error %1: %2").arg(e.code()).arg(e.detail());
        people->cancel();
    }
    const qint64 ms = waited.elapsed();
    held.end();
    QCoreApplication::processEvents();
    std::printf("lock held %d ms with no free session: the write %s after %lld ms; server said %s\n", HeldMs,
                failure.isEmpty() ? "done" : qPrintable("failed (" + failure + ")"), static_cast<long long>(ms),
                ServerStatus::instance().reachable() ? "reachable" : "away");
    EXPECT_TRUE(failure.isEmpty()) << qPrintable(failure);
    EXPECT_GE(ms, HeldMs - 500) << "the write did not wait for the row";
    EXPECT_TRUE(ServerStatus::instance().reachable());
    people.reset();
    Database::closeAll(Folder);
    server.use();
    Table fresh(Folder, "People");
    fresh.open();
    ASSERT_TRUE(fresh.locate("IdNr", 1));
    EXPECT_EQ(fresh.fieldByName("Name").asString(), QStringLiteral("Gewartet"));
}

// The server's processes behind this program's sessions (pids by the
// program's application name), asked by a session of the test's own.
QList<pid_t> programBackends(const OwnTestServer &server)
{
    const QByteArray pids = askElsewhere(
        server, "SELECT coalesce(string_agg(pid::text, ','), '') FROM pg_stat_activity WHERE application_name = 'Pendrix'");
    QList<pid_t> out;
    for (const QByteArray &p : pids.split(','))
        if (!p.isEmpty())
            out << pid_t(p.toInt());
    std::sort(out.begin(), out.end());
    return out;
}

// Once the server answers again after a stall of the program's sessions
// (`stalled`): the next write is done on the same session, nothing of a
// write given up is there, and nothing left holds a row: another session
// writes them at once. The row written is deleted again.
void expectTheSameSessionWorksAgain(const OwnTestServer &server, Table &people, const QList<pid_t> &stalled)
{
    ASSERT_TRUE(QTest::qWaitFor([] { return ServerAnswersAgain(); }, 60000));
    ASSERT_NO_THROW(add(people, 5, "Danach"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ServerStatus::instance().slow());
    EXPECT_EQ(programBackends(server), stalled) << "the session was not kept";
    Table fresh(Folder, "People");
    fresh.open();
    EXPECT_EQ(ids(fresh), (QList<int>{1, 2, 3, 5}));
    EXPECT_EQ(askElsewhere(server, "SET lock_timeout = 2000; UPDATE " + Database::open(Folder).schemaRef()
                                       + ".\"People\" SET \"Name\" = \"Name\" RETURNING 1"),
              QByteArray("1"));
    ASSERT_TRUE(people.locate("IdNr", 5));
    people.deleteRecord();
}

// What a piece of work on the table failed with: "slow" where it was given
// up as behind a lock, else the error's text; empty where it did not fail.
// A record it left open is cancelled.
QString failureOf(Table &people, const std::function<void()> &work)
{
    QString failure;
    try {
        work();
    } catch (const std::exception &e) {
        failure = IsServerSlow(e) ? "slow" : QString::fromUtf8(e.what());
    }
    if (people.state() != TableState::Browse)
        people.cancel();
    return failure;
}

// The server's processes behind the program's session stop while the
// server still takes new sessions (busy, not silent). A thread that may
// wait for another's lock only a moment (the window's) waits for that
// server no longer either: the write is given up as behind a lock and
// cancelled, whether it found the stall at its BEGIN (a write's, or a
// read-only snapshot's after a write committed) or inside its transaction;
// a second try meanwhile does not wait again; the session is kept, the
// server not said away but slow. Once the processes go on, the next write
// is done on the same session, and nothing of the given-up one is there,
// holds a lock or keeps the session in its transaction.
TEST_F(ServerGoesAway, AStalledServerIsGivenUpAtTheWindowsPatienceOnTheSessionItHas)
{
    enum class Around { Nothing, Transaction, ReadTransaction, ReadTransactionBegin };
    struct Case
    {
        const char *name;
        Around around;
    };
    for (const Case c : {Case{"stalled before the write", Around::Nothing},
                         Case{"stalled inside the transaction", Around::Transaction},
                         Case{"stalled at a read of a read-only transaction", Around::ReadTransaction},
                         Case{"stalled at the BEGIN of a read-only transaction", Around::ReadTransactionBegin}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ids(*people), (QList<int>{1, 2, 3}));
        const QList<pid_t> stalled = programBackends(server);
        ASSERT_FALSE(stalled.isEmpty());
        static constexpr int StallMs = 8000;
        std::atomic<bool> going{false};
        std::unique_ptr<Transaction> tx;
        std::unique_ptr<ReadTransaction> readTx;
        if (c.around == Around::Transaction)
            tx = std::make_unique<Transaction>(*people);
        if (c.around == Around::ReadTransaction)
            readTx = std::make_unique<ReadTransaction>(*people);
        for (pid_t pid : stalled)
            ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        std::thread resume([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(StallMs));
            for (pid_t pid : stalled)
                ::kill(pid, SIGCONT);
            going = true;
        });
        struct Join
        {
            std::thread &t;
            ~Join() { t.join(); }
        } join{resume};
        {
            const LockWaitLimit patience(25);
            const QString first = failureOf(*people, [&] {
                if (c.around == Around::ReadTransactionBegin) {
                    // A list read as one snapshot after a write committed on
                    // the session: its BEGIN runs into the stall.
                    const ReadTransaction read(*people);
                    ids(*people);
                } else if (readTx) {
                    // A list read as one snapshot, given up in the middle.
                    Table other(Folder, "People");
                    other.open();
                    ids(other);
                } else {
                    add(*people, 4, "Beim Stillstand");
                }
            });
            tx.reset();
            readTx.reset();
            const QString second = failureOf(*people, [&] { add(*people, 4, "Gleich nochmals"); });
            EXPECT_FALSE(going) << "the window's thread waited for the stalled server";
            EXPECT_EQ(first, QStringLiteral("slow"));
            EXPECT_EQ(second, QStringLiteral("slow"));
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(ServerStatus::instance().reachable());
        EXPECT_TRUE(ServerStatus::instance().slow());
        ASSERT_TRUE(QTest::qWaitFor([&] { return going.load(); }, StallMs + 60000));
        if (c.around == Around::ReadTransactionBegin) {
            // The next list read as one snapshot is one: what another
            // workstation writes in the middle of it is not in it.
            ASSERT_TRUE(QTest::qWaitFor([] { return ServerAnswersAgain(); }, 60000));
            const QString table = Database::open(Folder).schemaRef() + ".\"People\"";
            const auto firstName = [&] {
                people->refresh();
                return people->locate("IdNr", 1) ? people->value("Name").toString() : QString();
            };
            {
                const ReadTransaction read(*people);
                const std::string before = firstName().toStdString();
                EXPECT_EQ(askElsewhere(server, "UPDATE " + table
                                                   + " SET \"Name\" = 'Anderswo', _chg = _chg + 1 WHERE \"IdNr\" = 1 "
                                                     "RETURNING 1"),
                          QByteArray("1"));
                EXPECT_EQ(firstName().toStdString(), before) << "the snapshot saw a write made after it began";
            }
            EXPECT_EQ(firstName().toStdString(), "Anderswo");
            askElsewhere(server, "UPDATE " + table
                                     + " SET \"Name\" = 'Läufer 1', _chg = _chg + 1 WHERE \"IdNr\" = 1 RETURNING 1");
        }
        ASSERT_NO_FATAL_FAILURE(expectTheSameSessionWorksAgain(server, *people, stalled));
    }
}

// This thread's sessions that nothing uses end once idle; one that a table
// open, a transaction, its name kept or a use within the idle time holds
// stays, and what holds it goes on working on it. One ended is opened again
// at its next use.
TEST_F(ServerGoesAway, ASessionNothingUsesEndsOnceIdleAndOneInUseStays)
{
    const QString other = QStringLiteral("PXWK0002");
    Database::open(other, true).createTable(peopleDef(), 0);
    struct Case
    {
        const char *name;
        bool tableOpen, inTransaction, keptByName;
        int idleMs;
        bool ends;
    };
    const Case cases[] = {
        {"nothing uses it", false, false, false, 0, true},
        {"a table open on it", true, false, false, 0, false},
        {"a transaction open on it", false, true, false, 0, false},
        {"its name kept", false, false, true, 0, false},
        {"used within the idle time", false, false, false, 60000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Database::open(other);
        std::unique_ptr<Table> table;
        std::unique_ptr<Transaction> tx;
        if (c.tableOpen) {
            table = std::make_unique<Table>(other, "People");
            table->open();
        }
        if (c.inTransaction)
            tx = std::make_unique<Transaction>(other);
        ASSERT_TRUE(QTest::qWaitFor([&] { return programBackends(server).size() == 2; }, 10000))
            << "the sessions to both databases";
        const QStringList ended = Database::releaseIdle(c.keptByName ? QStringList{other} : QStringList(), c.idleMs);
        EXPECT_EQ(ended, c.ends ? QStringList{other} : QStringList());
        const int left = c.ends ? 1 : 2;
        EXPECT_TRUE(QTest::qWaitFor([&] { return programBackends(server).size() == left; }, 10000))
            << programBackends(server).size() << " sessions";
        // The fixture's table open on the competition keeps its session.
        EXPECT_EQ(ids(*people), (QList<int>{1, 2, 3}));
        if (table) {
            ASSERT_NO_THROW(add(*table, 10, QStringLiteral("Offen geblieben")));
            EXPECT_EQ(ids(*table), QList<int>{10});
            table->first();
            table->deleteRecord();
        }
        if (tx) {
            ASSERT_NO_THROW(Database::open(other).exec(
                QStringLiteral("INSERT INTO \"People\" (\"IdNr\", \"Name\") VALUES (11, 'In der Transaktion')"), "People"));
            tx.reset(); // taken back
        }
        table.reset();
        Table again(other, "People");
        ASSERT_NO_THROW(again.open());
        EXPECT_EQ(ids(again), QList<int>());
    }
    Database::closeAll(other);
    Database::dropServerDatabase(other);
}

// A session ended for idleness, wanted again while the server has gone
// silent, holds the thread no longer than a statement of the kept session
// would have (the silence found, then the check whether the server answers
// a new session), not for the whole connect timeout; the server is said
// away, and once it answers the session is opened again.
TEST_F(ServerGoesAway, ASessionEndedForIdlenessWaitsForASilentServerNoLongerThanAKeptOne)
{
    SilentServerProxy proxy(server.address());
    ASSERT_TRUE(proxy.ok());
    constexpr int ConnectTimeoutSeconds = 60;
    reopenPeopleAt(people, proxy.address(), ConnectTimeoutSeconds);
    const QString other = QStringLiteral("PXWK0002");
    Database::open(other, true);
    ASSERT_EQ(Database::releaseIdle({Folder}, 0), QStringList{other});

    proxy.silence(true);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(codeOf([&] { Database::open(other); }), EngineCode::DriveNotReady);
    const qint64 ms = waited.elapsed();
    std::printf("[ figure ] a session ended for idleness opened again while the server is silent: given up after "
                "%lld ms (connect timeout %d s; a statement of a kept session: %d ms)\n",
                static_cast<long long>(ms), ConnectTimeoutSeconds, px::AnswerSilenceMs + px::LivenessMs);
    EXPECT_LT(ms, ConnectTimeoutSeconds * 1000 / 2) << "waited for the connect timeout";
    QCoreApplication::processEvents();
    EXPECT_FALSE(ServerStatus::instance().reachable());
    ASSERT_TRUE(proxy.silent()) << "the silence ended before the program gave up";

    proxy.silence(false);
    ASSERT_TRUE(QTest::qWaitFor([] { return ServerStatus::instance().reachable(); }, 60000));
    EXPECT_NO_THROW(Database::open(other));
    EXPECT_EQ(ids(*people), (QList<int>{1, 2, 3}));
    Database::closeAll(other);
    Database::dropServerDatabase(other);
}

// The periodic looks share the looks' thread's session to a database: the
// settings look and a change look at the same competition hold one between
// them; the settings look moved to another competition lets go of the first
// only once the change look is gone too, and none is held once both are.
TEST(PeriodicLooks, ShareOneSessionPerDatabaseOnTheirThread)
{
    OwnTestServer server;
    QString why;
    if (!server.ready(&why))
        GTEST_SKIP() << why.toStdString();
    server.use();
    const QString first = QStringLiteral("PXWK0001"), second = QStringLiteral("PXWK0002");
    for (const QString &name : {first, second}) {
        Database::open(name, true).createTable(peopleDef(), 0);
        Database::closeAll(name);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return programBackends(server).isEmpty(); }, 10000));

    auto settings = std::make_unique<ServerLook>();
    auto change = std::make_unique<ChangeLook>(first, QStringList{"People"});
    const auto settingsLookAt = [&](const QString &database) {
        bool answered = false;
        ASSERT_TRUE(settings->ask(
            database, [](Database &db) { return QVariant(db.storedFilesVersion()); },
            [&](const QVariant &) { answered = true; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    };
    struct Step
    {
        const char *name;
        std::function<void()> step;
        qsizetype sessions;
    };
    const Step steps[] = {
        {"the settings look at the first", [&] { settingsLookAt(first); }, 1},
        {"a change look at the first beside it",
         [&] {
             bool answered = false;
             ASSERT_TRUE(change->ask([&](bool) { answered = true; }));
             ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
         },
         1},
        {"the settings look moved to the second", [&] { settingsLookAt(second); }, 2},
        {"the change look gone", [&] { change.reset(); }, 1},
        {"the settings look gone", [&] { settings.reset(); }, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.step();
        EXPECT_TRUE(QTest::qWaitFor([&] { return programBackends(server).size() == s.sessions; }, 10000))
            << programBackends(server).size() << " sessions";
    }
    for (const QString &name : {first, second})
        Database::dropServerDatabase(name);
    Database::setServer({});
}

} // namespace

namespace {

// The server's processes behind the program's sessions stopped (SIGSTOP)
// until at most `stallMs` has passed or the stall is ended early (end());
// going: they were let go on.
class Stall
{
public:
    Stall(const QList<pid_t> &pids, int stallMs) : m_pids(pids)
    {
        for (pid_t pid : m_pids)
            ::kill(pid, SIGSTOP);
        m_thread = std::thread([this, stallMs] {
            std::unique_lock lock(m_mutex);
            m_ended.wait_for(lock, std::chrono::milliseconds(stallMs), [this] { return m_endAsked; });
            for (pid_t pid : m_pids)
                ::kill(pid, SIGCONT);
            going = true;
        });
    }
    ~Stall()
    {
        end();
        m_thread.join();
    }
    Stall(const Stall &) = delete;
    Stall &operator=(const Stall &) = delete;
    void end()
    {
        {
            std::lock_guard lock(m_mutex);
            m_endAsked = true;
        }
        m_ended.notify_all();
    }
    std::atomic<bool> going{false};

private:
    QList<pid_t> m_pids;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_endAsked = false;
    std::thread m_thread;
};

} // namespace

// The server's processes behind the program's sessions stop while the
// server still takes new sessions. On the window's thread a statement
// outside any lock-wait limit waits for that server no longer than the
// thread waits for another's lock when no limit stands (the table layer's
// own wait), whether its session owes the answer to a statement given up
// under a limit before (a table opened, a read of an open one) or the
// statement itself runs into the stall: it fails as behind a lock, slow,
// long before the stall ends; the server is said slow, not away. Once the
// processes go on, the same session works again and nothing is lost or
// left holding a row.
TEST_F(ServerGoesAway, AStalledServerIsGivenUpOnTheWindowsThreadAlsoOutsideAnyLimit)
{
    struct Case
    {
        const char *name;
        bool owedBefore;   // a write given up under a limit first
        std::function<QList<int>(Table &people)> read;
    };
    const Case cases[] = {
        {"a table opened while its session owes an answer", true,
         [](Table &) {
             Table other(Folder, "People");
             other.open();
             return ids(other);
         }},
        {"an open table read while its session owes an answer", true, [](Table &t) { return ids(t); }},
        {"an open table read into the stall", false, [](Table &t) { return ids(t); }},
    };
    // Far longer than anybody may wait at a window: a wait to its end is the fault.
    static constexpr int StallMs = 40000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ids(*people), (QList<int>{1, 2, 3}));
        QCoreApplication::processEvents();
        ASSERT_FALSE(ServerStatus::instance().slow());
        ASSERT_EQ(LockWaitLimit::current(), -1);
        const QList<pid_t> stalled = programBackends(server);
        ASSERT_FALSE(stalled.isEmpty());
        {
            Stall stall(stalled, StallMs);
            if (c.owedBefore) {
                const LockWaitLimit patience(25);
                ASSERT_EQ(failureOf(*people, [&] { add(*people, 4, "Beim Stillstand"); }), QStringLiteral("slow"));
            }
            QElapsedTimer waited;
            waited.start();
            QString failure;
            try {
                const QList<int> read = c.read(*people);
                failure = "read " + QString::number(read.size()) + " rows";
            } catch (const std::exception &e) {
                failure = IsServerSlow(e) ? "slow" : QString::fromUtf8(e.what());
            }
            const qint64 ms = waited.elapsed();
            const bool stallOver = stall.going;
            std::printf("%s: %s after %lld ms of a stall of up to %d ms\n", c.name, qPrintable(failure),
                        static_cast<long long>(ms), StallMs);
            EXPECT_FALSE(stallOver) << "the window's thread waited for the stalled server (" << ms << " ms)";
            EXPECT_LT(ms, StallMs / 2);
            EXPECT_EQ(failure, QStringLiteral("slow"));
            QCoreApplication::processEvents();
            EXPECT_TRUE(ServerStatus::instance().reachable());
            EXPECT_TRUE(ServerStatus::instance().slow());
            EXPECT_FALSE(ServerAnswersAgain());
        }
        // As a window that waits for the slow server: until it answers what it owes.
        ASSERT_NO_FATAL_FAILURE(expectTheSameSessionWorksAgain(server, *people, stalled));
    }
}

// An answer that keeps coming is not cut on the window's thread, however
// long it takes in all: the patience counts the session's silence, not the
// statement's time. Rows that come half a second apart over longer than
// that patience are all read.
TEST_F(ServerGoesAway, ALongAnswerThatKeepsComingIsReadWholeOnTheWindowsThread)
{
    const int rows = (LockWaitLimit::TableWaitMs + px::AnswerGraceMs) / 500 + 4;
    // Each row larger than the server's send buffer goes out as it is made.
    const QString sql = QStringLiteral("SELECT pg_sleep(0.5), repeat('x', 9000) FROM generate_series(1, %1)").arg(rows);
    px::PgSession &session = *Database::open(Folder).serverSession();
    QElapsedTimer took;
    took.start();
    EXPECT_NO_THROW(px::pgExec(session, sql));
    const qint64 ms = took.elapsed();
    EXPECT_GT(ms, LockWaitLimit::TableWaitMs + px::AnswerGraceMs);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ServerStatus::instance().slow());
    EXPECT_TRUE(ServerStatus::instance().reachable());
    EXPECT_EQ(ids(*people), (QList<int>{1, 2, 3}));
}

namespace {

int codeOfPost(Table &t)
{
    return codeOf([&] { t.post(); });
}

} // namespace

// A save whose COMMIT reached the server and whose answer came after the
// window's patience is not known to be stored, not refused: said so, the
// record kept in the window's edit; the same save once the server answers
// looks on the server first and takes its own record for done. One record,
// changed once, and no conflict with itself.
TEST_F(ServerGoesAway, ASaveWhoseCommitAnswerCameTooLateIsNotKnownAndFoundAgain)
{
    people.reset();
    CommitCutProxy proxy(server.address());
    ASSERT_TRUE(proxy.ok());
    ServerThroughProxy through(Folder);
    through.use(proxy);
    Table t(Folder, "People");
    t.open();
    const QString table = Database::open(Folder).schemaRef() + ".\"People\"";
    struct Case
    {
        const char *name;
        std::function<void()> change;
        QString count;   // rows that must be there once, after the save
    } cases[] = {
        {"a new record",
         [&] {
             t.append();
             t.setValue("IdNr", 10);
             t.setValue("Name", "Neu gemeldet");
         },
         "SELECT count(*) FROM " + table + " WHERE \"IdNr\" = 10 AND \"Name\" = 'Neu gemeldet'"},
        {"a record changed",
         [&] {
             ASSERT_TRUE(t.locate("IdNr", 2));
             t.edit();
             t.setValue("Name", "Umbenannt");
         },
         "SELECT count(*) FROM " + table + " WHERE \"IdNr\" = 2 AND \"Name\" = 'Umbenannt' AND _chg = 1"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const int held = proxy.holds();
        proxy.holdAnswer("COMMIT", 3000);
        {
            const LockWaitLimit patience(100);
            EXPECT_EQ(codeOfPost(t), EngineCode::NotKnown);
        }
        EXPECT_EQ(proxy.holds(), held + 1);
        EXPECT_NE(t.state(), TableState::Browse) << "the window's edit was dropped";
        ASSERT_TRUE(QTest::qWaitFor([] { return ServerAnswersAgain(); }, 60000));
        EXPECT_EQ(askElsewhere(server, c.count), QByteArray("1"));
        EXPECT_EQ(codeOfPost(t), 0);
        EXPECT_EQ(t.state(), TableState::Browse);
        EXPECT_EQ(askElsewhere(server, c.count), QByteArray("1"));
    }
    EXPECT_EQ(ids(t), (QList<int>{1, 2, 3, 10}));
}

// What a session owes goes with it: a session opened for one question that
// gave up its answer and was closed leaves nothing behind that a later look
// at the server's answers could ask. Our own cancel of a statement given up, landed on the
// next one, is the server's slowness, not another workstation's lock.
TEST_F(ServerGoesAway, WhatASessionOwesGoesWithItAndOurCancelIsSlowness)
{
    people.reset();
    {
        CommitCutProxy proxy(server.address());
        ASSERT_TRUE(proxy.ok());
        ServerThroughProxy through(Folder);
        through.use(proxy);
        proxy.holdAnswer("SELECT 1 FROM pg_namespace", 3000);
        {
            const LockWaitLimit patience(100);
            EXPECT_EQ(Database::existsAsAnswered(QStringLiteral("PXWK0002")), std::nullopt);
        }
        EXPECT_EQ(proxy.holds(), 1);
        EXPECT_TRUE(ServerAnswersAgain()) << "a closed session was asked";
    }
    {
        px::PgSession once(OpenServerSession(server.address()), true);
        ASSERT_EQ(px::libpq().PQstatus(once.conn()), CONNECTION_OK);
        PGcancel *cancel = px::libpq().PQgetCancel(once.conn());
        std::thread canceller([cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            char error[256] = {};
            px::libpq().PQcancel(cancel, error, int(sizeof error));
            px::libpq().PQfreeCancel(cancel);
        });
        QString said;
        try {
            px::pgExecOnce(once, QStringLiteral("SELECT pg_sleep(20)"));
        } catch (const EngineError &e) {
            said = IsServerSlow(e) ? QStringLiteral("slow") : QString::fromUtf8(e.what());
        }
        canceller.join();
        EXPECT_EQ(said.toStdString(), "slow");
    }
}

// A session whose statement was given up at the window's patience (it owes
// the answer and the server counts it inside a statement) and that is then
// found lost in the silence after it holds no transaction of anybody's: once
// the server answers again, the next statement runs on a new session instead
// of failing at once for good.
TEST_F(ServerGoesAway, ASessionLostWhileOwingAnAnswerIsRenewedOnceTheServerIsBack)
{
    SilentServerProxy proxy(server.address());
    ASSERT_TRUE(proxy.ok());
    reopenPeopleAt(people, proxy.address());
    ASSERT_EQ(ids(*people), (QList<int>{1, 2, 3}));
    proxy.silence(true);
    {
        const LockWaitLimit patience(100);
        EXPECT_EQ(failureOf(*people, [&] { people->refresh(); }), QStringLiteral("slow"));
    }
    // The silence outlasts the wait for the owed answer: the session is cut.
    EXPECT_EQ(codeOf([&] { people->refresh(); }), EngineCode::DriveNotReady);
    proxy.silence(false);
    ASSERT_TRUE(QTest::qWaitFor([] { return ServerStatus::instance().reachable(); }, 60000));
    QElapsedTimer waited;
    waited.start();
    int code = -2;
    while (waited.elapsed() < 30000 && (code = codeOf([&] { people->refresh(); })) != 0)
        QTest::qWait(500);
    EXPECT_EQ(code, 0) << "still failing after " << waited.elapsed() << " ms";
    EXPECT_EQ(ids(*people), (QList<int>{1, 2, 3}));
    ASSERT_NO_THROW(add(*people, 4, "Danach"));
}

// The program ends while a periodic look is out on a stalled server (the
// processes of its sessions stopped; the server takes new sessions, so the
// look's session is only busy and is waited for up to a minute): the
// looks' thread ends within a few seconds all the same, and a look asked
// afterwards starts them anew.
TEST(PeriodicLooks, TheEndWaitsForALookOutOnAStalledServerOnlyAFewSeconds)
{
    OwnTestServer server;
    QString why;
    if (!server.ready(&why))
        GTEST_SKIP() << why.toStdString();
    server.use();
    const QString name = QStringLiteral("PXWK0001");
    Database::open(name, true).createTable(peopleDef(), 0);
    Database::closeAll(name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return programBackends(server).isEmpty(); }, 10000));
    const auto version = [](Database &db) { return QVariant(db.storedFilesVersion()); };

    ServerLook look;
    bool answered = false;
    ASSERT_TRUE(look.ask(name, version, [&](const QVariant &) { answered = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    {
        answered = false;
        Stall stall(programBackends(server), 90000);
        ASSERT_TRUE(look.ask(name, version, [&](const QVariant &) { answered = true; }));
        // Out, waiting for the stalled session past the window's patience.
        QTest::qWait(3000);
        ASSERT_TRUE(look.busy());
        QElapsedTimer ending;
        ending.start();
        EndServerLooks();
        const qint64 took = ending.elapsed();
        std::printf("[ figure ] the looks ended with a look out on a stalled server after %lld ms\n",
                    static_cast<long long>(took));
        EXPECT_LT(took, 10000);
        EXPECT_FALSE(stall.going);
    }
    answered = false;
    ASSERT_TRUE(look.ask(name, version, [&](const QVariant &) { answered = true; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    EndServerLooks();
    Database::dropServerDatabase(name);
    Database::setServer({});
}
