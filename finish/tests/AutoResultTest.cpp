// The automatic preliminary result of the results window on an opened
// competition: the cycle on the program's clock set by the test, printed to
// PDF, the counts each category keeps of its last print, the choice dialog,
// the interval and the reset.
#include "finish/PXSelectAutoErg.h"
#include "finish/PXZielErg.h"

#include "controls/DWEdit.h"
#include "controls/NummernForm.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "platform/Clock.h"
#include "platform/Table.h"
#include "reports/DWLabelPrintDlg.h"
#include "reports/DWLabels.h"
#include "reports/DWPrintDlg.h"
#include "reports/DefaultLayouts.h"
#include "reports/Printers.h"
#include "reports/RptGrids.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "platform/NetTransfer.h"
#include "reports/WebUploadForms.h"
#include "shell/ChildFormReports.h"
#include "testing/ModalDialogs.h"
#include "testing/NetPeers.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr TWKZeit Min = WKZeitMinute;

class TTestZielErgForm : public TPXZielErgForm
{
public:
    using TPXZielErgForm::TPXZielErgForm;
    using TPXZielErgForm::ChildDBReport;
    using TPXZielErgForm::ClockTimer;
    using TPXZielErgForm::ErgAutoTimer;
    using TPXZielErgForm::m_report;
    using TPXZielErgForm::miDruckerReport;
    using TPXZielErgForm::miEinstellungenAutomatik;
    using TPXZielErgForm::rb_ErgAutoLabels;
    using TPXZielErgForm::rb_ErgAutoReport;
    using TPXZielErgForm::StatusText;
};

class AutoResult : public ProgramWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpProgram([] {}, {.mainWindow = false, .zeroTime = 10 * WKZeitHour, .chipSystem = 0}));
        now = QDateTime(QDate(2024, 9, 15), QTime(11, 0));
        SetClock([this] { return now; });
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        SetReportPrinter(&printer);
        AppCfg().AutoResultInt = 30;
        AppCfg().SelDiscipline = 0;

        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
        add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}, {"Bez", "Lauf"}, {"BahnKm", 5.2}});
        for (int k = 1; k <= 2; ++k)
            add("Kat", {{"KatNr", k}, {"KatKurz", QString("K%1").arg(k)}, {"KatLang", QString("Kategorie K%1").arg(k)},
                        {"BahnNr1", 1}, {"StartZ11", 6000}, {"StartTyp1", 1}});
        add("Club", {{"ClubNr", 1}, {"Abk", "TSV"}, {"Ort", "Musterhausen"}});
        // K1 with three finishers, K2 with two.
        const int kats[] = {1, 1, 1, 2, 2};
        for (int id = 1; id <= 5; ++id)
            add("Teiln", {{"IdNr", id}, {"KatNr", kats[id - 1]}, {"ClubNr", 1}, {"Name", QString("L%1").arg(id)},
                          {"Start1", 6000}, {"Ziel1", 6000 + (20 + id) * Min}, {"MldKen1", true}});
    }
    void TearDown() override
    {
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetReportPrinter(nullptr);
        SetClock({});
        ProgramWindowFixture::TearDown();
    }
    QVariant kat(int nr, const QString &field) { return RowValue(WKDaten().WKFolder, "Kat", "KatNr", nr, field); }
    // ErgDr0/ErgDrOW0 of K1 and K2.
    QList<QVariant> counts() { return {kat(1, "ErgDr0"), kat(1, "ErgDrOW0"), kat(2, "ErgDr0"), kat(2, "ErgDrOW0")}; }

    // The next print goes into a file of its own.
    QString nextFile()
    {
        const QString file = home.file(QString("cycle%1.pdf").arg(++printed));
        printer.setOutputFileName(file);
        return file;
    }
    // Starts the automatic result from the window's menu, without discipline
    // columns and with the standing at the finish.
    // `then`: what answers the dialog that follows the choice.
    void start(bool ask = false, const std::function<void()> &then = {})
    {
        form = TChildFormAllg::Create<TTestZielErgForm>(nullptr, nullptr);
        ASSERT_TRUE(form);
        form->m_report.ShowPrintDialog = ask;
        WhenDialogOpens<TPXSelectAutoErgForm>([then](TPXSelectAutoErgForm &d) {
            if (then)
                then();
            d.btn_OK->click();
        });
        form->miAutomatischClick();
        ASSERT_TRUE(form->InReportMode());
    }
    // One tick of the cycle's timer at the time given.
    void tickAt(const QDateTime &at)
    {
        now = at;
        form->ErgAutoTimerTimer();
    }
    // The category headers of the list shown.
    QStringList headers() const
    {
        QStringList list;
        const TReportGrid &doc = *form->ChildDBReport;
        const int column = doc.HeaderColumns.FindColumn(0, 15);
        for (int i = 0; i < doc.Rows.Count(); ++i)
            if (doc.Rows.Kinds[i] == rkGroupHeader)
                list << doc.Rows.Strings[i].split('\t').value(column).section(' ', 0, 0);
        return list;
    }
    QStringList textRows() const
    {
        QStringList list;
        const TReportGrid &doc = *form->ChildDBReport;
        for (int i = 0; i < doc.Rows.Count(); ++i)
            if (doc.Rows.Kinds[i] == rkText)
                list << doc.Rows.Strings[i];
        return list;
    }

    QPointer<TTestZielErgForm> form;
    QDateTime now;
    QPrinter printer{QPrinter::HighResolution};
    int printed = 0;
};

