// Stores, lists and back-ups on a disk that reports a write error at the sync
// (testing/FailSync.h): said done only when on the disk; a failed sync of the
// data keeps what was there ("nicht gespeichert"); a failed sync of the folder
// after the rename leaves the new one in use and says it is not yet safe.
#include "core/AppCfg.h"
#include "core/WKCfg.h"
#include "core/WKFiles.h"
#include "core/XMLList.h"
#include "core/tests/TeilnDef.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "platform/Table.h"
#include "testing/FailSync.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The settings store of the settings dialogs: what it says, what the file
// and memory hold afterwards.
struct SettingsCase
{
    const char *what;
    int failing;               // what of the competition folder fails to sync; -1: nothing
    const char *said;          // the start of the text the store throws; empty: stored
    const char *fileName;      // the name WK.CFG holds afterwards
};

} // namespace

TEST(FailingDisk, TheSettingsStoreSaysWhetherTheChangeIsStoredInUseOrOnTheDisk)
{
    const SettingsCase cases[] = {
        {"every sync works", -1, "", "Nachtlauf"},
        {"the data's sync fails", PENDRIX_FAIL_SYNC_DATA, "Ihre Änderung der Einstellungen wurde nicht gespeichert",
         "Stadtlauf"},
        {"the folder's sync fails after the rename", PENDRIX_FAIL_SYNC_FOLDER,
         "Ihre Änderung der Einstellungen steht in der Datei", "Nachtlauf"},
    };
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const QString folder = home.file("PXWK0001");
        ASSERT_TRUE(QDir().mkpath(folder));
        TPXWKCfg cfg;
        cfg.SetFileFolder(folder);
        cfg.Name = "Stadtlauf";
        cfg.Save();
        cfg.Name = "Nachtlauf";
        QString said;
        {
            std::optional<FailingSyncs> disk;
            if (c.failing >= 0)
                disk.emplace(folder, c.failing);
            try {
                cfg.Save();
            } catch (const WKCfgNotStored &e) {
                said = e.text();
            }
            EXPECT_EQ(pendrix_failed_syncs() > 0, c.failing >= 0);
        }
        EXPECT_TRUE(QString(c.said).isEmpty() ? said.isEmpty() : said.startsWith(c.said)) << said.toStdString();
        if (c.failing == PENDRIX_FAIL_SYNC_FOLDER) {
            EXPECT_TRUE(said.contains("noch nicht sicher auf dem Datenträger")) << said.toStdString();
            EXPECT_TRUE(said.contains(QDir::toNativeSeparators(cfg.FileName))) << said.toStdString();
        }
        // Memory is what the file holds: the change, when it is in place.
        TPXWKCfg read;
        read.SetFileFolder(folder);
        read.Load();
        EXPECT_EQ(read.Name, c.fileName);
        EXPECT_EQ(cfg.Name, c.fileName);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"WK.CFG"});
    }
}

