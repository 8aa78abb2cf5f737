// The course window on a real competition folder: new course, renumbering,
// deleting, the point proposal through the button, limits and the close question.

#include "startlists/PXBahnBAhnen.h"

#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "platform/Database.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "startlists/CourseRules.h"
#include "startlists/tests/WindowFolder.h"
#include "testing/ModalDialogs.h"
#include "testing/TestSupport.h"

#include "controls/DWDBGrid.h"
#include "core/AppCfg.h"
#include "platform/IniFile.h"
#include "reports/RptGrids.h"
#include "shell/BerAuswFrame.h"
#include "startlists/CourseDialogs.h"

#include <QApplication>
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QPointer>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

// Lifts the window's protected tables, grids, splitters and layout reset into public view so the
// tests can drive and inspect them.
class TTestBahnenForm : public TPXBahnBahnenForm
{
public:
    using TPXBahnBahnenForm::TPXBahnBahnenForm;
    using TPXBahnBahnenForm::BahnPostenDB;
    using TPXBahnBahnenForm::BahnTeilDB;
    using TPXBahnBahnenForm::ChildDB;
    using TPXBahnBahnenForm::ChildDBGrid;
    using TPXBahnBahnenForm::BahnTeilDBGrid;
    using TPXBahnBahnenForm::CodeNrDBGrid;
    using TPXBahnBahnenForm::ChildDBReport;
    using TPXBahnBahnenForm::VSplitbar;
    using TPXBahnBahnenForm::m_hSplitbar;
    using TPXBahnBahnenForm::ResetGridLayout;
    using TPXBahnBahnenForm::Rightpanel;
};

class BahnenFormTest : public WindowFolderTest
{
protected:
    void SetUp() override
    {
        WindowFolderTest::SetUp();
    }
    void TearDown() override
    {
        // The QPointer is null when the window is already destroyed, and deleting null does
        // nothing.
        delete form.data();
        WindowFolderTest::TearDown();
    }
    void open() { form = TChildFormAllg::Create<TTestBahnenForm>(nullptr, nullptr); }
    int count(const QString &table, const QString &field, int value)
    {
        Table t(folder, table);
        t.open();
        t.setFilter({{field, value}});
        t.refresh();
        return t.recordCount();
    }
    // True when the action runs through, false when it ends with SilentAbort, the abort that
    // follows a shown message. Any other exception passes on and fails the test.
    static bool guarded(const std::function<void()> &action)
    {
        try {
            action();
            return true;
        } catch (const SilentAbort &) {
            return false;
        }
    }

    QPointer<TTestBahnenForm> form;
};

TEST_F(BahnenFormTest, ANewCourseGetsNumberOneOneDisciplineAndTheFinish)
{
    open();
    // Insert proposes number 1, named from the translated "Strecke_PX". Posting stores the course
    // with discipline 1 and the finish 99 with code 99.
    form->miInsertClick();
    ASSERT_EQ(form->ChildDB->state(), TableState::Insert);
    EXPECT_EQ(form->ChildDB->value("BahnNr").toInt(), 1);
    EXPECT_EQ(form->ChildDB->value("Bez").toString(), MLTranslate("Strecke_PX") + " 1");
    form->miPostClick();
    EXPECT_EQ(form->ChildDB->state(), TableState::Browse); // no next new course: its points come next
    EXPECT_EQ(count("Bahnen", "BahnNr", 1), 1);
    EXPECT_EQ(DisciplineNumbers(folder, 1), QList<int>{1});
    EXPECT_EQ(PointNumbers(folder, 1, 1), QList<int>{99});
    Table posten(folder, "BahnPosten");
    posten.open();
    EXPECT_EQ(posten.value("CodeNr").toInt(), 99);
    EXPECT_EQ(posten.value("Bez").toString(), MLTranslate("Ziel"));

    // The point button proposes 1 in front of the finish, then 2.
    form->ChildDB->first();
    // With only the finish stored, the point button proposes 1; after point 1 is posted, it
    // proposes 2.
    form->btn_PostenNeuClick();
    ASSERT_EQ(form->BahnPostenDB->state(), TableState::Insert);
    EXPECT_EQ(form->BahnPostenDB->value("PNr").toInt(), 1);
    form->BahnPostenDB->setValue("CodeNr", 31);
    form->BahnPostenDB->post();
    form->btn_PostenNeuClick();
    EXPECT_EQ(form->BahnPostenDB->value("PNr").toInt(), 2);
    form->BahnPostenDB->cancel();
    // Posting and cancelling a point leave the course in Edit; miPostClick then stores the course
    // with points 1 and 99.
    EXPECT_EQ(form->ChildDB->state(), TableState::Edit);   // the course holds its details' edit
    form->miPostClick();
    EXPECT_EQ(PointNumbers(folder, 1, 1), (QList<int>{1, 99}));
}

