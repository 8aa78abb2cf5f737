/*
 * Loads and saves the program's settings file through tables of keys, one table per class layer:
 * each layer's ReadIni and WriteIni run its base's version first and then its own table. The most
 * derived constructor sets defaults layer by layer and then calls Load, which reads them all.
 * Passwords go to a secret store rather than the file. The last competition number is written by
 * its own call. A local-only run swaps in the stored mode and number while writing, so the file
 * keeps them. AppCfg() creates one shared instance on first use; the remaining functions derive
 * file names, CSV delimiters and day counts from it or from plain values.
 */
#include "core/AppCfg.h"

#include "core/CfgKeys.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "platform/AppDir.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/SecretStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace {

// Section names of the settings file, shared by all key tables; LocalRuns lives in the Remote
// section.
const QString General = QStringLiteral("General");
const QString Remote = QStringLiteral("Remote");
const QString Files = QStringLiteral("Files");
const QString Web = QStringLiteral("Web");
const QString Printer = QStringLiteral("Printer");
const QString LocalRunsKey = QStringLiteral("LocalRuns");

// The passwords: the store holds them; a clear-text value left in the file
// by an older version moves into the store and the key is emptied. When the
// store refuses it, the file keeps what it had.
QString readSecret(IniFile &ini, const QString &key)
{
    const QString inFile = ini.ReadString(Web, key, QString());
    if (inFile.isEmpty())
        return SecretStore::instance().read(key);
    // The file's value is returned either way, so the password works in this run even when the
    // store refuses it; emptying the key marks the file modified, and Load then writes it.
    if (SecretStore::instance().write(key, inFile))
        ini.WriteString(Web, key, QString());
    return inFile;
}

// Passwords the store refused during the current WriteIni.
int &refusedSecrets()
{
    // One count for the whole process: WriteIni sets it to 0 before writing its keys and reads it
    // afterwards, and writeSecret adds one for each refusal.
    static int count = 0;
    return count;
}

// A new password never goes into the file. While the store refuses, a
// clear-text value an older version left there stays as it was, so it is
// not lost; it moves into the store at the first read the store accepts.
void writeSecret(IniFile &ini, const QString &key, const QString &secret)
{
    if (SecretStore::instance().write(key, secret)) {
        ini.WriteString(Web, key, QString());
        return;
    }
    ++refusedSecrets();
    // With the store refusing, the file keeps its value only when that value equals the password
    // being written; any other value is emptied. Example: the file holds abc and the secret is
    // abc, so nothing changes; with the secret xyz the key becomes empty and xyz is written
    // nowhere.
    if (ini.ReadString(Web, key, QString()) != secret)
        ini.WriteString(Web, key, QString());
}

std::unique_ptr<TPXAppCfg> &liveAppCfg()
{
    // Holds the shared configuration; AppCfg creates it on first use, SetAppCfg replaces it and
    // FreeAppCfg destroys it.
    static std::unique_ptr<TPXAppCfg> cfg;
    return cfg;
}

QString &helpNameOverride()
{
    // Empty means AppHelpName builds the default name.
    static QString name;
    return name;
}

void writeOrThrow(IniFile &ini)
{
    // Settings stored as they were may still wait for the sync of their
    // folder (an earlier store's failed): said stored only once it is done.
    const bool unchanged = !ini.Modified() && QFileInfo::exists(ini.FileName());
    // The result converts to false on failure, and its inPlace flag goes into the exception
    // together with the file name.
    PlaceResult placed = ini.UpdateFile();
    if (unchanged)
        placed.synced = SyncFolder(QFileInfo(ini.FileName()).absolutePath());
    if (!placed)
        throw IniWriteError(ini.FileName(), placed.inPlace);
}

} // namespace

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

// WKI is read-only in the key table, so WriteIni leaves it out and WriteLastWK writes it;
// writeOrThrow throws IniWriteError when the file cannot be placed, while Load only warns.
void TUrAppCfg::Save()
{
    IniFile ini(IniName);
    WriteIni(ini);
    WriteLastWK(ini);
    writeOrThrow(ini);
}

void TUrAppCfg::SetLastWK(std::int16_t n)
{
    // WKI changes before the save, so it stays changed in memory if SaveLastWK throws.
    WKI = n;
    SaveLastWK();
}

void TUrAppCfg::SaveLastWK()
{
    // Opens the file anew and writes only the competition number and the local-runs list, then
    // throws on failure like Save.
    IniFile ini(IniName);
    WriteLastWK(ini);
    writeOrThrow(ini);
}

