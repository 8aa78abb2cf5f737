/*
 * Tests of TPXAppCfg, the program's settings. Each test writes INI bytes into a temporary program
 * folder and replaces the global settings object with a new one that reads them. It then checks
 * the values in memory or the bytes that loading, Save and SetLastWK write back. Passwords go to a
 * memory secret store installed per test, and one test swaps in a keyring store that cannot reach
 * its bus. Further tests cover the delimiter tables, report file names, local runs, the
 * system-settings reminder, help file selection and a save that fails.
 */
#include "core/AppCfg.h"

#include "platform/IniFile.h"
#include "platform/SecretStore.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A fresh program folder, a memory password store and the live settings
// read from whatever the test put into the INI file.
class AppCfgTest : public ::testing::Test
{
protected:
    // The store is installed before any settings object exists, so loading can move passwords into
    // it from the first reload on.
    AppCfgTest() { SecretStore::install(&secrets); }
    // The global settings go first, then the store is uninstalled, so no settings object outlives
    // the member store it may point to and the next test starts with neither.
    ~AppCfgTest() override
    {
        FreeAppCfg();
        SecretStore::install(nullptr);
    }

    QString iniPath() const { return AppIniName(); }
    void storeIni(const QByteArray &bytes) { writeFileBytes(iniPath(), bytes); }
    QByteArray storedIni() const { return readFileBytes(iniPath()); }
    // Each call constructs a new settings object, which reads the INI file as it stands, and makes
    // it the one AppCfg() returns.
    TPXAppCfg &reload()
    {
        SetAppCfg(std::make_unique<TPXAppCfg>());
        return AppCfg();
    }

    TempHome home;
    MemorySecretStore secrets;
};

} // namespace

TEST_F(AppCfgTest, NoFileGivesEveryDefaultAndCreatesNothing)
{
    const TPXAppCfg &cfg = reload();
    EXPECT_EQ(cfg.IniName, home.file("Pendrix.ini"));
    EXPECT_EQ(cfg.ReportDir, home.file("Report"));
    EXPECT_EQ(cfg.LayoutDir, home.file("Layout"));
    EXPECT_EQ(cfg.Window, QRect(0, 0, 10, 10));
    EXPECT_EQ(cfg.WinSt, 0);
    EXPECT_EQ(cfg.Language, 3);
    EXPECT_EQ(cfg.WKI, 0);
    EXPECT_EQ(cfg.CSVDelim, 1);
    EXPECT_EQ(cfg.CSVDelimChar, QLatin1Char('\\'));
    EXPECT_EQ(cfg.SMTPPort, 25);
    EXPECT_TRUE(cfg.StZAbs);
    EXPECT_EQ(cfg.StZFormat, 1);
    EXPECT_EQ(cfg.SheetMode, 1);
    EXPECT_TRUE(cfg.ShowAK);
    EXPECT_FALSE(cfg.ShowStno);
    EXPECT_TRUE(cfg.QuickEnterMode);
    EXPECT_EQ(cfg.EvImportTeilnIdentField, "StartNr");
    EXPECT_EQ(cfg.AutoResultInt, 30);
    EXPECT_TRUE(cfg.SISC6QuickRead);
    EXPECT_EQ(cfg.SpUpdateInterval, 3000);
    EXPECT_EQ(cfg.SpRadioUpdate, 2);
    EXPECT_TRUE(cfg.ShowClub);
    EXPECT_EQ(cfg.Ver, 100);
    EXPECT_FALSE(cfg.ReadOnlyMode);
    EXPECT_FALSE(cfg.LocalThisRun());
    // Reading the defaults must not create the INI file.
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
}

