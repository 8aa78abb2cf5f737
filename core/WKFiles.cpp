#include "core/WKFiles.h"

#include "core/MLTranslator.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/FolderSync.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

QString cleanAbsolute(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && (p.endsWith('/') || p.endsWith('\\')))
        p.chop(1);
    return QDir::cleanPath(QFileInfo(p).absoluteFilePath());
}

QStringList plainFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool containsName(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// Removes a folder this module made itself beside a competition folder.
void removeSideFolder(const QString &folder)
{
    QFileInfo info(folder);
    if (info.isSymLink())
        QFile::remove(folder);
    else if (info.exists())
        QDir(folder).removeRecursively();
}

} // namespace

PlaceResult CopyFileReplacing(const QString &from, const QString &to, QString *detail)
{
    const QString partial = to + ".part";
    QFile::remove(partial);
    QFile source(from);
    if (!source.copy(partial)) {
        if (detail)
            *detail = source.errorString();
        QFile::remove(partial);
        return {};
    }
    // A copy of a read-only file is read-only too; the next back-up into the
    // same folder must be able to replace it.
    QFile::setPermissions(partial, QFile::permissions(partial) | QFile::WriteOwner);
    const PlaceResult placed = RenameIntoPlace(partial, to);
    if (!placed.inPlace) {
        if (detail)
            *detail = QStringLiteral("cannot rename into place");
        QFile::remove(partial);
    } else if (!placed.synced && detail) {
        *detail = QStringLiteral("cannot sync the folder of ") + to;
    }
    return placed;
}

bool WriteFileCopy(const QString &file, const QByteArray &bytes)
{
    QFile local(file);
    if (local.open(QIODevice::ReadOnly) && local.readAll() == bytes)
        return true;
    local.close();
    QDir().mkpath(QFileInfo(file).path());
    QSaveFile copy(file);
    return copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size() && CommitIntoPlace(copy);
}

QString NotYetSafeText(const QString &what)
{
    return MLTranslate(QStringLiteral("%1 ist an seinem Platz und gilt ab jetzt, ist aber noch nicht sicher auf dem "
                                      "Datenträger: ein Stromausfall jetzt kann den vorigen Stand zurückbringen. "
                                      "Datenträger prüfen und nochmals versuchen."))
        .arg(QDir::toNativeSeparators(what));
}

QString NotWrittenReason(const QString &fileName)
{
    const QFileInfo file(fileName);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return MLTranslate(QStringLiteral("Den Ordner %1 gibt es nicht."))
            .arg(QDir::toNativeSeparators(folder.filePath()));
    if (file.exists() && !file.isWritable())
        return MLTranslate(QStringLiteral("Die Datei ist schreibgeschützt und bleibt, wie sie war."));
    if (!folder.isWritable())
        return MLTranslate(QStringLiteral("Im Ordner %1 besteht kein Schreibrecht. Eine Datei, die vorher dort war, "
                                          "bleibt unverändert."))
            .arg(QDir::toNativeSeparators(folder.filePath()));
    return MLTranslate(QStringLiteral("Der Datenträger ist voll oder hat einen Schreibfehler gemeldet. Eine Datei, "
                                      "die vorher dort war, bleibt unverändert."));
}

QString BackupCardLogName()
{
    return QStringLiteral("silog.sid");
}

bool IsLockFile(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".lck"), Qt::CaseInsensitive);
}

int CountFolderFiles(const QString &folder)
{
    return int(plainFiles(folder).size());
}

FileCopyResult CopyFolderFiles(const QString &source, const QString &target, const FileStep &step,
                               const QStringList &skip)
{
    FileCopyResult result;
    const QString from = cleanAbsolute(source);
    const QString to = cleanAbsolute(target);
    for (const QString &name : plainFiles(from)) {
        if (!IsLockFile(name) && !containsName(skip, name)) {
            QString detail;
            const PlaceResult placed = CopyFileReplacing(from + '/' + name, to + '/' + name, &detail);
            if (!placed.inPlace) {
                result.complete = false;
                result.failedFile = name;
                result.detail = detail;
                return result;
            }
            if (!placed.synced && result.synced) {
                result.synced = false;
                result.failedFile = name;
                result.detail = detail;
            }
        }
        if (step)
            step();
    }
    return result;
}

namespace {
// The database file of a folder and the engine's files beside it.
QStringList engineFiles()
{
    const QString dbName = Database::fileName();
    return {dbName, dbName + "-journal", dbName + "-wal", dbName + "-shm"};
}
} // namespace

