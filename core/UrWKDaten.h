#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

class Table;
class TableDef;
class TWarteBox;
class TPXAppCfg;
class TPXWKCfg;
struct ServerSettings;
class ServerLoginRefused;

// The competition data object: knows where the data lives and keeps it usable.
// It works out the data root and its folders, holds the competition and archive
// table lists in their fixed order, creates competition folders from the
// template tables, opens a competition (with version check, upgrade, repair and
// archive checks) and points every table component at the open competition or
// at the archive.
//
// The data root is the program folder in local mode, the network folder Dir of
// the program settings in network mode. Below it: "DB" (template tables),
// "Archive" and one folder per competition, prefix + four digits. Folder names
// here carry "/" as separator; "with a trailing separator" means "/".
//
// The secret-store key of the database server's password for that user.
QString ServerPasswordKey(const QString &servername, const QString &user);

// Construct through TPXWKDaten::Create: the start-up sequence calls overridden
// list builders, which C++ cannot do from a constructor.
class TUrWKDaten
{
public:
    // The competition-folder prefix, set once at start-up.
    static QString WKPrefix;

    virtual ~TUrWKDaten();

    // --- fields ---
    QStringList WKTableNames;        // competition tables in their fixed order
    QStringList ArchiveTableNames;   // archive tables in their fixed order
    QString ArchiveDBName;           // "Archive"
    QString ArchiveFolder;           // data root + "Archive"
    QString SILogFolder;             // program folder + "SILog"
    QString BackupFolder;            // program folder + "Backup"
    QString WKDatabaseName;          // server database name of the open competition
    QString WKFolder;                // folder of the open competition, no trailing separator
    QString TemplateDBName;          // "DB"
    QString TemplateFolder;          // data root + "DB"
    QString ArchiveTemplateDBName;   // "DB"
    QString ArchiveTemplateFolder;   // data root + "DB"
    QStringList CatType1Names, CatType2Names;
    QString OldDataVersion;          // family of the competition being upgraded

    TPXAppCfg &appCfg() const { return m_appCfg; }
    TPXWKCfg &wkCfg() const { return m_wkCfg; }

    // --- list builders ---
    virtual void InitTableList();
    virtual void InitCatTypeNames();
    virtual void InitArchiveTableList();

    // --- data migrations after a restructure ---
    virtual void UpgradeTableData(Table &table);
    virtual void UpgradeArchiveTableData(Table &table, TWarteBox *box);

    // Appends one competition to a list table of WKListDef's shape.
    virtual void AddWKRecord(int number, const QString &cfgFile, Table &table);
    virtual void AfterDataUpgrade();

    // Rebuilds every archive table from its template; asks first when ask is set.
    // A refusal aborts silently.
    virtual void UpgradeArchive(bool ask);
    // Rebuilds and migrates every competition table: all tables or none.
    virtual bool UpgradeWK();
    // Adds the fields this version added to the competition's tables since
    // (at the end of a table, without a value in the records there), which a
    // competition stored by an earlier version under the same data version
    // label lacks; every workstation that opens it finds them there. False,
    // after saying why, when they could not be added.
    bool AddNewFields();

    virtual QString GetWKFolder(int number) const;
    virtual QString GetWKDatabaseName(int number) const;
    virtual void SetWKDatabase(Table &table) const;
    void SetArchiveDatabase(Table &table) const;
    virtual int OpenWK();
    virtual void SetupFolders();
    virtual void AfterUpgrade();
    virtual bool IsDataRoot(const QString &folder) const;

    // --- data root and names ---
    // The data root with a trailing separator.
    QString DataRoot() const;
    // The program folder with a trailing separator.
    static QString ProgramFolder();
    bool IsClientServer() const;
    // The database name table components use for the template / archive / a folder.
    QString TemplateDatabase() const;
    QString ArchiveDatabase() const;
    QString ArchiveTemplateDatabase() const;
    // The database of the open competition, as table components and the
    // helpers that open their own take it: its server database in
    // client/server mode, else its folder. WKFolder stays the folder of its
    // settings files.
    QString WKDatabase() const { return IsClientServer() ? WKDatabaseName : WKFolder; }
    // The same for the competition with that number.
    QString WKDatabaseOf(int number) const;