TEST_F(AutoResult, EachCyclePrintsTheCategoriesWithNewResults)
{
    const QString first = nextFile();
    start();
    EXPECT_TRUE(readFileBytes(first).startsWith("%PDF"));
    EXPECT_EQ(headers(), (QStringList{"K1", "K2"}));
    EXPECT_TRUE(form->ErgAutoTimer->isActive());
    EXPECT_EQ(form->ErgAutoTimer->interval(), 3000);
    EXPECT_EQ(form->ClockTimer->interval(), 1000);
    EXPECT_EQ(form->NextAutoPrint(), now.addSecs(30 * 60));
    EXPECT_EQ(form->StatusText(1), MLTranslate("Naechster automatischer Ausdruck") + ": 11:30");

    // "Zurücksetzen": every category prints at the next cycle.
    messages.answer(ModalResult::OK);
    form->miZuruecksetzenClick();
    EXPECT_EQ(counts(), (QList<QVariant>{-1, -1, -1, -1}));
    EXPECT_TRUE(form->ErgAutoTimer->isActive());

    // A tick before the time prints nothing.
    const QString early = nextFile();
    tickAt(QDateTime(QDate(2024, 9, 15), QTime(11, 29, 57)));
    EXPECT_FALSE(QFile::exists(early));

    // Cycle 1: both categories, their numbers kept.
    tickAt(QDateTime(QDate(2024, 9, 15), QTime(11, 30)));
    EXPECT_TRUE(readFileBytes(early).startsWith("%PDF"));
    EXPECT_EQ(headers(), (QStringList{"K1", "K2"}));
    EXPECT_EQ(counts(), (QList<QVariant>{3, 0, 2, 0}));
    EXPECT_EQ(form->NextAutoPrint(), QDateTime(QDate(2024, 9, 15), QTime(12, 0)));

    // Cycle 2: nothing new.
    const QString second = nextFile();
    tickAt(QDateTime(QDate(2024, 9, 15), QTime(12, 0, 2)));
    EXPECT_EQ(headers(), QStringList{});
    const QChar bold(1);
    EXPECT_EQ(textRows(), (QStringList{bold + MLTranslate("Vorlaeufiges Ergebnis") + "  12:00",
                                       bold + MLTranslate("+++ keine neuen Ergebnisse")}));
    EXPECT_TRUE(PdfWords(second).contains("+++"));

    // Cycle 3: a runner of K2 disqualified changes K2 only.
    {
        Table teiln(WKDaten().WKFolder, "Teiln");
        teiln.open();
        ASSERT_TRUE(teiln.locate("IdNr", 5));
        teiln.edit();
        teiln.setValue("NCKen1", 4);
        teiln.post();
    }
    nextFile();
    tickAt(QDateTime(QDate(2024, 9, 15), QTime(12, 30, 5)));
    EXPECT_EQ(headers(), QStringList{"K2"});
    EXPECT_EQ(counts(), (QList<QVariant>{3, 0, 1, 1}));

    // Leaving report mode stops the cycle.
    form->miReportEndeClick();
    EXPECT_FALSE(form->ErgAutoTimer->isActive());
    EXPECT_FALSE(form->ClockTimer->isActive());
}