namespace {
using UrKey = TCfgKey<TUrAppCfg, IniFile>;

// The number of the last competition: read with the others, written on its own.
const UrKey &wkiKey()
{
    // One static key serves both the table, where its write function is dropped, and WriteLastWK,
    // which calls that write function directly.
    static const UrKey key = CfgKey<IniFile>(General, "WKI", &TUrAppCfg::WKI, 0);
    return key;
}

// A password kept in the secret store; the file keeps the key, empty.
UrKey secretKey(const char *name, QString TUrAppCfg::*member)
{
    // The fields in order are default, read, write and copy. No default function is given; read
    // and write go through the store helpers, and copy takes the member from another
    // configuration.
    const QString key = QLatin1String(name);
    return {nullptr, [=](TUrAppCfg &c, IniFile &ini) { c.*member = readSecret(ini, key); },
            [=](const TUrAppCfg &c, IniFile &ini) { writeSecret(ini, key, c.*member); },
            [=](TUrAppCfg &c, const TUrAppCfg &o) { c.*member = o.*member; }};
}

// The keys of the program INI file, in the order they are written.
const std::vector<UrKey> &urKeys()
{
    using C = TUrAppCfg;
    // readOnly drops the write function and writtenOnly drops the read one: WKI is read with the
    // table but written by WriteLastWK, and Ver is written from the member but never read back
    // from the file.
    const auto readOnly = [](UrKey k) {
        k.write = nullptr;
        return k;
    };
    const auto writtenOnly = [](UrKey k) {
        k.read = nullptr;
        return k;
    };
    // Built once, on the first call, and shared by every instance and every call.
    static const std::vector<UrKey> keys = {
        CfgKey<IniFile>(General, "Window", &C::Window, QRect(0, 0, 10, 10)),
        [] {
            UrKey k = CfgKey<IniFile>(General, "WinSt", &C::WinSt, 0);
            // Wraps the generated read so that a stored window state above 2 falls back to 0; for
            // example, 5 in the file gives 0.
            k.read = [read = k.read](C &c, IniFile &ini) {
                read(c, ini);
                if (c.WinSt > 2)
                    c.WinSt = 0;
            };
            return k;
        }(),
        CfgKey<IniFile>(General, "Language", &C::Language, 3),
        readOnly(wkiKey()),
        CfgKey<IniFile>(General, "DBLanguageId", &C::DBLanguageId, 0),
        CfgKey<IniFile>(General, "ResultType", &C::ResultType, 0),
        CfgKey<IniFile>(General, "ResultNum", &C::ResultNum, 0),
        writtenOnly(CfgKey<IniFile>(General, "Ver", &C::Ver, ProgVersion)),

        CfgKey<IniFile>(Remote, "IsRemote", &C::IsRemote, false),
        CfgKey<IniFile>(Remote, "Dir", &C::Dir, QString()),
        CfgKey<IniFile>(Remote, "IsClientServer", &C::IsClientServer, false),
        CfgKey<IniFile>(Remote, "Servername", &C::Servername, QString()),
        CfgKey<IniFile>(Remote, "ServerUser", &C::ServerUser, QString()),

        CfgKey<IniFile>(Files, "ExcelFormat", &C::ExcelFormat, false),
        CfgKey<IniFile>(Files, "CSVDelim", &C::CSVDelim, 1),
        // One character; an empty value gives the backslash.
        [] {
            const QChar backslash = QLatin1Char('\\');
            // Written by hand because the member is a single character: an empty value gives the
            // backslash and a longer one gives its first character, so ab reads as a.
            return UrKey{[=](C &c) { c.CSVDelimChar = backslash; },
                         [=](C &c, IniFile &ini) {
                             const QString v = ini.ReadString(Files, QStringLiteral("CSVDelimChar"), QString(backslash));
                             c.CSVDelimChar = v.isEmpty() ? backslash : v.front();
                         },
                         [](const C &c, IniFile &ini) {
                             ini.WriteString(Files, QStringLiteral("CSVDelimChar"), QString(c.CSVDelimChar));
                         },
                         [](C &c, const C &o) { c.CSVDelimChar = o.CSVDelimChar; }};
        }(),
        CfgKey<IniFile>(Files, "CSVStringDelim", &C::CSVStringDelim, 0),
        CfgKey<IniFile>(Files, "Save", &C::SaveFolder, QString()),
        CfgKey<IniFile>(Files, "Import", &C::Import, QString()),
        CfgKey<IniFile>(Files, "RPFSave", &C::RPFSave, QString()),

        CfgKey<IniFile>(Web, "LastURL", &C::LastURL, QString()),
        CfgKey<IniFile>(Web, "LastHostDir", &C::LastHostDir, QString()),
        CfgKey<IniFile>(Web, "LastUser", &C::LastUser, QString()),
        secretKey("LastPassword", &C::LastPassword),
        CfgKey<IniFile>(Web, "LastConnection", &C::LastConnection, QString()),
        CfgKey<IniFile>(Web, "UseDUN", &C::UseDUN, false),
        CfgKey<IniFile>(Web, "SMTPHost", &C::SMTPHost, QString()),
        CfgKey<IniFile>(Web, "SMTPFrom", &C::SMTPFrom, QString()),
        CfgKey<IniFile>(Web, "SMTPUser", &C::SMTPUser, QString()),
        secretKey("SMTPPassword", &C::SMTPPassword),
        CfgKey<IniFile>(Web, "SMTPPort", &C::SMTPPort, 25),
    };
    return keys;
}
} // namespace