// A first-time user types a course with five controls from the keyboard:
// Enter stores the course and leaves its disciplines and points on screen
// with the point table focused; Insert there (also after F8 from the course
// table) makes a point, never a course; the digits typed go into the code
// cell of the new point, and Enter stores it.
TEST_F(BahnenFormTest, AFiveControlCourseIsTypedFromTheKeyboard)
{
    open();
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    // Each key goes to the widget that has the focus at that moment, so the test follows the focus
    // as the window moves it.
    const auto key = [](int k) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k)); };
    form->miInsertClick();
    ASSERT_EQ(form->ChildDB->state(), TableState::Insert);
    // After posting, the details pane is shown and the point grid has the focus.
    form->miPostClick();
    ASSERT_EQ(form->ChildDB->state(), TableState::Browse);
    EXPECT_FALSE(form->Rightpanel->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), form->CodeNrDBGrid);

    // From the course table F8 goes on to the disciplines, then the points.
    form->ChildDBGrid->setFocus();
    key(Qt::Key_F8);
    EXPECT_EQ(QApplication::focusWidget(), form->BahnTeilDBGrid);
    key(Qt::Key_F8);
    ASSERT_EQ(QApplication::focusWidget(), form->CodeNrDBGrid);

    const QList<int> codes = {31, 32, 33, 34, 35};
    for (int code : codes) {
        SCOPED_TRACE(code);
        // Each code runs Insert, its digits and Return. The course table must never enter Insert,
        // and the point must be stored without a message.
        key(Qt::Key_Insert);
        ASSERT_EQ(form->BahnPostenDB->state(), TableState::Insert);
        EXPECT_NE(form->ChildDB->state(), TableState::Insert);
        for (QChar digit : QString::number(code))
            QTest::keyClick(QApplication::focusWidget(), digit.toLatin1());
        key(Qt::Key_Return);
        EXPECT_EQ(form->BahnPostenDB->state(), TableState::Browse) << messages.texts().join('|').toStdString();
    }
    // Only course 1 exists afterwards. Read in PNr order, the codes are 31 to 35 and then the
    // finish 99, since the proposals ran 1 to 5 in front of 99.
    form->miPostClick();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(count("Bahnen", "BahnNr", 1), 1);
    EXPECT_EQ(count("Bahnen", "BahnNr", 2), 0);
    Table posten(folder, "BahnPosten");
    posten.setIndexName("PNr");
    posten.open();
    posten.setFilter({{"BahnNr", 1}});
    posten.refresh();
    QList<int> stored;
    for (posten.first(); !posten.eof(); posten.next())
        stored << posten.value("CodeNr").toInt();
    EXPECT_EQ(stored, (QList<int>{31, 32, 33, 34, 35, 99}));
}

