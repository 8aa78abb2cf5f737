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
// A missing file, section or key means the default. Each stored setting's
// default is written once, in the key tables of AppCfg.cpp; each class's
// constructor fills its own settings from its table. Writing changes only the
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
    // This run works locally (its server or network folder was away at the
    // start and the user chose so): IsRemote false and no last competition
    // for the run, while the file keeps the stored IsRemote and WKI for the
    // next start, whatever this run saves.
    void WorkLocallyThisRun();
    bool LocalThisRun() const { return m_localThisRun; }
    // The user chose network or local mode himself: what the run has is what is stored.
    void EndLocalThisRun() { m_localThisRun = false; }
    // A local run that opened a competition leaves a note of it in the file:
    // the next start that works with the server or network folder again says
    // where that run's entries and times are, once. Empty when there is
    // nothing to say (or this run is local itself); taking it removes it.
    QString TakeLocalRunNote();
    // Whether the system-settings tool ran less than 732 days ago; with warn
    // on, a reminder when it did not (see the implementation for Linux).
    bool CheckSystemSettings(bool warn);

    // Run-time values, never stored.
    QString IniName;
    QString LayoutDir;
    QString ReportDir;
    bool ReadOnlyMode = false;
    std::uint8_t ProgTyp = 0;         // '3' from start-up on
    std::uint8_t InterfaceFormat = 0; // 0 delimited, 1 fixed width, 2 IOF XML
    QString XMLListKind;              // "EntryList", "StartList", "ResultList"
    std::array<bool, 5> FinishSISlotInUse{}; // index 1..4
    std::int16_t Ver; // written, never read

    // [General]
    QRect Window; // main window left, top, width, height
    std::uint8_t WinSt; // 0 normal, 1 minimised, 2 maximised
    int Language;
    std::int16_t WKI;
    int DBLanguageId;
    int ResultType;
    int ResultNum;

    // [Remote]
    bool IsRemote;
    QString Dir;
    bool IsClientServer;
    QString Servername; // the database server: host[:port]
    QString ServerUser; // its user; the password lies in the SecretStore (ServerPasswordKey)
    // Network-folder mode: the workstations share a folder that one PC, the
    // server, holds itself; a competition's settings are changed there only.
    // With a database server every workstation changes them on the server.
    bool SettingsOnlyOnServerPC() const { return IsRemote && !IsClientServer; }

    // [Files]
    bool ExcelFormat;
    std::uint8_t CSVDelim;
    QChar CSVDelimChar;
    std::uint8_t CSVStringDelim;
    QString SaveFolder; // key Save: last back-up folder
    QString Import;
    QString RPFSave;

    // [Web]
    QString LastURL;
    QString LastHostDir;
    QString LastUser;
    QString LastPassword; // kept in the SecretStore
    QString LastConnection;
    bool UseDUN;
    QString SMTPHost;
    QString SMTPFrom;
    QString SMTPUser;
    QString SMTPPassword; // kept in the SecretStore
    int SMTPPort;
    // False when the last WriteIni found the store refusing a password: it
    // then lives in memory for this run only (never in the file), and the
    // dialog that saved it tells the user.
    bool PasswordsKept = true;

private:
    bool m_localThisRun = false;
    bool m_storedIsRemote = false;
    std::int16_t m_storedWKI = 0;
};

// Display and import options.
class TOLAppCfg : public TUrAppCfg
{
public:
    explicit TOLAppCfg(const QString &iniName);

    void ReadIni(IniFile &ini) override;
    void WriteIni(IniFile &ini) override;

    // [General]
    int NameLayout;
    bool StZAbs;
    std::uint8_t StZFormat;  // TWKZeitTyp
    std::uint8_t RptZFormat; // TWKZeitTyp
    std::uint8_t InpZFormat; // TWKZeitTyp
    bool Archive;
    bool IndAddress;
    bool AddressL2;
    bool ShowAK;
    bool ShowBlock;
    bool ShowSex;
    bool ShowStno;
    bool ShowStart;
    bool ShowDBId;
    bool ShowSICardno;
    bool ShowClubTIdnr;
    bool ShowRentedSICard;
    bool ShowPaid;
    bool ShowT1;
    bool ShowT2;
    bool ShowT3;
    bool ShowN1;
    bool ShowN2;
    bool ShowN3;
    bool QuickEnterMode;
    bool FilterInsertEntries;
    bool ArchiveCopyCat;
    bool ArchiveCopyClubno;
    bool ArchiveSetRented;
    bool ShowSF2;
    bool ShowCattype1;
    bool ShowCattype2;
    bool ShowStartplace;
    bool UseKatTx;
    std::uint8_t SheetMode;
    bool EvImportClubNew;
    bool EvImportKatNew;
    int EvImportTeilnAction;
    QString EvImportTeilnIdentField;
    bool ClubShowAddress;
    bool ClubShowAddress2;
    bool ClubShowAddress3;
    bool ClubShowT1;
    bool ClubShowT2;
    bool ClubShowN1;
    bool ClubShowN2;
    int AutoResultInt;

    // Kept and written back only.
    bool NA;
    bool JA;
    bool OA;
    bool StnoA;
    bool SIA;
    bool ShowVacants;
    bool ShowActualStartfee;
    bool ShowCat;
    bool ShowTel;
    bool ShowFax;
    bool ShowEMail;
    std::uint8_t CDescType;
    std::uint8_t ViewMode;
    bool SISC6QuickRead;
    bool EvImportSITeilnNew;
    int EvImportCourseAction;
    int EvImportCourseFormat;
    bool CoursesImportControlsNew;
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