    // The competition's settings on this workstation as the server keeps
    // them (client/server mode: written into its folder); false when it has
    // none. Elsewhere: whether its folder is there.
    bool FetchWKSettings(int number);

    int GetMaxWKNumber() const;
    int CheckTemplates();
    int CheckArchiveTemplates();
    int CopyTemplatesTo(const QString &folder);
    int CreateWK(TPXWKCfg &cfg);
    int CheckWKTables(const QString &folder = {});

    QString GetSILogFileName(int wkNumber, int suffix) const;
    static QString GetSILogName(int suffix);
    QString GetBackupFolderName() const;
    // The same at a given moment.
    QString GetBackupFolderName(const QDateTime &now) const;
    QString GetWKName(const QString &folderName) const;
    static QString GetWKDBVersion(const QString &folder);
    void ListWKs(QStringList &list, bool includeCurrent) const;
    void FillWKTable(Table &table, bool includeCurrent);
    // The shape of the in-memory competition list (WKNr, Bez, Nullzeit, NzDatum).
    static TableDef WKListDef();
    QString GetCatType1Name(int value) const;
    QString GetCatType2Name(int value) const;

    // --- checks, upgrades and repairs ---
    // With a folder: the competition whose settings lie there, its tables in
    // database (empty: the folder's own database file).
    int CheckWKFiles(const QString &folder = {}, const QString &database = {});
    int CheckArchive(const QString &folder = {});
    bool CheckArchiveStructure();
    int RepairWKTables();
    // Checks the competition's database file when it is opened; a damaged
    // file is mended after the user agreed. 0 when the file is sound.
    int CheckWKIntegrity();
    int RepairArchiveTables();
    int ChangeWKLocale();

    // Competition numbers 1..9999 name competition folders; 0 the data root itself.
    static bool IsValidWKNumber(int number) { return number >= 1 && number <= 9999; }
    // nnnn: four digits, zero-padded.
    static QString WKNumberText(int number);

protected:
    TUrWKDaten(TPXAppCfg &appCfg, TPXWKCfg &wkCfg);
    // The start-up sequence of the object (session, folders, lists).
    void initialize();

    // The network folder is away at the start: waits for it (the box closes
    // by itself when it is there), or works locally for this run, or ends
    // the start (SilentAbort), as the user chooses. The settings stay.
    void WaitForNetworkFolder();
    // The same for the database server.
    void WaitForServer();
    // Local mode for this run; the stored mode and last competition stay.
    void WorkLocallyThisRun();
    ServerSettings ServerSettingsOfConfig() const;
    // Sets the server of [Remote] as the engine's and opens one session to
    // it; false (and no server set) when it cannot be reached or refused the
    // login (kept in m_loginRefused for WaitForServer's box).
    bool StartServerSession();
    std::unique_ptr<ServerLoginRefused> m_loginRefused;
    // The template database from the schema and an empty archive, when missing,
    // so that a fresh program folder is a working data root.
    void EnsureDataRoot();
    // The competition folders of the data root: (number, folder name).
    QList<QPair<int, QString>> CompetitionFolders(bool includeCurrent) const;
    int OpenWKSteps();
    // AddWKRecord with the keys of the [Event] section that hold the zero time and its date.
    static void AddWKRecordFrom(int number, const QString &cfgFile, Table &table, const QString &timeKey,
                                const QString &dateKey);

    TPXAppCfg &m_appCfg;
    TPXWKCfg &m_wkCfg;
};

// What opening a competition does with its data version label.
enum class WKVersionAction {
    Current,      // opens as it is
    Paradox,      // data of the old file format: refused
    Newer,        // written by a newer program: refused
    Upgrade96,    // asks, confirms the SportIdent settings, upgrades
    Upgrade,      // asks and upgrades
    TooOld        // before 9.6: refused
};
// The decision for a label against the current label (the network-mode
// refusal of upgrades comes on top of it).
WKVersionAction ClassifyDBVersion(const QString &label, const QString &current);