TEST_F(AppCfgTest, ReadingRulesOfSingleKeys)
{
    struct Case
    {
        const char *ini;
        std::function<bool(const TPXAppCfg &)> check;
        const char *what;
    };
    // Each case is a whole INI file read by a fresh object; a value that does not read as a whole
    // leaves the default, so 1x keeps Language at 3.
    const std::vector<Case> cases = {
        {"[General]\r\nWinSt=3\r\n", [](auto &c) { return c.WinSt == 0; }, "WinSt 3 reads 0"},
        {"[General]\r\nWinSt=2\r\n", [](auto &c) { return c.WinSt == 2; }, "WinSt 2 stays"},
        {"[General]\r\nWinSt=x\r\n", [](auto &c) { return c.WinSt == 0; }, "WinSt text"},
        {"[General]\r\nSheetMode=258\r\n", [](auto &c) { return c.SheetMode == 2; }, "byte takes the low byte"},
        {"[general]\r\nlanguage=1\r\n", [](auto &c) { return c.Language == 1; }, "names without letter case"},
        {"[General]\r\nLanguage=1x\r\n", [](auto &c) { return c.Language == 3; }, "no whole number"},
        {"[General]\r\nWKI=70000\r\n", [](auto &c) { return c.WKI == std::int16_t(70000); }, "WKI is 16 bits"},
        {"[General]\r\nWindow=[5,6,700,500]\r\n", [](auto &c) { return c.Window == QRect(5, 6, 700, 500); }, "Window"},
        {"[General]\r\nWindow=(5,6,700,500)\r\n", [](auto &c) { return c.Window == QRect(5, 6, 700, 500); }, "round"},
        {"[General]\r\nWindow=5,6,700,500\r\n", [](auto &c) { return c.Window == QRect(5, 6, 700, 500); }, "bare"},
        {"[General]\r\nWindow={5,6,x}\r\n", [](auto &c) { return c.Window == QRect(5, 6, 10, 10); }, "{5,6,x}"},
        {"[General]\r\nShowAK=0\r\nShowStno=7\r\n", [](auto &c) { return !c.ShowAK && c.ShowStno; }, "booleans"},
        {"[General]\r\nShowAK=no\r\n", [](auto &c) { return c.ShowAK; }, "unreadable boolean"},
        {"[Files]\r\nCSVDelimChar=|x\r\n", [](auto &c) { return c.CSVDelimChar == QLatin1Char('|'); }, "first char"},
        {"[Files]\r\nCSVDelimChar=\r\n", [](auto &c) { return c.CSVDelimChar == QLatin1Char('\\'); }, "empty char"},
        {"[Files]\r\nSave=/backup\r\n", [](auto &c) { return c.SaveFolder == "/backup"; }, "Save folder"},
        {"[Remote]\r\nIsRemote=1\r\nDir=/net/pendrix\r\n", [](auto &c) { return c.IsRemote && c.Dir == "/net/pendrix"; },
         "remote"},
        {"[Printer]\r\nSelDiscipline=3\r\n", [](auto &c) { return c.SelDiscipline == 3; }, "printer"},
        {"[General]\r\nEvImportTeilnIdentField=Name\r\n", [](auto &c) { return c.EvImportTeilnIdentField == "Name"; },
         "ident field"},
    };
    for (const auto &c : cases) {
        storeIni(c.ini);
        EXPECT_TRUE(c.check(reload())) << c.what;
    }
}

TEST_F(AppCfgTest, DelimiterCharacters)
{
    struct Case { const char *ini; QChar column; QString text; };
    // CSVDelim 0 to 3 pick tab, semicolon, comma and space, and any other number takes
    // CSVDelimChar (backslash by default, # in the last case). CSVStringDelim 0 and 1 pick the
    // double and single quote, and 2 and above pick none. The empty file gives semicolon and
    // double quote.
    const std::vector<Case> cases = {
        {"", ';', "\""},
        {"[Files]\r\nCSVDelim=0\r\nCSVStringDelim=0\r\n", '\t', "\""},
        {"[Files]\r\nCSVDelim=1\r\nCSVStringDelim=1\r\n", ';', "'"},
        {"[Files]\r\nCSVDelim=2\r\nCSVStringDelim=2\r\n", ',', ""},
        {"[Files]\r\nCSVDelim=3\r\nCSVStringDelim=9\r\n", ' ', ""},
        {"[Files]\r\nCSVDelim=4\r\n", '\\', "\""},
        {"[Files]\r\nCSVDelim=17\r\nCSVDelimChar=#\r\n", '#', "\""},
    };
    for (const auto &c : cases) {
        storeIni(c.ini);
        reload();
        EXPECT_EQ(CSVDelimiterChar(), c.column) << c.ini;
        EXPECT_EQ(CSVStringDelimiter(), c.text) << c.ini;
    }
    // The names follow the order of the index numbers above.
    EXPECT_EQ(DelimiterNames(), QStringList({"Tab", "Semikolon", "Komma", "Leerzeichen", "Anderes"}));
    EXPECT_EQ(StringDelimiterNames(), QStringList({"\"", "'", "Keins"}));
}

