/*
 * Runs the upload and e-mail forms against local network peers and checks what they return, which
 * messages they show and what reaches the peer. Each test gets its own temporary home. While a
 * ScriptedMessages object lives, it records the text of every message shown and supplies the
 * scripted answers. The upload tests use either an FTP helper peer or a QTcpServer that listens
 * but never speaks. The mail test uses an SMTP peer that drops each received mail as a JSON file
 * into a folder. The keyring test swaps the installed SecretStore and the session bus variable,
 * and restores both after each case.
 */
#include "core/AppCfg.h"
#include "platform/NetTransfer.h"
#include "platform/SecretStore.h"
#include "reports/EMailForms.h"
#include "reports/RptDocument.h"
#include "reports/WebUploadForms.h"
#include "testing/NetPeers.h"
#include "testing/TestSupport.h"

#include "core/tests/KeptSettings.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE in a void helper returns only from the helper, so a failed open marks the test
// failed while the caller carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Writes four small pages whose bodies name their own file, e.g. "<html>index.htm</html>", and
// returns their full paths in that order.
QStringList publishedList(const QTemporaryDir &dir)
{
    QStringList files;
    for (const char *name : {"ergebnis.htm", "ergebnis_1.htm", "ergebnis_2.htm", "index.htm"}) {
        files << dir.filePath(QLatin1String(name));
        writeFile(files.last(), QByteArray("<html>") + name + "</html>");
    }
    return files;
}

} // namespace

TEST(TransferForms, UploadAsksForTheFolderAndReportsWrongPassword)
{
    TempHome home;
    QTemporaryDir root, pages;
    // The peer serves root and accepts only the login verein/geheim.
    NetPeer peer("ftp_peer.py", {"--root", root.path(), "--user", "verein", "--password", "geheim"});
    ASSERT_TRUE(peer.ok()) << peer.errors().toStdString();
    const QStringList files = publishedList(pages);
    // The address carries the ftp scheme and the peer's port; the folder web/ergebnisse does not
    // exist under root yet.
    TWebServer server{QStringLiteral("ftp://127.0.0.1:%1").arg(peer.port()), "web/ergebnisse", "verein", "geheim",
                      "", true};
    {
        ScriptedMessages messages;
        // The one Yes answers the question whether to create the missing target folder; all four
        // pages then land in it.
        messages.answer(ModalResult::Yes);
        TDWWebUploadForm form(nullptr, files, server);
        form.show();
        EXPECT_EQ(form.UploadFiles(), TransferOk);
        EXPECT_EQ(messages.texts(), QStringList{"Soll das Zielverzeichnis jetzt angelegt werden?"});
        EXPECT_EQ(QDir(root.filePath("web/ergebnisse")).entryList(QDir::Files).size(), 4);
    }
    {
        ScriptedMessages messages;
        // Only the password changes, so the peer refuses the login and no question about the
        // folder is asked.
        server.Password = "falsch";
        TDWWebUploadForm form(nullptr, files, server);
        EXPECT_EQ(form.UploadFiles(), TransferLoginRefused);
        EXPECT_EQ(messages.texts(), QStringList{"Zugang zur Web Site verweigert"});
    }
}

TEST(TransferForms, SilentServerTimesOutWhileTheWindowAnswers)
{
    TempHome home;
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir pages;
    TWebServer server{QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), "x", "u", "p", "", false};
    ScriptedMessages messages;
    TDWWebUploadForm form(nullptr, publishedList(pages), server);
    // Short timeouts make the 6000 ms bound below a check that the form gives up on its own
    // instead of waiting forever.
    form.ConnectTimeoutMs = 1500;
    form.ResponseTimeoutMs = 1500;
    form.show();
    // A click on another button of the program is handled during the wait.
    QPushButton other("Anderes");
    int clicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++clicks; });
    // The click fires 300 ms into UploadFiles; clicks ending at 1 shows that events are still
    // processed while the form waits.
    QTimer::singleShot(300, &other, &QPushButton::click);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(form.UploadFiles(), TransferHostNotFound);
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(messages.texts(), QStringList{"Web Site nicht gefunden"});
}

