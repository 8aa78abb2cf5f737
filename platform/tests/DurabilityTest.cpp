// A commit the program reports is on the disk when it is reported. In a
// rollback journal the commit is the removal of the journal: the folder
// that held it must be synced after that, or a power cut in the seconds
// after the commit brings the journal back and the next open rolls the
// transaction back. The engine's file layer is watched here by a layer of
// the test's own between the engine and the system's: every removal of a
// journal says whether its folder is synced after it.
#include "platform/Database.h"
#include "platform/Table.h"
#include "platform/tests/NotesTable.h"

#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Removal
{
    std::string file;
    bool folderSynced;
};

std::mutex removalsMutex;
std::vector<Removal> removals;
sqlite3_vfs *systemLayer = nullptr;
sqlite3_vfs watchingLayer;

int watchedDelete(sqlite3_vfs *, const char *name, int syncFolder)
{
    {
        std::lock_guard<std::mutex> lock(removalsMutex);
        removals.push_back({name, syncFolder != 0});
    }
    return systemLayer->xDelete(systemLayer, name, syncFolder);
}

// The watching layer is the default while it lives; connections made
// meanwhile are closed before it goes.
struct WatchedRemovals
{
    WatchedRemovals()
    {
        systemLayer = sqlite3_vfs_find(nullptr);
        watchingLayer = *systemLayer;
        watchingLayer.zName = "pendrix-test-watch";
        watchingLayer.pNext = nullptr;
        watchingLayer.xDelete = watchedDelete;
        sqlite3_vfs_register(&watchingLayer, 1);
        removals.clear();
    }
    ~WatchedRemovals()
    {
        sqlite3_vfs_register(systemLayer, 1);
        sqlite3_vfs_unregister(&watchingLayer);
    }
};

void add(const QString &folder, int id)
{
    Table t(folder, "Notes");
    t.open();
    t.append();
    t.setValue("IdNr", id);
    t.setValue("Text", QStringLiteral("Zeit"));
    t.post();
}

} // namespace

// Every file the program writes (a competition, the program's own
// databases, a back-up), from the main thread and from a worker with its
// own connection: each journal removed at a commit is followed by a sync
// of its folder.
TEST(Durability, EveryCommitOfEveryFileSyncsTheFolderAfterItsJournalWent)
{
    QTemporaryDir dir;
    const QString competition = dir.filePath("PXWK0001"), program = dir.filePath("DB"),
                  backup = dir.filePath("Sicherung");
    for (const QString &f : {competition, program, backup})
        ASSERT_TRUE(QDir().mkpath(f));
    {
        WatchedRemovals watch;
        for (const QString &f : {competition, program}) {
            Database &db = Database::open(f, true);
            db.createTable(notesDef(), 0);
            add(f, 1);
        }
        std::thread worker([&] {
            add(competition, 2);
            Database::release(competition);
        });
        worker.join();
        Database::open(competition).backupTo(backup);
        for (const QString &f : {competition, program})
            Database::closeAll(f);
    }
    std::vector<std::string> seen;
    for (const Removal &r : removals) {
        const std::string file = r.file.substr(r.file.find_last_of('/') + 1);
        if (file.size() < 8 || file.compare(file.size() - 8, 8, "-journal") != 0)
            continue;
        seen.push_back(r.file);
        EXPECT_TRUE(r.folderSynced) << "the folder of " << r.file << " is not synced after its journal went";
    }
    // The competition (both threads), the program's database and the back-up each committed.
    for (const QString &f : {competition, program, backup}) {
        const std::string prefix = f.toStdString() + "/";
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const std::string &s) { return s.rfind(prefix, 0) == 0; }))
            << "no commit seen in " << prefix;
    }
}