// A course no category runs takes its disciplines and points to the new
// number; one a category runs, in any stage, keeps its number and nothing
// changes: the categories and the finish journal name it by that number.
TEST_F(BahnenFormTest, RenumberingCarriesTheDetailsAndIsRefusedForACourseInUse)
{
    // Each case adds a course with one discipline and one point. Renumbering to course + 5
    // succeeds only when no category runs the course, in stage 1 or 2.
    const struct
    {
        const char *name;
        int course;           // renumbered to course + 5
        const char *katField; // nullptr: no category runs the course
    } cases[] = {{"unused", 2, nullptr}, {"first stage", 12, "BahnNr1"}, {"second stage", 22, "BahnNr2"}};
    // katNr counts on across the cases, so each category number and short name is new: H211, D212
    // and so on.
    int katNr = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        add("Bahnen", {{"BahnNr", c.course}, {"Bez", "Mittel"}});
        AddCourseDetails(folder, c.course);
        if (c.katField)
            for (const char *kurz : {"H21", "D21"})
                add("Kat", {{"KatNr", ++katNr}, {"KatKurz", kurz + QString::number(katNr)}, {c.katField, c.course}});
        // Messages already shown by earlier cases are skipped when this case checks its own.
        const qsizetype shown = messages.texts().size();
        open();
        ASSERT_TRUE(form->ChildDB->locate("BahnNr", c.course));
        form->ChildDB->edit();
        form->ChildDB->setValue("BahnNr", c.course + 5);
        EXPECT_EQ(guarded([&] { form->miPostClick(); }), c.katField == nullptr);
        // now is the number the course must have afterwards and before the one it must not have; a
        // refused case keeps the old number.
        const int now = c.katField ? c.course : c.course + 5, before = c.katField ? c.course + 5 : c.course;
        if (c.katField) {
            EXPECT_EQ(messages.texts().mid(shown), QStringList{"Strecke wird noch verwendet"});
            EXPECT_EQ(form->ChildDB->state(), TableState::Edit); // the number stays for the user to put back
            EXPECT_EQ(count("Kat", c.katField, c.course), 2);
            // Cancel puts the course back before the counts are taken.
            form->miCancelClick();
        }
        EXPECT_EQ(count("Bahnen", "BahnNr", now), 1);
        EXPECT_EQ(count("Bahnen", "BahnNr", before), 0);
        EXPECT_EQ(count("BahnTeil", "BahnNr", now), 1);
        EXPECT_EQ(count("BahnPosten", "BahnNr", now), 1);
        EXPECT_EQ(count("BahnPosten", "BahnNr", before), 0);
        // Each case opens its own window; deleting it before the next case leaves the QPointer
        // null.
        delete form.data();
    }
}

TEST_F(BahnenFormTest, DeletingACourseTakesItsDetailsUnlessACategoryRunsIt)
{
    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
    AddCourseDetails(folder, 1);
    add("Bahnen", {{"BahnNr", 2}, {"Bez", "Kurz"}});
    AddCourseDetails(folder, 2);
    add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"BahnNr1", 2}});
    open();
    ASSERT_TRUE(form->ChildDB->locate("BahnNr", 2));
    // Yes answers the delete question. Course 2 is run by H21, so the delete is refused and its
    // point stays.
    messages.answer(ModalResult::Yes);
    EXPECT_FALSE(guarded([&] { form->miDeleteClick(); }));
    EXPECT_EQ(messages.texts().last(), "Strecke wird noch verwendet");
    EXPECT_EQ(count("BahnPosten", "BahnNr", 2), 1);

    ASSERT_TRUE(form->ChildDB->locate("BahnNr", 1));
    messages.answer(ModalResult::Yes);
    form->miDeleteClick();
    EXPECT_EQ(count("Bahnen", "BahnNr", 1), 0);
    EXPECT_EQ(count("BahnTeil", "BahnNr", 1), 0);
    EXPECT_EQ(count("BahnPosten", "BahnNr", 1), 0);
}

TEST_F(BahnenFormTest, LimitsAndTheLastDisciplineAndPoint)
{
    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
    // AddCourseDetails gives course 1 one discipline and one point, so deleting either of them is
    // refused.
    AddCourseDetails(folder, 1);
    open();
    form->ChildDB->first();
    EXPECT_FALSE(guarded([&] { form->btn_TbDeleteClick(); }));
    EXPECT_EQ(messages.texts().last(), "Es muss mindestens 1 Disziplin definiert werden.");
    EXPECT_FALSE(guarded([&] { form->btn_PostenDeleteClick(); }));
    EXPECT_EQ(messages.texts().last(), "Es muss mindestens 1 Zeitnahmepunkt pro Disziplin definiert werden.");

    // New disciplines get the numbers 2 to 10, and each posted one gets its finish; the eleventh
    // is refused at the limit of 10.
    for (int tb = 2; tb <= 10; ++tb) {
        form->btn_TbNeuClick();
        ASSERT_EQ(form->BahnTeilDB->value("TbNr").toInt(), tb);
        form->BahnTeilDB->post();
    }
    EXPECT_EQ(PointNumbers(folder, 1, 10), QList<int>{99});   // each new discipline has its finish
    EXPECT_FALSE(guarded([&] { form->btn_TbNeuClick(); }));
    EXPECT_EQ(messages.texts().last(), "Es sind max. 10 Disziplinen erlaubt.");
    form->miPostClick();
    EXPECT_EQ(DisciplineNumbers(folder, 1).size(), 10);
}

