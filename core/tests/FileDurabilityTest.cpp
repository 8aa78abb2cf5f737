// What the program reports as stored is on the disk when it is reported:
// every file or folder it puts in place by a rename (or a link) has its data
// synced before and its folder synced after. The renames, links and syncs of
// the process are watched (testing/SyncWatch.h) while each write runs.
#include "core/WKCfg.h"
#include "core/WKFiles.h"
#include "core/WKKopieren.h"
#include "core/tests/TeilnDef.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "platform/Table.h"
#include "testing/SyncWatch.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The name as the watch gives it: absolute, the folder's links resolved.
QString resolved(const QString &path)
{
    const QFileInfo info(path);
    return QFileInfo(info.absolutePath()).canonicalFilePath() + '/' + info.fileName();
}

} // namespace

// A competition with settings and a card log: its settings stored, the
// program's settings stored, a back-up, a restore of it, the settings copied
// from a server's copy, the competition copied over another.
TEST(Durability, EveryFileOrFolderRenamedIntoPlaceIsOnTheDiskWhenReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path(), wk = root + "/PXWK0003", other = root + "/PXWK0004",
                  cardLog = root + "/SILog/silog0003.sid", backup = root + "/Backup/WK0003";
    for (const QString &f : {wk, other, root + "/SILog", root + "/Backup"})
        ASSERT_TRUE(QDir().mkpath(f));
    for (const QString &f : {wk, other}) {
        Database::open(f, true).createTable(SmallTeilnDef(), 0);
        Database::closeAll(f);
    }
    writeFileBytes(cardLog, QByteArray(960, 'c'));

    struct Case
    {
        const char *what;
        std::function<void()> write;
        QStringList placed;       // what must have been put in place
        QString nameSyncedInto;   // a folder synced after the last rename, when not empty
    };
    const std::vector<Case> cases = {
        {"competition settings stored",
         [&] {
             TPXWKCfg cfg;
             cfg.SetFileFolder(wk);
             cfg.Name = QStringLiteral("Nachtlauf");
             cfg.Save();
         },
         {wk + "/WK.CFG"}, {}},
        {"program settings stored",
         [&] {
             IniFile ini(root + "/Pendrix.ini");
             ini.WriteString("Files", "Save", backup);
             ASSERT_TRUE(ini.UpdateFile());
         },
         {root + "/Pendrix.ini"}, {}},
        {"back-up", [&] {
             ASSERT_TRUE(QDir().mkdir(backup));
             const FileCopyResult r = BackupWKFolder(wk, cardLog, backup, {});
             ASSERT_TRUE(r.complete) << r.failedFile.toStdString() << ' ' << r.detail.toStdString();
         },
         {backup + "/WK.CFG", backup + "/Pendrix.db", backup + "/silog.sid"}, root + "/Backup"},
        {"restore", [&] {
             writeFileBytes(cardLog, QByteArray(1920, 'n'));
             const RestoreResult r = RestoreWKFolder(backup, wk, cardLog, {});
             ASSERT_EQ(r.status, RestoreStatus::Done) << r.detail.toStdString();
         },
         {wk, cardLog}, {}},
        {"settings fetched from the server's copy",
         [&] { ASSERT_TRUE(WriteFileCopy(other + "/WK.CFG", "[Event]\r\nName=Server\r\n")); }, {other + "/WK.CFG"},
         {}},
        {"competition copied over another", [&] {
             QString error;
             ASSERT_TRUE(CopyWKAll(wk, other, &error)) << error.toStdString();
         },
         {other}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SyncWatch watch;
        c.write();
        const QStringList renamed = watch.placed();
        for (const QString &name : c.placed)
            EXPECT_TRUE(renamed.contains(resolved(name))) << name.toStdString() << " was not put in place";
        for (const QString &line : watch.unsynced())
            ADD_FAILURE() << line.toStdString();
        if (!c.nameSyncedInto.isEmpty()) {
            EXPECT_TRUE(watch.syncedAfterLastRename(QFileInfo(c.nameSyncedInto).canonicalFilePath()))
                << c.nameSyncedInto.toStdString() << " is not synced at the end";
        }
        Database::closeAll(wk);
        Database::closeAll(other);
        Database::closeAll(backup);
    }
    // What the restore brought back is the back-up's.
    EXPECT_EQ(readFileBytes(cardLog), QByteArray(960, 'c'));
    EXPECT_EQ(readFileBytes(wk + "/WK.CFG"), readFileBytes(backup + "/WK.CFG"));
}
