#include "core/AppCfg.h"

#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "platform/AppDir.h"
#include "platform/IniFile.h"
#include "platform/SecretStore.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QSettings>

namespace {

const QString General = QStringLiteral("General");
const QString Remote = QStringLiteral("Remote");
const QString Files = QStringLiteral("Files");
const QString Web = QStringLiteral("Web");
const QString Printer = QStringLiteral("Printer");

// Settings held in a byte take the low byte of the stored number.
std::uint8_t readByte(const IniFile &ini, const QString &section, const QString &key, std::uint8_t def)
{
    return static_cast<std::uint8_t>(ini.ReadInteger(section, key, def));
}

// The passwords: the store holds them; a clear-text value left in the file
// by an older version moves into the store and the key is emptied.
QString readSecret(IniFile &ini, const QString &key)
{
    const QString inFile = ini.ReadString(Web, key, QString());
    if (inFile.isEmpty())
        return SecretStore::instance().read(key);
    SecretStore::instance().write(key, inFile);
    ini.WriteString(Web, key, QString());
    return inFile;
}

void writeSecret(IniFile &ini, const QString &key, const QString &secret)
{
    SecretStore::instance().write(key, secret);
    ini.WriteString(Web, key, QString());
}

std::unique_ptr<TPXAppCfg> &liveAppCfg()
{
    static std::unique_ptr<TPXAppCfg> cfg;
    return cfg;
}

QString &helpNameOverride()
{
    static QString name;
    return name;
}

void writeOrThrow(IniFile &ini)
{
    if (!ini.UpdateFile())
        throw IniWriteError(ini.FileName());
}

} // namespace

TUrAppCfg::TUrAppCfg(const QString &iniName)
    : IniName(iniName.isEmpty() ? AppIniName() : iniName), LayoutDir(AppFile(QStringLiteral("Layout"))),
      ReportDir(AppFile(QStringLiteral("Report")))
{
}

TUrAppCfg::~TUrAppCfg() = default;

void TUrAppCfg::Load()
{
    IniFile ini(IniName);
    ReadIni(ini);
    // A moved password leaves its key emptied; that change must reach the
    // disk now, not at the next save. A file that cannot be written is no
    // reason to refuse the start: the next save tries again.
    if (ini.Modified() && !ini.UpdateFile())
        qWarning("Program settings %s could not be written", qPrintable(IniName));
}

void TUrAppCfg::Save()
{
    IniFile ini(IniName);
    WriteIni(ini);
    WriteLastWK(ini);
    writeOrThrow(ini);
}

void TUrAppCfg::SetLastWK(std::int16_t n)
{
    WKI = n;
    SaveLastWK();
}

void TUrAppCfg::SaveLastWK()
{
    IniFile ini(IniName);
    WriteLastWK(ini);
    writeOrThrow(ini);
}

void TUrAppCfg::WriteLastWK(IniFile &ini) { ini.WriteInteger(General, QStringLiteral("WKI"), WKI); }

void TUrAppCfg::ReadIni(IniFile &ini)
{
    Window = ini.ReadRect(General, QStringLiteral("Window"), QRect(0, 0, 10, 10));
    WinSt = readByte(ini, General, QStringLiteral("WinSt"), 0);
    if (WinSt > 2)
        WinSt = 0;
    Language = ini.ReadInteger(General, QStringLiteral("Language"), 3);
    WKI = static_cast<std::int16_t>(ini.ReadInteger(General, QStringLiteral("WKI"), 0));
    DBLanguageId = ini.ReadInteger(General, QStringLiteral("DBLanguageId"), 0);
    ResultType = ini.ReadInteger(General, QStringLiteral("ResultType"), 0);
    ResultNum = ini.ReadInteger(General, QStringLiteral("ResultNum"), 0);

    IsRemote = ini.ReadBool(Remote, QStringLiteral("IsRemote"), false);
    Dir = ini.ReadString(Remote, QStringLiteral("Dir"), QString());
    IsClientServer = ini.ReadBool(Remote, QStringLiteral("IsClientServer"), false);
    Servername = ini.ReadString(Remote, QStringLiteral("Servername"), QString());

    ExcelFormat = ini.ReadBool(Files, QStringLiteral("ExcelFormat"), false);
    CSVDelim = readByte(ini, Files, QStringLiteral("CSVDelim"), 1);
    const QString delimChar = ini.ReadString(Files, QStringLiteral("CSVDelimChar"), QStringLiteral("\\"));
    CSVDelimChar = delimChar.isEmpty() ? QLatin1Char('\\') : delimChar.front();
    CSVStringDelim = readByte(ini, Files, QStringLiteral("CSVStringDelim"), 0);
    SaveFolder = ini.ReadString(Files, QStringLiteral("Save"), QString());
    Import = ini.ReadString(Files, QStringLiteral("Import"), QString());
    RPFSave = ini.ReadString(Files, QStringLiteral("RPFSave"), QString());

    LastURL = ini.ReadString(Web, QStringLiteral("LastURL"), QString());
    LastHostDir = ini.ReadString(Web, QStringLiteral("LastHostDir"), QString());
    LastUser = ini.ReadString(Web, QStringLiteral("LastUser"), QString());
    LastPassword = readSecret(ini, QStringLiteral("LastPassword"));
    LastConnection = ini.ReadString(Web, QStringLiteral("LastConnection"), QString());
    UseDUN = ini.ReadBool(Web, QStringLiteral("UseDUN"), false);
    SMTPHost = ini.ReadString(Web, QStringLiteral("SMTPHost"), QString());
    SMTPFrom = ini.ReadString(Web, QStringLiteral("SMTPFrom"), QString());
    SMTPUser = ini.ReadString(Web, QStringLiteral("SMTPUser"), QString());
    SMTPPassword = readSecret(ini, QStringLiteral("SMTPPassword"));
    SMTPPort = ini.ReadInteger(Web, QStringLiteral("SMTPPort"), 25);
}