TEST_F(BahnenFormTest, ClosingAsksWhenACategoryHasNoCourse)
{
    add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"BahnNr1", -1}});
    open();
    // No to the question keeps the window open; Yes lets it close.
    messages.answer(ModalResult::No);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(messages.texts().last().startsWith("Einigen Kategorien ist noch keine Strecke zugeordnet."));
    EXPECT_TRUE(messages.texts().last().endsWith("Weiter?"));
    messages.answer(ModalResult::Yes);
    EXPECT_TRUE(form->close());
}

// Every row of a detail grid is drawn in the colour of its discipline.
TEST_F(BahnenFormTest, DetailRowsTakeTheColourOfTheirDiscipline)
{
    struct Case
    {
        int tbNr;
        QColor color;
    };
    // The colours repeat every 12 disciplines: 12 is drawn like 0 and 13 like 1, and -1 takes the
    // colour of 11.
    for (const Case &c : std::vector<Case>{{0, QColor(0, 0, 255)},
                                           {1, QColor(255, 0, 0)},
                                           {2, QColor(0, 128, 0)},
                                           {7, QColor(0, 255, 0)},
                                           {11, QColor(0, 128, 128)},
                                           {12, QColor(0, 0, 255)},
                                           {13, QColor(255, 0, 0)},
                                           {-1, QColor(0, 128, 128)}})
        EXPECT_EQ(DisciplineTextColor(c.tbNr), c.color) << c.tbNr;

    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
    // Disciplines 1, 2 and 13 give rows in red, green and red again, in both detail grids and in
    // every column.
    for (int tb : {1, 2, 13}) {
        add("BahnTeil", {{"BahnNr", 1}, {"TbNr", tb}, {"Bez", QString("Teil %1").arg(tb)}});
        add("BahnPosten", {{"BahnNr", 1}, {"TbNr", tb}, {"PNr", 99}, {"CodeNr", 99}, {"Bez", "Ziel"}});
    }
    open();
    for (TDWDBGrid *grid : {form->BahnTeilDBGrid, form->CodeNrDBGrid}) {
        TDWTableModel *model = grid->tableModel();
        ASSERT_EQ(model->rowCount(), 3);
        for (int column = 0; column < model->columnCount(); ++column) {
            EXPECT_EQ(model->data(model->index(0, column), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
            EXPECT_EQ(model->data(model->index(1, column), Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 0));
            EXPECT_EQ(model->data(model->index(2, column), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        }
    }
    // The course grid keeps the view's own text colour.
    TDWTableModel *courses = form->ChildDBGrid->tableModel();
    EXPECT_FALSE(courses->data(courses->index(0, 0), Qt::ForegroundRole).isValid());
}

// The fixed cells of the grid with the focus are in the button colour, the others in the inactive one.
TEST_F(BahnenFormTest, FixedCellsShowWhichGridHasTheFocus)
{
    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
    AddCourseDetails(folder, 1);
    open();
    form->show();
    QApplication::setActiveWindow(form);
    // Both headers of a grid must show the same button colour; that colour is the one compared.
    auto fixedColor = [](TDWDBGrid *grid) {
        const QColor top = grid->horizontalHeader()->palette().color(QPalette::Button);
        EXPECT_EQ(top, grid->verticalHeader()->palette().color(QPalette::Button));
        return top;
    };
    const std::vector<TDWDBGrid *> grids = {form->ChildDBGrid, form->BahnTeilDBGrid, form->CodeNrDBGrid};
    // Each grid takes the focus in turn. Only that grid shows FocusedFixedCellColor, and the other
    // two show UnfocusedFixedCellColor.
    for (TDWDBGrid *focused : grids) {
        focused->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(focused->hasFocus());
        for (TDWDBGrid *grid : grids)
            EXPECT_EQ(fixedColor(grid), grid == focused ? FocusedFixedCellColor() : UnfocusedFixedCellColor())
                << grid->objectName().toStdString() << " while " << focused->objectName().toStdString()
                << " has the focus";
    }
    // The two colours must differ, or the checks above would prove nothing.
    EXPECT_NE(FocusedFixedCellColor(), UnfocusedFixedCellColor());
}

// The detail grids keep their columns in "<class>2" and "<class>3" with the
// course grid's width and the discipline pane's height; resetting erases them.
TEST_F(BahnenFormTest, DetailGridLayoutsAndPaneSizesAreKept)
{
    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
    AddCourseDetails(folder, 1);
    const QString two = "TPXBahnBahnenForm2", three = "TPXBahnBahnenForm3";
    // Finds a column by its field name, or gives -1, since the same field can sit at another index
    // in the other grid.
    auto column = [](TDWDBGrid *grid, const char *field) {
        const QList<TDWColumn> &columns = grid->tableModel()->columns();
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].fieldName == QLatin1String(field))
                return c;
        return -1;
    };
    open();
    form->resize(900, 600);
    form->show();
    QCoreApplication::processEvents();
    const int designedBez = form->BahnTeilDBGrid->columnWidth(column(form->BahnTeilDBGrid, "Bez"));
    form->BahnTeilDBGrid->setColumnWidth(column(form->BahnTeilDBGrid, "Bez"), 222);
    form->CodeNrDBGrid->setColumnHidden(column(form->CodeNrDBGrid, "CodeNr"), true);
    form->CodeNrDBGrid->setColumnWidth(column(form->CodeNrDBGrid, "Bez"), 155);
    // The course pane grows by 60 pixels and the discipline pane is set to 120, keeping each
    // splitter's total.
    form->VSplitbar->setSizes({form->VSplitbar->sizes().value(0) + 60, form->VSplitbar->sizes().value(1) - 60});
    form->m_hSplitbar->setSizes({120, form->m_hSplitbar->sizes().value(0) + form->m_hSplitbar->sizes().value(1) - 120});
    const int courseWidth = form->VSplitbar->sizes().value(0);
    const int disciplineHeight = form->m_hSplitbar->sizes().value(0);
    ASSERT_TRUE(form->close());
    {
        // Each column is stored as field, width and a visibility flag, 0 when hidden. The pane
        // sizes sit beside them under the section of the grid they belong to.
        const IniFile ini(AppCfg().IniName);
        EXPECT_EQ(ini.ReadString(two, "Column3", ""), "Bez,222,1");
        EXPECT_EQ(ini.ReadString(three, "Column3", "").section(',', 2), "0");
        EXPECT_EQ(ini.ReadString(three, "Column4", ""), "Bez,155,1");
        EXPECT_EQ(ini.ReadInteger(two, "ChildDBGrid.Width", -1), courseWidth);
        EXPECT_EQ(ini.ReadInteger(three, "TeilbahnPanel.Height", -1), disciplineHeight);
    }

    open();
    form->resize(900, 600);
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->BahnTeilDBGrid->columnWidth(column(form->BahnTeilDBGrid, "Bez")), 222);
    EXPECT_TRUE(form->CodeNrDBGrid->isColumnHidden(column(form->CodeNrDBGrid, "CodeNr")));
    EXPECT_EQ(form->CodeNrDBGrid->columnWidth(column(form->CodeNrDBGrid, "Bez")), 155);
    EXPECT_EQ(form->VSplitbar->sizes().value(0), courseWidth);
    EXPECT_EQ(form->m_hSplitbar->sizes().value(0), disciplineHeight);

    // ResetGridLayout puts back the designed widths, the hidden column and the pane size, and
    // erases the stored entries.
    form->ResetGridLayout();
    const int designedCourseWidth = form->VSplitbar->sizes().value(0);
    EXPECT_NE(designedCourseWidth, courseWidth);
    EXPECT_EQ(form->BahnTeilDBGrid->columnWidth(column(form->BahnTeilDBGrid, "Bez")), designedBez);
    EXPECT_FALSE(form->CodeNrDBGrid->isColumnHidden(column(form->CodeNrDBGrid, "CodeNr")));
    {
        const IniFile ini(AppCfg().IniName);
        EXPECT_EQ(ini.ReadInteger(two, "ChildDBGrid.Width", -1), -1);
        EXPECT_EQ(ini.ReadString(three, "Column1", "gone"), "gone");
    }
    delete form.data();

    // A stored size of 0 or less keeps the designed size.
    {
        // A stored width of 0 and a height of -1 are ignored when the window opens.
        IniFile ini(AppCfg().IniName);
        ini.WriteInteger(two, "ChildDBGrid.Width", 0);
        ini.WriteInteger(three, "TeilbahnPanel.Height", -1);
        ini.UpdateFile();
    }
    open();
    form->resize(900, 600);
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->VSplitbar->sizes().value(0), designedCourseWidth);
}

