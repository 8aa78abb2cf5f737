#include "core/UrWKDaten.h"

#include "core/AppCfg.h"
#include "core/LoginRefusal.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/ProgramVersion.h"
#include "core/StartOpening.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "core/WKFiles.h"
#include "core/WKZeit.h"
#include "platform/AppDir.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/FolderProbe.h"
#include "platform/IniFile.h"
#include "platform/SecretStore.h"
#include "platform/ServerStatus.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "core/TableDefs.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

QString TUrWKDaten::WKPrefix = QStringLiteral("PXWK");

namespace {

const char *const kTemplatesIncomplete =
    "Vorlagen-Dateien sind nicht vollständig.\\\\nBitte installieren Sie die Vorlagen-Dateien neu.";
const char *const kCannotCreateFolder = "Ordner kann nicht erstellt werden";

QString WithoutTrailingSeparator(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith('/') || folder.endsWith('\\')))
        folder.chop(1);
    return folder;
}

QString WithTrailingSeparator(const QString &folder)
{
    if (folder.endsWith('/') || folder.endsWith('\\'))
        return folder;
    return folder + '/';
}

// The hourglass for the lifetime of the object.
class Hourglass
{
public:
    Hourglass() { MessageService::instance().setBusy(true); }
    ~Hourglass() { MessageService::instance().setBusy(false); }
};

} // namespace

WKVersionAction ClassifyDBVersion(const QString &label, const QString &current)
{
    if (label == current)
        return WKVersionAction::Current;

    // A label of a later program: its tables may hold fields that this program
    // does not know, and an "upgrade" to our layout would drop them.
    static const QRegularExpression versionLabel(QStringLiteral("^V(\\d+)([A-Z]?)$"));
    const auto ours = versionLabel.match(current);
    const auto theirs = versionLabel.match(label);
    if (ours.hasMatch() && theirs.hasMatch()) {
        const int ourNumber = ours.captured(1).toInt();
        const int theirNumber = theirs.captured(1).toInt();
        if (theirNumber > ourNumber
            || (theirNumber == ourNumber && theirs.captured(2) > ours.captured(2)))
            return WKVersionAction::Newer;
    }

    if (!label.contains(QLatin1String("DBIsam")) && !label.startsWith(QLatin1String("V100"))
        && !label.startsWith(QLatin1String("V101")))
        return WKVersionAction::Paradox;
    if (label.startsWith(QLatin1String("V96")))
        return WKVersionAction::Upgrade96;
    for (const char *family : {"V97", "V98", "V100", "V101"})
        if (label.startsWith(QLatin1String(family)))
            return WKVersionAction::Upgrade;
    return WKVersionAction::TooOld;
}

namespace {
// How long the start waits for its first look at the network folder.
constexpr int FirstFolderLookMs = 2000;
} // namespace

TUrWKDaten::TUrWKDaten(TPXAppCfg &appCfg, TPXWKCfg &wkCfg) : m_appCfg(appCfg), m_wkCfg(wkCfg) {}

TUrWKDaten::~TUrWKDaten() = default;

void TUrWKDaten::initialize()
{
    // A network folder or a database server away at the start (a switch
    // rebooting, a restart after a power cut) is a pause, not a change of
    // mode: the workstation waits for it or works locally for this run, and
    // its settings name the same data for the next start either way. Data
    // that go away again while the start prepares them are waited for anew.
    // The first look is given a moment; one that does not come back in it
    // (a hard mount whose server is gone) is a folder away as well.
    for (;;) {
        if (m_appCfg.IsRemote && !m_appCfg.IsClientServer
            && !FolderProbe(FolderProbe::IsDir(WithoutTrailingSeparator(DataRoot()))).WaitReady(FirstFolderLookMs))
            WaitForNetworkFolder();

        // Client/server mode runs on the database server of [Remote].
        Database::setServer({});
        if (IsClientServer() && !StartServerSession())
            WaitForServer();

        OldDataVersion.clear();
        SetupFolders();

        // The session of the file engine is the data root itself: its
        // template database and the archive must be there.
        const int losses = ServerStatus::instance().losses();
        try {
            EnsureDataRoot();
            break;
        } catch (const EngineError &e) {
            if (DataAwaySince(*this, losses))
                continue;
            // A server too slow to answer: waited for, then tried again.
            if (ServerSlow(*this)) {
                if (WaitForSlowServer(*this,
                                      MLTranslate(QStringLiteral("Die Daten können jetzt nicht geöffnet werden.")),
                                      MLTranslate(QStringLiteral("Sobald er antwortet, startet Pendrix weiter.")),
                                      MLTranslate(QStringLiteral("„Abbrechen“ beendet Pendrix."))))
                    continue;
                Abort();
            }
            ShowDBISAMError(e, e.tableName());
            Abort();
        } catch (const DatabaseError &e) {
            if (DataAwaySince(*this, losses))
                continue;
            ShowDBError(e.message(), e.tableName());
            Abort();
        }
    }

    WKTableNames.clear();
    ArchiveTableNames.clear();
    CatType1Names.clear();
    CatType2Names.clear();
    InitArchiveTableList();
    InitTableList();
    InitCatTypeNames();
}

