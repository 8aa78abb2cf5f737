// A disk that reports a write error at the sync (testing/FailSync.h): what
// is put in place by a rename is said done only when its data and its folder
// reached the disk. A failed sync of the data leaves the old file where it
// was; a failed sync of the folder after the rename leaves the new one in
// place, in use, and said not yet safe.
#include "platform/FolderSync.h"
#include "platform/IniFile.h"

#include "testing/FailSync.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

struct FailureCase
{
    const char *what;
    int failing;    // what of the folder fails to sync; -1: nothing
    bool inPlace;   // the new text is there afterwards
    bool synced;
};

const std::vector<FailureCase> &failureCases()
{
    static const std::vector<FailureCase> cases = {
        {"every sync works", -1, true, true},
        {"the data's sync fails", PENDRIX_FAIL_SYNC_DATA, false, false},
        {"the folder's sync fails after the rename", PENDRIX_FAIL_SYNC_FOLDER, true, false},
    };
    return cases;
}

// The files of folder: nothing half-written may stay beside the file.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// The three ways of putting a file in place: a saved file committed, a side
// file renamed, a settings file updated.
TEST(FailingSync, OnlyWhatReachedTheDiskIsSaidDoneAndAFailedDataSyncKeepsTheOldFile)
{
    const std::vector<std::pair<const char *, std::function<PlaceResult(const QString &)>>> writers = {
        {"commit",
         [](const QString &file) {
             QSaveFile out(file);
             EXPECT_TRUE(out.open(QIODevice::WriteOnly));
             out.write("neu");
             return CommitIntoPlace(out);
         }},
        {"rename",
         [](const QString &file) {
             writeFileBytes(file + ".part", "neu");
             const PlaceResult placed = RenameIntoPlace(file + ".part", file);
             if (!placed.inPlace)
                 QFile::remove(file + ".part");
             return placed;
         }},
        {"settings file",
         [](const QString &file) {
             IniFile ini(file);
             ini.WriteString("General", "Text", "neu");
             const PlaceResult placed = ini.UpdateFile();
             // Pending as long as the file does not hold the change.
             EXPECT_EQ(ini.Modified(), !placed.inPlace);
             ini.DiscardChanges();
             return placed;
         }},
    };
    for (const auto &[how, write] : writers) {
        for (const FailureCase &c : failureCases()) {
            SCOPED_TRACE(std::string(how) + ": " + c.what);
            TempHome home;
            const QString folder = home.file("daten");
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString file = folder + "/test.ini";
            const QByteArray old = "[General]\r\nText=alt\r\n";
            writeFileBytes(file, old);
            std::optional<FailingSyncs> disk;
            if (c.failing >= 0)
                disk.emplace(folder, c.failing);
            const PlaceResult placed = write(file);
            EXPECT_EQ(pendrix_failed_syncs() > 0, c.failing >= 0);
            disk.reset();
            EXPECT_EQ(placed.inPlace, c.inPlace);
            EXPECT_EQ(placed.synced, c.synced);
            EXPECT_EQ(bool(placed), c.inPlace && c.synced);
            EXPECT_EQ(placed.notYetSafe(), c.inPlace && !c.synced);
            EXPECT_EQ(readFileBytes(file).contains("neu"), c.inPlace) << readFileBytes(file).toStdString();
            if (!c.inPlace) {
                EXPECT_EQ(readFileBytes(file), old);
            }
            EXPECT_EQ(filesIn(folder), QStringList{"test.ini"});
        }
    }
}

// A folder renamed into place: its own entries synced first (a failure
// there leaves it where it was), the folder above after.
TEST(FailingSync, AFolderRenamedIntoPlaceIsSaidDoneOnlyWithBothFoldersSynced)
{
    struct Case
    {
        const char *what;
        bool failNew, failAbove;
        bool inPlace, synced;
    };
    const Case cases[] = {
        {"every sync works", false, false, true, true},
        {"the new folder's sync fails", true, false, false, false},
        {"the folder above fails after the rename", false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const QString above = home.file("oben"), from = above + "/neu", to = above + "/ziel";
        ASSERT_TRUE(QDir().mkpath(from));
        writeFileBytes(from + "/a.txt", "a");
        std::optional<FailingSyncs> disk;
        if (c.failNew || c.failAbove)
            disk.emplace(c.failNew ? from : above, PENDRIX_FAIL_SYNC_FOLDER);
        const PlaceResult placed = RenameIntoPlace(from, to);
        EXPECT_EQ(pendrix_failed_syncs() > 0, c.failNew || c.failAbove);
        disk.reset();
        EXPECT_EQ(placed.inPlace, c.inPlace);
        EXPECT_EQ(placed.synced, c.synced);
        EXPECT_EQ(QFileInfo::exists(to + "/a.txt"), c.inPlace);
        EXPECT_EQ(QFileInfo::exists(from + "/a.txt"), !c.inPlace);
    }
}