FileCopyResult BackupWKFolder(const QString &wkFolder, const QString &cardLog, const QString &target,
                              const FileStep &step, const QString &serverDatabase)
{
    const QString dbName = Database::fileName();
    // On a server the settings are the server's, not this workstation's copy.
    QStringList skip = engineFiles();
    if (!serverDatabase.isEmpty() && Database::exists(serverDatabase)) {
        try {
            const Database::StoredFiles stored = Database::open(serverDatabase).storedFiles();
            for (auto it = stored.files.cbegin(); it != stored.files.cend(); ++it) {
                skip << it.key();
                if (!WriteFileCopy(cleanAbsolute(target) + '/' + it.key(), it.value())) {
                    FileCopyResult failed;
                    failed.complete = false;
                    failed.failedFile = it.key();
                    return failed;
                }
            }
        } catch (const DatabaseError &e) {
            FileCopyResult failed;
            failed.complete = false;
            failed.failedFile = WKCfgFileName();
            failed.detail = e.message();
            return failed;
        }
    }
    // The database goes through the engine; its journal belongs to the live
    // file only (beside the consistent copy it would be rolled back into it).
    FileCopyResult result = CopyFolderFiles(wkFolder, target, step, skip);
    if (!result.complete)
        return result;
    const QString database = serverDatabase.isEmpty() ? wkFolder : serverDatabase;
    if (Database::exists(database)) {
        try {
            Database::open(database).backupTo(target);
        } catch (const DatabaseError &e) {
            result.complete = false;
            result.failedFile = dbName;
            result.detail = e.message();
            if (const auto *engine = dynamic_cast<const EngineError *>(&e))
                result.detail += ' ' + engine->detail();
            return result;
        }
    }
    if (QFileInfo::exists(cardLog)) {
        QString detail;
        const PlaceResult placed = CopyFileReplacing(cardLog, cleanAbsolute(target) + '/' + BackupCardLogName(), &detail);
        if (!placed.inPlace) {
            result.complete = false;
            result.failedFile = BackupCardLogName();
            result.detail = detail;
            return result;
        }
        if (!placed.synced && result.synced) {
            result.synced = false;
            result.failedFile = BackupCardLogName();
            result.detail = detail;
        }
    }
    // The back-up folder is mostly made just before (by the dialog): its own
    // name goes to the disk too, or a power cut takes the whole back-up.
    const QString above = QFileInfo(cleanAbsolute(target)).path();
    if (!SyncFolder(above) && result.synced) {
        result.synced = false;
        result.failedFile = QFileInfo(cleanAbsolute(target)).fileName();
        result.detail = QStringLiteral("cannot sync ") + above;
    }
    return result;
}

