// The draw windows on a real competition folder: opening, the state
// messages, drawing, dragging names with synthesised mouse events, numbering
// by the shown pairs, the course window over several categories, the check
// report offered on closing, and help and accelerators.
#include "startlists/PXStlErstellen.h"

#include "controls/Accelerators.h"
#include "controls/HelpContext.h"
#include "controls/DWCombo.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "platform/widgets/HelpViewer.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptGrids.h"
#include "shell/UrMainAllgForm.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "startlists/tests/WindowFolder.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

constexpr TWKZeit T0 = 36000;
constexpr TWKZeit I = 600;

// Re-exposes protected members of both draw windows so the tests can reach the grid, the child
// databases, the menus and the option fields; the inherited constructors keep creation through
// TChildFormAllg::Create unchanged.
template <class Base>
class TTestForm : public Base
{
public:
    using Base::Base;
    using Base::tbl_Kat;
    using Base::ChildDB;
    using Base::ChildDBReport;
    using Base::mn_Bearbeiten;
    using Base::miStlZeitenKat;
    using Base::miStlZeitenAlles;
    using Base::miStlStartNraktKat;
    using Base::miStlClubTrennenKat;
    using Base::miStlZeitenVerschieben;
    using Base::fld_StlVakant;
    using Base::fld_StartzeitFormat;
    using Base::fld_StartZeitAbs;
};
using TKatForm = TTestForm<TPXStlErstellenForm>;
using TBahnForm = TTestForm<TPXStlErstellenBahnForm>;

// Builds a mouse event at a point local to the target, with its global position derived by
// mapToGlobal, and delivers it synchronously so its handler has run before the call returns;
// button is the one that changed, buttons those held afterwards.
void send(QWidget *target, QEvent::Type type, const QPoint &local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}

