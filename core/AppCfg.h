#pragma once

#include "core/ProgramVersion.h"

#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class IniFile;

// The program settings: the program INI file (sections General, Remote,
// Files, Web, Printer) plus a few run-time values the program sets while it
// works and never stores. One instance lives from start-up to the end of the
// main window; every subsystem reads its fields directly through AppCfg().
//
// A missing file, section or key means the default. Writing changes only the
// keys written: window sections, port sections and keys of other versions in
// the same file stay as they are. The two passwords never stay in the file:
// they live in the SecretStore, and a password found in an older file moves
// there and its key is written empty.
class TUrAppCfg
{
public:
    explicit TUrAppCfg(const QString &iniName);
    virtual ~TUrAppCfg();

    TUrAppCfg(const TUrAppCfg &) = delete;
    TUrAppCfg &operator=(const TUrAppCfg &) = delete;

    // Reads the INI file (the most derived ReadIni).
    void Load();
    // Writes every setting but WKI, then WKI. Throws IniWriteError when the
    // file cannot be written.
    void Save();
    // WKI := n and writes only that key.
    virtual void SetLastWK(std::int16_t n);
    void SaveLastWK();

    virtual void ReadIni(IniFile &ini);
    virtual void WriteIni(IniFile &ini);
    virtual void WriteLastWK(IniFile &ini);

    // Copies the help file of the chosen language over the program's help file.
    virtual void SelectHelpFile();
    // Tells the user once that the network folder was missing and local mode is on.
    void CheckRemoteFallback();
    // Whether the system-settings tool ran less than 732 days ago; with warn
    // on, a reminder when it did not (see the implementation for Linux).
    bool CheckSystemSettings(bool warn);

    // Run-time values, never stored.
    QString IniName;
    QString LayoutDir;
    QString ReportDir;
    bool ReadOnlyMode = false;
    bool RemoteFolderMissing = false;
    std::uint8_t ProgTyp = 0;         // '3' from start-up on
    std::uint8_t InterfaceFormat = 0; // 0 delimited, 1 fixed width, 2 IOF XML
    QString XMLListKind;              // "EntryList", "StartList", "ResultList"
    std::array<bool, 5> FinishSISlotInUse{}; // index 1..4
    std::int16_t Ver = ProgVersion;

    // [General]
    QRect Window{0, 0, 10, 10}; // main window left, top, width, height
    std::uint8_t WinSt = 0;     // 0 normal, 1 minimised, 2 maximised
    int Language = 3;
    std::int16_t WKI = 0;
    int DBLanguageId = 0;
    int ResultType = 0;
    int ResultNum = 0;

    // [Remote]
    bool IsRemote = false;
    QString Dir;
    bool IsClientServer = false;
    QString Servername;   // the database server: host[:port]
    QString ServerUser;   // its user; the password lies in the SecretStore (ServerPasswordKey)

    // [Files]
    bool ExcelFormat = false;
    std::uint8_t CSVDelim = 1;
    QChar CSVDelimChar = QLatin1Char('\\');
    std::uint8_t CSVStringDelim = 0;
    QString SaveFolder; // key Save: last back-up folder
    QString Import;
    QString RPFSave;

    // [Web]
    QString LastURL;
    QString LastHostDir;
    QString LastUser;
    QString LastPassword; // kept in the SecretStore
    QString LastConnection;
    bool UseDUN = false;
    QString SMTPHost;
    QString SMTPFrom;
    QString SMTPUser;
    QString SMTPPassword; // kept in the SecretStore
    int SMTPPort = 25;
    // False when the last WriteIni found the store refusing a password: it
    // then lives in memory for this run only (never in the file), and the
    // dialog that saved it tells the user.
    bool PasswordsKept = true;

};

// Display and import options.
class TOLAppCfg : public TUrAppCfg
{
public:
    using TUrAppCfg::TUrAppCfg;

    void ReadIni(IniFile &ini) override;
    void WriteIni(IniFile &ini) override;