void TUrAppCfg::WriteIni(IniFile &ini)
{
    ini.WriteRect(General, QStringLiteral("Window"), Window);
    ini.WriteInteger(General, QStringLiteral("WinSt"), WinSt);
    ini.WriteInteger(General, QStringLiteral("Language"), Language);
    ini.WriteInteger(General, QStringLiteral("DBLanguageId"), DBLanguageId);
    ini.WriteInteger(General, QStringLiteral("ResultType"), ResultType);
    ini.WriteInteger(General, QStringLiteral("ResultNum"), ResultNum);
    ini.WriteInteger(General, QStringLiteral("Ver"), Ver);

    ini.WriteBool(Remote, QStringLiteral("IsRemote"), IsRemote);
    ini.WriteString(Remote, QStringLiteral("Dir"), Dir);
    ini.WriteBool(Remote, QStringLiteral("IsClientServer"), IsClientServer);
    ini.WriteString(Remote, QStringLiteral("Servername"), Servername);

    ini.WriteBool(Files, QStringLiteral("ExcelFormat"), ExcelFormat);
    ini.WriteInteger(Files, QStringLiteral("CSVDelim"), CSVDelim);
    ini.WriteString(Files, QStringLiteral("CSVDelimChar"), QString(CSVDelimChar));
    ini.WriteInteger(Files, QStringLiteral("CSVStringDelim"), CSVStringDelim);
    ini.WriteString(Files, QStringLiteral("Save"), SaveFolder);
    ini.WriteString(Files, QStringLiteral("Import"), Import);
    ini.WriteString(Files, QStringLiteral("RPFSave"), RPFSave);

    ini.WriteString(Web, QStringLiteral("LastURL"), LastURL);
    ini.WriteString(Web, QStringLiteral("LastHostDir"), LastHostDir);
    ini.WriteString(Web, QStringLiteral("LastUser"), LastUser);
    writeSecret(ini, QStringLiteral("LastPassword"), LastPassword);
    ini.WriteString(Web, QStringLiteral("LastConnection"), LastConnection);
    ini.WriteBool(Web, QStringLiteral("UseDUN"), UseDUN);
    ini.WriteString(Web, QStringLiteral("SMTPHost"), SMTPHost);
    ini.WriteString(Web, QStringLiteral("SMTPFrom"), SMTPFrom);
    ini.WriteString(Web, QStringLiteral("SMTPUser"), SMTPUser);
    writeSecret(ini, QStringLiteral("SMTPPassword"), SMTPPassword);
    ini.WriteInteger(Web, QStringLiteral("SMTPPort"), SMTPPort);
}

void TUrAppCfg::SelectHelpFile()
{
    const QString help = AppHelpName();
    const QFileInfo info(help);
    const QString digit = QString::number(Language - 1);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString source = base + digit + suffix;

    const auto copyOver = [](const QString &from, const QString &to) {
        if (!QFileInfo(from).isFile())
            return false;
        QFile::remove(to);
        return QFile::copy(from, to);
    };
    if (!copyOver(source, help)) {
        ShowError(MLTranslate(QStringLiteral("Sprachspezifische Hilfedatei nicht gefunden:")) + QLatin1Char(' ') + source);
        return;
    }
    copyOver(base + digit + QStringLiteral(".cnt"), base + QStringLiteral(".cnt"));
    QFile::remove(base + QStringLiteral(".gid"));
}

