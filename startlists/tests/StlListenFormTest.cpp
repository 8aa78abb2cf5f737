// The start-list window and its selection dialog on an opened competition:
// what the dialog offers and chooses, its refusals, the report the window
// builds from the choice, its interface file, options, help and spelling.
#include "startlists/PXBerStl.h"
#include "startlists/PXStlListen.h"

#include "controls/Accelerators.h"
#include "controls/DWCombo.h"
#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWEdit.h"
#include "controls/HelpContext.h"
#include "controls/MLFormTranslator.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "platform/Table.h"
#include "platform/Win1252.h"
#include "platform/widgets/HelpViewer.h"
#include "reports/DefaultLayouts.h"
#include "reports/DWLabels.h"
#include "reports/DWPrintDlg.h"
#include "reports/Printers.h"
#include "reports/RptGrids.h"
#include "shell/BerAuswFrame.h"
#include "shell/UrMainAllgForm.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "testing/ModalDialogs.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

// Drives the start-list window and its selection dialog on a competition created by the fixture in
// a TempHome folder. SetUp builds the program configs, creates competition 1 and opens it; fill()
// adds a course, two clubs and six categories with two runners each. Dialog tests call the
// dialog's click handlers directly and read the choice back through the grids' bookmarks. Window
// tests script the dialog through RunReportChoice, then check the report rows, the interface file,
// labels, PDF output, saved options, help and German spelling. The PrintTo overloads let gtest
// show QString and QStringList values in failure messages.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join("|").toStdString() << ']'; }

namespace {

// The using declarations make protected members reachable from the tests. The FillLabels override
// captures what was queued for printing.
class TTestStlListenForm : public TPXStlListenForm
{
public:
    using TPXStlListenForm::TPXStlListenForm;
    using TPXStlListenForm::m_report;
    using TPXStlListenForm::m_bereichPXStartlistenForm;
    using TPXStlListenForm::ChildDBReport;
    using TPXStlListenForm::fld_NameLayout;
    using TPXStlListenForm::fld_StartZeitAbs;
    using TPXStlListenForm::fld_StartzeitFormat;
    using TPXStlListenForm::miSendEMails;
    using TPXStlListenForm::ReportMemDB;
    using TPXStlListenForm::WriteInterfaceFile;
    using TPXStlListenForm::PrintLabels;