namespace {

// The box of a start whose data are away: what is away, that the program
// waits for it by itself, and the way to work without it for this run.
MessageBoxRequest awayBox(const QString &caption, const QString &what, const QString &whenBack)
{
    MessageBoxRequest box;
    box.caption = MLTranslate(caption);
    box.text = what + QStringLiteral("\n\n")
               + MLTranslate(QStringLiteral("Pendrix wartet auf ihn und versucht es alle 2 Sekunden von selbst wieder."))
               + QLatin1Char(' ') + whenBack + QStringLiteral("\n\n")
               + MLTranslate(QStringLiteral("„Lokal arbeiten (nur diesmal)“ startet mit den Wettkämpfen dieses "
                                            "Arbeitsplatzes. Der Netzwerk-Betrieb und der zuletzt "
                                            "benutzte Wettkampf bleiben für den nächsten Start eingestellt."));
    box.type = MsgDlgType::Warning;
    box.buttons = {ModalResult::Ignore, ModalResult::Cancel};
    box.buttonTexts = {MLTranslate(QStringLiteral("&Lokal arbeiten (nur diesmal)")),
                       MLTranslate(QStringLiteral("&Beenden"))};
    // No default button: Enter must not leave the server's data behind.
    box.focused = ModalResult::None;
    return box;
}

} // namespace

void TUrWKDaten::WorkLocallyThisRun()
{
    Database::setServer({});
    m_appCfg.WorkLocallyThisRun();
}

void TUrWKDaten::WaitForNetworkFolder()
{
    const QString folder = WithoutTrailingSeparator(DataRoot());
    const MessageBoxRequest box = awayBox(
        QStringLiteral("Netzwerk-Ordner nicht erreichbar"),
        MLTranslate(QStringLiteral("Der Netzwerk-Ordner %1 wurde nicht gefunden.")).arg(QDir::toNativeSeparators(folder)),
        MLTranslate(QStringLiteral("Sobald er da ist, startet Pendrix mit seinen Wettkämpfen.")));
    // Looked at off this thread: the box stays answerable however long a
    // look at the folder takes.
    FolderProbe probe(FolderProbe::IsDir(folder));
    switch (MessageService::instance().waitForReady(box, [&probe] { return probe.Ready(); })) {
    case ModalResult::None: return; // there now
    case ModalResult::Ignore: WorkLocallyThisRun(); return;
    default: Abort(); // "Beenden": nothing was changed
    }
}

namespace {

// The box of a start whose login the server refused: why, in German, and
// the way on; it is not tried again until the user asks.
MessageBoxRequest loginRefusedBox(const ServerLoginRefused &e, const QString &server, const QString &user,
                                  const QString &database)
{
    const LoginRefusalWords words = LoginRefusalText(e, server, user, database, false);
    MessageBoxRequest box;
    box.caption = MLTranslate(QStringLiteral("Anmeldung am Server abgelehnt"));
    box.text = MLTranslate(QStringLiteral("Der Datenbank-Server %1 hat die Anmeldung des Benutzers „%2“ abgelehnt."))
                   .arg(server, user)
               + QLatin1Char(' ') + words.why + QStringLiteral("\n\n") + words.way + QStringLiteral("\n\n")
               + MLTranslate(QStringLiteral("Pendrix versucht es nicht von selbst wieder: „Wiederholen“ meldet sich "
                                            "erneut an. „Lokal arbeiten (nur diesmal)“ startet mit den Wettkämpfen "
                                            "dieses Arbeitsplatzes. Der Netzwerk-Betrieb und der zuletzt benutzte "
                                            "Wettkampf bleiben für den nächsten Start eingestellt."));
    if (!words.answer.isEmpty())
        box.text += QStringLiteral("\n\n") + words.answer;
    box.type = MsgDlgType::Error;
    box.buttons = {ModalResult::Retry, ModalResult::Ignore, ModalResult::Cancel};
    box.buttonTexts = {MLTranslate(QStringLiteral("&Wiederholen")),
                       MLTranslate(QStringLiteral("&Lokal arbeiten (nur diesmal)")),
                       MLTranslate(QStringLiteral("&Beenden"))};
    box.focused = ModalResult::None;
    return box;
}

} // namespace

