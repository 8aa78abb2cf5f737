/*
 * Tests back-up, restore, recognition and deletion of competition folders under a temporary data
 * root. The fixture builds competition 3 with its database, config, hidden, read-only and lock
 * files, plus a card log kept in a separate SILog folder. Small helpers list a folder's entries
 * and read the participant names back from a table, so each test can compare whole sorted lists.
 * Back-up tests check which files the copy holds and how failures are reported. Restore tests
 * check what comes back, and that a failed restore leaves the competition untouched. IsWKFolder
 * and DeleteWKFolder are checked case by case against paths that only look like competition
 * folders.
 */
#include "core/WKFiles.h"

#include "core/tests/TeilnDef.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Subfolder names are sorted so comparisons do not depend on the order the file system returns.
// The restore tests use this to prove that no scratch folder is left in the data root.
QStringList folders(const QString &folder)
{
    QStringList list = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    list.sort();
    return list;
}

QStringList names(const QString &folder)
{
    // Hidden and system entries are included so that .hidden is counted.
    QStringList list = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Names ending in .part are dropped from the list, so such files never affect a comparison.
    list.removeIf([](const QString &n) { return n.endsWith(".part"); });
    list.sort();
    return list;
}

// A data root with competition 3: a database with participants, WK.CFG, a
// hidden and a read-only file, two lock files, and its card log in SILog.
class WKFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        root = m_root.path();
        wk = root + "/PXWK0003";
        cardLog = root + "/SILog/silog0003.sid";
        QDir().mkpath(wk);
        QDir().mkpath(root + "/SILog");
        Database::open(wk, true).createTable(SmallTeilnDef(), 0);
        setNames({{1, "Amsel"}, {2, "Buche"}});
        writeFileBytes(wk + "/WK.CFG", "[Event]\r\nName=Testlauf\r\n");
        writeFileBytes(wk + "/.hidden", "h");
        writeFileBytes(wk + "/readonly.txt", "r");
        // The copy of this file keeps its read-only flag, so the second back-up in the first test
        // has to replace a read-only target.
        QFile::setPermissions(wk + "/readonly.txt", QFile::ReadOwner);
        // Two lock files with differently cased extensions: neither one may appear in a back-up.
        writeFileBytes(wk + "/Teiln.lck", "");
        writeFileBytes(wk + "/OTHER.LCK", "");
        // 960 bytes of 'c' give the restore tests an exact content to compare against after
        // "newer" has overwritten the log.
        writeFileBytes(cardLog, QByteArray(960, 'c'));
    }
    void TearDown() override
    {
        Database::release(wk);
        QFile::setPermissions(wk + "/readonly.txt", QFile::ReadOwner | QFile::WriteOwner);
    }

    // Every existing row is deleted by repeatedly removing the first record until the count
    // reaches zero. The given rows are then appended, each one posted on its own.
    void setNames(const std::vector<std::pair<int, QString>> &rows)
    {
        Table t(wk, "Teiln");
        t.open();
        while (t.recordCount() > 0) {
            t.first();
            t.deleteRecord();
        }
        for (const auto &[id, name] : rows) {
            t.append();
            t.setValue("IdNr", id);
            t.setValue("Name", name);
            t.post();
        }
    }

    QStringList namesIn(const QString &folder)
    {
        Table t(folder, "Teiln");
        t.open();
        QStringList list;
        for (t.first(); !t.eof(); t.next())
            list << t.value("Name").toString();
        t.close();
        return list;
    }

    // The callback counts steps. A complete back-up must report progress exactly as often as
    // CountFolderFiles counts files in the competition folder.
    QString backupInto(const QString &name)
    {
        const QString target = root + "/" + name;
        QDir().mkpath(target);
        int steps = 0;
        const FileCopyResult r = BackupWKFolder(wk, cardLog, target, [&] { ++steps; });
        // On failure, the message names the file that failed and the detail text.
        EXPECT_TRUE(r.complete) << r.failedFile.toStdString() << r.detail.toStdString();
        EXPECT_EQ(steps, CountFolderFiles(wk));
        return target;
    }

    QTemporaryDir m_root;
    QString root, wk, cardLog;
};