    // The label texts as queued for printing, field number by field number.
    QMap<int, QStringList> labels;
    // FillLabels dereferences this pointer, so a test must set it before PrintLabels.
    const TLabelLayout *labelLayout = nullptr;

protected:
    void FillLabels() override
    {
        // The base fills the print queue first; the queue is then read without changing it.
        TPXStlListenForm::FillLabels();
        // NextLabel entries only separate labels and carry no text, so they are skipped. Each text
        // is filed under the field number of the layout field it belongs to.
        for (const auto &e : Reports().LabelPrintOut()->Queue())
            if (e.field != TLabelPrintOut::NextLabel)
                labels[labelLayout->Fields[size_t(e.field)]->FieldNr] << e.text;
    }
};

class StlListenForm : public ::testing::Test
{
protected:
    // The configs must exist before WKDaten is created from them. The competition is created from
    // a local config, then selected by number in the program's own config and opened.
    void SetUp() override
    {
        ASSERT_TRUE(BeginProgram());
        SetAppCfg(std::make_unique<TPXAppCfg>());
        SetWKCfg(std::make_unique<TPXWKCfg>());
        SetWKDaten(TPXWKDaten::Create(AppCfg(), WKCfg()));
        ASSERT_TRUE(EnsureHelpFile(AppHelpName()));
        InstallDefaultLayouts();
        TPXWKCfg cfg;
        cfg.WKNr = 1;
        cfg.Name = QStringLiteral("Stadtlauf");
        cfg.StZTDate[1] = cfg.ZTDate = DateToDays(QDate(2024, 9, 15));
        // 10 * 36000 tenths is ten hours, so relative time 0 is 10:00:00 on the clock. The
        // absolute-time test relies on this.
        cfg.StZT[1] = cfg.ZT = 10 * 36000;
        ASSERT_EQ(WKDaten().CreateWK(cfg), 0);
        WKCfg().WKNr = 1;
        ASSERT_EQ(WKDaten().OpenWK(), 0);
        // Six start channels, which the dialog lists as 1 to 6.
        WKCfg().DefStartboxes = 6;
        // The starting options are relative times in MMMSS.
        AppCfg().StZAbs = false;
        AppCfg().StZFormat = MMMSS;
        InstallHelpKey();
        InstallAccelerators();
    }
    void TearDown() override
    {
        HelpViewer::Quit();
        // Deleting through the QPointer does nothing if the window is already gone. The deferred
        // deletes are then run so that no widget outlives ForgetProgramState.
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ForgetProgramState();
    }
    void add(const QString &table, const std::map<QString, QVariant> &values)
    {
        AddRow(WKDaten().WKFolder, table, values);
    }
    // Every category starts at 0 with single starts on course 1; place is StartPlatz1 and box is
    // Startbox1.
    void kat(int nr, int place, int typ1, int typ2, int box = 1)
    {
        add("Kat", {{"KatNr", nr}, {"KatKurz", QString("K%1").arg(nr)}, {"KatLang", QString("Kat %1").arg(nr)},
                    {"StartPlatz1", place}, {"KatTyp1", typ1}, {"KatTyp2", typ2}, {"Startbox1", box},
                    {"StartZ11", 0}, {"StartTyp1", 1}, {"BahnNr1", 1}});
    }
    void teiln(int id, int katNr, int club, TWKZeit start)
    {
        // Start numbers are 100 + id.
        add("Teiln", {{"IdNr", id}, {"KatNr", katNr}, {"ClubNr", club}, {"Start1", start}, {"StartNr", 100 + id},
                      {"Name", QString("Läufer %1").arg(id)}});
    }
    // The example competition: six categories (one the reserve), two clubs.
    void fill()
    {
        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn A"}});
        add("Club", {{"ClubNr", 1}, {"Abk", "TSV"}, {"Ort", "Musterhausen"}});
        add("Club", {{"ClubNr", 2}, {"Abk", "OLG"}, {"Ort", "Bergheim"}});
        // Start places 2, 10, 3, 0 and -1, plus 7 for the reserve 11000. Place 0, place -1 and the
        // reserve's place are not offered by the dialog.
        kat(1, 2, 0, 1);
        kat(2, 10, 2, 0, 2);
        kat(3, 3, 2, 1, 3);
        kat(4, 0, 1, 0);
        kat(5, -1, 2, 2);
        kat(11000, 7, 2, 0);
        int id = 0;
        for (int k : {1, 2, 3, 4, 5, 11000})
            for (int i = 0; i < 2; ++i)
                teiln(++id, k, 1 + i, (k * 10 + i) * 600);
    }
    static QList<int> chosen(TBerAuswFrame *frame, Table &table, const QString &field)
    {
        QList<int> numbers;
        // Maps each selected bookmark to the field's value. A bookmark the table cannot reach adds
        // nothing.
        for (Bookmark b : frame->fld_Ausw->SelectedRows())
            if (table.gotoBookmark(b))
                numbers << table.fieldByName(field).asInteger();
        return numbers;
    }
    static QStringList items(QComboBox *c)
    {
        QStringList list;
        for (int i = 0; i < c->count(); ++i)
            list << c->itemText(i);
        return list;
    }
    TTestStlListenForm *open()
    {
        // Held in a QPointer, so TearDown and the tests can see whether the window has deleted
        // itself.
        form = TChildFormAllg::Create<TTestStlListenForm>(nullptr, nullptr);
        return form;
    }

