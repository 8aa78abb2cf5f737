/*
 * Tests of the file helpers. CountFiles counts only the files lying directly in a folder, hidden
 * and read-only ones included, takes the folder with or without a trailing slash or backslash, and
 * gives 0 for a missing folder. MakeTempName gives full paths in the system temp folder, starting
 * with TEMP, for which no file of any extension exists. DeleteFilesByMask removes the files named
 * as the mask, with or without an extension and in any case, returns 0 also when nothing matched,
 * and returns -1 when a matching file stays.
 */
#include "core/FileUtil.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Only the file's existence matters, so each one holds a single byte.
void touch(const QString &path) { writeFileBytes(path, "x"); }

TEST(FileUtil, CountFilesCountsFilesOnly)
{
    QTemporaryDir dir;
    touch(dir.filePath("a.txt"));
    touch(dir.filePath(".hidden"));
    touch(dir.filePath("ro.dat"));
    QFile::setPermissions(dir.filePath("ro.dat"), QFileDevice::ReadOwner);
    QDir(dir.path()).mkdir("sub");
    touch(dir.filePath("sub/inner.txt"));
    // Three files: a.txt, .hidden and the read-only ro.dat; neither the folder sub nor
    // sub/inner.txt is counted.
    EXPECT_EQ(CountFiles(dir.path()), 3);
    EXPECT_EQ(CountFiles(dir.path() + "/"), 3);
    EXPECT_EQ(CountFiles(dir.path() + "\\"), 3);
    // A missing folder counts as empty rather than as an error.
    EXPECT_EQ(CountFiles(dir.filePath("missing")), 0);
}

TEST(FileUtil, MakeTempNameIsUniqueAndUnused)
{
    QSet<QString> names;
    for (int i = 0; i < 50; ++i) {
        const QString name = MakeTempName();
        EXPECT_TRUE(QFileInfo(name).fileName().startsWith("TEMP")) << name.toStdString();
        // The absolute path of each name equals the temp folder, so the names are full paths and
        // not bare file names.
        EXPECT_EQ(QFileInfo(name).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_FALSE(QFileInfo::exists(name));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50);

    // A name whose ".txt" file already lies there is not handed out again.
    const QString taken = MakeTempName();
    touch(taken + ".txt");
    // The next names differ anyway; the check is that none collides with a file.
    for (int i = 0; i < 5; ++i) {
        const QString name = MakeTempName();
        EXPECT_NE(name, taken);
        // The pattern name.* finds a file of that stem whatever its extension, so an empty list
        // means no file collides with the name.
        EXPECT_TRUE(QDir(QFileInfo(name).absolutePath())
                        .entryList({QFileInfo(name).fileName() + ".*"}, QDir::Files)
                        .isEmpty());
    }
    QFile::remove(taken + ".txt");
}

TEST(FileUtil, DeleteFilesByMask)
{
    QTemporaryDir dir;
    for (const char *name : {"Teiln.dat", "Teiln.idx", "TEILN.blb", "Teiln", "Teilnehmer.dat", "Kat.dat"})
        touch(dir.filePath(name));
    // Teiln.dat, Teiln.idx, the upper-case TEILN.blb and the bare Teiln go; Teilnehmer.dat stays
    // because its stem is longer than the mask.
    EXPECT_EQ(DeleteFilesByMask("Teiln", dir.path() + "/"), 0);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, QStringList({"Kat.dat", "Teilnehmer.dat"}));
    EXPECT_EQ(DeleteFilesByMask("Nothing", dir.path()), 0);
}

TEST(FileUtil, DeleteFilesByMaskReportsAFileThatStays)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    QTemporaryDir dir;
    touch(dir.filePath("Kat.dat"));
    touch(dir.filePath("Kat.idx"));
    // A folder without write permission keeps its files.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Both files are still there, and the return value reports it as -1.
    EXPECT_EQ(DeleteFilesByMask("Kat", dir.path()), -1);
    // Write permission comes back before the files are counted, so QTemporaryDir can still remove
    // the folder at the end.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

} // namespace