TEST_F(WKFilesTest, BackupHoldsEveryFileButLockFilesAndTheCardLogUnderItsFixedName)
{
    // An open table with a pending read and another connection's view must
    // not keep the copy from being taken.
    Table open(wk, "Teiln");
    open.open();
    const QString target = backupInto("Backup/WK0003");
    // The card log arrives as silog.sid, not as silog0003.sid. Both lock files are absent from the
    // copy.
    EXPECT_EQ(names(target), (QStringList{".hidden", "Pendrix.db", "WK.CFG", "readonly.txt", "silog.sid"}));
    EXPECT_EQ(readFileBytes(target + "/silog.sid"), readFileBytes(cardLog));
    EXPECT_EQ(namesIn(target), (QStringList{"Amsel", "Buche"}));
    // The copy's database is released before the next back-up writes into the same folder.
    Database::release(target);

    // A second back-up into the same folder replaces the read-only copy.
    setNames({{7, "Zeder"}});
    open.close();
    backupInto("Backup/WK0003");
    EXPECT_EQ(namesIn(target), QStringList{"Zeder"});
    Database::release(target);
}

TEST_F(WKFilesTest, BackupLeavesTheJournalOfTheLiveDatabaseBehind)
{
    // A journal beside a consistent copy would be rolled back into it on open.
    writeFileBytes(wk + "/Pendrix.db-journal", "");
    const QString target = backupInto("b");
    EXPECT_FALSE(QFileInfo::exists(target + "/Pendrix.db-journal"));
    Database::release(target);
}

TEST_F(WKFilesTest, BackupWithoutCardLogHoldsNone)
{
    QFile::remove(cardLog);
    const QString target = backupInto("b");
    EXPECT_FALSE(QFileInfo::exists(target + "/silog.sid"));
}

TEST_F(WKFilesTest, BackupThatCannotWriteAFileSaysWhich)
{
    const QString target = root + "/b";
    // Copying WK.CFG must fail because a folder already holds that path. An empty callback is
    // passed, which the back-up accepts.
    QDir().mkpath(target + "/WK.CFG");   // a folder where the file should go
    const FileCopyResult r = BackupWKFolder(wk, cardLog, target, {});
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.failedFile, "WK.CFG");
}

TEST_F(WKFilesTest, RestoreBringsBackRecordsAndCardLog)
{
    const QString backup = backupInto("b");
    Database::release(backup);
    setNames({{9, "Weide"}});
    writeFileBytes(cardLog, "newer");
    writeFileBytes(wk + "/extra.txt", "made after the back-up");

    // A table left open on the competition is closed, not left on the old file.
    Table open(wk, "Teiln");
    open.open();
    open.first();
    open.edit();
    open.setValue("Name", "pending");
    int steps = 0;
    // The restore runs while the open table still has an unposted edit pending.
    const RestoreResult r = RestoreWKFolder(backup, wk, cardLog, [&] { ++steps; });
    ASSERT_EQ(r.status, RestoreStatus::Done) << r.detail.toStdString();
    EXPECT_FALSE(open.active());
    open.open();
    EXPECT_TRUE(open.database().wantsFullCheck()) << "a restored file is read whole once before it is used";
    EXPECT_EQ(open.recordCount(), 2);
    EXPECT_EQ(namesIn(wk), (QStringList{"Amsel", "Buche"}));
    // The card log comes back from the back-up's silog.sid to its own path. It is not left inside
    // the competition folder.
    EXPECT_EQ(readFileBytes(cardLog), QByteArray(960, 'c'));
    EXPECT_FALSE(QFileInfo::exists(wk + "/silog.sid"));
    // A file created after the back-up is gone, so the folder's contents are replaced, not merged.
    EXPECT_FALSE(QFileInfo::exists(wk + "/extra.txt"));
    EXPECT_EQ(steps, CountFolderFiles(backup));
    // Nothing is left beside the competition.
    EXPECT_EQ(folders(root), (QStringList{"PXWK0003", "SILog", "b"}));
}

// The workstation's card log holds the cards read here: a back-up that
// brings none leaves it as it is.
TEST_F(WKFilesTest, RestoreOfABackupWithoutCardLogKeepsTheCardLog)
{
    QFile::remove(cardLog);
    const QString backup = backupInto("b");
    // The card log is rewritten after the back-up, so an unchanged "newer" proves the restore did
    // not touch it.
    writeFileBytes(cardLog, "newer");
    ASSERT_EQ(RestoreWKFolder(backup, wk, cardLog, {}).status, RestoreStatus::Done);
    EXPECT_EQ(readFileBytes(cardLog), "newer");
}