// The program settings file: a store whose data does not reach the disk
// leaves the file as it was and says it is not written; a store in place
// whose folder could not be synced is written and in use, and says that it
// is not yet safe.
TEST(FailingDisk, TheProgramSettingsStoreSaysWhetherTheFileIsWrittenInUseOrOnTheDisk)
{
    struct Case
    {
        const char *what;
        int failing;
        bool thrown;
        const char *said;
        const char *saveFolder; // what the file holds afterwards
    };
    const Case cases[] = {
        {"every sync works", -1, false, "", "/neu"},
        {"the data's sync fails", PENDRIX_FAIL_SYNC_DATA, true, "Datei kann nicht geschrieben werden", "/alt"},
        {"the folder's sync fails after the rename", PENDRIX_FAIL_SYNC_FOLDER, true,
         "Datei ist geschrieben und gilt, ist aber noch nicht sicher auf dem Datenträger", "/neu"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const QString ini = home.file("Pendrix.ini");
        TPXAppCfg cfg(ini);
        cfg.SaveFolder = "/alt";
        cfg.Save();
        cfg.SaveFolder = "/neu";
        std::optional<IniWriteError> error;
        {
            std::optional<FailingSyncs> disk;
            if (c.failing >= 0)
                disk.emplace(home.path(), c.failing);
            try {
                cfg.Save();
            } catch (const IniWriteError &e) {
                error = e;
            }
        }
        ASSERT_EQ(error.has_value(), c.thrown);
        if (error) {
            EXPECT_TRUE(QString::fromUtf8(error->what()).startsWith(c.said)) << error->what();
            EXPECT_EQ(error->fileName, ini);
            RecordProperty(c.what, error->what());
        }
        EXPECT_EQ(TPXAppCfg(ini).SaveFolder, c.saveFolder);
    }
}

// The change is in place but its folder never reached the disk: the next
// store of the same settings is said done only when that sync is.
TEST(FailingDisk, StoringTheSameSettingsAgainSyncsTheFolderTheFirstStoreCouldNot)
{
    TempHome home;
    const QString folder = home.file("PXWK0001");
    ASSERT_TRUE(QDir().mkpath(folder));
    TPXWKCfg cfg;
    cfg.SetFileFolder(folder);
    cfg.Name = "Nachtlauf";
    {
        FailingSyncs disk(folder, PENDRIX_FAIL_SYNC_FOLDER);
        EXPECT_THROW(cfg.Save(), WKCfgNotYetSafe);
        EXPECT_THROW(cfg.Save(), WKCfgNotYetSafe);
    }
    EXPECT_NO_THROW(cfg.Save());
    EXPECT_EQ(cfg.Name, "Nachtlauf");
}

// A back-up: the folder above it synced last, its files each into its
// folder. Said done only when every sync worked; a data sync that fails
// leaves it incomplete.
TEST(FailingDisk, ABackupIsSaidSafeOnlyWithEveryFolderSynced)
{
    struct Case
    {
        const char *what;
        QString failing; // below the root; empty: nothing
        int kind;
        bool complete, synced;
    };
    const Case cases[] = {
        {"every sync works", "", 0, true, true},
        {"the folder above the back-up", "Backup", PENDRIX_FAIL_SYNC_FOLDER, true, false},
        // The engine refuses its copy of the database there as a whole.
        {"the back-up's own folder", "Backup/WK0001", PENDRIX_FAIL_SYNC_FOLDER, false, false},
        {"the data of a copied file", "Backup/WK0001", PENDRIX_FAIL_SYNC_DATA, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const QString root = home.path(), wk = root + "/PXWK0001", target = root + "/Backup/WK0001",
                      cardLog = root + "/SILog/silog0001.sid";
        for (const QString &f : {wk, target, root + "/SILog"})
            ASSERT_TRUE(QDir().mkpath(f));
        Database::open(wk, true).createTable(SmallTeilnDef(), 0);
        Database::closeAll(wk);
        writeFileBytes(wk + "/WK.CFG", "[Event]\r\nName=Testlauf\r\n");
        writeFileBytes(cardLog, QByteArray(960, 'c'));
        FileCopyResult r;
        {
            std::optional<FailingSyncs> disk;
            if (!c.failing.isEmpty())
                disk.emplace(root + '/' + c.failing, c.kind);
            r = BackupWKFolder(wk, cardLog, target, {});
            EXPECT_EQ(pendrix_failed_syncs() > 0, !c.failing.isEmpty());
        }
        Database::closeAll(target);
        Database::closeAll(wk);
        EXPECT_EQ(r.complete, c.complete) << r.failedFile.toStdString() << ' ' << r.detail.toStdString();
        EXPECT_EQ(r.complete && r.synced, c.complete && c.synced)
            << r.failedFile.toStdString() << ' ' << r.detail.toStdString();
        if (c.complete)
            EXPECT_EQ(QDir(target).entryList(QDir::Files, QDir::Name),
                      (QStringList{Database::fileName(), "WK.CFG", BackupCardLogName()}));
    }
}

// A restore whose folder above could not be synced after the swap: the
// back-up is the competition, the old one is gone, and it is said not synced.
TEST(FailingDisk, ARestoreInPlaceWithTheFolderAboveNotSyncedIsNotSyncedNotFailed)
{
    TempHome home;
    const QString root = home.path(), wk = root + "/PXWK0001", backup = root + "/Backup/WK0001",
                  cardLog = root + "/SILog/silog0001.sid";
    for (const QString &f : {wk, backup, root + "/SILog"})
        ASSERT_TRUE(QDir().mkpath(f));
    for (const QString &f : {wk, backup}) {
        Database::open(f, true).createTable(SmallTeilnDef(), 0);
        Database::closeAll(f);
    }
    writeFileBytes(wk + "/WK.CFG", "[Event]\r\nName=Alt\r\n");
    writeFileBytes(backup + "/WK.CFG", "[Event]\r\nName=Gesichert\r\n");
    RestoreResult r;
    {
        FailingSyncs disk(root, PENDRIX_FAIL_SYNC_FOLDER);
        r = RestoreWKFolder(backup, wk, cardLog, {});
        EXPECT_GT(disk.failed(), 0u);
    }
    EXPECT_EQ(r.status, RestoreStatus::NotSynced) << r.detail.toStdString();
    EXPECT_EQ(readFileBytes(wk + "/WK.CFG"), QByteArray("[Event]\r\nName=Gesichert\r\n"));
    EXPECT_FALSE(QFileInfo::exists(wk + ".old"));
    EXPECT_FALSE(QFileInfo::exists(wk + ".restore"));
}

namespace {
// One record per key, each an element of its own.
class Records : public TXMLListRecords
{
public:
    QString Root() const override { return "StartList"; }
    bool MoveTo(int key) override
    {
        m_key = key;
        return true;
    }
    QString Record() override { return QStringLiteral("<PersonStart>%1</PersonStart>").arg(m_key); }

private:
    int m_key = 0;
};
} // namespace

// An IOF XML list: the previous list stays when the data's sync fails; the
// new one in place with its folder not synced is not yet safe.
TEST(FailingDisk, AnXmlListIsSaidWrittenOnlyOnTheDisk)
{
    struct Case
    {
        const char *what;
        int failing;
        bool inPlace, synced;
    };
    const Case cases[] = {
        {"every sync works", -1, true, true},
        {"the data's sync fails", PENDRIX_FAIL_SYNC_DATA, false, false},
        {"the folder's sync fails after the rename", PENDRIX_FAIL_SYNC_FOLDER, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const QString folder = home.file("listen"), file = folder + "/start.xml";
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFileBytes(file, "vorige Liste");
        Records records;
        PlaceResult placed;
        {
            std::optional<FailingSyncs> disk;
            if (c.failing >= 0)
                disk.emplace(folder, c.failing);
            placed = WriteXMLList(file, records, {7, 8});
        }
        EXPECT_EQ(placed.inPlace, c.inPlace);
        EXPECT_EQ(placed.synced, c.synced);
        EXPECT_EQ(readFileBytes(file).contains("<PersonStart>8</PersonStart>"), c.inPlace);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"start.xml"});
    }
}
