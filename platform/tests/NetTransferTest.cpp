/*
 * Runs FTP uploads and SMTP sends against local peer servers that NetPeer starts from Python
 * scripts, most tests both plain and with TLS, and checks the result code each run ends with.
 * runToEnd drives every transfer while the event loop turns. The FTP tests compare the files under
 * the peer's root, and the mail tests read the JSON files the SMTP peer leaves in MailPeer's
 * folder. SilentServer and a port closed at once cover the connect and answer limits, aborting,
 * and refusal.
 */
#include "testing/NetPeers.h"
#include "platform/MailMessage.h"
#include "platform/NetTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// ASSERT_TRUE in a void helper ends only the helper; the test goes on and fails later on what is
// missing.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so comparing it with a written file fails instead
// of throwing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a transfer to its end while the event loop turns; gives its result.
// The end is waited for as a state, not as a signal still to come: a
// transfer refused at once may end on its thread before the wait begins.
int runToEnd(NetTransfer &transfer, int limitMs = 60000)
{
    // Empty until finished arrives, so any result value, 0 included, tells the wait to stop.
    std::optional<int> result;
    QObject receiver;
    // The receiver lives on this thread, so the queued slot runs inside the event loop that
    // qWaitFor turns.
    QObject::connect(&transfer, &NetTransfer::finished, &receiver, [&](int r) { result = r; }, Qt::QueuedConnection);
    transfer.start();
    // -1 marks the limit running out.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, limitMs))
        return -1;
    // Waits up to 5 s for the transfer itself to finish after it has reported its result.
    transfer.wait(5000);
    return *result;
}

// A published list: main page and one page per group.
struct PublishedList
{
    QTemporaryDir dir;
    QStringList files;
    PublishedList()
    {
        // The page at index 2 is ergebnis_2.htm, which MissingFileEndsTheUploadThere places after
        // the missing file.
        for (const char *name : {"ergebnis.htm", "ergebnis_1.htm", "ergebnis_2.htm", "index.htm"}) {
            files << dir.filePath(QLatin1String(name));
            writeFile(files.last(), QByteArray("<html><body>") + name + "</body></html>");
        }
    }
};

struct FtpCase
{
    const char *name;
    bool tls;
};

class FtpUploadTest : public ::testing::TestWithParam<FtpCase>
{
protected:
    // For TLS the peer gets the test certificate and key, and the client is given the same
    // certificate as its CA file so it accepts the server.
    void SetUp() override
    {
        QStringList args{"--root", root.path(), "--user", "verein", "--password", "geheim"};
        if (GetParam().tls) {
            ASSERT_TRUE(certificate.ok);
            args << "--cert" << certificate.cert << "--key" << certificate.key;
        }
        peer = std::make_unique<NetPeer>(QStringLiteral("ftp_peer.py"), args);
        ASSERT_TRUE(peer->ok()) << peer->errors().toStdString();
        server.host = QStringLiteral("127.0.0.1");
        server.port = peer->port();
        server.user = QStringLiteral("verein");
        server.password = QStringLiteral("geheim");
        if (GetParam().tls)
            server.caFile = certificate.cert;
        // Connect limit, then answer limit, in milliseconds.
        server.timeouts = {5000, 10000};
    }

    TestCertificate certificate;
    QTemporaryDir root;
    std::unique_ptr<NetPeer> peer;
    TransferServer server;
    PublishedList list;
};

TEST_P(FtpUploadTest, PublishedListGoesIntoNewFolderAfterTheQuestion)
{
    FtpUpload upload(server, QStringLiteral("lauf/ergebnisse"), list.files);
    QStringList asked;
    // Records each folder asked about and agrees to create it.
    upload.askCreateFolder = [&](const QString &folder) {
        asked << folder;
        return true;
    };
    QSignalSpy started(&upload, &FtpUpload::fileStarted);
    QStringList log;
    QObject::connect(&upload, &NetTransfer::logLine, [&](const QString &line) { log << line; });
    EXPECT_EQ(runToEnd(upload), TransferOk) << log.join('\n').toStdString();
    // The two-level folder is asked about once, as a whole path.
    EXPECT_EQ(asked, QStringList{"lauf/ergebnisse"});
    EXPECT_TRUE(QDir(root.filePath("lauf/ergebnisse")).exists());
    EXPECT_EQ(started.size(), 4) << log.join(QChar(10)).toStdString();
    for (const QString &file : list.files)
        EXPECT_EQ(readAll(root.filePath("lauf/ergebnisse/" + QFileInfo(file).fileName())), readAll(file)) << file.toStdString();

    // A second upload finds the folder and overwrites the pages.
    writeFile(list.files[1], "<html>neu</html>");
    FtpUpload again(server, QStringLiteral("lauf/ergebnisse"), list.files);
    // The folder now exists, so the question must not come up.
    again.askCreateFolder = [&](const QString &) {
        ADD_FAILURE() << "folder exists";
        return false;
    };
    EXPECT_EQ(runToEnd(again), TransferOk);
    EXPECT_EQ(readAll(root.filePath("lauf/ergebnisse/ergebnis_1.htm")), "<html>neu</html>");
}