TEST_F(AppCfgTest, WrittenFormAndRoundTrip)
{
    TPXAppCfg &cfg = reload();
    cfg.Window = QRect(-4, 20, 1024, 768);
    cfg.WinSt = 2;
    cfg.WKI = 12;
    cfg.CSVDelimChar = '|';
    cfg.ShowAK = false;
    cfg.Dir = QStringLiteral("/srv/M\u00fcller");
    cfg.SILostImportFile = "lost.txt";
    cfg.SelDiscipline = 2;
    cfg.Save();

    const QByteArray bytes = storedIni();
    // Each expected line is framed by CR LF, so a key only matches as a whole line; ShowSex and
    // Ver were not set here, so Save writes unchanged values too, and ü is stored as the single
    // Latin-1 byte 0xFC.
    for (const char *line : {"\r\nWindow=[-4,20,1024,768]\r\n", "\r\nWinSt=2\r\n", "\r\nVer=100\r\n", "\r\nWKI=12\r\n",
                             "\r\nCSVDelimChar=|\r\n", "\r\nShowAK=0\r\n", "\r\nShowSex=1\r\n", "\r\nDir=/srv/M\xfcller\r\n",
                             "[Printer]\r\nSelDiscipline=2\r\n", "\r\nSILostImportFile=lost.txt\r\n"})
        EXPECT_TRUE(bytes.contains(line)) << line;

    const TPXAppCfg &again = reload();
    EXPECT_EQ(again.Window, QRect(-4, 20, 1024, 768));
    EXPECT_EQ(again.WinSt, 2);
    EXPECT_EQ(again.WKI, 12);
    EXPECT_EQ(again.CSVDelimChar, QLatin1Char('|'));
    EXPECT_FALSE(again.ShowAK);
    EXPECT_EQ(again.Dir, QStringLiteral("/srv/M\u00fcller"));
    EXPECT_EQ(again.SelDiscipline, 2);
}

TEST_F(AppCfgTest, SaveKeepsUnknownKeysAndSections)
{
    // A comment line, an unknown key and other sections must all survive Save, and the first lines
    // keep their order.
    storeIni("; settings\r\n"
             "[General]\r\nLanguage=2\r\nOldKey=kept\r\n"
             "[TPXKatForm]\r\nWork=[1,2,3,4]\r\n"
             "[COM1]\r\nBaud=38400\r\n");
    reload().Save();
    const IniFile ini(iniPath());
    EXPECT_EQ(ini.ReadString("General", "OldKey", ""), "kept");
    EXPECT_EQ(ini.ReadString("TPXKatForm", "Work", ""), "[1,2,3,4]");
    EXPECT_EQ(ini.ReadInteger("COM1", "Baud", 0), 38400);
    EXPECT_EQ(ini.ReadInteger("General", "Language", 0), 2);
    EXPECT_TRUE(storedIni().startsWith("; settings\r\n[General]\r\nLanguage=2\r\nOldKey=kept\r\n"));
}

TEST_F(AppCfgTest, SetLastWKWritesOnlyWKI)
{
    // Only the WKI value may change: the file is compared byte for byte, so the other in-memory
    // changes are not written and nothing is reordered.
    const QByteArray before = "[General]\r\nLanguage=2\r\nWKI=4\r\nWinSt=1\r\n[Web]\r\nSMTPPort=587\r\n";
    storeIni(before);
    TPXAppCfg &cfg = reload();
    cfg.Language = 5;
    cfg.WinSt = 2;
    cfg.SMTPPort = 25;
    cfg.SetLastWK(17);
    EXPECT_EQ(cfg.WKI, 17);
    EXPECT_EQ(storedIni(), QByteArray("[General]\r\nLanguage=2\r\nWKI=17\r\nWinSt=1\r\n[Web]\r\nSMTPPort=587\r\n"));
}

