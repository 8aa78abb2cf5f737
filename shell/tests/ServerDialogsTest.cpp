// The dialogs that work on the open competition's data, in client/server
// mode on the test server: the competition folders hold the settings files
// only, every table lies on the server. Copying a competition (everything,
// chosen tables, into a new competition), the mail addresses, the repair.
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "platform/Table.h"
#include "shell/FormRegistry.h"
#include "shell/MailGenForm.h"
#include "shell/OLWKAuswaehlenForm.h"
#include "shell/OLWKReparierenForm.h"
#include "shell/PXWKBearbeitenForm.h"
#include "deviceviews/PXSICfgDlg.h"
#include "controls/DWEdit.h"
#include "shell/PXWKKopierenForm.h"
#include "shell/ShellWindows.h"
#include "shell/tests/ServerWorkstation.h"
#include "testing/HeldWrite.h"
#include "testing/ServerSessions.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class ServerDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!workstation.start(home.path()))
            GTEST_SKIP() << "no test server (run through ctest)";
        RegisterShellWindows();
    }
    void TearDown() override { workstation.stop(); }

    QString folder(int nr) const { return home.path() + QStringLiteral("/server/PXWK%1").arg(nr, 4, 10, QLatin1Char('0')); }
    static QString database(int nr) { return QStringLiteral("PXWK%1").arg(nr, 4, 10, QLatin1Char('0')); }
    void createWK(int nr, const QString &name)
    {
        TPXWKCfg cfg;
        cfg.SetDefaults();
        cfg.WKNr = std::int16_t(nr);
        cfg.Name = name;
        ASSERT_EQ(WKDaten().CreateWK(cfg), 0);
    }
    void openWK(int nr)
    {
        WKCfg().WKNr = std::int16_t(nr);
        ASSERT_EQ(WKDaten().OpenWK(), 0);
        ASSERT_EQ(WKDaten().WKDatabase(), database(nr));
    }
    static void add(int nr, const char *table, const std::map<QString, QVariant> &values)
    {
        Table t(database(nr), table);
        t.open();
        t.append();
        for (const auto &[field, value] : values)
            t.setValue(field, value);
        t.post();
    }
    static QStringList names(int nr, const char *table, const char *field)
    {
        Table t(database(nr), table);
        t.open();
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.fieldByName(field).asString();
        return out;
    }
    // The source of the copy dialog by its name.
    static void chooseSource(TPXWKKopierenForm &form, const QString &name)
    {
        for (int i = 0; i < form.fld_WKQuelle->count(); ++i)
            if (form.fld_WKQuelle->itemText(i).contains(name))
                form.fld_WKQuelle->setCurrentIndex(i);
    }
    void fillSource()
    {
        createWK(2, "Vorjahr");
        add(2, "Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}});
        add(2, "Club", {{"ClubNr", 1}, {"Ort", "Bonn"}, {"Abk", "OLG"}, {"AdressIdNr", 5}});
        add(2, "Adress", {{"IdNr", 5}, {"Name", "Vorstand"}, {"EMail", "vorstand@olg.de"}});
        add(2, "Teiln", {{"IdNr", 1}, {"Name", "Abel"}, {"KatNr", 1}, {"ClubNr", 1}, {"Ziel1", 4000000}});
        add(2, "Bahnen", {{"BahnNr", 3}, {"Bez", "Lang"}});
    }

    TempHome home;
    ServerWorkstation workstation;
    ScriptedMessages messages;
};

TEST_F(ServerDialogsTest, CopyEverythingReplacesTablesOnTheServerAndTheSettings)
{
    fillSource();
    createWK(3, "Dieses Jahr");
    openWK(3);
    add(3, "Teiln", {{"IdNr", 9}, {"Name", "Alt"}});
    TPXWKKopierenForm form(nullptr);
    chooseSource(form, "Vorjahr");
    form.cb_Alles->setChecked(true);
    messages.answer(ModalResult::Yes);
    form.btn_OK->click();
    EXPECT_FALSE(messages.texts().join('|').contains("Fehler")) << messages.texts().join('|').toStdString();
    EXPECT_EQ(names(3, "Teiln", "Name"), QStringList{"Abel"});
    EXPECT_EQ(names(3, "Bahnen", "Bez"), QStringList{"Lang"});
    // The settings of the source under the open competition's number, in its folder.
    EXPECT_EQ(WKCfg().Name, "Vorjahr");
    EXPECT_EQ(WKCfg().WKNr, 3);
    EXPECT_EQ(IniFile(folder(3) + "/WK.CFG").ReadString("Event", "Name", ""), "Vorjahr");
    EXPECT_FALSE(Database::exists(folder(3)));
    // The source is untouched.
    EXPECT_EQ(names(2, "Teiln", "Name"), QStringList{"Abel"});
}