void TUrAppCfg::CheckRemoteFallback()
{
    if (!RemoteFolderMissing)
        return;
    ShowError(QStringLiteral("Der zuletzt benutzte Netzwerk-Ordner wurde nicht gefunden.\\\\n"
                             "Es wird auf den lokalen Betrieb zurückgesetzt."));
    RemoteFolderMissing = false;
}

// The tool keeps the date of its last run in a system-wide settings store.
// That tool exists only on Windows: where its store is missing there is
// nothing the user could run, so no reminder is shown (the result stays
// false, the tool is not known to have run).
bool TUrAppCfg::CheckSystemSettings(bool warn)
{
    const QSettings store(QSettings::SystemScope, QStringLiteral("Dornwick"), QStringLiteral("Setuvio"));
    if (!QFileInfo::exists(store.fileName()))
        return false;
    bool ok = false;
    const double logdate = store.value(QStringLiteral("Logdate")).toDouble(&ok);
    const bool recent = ok && SystemSettingsRecent(logdate, DateTimeToDays(QDateTime::currentDateTime()));
    if (!recent && warn)
        ShowMessageBox(ProgramTitle,
                       QStringLiteral("Für einen fehlerfreien Betrieb der Dornwick müssen einige System-Einstellungen "
                                      "angepasst werden.\\\\nStarten Sie dafür das kostenlose Hilfsprogramm Setuvio!"));
    return recent;
}

void TOLAppCfg::ReadIni(IniFile &ini)
{
    TUrAppCfg::ReadIni(ini);
    const auto b = [&](const char *key, bool def) { return ini.ReadBool(General, QLatin1String(key), def); };
    const auto i = [&](const char *key, int def) { return ini.ReadInteger(General, QLatin1String(key), def); };
    const auto by = [&](const char *key, std::uint8_t def) { return readByte(ini, General, QLatin1String(key), def); };

    NameLayout = i("NameLayout", 0);
    StZAbs = b("StZAbs", true);
    StZFormat = by("StZFormat", 1);
    RptZFormat = by("RptZFormat", 1);
    InpZFormat = by("InpZFormat", 1);
    Archive = b("Archive", false);
    IndAddress = b("IndAddress", false);
    AddressL2 = b("AddressL2", false);
    ShowAK = b("ShowAK", true);
    ShowBlock = b("ShowBlock", true);
    ShowSex = b("ShowSex", true);
    ShowStno = b("ShowStno", false);
    ShowStart = b("ShowStart", false);
    ShowDBId = b("ShowDBId", false);
    ShowSICardno = b("ShowSICardno", false);
    ShowClubTIdnr = b("ShowClubTIdnr", false);
    ShowRentedSICard = b("ShowRentedSICard", false);
    ShowPaid = b("ShowPaid", false);
    ShowT1 = b("ShowT1", false);
    ShowT2 = b("ShowT2", false);
    ShowT3 = b("ShowT3", false);
    ShowN1 = b("ShowN1", false);
    ShowN2 = b("ShowN2", false);
    ShowN3 = b("ShowN3", false);
    QuickEnterMode = b("QuickEnterMode", true);
    FilterInsertEntries = b("FilterInsertEntries", false);
    ArchiveCopyCat = b("ArchiveCopyCat", true);
    ArchiveCopyClubno = b("ArchiveCopyClubno", false);
    ArchiveSetRented = b("ArchiveSetRented", false);
    ShowSF2 = b("ShowSF2", true);
    ShowCattype1 = b("ShowCattype1", true);
    ShowCattype2 = b("ShowCattype2", false);
    ShowStartplace = b("ShowStartplace", false);
    UseKatTx = b("UseKatTx", false);
    SheetMode = by("SheetMode", 1);
    EvImportClubNew = b("EvImportClubNew", true);
    EvImportKatNew = b("EvImportKatNew", true);
    EvImportTeilnAction = i("EvImportTeilnAction", 0);
    EvImportTeilnIdentField = ini.ReadString(General, QStringLiteral("EvImportTeilnIdentField"), QStringLiteral("StartNr"));
    ClubShowAddress = b("ClubShowAddress", true);
    ClubShowAddress2 = b("ClubShowAddress2", false);
    ClubShowAddress3 = b("ClubShowAddress3", false);
    ClubShowT1 = b("ClubShowT1", false);
    ClubShowT2 = b("ClubShowT2", false);
    ClubShowN1 = b("ClubShowN1", false);
    ClubShowN2 = b("ClubShowN2", false);
    AutoResultInt = i("AutoResultInt", 30);

    NA = b("NA", true);
    JA = b("JA", true);
    OA = b("OA", false);
    StnoA = b("StnoA", true);
    SIA = b("SIA", false);
    ShowVacants = b("ShowVacants", true);
    ShowActualStartfee = b("ShowActualStartfee", false);
    ShowCat = b("ShowCat", false);
    ShowTel = b("ShowTel", true);
    ShowFax = b("ShowFax", true);
    ShowEMail = b("ShowEMail", true);
    CDescType = by("CDescType", 0);
    ViewMode = by("ViewMode", 0);
    SISC6QuickRead = b("SISC6QuickRead", true);
    EvImportSITeilnNew = b("EvImportSITeilnNew", true);
    EvImportCourseAction = i("EvImportCourseAction", 0);
    EvImportCourseFormat = i("EvImportCourseFormat", 0);
    CoursesImportControlsNew = b("CoursesImportControlsNew", true);
    SILostImportFile = ini.ReadString(Files, QStringLiteral("SILostImportFile"), QString());
}