void TUrWKDaten::WaitForServer()
{
    const QString name = m_appCfg.Servername.trimmed();
    if (name.isEmpty()) {
        // Nothing to wait for: the settings name no server.
        ShowError(QStringLiteral("Für den Betrieb mit Datenbank-Server ist kein Server eingestellt. "
                                 "Pendrix arbeitet für diesen Lauf lokal."));
        WorkLocallyThisRun();
        return;
    }
    for (;;) {
        if (m_loginRefused) {
            // Refused: said as such, and asked again only when the user says so.
            const std::unique_ptr<ServerLoginRefused> refused = std::move(m_loginRefused);
            qWarning().noquote() << "Datenbank-Server" << name << "hat die Anmeldung abgelehnt:"
                                 << refused->detail().simplified();
            const ModalResult answer = MessageService::instance().showMessage(
                loginRefusedBox(*refused, name, m_appCfg.ServerUser, ServerSettingsOfConfig().database));
            if (answer == ModalResult::Retry) {
                if (StartServerSession())
                    return;
                continue;
            }
            Database::setServer({});
            if (answer == ModalResult::Ignore) {
                WorkLocallyThisRun();
                return;
            }
            Abort(); // "Beenden": nothing was changed
        }
        // The server stays the engine's while the box waits: the program's
        // server status looks for it in the background and says when it answers.
        Database::setServer(ServerSettingsOfConfig());
        // The client library's own words (in its language) go to the log,
        // for whoever looks into the network; the box says it in German.
        const QString detail = ServerStatus::instance().detail().simplified();
        if (!detail.isEmpty())
            qWarning().noquote() << "Datenbank-Server" << name << "antwortet nicht:" << detail;
        // A server that answers and has no session for this workstation
        // (all taken, starting up) is said as such, with the way on.
        const QString refused = ServerSessionRefusedWords(name);
        const MessageBoxRequest box =
            refused.isEmpty()
                ? awayBox(QStringLiteral("Server nicht erreichbar"),
                          MLTranslate(QStringLiteral("Der Datenbank-Server %1 antwortet nicht.")).arg(name),
                          MLTranslate(QStringLiteral("Sobald er antwortet, startet Pendrix mit dem zuletzt benutzten "
                                                     "Wettkampf, und Zeiten, die auf diesem Arbeitsplatz für ihn "
                                                     "warten, werden gespeichert.")))
                : awayBox(QStringLiteral("Server nimmt keine Sitzung an"), refused,
                          MLTranslate(QStringLiteral("Sobald er eine Sitzung annimmt, startet Pendrix mit dem zuletzt "
                                                     "benutzten Wettkampf, und Zeiten, die auf diesem Arbeitsplatz "
                                                     "für ihn warten, werden gespeichert.")));
        // A server that answers and refuses the login ends the wait too: its box says why.
        const ModalResult answer = MessageService::instance().waitForReady(
            box, [] { return ServerStatus::instance().reachable() || ServerStatus::instance().refused(); });
        if (answer == ModalResult::None) {
            if (StartServerSession())
                return;
            continue; // away again at once, or refused
        }
        Database::setServer({});
        if (answer == ModalResult::Ignore) {
            WorkLocallyThisRun();
            return;
        }
        Abort(); // "Beenden": nothing was changed
    }
}

ServerSettings TUrWKDaten::ServerSettingsOfConfig() const
{
    ServerSettings settings = ServerSettings::fromServerName(m_appCfg.Servername, m_appCfg.ServerUser, QString());
    settings.password = SecretStore::instance().read(ServerPasswordKey(m_appCfg.Servername, m_appCfg.ServerUser));
    return settings;
}

bool TUrWKDaten::StartServerSession()
{
    if (m_appCfg.Servername.trimmed().isEmpty())
        return false;
    Database::setServer(ServerSettingsOfConfig());
    try {
        Database::probeServer();
    } catch (const ServerLoginRefused &e) {
        m_loginRefused = std::make_unique<ServerLoginRefused>(e);
        Database::setServer({});
        return false;
    } catch (const EngineError &) {
        Database::setServer({});
        return false;
    }
    return true;
}

QString ServerPasswordKey(const QString &servername, const QString &user)
{
    return QStringLiteral("Remote/") + user + QLatin1Char('@') + servername.trimmed();
}