TEST_F(ServerDialogsTest, CopyChosenTablesClearsTheFinishOnTheServer)
{
    fillSource();
    createWK(3, "Dieses Jahr");
    openWK(3);
    TPXWKKopierenForm form(nullptr);
    chooseSource(form, "Vorjahr");
    form.cb_Alles->setChecked(false);
    form.cb_Teiln->setChecked(true);
    form.cb_TeilnAlles->setChecked(false);
    form.cb_TeilnClearZiel->setChecked(true);
    messages.answer(ModalResult::Yes);
    form.btn_OK->click();
    EXPECT_FALSE(messages.texts().join('|').contains("Fehler")) << messages.texts().join('|').toStdString();
    EXPECT_EQ(names(3, "Teiln", "Name"), QStringList{"Abel"});
    EXPECT_EQ(messages.texts().last(), QString::fromUtf8("Kopieren beendet.\n\nAus dem Wettkampf 2 Vorjahr wurden in "
                                                         "diesen Wettkampf kopiert: Vereine, Kategorien, Teilnehmer "
                                                         "(Ziel- und Zwischenzeiten gelöscht)."));
    EXPECT_EQ(names(3, "Kat", "KatKurz"), QStringList{"H21"});
    EXPECT_EQ(names(3, "Adress", "Name"), QStringList{"Vorstand"});
    EXPECT_EQ(names(3, "Bahnen", "Bez"), QStringList());
    Table teiln(database(3), "Teiln");
    teiln.open();
    EXPECT_NE(teiln.fieldByName("Ziel1").asInteger(), 4000000);
    EXPECT_EQ(WKCfg().Name, "Dieses Jahr");
}

TEST_F(ServerDialogsTest, CopyIntoANewCompetitionMadeOnTheServer)
{
    fillSource();
    createWK(3, "Dieses Jahr");
    openWK(3);
    TPXWKKopierenForm form(nullptr);
    form.btn_CreateEventClick();
    ASSERT_EQ(WKCfg().WKNr, 4);
    ASSERT_TRUE(Database::exists(database(4)));
    chooseSource(form, "Vorjahr");
    form.cb_Alles->setChecked(true);
    form.btn_OK->click();   // nothing to overwrite: not asked
    EXPECT_FALSE(messages.texts().join('|').contains("Fehler")) << messages.texts().join('|').toStdString();
    EXPECT_EQ(names(4, "Teiln", "Name"), QStringList{"Abel"});
    EXPECT_EQ(messages.texts().last(),
              "Kopieren beendet.\n\nAlle Daten des Wettkampfs 2 Vorjahr wurden in den neuen Wettkampf kopiert.");
    EXPECT_EQ(WKCfg().WKNr, 4);
    EXPECT_EQ(names(3, "Teiln", "Name"), QStringList());
}

TEST_F(ServerDialogsTest, MailAddressesComeFromTheServer)
{
    fillSource();
    openWK(2);
    std::unique_ptr<QDialog> dialog(CreateRegisteredDialog("TMailGenForm", nullptr));
    auto *form = qobject_cast<TMailGenForm *>(dialog.get());
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->fr_Adressen->rowCount(), 1);
    EXPECT_EQ(form->fr_Adressen->item(0, 1)->text(), "vorstand@olg.de");
}

TEST_F(ServerDialogsTest, RepairRebuildsAMissingTableOnTheServer)
{
    fillSource();
    openWK(2);
    Database::open(database(2)).dropTable("TeilnZeit");
    std::unique_ptr<QDialog> dialog(CreateRegisteredDialog("TOLWKReparierenForm", nullptr));
    auto *form = qobject_cast<TOLWKReparierenForm *>(dialog.get());
    ASSERT_NE(form, nullptr);
    form->fld_RepairWK->setChecked(true);
    form->btn_OK->click();
    EXPECT_TRUE(Database::open(database(2)).hasTable("TeilnZeit"));
    EXPECT_EQ(names(2, "Teiln", "Name"), QStringList{"Abel"});
    EXPECT_FALSE(messages.texts().join('|').contains("exklusiver Zugriff")) << messages.texts().join('|').toStdString();
}

