// The three course dialogs offscreen, on a real competition folder: what
// their widgets show as they open and after the user's steps.

#include "startlists/CourseDialogs.h"

#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWEdit.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "shell/BerAuswFrame.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// Each test gets a fresh competition folder in a temporary directory, holding every competition
// table and three courses: 3 "Kurz", 5 "Mittel" and 9 "Lang". It also opens the Bahnen table on
// that folder. The dialogs move this table's cursor, so each test places the cursor before it
// builds a dialog.
class CourseDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTranslationTable();
        folder = m_dir.path();
        Database &d = Database::open(folder, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
        // Points the competition data at the temporary folder before any dialog opens; TearDown
        // clears it again with FreeWKDaten.
        WKDaten().WKFolder = folder;
        for (const auto &[nr, bez] : std::map<int, const char *>{{3, "Kurz"}, {5, "Mittel"}, {9, "Lang"}})
            add("Bahnen", {{"BahnNr", nr}, {"Bez", bez}});
        // The table opens only after the three courses are added, so it sees them; its cursor is
        // where the search and assignment dialogs start.
        bahnen.setDatabaseName(folder);
        bahnen.setTableName("Bahnen");
        bahnen.open();
    }
    void TearDown() override
    {
        // The table closes before the folder's database is released, and the competition data is
        // freed so the next test starts without this folder.
        bahnen.close();
        Database::release(folder);
        FreeWKDaten();
    }
    void add(const QString &table, const std::map<QString, QVariant> &values) { AddRow(folder, table, values); }
    // Chooses the record the table stands on, as the space bar does in the grid.
    static void choose(TDWDBAuswahlGrid *grid)
    {
        // The event carries the text " " as well as Key_Space, as a typed space would.
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(grid, &space);
    }
    // The texts of one column of a selection grid, top to bottom.
    static QStringList columnTexts(TDWDBAuswahlGrid *grid, int column)
    {
        QStringList texts;
        TDWTableModel *model = grid->tableModel();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->data(model->index(row, column), Qt::DisplayRole).toString();
        return texts;
    }

    TempHome home;
    ScriptedMessages messages;
    QTemporaryDir m_dir;
    QString folder;
    Table bahnen;
};

// Opening shows the course the table stands on. OK then moves to the typed number or, when it does
// not exist, to the next higher course.
TEST_F(CourseDialogsTest, SearchMovesToTheCourseOrTheNextHigherOne)
{
    ASSERT_TRUE(bahnen.locate("BahnNr", 5));
    {
        TSuchBahnForm dialog(nullptr, bahnen);
        EXPECT_EQ(dialog.windowTitle(), "Suche Bahn");
        EXPECT_EQ(dialog.fld_BahnNr->maxLength(), 4);
        EXPECT_EQ(dialog.fld_BahnNr->text(), "5");   // the course the table stands on
        EXPECT_TRUE(dialog.btn_OK->isDefault());
    }
    struct Case
    {
        const char *typed;
        int result;
        int course; // where the table stands afterwards
    };
    // Traced from course 5: "7" has no course and lands on 9, the next higher; "" and "0" land on
    // 3, the lowest; "10" has no higher course, and the table ends on 9, the last one. OK ends
    // with 1 in every case.
    for (const Case &c : std::vector<Case>{{"7", 1, 9}, {"5", 1, 5}, {"", 1, 3}, {"0", 1, 3}, {"10", 1, 9}}) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(bahnen.locate("BahnNr", 5));
        TSuchBahnForm dialog(nullptr, bahnen);
        dialog.fld_BahnNr->setText(QString::fromLatin1(c.typed));
        dialog.btn_OKClick();
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(bahnen.value("BahnNr").toInt(), c.course);
    }
    // Abbrechen ends with 2 and leaves the table where it was.
    ASSERT_TRUE(bahnen.locate("BahnNr", 5));
    // Cancel after typing 9 ends with 2, and the cursor stays on 5; no message is shown in the
    // whole test.
    TSuchBahnForm dialog(nullptr, bahnen);
    dialog.fld_BahnNr->setText("9");
    dialog.btn_Cancel->click();
    EXPECT_EQ(dialog.result(), 2);
    EXPECT_EQ(bahnen.value("BahnNr").toInt(), 5);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// The course choice opens with all three courses chosen and counted "3/3". OK with none chosen
