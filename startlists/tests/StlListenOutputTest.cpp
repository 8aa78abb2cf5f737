// The start-list window's interface file and club mails, offscreen on a real
// competition database: the IOF XML start list of the category and course
// lists, the participant lines of the other lists, a drive that fails, and
// the club list mailed to each club through a real SMTP server on 127.0.0.1.
#include "startlists/PXBerStl.h"
#include "startlists/PXStlListen.h"
#include "startlists/StlListen.h"

#include "controls/DWEdit.h"
#include "core/AppCfg.h"
#include "core/WKCfg.h"
#include "core/tests/IofDtd.h"
#include "core/tests/KeptSettings.h"
#include "entries/tests/CompetitionFolder.h"
#include "reports/EMailForms.h"
#include "reports/InterfaceReport.h"
#include "reports/RptGrids.h"
#include "reports/TeilnExport.h"
#include "testing/ModalDialogs.h"
#include "testing/NetPeers.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <functional>

class TTestStlListenForm : public TPXStlListenForm
{
    Q_OBJECT
public:
    using TPXStlListenForm::TPXStlListenForm;
    using TPXStlListenForm::m_report;
    using TPXStlListenForm::ChildDBReport;
    using TPXStlListenForm::miSendEMails;
    using TPXStlListenForm::tbSendEMails;
};

namespace {

constexpr TWKZeit Z1 = WKZeitHour;

class StlListenOutput : public ::testing::Test
{
protected:
    KeptSettings kept; // first: the windows and folders go before the settings they use
    void SetUp() override
    {
        WKCfg().Name = "Stadtlauf";
        WKCfg().StZT[1] = 9 * WKZeitHour;
        competition.add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang & Steil"}, {"StartTyp1", 1}, {"StartZ11", WKZeitNone}});
        competition.add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}, {"BahnKm", 3.0}});
        competition.add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 2}, {"BahnKm", 2.25}});
        competition.add("Bahnen", {{"BahnNr", 2}, {"Bez", "Kurz"}, {"StartTyp1", 1}, {"StartZ11", WKZeitNone}});
        competition.add("BahnTeil", {{"BahnNr", 2}, {"TbNr", 1}, {"BahnKm", 1.1875}});
        // Two categories on the long course, one on the short.
        const struct
        {
            int nr, course;
            const char *kurz, *lang;
        } kats[] = {{1, 1, "H21", "Herren & Damen 21"}, {2, 1, "H35", "Herren 35"}, {3, 2, "D12", "Schülerinnen 12"}};
        for (const auto &k : kats)
            competition.add("Kat", {{"KatNr", k.nr}, {"KatKurz", k.kurz}, {"KatLang", QString::fromUtf8(k.lang)},
                                    {"BahnNr1", k.course}, {"StartTyp1", 1}, {"StartZ11", Z1}});
        competition.add("Kat", {{"KatNr", 11000}, {"KatKurz", "Res"}, {"KatLang", "Reserve"}});
        const struct
        {
            int nr;
            const char *ort, *abk, *mail;
        } clubs[] = {{1, "Bonn", "OLG", "melde@olg-bonn.de"}, {2, "Köln", "SC", "ol@sc-koeln.de"},
                     {3, "Aachen", "TV", ""}};
        for (const auto &c : clubs) {
            competition.add("Adress", {{"IdNr", c.nr}, {"Name", QString("Meldestelle %1").arg(c.abk)},
                                       {"Ort", QString::fromUtf8(c.ort)}, {"EMail", c.mail}});
            competition.add("Club", {{"ClubNr", c.nr}, {"Ort", QString::fromUtf8(c.ort)}, {"Abk", c.abk},
                                     {"Nat", "GER"}, {"AdressIdNr", c.nr}});
        }
        const struct
        {
            int id, kat, club;
            const char *name;
        } runners[] = {{1, 1, 1, "Arndt"}, {2, 1, 2, "Böhm"},   {3, 2, 1, "Conrad"},
                       {4, 3, 2, "Dietz"}, {5, 3, 3, "Ernst"}, {6, 11000, 1, "Reserve"}};
        for (const auto &r : runners)
            competition.add("Teiln", {{"IdNr", r.id}, {"StartNr", 100 + r.id}, {"Name", QString::fromUtf8(r.name)},
                                      {"Vorname", "Eva"}, {"KatNr", r.kat}, {"ClubNr", r.club},
                                      {"Start1", Z1 + 600 * r.id}, {"SIKartenNr1", 500000 + r.id}});
    }
    void TearDown() override
    {
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Opens the window and builds the report chosen by the radio button of the
    // selection dialog (every row of its grids chosen).
    void report(QRadioButton *TBereichPXStartlistenForm::*kind)
    {
        if (!form) {
            form = TChildFormAllg::Create<TTestStlListenForm>(nullptr, nullptr);
            ASSERT_TRUE(form);
        }
        if (form->InReportMode())
            form->miReportEndeClick();
        form->RunReportChoice = [kind](TBereichPXStartlistenForm &dialog) {
            (dialog.*kind)->click();
            return true;
        };
        form->miReportClick();
        ASSERT_TRUE(form->InReportMode());
    }

    TempHome home;
    ScriptedMessages messages;
    CompetitionFolder competition;
    QPointer<TTestStlListenForm> form;
};