TEST_F(AppCfgTest, PasswordsLiveInTheSecretStore)
{
    // A clear-text password in the file is read, moved into the store and blanked in the file at
    // load time, and the key stays with an empty value.
    storeIni("[Web]\r\nLastUser=ftp\r\nLastPassword=geheim\r\nSMTPPassword=\r\n");
    TPXAppCfg &cfg = reload();
    EXPECT_EQ(cfg.LastPassword, "geheim");
    EXPECT_EQ(secrets.read("LastPassword"), "geheim");
    // Moved out of the file at once, not only at the next save.
    EXPECT_FALSE(storedIni().contains("geheim"));
    EXPECT_TRUE(storedIni().contains("\r\nLastPassword=\r\n"));

    // A password set later reaches only the store when saved.
    cfg.SMTPPassword = "mailpass";
    cfg.Save();
    EXPECT_FALSE(storedIni().contains("mailpass"));
    EXPECT_EQ(secrets.read("SMTPPassword"), "mailpass");

    // Both come back from the store on the next load.
    const TPXAppCfg &again = reload();
    EXPECT_EQ(again.LastPassword, "geheim");
    EXPECT_EQ(again.SMTPPassword, "mailpass");
}

// A keyring that refuses: an old clear-text password is not lost, a new one
// never reaches the file, and the settings say that one was not kept.
TEST_F(AppCfgTest, RefusingKeyringLosesNothingAndWritesNoNewPassword)
{
    // The session bus address points at a socket path in an empty temporary folder, so the keyring
    // store cannot connect and refuses the passwords.
    QTemporaryDir nowhere;
    const QByteArray previousBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + nowhere.filePath("kein-bus").toUtf8());
    std::unique_ptr<SecretStore> keyring = SecretStore::createKeyringStore();
    SecretStore::install(keyring.get());

    storeIni("[Web]\r\nLastPassword=geheim\r\n");
    TPXAppCfg &cfg = reload();
    EXPECT_EQ(cfg.LastPassword, "geheim");
    cfg.SMTPPassword = "mailpass";
    cfg.Save();
    // PasswordsKept false reports that the store did not take them; the old clear-text password
    // stays in the file and the new one is not in it.
    EXPECT_FALSE(cfg.PasswordsKept);
    EXPECT_TRUE(storedIni().contains("\r\nLastPassword=geheim\r\n"));
    EXPECT_FALSE(storedIni().contains("mailpass"));
    EXPECT_EQ(reload().LastPassword, "geheim");

    // The memory store is installed before the keyring store is destroyed, so the installed store
    // never points at a freed object; the bus address is then put back as it was.
    SecretStore::install(&secrets);
    keyring.reset();
    if (previousBus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", previousBus);
    // Once the store takes them, the file holds none.
    TPXAppCfg &later = reload();
    later.Save();
    EXPECT_TRUE(later.PasswordsKept);
    EXPECT_FALSE(storedIni().contains("geheim"));
    EXPECT_EQ(secrets.read("LastPassword"), "geheim");
}

TEST_F(AppCfgTest, ReportFileNames)
{
    reload();
    struct Case { int number; int sub; const char *name; };
    const std::vector<Case> cases = {
        {1234, 5, "001234005.rpf"}, {1234567, 1234, "12345671234.rpf"}, {0, 0, "000000000.rpf"}, {6010, 1, "006010001.rpf"},
    };
    // The first number takes at least six digits and the second at least three, zero-padded and
    // never cut: 1234 and 5 give 001234005, while 1234567 and 1234 give 12345671234.
    for (const auto &c : cases)
        EXPECT_EQ(ReportFileName(c.number, c.sub), home.file("Report") + '/' + c.name);
}