TEST_P(FtpUploadTest, FolderNotCreatedWhenTheAnswerIsNo)
{
    FtpUpload upload(server, QStringLiteral("fehlt"), list.files);
    // Answering no ends the run as TransferFolderMissing with nothing sent and no folder made.
    upload.askCreateFolder = [](const QString &) { return false; };
    EXPECT_EQ(runToEnd(upload), TransferFolderMissing);
    EXPECT_FALSE(QDir(root.filePath("fehlt")).exists());
    EXPECT_TRUE(upload.sentFiles().isEmpty());
}

TEST_P(FtpUploadTest, WrongPasswordIsRefusedLogin)
{
    server.password = QStringLiteral("falsch");
    // An empty folder uploads into the peer's root.
    FtpUpload upload(server, QString(), list.files);
    QStringList log;
    QObject::connect(&upload, &NetTransfer::logLine, [&](const QString &line) { log << line; });
    EXPECT_EQ(runToEnd(upload), TransferLoginRefused);
    EXPECT_TRUE(upload.sentFiles().isEmpty());
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::Files).isEmpty());
    EXPECT_GE(log.size(), 2); // the connection and the server's reason
}

TEST_P(FtpUploadTest, FolderCannotLeaveTheRoot)
{
    QDir(root.path()).mkpath("sub");
    // Each path climbs above the root, the last one with backslashes.
    for (const QString &folder : {QStringLiteral("../aussen"), QStringLiteral("sub/../../aussen"),
                                  QStringLiteral("sub\\..\\..")}) {
        FtpUpload upload(server, folder, list.files);
        upload.askCreateFolder = [](const QString &) { return true; };
        // Refused as a missing folder even though creating it would be allowed.
        EXPECT_EQ(runToEnd(upload), TransferFolderMissing) << folder.toStdString();
        EXPECT_TRUE(upload.sentFiles().isEmpty());
    }
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::Files).isEmpty());
}

TEST_P(FtpUploadTest, MissingFileEndsTheUploadThere)
{
    QStringList files = list.files;
    // The missing file sits at index 2, after two real pages.
    files.insert(2, list.dir.filePath("weg.htm"));
    FtpUpload upload(server, QString(), files);
    // The run still counts as TransferOk; the upload stops at the missing file, so only the first
    // two are sent.
    EXPECT_EQ(runToEnd(upload), TransferOk);
    EXPECT_EQ(upload.sentFiles(), files.mid(0, 2));
    EXPECT_TRUE(QFile::exists(root.filePath("ergebnis_1.htm")));
    EXPECT_FALSE(QFile::exists(root.filePath("ergebnis_2.htm")));
}