// "Ansicht / Standard-Layout" closes the window and puts the three grids and
// both panes back as designed.
TEST_F(BahnenFormTest, TheViewMenuPutsTheDesignedLayoutBack)
{
    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
    AddCourseDetails(folder, 1);
    open();
    form->resize(900, 600);
    form->show();
    QCoreApplication::processEvents();
    // Column 1 of the discipline grid, column 2 of the point grid and the course pane are changed,
    // then kept by closing the window.
    const int designedWidth = form->BahnTeilDBGrid->columnWidth(1);
    const int designedCourseWidth = form->VSplitbar->sizes().value(0);
    form->BahnTeilDBGrid->setColumnWidth(1, designedWidth + 77);
    form->CodeNrDBGrid->setColumnHidden(2, true);
    form->VSplitbar->setSizes({designedCourseWidth + 60, form->VSplitbar->sizes().value(1) - 60});
    ASSERT_TRUE(form->close());
    delete form.data();

    open();
    form->resize(900, 600);
    form->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(form->BahnTeilDBGrid->columnWidth(1), designedWidth + 77);
    // The menu is found by its object name; its action is the entry the menu bar shows.
    QAction *view = form->findChild<QMenu *>("miView") ? form->findChild<QMenu *>("miView")->menuAction() : nullptr;
    QAction *reset = form->findChild<QAction *>("miResetColumns");
    ASSERT_TRUE(view && reset);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(reset->isVisible());
    // OK answers the notice that the window closes for the reset. After the trigger the window is
    // gone or hidden, and the stored column entries are erased.
    messages.answer(ModalResult::OK); // "Zum Zurücksetzen ... wird die Maske geschlossen."
    reset->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form && form->isVisible());
    {
        const IniFile ini(AppCfg().IniName);
        for (const char *section : {"TPXBahnBahnenForm2", "TPXBahnBahnenForm3"})
            EXPECT_EQ(ini.ReadString(section, "Column2", "gone"), "gone") << section;
    }
    delete form.data();

    open();
    form->resize(900, 600);
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->BahnTeilDBGrid->columnWidth(1), designedWidth);
    EXPECT_FALSE(form->CodeNrDBGrid->isColumnHidden(2));
    EXPECT_EQ(form->VSplitbar->sizes().value(0), designedCourseWidth);
}