// The interface action of each list kind: XML is offered for the category
// and course lists only and then gives the IOF start list; the other lists
// and the text formats give the participant lines.
TEST_F(StlListenOutput, InterfaceFileOfEveryListKind)
{
    SKIP_WITHOUT_IOF_FILES();
    const struct
    {
        const char *name;
        QRadioButton *TBereichPXStartlistenForm::*kind;
        bool xml;
        QStringList classes; // XML: ClassShortName of each ClassStart
    } cases[] = {
        {"Kategorien", &TBereichPXStartlistenForm::rb_TypKat, true,
         {"Herren &amp; Damen 21", "Herren 35", "Sch\u00fclerinnen 12"}},
        {"Strecken", &TBereichPXStartlistenForm::rb_TypBahn, true, {"Lang &amp; Steil", "Kurz"}},
        {"Vereine", &TBereichPXStartlistenForm::rb_TypClub, false, {}},
        {"Teilnehmer", &TBereichPXStartlistenForm::rb_TypTeiln, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        report(c.kind);
        const QString file = home.file(QString("start-%1.%2").arg(c.name, c.xml ? "xml" : "csv"));
        WhenDialogOpens<TInterfaceReportForm>([&](TInterfaceReportForm &dialog) {
            EXPECT_EQ(dialog.rb_XML->isEnabled(), c.xml);
            (c.xml ? dialog.rb_XML : dialog.rb_CSV)->click();
            dialog.fld_Dateiname->setText(file);
            dialog.btn_OK->click();
        });
        form->miInterfaceReportClick();
        const QByteArray bytes = readFileBytes(file);
        if (c.xml) {
            const QString xml = QString::fromLatin1(bytes);
            EXPECT_EQ(IofDtdErrors(xml), "");
            QStringList classes;
            for (const QString &part : xml.split("<ClassShortName>").mid(1))
                classes << part.left(part.indexOf('<'));
            EXPECT_EQ(classes, c.classes);
            EXPECT_EQ(xml.count("<PersonStart>"), 5); // the reserve is in no list
            EXPECT_TRUE(xml.contains("<Clock>10:01:00</Clock>")) << xml.toStdString(); // Arndt, 1:01:00 after 9:00
            EXPECT_EQ(xml.count("<CourseLength>5250</CourseLength>"), 3);
            EXPECT_EQ(xml.count("<CourseLength>1188</CourseLength>"), 2);
        } else {
            const QStringList lines = QString::fromLatin1(bytes).split("\r\n", Qt::SkipEmptyParts);
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(lines.first(), TeilnHeader());
            EXPECT_EQ(lines.size(), 1 + 5);
        }
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// A list that cannot be written says so and leaves no file.
TEST_F(StlListenOutput, UnwritableXmlFileIsReported)
{
    report(&TBereichPXStartlistenForm::rb_TypKat);
    TReportGrid &grid = *form->Reports().CurrentGrid;
    grid.InterfaceType = 2;
    grid.XMLFile = home.file("fehlt/start.xml");
    form->m_report.ShowInterfaceDialog = false;
    form->miInterfaceReportClick();
    EXPECT_EQ(messages.texts(), QStringList{"Laufwerk nicht bereit"});
    EXPECT_FALSE(QFile::exists(grid.XMLFile));
}

// Only the club list is mailed: each club with an address gets its own page
// with its own runners; a club without an e-mail address gets none.
TEST_F(StlListenOutput, ClubListGoesToEachClubBySmtp)
{
    report(&TBereichPXStartlistenForm::rb_TypKat);
    EXPECT_FALSE(form->tbSendEMails->isEnabled());
    EXPECT_FALSE(form->miSendEMails->isEnabled());
    report(&TBereichPXStartlistenForm::rb_TypClub);
    EXPECT_TRUE(form->tbSendEMails->isEnabled());
    EXPECT_TRUE(form->miSendEMails->isEnabled());

    QTemporaryDir out;
    NetPeer peer("smtp_peer.py", {"--out", out.path(), "--user", "melder", "--password", "pw"});
    ASSERT_TRUE(peer.ok()) << peer.errors().toStdString();
    AppCfg().SMTPHost = "127.0.0.1";
    form->m_report.ShowPublishDialog = false;
    form->ChildDBReport->HTMLFile = home.file("vereine.htm");

    // The send window opens after the definition; it is closed once the mailing ends.
    DialogOpensLater<TDWEMailSendForm> closeSend([](TDWEMailSendForm &send) { send.btn_Close->click(); },
                                                 [](TDWEMailSendForm &send) {
                                                     return !send.Sending() && !send.LogLines().isEmpty();
                                                 });
    WhenDialogOpens<TDWEmailDefForm>([&](TDWEmailDefForm &definition) {
        definition.fld_SMTPServername->setText("127.0.0.1");
        definition.fld_SMTPPort->setValue(peer.port());
        definition.fld_SMTPUsername->setText("melder");
        definition.fld_SMTPPAssword->setText("pw");
        definition.fld_EMailAbsender->setText("buero@stadtlauf.de");
        definition.fld_EMailBetreff->setText("Startliste Stadtlauf");
        definition.fld_EMailText->setPlainText("Anbei eure Startliste.");
        definition.btn_OKClick();
    });
    form->tbSendEMails->trigger();

    QStringList received;
    for (const QString &name : QDir(out.path()).entryList({"*.json"}, QDir::Files, QDir::Name)) {
        QFile f(out.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject m = QJsonDocument::fromJson(f.readAll()).object();
        EXPECT_EQ(m["subject"].toString(), "Startliste Stadtlauf");
        const QJsonObject page = m["attachments"].toArray().first().toObject();
        // The attachment is the club's page as written, in the charset its
        // header names (the server's summary reads every attachment as UTF-8).
        const QByteArray raw = readFileBytes(out.filePath(QString(name).replace(".json", ".eml")));
        EXPECT_TRUE(raw.contains("Content-Type: text/html; charset=windows-1252;")) << raw.left(2000).toStdString();
        const QString html = QTextDocumentFragment::fromHtml(
                                 QString::fromLatin1(readFileBytes(home.file(page["filename"].toString()))))
                                 .toPlainText();
        const QString to = m["rcpt_tos"].toArray().first().toString();
        received << to;
        // The page holds the club's runners and nobody else's.
        const QStringList own = to.startsWith("melde@") ? QStringList{"Arndt", "Conrad"} : QStringList{"Böhm", "Dietz"};
        const QStringList other = to.startsWith("melde@") ? QStringList{"Böhm", "Dietz", "Ernst"}
                                                         : QStringList{"Arndt", "Conrad", "Ernst"};
        for (const QString &n : own)
            EXPECT_TRUE(html.contains(n)) << to.toStdString() << " lacks " << n.toStdString();
        for (const QString &n : other)
            EXPECT_FALSE(html.contains(n)) << to.toStdString() << " has " << n.toStdString();
    }
    EXPECT_EQ(received, QStringList({"melde@olg-bonn.de", "ol@sc-koeln.de"}));
    EXPECT_EQ(messages.texts(), QStringList{"Vergessen Sie nicht, das Protokoll über diese Aktion zu drucken!"});
}

} // namespace

#include "StlListenOutputTest.moc"