TEST(TransferForms, AbbruchStopsTheUpload)
{
    TempHome home;
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir pages;
    TWebServer server{QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), "x", "u", "p", "", false};
    ScriptedMessages messages;
    TDWWebUploadForm form(nullptr, publishedList(pages), server);
    form.show();
    // Default timeouts stay in force here, so only the Abbruch click can end the call within 5000
    // ms; it yields -1 and hides the form.
    QTimer::singleShot(300, form.btn_Abbruch, &QPushButton::click);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(form.UploadFiles(), -1);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(messages.texts(), QStringList{"Hochladen wurde abgebrochen"});
    EXPECT_TRUE(form.isHidden());
}

TEST(TransferForms, ResultListToThreeClubsWithARefusedRecipient)
{
    KeptSettings kept;
    TempHome home;
    FreeAppCfg(); // its settings file in this test's home
    QTemporaryDir out, pages;
    // The SMTP peer takes only melder/pw and refuses mail to Bernd's address.
    NetPeer peer("smtp_peer.py", {"--out", out.path(), "--user", "melder", "--password", "pw", "--refuse",
                                  "bernd@tv-sued.de"});
    ASSERT_TRUE(peer.ok()) << peer.errors().toStdString();
    QList<MailListRow> rows;
    const QStringList names = {"Anna Müller", "Bernd Groß", "Carla Weiß", "Dora Lang"};
    const QStringList mails = {"anna@ol-nord.de", "bernd@tv-sued.de", "carla@sv-west.de", "dora@ost.de"};
    for (int i = 0; i < 4; ++i) {
        const QString page = pages.filePath(QStringLiteral("ergebnis_%1.htm").arg(i + 1));
        writeFile(page, QByteArray("<html>Verein ") + QByteArray::number(i + 1) + "</html>");
        // The last value of each row runs 1 to 4 and shows up as the first column of the send log.
        rows << MailListRow{names[i], mails[i], QStringLiteral("Ort V%1").arg(i + 1), page, i + 1};
    }
    TPXAppCfg &cfg = AppCfg();
    cfg.SMTPHost = "127.0.0.1";
    TRptDocument grid;
    grid.EMailSubject = "Ergebnisse Frühjahrslauf";
    grid.EMailText = {"Hallo,", "anbei die Ergebnisse."};
    TDWEmailDefForm definition(nullptr, rows, grid);
    definition.fr_Adressen->selectRow(3); // the fourth is not chosen (toggles in multi-selection)
    definition.fld_EMailAbsender->setText("buero@lauf.de");
    definition.fld_SMTPUsername->setText("melder");
    definition.fld_SMTPPAssword->setText("pw");
    // The port typed into the dialog is written back to the configuration on OK, which the check
    // after the block relies on.
    definition.fld_SMTPPort->setValue(peer.port());
    ASSERT_EQ(definition.SelectedRows().size(), 3);
    {
        ScriptedMessages messages;
        // Messages are scoped to this block so that nothing shown while accepting counts toward
        // the send check below.
        definition.btn_OKClick();
        EXPECT_EQ(definition.result(), QDialog::Accepted);
    }
    EXPECT_EQ(cfg.SMTPPort, peer.port());
    ScriptedMessages messages;
    TDWEMailSendForm send(nullptr, definition);
    // One mail goes to each chosen row: Anna, Bernd and Carla. Bernd's refusal adds a failure line
    // right after his row and the run goes on with Carla.
    send.SendAll();
    const QStringList log = send.LogLines();
    const QString text = log.join('\n');
    EXPECT_TRUE(text.contains("1 | Ort V1 | Anna Müller | anna@ol-nord.de | ergebnis_1.htm\n2 | Ort V2 | Bernd Groß | "
                              "bernd@tv-sued.de | ergebnis_2.htm\n*** EMail konnte nicht versandt werden"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("3 | Ort V3 | Carla Weiß | carla@sv-west.de | ergebnis_3.htm"));
    EXPECT_FALSE(text.contains("dora"));
    EXPECT_EQ(messages.texts(), QStringList{"Vergessen Sie nicht, das Protokoll über diese Aktion zu drucken!"});
    // The progress bar reaches its maximum even though one of the three sends failed.
    EXPECT_EQ(send.pb_Status->value(), send.pb_Status->maximum());

    QStringList received;
    // Files are read in name order. Only the subject, the first recipient and the first attachment
    // name are compared, and exactly two mails arrive.
    for (const QString &name : QDir(out.path()).entryList({"*.json"}, QDir::Files, QDir::Name)) {
        QFile f(out.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject m = QJsonDocument::fromJson(f.readAll()).object();
        EXPECT_EQ(m["subject"].toString(), "Ergebnisse Frühjahrslauf");
        received << m["rcpt_tos"].toArray().first().toString() + " " +
                        m["attachments"].toArray().first()["filename"].toString();
    }
    EXPECT_EQ(received, QStringList({"anna@ol-nord.de ergebnis_1.htm", "carla@sv-west.de ergebnis_3.htm"}));
}

// The SMTP password goes to the keyring and never into the program INI file;
// when the keyring refuses it, the dialog says that it lasts for this run only.
TEST(TransferForms, SmtpPasswordTheKeyringRefusesIsToldAndNotWrittenInClear)
{
    struct Case
    {
        const char *name;
        bool keyringAnswers;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"store takes it", true, {}},
        {"keyring refuses", false,
         {"Das Passwort konnte nicht im Schlüsselbund gespeichert werden; es gilt nur bis zum Programmende."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        FreeAppCfg();
        QTemporaryDir nowhere;
        // Kept so that the end of each case can restore or unset the variable.
        const QByteArray previousBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // The memory store takes any password; the other case uses the real keyring client, which
        // fails on the bus below.
        MemorySecretStore memory;
        std::unique_ptr<SecretStore> keyring;
        if (c.keyringAnswers) {
            SecretStore::install(&memory);
        } else {
            // A session bus address that leads nowhere: the real keyring client fails.
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + nowhere.filePath("kein-bus").toUtf8());
            keyring = SecretStore::createKeyringStore();
            SecretStore::install(keyring.get());
        }
        TRptDocument grid;
        grid.EMailSubject = "Ergebnisse";
        grid.EMailText = {"Hallo"};
        const QList<MailListRow> rows = {MailListRow{"Anna", "anna@ol-nord.de", "Nord", QString(), 1}};
        TDWEmailDefForm definition(nullptr, rows, grid); // the one row comes chosen
        definition.fld_EMailAbsender->setText("buero@lauf.de");
        definition.fld_SMTPServername->setText("mail.lauf.de");
        definition.fld_SMTPPort->setValue(587);
        definition.fld_SMTPUsername->setText("melder");
        definition.fld_SMTPPAssword->setText("Pw-7f3kq");
        {
            ScriptedMessages messages;
            definition.btn_OKClick();
            EXPECT_EQ(definition.result(), QDialog::Accepted);
            EXPECT_EQ(messages.texts(), c.messages);
        }
        // PasswordsKept is true only when the store took the password.
        EXPECT_EQ(AppCfg().PasswordsKept, c.keyringAnswers);
        // In both cases the test expects the installed store to return the password, so a refused
        // keyring still keeps it for this run.
        EXPECT_EQ(SecretStore::instance().read("SMTPPassword"), "Pw-7f3kq");
        QFile ini(AppIniName());
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        const QByteArray bytes = ini.readAll();
        EXPECT_TRUE(bytes.contains("SMTPHost=mail.lauf.de"));
        // The INI file gets the host but never the password.
        EXPECT_FALSE(bytes.contains("Pw-7f3kq"));
        // Uninstalled before the reset so that the global store never points at a destroyed
        // keyring object.
        SecretStore::install(nullptr);
        keyring.reset();
        if (previousBus.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", previousBus);
        // Released so that the next case or test does not reuse a configuration bound to this
        // case's home.
        FreeAppCfg();
    }
}