// shows a message and keeps the dialog open with result 0.
TEST_F(CourseDialogsTest, CourseChoiceOpensWithAllAndRefusesNone)
{
    TBereichPXBahnForm dialog(nullptr, 1);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.windowTitle(), MLTranslate("Strecken auswaehlen"));
    EXPECT_EQ(dialog.property("HelpContext").toInt(), 10110);
    EXPECT_EQ(dialog.fr_Bahn->fld_Anz->text(), "3/3");
    EXPECT_EQ(dialog.fr_Bahn->fld_Ausw->SelectedRows().size(), 3);
    EXPECT_FALSE(dialog.fr_Bahn->fld_AuswIndex->isEnabled());   // one sort order only
    EXPECT_EQ(columnTexts(dialog.fr_Bahn->fld_Ausw, 0), (QStringList{"3", "5", "9"}));

    dialog.fr_Bahn->fld_Ausw->UnselectAll();
    dialog.btn_OKClick();
    EXPECT_EQ(dialog.result(), 0);   // stays open
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().first(), MLTranslate("Keine Bahn ausgewaehlt"));

    // The cursor of the dialog's own table picks the record the space bar then chooses; the one
    // chosen bookmark leads back to course 9.
    ASSERT_TRUE(dialog.BAhnenDB->locate("BahnNr", 9));
    choose(dialog.fr_Bahn->fld_Ausw);
    dialog.btn_OKClick();
    EXPECT_EQ(dialog.result(), 1);
    const QList<Bookmark> chosen = dialog.fr_Bahn->fld_Ausw->SelectedRows();
    ASSERT_EQ(chosen.size(), 1);
    ASSERT_TRUE(dialog.BAhnenDB->gotoBookmark(chosen.first()));
    EXPECT_EQ(dialog.BAhnenDB->value("BahnNr").toInt(), 9);
}

// Assigning course 5 to three categories, stepping to course 9 for two more:
// the course column shows the names at once and the choice is empty again;
// a category of a deleted course shows "???" until its course is taken away.
TEST_F(CourseDialogsTest, AssignmentShowsTheCourseNamesAtOnce)
{
    const char *kats[] = {"H21", "D21", "H35", "D35", "H40", "D40"};
    for (int i = 0; i < 6; ++i)
        add("Kat", {{"KatNr", i + 1}, {"KatKurz", kats[i]}, {"KatLang", kats[i]}, {"BahnNr1", i == 5 ? 7 : -1}});
    ASSERT_TRUE(bahnen.locate("BahnNr", 5));
    TPXBAhnZuKatForm dialog(nullptr, 1, bahnen);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.property("HelpContext").toInt(), 3070);
    EXPECT_EQ(dialog.fld_BahnNr->text(), "5");
    EXPECT_EQ(dialog.fld_Bez->text(), "Mittel");
    EXPECT_TRUE(dialog.fld_BahnNr->isReadOnly());
    EXPECT_TRUE(dialog.fld_Bez->isReadOnly());
    EXPECT_EQ(dialog.fr_Kat->fld_Ausw->SelectedCount(), 0);
    EXPECT_EQ(dialog.fr_Kat->fld_Anz->text(), "0/6");
    // Column 3 of the category grid holds the course name.
    const int courseColumn = 3;
    EXPECT_EQ(columnTexts(dialog.fr_Kat->fld_Ausw, courseColumn), (QStringList{"", "", "", "", "", "???"}));

    // OK with no category chosen only shows the message.
    dialog.btn_OKClick();
    EXPECT_EQ(messages.texts(), QStringList{MLTranslate("Keine Kategorie ausgewaehlt")});

    auto chooseCategories = [&](const QList<int> &numbers) {
        for (int nr : numbers) {
            ASSERT_TRUE(dialog.KatDB->locate("KatNr", nr));
            choose(dialog.fr_Kat->fld_Ausw);
        }
    };
    // After OK through the button's signal, the three chosen rows show "Mittel" at once and the
    // choice is cleared back to 0/6.
    chooseCategories({1, 2, 3});
    dialog.btn_OK->click();
    EXPECT_EQ(columnTexts(dialog.fr_Kat->fld_Ausw, courseColumn),
              (QStringList{"Mittel", "Mittel", "Mittel", "", "", "???"}));
    EXPECT_EQ(dialog.fr_Kat->fld_Ausw->SelectedCount(), 0);
    EXPECT_EQ(dialog.fr_Kat->fld_Anz->text(), "0/6");

    // The navigator steps the table on to course 9, and the read-only number and name follow.
    dialog.nav_Next->click();
    EXPECT_EQ(dialog.fld_BahnNr->text(), "9");
    EXPECT_EQ(dialog.fld_Bez->text(), "Lang");
    chooseCategories({4, 5});
    dialog.btn_OK->click();
    EXPECT_EQ(columnTexts(dialog.fr_Kat->fld_Ausw, courseColumn),
              (QStringList{"Mittel", "Mittel", "Mittel", "Lang", "Lang", "???"}));

    dialog.nav_Prior->click();
    dialog.nav_Prior->click();
    EXPECT_EQ(dialog.fld_BahnNr->text(), "3");
    chooseCategories({6});
    dialog.btn_Cancel->click();   // "Aufheben": no course
    EXPECT_EQ(columnTexts(dialog.fr_Kat->fld_Ausw, courseColumn),
              (QStringList{"Mittel", "Mittel", "Mittel", "Lang", "Lang", ""}));
    EXPECT_TRUE(dialog.isVisible());   // stays open for the next course

    // A separate table reads what was stored: BahnNr1 of the six categories in the table's order.
    Table kat(folder, "Kat");
    kat.open();
    QList<int> stored;
    for (kat.first(); !kat.eof(); kat.next())
        stored << kat.value("BahnNr1").toInt();
    EXPECT_EQ(stored, (QList<int>{5, 5, 5, 9, 9, -1}));

    // Close ends the dialog with 2.
    dialog.btn_Close->click();
    EXPECT_EQ(dialog.result(), 2);
}

} // namespace