// A drag from one grid cell to another as the mouse makes it.
void dragCell(QTableWidget *t, int fromRow, int toRow)
{
    // The events go to the viewport, where a table widget handles the mouse for its cells, not to
    // the table itself.
    QWidget *vp = t->viewport();
    // Rows are counted from 1 here, as Grid().Row(n) counts them in the tests, hence the minus
    // one; column 2 holds the names.
    const QPoint from = t->visualRect(t->model()->index(fromRow - 1, 2)).center();
    const QPoint to = t->visualRect(t->model()->index(toRow - 1, 2)).center();
    send(vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A short step away from the press point with the button still held comes before the move to
    // the target, so the grid sees press, movement and destination in the order a real drag
    // produces them.
    send(vp, QEvent::MouseMove, from + QPoint(12, 0), Qt::NoButton, Qt::LeftButton);
    send(vp, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    // The release names LeftButton as the changed button with none held afterwards, which ends the
    // drag over the target cell.
    send(vp, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Each test works on a fresh competition folder from WindowFolderTest; messages collects the texts
// of the boxes shown and hands out the answers queued for them.
class DrawWindowTest : public WindowFolderTest
{
protected:
    void SetUp() override
    {
        WindowFolderTest::SetUp();
        // Competition 1 numbers by category from 0 and draws vacancies first (DrawVacant 0); the
        // settings go to the folder's WK.CFG before any window reads them.
        WKCfg().WKNr = 1;
        WKCfg().Name = "Stadtlauf";
        WKCfg().FileName = folder + "/WK.CFG";
        WKCfg().StartNoCat = true;
        WKCfg().StartNo1 = 0;
        WKCfg().DrawVacant = 0;
        WKCfg().Save();
        // Relative start times in MMMSS, so column 0 compares against WKZeitToStr with that format
        // unless a test switches to clock times.
        AppCfg().StZAbs = false;
        AppCfg().StZFormat = MMMSS;
        AppCfg().IsRemote = false;
        // Club 1 shows "Nord" and club 2 "Süd" in the grid's club column; entries are in club 1
        // unless a test alternates them with id % 2 + 1.
        add("Club", {{"ClubNr", 1}, {"Ort", "Nord"}});
        add("Club", {{"ClubNr", 2}, {"Ort", "Süd"}});
    }
    void TearDown() override
    {
        // QPointer is null for a window that a test already deleted or never created, and deleting
        // null does nothing, so every test ends with no window left whichever path it took.
        for (QWidget *w : {static_cast<QWidget *>(kat.data()), static_cast<QWidget *>(bahn.data())})
            delete w;
        // The help viewer is closed so a viewer opened by one test does not carry over into the
        // next.
        HelpViewer::Quit();
        WindowFolderTest::TearDown();
    }
    // One category with a single start box numbered like the category; with type 2 the entries
    // start in pairs sharing a slot, as the numbering test relies on, and bahn -1 means no course.
    void addKat(int nr, const QString &kurz, TWKZeit first, TWKZeit interval, int type, int vakant, int bahn = -1)
    {
        add("Kat", {{"KatNr", nr}, {"KatKurz", kurz}, {"KatLang", kurz + " lang"}, {"Startbox1", nr},
                    {"StartZ11", first}, {"StartInt1", interval}, {"StartTyp1", type}, {"Vakant", vakant},
                    {"BahnNr1", bahn}});
    }
    // An entry without start time or number counts as not drawn; the name "Läufer <id>" is what
    // the column checks compare.
    void addTeiln(int id, int katNr, TWKZeit start = WKZeitNone, int stno = -1, int club = 1)
    {
        add("Teiln", {{"IdNr", id}, {"KatNr", katNr}, {"ClubNr", club}, {"Start1", start}, {"StartNr", stno},
                      {"Name", QString("Läufer %1").arg(id)}});
    }
    // Reads the stored field from the table file, so a check sees what the window wrote rather
    // than what it shows.
    QVariant value(int id, const QString &field) { return RowValue(folder, "Teiln", "IdNr", id, field); }
    // Counts the rows whose field equals v by a full scan; in these tests ClubNr 0 marks a
    // vacancy.
    int count(const QString &table, const QString &field, int v)
    {
        Table t(folder, table);
        t.open();
        int n = 0;
        for (t.first(); !t.eof(); t.next())
            if (t.value(field).toInt() == v)
                ++n;
        return n;
    }
    void openKat()
    {
        // The window has no parent; the size gives the grid room to lay out its rows so visualRect
        // finds real cells, and processing events lets showing complete before any check.
        kat = TChildFormAllg::Create<TKatForm>(nullptr, nullptr);
        kat->resize(900, 600);
        kat->show();
        QCoreApplication::processEvents();
    }
    QStringList column(QTableWidget *t, int c)
    {
        // Missing items yield empty strings, so each row keeps its place in the list.
        QStringList list;
        for (int r = 0; r < t->rowCount(); ++r)
            list << (t->item(r, c) ? t->item(r, c)->text() : QString());
        return list;
    }

    QPointer<TKatForm> kat;
    QPointer<TBahnForm> bahn;
};

} // namespace

TEST_F(DrawWindowTest, OpeningWarnsAndEachCategoryShowsItsState)
{
    // Four categories in four states: drawn and consistent, without first start, with two
    // vacancies and nobody drawn, and with finish times.
    addKat(1, "H21", T0, I, 1, 0);
    addKat(2, "D21", WKZeitNone, I, 1, 0); // no first start: the organisation is faulty
    addKat(3, "H35", T0, I, 1, 2);         // two vacant places, nobody drawn
    addKat(4, "D35", T0 + 20 * I, I, 1, 0);
    addTeiln(1, 1, T0);
    addTeiln(2, 1, T0 + I);
    addTeiln(3, 4, T0 + 20 * I);
    // Entry 4 has a finish time, which both restricts the whole window and puts D35 into state 4.
    add("Teiln", {{"IdNr", 4}, {"KatNr", 4}, {"ClubNr", 2}, {"Start1", T0 + 21 * I}, {"Ziel1", T0 + 40 * I}});
    openKat();
    // The one opening box gathers every problem found: the faulty organisation, naming the
    // category and where it is mended, and the finish times that limit what can be done.
    ASSERT_GE(messages.texts().size(), 1);
    const QString warning = messages.texts().first();
    EXPECT_TRUE(warning.contains("Die Startlisten-Organisation ist fehlerhaft.")) << warning.toStdString();
    // Why, and where it is mended.
    EXPECT_TRUE(warning.contains("Keine 1. Startzeit: D21")) << warning.toStdString();
    EXPECT_TRUE(warning.contains("„Startliste / Organisation / Kategorien“")) << warning.toStdString();
    EXPECT_TRUE(warning.contains("Einige Teilnehmer haben bereits Zielzeiten."));
    EXPECT_TRUE(warning.contains("eingeschränkt möglich"));
    EXPECT_EQ(messages.texts().size(), 1); // H21 is drawn and consistent
    EXPECT_EQ(kat->windowTitle(), "Startliste erstellen - Kategorien [H21]");
    // State 0 is a drawn, consistent category; column 3 shows each entry's club place.
    EXPECT_EQ(kat->Grid().State(), 0);
    EXPECT_EQ(column(kat->tbl_Kat, 2), (QStringList{"Läufer 1", "Läufer 2"}));
    EXPECT_EQ(column(kat->tbl_Kat, 3), (QStringList{"Nord", "Nord"}));
    EXPECT_EQ(column(kat->tbl_Kat, 0), (QStringList{WKZeitToStr(T0, MMMSS), WKZeitToStr(T0 + I, MMMSS)}));
    // Clock times need hours: the format follows, the grid shows the clock.
    kat->fld_StartZeitAbs->SetZeitAbsolut(true);
    // Absolute times need a format with hours, so it changes away from MMMSS, and the cells become
    // clock strings from the competition's zero time.
    EXPECT_NE(kat->fld_StartzeitFormat->WKZeitTyp(), int(MMMSS));
    EXPECT_EQ(kat->tbl_Kat->item(0, 0)->text(),
              WKZeitToClockStr(WKCfg().ZeroTime(), T0, kat->fld_StartzeitFormat->WKZeitTyp()));
    EXPECT_TRUE(kat->miStlZeitenKat->isEnabled());
    EXPECT_FALSE(kat->miStlZeitenAlles->isEnabled()); // a finish time somewhere
    EXPECT_TRUE(kat->miStlZeitenVerschieben->isEnabled());

    // Each step moves to the next category and expects its title, its state, the single box that
    // opens with it and whether drawing and club separation for it are enabled.
    struct Step
    {
        const char *title;
        int state;
        const char *message;
        bool unitActions;
    };
    const std::vector<Step> steps = {
        {"D21", 5, "Für diese Kategorie ist keine 1. Startzeit definiert.", false},
        {"H35", 1, "Diese Kategorie wurde nicht vollständig ausgelost.", true},
        {"D35", 4, "Teilnehmer dieser Kategorie haben bereits Zielzeiten.", false},
    };
    for (const Step &s : steps) {
        // Clearing the collected texts first makes the count of one belong to this move alone.
        messages.shown.clear();
        kat->miNextClick();
        EXPECT_EQ(kat->windowTitle(), QString("Startliste erstellen - Kategorien [%1]").arg(s.title));
        EXPECT_EQ(kat->Grid().State(), s.state) << s.title;
        ASSERT_EQ(messages.texts().size(), 1) << s.title;
        EXPECT_TRUE(messages.texts().first().startsWith(QString::fromUtf8(s.message))) << messages.texts().first().toStdString();
        // Only the undrawn H35 may be drawn or club-separated; a missing first start or finish
        // times disable both actions.
        EXPECT_EQ(kat->miStlZeitenKat->isEnabled(), s.unitActions) << s.title;
        EXPECT_EQ(kat->miStlClubTrennenKat->isEnabled(), s.unitActions) << s.title;
    }
    // With finish times no name can be dragged.
    EXPECT_FALSE(kat->Grid().CanStartDrag(1, 2));
    // D35 is shown after the loop, so neither a drag starting on row 1's name nor a drop of row 2
    // on row 1 is accepted.
    EXPECT_FALSE(kat->DropRow(2, 1));
}

// A competition organised but not drawn yet opens without a box: the
// state of the first category is in the hint and the status line.
TEST_F(DrawWindowTest, OpeningBeforeAnyDrawShowsNoBox)
{
    addKat(1, "H21", T0, I, 1, 0);
    addKat(2, "D21", T0, I, 1, 0);
    // id % 2 + 1 puts entries 1 and 3 in D21 and entry 2 in H21, none with a time.
    for (int id = 1; id <= 3; ++id)
        addTeiln(id, id % 2 + 1);
    openKat();
    EXPECT_EQ(kat->Grid().State(), 1);
    // State 1 alone opens no box at all.
    EXPECT_EQ(messages.texts(), QStringList()) << messages.texts().join('|').toStdString();
    // Moving to a category later still says what it finds there.
    kat->miNextClick();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith("Diese Kategorie wurde nicht vollständig ausgelost."));
}

TEST_F(DrawWindowTest, ADrawFillsTheGridAndClosingOffersTheCheckReport)
{
    // One vacant place and three entries in alternating clubs, none with a time.
    addKat(1, "H21", T0, I, 1, 1);
    for (int id = 1; id <= 3; ++id)
        addTeiln(id, 1, WKZeitNone, -1, id % 2 + 1);
    openKat();
    EXPECT_EQ(kat->Grid().State(), 1); // nobody has a time yet
    // From index 4 on the grid lists the three entries still without time as ----, and the first
    // of them has its name in red.
    EXPECT_EQ(column(kat->tbl_Kat, 0).mid(4), (QStringList{"----", "----", "----"}));
    EXPECT_EQ(kat->tbl_Kat->item(4, 2)->foreground().color(), QColor(255, 0, 0));
    messages.shown.clear();
    // Drawing the shown category shows no box and leaves four rows; the vacancy becomes a Teiln
    // row of its own with ClubNr 0.
    kat->miStlZeitenKatClick();
    EXPECT_EQ(messages.texts(), QStringList()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(kat->Grid().State(), 0);
    EXPECT_EQ(kat->Grid().RowCount(), 4); // three entries and the vacancy
    EXPECT_EQ(kat->Grid().Row(1).name, "Vakant"); // vacancies first
    EXPECT_EQ(count("Teiln", "ClubNr", 0), 1);
    EXPECT_TRUE(kat->StlChanged());
    // Vacancies last: the choice is the competition's at once.
    emit kat->fld_StlVakant->activated(2);
    EXPECT_EQ(WKCfg().DrawVacant, 2);
    kat->miStlZeitenKatClick();
    EXPECT_EQ(kat->Grid().Row(4).name, "Vakant");
    // Redrawing replaces the earlier vacancy row instead of adding a second.
    EXPECT_EQ(count("Teiln", "ClubNr", 0), 1);

    // Closing offers the check report; OK keeps the window open in report mode.
    messages.answer(ModalResult::OK);
    EXPECT_FALSE(kat->close());
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(messages.texts().first().startsWith("Sie haben Startzeiten/Startnummern neu vergeben."));
    EXPECT_TRUE(kat->InReportMode());
    EXPECT_EQ(kat->windowTitle(), MLTranslate("Prüfung Startlisten-Auslosung"));
    // Leaving the report forgets the change: closing asks no more.
    kat->miReportEndeClick();
    messages.shown.clear();
    EXPECT_TRUE(kat->close());
    EXPECT_EQ(messages.texts(), QStringList());
    // Deleting through the QPointer nulls it, so openKat can assign a new window and TearDown
    // skips the old one.
    delete kat.data();

    // Asked once: the window closed while it shows the report goes back to
    // the grid, and the next close closes without the question.
    openKat();
    kat->miStlZeitenKatClick();
    messages.shown.clear();
    messages.answer(ModalResult::OK);
    EXPECT_FALSE(kat->close());
    EXPECT_TRUE(kat->InReportMode());
    // A close while the report shows only leaves report mode; the third close succeeds, and the
    // count of one shows the question came a single time.
    EXPECT_FALSE(kat->close());
    EXPECT_FALSE(kat->InReportMode());
    EXPECT_TRUE(kat->close());
    EXPECT_EQ(messages.texts().size(), 1) << messages.texts().join('|').toStdString();
}

TEST_F(DrawWindowTest, ClosingAfterOnlyLookingOrCancellingAsksNothingMore)
{
    addKat(1, "H21", T0, I, 1, 0);
    addTeiln(1, 1, T0);
    openKat();
    EXPECT_TRUE(kat->close());
    EXPECT_EQ(messages.texts(), QStringList());
    delete kat.data();

    openKat();
    // With the time shift cancelled the close still returns true, and only one text was collected,
    // so closing added no question.
    kat->miStlZeitenVerschiebenClick();
    messages.answer(ModalResult::Cancel);
    EXPECT_TRUE(kat->close());
    EXPECT_EQ(messages.texts().size(), 1);
}

TEST_F(DrawWindowTest, DraggingANameMovesTheRowsBetweenAndStoresTheirTimes)
{
    addKat(1, "H21", T0, I, 1, 0);
    for (int id = 1; id <= 4; ++id)
        addTeiln(id, 1, T0 + (id - 1) * I, id);
    addTeiln(5, 1, T0 + I / 2, 5); // between two slots: red, and row 5 is free
    openKat();
    // State 3 goes with the entry off the slots; five entries give five slots, and the off-slot
    // entry is listed last with its own time.
    ASSERT_EQ(kat->Grid().State(), 3);
    ASSERT_EQ(kat->Grid().SlotCount(), 5);
    EXPECT_EQ(column(kat->tbl_Kat, 0).last(), WKZeitToStr(T0 + I / 2, MMMSS));

    // Dropping row 4 on row 2 shifts rows 2 and 3 down by one, and each moved entry takes its new
    // slot's time, T0 + (row - 1) * I.
    dragCell(kat->tbl_Kat, 4, 2);
    EXPECT_EQ(column(kat->tbl_Kat, 2).mid(0, 4), (QStringList{"Läufer 1", "Läufer 4", "Läufer 2", "Läufer 3"}));
    EXPECT_EQ(value(1, "Start1").toInt(), T0);
    EXPECT_EQ(value(4, "Start1").toInt(), T0 + I);
    EXPECT_EQ(value(2, "Start1").toInt(), T0 + 2 * I);
    EXPECT_EQ(value(3, "Start1").toInt(), T0 + 3 * I);
    EXPECT_EQ(value(4, "StartNr").toInt(), 4); // numbers travel with their owners
    EXPECT_TRUE(kat->StlChanged());

    // The red participant is refused on a taken slot and taken on the free one.
    dragCell(kat->tbl_Kat, 6, 1);
    // Refused: the time is unchanged and the grid still has six rows, five slots plus the off-slot
    // entry.
    EXPECT_EQ(value(5, "Start1").toInt(), T0 + I / 2);
    EXPECT_EQ(kat->tbl_Kat->rowCount(), 6);
    // Row 5 is the free slot; once the entry sits in it with T0 + 4 * I, its extra row is gone.
    dragCell(kat->tbl_Kat, 6, 5);
    EXPECT_EQ(value(5, "Start1").toInt(), T0 + 4 * I);
    EXPECT_EQ(kat->tbl_Kat->rowCount(), 5);
}

TEST_F(DrawWindowTest, NumberingTheShownCategoryFollowsItsPairs)
{
    // Start type 2 lets entries 1 and 2 share T0 as a pair, while entry 3 starts alone at T0 + I.
    addKat(1, "H21", T0, I, 2, 0);
    addTeiln(1, 1, T0, 12);
    addTeiln(2, 1, T0, 7); // the lower number: first place of the pair
    addTeiln(3, 1, T0 + I, 3);
    openKat();
    ASSERT_EQ(kat->Grid().Row(1).idNr, 2);
    ASSERT_EQ(kat->Grid().Row(2).idNr, 1);

    // answerNumber(std::nullopt) cancels the prompt for the first number.
    messages.answerNumber(std::nullopt);
    kat->miStlStartNraktKatClick();
    EXPECT_EQ(value(2, "StartNr").toInt(), 7); // cancelled: nothing changes

    // From 100 the numbers follow the rows: entry 2 gets 100, entry 1 101, entry 3 102; the value
    // proposed was the StartNo1 of 0 from SetUp.
    messages.answerNumber(100);
    kat->miStlStartNraktKatClick();
    EXPECT_EQ(value(2, "StartNr").toInt(), 100);
    EXPECT_EQ(value(1, "StartNr").toInt(), 101);
    EXPECT_EQ(value(3, "StartNr").toInt(), 102);
    EXPECT_EQ(messages.numbersAsked.last().value, 0); // no first number yet
    EXPECT_TRUE(kat->StlChanged());

    // "Kategorien" numbers the shown category by its pairs too.
    messages.answerNumber(1);
    kat->miStlStartNrKatClick();
    EXPECT_EQ(value(2, "StartNr").toInt(), 1);
    EXPECT_EQ(value(1, "StartNr").toInt(), 2);
    // This numbering also stores its first number in the competition settings.
    EXPECT_EQ(WKCfg().StartNo1, 1);

    // By club after by category: asked first; No changes nothing.
    messages.answer(ModalResult::No);
    kat->miStlStartNrClubClick();
    EXPECT_TRUE(messages.texts().last().startsWith("Die Startnummern wurden zuletzt kategorienweise vergeben."));
    EXPECT_TRUE(WKCfg().StartNoCat);
}

TEST_F(DrawWindowTest, ACourseDrawsAllItsCategoriesAndACourseWithoutCategoriesGetsNoVacancies)
{
    // Course 1 has two vacant places and is run by H21 and D21; course 2 has three vacant places
    // but no category on it.
    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}, {"Startbox1", 1}, {"StartZ11", T0}, {"StartInt1", I},
                   {"StartTyp1", 1}, {"Vakant", 2}});
    add("Bahnen", {{"BahnNr", 2}, {"Bez", "Leer"}, {"Startbox1", 2}, {"StartZ11", T0}, {"StartInt1", I},
                   {"StartTyp1", 1}, {"Vakant", 3}});
    addKat(1, "H21", WKZeitNone, WKZeitNone, 0, -1, 1);
    addKat(2, "D21", WKZeitNone, WKZeitNone, 0, -1, 1);
    addKat(3, "H35", WKZeitNone, WKZeitNone, 0, -1, -1); // runs no course
    for (int id = 1; id <= 5; ++id)
        addTeiln(id, id <= 3 ? 2 : 1);
    addTeiln(6, 3, T0 + 90 * I);

    // Answering No to the question about categories without course ends creation by SilentAbort,
    // and the QPointer stays null.
    messages.answer(ModalResult::No);
    EXPECT_THROW(bahn = TChildFormAllg::Create<TBahnForm>(nullptr, nullptr), SilentAbort);
    EXPECT_TRUE(bahn.isNull());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith("Einigen Kategorien ist noch keine Bahn zugeordnet."));

    messages.shown.clear();
    // Yes opens the course window anyway, on the first course.
    messages.answer(ModalResult::Yes);
    bahn = TChildFormAllg::Create<TBahnForm>(nullptr, nullptr);
    bahn->show();
    EXPECT_EQ(bahn->windowTitle(), "Startliste erstellen - Strecken [Lang]");
    // The course window adds a sixth column with each entry's category.
    EXPECT_EQ(bahn->tbl_Kat->columnCount(), 6);
    EXPECT_EQ(bahn->tbl_Kat->horizontalHeaderItem(5)->text(), "Kat");
    EXPECT_EQ(bahn->miStlClubTrennenKat->text().remove('&'), MLTranslate("Strecke_PX"));
    EXPECT_EQ(bahn->Grid().SlotCount(), 7); // 3 + 2 entries and 2 vacant places
    // Not drawn yet: the hint says so, opening shows no box for it.
    EXPECT_EQ(bahn->Grid().State(), 1);
    EXPECT_TRUE(messages.texts().filter("nicht vollständig ausgelost").isEmpty());

    messages.shown.clear();
    bahn->miStlZeitenAllesClick();
    EXPECT_EQ(bahn->Grid().State(), 0) << messages.texts().join('|').toStdString();
    EXPECT_EQ(bahn->Grid().RowCount(), 7);
    QStringList kats = column(bahn->tbl_Kat, 5);
    kats.sort();
    // Sorting makes the check independent of the drawn order.
    EXPECT_EQ(kats, (QStringList{"D21", "D21", "D21", "H21", "H21", "H21", "H21"}));
    // Both vacancies belong to the lower category of the course; the course
    // nobody runs gets none, and the category without course keeps its time.
    EXPECT_EQ(count("Teiln", "ClubNr", 0), 2);
    EXPECT_EQ(count("Teiln", "KatNr", 1), 4);
    EXPECT_EQ(count("Teiln", "KatNr", -1), 0);
    EXPECT_EQ(value(6, "Start1").toInt(), T0 + 90 * I);

    // Numbering course after course: course 1 gets 1-7, course 2 starts at 8.
    messages.answerNumber(1);
    bahn->miStlStartNrKatClick();
    QStringList numbers = column(bahn->tbl_Kat, 1);
    // The numbers are compared as integers, so the check depends neither on the drawn order nor on
    // text ordering.
    std::sort(numbers.begin(), numbers.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    EXPECT_EQ(numbers, (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
    Table bahnen(folder, "Bahnen");
    bahnen.open();
    // The next course's first number is stored in its StartNr1: 8, one past course 1's last.
    ASSERT_TRUE(bahnen.locate("BahnNr", 2));
    EXPECT_EQ(bahnen.value("StartNr1").toInt(), 8);

    // The club question names the courses.
    messages.answer(ModalResult::No);
    bahn->miStlStartNrClubClick();
    EXPECT_TRUE(messages.texts().last().startsWith("Die Startnummern wurden zuletzt nach Strecken vergeben."));
}

TEST_F(DrawWindowTest, OpeningIsRefusedWithoutExclusiveAccess)
{
    addKat(1, "H21", T0, I, 1, 0);
    // The table kept open by the test denies the window exclusive access, so opening shows one box
    // and throws SilentAbort.
    Table holder(folder, "Teiln");
    holder.open();
    EXPECT_THROW(openKat(), SilentAbort);
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(messages.texts().first().startsWith("Für diese Aufgabe wird "))
        << messages.texts().first().toStdString();
}

TEST_F(DrawWindowTest, HelpF1AcceleratorsAndGermanTexts)
{
    // Needs the help file, then installs F1 handling and the accelerators the program uses.
    ASSERT_TRUE(EnsureHelpFile(AppHelpName()));
    InstallHelpKey();
    InstallAccelerators();
    // One course with a category on it, so both windows open without the question about categories
    // without course.
    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}, {"StartZ11", T0}, {"StartInt1", I}, {"StartTyp1", 1}});
    addKat(1, "H21", T0, I, 1, 0, 1);
    addTeiln(1, 1, T0);
    // One window at a time: each needs the competition to itself.
    const std::vector<std::pair<std::function<TPXStlErstellenForm *()>, int>> windows = {
        {[] { return TChildFormAllg::Create<TKatForm>(nullptr, nullptr); }, 4070},
        {[] { return TChildFormAllg::Create<TBahnForm>(nullptr, nullptr); }, 4080}};
    // Each window is created, checked and destroyed by its unique_ptr at the end of the iteration,
    // before the next one is made.
    for (const auto &[make, context] : windows) {
        SCOPED_TRACE(context);
        std::unique_ptr<TPXStlErstellenForm> w(make());
        w->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(HelpContextOf(w.get()), context);
        // Context help from the menu and F1 on the focused widget must both show the window's own
        // help context; quitting the viewer between makes the second check see a new show.
        w->miHIlfeKontextClick();
        EXPECT_EQ(ShownHelpAnchor(), QString::number(context));
        HelpViewer::Quit();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(w->focusWidget() ? w->focusWidget() : w.get(), &key);
        EXPECT_EQ(ShownHelpAnchor(), QString::number(context));
        HelpViewer::Quit();
        // Each visible action of the Bearbeiten menu must carry an & accelerator.
        auto *menuBar = static_cast<TKatForm *>(w.get())->mn_Bearbeiten;
        QStringList texts;
        for (QAction *a : menuBar->actions()) {
            if (!a->isVisible())
                continue;
            EXPECT_TRUE(a->text().contains('&')) << a->text().toStdString();
            texts << a->text();
            if (a->menu())
                for (QAction *item : a->menu()->actions())
                    texts << item->text();
        }
        // The window's own texts (the base's are checked with the base).
        texts.clear();
        // Collects the window's own action texts and tooltips, group box titles and combo box
        // items.
        for (QAction *a : w->findChildren<QAction *>())
            if (a->objectName().startsWith("miStl") || a->objectName().startsWith("tbStl")
                || QStringList{"tbFirst", "tbPrior", "tbNext", "tbLast", "tbSuchen", "tbReport"}.contains(a->objectName()))
                texts << a->text() << a->toolTip();
        for (QGroupBox *g : w->findChildren<QGroupBox *>())
            texts << g->title();
        for (QComboBox *c : w->findChildren<QComboBox *>())
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
        // Any text spelling an umlaut or ß with ASCII substitutes, with & removed, fails the test.
        for (const QString &t : texts)
            for (const char *ascii : {"fuer", "Pruef", "Naechste", "Eintraege", "plaetze", "moeglich", "aendern",
                                      "Zurueck", "Vorwaerts", "oeschen", "Schliessen", "Ueber"})
                if (QString(t).remove('&').contains(QLatin1String(ascii), Qt::CaseInsensitive))
                    ADD_FAILURE() << t.toStdString();
    }
}