// With a database server every workstation makes and sets up its
// competitions: "Wettkampf / Neu" makes it on the server, the competition
// and SportIdent settings are stored there, and another workstation's
// program folder, empty but for the [Remote] settings, finds them.
TEST_F(ServerDialogsTest, NewCompetitionAndItsSettingsAreMadeFromAnyWorkstation)
{
    {
        TPXWKBearbeitenForm form(nullptr, true);
        EXPECT_EQ(form.fld_WKNr->Value(), 1);
        form.fld_Bez->setText("Stadtlauf");
        form.fld_NzD1->setText("15.09.2024");
        form.fld_NZ1->setText("10:00:00");
        form.btn_OK->click();
        EXPECT_EQ(messages.texts(), QStringList()) << messages.texts().join('|').toStdString();
    }
    ASSERT_EQ(WKCfg().WKNr, 1);
    EXPECT_TRUE(Database::exists(database(1)));
    {
        TPXSICfgForm si(nullptr, 1);
        si.fld_NzDatum->setText("15.09.2024");
        si.fld_Nullzeit->setText("09:30:00");
        si.btn_OKClick();
        EXPECT_EQ(si.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    }

    // Another program folder with the same [Remote] settings.
    TPXAppCfg otherApp;
    TPXWKCfg otherCfg;
    otherApp.IsRemote = true;
    otherApp.IsClientServer = true;
    otherApp.Servername = AppCfg().Servername;
    otherApp.ServerUser = AppCfg().ServerUser;
    otherApp.Dir = home.path() + "/other";
    QDir().mkpath(otherApp.Dir);
    auto other = TPXWKDaten::Create(otherApp, otherCfg);
    QStringList listed;
    other->ListWKs(listed, true);
    EXPECT_EQ(listed, QStringList{"    1 Stadtlauf"});
    otherCfg.WKNr = 1;
    ASSERT_EQ(other->OpenWK(), 0);
    EXPECT_EQ(otherCfg.Name, "Stadtlauf");
    EXPECT_EQ(otherCfg.ZeroTime(), WKCfg().ZeroTime());
    EXPECT_EQ(IniFile(home.path() + "/other/PXWK0001/WK.CFG").ReadInteger("Event", "StZT1", 0), (9 * 3600 + 30 * 60) * 10);
}

// In network-folder mode the settings are changed on the server PC only.
TEST_F(ServerDialogsTest, NetworkFolderModeStillRefusesTheSettings)
{
    AppCfg().IsClientServer = false;
    TPXWKBearbeitenForm form(nullptr, true);
    form.fld_Bez->setText("Stadtlauf");
    form.fld_NzD1->setText("15.09.2024");
    form.fld_NZ1->setText("10:00:00");
    form.btn_OK->click();
    EXPECT_EQ(messages.texts(), QStringList{"Diese Einstellungen duerfen nur direkt auf dem Server geaendert werden."});
    EXPECT_EQ(WKCfg().WKNr, 0);
    AppCfg().IsClientServer = true;
}

// The competition's settings on a server of the test's own, which a test
// may stop and start again.
class ServerDialogsOnOwnServer : public ServerDialogsTest
{
protected:
    void SetUp() override
    {
        QString why;
        if (!own.ready(&why))
            GTEST_SKIP() << why.toStdString();
        own.standForTheRunsServer();
        ServerDialogsTest::SetUp();
    }
    // The zero time as another workstation reads it from the server.
    TWKZeit serverZeroTime() const
    {
        TPXWKCfg other;
        other.SetFileFolder(home.path() + "/other/PXWK0001");
        other.ServerDatabase = database(1);
        other.Load();
        return other.ZeroTime();
    }
    OwnTestServer own;
};

// A store of the competition or SportIdent settings that fails (the server
// away, the settings held by another session) stores nothing and says so in
// German with the reason; the dialog stays open with what was typed, and
// the workstation keeps the server's settings in memory and in its copy of
// the file, so no window computes with a zero time the server does not
// have. A hold is waited for a moment, not for the server's own patience.
// Once the cause is gone the same OK stores.
TEST_F(ServerDialogsOnOwnServer, ASettingsStoreThatFailsKeepsTheServersSettingsAndSaysWhy)
{
    createWK(1, "Stadtlauf");
    openWK(1);
    WKCfg().StZTDate[1] = DateToDays(QDate(2024, 9, 15));
    WKCfg().StZT[1] = 10 * WKZeitHour;
    WKCfg().ChipSystem = 1;
    WKCfg().SIOptionsOK = true;
    WKCfg().Save();
    const TWKZeit before = 10 * WKZeitHour, typed = 10 * WKZeitHour + 10 * WKZeitMinute;
    const QString lockSql = QStringLiteral("LOCK TABLE %1._pxfiles IN %2 MODE");
    struct Cause
    {
        const char *name;
        std::function<void()> begin, end;
        QString why;
    };
    std::unique_ptr<HeldWrite> held;
    const auto hold = [&](const char *mode) {
        return [&held, lockSql, mode] {
            held = std::make_unique<HeldWrite>(database(1), [lockSql, mode] {
                Database &db = Database::open(database(1));
                db.exec(lockSql.arg(db.schemaRef(), QLatin1String(mode)));
            });
            ASSERT_TRUE(held->ok());
        };
    };
    const auto release = [&held] { held.reset(); };
    const QString heldWhy = QStringLiteral("die Einstellungen werden gerade an einem anderen Arbeitsplatz gespeichert – "
                                           "bitte nochmals versuchen");
    const QList<Cause> causes = {
        {"server away", [&] { ASSERT_TRUE(own.halt(true)); }, [&] { ASSERT_TRUE(own.resume()); },
         QStringLiteral("Server nicht erreichbar – Netzwerk und Server prüfen")},
        {"another workstation storing", hold("SHARE ROW EXCLUSIVE"), release, heldWhy},
        {"settings table locked whole", hold("ACCESS EXCLUSIVE"), release, heldWhy},
    };
    struct Dialog
    {
        const char *name;
        // Types the new zero time, presses OK; whether the dialog closed and
        // what its zero time field shows.
        std::function<std::pair<bool, QString>()> store;
    };
    const QList<Dialog> dialogs = {
        {"Wettkampf bearbeiten",
         [] {
             TPXWKBearbeitenForm form(nullptr, false);
             form.fld_NZ1->setText("10:10:00");
             form.btn_OK->click();
             return std::pair{form.result() == QDialog::Accepted, form.fld_NZ1->text()};
         }},
        {"SportIdent",
         [] {
             TPXSICfgForm form(nullptr, 1);
             form.fld_Nullzeit->setText("10:10:00");
             form.btn_OKClick();
             return std::pair{form.result() == QDialog::Accepted, form.fld_Nullzeit->text()};
         }},
    };
    const QString copy = folder(1) + "/WK.CFG";
    for (const Dialog &dialog : dialogs)
        for (const Cause &cause : causes) {
            SCOPED_TRACE(std::string(dialog.name) + ", " + cause.name);
            messages.shown.clear();
            ASSERT_NO_FATAL_FAILURE(cause.begin());
            QElapsedTimer took;
            took.start();
            const auto [closed, shown] = dialog.store();
            const qint64 ms = took.elapsed();
            EXPECT_EQ(messages.texts(), QStringList{"Ihre Änderung der Einstellungen wurde nicht gespeichert: " + cause.why + "."})
                << messages.texts().join('|').toStdString();
            EXPECT_FALSE(closed);
            EXPECT_EQ(shown, "10:10:00");
            EXPECT_LT(ms, 8000) << "the dialog waited for the server's own patience";
            EXPECT_EQ(WKCfg().ZeroTime(), before);
            EXPECT_EQ(IniFile(copy).ReadInteger("Event", "StZT1", 0), before);
            ASSERT_NO_FATAL_FAILURE(cause.end());
            EXPECT_EQ(serverZeroTime(), before);

            // The cause gone, the same OK stores.
            messages.shown.clear();
            EXPECT_TRUE(dialog.store().first) << messages.texts().join('|').toStdString();
            EXPECT_EQ(messages.texts(), QStringList());
            EXPECT_EQ(WKCfg().ZeroTime(), typed);
            EXPECT_EQ(serverZeroTime(), typed);
            WKCfg().StZT[1] = before;
            WKCfg().Save();
        }
}

} // namespace