TEST_F(AutoResult, ACancelledPrintLeavesTheCountsAndStopsThePrinting)
{
    nextFile();
    start(true, [] { WhenDialogOpens<TDWPrintDialog>([](TDWPrintDialog &d) { d.reject(); }); });
    EXPECT_FALSE(form->AutoPrintActive());
    EXPECT_FALSE(form->miDruckerReport->isEnabled());
    // The new category has no numbers yet; none were written.
    EXPECT_EQ(counts(), (QList<QVariant>{QVariant(), QVariant(), QVariant(), QVariant()}));
    // The cycle goes on rebuilding without printing.
    const QString file = nextFile();
    tickAt(now.addSecs(30 * 60));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(form->ErgAutoTimer->isActive());
    EXPECT_EQ(counts(), (QList<QVariant>{QVariant(), QVariant(), QVariant(), QVariant()}));
}

TEST_F(AutoResult, LabelsNeverWriteTheCounts)
{
    const QString layoutFile = home.file("ergebnis.lmf");
    {
        TLabelLayout layout;
        layout.Name = "2 x 4";
        layout.Cols = 2;
        layout.Rows = 4;
        for (int nr : {26, 1}) {
            auto f = std::make_unique<TLabelFeld>();
            f->FieldNr = nr;
            f->X = nr == 26 ? 3 : 15;
            f->Y = 6;
            f->Width = 30;
            layout.Fields.push_back(std::move(f));
        }
        layout.Save(layoutFile);
    }
    form = TChildFormAllg::Create<TTestZielErgForm>(nullptr, nullptr);
    ASSERT_TRUE(form);
    form->rb_ErgAutoLabels->setChecked(true);
    form->m_report.ShowPrintDialog = false;
    const QString file = nextFile();
    WhenDialogOpens<TPXSelectAutoErgForm>([&](TPXSelectAutoErgForm &d) {
        WhenDialogOpens<TDWLabelPrintDialog>([&](TDWLabelPrintDialog &label) {
            label.LayoutFile = layoutFile;
            label.accept();
        });
        d.btn_OK->click();
    });
    form->miAutomatischClick();
    ASSERT_TRUE(form->InReportMode());
    const QStringList words = PdfWords(file);
    for (const char *name : {"L1", "L2", "L3", "L4", "L5"})
        EXPECT_TRUE(words.contains(name)) << name;
    EXPECT_EQ(counts(), (QList<QVariant>{QVariant(), QVariant(), QVariant(), QVariant()}));
    // Every cycle prints all categories with results.
    nextFile();
    tickAt(now.addSecs(31 * 60));
    EXPECT_EQ(headers(), (QStringList{"K1", "K2"}));
    EXPECT_EQ(counts(), (QList<QVariant>{QVariant(), QVariant(), QVariant(), QVariant()}));
}

