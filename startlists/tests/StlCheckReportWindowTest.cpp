// The check report in the report mode of both draw windows, on a real
// competition folder with the shipped layouts: the six sections, the fault
// the competition has, and the course window's cells.
#include "startlists/PXStlErstellen.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptGrids.h"
#include "startlists/tests/WindowFolder.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// Inherits the form's constructors and makes its ChildDBReport reachable from the test.
template <class Base>
class TTestDrawForm : public Base
{
public:
    using Base::Base;
    using Base::ChildDBReport;
};

class CheckReportWindowTest : public WindowFolderTest
{
protected:
    // Saves a competition configuration into the test folder that numbers by category, and sets
    // start times to print as MMMSS on a local setup.
    void SetUp() override
    {
        WindowFolderTest::SetUp();
        WKCfg().WKNr = 1;
        WKCfg().FileName = folder + "/WK.CFG";
        WKCfg().StartNoCat = true;
        WKCfg().Save();
        AppCfg().StZAbs = false;
        AppCfg().StZFormat = MMMSS;
        AppCfg().IsRemote = false;
    }
    // If a test stopped before deleting the window, it is deleted here, and the QPointer is null
    // when it is already gone.
    void TearDown() override
    {
        delete window.data();
        WindowFolderTest::TearDown();
    }
    // Course 1 "Lang" on channel 1 and its two categories on channels 1 and 2,
    // each drawn from the first start at one-minute intervals; the second
    // runner of category 2 holds number 1 again.
    void addCompetition()
    {
        add("Club", {{"ClubNr", 1}, {"Ort", "Adorf"}});
        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}, {"Startbox1", 1}, {"StartZ11", 0}, {"StartInt1", 600},
                       {"StartTyp1", 1}, {"Vakant", 0}});
        for (int k = 1; k <= 2; ++k)
            add("Kat", {{"KatNr", k}, {"KatKurz", QString("H%1").arg(20 + k)}, {"KatLang", QString("Herren %1").arg(20 + k)},
                        {"BahnNr1", 1}, {"Startbox1", k}, {"StartZ11", 0}, {"StartInt1", 600}, {"StartTyp1", 1},
                        {"Vakant", 0}});
        // Runners 1 and 2 are in category 1 with numbers 1 and 2, and runners 3 and 4 are in
        // category 2 with numbers 3 and 1. Within each category they start at 0 and at 600.
        const int numbers[] = {1, 2, 3, 1};
        for (int id = 1; id <= 4; ++id)
            add("Teiln", {{"IdNr", id}, {"KatNr", 1 + (id - 1) / 2}, {"ClubNr", 1}, {"Name", QString("Läufer %1").arg(id)},
                          {"StartNr", numbers[id - 1]}, {"Start1", ((id - 1) % 2) * 600}});
    }
    // A row whose cells are all empty comes out as "", and the other rows keep only their filled
    // cells, joined by '|'.
    QStringList reportRows()
    {
        QStringList rows;
        const TRptZeilenListe &r = report->Rows;
        for (int i = 0; i < r.Count(); ++i) {
            QStringList cells;
            for (const QString &cell : r.Strings[i].split('\t'))
                if (!cell.isEmpty())
                    cells << cell;
            rows << cells.join('|');
        }
        return rows;
    }

    QPointer<TPXStlErstellenForm> window;
    TRptDocument *report = nullptr;
};

template <class Form>
TPXStlErstellenForm *open(TRptDocument *&report)
{
    // Opens the form with no parents and keeps a pointer to its report document for reportRows().
    auto *w = TChildFormAllg::Create<TTestDrawForm<Form>>(nullptr, nullptr);
    report = w->ChildDBReport;
    return w;
}

TEST_F(CheckReportWindowTest, ReportModeShowsTheSectionsByCategoryAndByCourse)
{
    addCompetition();
    // Both times are formatted in MMMSS, as set up in SetUp().
    const QString t1 = WKZeitToStr(0, MMMSS), t2 = WKZeitToStr(600, MMMSS);
    const struct
    {
        bool course;
        QStringList expected;
    } cases[] = {
        // By category the two holders of number 1 start in their own
        // channels; number 2 follows them.
        {false, {"Herren 21|Adorf|1|" + t1 + "|Läufer 1", "Herren 22|Adorf|1|" + t2 + "|Läufer 4",
                 MLTranslate("Modus der Startnummern-Vergabe:") + "  " + MLTranslate("nach Kategorien")}},
        // By course all four share channel 1, two by two at one time.
        {true, {"1|H21|Lang|Adorf|1|" + t1 + "|Läufer 1", "1|H22|Lang|Adorf|3|" + t1 + "|Läufer 3",
                MLTranslate("Modus der Startnummern-Vergabe:") + "  " + MLTranslate("nach Strecken"), "Lang"}},
    };
    // Each case opens its own window, enters report mode, checks the rows, goes back to work mode
    // and deletes the window, which leaves the QPointer null for the next case and for TearDown.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.course ? "course" : "category");
        window = c.course ? open<TPXStlErstellenBahnForm>(report) : open<TPXStlErstellenForm>(report);
        ASSERT_FALSE(window.isNull());
        window->show();
        window->miReportClick();
        ASSERT_TRUE(window->InReportMode());
        EXPECT_EQ(window->windowTitle(), MLTranslate("Prüfung Startlisten-Auslosung"));
        const QStringList rows = reportRows();
        for (const char *title :
             {"Teilnehmer ohne Startnummer oder Startzeit", "Ueberschneidung von Startzeiten",
              "Startzeiten, die nicht in die Startlisten-Organisation passen", "Doppelte oder fehlende Startnummern",
              c.course ? "Strecken mit nicht aufsteigenden Startnummern" : "Kategorien mit nicht aufsteigenden Startnummern"})
            EXPECT_TRUE(rows.contains(MLTranslate(title))) << title << "\n" << rows.join('\n').toStdString();
        for (const QString &e : c.expected)
            EXPECT_TRUE(rows.contains(e)) << e.toStdString() << "\n" << rows.join('\n').toStdString();
        window->miReportEndeClick();
        EXPECT_TRUE(window->InWorkMode());
        delete window.data();
    }
}

} // namespace
