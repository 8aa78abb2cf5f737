// The finish reports over the participants chosen in "Bericht auswählen":
// the choice read from a competition folder on disk, who is missing and who
// has no classification, the time on course, the three reports read back
// cell by cell through the shipped layouts; then the window on an opened
// competition, printed to PDF and read back with pdftotext.
#include "finish/PXBerProt.h"
#include "finish/PXZielReports.h"
#include "finish/ZielProt.h"
#include "startlists/tests/DrawFolder.h"

#include "controls/DWCombo.h"
#include "core/MLTranslator.h"
#include "platform/Clock.h"
#include "reports/DefaultLayouts.h"
#include "reports/Printers.h"
#include "reports/RptDocument.h"
#include "reports/RptGrids.h"
#include "shell/ChildFormReports.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "testing/ModalDialogs.h"

#include <QDir>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print QString values quoted in failure messages instead of as raw bytes.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// Prints a QStringList as its items joined by "|" in brackets, so a wrong order or an extra empty
// cell shows up in the failure text.
static void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join("|").toStdString() << ']'; }

namespace {

// Short names keep the case tables readable: N is "no time", Min one minute in TWKZeit units.
constexpr TWKZeit N = WKZeitNone;
constexpr TWKZeit Min = WKZeitMinute;

// Collects the IdNr of each row in list order; with selectedOnly set, only rows still chosen in
// the dialog count.
QList<qint32> ids(const QList<TZielProtRow> &rows, bool selectedOnly = false)
{
    QList<qint32> list;
    for (const TZielProtRow &r : rows)
        if (!selectedOnly || r.Selected)
            list << r.IdNr;
    return list;
}

// Each case gives both expected answers for one participant; club 0 stands for a vacant place, and
// a nonzero status is the no-classification code such as "Aufg".
TEST(ZielProtPredicates, MissingAndWithoutClassification)
{
    const struct
    {
        int club;
        bool entered;
        TWKZeit zeit;
        int status;
        bool missing, notClassified;
    } cases[] = {
        {1, true, N, 0, true, false},        // entered, no time, no status: still out
        {0, true, N, 0, false, false},       // a vacant place
        {1, false, N, 0, false, false},      // not entered for the stage
        {1, true, 30 * Min, 0, false, false}, // home
        {1, true, N, 2, false, true},        // "Aufg": not missing, without classification
        {1, true, 30 * Min, 3, false, true}, // missing punch
        {1, false, N, 1, false, false},      // a status without entry counts nowhere
    };
    for (const auto &c : cases) {
        // The streamed fields name the failing case, since the table rows carry no labels.
        EXPECT_EQ(IsMissingAtFinish(c.club, c.entered, c.zeit, c.status), c.missing) << c.club << c.entered << c.zeit;
        EXPECT_EQ(IsWithoutClassification(c.status, c.entered), c.notClassified) << c.status << c.entered;
    }
}

// The first case traces the units: 10:40:07.3 minus the 10:00 zero time minus a 10-minute start
// leaves 30:07.3, expected as 30 * Min + 73, so seven seconds and three tenths count as 73.
TEST(ZielProtTimeOnCourse, RunsFromTheZeroDateAndTimeOnPastMidnight)
{
    const QDate day(2024, 9, 15);
    const TWKZeit zero = 10 * WKZeitHour;
    const struct
    {
        QDateTime now;
        QDate zeroDate;
        TWKZeit start, expected;
    } cases[] = {
        {QDateTime(day, QTime(10, 40, 7, 300)), day, 10 * Min, 30 * Min + 73},
        {QDateTime(day, QTime(9, 59)), day, 0, N},                     // before the zero time
        {QDateTime(day, QTime(10, 5)), day, 10 * Min, N},              // before his start
        {QDateTime(day.addDays(1), QTime(0, 30)), day, 0, 14 * WKZeitHour + 30 * Min}, // past midnight
        {QDateTime(day.addDays(1), QTime(0, 30)), QDate(), 0, N},      // without a zero date: the same day
        {QDateTime(day, QTime(11, 0)), QDate(), 0, WKZeitHour},
        {QDateTime(day, QTime(11, 0)), day, N, N},                      // no start
    };
    // Past midnight with a zero date, 00:30 on the next day is 14:30 after 10:00; without a zero
    // date the same 00:30 is taken as before the zero time and gives N.
    for (const auto &c : cases)
        EXPECT_EQ(TimeOnCourse(c.now, c.zeroDate, zero, c.start), c.expected) << c.now.toString().toStdString();
}

// Two categories; a vacant place, a runner who gave up, one still out, one
// home, one out in the second category, one not entered.
class ZielReportsTest : public ::testing::Test
{
protected:
    // Builds the competition folder and the shipped report layouts once per test; the clock in the
    // settings is fixed at 11:00 on the zero date, so the times of those still out are known.
    void SetUp() override
    {
        EnsureTranslationTable();
        reportDir = QDir(f.home.path()).filePath("Report");
        // The layouts must install, or every report test below would only fail later on
        // LoadLayout.
        ASSERT_FALSE(InstallDefaultLayouts(reportDir).isEmpty());
        f.addClub(1, "Bern");
        f.addKat(1, N, 0, 1, 0);
        f.addKat(2, N, 0, 1, 0);
        runner(1, 1, 0, N, 0);              // vacant place
        runner(2, 1, 1, N, 2);              // gave up
        runner(3, 1, 1, N, 0);              // still out
        runner(4, 1, 1, 40 * Min, 0);       // home
        runner(5, 2, 1, N, 0);              // still out
        runner(6, 2, 1, N, 0, false);       // not entered
        settings.timeFormat = MMMSS;
        settings.zeroTime = 10 * WKZeitHour;
        settings.zeroDate = QDate(2024, 9, 15);
        settings.now = QDateTime(settings.zeroDate, QTime(11, 0));
    }
    // Runner id starts id minutes after the zero time; a finish given as time on course is stored
    // both as Zeit1 and as the absolute Ziel1 = start + finish, e.g. runner 4 gets Ziel1 = 4 + 40
    // = 44 minutes.
    void runner(int id, int kat, int club, TWKZeit finish, int status, bool entered = true)
    {
        const TWKZeit start = id * Min;
        f.add("Teiln", {{"IdNr", id}, {"KatNr", kat}, {"ClubNr", club}, {"StartNr", 100 + id},
                        {"Name", QString("L%1").arg(id)}, {"Start1", start},
                        {"Ziel1", finish == N ? N : start + finish}, {"Zeit1", finish}, {"NCKen1", status},
                        {"MldKen1", entered}});
    }
    // Each call replaces both the document and the report builder, so rows from an earlier build
    // are gone and an older returned reference must not be used; variant 2 loads "005060002.rpf".
    TZielReports &reports(int variant)
    {
        doc = std::make_unique<TRptDocument>();
        EXPECT_TRUE(doc->LoadLayout(reportDir + QString("/Default/005060%1.rpf").arg(variant, 3, 10, QChar('0'))));
        built = std::make_unique<TZielReports>(f.folder, settings);
        return *built;
    }
    // Group header rows are laid out by the header columns; every other kind picks its line layout
    // by subtracting 100 from the row kind, and occurrence picks among several columns showing the
    // same field id.
    QString cell(int row, int fieldId, int occurrence = 0) const
    {
        const quint8 kind = doc->Rows.Kinds[row];
        const TRptLabelListe &layout = kind == rkGroupHeader ? doc->HeaderColumns : doc->LineColumns(kind - 100);
        const int column = layout.FindColumn(occurrence, fieldId);
        // A field the layout lacks yields "<no column>", so the expectation fails readably; a row
        // with fewer tab-separated cells gives an empty string.
        return column < 0 ? QString("<no column>") : doc->Rows.Strings[row].split('\t').value(column);
    }
    // The cells of one field for every row of one kind, in document order.
    QStringList rowsOf(quint8 kind, int fieldId, int occurrence = 0) const
    {
        QStringList list;
        for (int i = 0; i < doc->Rows.Count(); ++i)
            if (doc->Rows.Kinds[i] == kind)
                list << cell(i, fieldId, occurrence);
        return list;
    }
    // Free text rows, such as the selected count line, taken whole rather than split into cells.
    QStringList texts() const
    {
        QStringList list;
        for (int i = 0; i < doc->Rows.Count(); ++i)
            if (doc->Rows.Kinds[i] == rkText)
                list << doc->Rows.Strings[i];
        return list;
    }