// The name function gives the test names the suffix Plain or Tls.
INSTANTIATE_TEST_SUITE_P(Servers, FtpUploadTest, ::testing::Values(FtpCase{"Plain", false}, FtpCase{"Tls", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FtpUpload, TlsServerRefusesUnknownCertificate)
{
    TestCertificate certificate;
    ASSERT_TRUE(certificate.ok);
    QTemporaryDir root;
    NetPeer peer(QStringLiteral("ftp_peer.py"), {"--root", root.path(), "--user", "u", "--password", "p", "--cert",
                                                 certificate.cert, "--key", certificate.key});
    ASSERT_TRUE(peer.ok());
    // The server uses TLS but the client has no CA file, so it does not accept the certificate and
    // the run ends as not connected.
    TransferServer server{QStringLiteral("127.0.0.1"), peer.port(), "u", "p", QString(), {5000, 5000}};
    PublishedList list;
    FtpUpload upload(server, QString(), list.files);
    EXPECT_EQ(runToEnd(upload), TransferHostNotFound);
    EXPECT_TRUE(upload.sentFiles().isEmpty());
}

// A server that takes the connection and never says a word.
struct SilentServer
{
    QTcpServer listener;
    // Port 0 lets the system choose a free port; the listener takes connections but never writes.
    SilentServer() { listener.listen(QHostAddress::LocalHost, 0); }
    int port() const { return listener.serverPort(); }
};

TEST(NetTransfer, SilentServerEndsWithTimeoutWhileTheLoopRuns)
{
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    // Limits of 1 s to connect and 2 s per answer.
    TransferServer server{QStringLiteral("127.0.0.1"), silent.port(), "u", "p", QString(), {1000, 2000}};
    PublishedList list;

    FtpUpload upload(server, QString(), list.files);
    SmtpSend mail(server, {MailMessage{"a@b.de", "X", "x@y.de", "s", "t", QString()}});
    // Both kinds of transfer must behave the same against the silent server.
    for (NetTransfer *transfer : {static_cast<NetTransfer *>(&upload), static_cast<NetTransfer *>(&mail)}) {
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(50);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(runToEnd(*transfer, 20000), TransferHostNotFound);
        const qint64 took = clock.elapsed();
        // Waiting for the greeting counts as connecting. The limits end it,
        // not the defaults (15 s and 30 s): room for a busy machine between.
        EXPECT_GE(took, 900);
        EXPECT_LT(took, 10000);
        // The event loop went on meanwhile: a wait that blocks it gets no tick
        // (a busy machine lets fewer through than the interval promises).
        EXPECT_GE(ticks, 3);
    }
}

TEST(NetTransfer, AbortEndsAWaitingTransferAtOnce)
{
    SilentServer silent;
    // 30 s limits, so only the abort can end the run within the 5 s checked below.
    TransferServer server{QStringLiteral("127.0.0.1"), silent.port(), "u", "p", QString(), {30000, 30000}};
    PublishedList list;
    FtpUpload upload(server, QString(), list.files);
    QSignalSpy done(&upload, &NetTransfer::finished);
    upload.start();
    // Aborts after 300 ms, while the transfer still waits for the greeting.
    QTimer::singleShot(300, [&] { upload.abort(); });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(upload.aborted());
    EXPECT_TRUE(upload.sentFiles().isEmpty());
}

TEST(NetTransfer, RefusedConnectionIsHostNotFound)
{
    QTcpServer probe;
    // A free port is taken and closed again at once, so a connection to it is refused.
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    TransferServer server{QStringLiteral("127.0.0.1"), port, "u", "p", QString(), {2000, 2000}};
    // Even with no files to send, the refused connection ends the run as TransferHostNotFound.
    FtpUpload upload(server, QString(), {});
    EXPECT_EQ(runToEnd(upload), TransferHostNotFound);
}

// --- mail ---

struct MailPeer
{
    QTemporaryDir out;
    TestCertificate certificate;
    std::unique_ptr<NetPeer> peer;
    // stall names the dialogue step at which the peer goes silent, and each address in refused is
    // turned down as a recipient.
    MailPeer(bool tls, const QStringList &refused = {}, const QString &stall = {})
    {
        QStringList args{"--out", out.path(), "--user", "melder", "--password", "pw"};
        if (!stall.isEmpty())
            args << "--stall" << stall;
        if (tls)
            args << "--cert" << certificate.cert << "--key" << certificate.key;
        for (const QString &r : refused)
            args << "--refuse" << r;
        peer = std::make_unique<NetPeer>(QStringLiteral("smtp_peer.py"), args);
    }
    // With TLS the test certificate becomes the client's CA file.
    TransferServer server(bool tls) const
    {
        return {QStringLiteral("127.0.0.1"), peer->port(), "melder", "pw", tls ? certificate.cert : QString(),
                {5000, 10000}};
    }
    QList<QJsonObject> received() const
    {
        QList<QJsonObject> out;
        // The peer's JSON files, sorted by name; the tests compare them with the messages in the
        // order they were sent.
        for (const QString &name : QDir(this->out.path()).entryList({"*.json"}, QDir::Files, QDir::Name))
            out << QJsonDocument::fromJson(readAll(this->out.filePath(name))).object();
        return out;
    }
};

QList<MailMessage> threeClubs(const QTemporaryDir &pages)
{
    QList<MailMessage> messages;
    // Non-ASCII names and subject, so the headers need encoding.
    const QList<QPair<QString, QString>> clubs = {{"Anna Müller", "anna@ol-nord.de"},
                                                  {"Bernd Groß", "bernd@tv-sued.de"},
                                                  {"Carla Weiß", "carla@sv-west.de"}};
    for (int i = 0; i < clubs.size(); ++i) {
        const QString page = pages.filePath(QStringLiteral("ergebnis_%1.htm").arg(i + 1));
        // Each message gets its own page, written as UTF-8, as its attachment.
        writeFile(page, QStringLiteral("<html>Seite %1 für %2</html>").arg(i + 1).arg(clubs[i].first).toUtf8());
        messages << MailMessage{"buero@lauf.de", clubs[i].first, clubs[i].second, "Ergebnisse Frühjahrslauf",
                                "Hallo,\nanbei die Ergebnisse.\nGrüße", page};
    }
    return messages;
}

struct MailCase
{
    const char *name;
    bool tls;
};

class SmtpSendTest : public ::testing::TestWithParam<MailCase>
{
};

TEST_P(SmtpSendTest, ResultListGoesToThreeClubs)
{
    MailPeer peer(GetParam().tls);
    ASSERT_TRUE(peer.peer->ok()) << peer.peer->errors().toStdString();
    QTemporaryDir pages;
    const QList<MailMessage> messages = threeClubs(pages);
    SmtpSend send(peer.server(GetParam().tls), messages);
    // messageDone carries the message's index, whether it was sent, and an error text.
    QSignalSpy done(&send, &SmtpSend::messageDone);
    EXPECT_EQ(runToEnd(send), TransferOk);
    ASSERT_EQ(done.size(), 3);
    for (const auto &args : done)
        EXPECT_TRUE(args.at(1).toBool()) << args.at(2).toString().toStdString();

    const QList<QJsonObject> got = peer.received();
    ASSERT_EQ(got.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject &m = got[i];
        EXPECT_EQ(m["rcpt_tos"].toArray(), QJsonArray{messages[i].to});
        EXPECT_EQ(m["mail_from"].toString(), "buero@lauf.de");
        EXPECT_EQ(m["to"].toString(), messages[i].toName + " <" + messages[i].to + ">");
        EXPECT_EQ(m["subject"].toString(), "Ergebnisse Frühjahrslauf");
        // Line ends are made LF and the text trimmed before comparing with the body as given.
        EXPECT_EQ(m["body"].toString().replace("\r\n", "\n").trimmed(), "Hallo,\nanbei die Ergebnisse.\nGrüße");
        const QJsonArray attachments = m["attachments"].toArray();
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_EQ(attachments[0]["filename"].toString(), QStringLiteral("ergebnis_%1.htm").arg(i + 1));
        // The peer reports the attachment's type without its parameters.
        EXPECT_EQ(attachments[0]["content_type"].toString(), "text/html");
        EXPECT_EQ(attachments[0]["data"].toString(),
                  QStringLiteral("<html>Seite %1 für %2</html>").arg(i + 1).arg(messages[i].toName));
        EXPECT_EQ(m["tls"].toBool(), GetParam().tls);
        EXPECT_TRUE(m["authenticated"].toBool());
        // Headers travel as plain ASCII.
        const QString raw = m["raw_headers"].toString();
        for (QChar c : raw)
            EXPECT_LT(c.unicode(), 128);
    }
}

TEST_P(SmtpSendTest, WrongPasswordIsRefusedLogin)
{
    MailPeer peer(GetParam().tls);
    ASSERT_TRUE(peer.peer->ok());
    QTemporaryDir pages;
    TransferServer server = peer.server(GetParam().tls);
    server.password = QStringLiteral("falsch");
    SmtpSend send(server, threeClubs(pages));
    QSignalSpy started(&send, &SmtpSend::messageStarted);
    QStringList log;
    QObject::connect(&send, &NetTransfer::logLine, [&](const QString &line) { log << line; });
    EXPECT_EQ(runToEnd(send), TransferLoginRefused) << log.join('\n').toStdString();
    // Login fails before any message begins.
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(peer.received().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Servers, SmtpSendTest, ::testing::Values(MailCase{"Plain", false}, MailCase{"Tls", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SmtpSend, RefusedRecipientAndMissingPageDoNotStopTheOthers)
{
    MailPeer peer(false, {"bernd@tv-sued.de"});
    ASSERT_TRUE(peer.peer->ok());
    QTemporaryDir pages;
    QList<MailMessage> messages = threeClubs(pages);
    // A fourth message, a copy of the first with a missing page, and a fifth, a copy of the third.
    messages << messages[0];
    messages.last().attachment = pages.filePath("fehlt.htm");
    messages << messages[2];
    SmtpSend send(peer.server(false), messages);
    QSignalSpy done(&send, &SmtpSend::messageDone);
    EXPECT_EQ(runToEnd(send), TransferOk);
    ASSERT_EQ(done.size(), 5);
    // Index 1 goes to the refused bernd and index 3 has no page; both fail while the other three
    // go out.
    const QList<bool> sent = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(done[i].at(0).toInt(), i);
        EXPECT_EQ(done[i].at(1).toBool(), sent[i]) << i;
    }
    // A failed message carries an error text.
    EXPECT_FALSE(done[1].at(2).toString().isEmpty());
    const QList<QJsonObject> got = peer.received();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0]["rcpt_tos"].toArray(), QJsonArray{"anna@ol-nord.de"});
    EXPECT_EQ(got[1]["rcpt_tos"].toArray(), QJsonArray{"carla@sv-west.de"});
    EXPECT_EQ(got[2]["rcpt_tos"].toArray(), QJsonArray{"carla@sv-west.de"});
}

TEST(SmtpSend, HeaderInjectionFromTableTextsIsHarmless)
{
    MailPeer peer(false);
    ASSERT_TRUE(peer.peer->ok());
    // CR and LF in the sender, the name, the recipient and the subject.
    MailMessage m{"buero@lauf.de\r\n", "Name\r\nBcc: opfer@x.de", "ziel@x.de\n",
                  "Betreff\r\nBcc: opfer@x.de", "Text", QString()};
    SmtpSend send(peer.server(false), {m});
    QSignalSpy done(&send, &SmtpSend::messageDone);
    EXPECT_EQ(runToEnd(send), TransferOk);
    const QList<QJsonObject> got = peer.received();
    ASSERT_EQ(got.size(), 1);
    // The recipient arrives without its line break and is the only one; no Bcc header comes
    // through.
    EXPECT_EQ(got[0]["rcpt_tos"].toArray(), QJsonArray{"ziel@x.de"});
    EXPECT_FALSE(got[0]["header_names"].toArray().contains("Bcc"));
    // The line break in the subject became a space.
    EXPECT_EQ(got[0]["subject"].toString(), "Betreff Bcc: opfer@x.de");
}

// Wherever in the dialogue the server stops answering, the attempt ends
// after the answer limit: the message counts as not sent (or, silent at the
// greeting or the first command, the run as not connected), and the run
// ends within that limit instead of waiting once more for the answer to
// the goodbye. The peer keeps the connection open without a word.
TEST(SmtpSend, ServerSilentAtAnyStepEndsWithinTheAnswerLimit)
{
    struct Case
    {
        const char *step;
        int result;
        bool sent;
    };
    // Silent at EHLO or NOOP the run counts as not connected; from MAIL to the body the message is
    // not sent but the run is TransferOk; silent only at QUIT, the message was already accepted
    // and counts as sent.
    const Case cases[] = {
        {"EHLO", TransferHostNotFound, false}, {"NOOP", TransferHostNotFound, false}, {"MAIL", TransferOk, false},
        {"RCPT", TransferOk, false},           {"DATA", TransferOk, false},           {"BODY", TransferOk, false},
        {"QUIT", TransferOk, true},
    };
    // Long enough that one limit and a busy machine stay well below two limits.
    constexpr int AnswerMs = 3000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        MailPeer peer(false, {}, c.step);
        ASSERT_TRUE(peer.peer->ok());
        TransferServer server = peer.server(false);
        // 3 s to connect and AnswerMs per answer.
        server.timeouts = {3000, AnswerMs};
        SmtpSend send(server, {MailMessage{"buero@lauf.de", "Anna", "anna@ol-nord.de", "Liste", "Text", QString()}});
        QSignalSpy done(&send, &SmtpSend::messageDone);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(runToEnd(send, 60000), c.result);
        // One answer limit, not two: the goodbye is not waited for again.
        EXPECT_LT(clock.elapsed(), 2 * AnswerMs - 200) << clock.elapsed();
        if (c.result == TransferOk) {
            ASSERT_EQ(done.size(), 1);
            EXPECT_EQ(done[0].at(1).toBool(), c.sent);
        }
    }
}

} // namespace