// A competition chosen while the server has no free session (every one of
// its connections taken): the box says so, with the way on, and nothing of
// an archive not found or of incomplete data; the competition open stays.
TEST_F(ServerDialogsOnOwnServer, ACompetitionChosenOnAFullServerSaysTheServerIsFull)
{
    createWK(1, "Stadtlauf");
    createWK(2, "Waldlauf");
    openWK(1);
    Database::closeAll(database(2));
    TOLWKAuswaehlenForm form(nullptr, true);
    ASSERT_TRUE(form.selectNumber(2));
    FullServer full(own.address());
    ASSERT_TRUE(full.full());
    messages.shown.clear();
    form.btn_OKClick();
    const QString said = messages.texts().join(" | ");
    full.release();
    std::printf("[ figure ] competition chosen on a full server: %s\n", qPrintable(said));
    ASSERT_EQ(messages.shown.size(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("Der Datenbank-Server " + own.address()
                            + " nimmt keine weitere Sitzung an: alle Verbindungen sind belegt."))
        << said.toStdString();
    EXPECT_TRUE(said.contains("max_connections")) << said.toStdString();
    EXPECT_FALSE(said.contains("Archiv") || said.contains("nicht vollst")) << said.toStdString();
    EXPECT_EQ(WKCfg().WKNr, 1);
}