    DrawFolder f;
    QString reportDir;
    TZielReportSettings settings;
    std::unique_ptr<TRptDocument> doc;
    std::unique_ptr<TZielReports> built;
};

// Runner 1 is the vacant place and is left out; runner 6, though not entered, is listed, and all
// five start chosen.
TEST_F(ZielReportsTest, TheChoiceLeavesOutVacantPlacesAndKeepsItsRowsUntilRefreshed)
{
    TZielProtList list(f.folder, 1);
    list.Fill();
    EXPECT_EQ(ids(list.Rows()), (QList<qint32>{2, 3, 4, 5, 6}));
    EXPECT_EQ(list.SelectedCount(), 5);
    EXPECT_EQ(list.Rows()[2].Start, 4 * Min);
    EXPECT_EQ(list.Rows()[2].Ziel, 44 * Min);

    // A finish and a card come in, a runner is entered: showing renews the
    // times and cards of the rows it has; only a refill lists the new one.
    f.set("Teiln", "IdNr", 3, "Ziel1", 50 * Min);
    // Sorting and UpdateList follow a new finish, a new card and a cleared choice; the new runner
    // 7 is not yet listed.
    f.set("Teiln", "IdNr", 3, "SIKartenNr1", 4711);
    runner(7, 1, 1, N, 0);
    list.Rows()[0].Selected = false;
    list.Sort(ByZielzeit);
    list.UpdateList();
    EXPECT_EQ(list.Order(), int(ByZielzeit));
    // By finish time runner 4 (44 min) comes before runner 3 (now 50 min); those without a finish
    // keep entry order.
    EXPECT_EQ(ids(list.Rows()), (QList<qint32>{4, 3, 2, 5, 6}));
    EXPECT_EQ(list.Rows()[1].Ziel, 50 * Min);
    EXPECT_EQ(list.Rows()[1].SIKartenNr, 4711);
    EXPECT_EQ(list.SelectedCount(), 5); // every show chooses all again
    // Fill lists runner 7 and goes back to entry order.
    list.Fill();
    EXPECT_EQ(ids(list.Rows()), (QList<qint32>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(list.Order(), int(ByEingabe));
}

// Apart from finish time and name, the keys here are equal or already rise with IdNr, so each
// order must leave entry order as it is.
TEST_F(ZielReportsTest, TheSortOrdersKeepEntryOrderAmongEqualKeys)
{
    TZielProtList list(f.folder, 1);
    list.Fill();
    const struct
    {
        TZielProtOrder order;
        QList<qint32> expected;
    } cases[] = {
        {ByStartNr, {2, 3, 4, 5, 6}},   {ByKategorie, {2, 3, 4, 5, 6}}, {ByVerein, {2, 3, 4, 5, 6}},
        {ByZielzeit, {4, 2, 3, 5, 6}},  {ByStartzeit, {2, 3, 4, 5, 6}}, {ByEingabe, {2, 3, 4, 5, 6}},
    };
    for (const auto &c : cases) {
        list.Sort(c.order);
        EXPECT_EQ(ids(list.Rows()), c.expected) << c.order;
    }
    // Fill rereads the rows, so the renamed runner "Adler" sorts ahead of the "L…" names.
    f.set("Teiln", "IdNr", 6, "Name", "Adler");
    list.Fill();
    list.Sort(ByName);
    EXPECT_EQ(ids(list.Rows()).first(), 6);
}

TEST_F(ZielReportsTest, MissingCheckCountsEveryoneAndListsTheChosen)
{
    TZielProtList list(f.folder, 1);
    list.Fill();
    // Rows are 2, 3, 4, 5, 6, so index 3 is runner 5.
    list.Rows()[3].Selected = false; // runner 5, out in the second category
    // Only runner 3 is listed: runner 2 gave up, 4 is home, 5 is not chosen and 6 is not entered.
    const QList<qint32> listed = reports(2).BuildMissingReport(*doc, list.Rows());
    EXPECT_EQ(listed, QList<qint32>{3});
    // Two group headers: the summary first, then the list.
    EXPECT_EQ(rowsOf(rkGroupHeader, 1), (QStringList{"Zusammenfassung nach Kategorien", "Fehlende Teilnehmer"}));
    // The heading cells of the summary carry a leading QChar(2) that the body rows lack.
    const QString italic(QChar(2));
    // Category 1 counts runners 2, 3 and 4, leaving out the vacant place; category 2 counts only
    // runner 5, since runner 6 is not entered.
    EXPECT_EQ(rowsOf(rkLine1 + 2, 3), (QStringList{italic + "Kategorie", "Kategorie 1", "Kategorie 2", "Gesamt"}));
    EXPECT_EQ(rowsOf(rkLine1 + 2, 60, 1), (QStringList{italic + "Anzahl", "3", "1", "4"}));
    // Runner 5 is counted as missing though not chosen, so the totals cover everyone while the
    // list shows only the chosen.
    EXPECT_EQ(rowsOf(rkLine1 + 2, 60, 2), (QStringList{italic + "Fehlen", "1", "1", "2"}));
    // Runner 3 started at 10:03 and is out at 11:00.
    EXPECT_EQ(rowsOf(rkLine1, 16), QStringList{"57:00"});
    EXPECT_EQ(rowsOf(rkLine1, 1), QStringList{"L3"});
}

TEST_F(ZielReportsTest, ProtocolAndWithoutClassification)
{
    TZielProtList list(f.folder, 1);
    list.Fill();
    // Index 4 is runner 6, so the protocol lists four of five chosen rows.
    list.Rows()[4].Selected = false;
    EXPECT_EQ(reports(1).BuildProtocol(*doc, list.Rows()), (QList<qint32>{2, 3, 4, 5}));
    EXPECT_EQ(rowsOf(rkLine1, 5), (QStringList{"102", "103", "104", "105"}));
    // Field 16 shows "Aufg" for the runner who gave up, nothing for those still out and 40:00 for
    // the one home; field 21 carries a finish only for runner 4, at 44:00.
    EXPECT_EQ(rowsOf(rkLine1, 16), (QStringList{"Aufg", "", "40:00", ""}));
    EXPECT_EQ(rowsOf(rkLine1, 21), (QStringList{"", "", "44:00", ""}));
    EXPECT_EQ(rowsOf(rkLine1, 4), (QStringList{"2:00", "3:00", "4:00", "5:00"}));
    EXPECT_EQ(texts(), QStringList{"Anzahl ausgewählte Teilnehmer:  4/5"});

    // With someone found, the no-classification report writes no rkLine1 + 1 row; with nobody
    // found it writes the single "+++" line instead.
    EXPECT_EQ(reports(4).BuildNotClassifiedReport(*doc, list.Rows()), QList<qint32>{2});
    EXPECT_EQ(rowsOf(rkLine1 + 1, 0), QStringList{});
    list.Rows()[0].Selected = false;
    EXPECT_TRUE(reports(4).BuildNotClassifiedReport(*doc, list.Rows()).isEmpty());
    EXPECT_EQ(rowsOf(rkLine1 + 1, 0), QStringList{"+++ keine Läufer ohne Wertung gefunden"});
    EXPECT_EQ(texts(), QStringList{"Anzahl ausgewählte Teilnehmer:  3/5"});

    // Deleted since it was chosen: "???" in the protocol, left out elsewhere.
    {
        // The table object goes out of scope before the reports are built again.
        Table t(f.folder, "Teiln");
        t.open();
        ASSERT_TRUE(t.locate("IdNr", 3));
        t.deleteRecord();
    }
    EXPECT_EQ(reports(1).BuildProtocol(*doc, list.Rows()), (QList<qint32>{3, 4, 5}));
    EXPECT_EQ(rowsOf(rkLine1, 1), (QStringList{"???", "L4", "L5"}));
    EXPECT_TRUE(reports(2).BuildMissingReport(*doc, list.Rows()).contains(5));
    EXPECT_FALSE(reports(2).BuildMissingReport(*doc, list.Rows()).contains(3));
}

// ---------------------------------------------------------------------------
// The window

class TTestReportsForm : public TPXZielReportsForm
{
public:
    using TPXZielReportsForm::TPXZielReportsForm;
    using TPXZielReportsForm::ChildDBReport;
    using TPXZielReportsForm::fld_RptzeitFormat;
    using TPXZielReportsForm::fld_StartZeitAbs;
    using TPXZielReportsForm::m_report;
};


// Opens a real program window on a competition with the same five runners, minus the one not
// entered, and drives the reports through their menus and the choice dialog.
class ReportsWindow : public ProgramWindowFixture
{
protected:
    void SetUp() override
    {
        SetUpProgram([] {});
        const QString db = WKDaten().WKFolder;
        AddRow(db, "Club", {{"ClubNr", 1}, {"Ort", "Bern"}});
        AddRow(db, "Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren21"}, {"StartTyp1", 1}});
        AddRow(db, "Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen21"}, {"StartTyp1", 1}});
        const struct
        {
            int id, kat, club;
            TWKZeit zeit;
            int status;
        } people[] = {{1, 1, 0, N, 0}, {2, 1, 1, N, 2}, {3, 1, 1, N, 0}, {4, 1, 1, 40 * Min, 0}, {5, 2, 1, N, 0}};
        for (const auto &p : people)
            AddRow(db, "Teiln",
                   {{"IdNr", p.id}, {"KatNr", p.kat}, {"ClubNr", p.club}, {"StartNr", 100 + p.id},
                    {"Name", QString("Läufer%1").arg(p.id)}, {"Start1", p.id * Min},
                    {"Ziel1", p.zeit == N ? N : p.id * Min + p.zeit}, {"Zeit1", p.zeit}, {"NCKen1", p.status},
                    {"MldKen1", true}});
        // Past midnight: a day after the stage's zero time (01:00 on 15.09.2024).
        SetClock([] { return QDateTime(QDate(2024, 9, 16), QTime(1, 0)); });
        // Reports show hours, which makes the past-midnight time 23:57:00 below.
        AppCfg().RptZFormat = SSMMSS;
        AppCfg().StZAbs = false;
    }
    void TearDown() override
    {
        // Deleting through the QPointer does nothing if the form is already gone; deferred
        // deletions are flushed so they run before the program fixture tears down.
        delete form.data();
        SetClock({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgramWindowFixture::TearDown();
    }
    // True only when the form was created and its choice dialog exists.
    bool open()
    {
        form = TChildFormAllg::Create<TTestReportsForm>(nullptr, nullptr);
        return form && form->Dialog();
    }
    // Runs a report with the dialog's choice, prints it to PDF, and gives its lines.
    QStringList print(void (TPXZielReportsForm::*menu)(), const std::function<void(TBereichPXZielProtForm &)> &choose)
    {
        // A report still on screen is closed first, so the menu call builds a fresh one.
        if (form->InReportMode())
            form->miReportEndeClick();
        // The handler answers the choice dialog the menu opens: apply the choice, then confirm.
        WhenDialogOpens<TBereichPXZielProtForm>([choose](TBereichPXZielProtForm &d) {
            choose(d);
            d.btn_OK->click();
        });
        (form->*menu)();
        // A sentinel line instead of an empty list makes the caller's expectations fail readably.
        if (!form->InReportMode())
            return {"<no report>"};
        // The counter gives each print its own PDF file.
        const QString pdf = home.file(QStringLiteral("bericht%1.pdf").arg(++printed));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // The report prints to the local printer without a print dialog; the printer is reset
        // before returning because the local object is destroyed then.
        SetReportPrinter(&printer);
        form->m_report.ShowPrintDialog = false;
        form->Reports().Print();
        SetReportPrinter(nullptr);
        return PdfLines(pdf);
    }
    QPointer<TTestReportsForm> form;
    int printed = 0;
};

TEST_F(ReportsWindow, TheThreeReportsPrintedToPdf)
{
    // The PDF is read back through pdftotext, so the test is skipped without it.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_TRUE(open());
    const auto all = [](TBereichPXZielProtForm &) {};
    const QStringList protocol = print(&TPXZielReportsForm::miProtokollClick, all);
    // Four "Läufer" lines: the vacant runner 1 must not appear.
    EXPECT_EQ(protocol.filter("Läufer").size(), 4) << protocol.join(" / ").toStdString();
    EXPECT_EQ(protocol.filter("Läufer1").size(), 0);
    EXPECT_EQ(protocol.filter("Anzahl ausgewählte Teilnehmer: 4/4").size(), 1) << protocol.join(" / ").toStdString();

    // The runner of the second category is not chosen: counted, not listed.
    const QStringList missing = print(&TPXZielReportsForm::miZielPruefenClick, [](TBereichPXZielProtForm &d) {
        // Index 3 is runner 5, the only one in Damen21.
        d.List().Rows()[3].Selected = false;
    });
    const QString text = missing.join(" / ");
    for (const char *line : {"Zusammenfassung nach Kategorien", "Kategorie Anzahl Fehlen", "Herren21 3 1",
                             "Damen21 1 1", "Gesamt 4 2", "Fehlende Teilnehmer"})
        EXPECT_EQ(missing.count(QString::fromUtf8(line)), 1) << line << ": " << text.toStdString();
    // Runner 3 started three minutes after the zero time, a day ago.
    const QStringList out = missing.filter("Läufer3");
    ASSERT_EQ(out.size(), 1) << text.toStdString();
    EXPECT_TRUE(out[0].endsWith("23:57:00")) << out[0].toStdString();
    EXPECT_TRUE(missing.filter("Läufer5").isEmpty());
    EXPECT_TRUE(text.indexOf("Gesamt") < text.indexOf("Läufer3"));

    // Runner 2 gave up, so he is the one line without classification; deselecting him leaves the
    // "+++" line and a count of 3 of 4.
    const QStringList nc = print(&TPXZielReportsForm::miRptNCClick, all);
    EXPECT_EQ(nc.filter("Läufer2").size(), 1) << nc.join(" / ").toStdString();
    EXPECT_TRUE(nc.filter("Läufer2")[0].contains("Aufg"));
    const QStringList none = print(&TPXZielReportsForm::miRptNCClick, [](TBereichPXZielProtForm &d) {
        d.List().Rows()[0].Selected = false;
    });
    EXPECT_EQ(none.count("+++ keine Läufer ohne Wertung gefunden"), 1) << none.join(" / ").toStdString();
    EXPECT_EQ(none.filter("Anzahl ausgewählte Teilnehmer: 3/4").size(), 1);
}

TEST_F(ReportsWindow, TheDialogRefusesAnEmptyChoiceAndListsNewRunnersOnlyAfterRefresh)
{
    ASSERT_TRUE(open());
    TBereichPXZielProtForm &d = *form->Dialog();
    // The dialog opens with all four listed runners chosen.
    EXPECT_EQ(d.fld_Anz->text(), "4/4");
    // Added after the dialog was filled, so the next opening still lists four.
    AddRow(WKDaten().WKFolder, "Teiln", {{"IdNr", 6}, {"KatNr", 1}, {"ClubNr", 1}, {"Name", "Neu"}, {"MldKen1", true}});
    WhenDialogOpens<TBereichPXZielProtForm>([](TBereichPXZielProtForm &dialog) {
        EXPECT_EQ(dialog.List().Rows().size(), 4);
        // The button clears the choice here, giving 0/4.
        dialog.btn_Alles->click(); // none chosen now
        EXPECT_EQ(dialog.fld_Anz->text(), "0/4");
        dialog.btn_OK->click();
        EXPECT_TRUE(dialog.isVisible()); // "Kein Teilnehmer ausgewählt" keeps it open
        // Refresh refills the list with the new runner and chooses all five again.
        dialog.btn_Refresh->click();
        EXPECT_EQ(dialog.fld_Anz->text(), "5/5");
        dialog.fld_AuswIndex->setCurrentIndex(ByName);
        dialog.fld_AuswIndexChange();
        EXPECT_EQ(dialog.List().Rows().first().Name, "Läufer2");
        dialog.btn_OK->click();
    });
    form->miProtokollClick();
    EXPECT_EQ(messages.texts(), QStringList{"Kein Teilnehmer ausgewählt"});
    ASSERT_TRUE(form->InReportMode());
    const TRptDocument &doc = *form->ChildDBReport;
    QStringList names;
    // Field 1 of the first line layout holds the name.
    const int nameColumn = doc.LineColumns(1).FindColumn(0, 1);
    for (int i = 0; i < doc.Rows.Count(); ++i)
        if (doc.Rows.Kinds[i] == rkLine1)
            names << doc.Rows.Strings[i].split('\t').value(nameColumn);
    EXPECT_EQ(names, (QStringList{"Läufer2", "Läufer3", "Läufer4", "Läufer5", "Neu"}));
}

} // namespace