    // [General]
    int NameLayout = 0;
    bool StZAbs = true;
    std::uint8_t StZFormat = 1;  // TWKZeitTyp
    std::uint8_t RptZFormat = 1; // TWKZeitTyp
    std::uint8_t InpZFormat = 1; // TWKZeitTyp
    bool Archive = false;
    bool IndAddress = false;
    bool AddressL2 = false;
    bool ShowAK = true;
    bool ShowBlock = true;
    bool ShowSex = true;
    bool ShowStno = false;
    bool ShowStart = false;
    bool ShowDBId = false;
    bool ShowSICardno = false;
    bool ShowClubTIdnr = false;
    bool ShowRentedSICard = false;
    bool ShowPaid = false;
    bool ShowT1 = false;
    bool ShowT2 = false;
    bool ShowT3 = false;
    bool ShowN1 = false;
    bool ShowN2 = false;
    bool ShowN3 = false;
    bool QuickEnterMode = true;
    bool FilterInsertEntries = false;
    bool ArchiveCopyCat = true;
    bool ArchiveCopyClubno = false;
    bool ArchiveSetRented = false;
    bool ShowSF2 = true;
    bool ShowCattype1 = true;
    bool ShowCattype2 = false;
    bool ShowStartplace = false;
    bool UseKatTx = false;
    std::uint8_t SheetMode = 1;
    bool EvImportClubNew = true;
    bool EvImportKatNew = true;
    int EvImportTeilnAction = 0;
    QString EvImportTeilnIdentField = QStringLiteral("StartNr");
    bool ClubShowAddress = true;
    bool ClubShowAddress2 = false;
    bool ClubShowAddress3 = false;
    bool ClubShowT1 = false;
    bool ClubShowT2 = false;
    bool ClubShowN1 = false;
    bool ClubShowN2 = false;
    int AutoResultInt = 30;

    // Kept and written back only.
    bool NA = true;
    bool JA = true;
    bool OA = false;
    bool StnoA = true;
    bool SIA = false;
    bool ShowVacants = true;
    bool ShowActualStartfee = false;
    bool ShowCat = false;
    bool ShowTel = true;
    bool ShowFax = true;
    bool ShowEMail = true;
    std::uint8_t CDescType = 0;
    std::uint8_t ViewMode = 0;
    bool SISC6QuickRead = true;
    bool EvImportSITeilnNew = true;
    int EvImportCourseAction = 0;
    int EvImportCourseFormat = 0;
    bool CoursesImportControlsNew = true;
    QString SILostImportFile; // [Files]
};

// List and speaker options. Reads the INI file when it is made.
class TPXAppCfg : public TOLAppCfg
{
public:
    // The program INI file by default.
    explicit TPXAppCfg(const QString &iniName = QString());

    void ReadIni(IniFile &ini) override;
    void WriteIni(IniFile &ini) override;

    bool ShowClub = true;
    bool ShowFinishTime = true;
    int SpUpdateInterval = 3000;
    std::uint8_t SelDiscipline = 0; // [Printer]
    bool ShowMldKen = false;
    bool CopySICardNo = false;
    int SpRadioUpdate = 2;
};

// The live program settings. Start-up installs them; when none is installed
// (a test), one is made from the INI file of AppDir() on first use.
TPXAppCfg &AppCfg();
void SetAppCfg(std::unique_ptr<TPXAppCfg> cfg);
void FreeAppCfg();

// The application title; the main window stores it at start-up.
inline QString ProgramTitle;

// Full names of the program's own files, beside the program in AppDir().
QString AppIniName();
// The help file the program shows; the main window may name another one.
QString AppHelpName();
void SetAppHelpName(const QString &fileName);

// ReportDir + "/" + number (at least 6 digits) + subnumber (at least 3) + ".rpf".
QString ReportFileName(int number, int subnumber);

// The column delimiter of CSVDelim: Tab, ";", ",", blank, or CSVDelimChar.
QChar CSVDelimiterChar();
// The text delimiter of CSVStringDelim: double quote, single quote, or empty.
QString CSVStringDelimiter();

// Choice lists of the export and import dialogs; index = CSVDelim / CSVStringDelim.
QStringList DelimiterNames();
QStringList StringDelimiterNames();

// The reminder rule of CheckSystemSettings: both values are days since
// 30 December 1899.
bool SystemSettingsRecent(double logdate, double now);
double DateTimeToDays(const QDateTime &dateTime);
