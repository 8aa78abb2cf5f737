// The program's event entry with a second thread that runs an event loop of
// its own (the settings look of a workstation on a server): both threads'
// events pass PendrixApplication::notify at once.
#include "platform/Database.h"
#include "platform/ServerLook.h"
#include "platform/widgets/Application.h"
#include "testing/TestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>

namespace {

// How long the two threads are left to meet: state they share unguarded
// breaks well within it.
constexpr int MeetingMs = 3000;

// Runs the window's thread's event loop until `done` holds (looked at every
// few milliseconds) or limitMs passed; whether it holds. Unlike a wait that
// sleeps between its looks, the loop never rests while there are events.
bool RunLoopUntil(const std::function<bool()> &done, int limitMs)
{
    QEventLoop loop;
    QElapsedTimer limit;
    limit.start();
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || limit.elapsed() >= limitMs)
            loop.quit();
    });
    look.start(5);
    if (!done())
        loop.exec();
    return done();
}

} // namespace

// The settings look asked again as soon as it answered, every few times
// through a new session of its own (which reads the server settings), while
// a window on the window's thread runs a timer that never waits and takes
// the server's settings anew every few ticks, as the program does when it
// reads its settings again. The process lives, every look answers on the
// window's thread, and a box asked from the window's timer still stands
// over that window.
TEST(ServerLook, AskedInALoopBesideTheWindowsTimerAndNewServerSettings)
{
    TestDatabase db(Engine::Server);
    PX_REQUIRE_DATABASE(db);
    const QString name = db.name();
    Database::open(name, true);
    Database::release(name);
    const ServerSettings server = Database::server();
    const QString address = server.host + QLatin1Char(':') + QString::number(server.port);
    // Two ways of saying the same server, each made anew: the strings a
    // reader copies are freed as the next one is set.
    const auto settingsOf = [&](int round) {
        ServerSettings s = ServerSettings::fromServerName(address, server.user,
                                                          round % 2 ? QStringLiteral("nicht verlangt %1").arg(round)
                                                                    : QString());
        s.database = server.database;
        s.connectTimeoutSeconds = server.connectTimeoutSeconds + round % 2;
        return s;
    };

    QWidget window;
    window.show();
    int ticks = 0, settingsSet = 0, otherOwners = 0;
    int asked = 0, answered = 0, failed = 0, answeredElsewhere = 0;
    bool meetingOver = false;
    {
        ServerLook look;
        std::function<void()> ask;
        ask = [&] {
            const bool anew = asked % 8 == 0;
            const bool taken = look.ask(
                [name, anew] {
                    try {
                        if (anew)
                            Database::release(name);
                        return QVariant(Database::open(name).storedFilesVersion());
                    } catch (const std::exception &e) {
                        return QVariant(QString::fromUtf8(e.what()));
                    }
                },
                [&](const QVariant &version) {
                    ++answered;
                    if (QThread::currentThread() != qApp->thread())
                        ++answeredElsewhere;
                    if (version.typeId() != QMetaType::LongLong || version.toLongLong() != 0) {
                        ++failed;
                        ADD_FAILURE() << "look: " << version.toString().toStdString();
                    }
                    // Back to back, as a look asked on every tick of a busy window.
                    if (!meetingOver)
                        ask();
                });
            if (taken)
                ++asked;
        };
        QTimer tick(&window);
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, &window, [&] {
            ++ticks;
            if (ticks % 5 == 0)
                Database::setServer(settingsOf(++settingsSet));
            if (DialogOwner() != &window)
                ++otherOwners;
        });
        QElapsedTimer meeting;
        meeting.start();
        tick.start();
        ask();
        // At least a few looks, however slow the machine.
        EXPECT_TRUE(RunLoopUntil([&] { return meeting.elapsed() >= MeetingMs && answered >= 5; }, 120000));
        meetingOver = true;
        tick.stop();
        EXPECT_TRUE(RunLoopUntil([&] { return !look.busy() && answered == asked; }, 60000));
    }
    Database::setServer(server);

    EXPECT_GE(answered, 5);
    EXPECT_EQ(answered, asked);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(answeredElsewhere, 0);
    EXPECT_GT(settingsSet, 0);
    EXPECT_EQ(otherOwners, 0);
}

// What a handler on another thread throws ends that event only, and the
// thread goes on with the next; the program's handler (it looks at the
// network from the main window) is the window's thread's and hears only
// what was thrown there.
TEST(Application, AnExceptionOnAnotherThreadEndsOnlyItsEvent)
{
    std::atomic<int> handled{0};
    PendrixApplication::setExceptionHandler([&](const std::exception *) { ++handled; });
    QThread worker;
    QObject onWorker;
    onWorker.moveToThread(&worker);
    worker.start();
    std::atomic<bool> after{false};
    QMetaObject::invokeMethod(&onWorker, [] { throw std::runtime_error("Server nicht erreichbar"); },
                              Qt::QueuedConnection);
    QMetaObject::invokeMethod(&onWorker, [&] { after = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return after.load(); }, 30000));
    worker.quit();
    worker.wait();
    EXPECT_EQ(handled.load(), 0);

    bool afterHere = false;
    QTimer::singleShot(0, qApp, [] { throw std::runtime_error("Server nicht erreichbar"); });
    QTimer::singleShot(0, qApp, [&] { afterHere = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return afterHere; }, 30000));
    EXPECT_EQ(handled.load(), 1);
    PendrixApplication::setExceptionHandler({});
}