RestoreResult RestoreWKFolder(const QString &backupFolder, const QString &wkFolder, const QString &cardLog,
                              const FileStep &step, const QString &serverDatabase)
{
    const QString source = cleanAbsolute(backupFolder);
    const QString folder = cleanAbsolute(wkFolder);
    if (!IsWKFolder(QFileInfo(folder).path(), folder))
        return {RestoreStatus::SwapFailed, QStringLiteral("not a competition folder: ") + folder};
    if (!Database::exists(source))
        return {RestoreStatus::NoDatabase, source + '/' + Database::fileName()};

    const QString staging = folder + ".restore";
    const QString old = folder + ".old";
    removeSideFolder(staging);
    if (!QDir().mkdir(staging))
        return {RestoreStatus::CopyFailed, QStringLiteral("cannot create ") + staging};
    // The back-up's card log is no file of the competition folder; it goes to
    // the card log's own place below.
    // On a server the database goes there, not into the folder.
    const bool onServer = !serverDatabase.isEmpty();
    QStringList skip{BackupCardLogName()};
    if (onServer)
        skip << engineFiles();
    const FileCopyResult copy = CopyFolderFiles(source, staging, step, skip);
    if (!copy.complete || (!onServer && !Database::exists(staging))) {
        removeSideFolder(staging);
        return {RestoreStatus::CopyFailed, copy.failedFile + ' ' + copy.detail};
    }
    // A file that comes from elsewhere is read whole once before it is used.
    if (!onServer)
        Database::requestFullCheck(staging);

    // The card log is copied beside its place before the swap, so that after
    // the swap it only needs a rename. A back-up without one leaves the
    // workstation's card log as it is: it holds the cards read here.
    const QString backupLog = source + '/' + BackupCardLogName();
    const QString newLog = cardLog + ".restore";
    const bool hasBackupLog = !cardLog.isEmpty() && QFileInfo::exists(backupLog);
    if (hasBackupLog) {
        QFile::remove(newLog);
        if (!QFile::copy(backupLog, newLog)) {
            QFile::remove(newLog);
            removeSideFolder(staging);
            return {RestoreStatus::CopyFailed, BackupCardLogName()};
        }
    }

    // The server database takes the back-up's tables and settings in one
    // transaction before the folder is swapped: when that fails, nothing has
    // changed.
    if (onServer) {
        QHash<QString, QByteArray> settings;
        QFile cfg(source + '/' + WKCfgFileName());
        if (cfg.open(QIODevice::ReadOnly))
            settings.insert(WKCfgFileName(), cfg.readAll());
        try {
            Database::closeAll(serverDatabase);
            Database::open(serverDatabase, true).restoreFrom(source, settings);
        } catch (const DatabaseError &e) {
            removeSideFolder(staging);
            QFile::remove(newLog);
            QString detail = e.message();
            if (const auto *engine = dynamic_cast<const EngineError *>(&e))
                detail += ' ' + engine->detail();
            return {RestoreStatus::SwapFailed, detail};
        }
    }

    // This program's tables and connection point at the old file; none may outlive it.
    Database::closeAll(folder);
    removeSideFolder(old);
    if (QFileInfo::exists(folder) && !QDir().rename(folder, old)) {
        removeSideFolder(staging);
        QFile::remove(newLog);
        return {RestoreStatus::SwapFailed, QStringLiteral("cannot move ") + folder};
    }
    // The folder above is synced after the new folder is in place, with the
    // old one's move aside: a power cut after that keeps the restore.
    const PlaceResult swapped = RenameIntoPlace(staging, folder);
    if (!swapped.inPlace) {
        QDir().rename(old, folder);
        removeSideFolder(staging);
        QFile::remove(newLog);
        return {RestoreStatus::SwapFailed, QStringLiteral("cannot move ") + staging};
    }
    removeSideFolder(old);
    // The back-up is the competition now, synced or not: its card log goes
    // with it.
    RestoreResult result;
    const auto notSynced = [&](const QString &folderAbove) {
        if (!result.synced)
            return;
        result.status = RestoreStatus::NotSynced;
        result.synced = false;
        result.detail = QStringLiteral("cannot sync ") + folderAbove;
    };
    if (!swapped.synced)
        notSynced(QFileInfo(folder).path());
    if (hasBackupLog) {
        const PlaceResult log = RenameIntoPlace(newLog, cardLog);
        if (!log.inPlace) {
            // The workstation's card log is untouched.
            QFile::remove(newLog);
            result.status = RestoreStatus::NotSynced;
            result.cardLogKept = true;
            result.detail += (result.detail.isEmpty() ? QString() : QStringLiteral("; "))
                             + QStringLiteral("cannot put in place ") + cardLog;
        } else if (!log.synced) {
            notSynced(QFileInfo(cardLog).path());
        }
    }
    return result;
}

bool IsWKFolder(const QString &dataRoot, const QString &folder)
{
    static const QRegularExpression name(QStringLiteral("^PXWK[0-9]{4}$"));
    if (dataRoot.trimmed().isEmpty() || folder.trimmed().isEmpty())
        return false;
    const QString root = cleanAbsolute(dataRoot);
    const QFileInfo info(cleanAbsolute(folder));
    if (info.path() != root || !name.match(info.fileName()).hasMatch() || info.fileName() == "PXWK0000")
        return false;
    return !info.isSymLink();
}

DeleteStatus DeleteWKFolder(const QString &dataRoot, const QString &folder, const QString &serverDatabase)
{
    if (!IsWKFolder(dataRoot, folder))
        return DeleteStatus::Refused;
    const QString path = cleanAbsolute(folder);
    Database::closeAll(path);
    if (QFileInfo::exists(path) && !QDir(path).removeRecursively())
        return DeleteStatus::Incomplete;
    if (!serverDatabase.isEmpty()) {
        try {
            Database::dropServerDatabase(serverDatabase);
        } catch (const DatabaseError &) {
            return DeleteStatus::Incomplete;
        }
    }
    return DeleteStatus::Deleted;
}