// With the layout sending the list and its interface file to the web, each
// cycle uploads both without a window: no target dialog, no progress window,
// no message box. A failed upload is told on the status bar beside the time
// of the next print, and the next cycle sends again.
TEST_F(AutoResult, CyclesUploadWithoutADialogAndTryAgainAfterAFailure)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("web"));
    NetPeer peer("ftp_peer.py", {"--root", root.path(), "--user", "verein", "--password", "geheim"});
    ASSERT_TRUE(peer.ok()) << peer.errors().toStdString();
    nextFile();
    start();
    // As the start leaves the switches when the layout sends both to the web.
    TReportGrid &grid = *form->ChildDBReport;
    const TWebServer server{QString("ftp://127.0.0.1:%1").arg(peer.port()), "web", "verein", "geheim", "", false};
    grid.PublishToWeb = true;
    grid.PublishAsHTML = true;
    grid.PublishWebServer = server;
    grid.HTMLFile = home.file("ergebnis.htm");
    grid.InterfaceToWeb = true;
    grid.InterfaceType = 0;
    grid.InterfaceWebServer = server;
    grid.CSVFile = home.file("ergebnis.csv");
    form->m_report.ShowPublishDialog = false;
    form->m_report.ShowInterfaceDialog = false;
    const QString next = MLTranslate("Naechster automatischer Ausdruck") + ": ";
    const QString sent = root.filePath("web/ergebnis.htm"), sentLines = root.filePath("web/ergebnis.csv");
    // An unattended cycle must open no modal window, and nothing may wait on one.
    const auto cycle = [&](const QDateTime &at) {
        ModalWatch<> watch;
        nextFile();
        tickAt(at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Reports().UploadRunning(); }, 60000));
        QCoreApplication::processEvents();
        return watch.classNames();
    };

    const auto at = [](int h, int m) { return QDateTime(QDate(2024, 9, 15), QTime(h, m)); };
    add("Teiln", {{"IdNr", 6}, {"KatNr", 1}, {"ClubNr", 1}, {"Name", "Neu"}, {"Start1", 6000}, {"Ziel1", 6000 + 30 * Min},
                  {"MldKen1", true}});
    EXPECT_EQ(cycle(at(11, 30)), QStringList{});
    EXPECT_TRUE(readFileBytes(sent).contains("Neu"));
    EXPECT_TRUE(readFileBytes(sentLines).contains("Neu"));
    EXPECT_EQ(form->StatusText(1), next + "12:00");

    // The server refuses the pages, and the interface file's folder is not there.
    QFile::remove(sent);
    QFile::remove(sentLines);
    grid.PublishWebServer.Password = "falsch";
    grid.InterfaceWebServer.HostDir = "fehlt";
    EXPECT_EQ(cycle(at(12, 0)), QStringList{});
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    const QString status = form->StatusText(1);
    EXPECT_TRUE(status.startsWith(next + "12:30")) << status.toStdString();
    EXPECT_TRUE(status.contains(TransferResultText(TransferLoginRefused))) << status.toStdString();
    EXPECT_TRUE(status.contains(TransferResultText(TransferFolderMissing))) << status.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.filePath("fehlt"))); // nobody was asked to make it
    EXPECT_TRUE(form->ErgAutoTimer->isActive());

    // The next cycle sends again.
    grid.PublishWebServer.Password = "geheim";
    grid.InterfaceWebServer.HostDir = "web";
    EXPECT_EQ(cycle(at(12, 30)), QStringList{});
    EXPECT_TRUE(readFileBytes(sent).contains("Ergebnis  12:30")); // the list of this cycle
    EXPECT_TRUE(QFileInfo::exists(sentLines));
    EXPECT_EQ(form->StatusText(1), next + "13:00");
}

TEST_F(AutoResult, IntervalDialogAndChoiceDialog)
{
    nextFile();
    start();
    // 90 minutes: the next print an hour and a half on.
    WhenDialogOpens<TNummernForm>([](TNummernForm &d) {
        d.fld_Nummer->setText("90");
        d.btn_OKClick();
    });
    form->miIntervallClick();
    EXPECT_EQ(AppCfg().AutoResultInt, 90);
    form->ScheduleAutoPrint();
    EXPECT_EQ(form->NextAutoPrint(), now.addSecs(90 * 60));
    EXPECT_EQ(form->StatusText(1), MLTranslate("Naechster automatischer Ausdruck") + ": 12:30");
    EXPECT_TRUE(form->miEinstellungenAutomatik->isEnabled());

    // The choice dialog refuses a discipline above 10 and an empty one.
    TPXSelectAutoErgForm d(nullptr);
    EXPECT_TRUE(d.rb_PXTbNrAlle->isChecked());
    EXPECT_FALSE(d.fld_PXTbNrAusw->isEnabled());
    d.rb_PXTbNrAusw->click();
    EXPECT_TRUE(d.fld_PXTbNrAusw->isEnabled());
    const struct
    {
        QString number, message;
        int discipline;
    } cases[] = {{"11", "Es sind max. 10 Disziplinen erlaubt.", 0}, {"", "unvollstaendige Eingabe", 0}, {"3", "", 3}};
    for (const auto &c : cases) {
        messages.shown.clear();
        d.fld_PXTbNrAusw->setText(c.number);
        d.btn_OKClick();
        EXPECT_EQ(messages.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << c.number.toStdString();
        EXPECT_EQ(d.result(), c.message.isEmpty() ? QDialog::Accepted : 0);
        EXPECT_EQ(AppCfg().SelDiscipline, c.discipline);
    }
}

} // namespace