void TOLAppCfg::WriteIni(IniFile &ini)
{
    TUrAppCfg::WriteIni(ini);
    const auto b = [&](const char *key, bool v) { ini.WriteBool(General, QLatin1String(key), v); };
    const auto i = [&](const char *key, int v) { ini.WriteInteger(General, QLatin1String(key), v); };

    i("NameLayout", NameLayout);
    b("StZAbs", StZAbs);
    i("StZFormat", StZFormat);
    i("RptZFormat", RptZFormat);
    i("InpZFormat", InpZFormat);
    b("Archive", Archive);
    b("IndAddress", IndAddress);
    b("AddressL2", AddressL2);
    b("ShowAK", ShowAK);
    b("ShowBlock", ShowBlock);
    b("ShowSex", ShowSex);
    b("ShowStno", ShowStno);
    b("ShowStart", ShowStart);
    b("ShowDBId", ShowDBId);
    b("ShowSICardno", ShowSICardno);
    b("ShowClubTIdnr", ShowClubTIdnr);
    b("ShowRentedSICard", ShowRentedSICard);
    b("ShowPaid", ShowPaid);
    b("ShowT1", ShowT1);
    b("ShowT2", ShowT2);
    b("ShowT3", ShowT3);
    b("ShowN1", ShowN1);
    b("ShowN2", ShowN2);
    b("ShowN3", ShowN3);
    b("QuickEnterMode", QuickEnterMode);
    b("FilterInsertEntries", FilterInsertEntries);
    b("ArchiveCopyCat", ArchiveCopyCat);
    b("ArchiveCopyClubno", ArchiveCopyClubno);
    b("ArchiveSetRented", ArchiveSetRented);
    b("ShowSF2", ShowSF2);
    b("ShowCattype1", ShowCattype1);
    b("ShowCattype2", ShowCattype2);
    b("ShowStartplace", ShowStartplace);
    b("UseKatTx", UseKatTx);
    i("SheetMode", SheetMode);
    b("EvImportClubNew", EvImportClubNew);
    b("EvImportKatNew", EvImportKatNew);
    i("EvImportTeilnAction", EvImportTeilnAction);
    ini.WriteString(General, QStringLiteral("EvImportTeilnIdentField"), EvImportTeilnIdentField);
    b("ClubShowAddress", ClubShowAddress);
    b("ClubShowAddress2", ClubShowAddress2);
    b("ClubShowAddress3", ClubShowAddress3);
    b("ClubShowT1", ClubShowT1);
    b("ClubShowT2", ClubShowT2);
    b("ClubShowN1", ClubShowN1);
    b("ClubShowN2", ClubShowN2);
    i("AutoResultInt", AutoResultInt);

    b("NA", NA);
    b("JA", JA);
    b("OA", OA);
    b("StnoA", StnoA);
    b("SIA", SIA);
    b("ShowVacants", ShowVacants);
    b("ShowActualStartfee", ShowActualStartfee);
    b("ShowCat", ShowCat);
    b("ShowTel", ShowTel);
    b("ShowFax", ShowFax);
    b("ShowEMail", ShowEMail);
    i("CDescType", CDescType);
    i("ViewMode", ViewMode);
    b("SISC6QuickRead", SISC6QuickRead);
    b("EvImportSITeilnNew", EvImportSITeilnNew);
    i("EvImportCourseAction", EvImportCourseAction);
    i("EvImportCourseFormat", EvImportCourseFormat);
    b("CoursesImportControlsNew", CoursesImportControlsNew);
    ini.WriteString(Files, QStringLiteral("SILostImportFile"), SILostImportFile);
}