// The whole way through the window: draw everything, separate clubs, number
// by category; the check report finds nothing until a number is given twice.
TEST_F(DrawWindowTest, DrawSeparateNumberAndCheckThroughTheWindow)
{
    // Two categories with one vacant place each, six and five entries in alternating clubs.
    addKat(1, "H21", T0, I, 1, 1);
    addKat(2, "D21", T0, I, 1, 1);
    for (int id = 1; id <= 11; ++id)
        addTeiln(id, id <= 6 ? 1 : 2, WKZeitNone, -1, id % 2 + 1);
    openKat();
    kat->miStlZeitenAllesClick();
    kat->miStlClubTrennenAllesClick();
    messages.answerNumber(1);
    kat->miStlStartNrKatClick();
    EXPECT_EQ(kat->Grid().State(), 0);
    // Each report line is tab-separated; empty cells are dropped and the rest joined with '|' for
    // comparison.
    const auto reportRows = [this] {
        QStringList rows;
        const TRptZeilenListe &r = kat->ChildDBReport->Rows;
        for (int i = 0; i < r.Count(); ++i)
            rows << QString(r.Strings[i]).split('\t', Qt::SkipEmptyParts).join('|');
        return rows;
    };
    kat->miReportClick();
    ASSERT_TRUE(kat->InReportMode());
    // The clean draw must produce five lines reporting no errors.
    EXPECT_EQ(reportRows().count(MLTranslate("+++ keine Fehler")), 5) << reportRows().join('\n').toStdString();

    {
        // Changing number 4 to 3 in the table gives 3 twice and 4 to nobody, so the refreshed
        // report lists 4 as missing and fewer sections come out clean.
        Table teiln(folder, "Teiln");
        teiln.open();
        ASSERT_TRUE(teiln.locate("StartNr", 4));
        teiln.edit();
        teiln.setValue("StartNr", 3);
        teiln.post();
    }
    kat->miReportRefreshClick();
    const QStringList rows = reportRows();
    EXPECT_TRUE(rows.contains("4|" + MLTranslate("*** fehlt"))) << rows.join('\n').toStdString();
    EXPECT_LT(rows.count(MLTranslate("+++ keine Fehler")), 5) << rows.join('\n').toStdString();
}