// The course report: each chosen course with its categories over the four
// category columns, each discipline with its length and its points over the
// five point columns, then the count line.
TEST_F(BahnenFormTest, TheCourseReportListsTheChosenCourses)
{
    const struct
    {
        int nr;
        const char *bez;
    } courses[] = {{1, "Lang"}, {2, "Mittel"}, {3, "Kurz"}};
    // Of the three courses, 1 and 3 have disciplines and points. Five categories run course 1, H10
    // runs course 3 and D10 runs course 2, which the choice leaves out.
    for (const auto &c : courses)
        add("Bahnen", {{"BahnNr", c.nr}, {"Bez", c.bez}});
    add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}, {"Bez", "Prolog"}, {"BahnKm", 2.6}, {"BahnHm", 80}});
    add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 2}, {"Bez", "Lauf"}, {"BahnKm", 5.0}, {"BahnHm", 0}});
    add("BahnTeil", {{"BahnNr", 3}, {"TbNr", 1}, {"Bez", "Kurz"}, {"BahnKm", 3.25}, {"BahnHm", 45}});
    // Discipline 1 of course 1 gets points 1 to 5 with codes 31 to 35, and the finish 99.
    for (int p = 1; p <= 6; ++p)
        add("BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", p == 6 ? 99 : p}, {"CodeNr", p == 6 ? 99 : 30 + p},
                           {"Bez", p == 6 ? QString("Ziel") : QString("P%1").arg(p)}});
    for (int tb : {2})
        add("BahnPosten", {{"BahnNr", 1}, {"TbNr", tb}, {"PNr", 99}, {"CodeNr", 99}, {"Bez", "Ziel"}});
    add("BahnPosten", {{"BahnNr", 3}, {"TbNr", 1}, {"PNr", 99}, {"CodeNr", 99}, {"Bez", "Ziel"}});
    int katNr = 0;
    for (const char *kat : {"H21", "D21", "H35", "D35", "H40"})
        add("Kat", {{"KatNr", ++katNr}, {"KatKurz", kat}, {"KatLang", QString(kat) + " lang"}, {"BahnNr1", 1}});
    add("Kat", {{"KatNr", ++katNr}, {"KatKurz", "H10"}, {"KatLang", "H10 lang"}, {"BahnNr1", 3}});
    add("Kat", {{"KatNr", ++katNr}, {"KatKurz", "D10"}, {"KatLang", "D10 lang"}, {"BahnNr1", 2}});

    open();
    int offered = -1;
    // The handler runs when the report opens the course choice. It records how many courses were
    // chosen as the dialog opened, then keeps only 1 and 3.
    WhenDialogOpens<TBereichPXBahnForm>([&offered](TBereichPXBahnForm &choice) {
        offered = choice.fr_Bahn->fld_Ausw->SelectedRows().size();
        // Courses 1 and 3 only.
        choice.fr_Bahn->fld_Ausw->UnselectAll();
        for (int nr : {1, 3}) {
            EXPECT_TRUE(choice.BAhnenDB->locate("BahnNr", nr));
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
            QCoreApplication::sendEvent(choice.fr_Bahn->fld_Ausw, &space);
        }
        choice.btn_OK->click();
    });
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    EXPECT_EQ(offered, 3);   // all courses chosen as the choice opens

    const TRptZeilenListe &rows = form->ChildDBReport->Rows;
    QStringList shown;
    // Each row becomes a mark plus its non-empty cells: L and the kind minus 100 for data rows, K
    // for keep-together, E for empty rows and T for the rest.
    for (int i = 0; i < rows.Count(); ++i) {
        const quint8 kind = rows.Kinds[i];
        QStringList cells;
        for (const QString &cell : rows.Strings[i].split('\t'))
            if (!cell.isEmpty())
                cells << cell;
        const QString mark = IsDataRow(kind) ? QString("L%1").arg(kind - 100)
                             : kind == rkKeepTogether ? QString("K")
                             : kind == rkEmpty        ? QString("E")
                                                      : QString("T");
        shown << (cells.isEmpty() ? mark : mark + " " + cells.join('|'));
    }
    const QString km = " " + MLTranslate("km_Kilometer"), hm = " " + MLTranslate("Hm_Climbmeter");
    // Traced: course 1's five categories fill a row of four and a row of one. Discipline 1's five
    // points fill one row, and the finish starts the next. 3.25 km is shown as 3.3, a climb of 0
    // is left out, and the count line gives 2 chosen of 3.
    const QStringList expected = {
        "E", // the report grid never shows less than one row
        "E",
        "K 5",
        "L1 1|Lang",
        "L2 H21 lang|D21 lang|H35 lang|D35 lang",
        "L2 H40 lang",
        "K 7",
        "L3 1|Prolog|2.6" + km + "  80" + hm,
        "L4 31|P1|32|P2|33|P3|34|P4|35|P5",
        "L4 99|Ziel",
        "K 2",
        "L3 2|Lauf|5.0" + km,
        "L4 99|Ziel",
        "E",
        "K 4",
        "L1 3|Kurz",
        "L2 H10 lang",
        "K 2",
        "L3 1|Kurz|3.3" + km + "  45" + hm,
        "L4 99|Ziel",
        "E",
        "E",
        "T " + MLTranslate("Anzahl Strecken gesamt:") + "  2/3",
        "E",
    };
    EXPECT_EQ(shown, expected) << shown.join("\n").toStdString();
}

} // namespace