    TempHome home;
    ScriptedMessages messages;
    QPointer<TTestStlListenForm> form;
};

TEST_F(StlListenForm, DialogOffersStartPlacesChannelsAndNoReserve)
{
    fill();
    std::unique_ptr<TBereichPXStartlistenForm> d(TBereichPXStartlistenForm::CreateForEtappe(nullptr, 1));
    // Sorted as texts; categories without a start place add nothing, nor does the reserve.
    const QStringList places = {MLTranslate("Alle"), "10", "2", "3"};
    EXPECT_EQ(items(d->fld_StartZStartPlatz), places);
    EXPECT_EQ(items(d->fld_KatStartPlatz), places);
    EXPECT_EQ(d->fld_StartZStartPlatz->currentIndex(), 0);
    EXPECT_EQ(chosen(d->fr_STartZ, *d->StartboxDB, "Startbox"), (QList<int>{1, 2, 3, 4, 5, 6}));
    // The reserve 11000 is not offered among the categories.
    EXPECT_EQ(chosen(d->fr_Kat, *d->KatDB, "KatNr"), (QList<int>{1, 2, 3, 4, 5}));
    // Twelve runners minus the reserve's two.
    EXPECT_EQ(d->TeilnDB->recordCount(), 10);
    EXPECT_EQ(d->SubTeilnDB->recordCount(), 10);
    EXPECT_EQ(chosen(d->fr_Club, *d->ClubDB, "ClubNr"), (QList<int>{0, 1, 2})); // 0: the vacant club
    // At first the course panel shows, the category sort combos wait for "Andere:".
    EXPECT_TRUE(d->rb_TypBahn->isChecked());
    EXPECT_TRUE(d->pnl_Bahn->isVisibleTo(d.get()));
    EXPECT_FALSE(d->pnl_Kat->isVisibleTo(d.get()));
    EXPECT_FALSE(d->fld_RptSubIndexKat->isEnabled());
    EXPECT_TRUE(d->rb_KatTyp1->isChecked());
    // The count of entries the first category-type combo offers.
    EXPECT_EQ(d->fld_KatTyp1->count(), 11);
}

TEST_F(StlListenForm, CategoryTypeAndStartPlaceChooseCategories)
{
    fill();
    std::unique_ptr<TBereichPXStartlistenForm> d(TBereichPXStartlistenForm::CreateForEtappe(nullptr, 1));
    d->rb_TypKatClick();
    // The type filter picks categories 2, 3 and 5, whose KatTyp1 is 2.
    d->fld_KatTyp1->setCurrentIndex(3); // position 3: type value 2
    EXPECT_EQ(chosen(d->fr_Kat, *d->KatDB, "KatNr"), (QList<int>{2, 3, 5}));
    d->fld_KatTyp1->setCurrentIndex(0);
    EXPECT_EQ(chosen(d->fr_Kat, *d->KatDB, "KatNr"), (QList<int>{1, 2, 3, 4, 5}));
    d->rb_Kattyp2->click();
    EXPECT_FALSE(d->fld_KatTyp1->isEnabled());
    EXPECT_TRUE(d->fld_KatTyp2->isEnabled());
    d->fld_KatTyp2->setCurrentIndex(2); // type value 1
    // KatTyp2 value 1 is held by categories 1 and 3.
    EXPECT_EQ(chosen(d->fr_Kat, *d->KatDB, "KatNr"), (QList<int>{1, 3}));
    d->fld_KatStartPlatz->setCurrentIndex(d->fld_KatStartPlatz->findText("10"));
    // Choosing start place 10 yields category 2 although its KatTyp2 is 0, so the start place
    // replaces the type filter rather than narrowing it.
    EXPECT_EQ(chosen(d->fr_Kat, *d->KatDB, "KatNr"), QList<int>{2});
    d->fld_KatStartPlatz->setCurrentIndex(0);
    EXPECT_EQ(chosen(d->fr_Kat, *d->KatDB, "KatNr").size(), 5);
}

TEST_F(StlListenForm, EmptyChoiceOfTheVisiblePanelIsRefused)
{
    fill();
    std::unique_ptr<TBereichPXStartlistenForm> d(TBereichPXStartlistenForm::CreateForEtappe(nullptr, 1));
    const struct
    {
        // Switches to one panel, so that panel's grid is the one checked.
        std::function<void()> click;
        TBerAuswFrame *frame;
        const char *message;
    } cases[] = {
        {[&] { d->rb_TypClubClick(); }, d->fr_Club, "Kein Verein ausgewählt"},
        {[&] { d->rb_TypKatClick(); }, d->fr_Kat, "Keine Kategorie ausgewählt"},
        {[&] { d->rb_TypBahnClick(); }, d->fr_Bahnen, "Keine Bahn ausgewählt"},
        {[&] { d->rb_TypTeilnClick(); }, d->fr_Teiln, "Kein Teilnehmer ausgewählt"},
        {[&] { d->rb_TypStartZClick(); }, d->fr_STartZ, "Keine Startbox ausgewählt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        c.click();
        c.frame->fld_Ausw->UnselectAll();
        // Clears the result, so an Accepted from an earlier OK cannot pass the check.
        d->setResult(0);
        d->btn_OKClick();
        EXPECT_NE(d->result(), QDialog::Accepted);
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
        // Clears the recorded messages, so each case sees only its own message.
        messages.shown.clear();
        // Another panel's empty grid does not matter.
        c.frame->fld_Ausw->SetAllRows(true);
        c.frame->fld_Ausw->SelectAll();
    }
    // The category grid is left empty, but the start-channel panel is the visible one, so OK is
    // accepted.
    d->fr_Kat->fld_Ausw->UnselectAll();
    d->rb_TypStartZClick();
    d->fld_StartZStartPlatz->setCurrentIndex(d->fld_StartZStartPlatz->findText("3"));
    d->btn_OKClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->Selection().startPlace, 3);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(StlListenForm, TheThreeSortCombosOrderOneTable)
{
    fill();
    std::unique_ptr<TBereichPXStartlistenForm> d(TBereichPXStartlistenForm::CreateForEtappe(nullptr, 1));
    d->rb_TypKatClick();
    d->rb_RptKatIndex->click();
    EXPECT_TRUE(d->fld_RptSubIndexKat->isEnabled());
    // All three sort combos act on SubTeilnDB, so each choice replaces the last.
    d->fld_RptSubIndexKat->SelectIndex("Name");
    EXPECT_EQ(d->SubTeilnDB->indexName(), "Name");
    d->fld_RptSubIndex->SelectIndex("StartNr");
    const TStlListSelection s = d->Selection();
    EXPECT_EQ(s.kind, StlListKat);
    EXPECT_TRUE(s.byIndex);
    EXPECT_EQ(s.subIndex, "StartNr"); // the order applied last
    EXPECT_EQ(s.groups, (QList<int>{1, 2, 3, 4, 5}));
}

TEST_F(StlListenForm, ReportFollowsTheChosenList)
{
    fill();
    open();
    ASSERT_TRUE(form);
    int kind = 0;
    // Scripts the dialog for each miReportClick: either channel 2 from 20 minutes on, or the club
    // list. It returns whether the dialog was accepted.
    form->RunReportChoice = [&kind](TBereichPXStartlistenForm &d) {
        if (kind == StlListStarter) {
            d.rb_TypStartZClick();
            d.fr_STartZ->fld_Ausw->UnselectAll();
            d.StartboxDB->locate("Startbox", 2);
            d.fr_STartZ->fld_Ausw->ChooseRecord(d.StartboxDB->bookmark());
            // 20 * 600 tenths is 20 minutes after the zero time.
            d.fld_StartZVon->SetTime(20 * 600);
        } else {
            d.rb_TypClubClick();
        }
        d.btn_OKClick();
        return d.result() == QDialog::Accepted;
    };
    kind = StlListStarter;
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    EXPECT_EQ(form->Reports().Settings().ReportVariant, StlListStarter);
    EXPECT_EQ(form->Reports().Settings().ReportCaption, MLTranslate("Starter-Startliste"));
    // Sending e-mails is offered for the club list but not for the starter list.
    EXPECT_FALSE(form->miSendEMails->isEnabled());
    // Category 2 starts on channel 2: its two runners at 20:00 and 21:00.
    EXPECT_EQ(form->ReportMemDB->recordCount(), 2);
    const TRptZeilenListe &rows = form->ChildDBReport->Rows;
    EXPECT_EQ(rows.Kinds.count(rkLine1), 2);
    EXPECT_TRUE(rows.Strings.last().contains("Läufer 4"));

    // The interface file: the header and one participant line per row.
    const QString file = home.file("stl.csv");
    // Type 0 writes a delimited text file to CSVFile.
    form->ChildDBReport->InterfaceType = 0;
    form->ChildDBReport->CSVFile = file;
    form->WriteInterfaceFile();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is Windows-1252 text with CRLF line ends.
    const QStringList lines = Win1252::decode(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // One header line and one line for each of the two rows.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].contains("Läufer 3"));
    EXPECT_TRUE(lines[2].contains("Läufer 4"));
    f.close();
    // A participant deleted since the list was built gives "???".
    {
        Table t(WKDaten().WKFolder, "Teiln");
        t.open();
        ASSERT_TRUE(t.locate("IdNr", 4));
        t.deleteRecord();
    }
    form->WriteInterfaceFile();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(Win1252::decode(f.readAll()).split("\r\n", Qt::SkipEmptyParts).value(2), "???");
    f.close();

    form->miReportEndeClick();
    kind = StlListClub;
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    EXPECT_EQ(form->Reports().Settings().ReportVariant, StlListClub);
    EXPECT_EQ(form->Reports().Settings().ReportCaption, MLTranslate("Vereins-Startliste"));
    EXPECT_TRUE(form->miSendEMails->isEnabled());
    // The count excludes the reserve's two runners and the deleted runner 4.
    EXPECT_EQ(form->ReportMemDB->recordCount(), 9); // ten less the deleted one, never the reserve's two
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
}

// The time window typed as clock times in the window's format: a runner
// starting exactly at "bis" is listed, one a minute later is not.
TEST_F(StlListenForm, StarterTimeWindowTypedAsClockTimes)
{
    fill();
    // An extra category-2 runner at 22 minutes, one minute after the first window's end.
    teiln(20, 2, 1, 22 * 600);
    // With absolute times, input is read as clock times from the 10:00:00 zero time in SSMMSS.
    AppCfg().StZAbs = true;
    AppCfg().StZFormat = SSMMSS;
    open();
    ASSERT_TRUE(form);
    QString von, bis;
    form->RunReportChoice = [&](TBereichPXStartlistenForm &d) {
        d.rb_TypStartZClick();
        d.fld_StartZVon->setText(von);
        d.fld_StartZBis->setText(bis);
        d.btn_OKClick();
        return d.result() == QDialog::Accepted;
    };
    const struct
    {
        const char *von, *bis;
        // Expected IdNr in report order. From 10:21:00 on, this is 4 (10:21), 20 (10:22), then
        // categories 3, 4 and 5 at :30, :40 and :50 across all channels.
        QList<int> ids;
    } cases[] = {
        {"10:20:00", "10:21:00", {3, 4}}, // category 2 on channel 2 from 10:20
        {"", "10:10:00", {1}},             // from the first start
        {"10:21:00", "", {4, 20, 5, 6, 7, 8, 9, 10}}, // to the last
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.von) + " - " + c.bis);
        von = QString::fromLatin1(c.von);
        bis = QString::fromLatin1(c.bis);
        // Each case needs a fresh choice, so report mode is ended before the next miReportClick.
        if (form->InReportMode())
            form->miReportEndeClick();
        form->miReportClick();
        ASSERT_TRUE(form->InReportMode());
        QList<int> ids;
        for (form->ReportMemDB->first(); !form->ReportMemDB->eof(); form->ReportMemDB->next())
            ids << form->ReportMemDB->fieldByName("IdNr").asInteger();
        EXPECT_EQ(ids, c.ids);
    }
    // A time that is no time keeps the dialog open.
    von = "25:99";
    form->miReportEndeClick();
    form->miReportClick();
    // An invalid time keeps the dialog open: one message is shown and report mode is not entered.
    EXPECT_FALSE(form->InReportMode());
    EXPECT_EQ(messages.shown.size(), 1);
}

TEST_F(StlListenForm, LabelsCarryCompetitionParticipantCategoryCourseAndClub)
{
    fill();
    open();
    ASSERT_TRUE(form);
    // Chooses category 2 alone, so the labels are those of runners 3 and 4.
    form->RunReportChoice = [](TBereichPXStartlistenForm &d) {
        d.rb_TypKatClick();
        d.fr_Kat->fld_Ausw->UnselectAll();
        d.KatDB->locate("KatNr", 2);
        d.fr_Kat->fld_Ausw->ChooseRecord(d.KatDB->bookmark());
        d.btn_OKClick();
        return d.result() == QDialog::Accepted;
    };
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    const QString lmf = home.file("namen.lmf");
    TLabelLayout layout;
    layout.Name = "Namen";
    layout.Cols = 2;
    layout.Rows = 4;
    // These five field numbers are the ones the expectations below read back.
    for (int nr : {12, 1, 15, 27, 2}) {
        auto field = std::make_unique<TLabelFeld>();
        field->FieldNr = nr;
        layout.Fields.push_back(std::move(field));
    }
    // The layout is saved and read back, so the loaded file is what the labels use.
    layout.Save(lmf);
    TLabelLayout saved(lmf);
    form->labelLayout = &saved;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(home.file("etiketten.pdf"));
    SetReportPrinter(&printer);
    // Prints straight to the PDF printer without asking.
    form->m_report.ShowLabelDialog = false;
    form->Reports().LabelLayoutFile = lmf;
    form->PrintLabels();
    SetReportPrinter(nullptr);
    EXPECT_EQ(form->labels[12], (QStringList{"Stadtlauf", "Stadtlauf"}));
    EXPECT_EQ(form->labels[1], (QStringList{"Läufer 3", "Läufer 4"}));
    EXPECT_EQ(form->labels[15], (QStringList{"K2", "K2"}));
    EXPECT_EQ(form->labels[27], (QStringList{"Bahn A", "Bahn A"}));
    // A club appears as its Abk followed by its Ort.
    EXPECT_EQ(form->labels[2], (QStringList{"TSV Musterhausen", "OLG Bergheim"}));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
}

// Each word pdftotext finds in a PDF with its left edge in points. The text
// of a cell is drawn whole and clipped to its column, so a number too wide
// for its column starts left of the column's edge.
std::vector<std::pair<QString, double>> pdfWords(const QString &file)
{
    // Returns no words when pdftotext fails or does not finish within 60 seconds.
    QProcess p;
    p.start("pdftotext", {"-bbox", file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // Captures each word's xMin and text from pdftotext's bbox output; the static regex is built
    // only once.
    static const QRegularExpression word(R"re(<word xMin="([\d.]+)" [^>]*>([^<]*)</word>)re");
    std::vector<std::pair<QString, double>> words;
    for (auto it = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        words.emplace_back(m.captured(2), m.captured(1).toDouble());
    }
    return words;
}

// Cards are numbered up to 16,777,215: every start list prints all eight
// digits of such a card inside its column.
TEST_F(StlListenForm, EightDigitCardPrintedWholeInEveryList)
{
    // The test is skipped when pdftotext is not on the PATH.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    fill();
    {
        Table t(WKDaten().WKFolder, "Teiln");
        t.open();
        ASSERT_TRUE(t.locate("IdNr", 3));
        t.edit();
        // Runner 3, in category 2, gets the largest card number, which has eight digits.
        t.setValue("SIKartenNr1", 16777215);
        t.post();
    }
    open();
    ASSERT_TRUE(form);
    const std::pair<const char *, std::function<void(TBereichPXStartlistenForm &)>> lists[] = {
        {"Kategorien", [](TBereichPXStartlistenForm &d) { d.rb_TypKatClick(); }},
        {"Strecken", [](TBereichPXStartlistenForm &d) { d.rb_TypBahnClick(); }},
        {"Vereine", [](TBereichPXStartlistenForm &d) { d.rb_TypClubClick(); }},
        {"Starter", [](TBereichPXStartlistenForm &d) { d.rb_TypStartZClick(); }},
        {"Teilnehmer",
         [](TBereichPXStartlistenForm &d) {
             d.rb_TypTeilnClick();
             d.fr_Teiln->fld_Ausw->SelectAll();
             // The participants to choose from show the card whole.
             const GridCells cells = CellsShowing(d.fr_Teiln, QStringLiteral("16777215"));
             EXPECT_EQ(cells.shown, 1);
             EXPECT_EQ(cells.cut.join(", ").toStdString(), "");
         }},
    };
    for (const auto &[name, choose] : lists) {
        SCOPED_TRACE(name);
        // Structured bindings cannot be captured by a lambda before C++20, hence the init-capture.
        form->RunReportChoice = [&choose = choose](TBereichPXStartlistenForm &d) {
            choose(d);
            d.btn_OKClick();
            return d.result() == QDialog::Accepted;
        };
        if (form->InReportMode())
            form->miReportEndeClick();
        form->miReportClick();
        ASSERT_TRUE(form->InReportMode());
        const QString pdf = home.file(QStringLiteral("%1.pdf").arg(QLatin1String(name)));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        SetReportPrinter(&printer);
        form->m_report.ShowPrintDialog = false;
        form->Reports().Print();
        SetReportPrinter(nullptr);

        // The card column's left edge on the page, in points.
        const TRptDocument &doc = *form->ChildDBReport;
        int columnLeft = -1;
        for (int line = 1; line <= 5; ++line)
            for (const TRptLabel &col : doc.LineColumns(line).Objects)
                if (col.Visible && col.Key == "Chip")
                    columnLeft = col.Left;
        ASSERT_GE(columnLeft, 0);
        // Report units are tenths of a millimetre. The printable area's left edge in millimetres
        // is scaled by 10 and compared with the document margin, and the larger value is used.
        const double pageLeft = std::max(printer.pageLayout().paintRect(QPageLayout::Millimeter).left() * 10.0,
                                         double(doc.MarginLeft));
        // One inch is 254 tenths of a millimetre or 72 points. For example, 200 tenths (20 mm)
        // becomes about 56.7 pt.
        const double edge = (pageLeft + columnLeft) * 72.0 / 254.0;
        const auto words = pdfWords(pdf);
        const auto card = std::find_if(words.begin(), words.end(),
                                       [](const auto &w) { return w.first.contains("16777215"); });
        ASSERT_NE(card, words.end());
        EXPECT_EQ(card->first.toStdString(), "16777215");
        // Allows half a point for rounding between report units and PDF coordinates.
        EXPECT_GE(card->second, edge - 0.5) << "left of the column, cut on paper";
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
}

// Printing needs no printer: "PDF-Datei" is offered beside the installed
// printers, asks for its file in Qt's file dialog, which speaks German, and
// writes the list into it.
TEST_F(StlListenForm, PrintsIntoThePdfFileItAsksFor)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    fill();
    open();
    ASSERT_TRUE(form);
    form->RunReportChoice = [](TBereichPXStartlistenForm &d) {
        d.rb_TypKatClick();
        d.btn_OKClick();
        return d.result() == QDialog::Accepted;
    };
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    // A null printer makes the report use the program's own printer and print dialog.
    SetReportPrinter(nullptr); // the program's own printer
    const QString pdf = home.file("startliste.pdf");
    QStringList printers, fileButtons;
    // The handler picks "PDF-Datei" and calls the change handler itself. The nested handler then
    // answers the file dialog with the target file.
    WhenDialogOpens<TDWPrintDialog>([&](TDWPrintDialog &d) {
        for (int i = 0; i < d.fld_Druckername->count(); ++i)
            printers << d.fld_Druckername->itemText(i);
        d.fld_Druckername->setCurrentIndex(d.fld_Druckername->findText("PDF-Datei"));
        d.fld_DruckernameChange();
        WhenDialogOpens<QFileDialog>([&](QFileDialog &f) {
            for (QAbstractButton *b : f.findChild<QDialogButtonBox *>()->buttons())
                fileButtons << RemoveAmpersands(b->text());
            f.selectFile(pdf);
            QMetaObject::invokeMethod(&f, "accept");
        });
        d.btn_OK->click();
    });
    form->m_report.ShowPrintDialog = true;
    form->Reports().Print();
    // "PDF-Datei" is the last entry, after the installed printers.
    EXPECT_EQ(printers.value(printers.size() - 1), "PDF-Datei");
    fileButtons.sort();
    // The file dialog's buttons must be in German.
    EXPECT_EQ(fileButtons, (QStringList{"Abbrechen", "Speichern"}));
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("Läufer 3"));
    // The layout keeps the choice; the file is asked for again next time.
    EXPECT_EQ(form->ChildDBReport->PrinterName, "PDF-Datei");
    // The second print skips the print dialog but still asks for the file. Rejecting the file
    // dialog must write nothing.
    QFile::remove(pdf);
    WhenDialogOpens<QFileDialog>([](QFileDialog &f) { f.reject(); });
    form->m_report.ShowPrintDialog = false;
    form->Reports().Print();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
}

TEST_F(StlListenForm, ClockTimesTakeAnHourFormatAndOptionsAreKept)
{
    open();
    ASSERT_TRUE(form);
    form->fld_StartzeitFormat->SetWKZeitTyp(MMMSS);
    form->fld_StartZeitAbs->SetZeitAbsolut(true);
    // Turning on absolute clock times switches the MMMSS minute format to SSMMSS with hours.
    form->fld_StartzeitFormatChange();
    EXPECT_EQ(form->fld_StartzeitFormat->WKZeitTyp(), SSMMSS);
    form->fld_NameLayout->SetNameLayout(2);
    // The options are written to AppCfg when the window closes.
    form->close();
    EXPECT_TRUE(AppCfg().StZAbs);
    EXPECT_EQ(AppCfg().StZFormat, SSMMSS);
    EXPECT_EQ(AppCfg().NameLayout, 2);
}

TEST_F(StlListenForm, HelpF1AcceleratorsAndGermanSpelling)
{
    fill();
    // Under the German table, as the program runs.
    QWidget owner;
    TMLTranslator translator(&owner);
    // Loads the German table, as the program runs with it.
    translator.Language = 3;
    translator.LoadTable();
    // Matches ASCII spellings such as "ausgewaehlt" or "fuer", written where umlauts belong.
    const QRegularExpression ascii(QStringLiteral("(ae|oe|ue)(hl|sch|hr|ber|rz|nge|ss)|ausgewaehlt|fuer"));
    const std::vector<std::pair<const char *, std::function<QWidget *()>>> windows = {
        {"TPXStlListenForm", [this] { return open(); }},
        {"TBereichPXStartlistenForm", [] { return TBereichPXStartlistenForm::CreateForEtappe(nullptr, 1); }},
    };
    for (const auto &[name, make] : windows) {
        SCOPED_TRACE(name);
        QPointer<QWidget> window(make());
        ASSERT_TRUE(window);
        window->show();
        QCoreApplication::processEvents();
        for (const QString &t : WindowTexts(window, true))
            EXPECT_FALSE(ascii.match(RemoveAmpersands(t)).hasMatch()) << t.toStdString();
        // Tool buttons are left out of the accelerator check.
        EXPECT_EQ(AcceleratorFaults(window, [](const QAbstractButton *b) { return b->inherits("QToolButton"); }),
                  QStringList());
        QAbstractButton *help = ShownHelpButton(window);
        const int context = HelpContextOf(window);
        // The expected help context differs between the window and the dialog.
        EXPECT_EQ(context, QLatin1String(name) == QLatin1String("TPXStlListenForm") ? 4090 : 10110);
        EXPECT_GE(HelpSectionParagraphs(context), 2);
        // A help button is clicked only if the window shows one; F1 is tested in every case.
        if (help) {
            help->click();
            EXPECT_EQ(ShownHelpAnchor(), QString::number(context));
            HelpViewer::Quit();
        }
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // F1 goes to the focused widget, or to the window if none has focus.
        QApplication::sendEvent(window->focusWidget() ? window->focusWidget() : window.data(), &key);
        EXPECT_EQ(ShownHelpAnchor(), QString::number(context));
        HelpViewer::Quit();
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
        window->close();
        // A dialog is deleted here; the form is deleted through the fixture's QPointer in
        // TearDown.
        if (qobject_cast<QDialog *>(window))
            delete window.data();
    }
}

} // namespace