// An empty name selects the default file next to the program. The constructor only sets defaults;
// reading the file is left to the most derived constructor.
TUrAppCfg::TUrAppCfg(const QString &iniName)
    : IniName(iniName.isEmpty() ? AppIniName() : iniName), LayoutDir(AppFile(QStringLiteral("Layout"))),
      ReportDir(AppFile(QStringLiteral("Report")))
{
    CfgSetDefaults(urKeys(), *this);
}

void TUrAppCfg::WriteLastWK(IniFile &ini)
{
    // A local run's competitions are not the ones of the stored mode.
    const std::int16_t run = WKI;
    // During a local run the file gets the number that was stored before the run began, and the
    // member then gets back its run value.
    if (m_localThisRun)
        WKI = m_storedWKI;
    wkiKey().write(*this, ini);
    WKI = run;
    // The competitions of this workstation a local run worked in, with the
    // moment it first did: "3 14.12.2026 15:10;5 …".
    if (m_localThisRun && WKI > 0) {
        // WorkLocallyThisRun sets WKI to 0, so an entry is only added once WKI is above 0 again in
        // that run.
        QStringList runs = ini.ReadString(Remote, LocalRunsKey, QString()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        const QString number = QString::number(WKI);
        // An entry counts as known when the text before its first space equals the number, so a
        // competition keeps the moment it was first listed: with 3 listed, saving for 3 again
        // changes nothing, while saving for 5 appends 5 followed by the current time.
        const bool known = std::any_of(runs.cbegin(), runs.cend(), [&](const QString &r) {
            return r.section(QLatin1Char(' '), 0, 0) == number;
        });
        if (!known) {
            runs << number + QLatin1Char(' ') + ClockNow().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
            ini.WriteString(Remote, LocalRunsKey, runs.join(QLatin1Char(';')));
        }
    }
}

QString TUrAppCfg::TakeLocalRunNote()
{
    // In the local run itself there is no note, and the list stays in the file for the next start.
    if (m_localThisRun)
        return QString();
    IniFile ini(IniName);
    const QStringList runs = ini.ReadString(Remote, LocalRunsKey, QString()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (runs.isEmpty())
        return QString();
    // A file that cannot be written says it again next time: better twice
    // than never.
    ini.DeleteKey(Remote, LocalRunsKey);
    ini.UpdateFile();
    // Working locally by choice now: those competitions are this run's own.
    if (!IsRemote)
        return QString();
    QStringList named;
    // Each entry splits at its first space into the number and the recorded moment.
    for (const QString &r : runs)
        named << MLTranslate(QStringLiteral("Wettkampf %1 dieses Arbeitsplatzes, %2"))
                     .arg(r.section(QLatin1Char(' '), 0, 0), r.section(QLatin1Char(' '), 1));
    // The place named is the server when client-server is set, otherwise the network folder.
    const QString where = IsClientServer
                              ? MLTranslate(QStringLiteral("nicht auf dem Datenbank-Server %1")).arg(Servername.trimmed())
                              : MLTranslate(QStringLiteral("nicht im Netzwerk-Ordner %1")).arg(Dir.trimmed());
    return MLTranslate(QStringLiteral("Beim letzten Start hat Pendrix nur lokal gearbeitet (%1). Was damals "
                                      "eingegeben und gemessen wurde, auch jede Zeit, ist nur in der Wettkampfdatei "
                                      "dieses Arbeitsplatzes, %2."))
        .arg(named.join(QStringLiteral("; ")), where);
}

void TUrAppCfg::ReadIni(IniFile &ini) { CfgRead(urKeys(), *this, ini); }

void TUrAppCfg::WriteIni(IniFile &ini)
{
    // Counting starts anew for each write, so PasswordsKept reflects only the passwords of this
    // write.
    refusedSecrets() = 0;
    const bool run = IsRemote;
    // While working locally the file keeps the remote mode it had before, and the member is
    // restored right after.
    if (m_localThisRun)
        IsRemote = m_storedIsRemote;
    CfgWrite(urKeys(), *this, ini);
    IsRemote = run;
    PasswordsKept = refusedSecrets() == 0;
}

void TUrAppCfg::WorkLocallyThisRun()
{
    // Only the first call records the stored values; otherwise a second call would store the
    // already-local mode and a zero number.
    if (!m_localThisRun) {
        m_storedIsRemote = IsRemote;
        m_storedWKI = WKI;
        m_localThisRun = true;
    }
    IsRemote = false;
    // Its number names a competition of the server or the network folder,
    // not the local one of that number.
    WKI = 0;
}

void TUrAppCfg::SelectHelpFile()
{
    const QString help = AppHelpName();
    const QFileInfo info(help);
    // Language 1 takes the file with digit 0; for example, with the help file at dir/x.hlp and
    // Language 3 the source is dir/x2.hlp.
    const QString digit = QString::number(Language - 1);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString source = base + digit + suffix;

    // The target is removed first because QFile::copy does not overwrite an existing file; a
    // missing source leaves the target untouched and gives false.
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
    // The contents file follows the help file when one exists for that language, and the index
    // file is deleted; neither step reports a failure.
    copyOver(base + digit + QStringLiteral(".cnt"), base + QStringLiteral(".cnt"));
    QFile::remove(base + QStringLiteral(".gid"));
}

// The tool keeps the date of its last run in a system-wide settings store.
// That tool exists only on Windows: where its store is missing there is
// nothing the user could run, so no reminder is shown (the result stays
// false, the tool is not known to have run).
bool TUrAppCfg::CheckSystemSettings(bool warn)
{
    const QSettings store(QSettings::SystemScope, QStringLiteral("Dornwick"), QStringLiteral("Setuvio"));
    // A missing store file gives false without any message, whatever warn says.
    if (!QFileInfo::exists(store.fileName()))
        return false;
    bool ok = false;
    // A Logdate that is not a number counts as not recent, so the reminder appears when warn is
    // set.
    const double logdate = store.value(QStringLiteral("Logdate")).toDouble(&ok);
    const bool recent = ok && SystemSettingsRecent(logdate, DateTimeToDays(QDateTime::currentDateTime()));
    if (!recent && warn)
        ShowMessageBox(ProgramTitle,
                       QStringLiteral("Für einen fehlerfreien Betrieb der Dornwick müssen einige System-Einstellungen "
                                      "angepasst werden.\\\\nStarten Sie dafür das kostenlose Hilfsprogramm Setuvio!"));
    return recent;
}

namespace {
const std::vector<TCfgKey<TOLAppCfg, IniFile>> &olKeys()
{
    using C = TOLAppCfg;
    static const std::vector<TCfgKey<C, IniFile>> keys = {
        CfgKey<IniFile>(General, "NameLayout", &C::NameLayout, 0),
        CfgKey<IniFile>(General, "StZAbs", &C::StZAbs, true),
        CfgKey<IniFile>(General, "StZFormat", &C::StZFormat, 1),
        CfgKey<IniFile>(General, "RptZFormat", &C::RptZFormat, 1),
        CfgKey<IniFile>(General, "InpZFormat", &C::InpZFormat, 1),
        CfgKey<IniFile>(General, "Archive", &C::Archive, false),
        CfgKey<IniFile>(General, "IndAddress", &C::IndAddress, false),
        CfgKey<IniFile>(General, "AddressL2", &C::AddressL2, false),
        CfgKey<IniFile>(General, "ShowAK", &C::ShowAK, true),
        CfgKey<IniFile>(General, "ShowBlock", &C::ShowBlock, true),
        CfgKey<IniFile>(General, "ShowSex", &C::ShowSex, true),
        CfgKey<IniFile>(General, "ShowStno", &C::ShowStno, false),
        CfgKey<IniFile>(General, "ShowStart", &C::ShowStart, false),
        CfgKey<IniFile>(General, "ShowDBId", &C::ShowDBId, false),
        CfgKey<IniFile>(General, "ShowSICardno", &C::ShowSICardno, false),
        CfgKey<IniFile>(General, "ShowClubTIdnr", &C::ShowClubTIdnr, false),
        CfgKey<IniFile>(General, "ShowRentedSICard", &C::ShowRentedSICard, false),
        CfgKey<IniFile>(General, "ShowPaid", &C::ShowPaid, false),
        CfgKey<IniFile>(General, "ShowT1", &C::ShowT1, false),
        CfgKey<IniFile>(General, "ShowT2", &C::ShowT2, false),
        CfgKey<IniFile>(General, "ShowT3", &C::ShowT3, false),
        CfgKey<IniFile>(General, "ShowN1", &C::ShowN1, false),
        CfgKey<IniFile>(General, "ShowN2", &C::ShowN2, false),
        CfgKey<IniFile>(General, "ShowN3", &C::ShowN3, false),
        CfgKey<IniFile>(General, "QuickEnterMode", &C::QuickEnterMode, true),
        CfgKey<IniFile>(General, "FilterInsertEntries", &C::FilterInsertEntries, false),
        CfgKey<IniFile>(General, "ArchiveCopyCat", &C::ArchiveCopyCat, true),
        CfgKey<IniFile>(General, "ArchiveCopyClubno", &C::ArchiveCopyClubno, false),
        CfgKey<IniFile>(General, "ArchiveSetRented", &C::ArchiveSetRented, false),
        CfgKey<IniFile>(General, "ShowSF2", &C::ShowSF2, true),
        CfgKey<IniFile>(General, "ShowCattype1", &C::ShowCattype1, true),
        CfgKey<IniFile>(General, "ShowCattype2", &C::ShowCattype2, false),
        CfgKey<IniFile>(General, "ShowStartplace", &C::ShowStartplace, false),
        CfgKey<IniFile>(General, "UseKatTx", &C::UseKatTx, false),
        CfgKey<IniFile>(General, "SheetMode", &C::SheetMode, 1),
        CfgKey<IniFile>(General, "EvImportClubNew", &C::EvImportClubNew, true),
        CfgKey<IniFile>(General, "EvImportKatNew", &C::EvImportKatNew, true),
        CfgKey<IniFile>(General, "EvImportTeilnAction", &C::EvImportTeilnAction, 0),
        CfgKey<IniFile>(General, "EvImportTeilnIdentField", &C::EvImportTeilnIdentField, QStringLiteral("StartNr")),
        CfgKey<IniFile>(General, "ClubShowAddress", &C::ClubShowAddress, true),
        CfgKey<IniFile>(General, "ClubShowAddress2", &C::ClubShowAddress2, false),
        CfgKey<IniFile>(General, "ClubShowAddress3", &C::ClubShowAddress3, false),
        CfgKey<IniFile>(General, "ClubShowT1", &C::ClubShowT1, false),
        CfgKey<IniFile>(General, "ClubShowT2", &C::ClubShowT2, false),
        CfgKey<IniFile>(General, "ClubShowN1", &C::ClubShowN1, false),
        CfgKey<IniFile>(General, "ClubShowN2", &C::ClubShowN2, false),
        CfgKey<IniFile>(General, "AutoResultInt", &C::AutoResultInt, 30),

        CfgKey<IniFile>(General, "NA", &C::NA, true),
        CfgKey<IniFile>(General, "JA", &C::JA, true),
        CfgKey<IniFile>(General, "OA", &C::OA, false),
        CfgKey<IniFile>(General, "StnoA", &C::StnoA, true),
        CfgKey<IniFile>(General, "SIA", &C::SIA, false),
        CfgKey<IniFile>(General, "ShowVacants", &C::ShowVacants, true),
        CfgKey<IniFile>(General, "ShowActualStartfee", &C::ShowActualStartfee, false),
        CfgKey<IniFile>(General, "ShowCat", &C::ShowCat, false),
        CfgKey<IniFile>(General, "ShowTel", &C::ShowTel, true),
        CfgKey<IniFile>(General, "ShowFax", &C::ShowFax, true),
        CfgKey<IniFile>(General, "ShowEMail", &C::ShowEMail, true),
        CfgKey<IniFile>(General, "CDescType", &C::CDescType, 0),
        CfgKey<IniFile>(General, "ViewMode", &C::ViewMode, 0),
        CfgKey<IniFile>(General, "SISC6QuickRead", &C::SISC6QuickRead, true),
        CfgKey<IniFile>(General, "EvImportSITeilnNew", &C::EvImportSITeilnNew, true),
        CfgKey<IniFile>(General, "EvImportCourseAction", &C::EvImportCourseAction, 0),
        CfgKey<IniFile>(General, "EvImportCourseFormat", &C::EvImportCourseFormat, 0),
        CfgKey<IniFile>(General, "CoursesImportControlsNew", &C::CoursesImportControlsNew, true),
        CfgKey<IniFile>(Files, "SILostImportFile", &C::SILostImportFile, QString()),
    };
    return keys;
}
} // namespace

TOLAppCfg::TOLAppCfg(const QString &iniName) : TUrAppCfg(iniName) { CfgSetDefaults(olKeys(), *this); }

// Base keys first, then this layer's; WriteIni keeps the same order.
void TOLAppCfg::ReadIni(IniFile &ini)
{
    TUrAppCfg::ReadIni(ini);
    CfgRead(olKeys(), *this, ini);
}

void TOLAppCfg::WriteIni(IniFile &ini)
{
    TUrAppCfg::WriteIni(ini);
    CfgWrite(olKeys(), *this, ini);
}


namespace {
const std::vector<TCfgKey<TPXAppCfg, IniFile>> &pxKeys()
{
    using C = TPXAppCfg;
    // SelDiscipline lives in the Printer section, all the others in General.
    static const std::vector<TCfgKey<C, IniFile>> keys = {
        CfgKey<IniFile>(General, "ShowClub", &C::ShowClub, true),
        CfgKey<IniFile>(General, "ShowFinishTime", &C::ShowFinishTime, true),
        CfgKey<IniFile>(General, "SpUpdateInterval", &C::SpUpdateInterval, 3000),
        CfgKey<IniFile>(Printer, "SelDiscipline", &C::SelDiscipline, 0),
        CfgKey<IniFile>(General, "ShowMldKen", &C::ShowMldKen, false),
        CfgKey<IniFile>(General, "CopySICardNo", &C::CopySICardNo, false),
        CfgKey<IniFile>(General, "SpRadioUpdate", &C::SpRadioUpdate, 2),
    };
    return keys;
}
} // namespace

// Defaults of all three layers are in place before Load, so keys missing from the file keep them.
TPXAppCfg::TPXAppCfg(const QString &iniName) : TOLAppCfg(iniName)
{
    CfgSetDefaults(pxKeys(), *this);
    // Here, not in the base: only the most derived constructor reaches every ReadIni.
    Load();
}

void TPXAppCfg::ReadIni(IniFile &ini)
{
    TOLAppCfg::ReadIni(ini);
    CfgRead(pxKeys(), *this, ini);
}

void TPXAppCfg::WriteIni(IniFile &ini)
{
    TOLAppCfg::WriteIni(ini);
    CfgWrite(pxKeys(), *this, ini);
}

TPXAppCfg &AppCfg()
{
    // A reference returned here dangles once FreeAppCfg or SetAppCfg replaces the object.
    auto &cfg = liveAppCfg();
    if (!cfg) {
        cfg = std::make_unique<TPXAppCfg>();
        // ProgTyp is set after the constructor has already loaded the file.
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
    // The number is padded to six digits and the subnumber to three: 42 and 7 give
    // ReportDir/000042007.rpf; wider numbers are not cut.
    return AppCfg().ReportDir + QLatin1Char('/') + QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'))
           + QStringLiteral("%1").arg(subnumber, 3, 10, QLatin1Char('0')) + QStringLiteral(".rpf");
}

QChar CSVDelimiterChar()
{
    // Values 0 to 3 match the first four DelimiterNames; any other value uses the custom
    // character, the fifth entry there.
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
    // Values 0 and 1 match the first two StringDelimiterNames; any other value gives no string
    // delimiter, the third entry.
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

// Recent means less than 732 days apart: logdate 45000 with now 45731.5 is recent, with now 45732
// it is not.
bool SystemSettingsRecent(double logdate, double now) { return now - logdate < 732.0; }

double DateTimeToDays(const QDateTime &dateTime)
{
    static const QDate epoch(1899, 12, 30);
    // Whole days from the fixed epoch plus the time of day as a fraction, so 06:00 adds 0.25 and
    // noon adds 0.5.
    return double(epoch.daysTo(dateTime.date())) + dateTime.time().msecsSinceStartOfDay() / 86400000.0;
}
