// Fairness of the write lock between two workstations: two real processes
// write back to back into one database folder, each transaction a few
// records, and each records how long it waited for the write lock. Prints
// each side's number of transactions, its longest wait and how often the
// lock could not be had at all (error 10258). Not a test.
//
// Usage: lock_fairness [seconds]   (default 60)
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

TableDef runsDef()
{
    TableDef def;
    def.name = "Runs";
    def.integer("Nr").str("Side", 10).str("Text", 60);
    def.primary({"Nr"});
    def.index("Side", {"Side", "Nr"}, true);
    return def;
}

// Runs in each child process. Every loop pass starts `wait` just before the Transaction is built.
// Ten records are appended and committed, and one pass counts as one transaction. Passes go on
// until `seconds` of wall time have passed. A pass already started always finishes, so a run can
// go a little past the limit.
int worker(const QString &folder, int seconds, const QString &side)
{
    Database &db = Database::open(folder);
    Table runs(folder, "Runs");
    runs.open();
    qint64 longest = 0;
    int writes = 0, failures = 0, other = 0;
    // The sides take separate key ranges, so their Nr keys cannot collide. Side A writes 1, 2, ...
    // and side B writes 500000001, 500000002, ...
    int nr = side == QLatin1String("A") ? 0 : 500000000;
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < qint64(seconds) * 1000) {
        QElapsedTimer wait;
        wait.start();
        try {
            Transaction tr(db);
            // This is read as soon as the Transaction constructor returns, so `longest` leaves out
            // the time spent posting and committing.
            longest = std::max(longest, wait.elapsed());
            for (int i = 0; i < 10; ++i) {
                runs.append();
                runs.setValue("Nr", ++nr);
                runs.setValue("Side", side);
                runs.setValue("Text", QStringLiteral("Zeile %1 von %2").arg(nr).arg(side));
                runs.post();
            }
            tr.commit();
            ++writes;
        } catch (const EngineError &e) {
            // On the error path the reading also covers any posts and the commit attempt made
            // before the throw.
            longest = std::max(longest, wait.elapsed());
            if (e.code() == EngineCode::LockFailed)
                ++failures;
            else
                ++other;
        }
    }
    // The output is five space-separated fields: side, transactions, longest ms, lock failures,
    // other errors. The parent splits this line and rejects any other field count.
    std::printf("%s %d %lld %d %d\n", qPrintable(side), writes, static_cast<long long>(longest), failures, other);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--worker"))
        return worker(args[2], args[3].toInt(), args[4]);

    // A missing or non-numeric argument gives toInt 0, which is raised to 1 second.
    const int seconds = args.size() > 1 ? std::max(1, args[1].toInt()) : 60;
    QTemporaryDir dir;
    Database::open(dir.path(), true).createTable(runsDef(), 0);
    Database::release(dir.path());

    QProcess a, b;
    for (auto [process, side] : {std::pair{&a, "A"}, std::pair{&b, "B"}})
        process->start(app.applicationFilePath(),
                       {"--worker", dir.path(), QString::number(seconds), QString::fromLatin1(side)});
    bool ok = true;
    std::printf("%d s of back-to-back writes by two processes, 10 records per transaction\n", seconds);
    for (QProcess *p : {&a, &b}) {
        // The timeout is seconds plus 60 s; for the default that is 120000 ms. Process b's timeout
        // only starts once a has finished.
        if (!p->waitForFinished((seconds + 60) * 1000)) {
            std::printf("a worker did not finish\n");
            return 2;
        }
        const QStringList f = QString::fromLocal8Bit(p->readAllStandardOutput()).trimmed().split(' ');
        if (f.size() != 5) {
            std::printf("a worker failed: %s\n", qPrintable(QString::fromLocal8Bit(p->readAllStandardError())));
            return 2;
        }
        std::printf("side %s: %s transactions, longest wait for the write lock %s ms, lock failures (10258) %s, "
                    "other errors %s\n",
                    qPrintable(f[0]), qPrintable(f[1]), qPrintable(f[2]), qPrintable(f[3]), qPrintable(f[4]));
        // The goal is met only if both sides had zero lock failures and a longest wait below 1000
        // ms.
        ok = ok && f[3] == QLatin1String("0") && f[2].toLongLong() < 1000;
    }
    std::printf("%s\n", ok ? "goal met: every wait under 1 s, no lock failure" : "goal missed");
    return ok ? 0 : 1;
}