void TUrWKDaten::EnsureDataRoot()
{
    if (m_appCfg.ReadOnlyMode)
        return;
    EnsureTemplateDatabase(TemplateDatabase(), m_appCfg.DBLanguageId);
    if (!Database::exists(ArchiveDatabase())) {
        if (!IsClientServer())
            QDir().mkpath(ArchiveFolder);
        Database &archive = Database::open(ArchiveDatabase(), true);
        Database &templates = Database::open(ArchiveTemplateDatabase());
        for (const TableDef &def : ArchiveTableDefs())
            if (!archive.hasTable(def.name))
                templates.copyTable(def.name, archive, def.name);
    }
}

// ---------------------------------------------------------------- lists

void TUrWKDaten::InitTableList() { WKTableNames.clear(); }

void TUrWKDaten::InitCatTypeNames()
{
    CatType1Names.clear();
    CatType2Names.clear();
    for (int i = 0; i <= 9; ++i) {
        CatType1Names << QStringLiteral("Cat_type1_%1").arg(i);
        CatType2Names << QStringLiteral("Cat_type2_%1").arg(i);
    }
}

void TUrWKDaten::InitArchiveTableList() { ArchiveTableNames.clear(); }

void TUrWKDaten::UpgradeTableData(Table &) {}

void TUrWKDaten::UpgradeArchiveTableData(Table &, TWarteBox *) {}

void TUrWKDaten::AfterDataUpgrade() {}

void TUrWKDaten::AfterUpgrade() {}

QString TUrWKDaten::GetCatType1Name(int value) const
{
    if (value < 0 || value >= CatType1Names.size())
        return {};
    return MLTranslate(CatType1Names.at(value));
}

QString TUrWKDaten::GetCatType2Name(int value) const
{
    if (value < 0 || value >= CatType2Names.size())
        return {};
    return MLTranslate(CatType2Names.at(value));
}

// ---------------------------------------------------------------- folders and names

QString TUrWKDaten::ProgramFolder()
{
    return WithTrailingSeparator(AppDir());
}

QString TUrWKDaten::DataRoot() const
{
    // No folder given means none chosen: the data stay in the program's data
    // folder, never at the root of the file system. A relative name is taken
    // below the data folder, not below whatever folder the program was
    // started from.
    if (m_appCfg.IsRemote && !m_appCfg.Dir.trimmed().isEmpty())
        return WithTrailingSeparator(QDir(ProgramFolder()).absoluteFilePath(m_appCfg.Dir));
    return ProgramFolder();
}

bool TUrWKDaten::IsClientServer() const
{
    return m_appCfg.IsRemote && m_appCfg.IsClientServer;
}

QString TUrWKDaten::TemplateDatabase() const
{
    return IsClientServer() ? TemplateDBName : TemplateFolder;
}

QString TUrWKDaten::ArchiveDatabase() const
{
    return IsClientServer() ? ArchiveDBName : ArchiveFolder;
}

QString TUrWKDaten::ArchiveTemplateDatabase() const
{
    return IsClientServer() ? ArchiveTemplateDBName : ArchiveTemplateFolder;
}

void TUrWKDaten::SetupFolders()
{
    WKFolder.clear();
    WKDatabaseName.clear();
    const QString root = DataRoot();
    ArchiveFolder = root + "Archive";
    TemplateFolder = root + "DB";
    ArchiveTemplateFolder = root + "DB";
    ArchiveDBName = QStringLiteral("Archive");
    TemplateDBName = QStringLiteral("DB");
    ArchiveTemplateDBName = QStringLiteral("DB");
    SILogFolder = ProgramFolder() + "SILog";
    BackupFolder = ProgramFolder() + "Backup";
    if (!m_appCfg.ReadOnlyMode) {
        QDir().mkpath(SILogFolder);
        QDir().mkpath(BackupFolder);
    }
}

bool TUrWKDaten::IsDataRoot(const QString &folder) const
{
    const QString root = WithTrailingSeparator(folder);
    return QFileInfo(root + "Archive").isDir() && QFileInfo(root + "DB").isDir();
}

QString TUrWKDaten::WKNumberText(int number)
{
    return QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}

QString TUrWKDaten::GetWKFolder(int number) const
{
    if (number == 0)
        return DataRoot();
    return DataRoot() + WKPrefix + WKNumberText(number) + '/';
}

QString TUrWKDaten::GetWKDatabaseName(int number) const
{
    if (number == 0)
        return {};
    return WKPrefix + WKNumberText(number);
}