TPXAppCfg::TPXAppCfg(const QString &iniName) : TOLAppCfg(iniName)
{
    // Here, not in the base: only the most derived constructor reaches every ReadIni.
    Load();
}

void TPXAppCfg::ReadIni(IniFile &ini)
{
    TOLAppCfg::ReadIni(ini);
    ShowClub = ini.ReadBool(General, QStringLiteral("ShowClub"), true);
    ShowFinishTime = ini.ReadBool(General, QStringLiteral("ShowFinishTime"), true);
    SpUpdateInterval = ini.ReadInteger(General, QStringLiteral("SpUpdateInterval"), 3000);
    SelDiscipline = readByte(ini, Printer, QStringLiteral("SelDiscipline"), 0);
    ShowMldKen = ini.ReadBool(General, QStringLiteral("ShowMldKen"), false);
    CopySICardNo = ini.ReadBool(General, QStringLiteral("CopySICardNo"), false);
    SpRadioUpdate = ini.ReadInteger(General, QStringLiteral("SpRadioUpdate"), 2);
}

void TPXAppCfg::WriteIni(IniFile &ini)
{
    TOLAppCfg::WriteIni(ini);
    ini.WriteBool(General, QStringLiteral("ShowClub"), ShowClub);
    ini.WriteBool(General, QStringLiteral("ShowFinishTime"), ShowFinishTime);
    ini.WriteInteger(General, QStringLiteral("SpUpdateInterval"), SpUpdateInterval);
    ini.WriteInteger(Printer, QStringLiteral("SelDiscipline"), SelDiscipline);
    ini.WriteBool(General, QStringLiteral("ShowMldKen"), ShowMldKen);
    ini.WriteBool(General, QStringLiteral("CopySICardNo"), CopySICardNo);
    ini.WriteInteger(General, QStringLiteral("SpRadioUpdate"), SpRadioUpdate);
}

TPXAppCfg &AppCfg()
{
    auto &cfg = liveAppCfg();
    if (!cfg) {
        cfg = std::make_unique<TPXAppCfg>();
        cfg->ProgTyp = '3';
    }
    return *cfg;
}

void SetAppCfg(std::unique_ptr<TPXAppCfg> cfg) { liveAppCfg() = std::move(cfg); }

void FreeAppCfg() { liveAppCfg().reset(); }

QString AppIniName() { return AppFile(ProgramBaseName() + QStringLiteral(".ini")); }

QString AppHelpName()
{
    return helpNameOverride().isEmpty() ? AppFile(ProgramBaseName() + QStringLiteral(".hlp")) : helpNameOverride();
}

void SetAppHelpName(const QString &fileName) { helpNameOverride() = fileName; }

QString ReportFileName(int number, int subnumber)
{
    return AppCfg().ReportDir + QLatin1Char('/') + QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'))
           + QStringLiteral("%1").arg(subnumber, 3, 10, QLatin1Char('0')) + QStringLiteral(".rpf");
}

QFont CreateDefaultFont()
{
    QFont font(QStringLiteral("ARIAL"));
    font.setPointSize(11);
    font.setFixedPitch(false);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

bool EditFont(QFont &font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, QApplication::activeWindow());
    if (ok)
        font = chosen;
    return ok;
}

QChar CSVDelimiterChar()
{
    switch (AppCfg().CSVDelim) {
    case 0: return QLatin1Char('\t');
    case 1: return QLatin1Char(';');
    case 2: return QLatin1Char(',');
    case 3: return QLatin1Char(' ');
    default: return AppCfg().CSVDelimChar;
    }
}

QString CSVStringDelimiter()
{
    switch (AppCfg().CSVStringDelim) {
    case 0: return QStringLiteral("\"");
    case 1: return QStringLiteral("'");
    default: return QString();
    }
}

QStringList DelimiterNames()
{
    return {QStringLiteral("Tab"), QStringLiteral("Semikolon"), QStringLiteral("Komma"), QStringLiteral("Leerzeichen"),
            QStringLiteral("Anderes")};
}

QStringList StringDelimiterNames() { return {QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("Keins")}; }

bool SystemSettingsRecent(double logdate, double now) { return now - logdate < 732.0; }

double DateTimeToDays(const QDateTime &dateTime)
{
    static const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(dateTime.date())) + dateTime.time().msecsSinceStartOfDay() / 86400000.0;
}