// A run that works locally only because its data were away at the start:
// every save of the run keeps the stored mode and last competition, and the
// user's own choice of a mode ends that.
TEST_F(AppCfgTest, ALocalRunKeepsTheStoredModeAndCompetition)
{
    writeFileBytes(iniPath(), "[General]\r\nWKI=7\r\n[Remote]\r\nIsRemote=1\r\nIsClientServer=1\r\n");
    TPXAppCfg &cfg = reload();
    ASSERT_TRUE(cfg.IsRemote);
    // Clears IsRemote and WKI in memory; the second call must not replace what the first set
    // aside.
    cfg.WorkLocallyThisRun();
    cfg.WorkLocallyThisRun(); // twice keeps the first stored values
    EXPECT_FALSE(cfg.IsRemote);
    EXPECT_EQ(cfg.WKI, 0);
    cfg.SetLastWK(3);
    cfg.Language = 2;
    // While the run is local, Save writes the other settings but keeps the stored IsRemote and WKI
    // 7, although WKI is 3 in memory.
    cfg.Save();
    {
        const IniFile ini(iniPath());
        EXPECT_TRUE(ini.ReadBool("Remote", "IsRemote", false));
        EXPECT_EQ(ini.ReadInteger("General", "WKI", 0), 7);
        EXPECT_EQ(ini.ReadInteger("General", "Language", 0), 2) << "the other settings are saved";
    }
    EXPECT_EQ(cfg.WKI, 3);
    EXPECT_FALSE(cfg.IsRemote);

    // After the user's own choice of a mode, Save writes the current values, so IsRemote reads
    // false and WKI 3.
    cfg.EndLocalThisRun();
    cfg.Save();
    const IniFile ini(iniPath());
    EXPECT_FALSE(ini.ReadBool("Remote", "IsRemote", true));
    EXPECT_EQ(ini.ReadInteger("General", "WKI", 0), 3);
}

// A local run that worked in a competition of this workstation: the next
// start with its data says once where that run's entries and times are.
TEST_F(AppCfgTest, TheNextStartSaysOnceWhatALocalRunLeftOnThisWorkstation)
{
    const struct
    {
        const char *name;
        const char *remote;
        const char *where;
    } cases[] = {
        {"server", "[Remote]\r\nIsRemote=1\r\nIsClientServer=1\r\nServername=srv1\r\n",
         "nicht auf dem Datenbank-Server srv1"},
        {"network folder", "[Remote]\r\nIsRemote=1\r\nDir=/mnt/wk\r\n", "nicht im Netzwerk-Ordner /mnt/wk"},
    };
    for (const auto &one : cases) {
        SCOPED_TRACE(one.name);
        writeFileBytes(iniPath(), QByteArray("[General]\r\nWKI=7\r\n") + one.remote);
        TPXAppCfg *cfg = &reload();
        cfg->WorkLocallyThisRun();
        // There is no note during the local run itself; it is for the start after it.
        EXPECT_TRUE(cfg->TakeLocalRunNote().isEmpty()) << "nothing to say while the run is local";
        cfg->SetLastWK(3);
        cfg->Save();

        // The next start, with the file as the local run left it, gives the note once; it is gone
        // from that object and from a new one, and the stored WKI stays 7.
        cfg = &reload();
        const QString note = cfg->TakeLocalRunNote();
        EXPECT_TRUE(note.startsWith("Beim letzten Start hat Pendrix nur lokal gearbeitet (Wettkampf 3 dieses "
                                    "Arbeitsplatzes, "))
            << note.toStdString();
        EXPECT_TRUE(note.contains(QString("nur in der Wettkampfdatei dieses Arbeitsplatzes, ") + one.where + "."))
            << note.toStdString();
        EXPECT_TRUE(cfg->TakeLocalRunNote().isEmpty()) << "said once";
        EXPECT_TRUE(reload().TakeLocalRunNote().isEmpty()) << "said once, also at the start after";
        EXPECT_EQ(IniFile(iniPath()).ReadInteger("General", "WKI", 0), 7);
    }
    // A local run that opened no competition left nothing.
    writeFileBytes(iniPath(), "[General]\r\nWKI=7\r\n[Remote]\r\nIsRemote=1\r\nServername=srv1\r\n");
    // No SetLastWK here, so the local run opened no competition and leaves no note.
    reload().WorkLocallyThisRun();
    AppCfg().Save();
    EXPECT_TRUE(reload().TakeLocalRunNote().isEmpty());
}

TEST(SystemSettings, AgeRule)
{
    struct Case { double age; bool recent; };
    // A settings date counts as recent while it is less than 732 days old: 731.9 is recent, 732.0
    // is not.
    const std::vector<Case> cases = {{0, true}, {731.9, true}, {732.0, false}, {1000, false}};
    for (const auto &c : cases)
        EXPECT_EQ(SystemSettingsRecent(46000.0 - c.age, 46000.0), c.recent) << c.age;
    // DateTimeToDays counts days with the fraction of the day: noon on the first date gives 1.5,
    // so day zero lies one day earlier.
    EXPECT_DOUBLE_EQ(DateTimeToDays(QDateTime(QDate(1899, 12, 31), QTime(12, 0))), 1.5);
    EXPECT_DOUBLE_EQ(DateTimeToDays(QDateTime(QDate(2025, 1, 1), QTime(0, 0))), 45658.0);
}