QString TUrWKDaten::WKDatabaseOf(int number) const
{
    if (IsClientServer())
        return GetWKDatabaseName(number);
    QString folder = GetWKFolder(number);
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

void TUrWKDaten::SetWKDatabase(Table &table) const
{
    if (WKFolder.isEmpty())
        return;
    SetTableDatabase(table, IsClientServer() ? WKDatabaseName : WKFolder);
}

void TUrWKDaten::SetArchiveDatabase(Table &table) const
{
    if (ArchiveFolder.isEmpty())
        return;
    SetTableDatabase(table, IsClientServer() ? ArchiveDBName : ArchiveFolder);
}

QList<QPair<int, QString>> TUrWKDaten::CompetitionFolders(bool includeCurrent) const
{
    QList<QPair<int, QString>> result;
    const QDir root(DataRoot());
    // On a server the competitions are those whose settings it keeps; each
    // one's settings file is written into its folder here, where the list
    // reads it.
    QHash<QString, QByteArray> serverSettings;
    if (IsClientServer())
        serverSettings = Database::serverStoredFile(WKCfgFileName());
    const QStringList names =
        IsClientServer() ? QStringList(serverSettings.keys())
                         : root.entryList({WKPrefix + '*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    for (const QString &name : names) {
        if (!name.startsWith(WKPrefix))
            continue;
        const QString digits = name.mid(WKPrefix.size()).trimmed();
        if (digits.size() != 4)
            continue;
        bool ok = false;
        const int number = digits.toInt(&ok);
        if (!ok || !IsValidWKNumber(number))
            continue;
        if (!includeCurrent && number == m_wkCfg.WKNr)
            continue;
        if (IsClientServer() && !WriteFileCopy(DataRoot() + name + '/' + WKCfgFileName(), serverSettings.value(name)))
            continue;
        result.append({number, name});
    }
    // Folder order, as the file system gives it for local folders.
    if (IsClientServer())
        std::sort(result.begin(), result.end());
    return result;
}

bool TUrWKDaten::FetchWKSettings(int number)
{
    if (!IsClientServer())
        return QFileInfo(GetWKFolder(number)).isDir();
    TPXWKCfg cfg;
    cfg.SetFileFolder(WithoutTrailingSeparator(GetWKFolder(number)));
    cfg.ServerDatabase = GetWKDatabaseName(number);
    return cfg.FetchFromServer();
}

int TUrWKDaten::GetMaxWKNumber() const
{
    int highest = 0;
    for (const auto &folder : CompetitionFolders(true))
        highest = std::max(highest, folder.first);
    return highest;
}

QString TUrWKDaten::GetSILogFileName(int wkNumber, int suffix) const
{
    if (wkNumber == 0)
        wkNumber = m_appCfg.WKI;
    QString name = SILogFolder + "/silog" + WKNumberText(wkNumber);
    if (suffix > 0)
        name += QString::number(suffix);
    if (m_appCfg.IsRemote)
        name += 'R';
    return name + ".sid";
}

QString TUrWKDaten::GetSILogName(int suffix)
{
    return QStringLiteral("silog") + (suffix > 0 ? QString::number(suffix) : QString()) + ".sid";
}

QString TUrWKDaten::GetBackupFolderName() const
{
    return GetBackupFolderName(QDateTime::currentDateTime());
}

QString TUrWKDaten::GetBackupFolderName(const QDateTime &now) const
{
    return BackupFolder + "/WK" + WKNumberText(m_appCfg.WKI) + '_' + now.toString(QStringLiteral("yyyyMMdd"))
         + '_' + now.toString(QStringLiteral("HHmmss"));
}

QString TUrWKDaten::GetWKName(const QString &folderName) const
{
    const QString file = DataRoot() + folderName + "/WK.CFG";
    const QString fallback = MLTranslate(QStringLiteral("Neuer Wettkampf"));
    if (!QFileInfo::exists(file))
        return fallback;
    IniFile ini(file);
    return ini.ReadString(QStringLiteral("Event"), QStringLiteral("Name"), fallback);
}

QString TUrWKDaten::GetWKDBVersion(const QString &folder)
{
    const QString file = WithoutTrailingSeparator(folder) + "/WK.CFG";
    if (!QFileInfo::exists(file))
        return {};
    IniFile ini(file);
    return ini.ReadString(QStringLiteral("Event"), QStringLiteral("DBVersion"), QString());
}

void TUrWKDaten::ListWKs(QStringList &list, bool includeCurrent) const
{
    list.clear();
    for (const auto &[number, name] : CompetitionFolders(includeCurrent))
        list << QStringLiteral("%1").arg(number, 5) + ' ' + GetWKName(name);
}

TableDef TUrWKDaten::WKListDef()
{
    TableDef def;
    def.name = QStringLiteral("WKList");
    def.integer(QStringLiteral("WKNr"))
        .str(QStringLiteral("Bez"), 80)
        .integer(QStringLiteral("Nullzeit"))
        .field(FieldType::DateTime, QStringLiteral("NzDatum"));
    return def;
}

void TUrWKDaten::FillWKTable(Table &table, bool includeCurrent)
{
    table.close();
    table.open();
    for (const auto &[number, name] : CompetitionFolders(includeCurrent)) {
        const QString cfgFile = DataRoot() + name + "/WK.CFG";
        if (QFileInfo::exists(cfgFile))
            AddWKRecord(number, cfgFile, table);
    }
    table.setIndexFieldNames({QStringLiteral("WKNr")});
    table.first();
}

void TUrWKDaten::AddWKRecord(int number, const QString &cfgFile, Table &table)
{
    AddWKRecordFrom(number, cfgFile, table, QStringLiteral("ZT"), QStringLiteral("ZTDate"));
}

void TUrWKDaten::AddWKRecordFrom(int number, const QString &cfgFile, Table &table, const QString &timeKey,
                                 const QString &dateKey)
{
    IniFile ini(cfgFile);
    const QString event = QStringLiteral("Event");
    table.append();
    table.setValue(QStringLiteral("WKNr"), number);
    table.setValue(QStringLiteral("Bez"),
                   ini.ReadString(event, QStringLiteral("Name"), MLTranslate(QStringLiteral("Neuer Wettkampf"))));
    table.setValue(QStringLiteral("Nullzeit"), ini.ReadInteger(event, timeKey, WKZeitNone));
    table.setValue(QStringLiteral("NzDatum"), ini.ReadFloat(event, dateKey, 0.0));
    table.post();
}

// ---------------------------------------------------------------- templates and creation

int TUrWKDaten::CheckTemplates()
{
    for (const QString &name : WKTableNames) {
        Table table(TemplateDatabase(), name);
        try {
            OpenTable(table);
        } catch (const SilentAbort &) {
            return -1;
        }
        CloseTable(table);
    }
    return 0;
}

int TUrWKDaten::CheckArchiveTemplates()
{
    for (const QString &name : ArchiveTableNames) {
        Table table(ArchiveTemplateDatabase(), name);
        try {
            OpenTable(table);
        } catch (const SilentAbort &) {
            ShowError(kTemplatesIncomplete);
            return -1;
        }
        CloseTable(table);
    }
    return 0;
}

int TUrWKDaten::CopyTemplatesTo(const QString &folder)
{
    const QString target = WithoutTrailingSeparator(folder);
    for (const QString &name : WKTableNames)
        if (!CopyDBTable(name, TemplateDatabase(), name, target))
            return -1;
    return 0;
}

namespace {

// Removes a competition folder with everything in it, but only a real one:
// data root + prefix + four digits, never the data root or anything above it.
bool RemoveCompetitionFolder(const QString &dataRoot, const QString &folder)
{
    return DeleteWKFolder(dataRoot, folder) == DeleteStatus::Deleted;
}

// Club 0 holds the vacant start places; every competition has it from the
// start. Should it fail here, the clubs window adds it when it opens.
void addVacantClub(const QString &database)
{
    try {
        Table club(database, QStringLiteral("Club"));
        club.open();
        if (club.locate(QStringLiteral("ClubNr"), 0))
            return;
        club.append();
        club.setValue(QStringLiteral("ClubNr"), 0);
        club.setValue(QStringLiteral("Ort"), MLTranslate(QStringLiteral("Vakant")));
        club.post();
    } catch (const DatabaseError &) {
    }
}

} // namespace

int TUrWKDaten::CreateWK(TPXWKCfg &cfg)
{
    // Number 0 would name the data root itself, and only 1..9999 give four digits.
    if (!IsValidWKNumber(cfg.WKNr)) {
        ShowError(kCannotCreateFolder);
        return -1;
    }
    const QString folder = WithoutTrailingSeparator(GetWKFolder(cfg.WKNr));
    const QString root = DataRoot();

    // In client/server mode the tables live in the competition's server
    // database; a database of that name left from before goes with the folder.
    const QString database = IsClientServer() ? GetWKDatabaseName(cfg.WKNr) : folder;
    // On a server another workstation may have made it: the server knows.
    if (QFileInfo::exists(folder) || (IsClientServer() && Database::exists(database))) {
        if (!AskYesNo(QStringLiteral("Neuen Wettkampf anlegen"),
                      QStringLiteral("Wettkampfordner existiert bereits.\\\\nÜberschreiben?"))) {
            ShowError(kCannotCreateFolder);
            return -1;
        }
        if (QFileInfo::exists(folder) && !RemoveCompetitionFolder(root, folder))
            return -1;
    }
    if (IsClientServer()) {
        try {
            Database::closeAll(database);
            Database::dropServerDatabase(database);
        } catch (const EngineError &e) {
            ShowDBISAMError(e, e.tableName());
            return -1;
        }
    }
    if (!QDir().mkdir(folder)) {
        ShowError(kCannotCreateFolder);
        return -1;
    }

    if (CheckTemplates() != 0) {
        ShowError(kTemplatesIncomplete);
        RemoveCompetitionFolder(root, folder);
        return -1;
    }
    if (CopyTemplatesTo(database) != 0) {
        ShowError(QStringLiteral("Platten-Speicher zu klein"));
        RemoveCompetitionFolder(root, folder);
        return -1;
    }
    addVacantClub(database);

    cfg.SetFileFolder(folder);
    // The settings go to the server beside the tables, as the first ones
    // stored there.
    cfg.ServerDatabase = IsClientServer() ? database : QString();
    cfg.ServerVersion = 0;
    cfg.DBVersion = CurrentDBVersion();
    cfg.Save();
    return 0;
}

int TUrWKDaten::CheckWKTables(const QString &folder)
{
    QString database = folder.isEmpty() ? (IsClientServer() ? WKDatabaseName : WKFolder) : folder;
    database = WithoutTrailingSeparator(database);
    for (int i = 0; i < WKTableNames.size(); ++i) {
        Table table(database, WKTableNames.at(i));
        table.setExclusive(true);
        try {
            OpenTable(table);
        } catch (const SilentAbort &) {
            return i + 1;
        }
        CloseTable(table);
    }
    return 0;
}

// ---------------------------------------------------------------- opening

int TUrWKDaten::CheckWKIntegrity()
{
    // A missing file is the concern of the file check further on.
    if (IsClientServer() || !Database::exists(WKFolder))
        return 0;
    QString detail;
    try {
        // Opening reads only the pages it needs, so a big event opens at
        // once; every page is read only when there is a reason to doubt the
        // file: the program before ended without closing it, or it was
        // restored or copied and not checked since.
        Database &db = Database::open(WKFolder);
        if (!db.wantsFullCheck())
            return 0;
        if (db.checkIntegrity(&detail)) {
            db.fullCheckDone();
            return 0;
        }
    } catch (const std::exception &e) {
        detail = QString::fromUtf8(e.what());
    }
    if (!AskOkCancel(QStringLiteral("Wettkampf reparieren"),
                     QStringLiteral("Die Daten dieses Wettkampfes sind beschädigt.") + "\r\n"
                         + QStringLiteral("Es wird jetzt versucht, den Fehler zu beheben.")))
        return -1;
    if (RepairWKTables() != 0)
        return -1;
    try {
        Database::open(WKFolder).fullCheckDone();
    } catch (const std::exception &) {
    }
    return 0;
}

int TUrWKDaten::OpenWK()
{
    const QString previousFolder = WKFolder;
    const QString previousDatabase = WKDatabaseName;
    const QString previousServerDatabase = m_wkCfg.ServerDatabase;
    int result = -1;
    try {
        result = OpenWKSteps();
    } catch (...) {
        result = -1;
    }
    if (result != 0 && WKFolder != previousFolder) {
        WKFolder = previousFolder;
        WKDatabaseName = previousDatabase;
        m_wkCfg.ServerDatabase = previousServerDatabase;
        if (!previousFolder.isEmpty()) {
            m_wkCfg.SetFileFolder(previousFolder);
            try {
                m_wkCfg.Load();
            } catch (...) {
            }
        }
    }
    return result;
}

int TUrWKDaten::OpenWKSteps()
{
    // 1, 2: the folder
    WKFolder = WithoutTrailingSeparator(GetWKFolder(m_wkCfg.WKNr));
    WKDatabaseName = GetWKDatabaseName(m_wkCfg.WKNr);
    if (!IsValidWKNumber(m_wkCfg.WKNr))
        return -1;
    // On a server the competition is there when the server keeps its
    // settings; they come into this workstation's folder of it.
    if (IsClientServer()) {
        m_wkCfg.SetFileFolder(WKFolder);
        m_wkCfg.ServerDatabase = WKDatabaseName;
        if (!m_wkCfg.FetchFromServer())
            return -1;
    } else {
        m_wkCfg.ServerDatabase.clear();
    }
    if (!QFileInfo(WKFolder).isDir())
        return -1;

    // 3: templates
    if (const int r = CheckTemplates(); r != 0) {
        ShowError(kTemplatesIncomplete);
        return r;
    }

    // 4: settings
    m_wkCfg.SetFileFolder(WKFolder);
    m_wkCfg.Load();

    // 4b: a damaged file is mended before any step below works on it (an
    // upgrade of a damaged file fails, and every edit in it would fail later)
    if (const int r = CheckWKIntegrity(); r != 0)
        return r;

    // 5: data version
    const QString oldVersion = QStringLiteral("Wettkampf aus frueherer Version");
    const QString olderData = MLTranslate(QStringLiteral("Die Daten dieses Wettkampfes stammen aus einer aelteren Version."));
    const WKVersionAction action = ClassifyDBVersion(m_wkCfg.DBVersion, CurrentDBVersion());
    if (action == WKVersionAction::Paradox) {
        ShowMessageBox(QStringLiteral("Daten im alten Paradox-Format (BDE)"),
                       QStringLiteral("Bitte benutzen Sie Korbatel, um die Daten von Paradox nach DBIsam zu konvertieren."));
        return -1;
    }
    if (action == WKVersionAction::Newer) {
        ShowMessageBox(QStringLiteral("Wettkampf aus neuerer Version"),
                       QStringLiteral("Die Daten dieses Wettkampfes stammen aus einer neueren Programm-Version.\\\\n"
                                      "Sie können mit dieser Version nicht bearbeitet werden."));
        return -1;
    }
    if (action != WKVersionAction::Current) {
        if (m_appCfg.IsRemote) {
            ShowMessageBox(oldVersion,
                           olderData + "\r\n"
                               + MLTranslate(QStringLiteral(
                                   "Sie müssen auf dem Server-PC in das aktuelle Format konvertiert werden.")));
            return -1;
        }
        if (action == WKVersionAction::TooOld) {
            ShowError(QStringLiteral("Wettkämpfe von früheren Versionen als 9.6 werden nicht unterstützt.\\\\n"
                                     "Bitte wenden Sie sich an die Dornwick Hotline."));
            return -1;
        }
        if (!AskOkCancel(oldVersion,
                         olderData + "\r\n"
                             + MLTranslate(QStringLiteral("Sie werden jetzt in das aktuelle Format konvertiert."))))
            return -1;
        if (action == WKVersionAction::Upgrade96)
            m_wkCfg.SIOptionsOK = true;
        if (!UpgradeWK())
            return -1;
    }

    // 6: sort order of the competition
    if (!WKTableNames.isEmpty()
        && !IsTableLocaleAvailable(WKTableNames.first(), IsClientServer() ? WKDatabaseName : WKFolder)) {
        ShowError(QStringLiteral("Der Wettkampf kann auf diesem PC nicht bearbeitet werden, weil die notwendige "
                                 "Sortierordnung nicht auf diesem Rechner verfügbar ist."));
        return -1;
    }

    // 7: files of the competition
    if (CheckWKFiles() != 0) {
        if (!AskOkCancel(QStringLiteral("Wettkampf reparieren"),
                         MLTranslate(QStringLiteral("Die Daten dieses Wettkampfes sind unvollständig oder beschädigt."))
                             + "\r\n"
                             + MLTranslate(QStringLiteral("Es wird jetzt versucht, den Fehler zu beheben."))))
            return -1;
        // A table can be missing from the catalogue of the file while its
        // records are still there: the catalogue is mended before the
        // upgrade, which would otherwise stumble over the unknown table.
        if (RepairWKTables() != 0 || !UpgradeWK())
            return -1;
    }

    // 7b: fields added since an earlier version of the program
    if (!AddNewFields())
        return -1;

    // 8: archive templates
    if (const int r = CheckArchiveTemplates(); r != 0)
        return r;

    Hourglass hourglass;

    // 9: sort order of the archive
    if (!ArchiveTableNames.isEmpty() && !IsTableLocaleAvailable(ArchiveTableNames.first(), ArchiveDatabase())) {
        ShowError(QStringLiteral("Das Archiv kann auf diesem PC nicht bearbeitet werden, weil die notwendige "
                                 "Sortierordnung nicht auf diesem Rechner verfügbar ist."));
        return -1;
    }

    // 10: the archive
    const int archive = CheckArchive();
    if (archive < 0) {
        ShowError(QStringLiteral("Archiv wurde nicht gefunden"));
        return archive;
    }
    if (archive > 0 || !CheckArchiveStructure())
        UpgradeArchive(true);   // a refusal aborts, which fails the opening

    return 0;
}