TEST_F(WKFilesTest, FailedRestoreLeavesTheCompetitionAsItWas)
{
    const QString backup = backupInto("b");
    Database::release(backup);
    setNames({{9, "Weide"}});
    writeFileBytes(cardLog, "newer");
    const QStringList before = names(wk);

    struct Case
    {
        const char *what;
        std::function<void()> spoil;
        RestoreStatus expected;
    };
    const std::vector<Case> cases = {
        {"back-up file that cannot be read",
         [&] { QFile::link(root + "/nowhere", backup + "/broken"); }, RestoreStatus::CopyFailed},
        {"back-up without database", [&] { QFile::remove(backup + "/Pendrix.db"); }, RestoreStatus::NoDatabase},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Damage is never undone, so the second case runs with the broken link still present and
        // must still report NoDatabase.
        c.spoil();
        EXPECT_EQ(RestoreWKFolder(backup, wk, cardLog, {}).status, c.expected);
        EXPECT_EQ(namesIn(wk), QStringList{"Weide"});
        // The competition keeps its full file list and its records, not just its database.
        EXPECT_EQ(names(wk), before);
        EXPECT_EQ(readFileBytes(cardLog), "newer");
        EXPECT_EQ(folders(root), (QStringList{"PXWK0003", "SILog", "b"}));
    }
}

TEST(WKFolderTest, OnlyCompetitionFoldersOfTheDataRootCount)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir().mkpath(root + "/PXWK0003");
    QDir().mkpath(root + "/other/PXWK0004");
    // PXWK0005 has a valid competition name but is a link to another folder, so the name alone is
    // not enough.
    QFile::link(root + "/other", root + "/PXWK0005");
    struct Case
    {
        QString folder;
        bool expected;
    };
    // Accepted: exactly four digits after an uppercase PXWK, other than 0000, in a direct child of
    // the root once trailing slashes and .. are resolved. Rejected: the root itself, nested
    // competition folders and links.
    const std::vector<Case> cases = {
        {root + "/PXWK0003", true},
        {root + "/PXWK0003/", true},
        {root + "/other/../PXWK0003", true},
        {root + "/PXWK9999", true},
        {root, false},
        {root + "/", false},
        {root + "/PXWK0000", false},
        {root + "/PXWK12", false},
        {root + "/PXWK00031", false},
        {root + "/PXWKABCD", false},
        {root + "/pxwk0003", false},
        {root + "/PXWK0003/..", false},
        {root + "/other/PXWK0004", false},
        {root + "/PXWK0005", false},   // a link to elsewhere
        {"", false},
        {"/", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsWKFolder(root, c.folder), c.expected) << c.folder.toStdString();
    // With an empty root, even a bare competition name is rejected.
    EXPECT_FALSE(IsWKFolder("", "PXWK0003"));
}

TEST(WKFolderTest, DeleteRemovesOnlyACompetitionFolder)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString wk = root + "/PXWK0003";
    QDir().mkpath(wk + "/sub");
    QDir().mkpath(root + "/keep");
    writeFileBytes(root + "/keep/file", "k");
    writeFileBytes(wk + "/readonly", "r");
    QFile::setPermissions(wk + "/readonly", QFile::ReadOwner);
    writeFileBytes(wk + "/sub/file", "s");
    // The link inside the competition points at keep, and keep/file must survive the deletion.
    QFile::link(root + "/keep", wk + "/link");
    // The database stays open while the folder is deleted.
    Database::open(wk, true);

    EXPECT_EQ(DeleteWKFolder(root, root), DeleteStatus::Refused);
    EXPECT_EQ(DeleteWKFolder(root, root + "/keep"), DeleteStatus::Refused);
    // keep/.. resolves to the root, which is not a competition folder of keep, so the deletion is
    // refused.
    EXPECT_EQ(DeleteWKFolder(root + "/keep", root + "/keep/.."), DeleteStatus::Refused);
    EXPECT_EQ(DeleteWKFolder(root, wk), DeleteStatus::Deleted);
    EXPECT_FALSE(QFileInfo::exists(wk));
    EXPECT_EQ(readFileBytes(root + "/keep/file"), "k");
}

} // namespace