TEST_F(AppCfgTest, SystemSettingsReminderOnlyWhereTheToolsStoreExists)
{
    const QString storeDir = home.file("xdg");
    // The system-scope store of QSettings is redirected into the temporary home, so the test
    // neither reads nor changes the machine's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, storeDir);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, storeDir);
    ScriptedMessages messages;
    TPXAppCfg &cfg = reload();
    ProgramTitle = "Pendrix";

    // With no store at all, the check returns false and shows nothing.
    EXPECT_FALSE(cfg.CheckSystemSettings(true));
    EXPECT_TRUE(messages.shown.isEmpty()) << "no store, no tool to run";

    const double now = DateTimeToDays(QDateTime::currentDateTime());
    struct Case { QVariant logdate; bool recent; };
    // No Logdate key, a date 733 days old and plain text all count as not recent, while 10 days
    // old is recent.
    const std::vector<Case> cases = {{QVariant(), false}, {now - 10, true}, {now - 733, false}, {"garbage", false}};
    for (const auto &c : cases) {
        {
            QSettings store(QSettings::SystemScope, "Dornwick", "Setuvio");
            // Writing some other key when there is no date still creates the store, so these cases
            // differ from the no-store case above.
            if (c.logdate.isValid())
                store.setValue("Logdate", c.logdate);
            else
                store.setValue("Other", 1);
            store.sync();
        }
        messages.shown.clear();
        EXPECT_EQ(cfg.CheckSystemSettings(true), c.recent) << c.logdate.toString().toStdString();
        // With true the check shows one message for a date that is not recent and none for a
        // recent one; with false it shows none at all.
        EXPECT_EQ(messages.shown.size(), c.recent ? 0 : 1);
        if (!c.recent && !messages.shown.isEmpty()) {
            EXPECT_EQ(messages.shown[0].caption, "Pendrix");
            EXPECT_TRUE(messages.shown[0].text.endsWith("Starten Sie dafür das kostenlose Hilfsprogramm Setuvio!"));
        }
        messages.shown.clear();
        cfg.CheckSystemSettings(false);
        EXPECT_TRUE(messages.shown.isEmpty());
    }
}

TEST_F(AppCfgTest, SelectHelpFileCopiesTheLanguageCopy)
{
    const QString help = home.file("Pendrix.hlp");
    SetAppHelpName(help);
    writeFileBytes(help, "german");
    writeFileBytes(home.file("Pendrix.cnt"), "german contents");
    writeFileBytes(home.file("Pendrix.gid"), "cache");
    writeFileBytes(home.file("Pendrix1.hlp"), "english");
    writeFileBytes(home.file("Pendrix1.cnt"), "english contents");

    ScriptedMessages messages;
    TPXAppCfg &cfg = reload();
    // Language 2 picks the copies numbered 1: they replace the help and contents files, and the
    // cache file is deleted.
    cfg.Language = 2;
    cfg.SelectHelpFile();
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(readFileBytes(help), "english");
    EXPECT_EQ(readFileBytes(home.file("Pendrix.cnt")), "english contents");
    EXPECT_FALSE(QFileInfo::exists(home.file("Pendrix.gid")));

    // Language 5 looks for the copy numbered 4; it is missing, so one message names it and the
    // help file stays as it was.
    cfg.Language = 5;
    cfg.SelectHelpFile();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.texts()[0], "Sprachspezifische Hilfedatei nicht gefunden: " + home.file("Pendrix4.hlp"));
    EXPECT_EQ(readFileBytes(help), "english");
    // The help name is a global setting, reset here for the tests that follow.
    SetAppHelpName(QString());
}

TEST_F(AppCfgTest, SaveIntoAnUnwritableFolderThrows)
{
    // The INI file lies in a folder that does not exist, so Save cannot write it and throws
    // IniWriteError.
    SetAppCfg(std::make_unique<TPXAppCfg>(home.file("missing/Pendrix.ini")));
    EXPECT_THROW(AppCfg().Save(), IniWriteError);
}
