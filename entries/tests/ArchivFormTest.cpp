// The archive window, the archive-category map dialog and the club-from-the-
// archive dialog, offscreen on a real competition and archive.
#include "entries/ArchivDialogs.h"
#include "entries/ArchivRules.h"
#include "entries/OLArchivSuchenForm.h"

#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "entries/tests/CompetitionFolder.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>

// Makes the form's protected widgets, tables and menu items public to the tests through using
// declarations; TChildFormAllg::Create builds it.
class TTestArchivForm : public TOLArchivSuchenForm
{
    Q_OBJECT
public:
    using TOLArchivSuchenForm::TOLArchivSuchenForm;
    using TOLArchivSuchenForm::ChildDB;
    using TOLArchivSuchenForm::ChildDBGrid;
    using TOLArchivSuchenForm::fld_indexname;
    using TOLArchivSuchenForm::fld_QuickSearch;
    using TOLArchivSuchenForm::fld_QuickSearchVorname;
    using TOLArchivSuchenForm::miShowItems;
    using TOLArchivSuchenForm::pnl_QuickSearch;
};

namespace {

class ArchivFormTest : public ::testing::Test
{
protected:
    // The global competition data, its settings and the application settings are freed first, so
    // nothing carries over from the previous test. Competition 5 is then created and opened.
    // Archive club 13 ("wien", "olc") differs from competition club 1 only in letter case, which
    // the club dialog test relies on, and archive club 12 refers to archive address 4.
    void SetUp() override
    {
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
        EnsureTranslationTable();
        InstallDefaultLayouts();
        WKCfg().WKNr = 5;
        ASSERT_EQ(WKDaten().CreateWK(WKCfg()), 0);
        ASSERT_EQ(WKDaten().OpenWK(), 0);
        wk = WKDaten().WKFolder;
        ar = WKDaten().ArchiveFolder;
        AddRow(wk, "Kat", {{"KatNr", 1}, {"KatKurz", "H21"}});
        AddRow(wk, "Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"Maennlich", false}});
        AddRow(wk, "Club", {{"ClubNr", 1}, {"Ort", "Wien"}, {"Abk", "OLC"}});
        AddRow(ar, "ArKat", {{"KatNr", 31}, {"KatKurz", "HE"}});
        AddRow(ar, "ArKat", {{"KatNr", 32}, {"KatKurz", "DE"}});
        AddRow(ar, "ArAdress", {{"IdNr", 4}, {"Name", "Obfrau"}, {"Ort", "Linz"}});
        AddRow(ar, "ArClub", {{"ClubNr", 12}, {"Ort", "Linz"}, {"Abk", "SU"}, {"AdressIdNr", 4}});
        AddRow(ar, "ArClub", {{"ClubNr", 13}, {"Ort", "wien"}, {"Abk", "olc"}});
    }
    void TearDown() override
    {
        // The form is closed before it is deleted, and deferred deletions are delivered, so any
        // deleteLater it caused runs before the globals are freed.
        if (form)
            form->close();
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
    }
    void addRunners()
    {
        // Four archive runners of club 12 and archive category 31, with IdNr 1 to 4. Two share the
        // name Müller, so the first-name search has two to choose from; cards 12, 500123 and
        // 700001 let a card search land between them.
        const std::vector<std::tuple<int, const char *, const char *, int>> runners = {
            {1, "Berger", "Max", 500123}, {2, "Moser", "Anna", 700001}, {3, "Müller", "Eva", -1},
            {4, "Müller", "Zoe", 12}};
        for (const auto &[id, name, vorname, card] : runners)
            AddRow(ar, "ArTeiln", {{"IdNr", id}, {"DBIdNr", QString("A-%1").arg(id)}, {"Name", QString::fromUtf8(name)},
                                {"Vorname", vorname}, {"SIKartenNr", card}, {"ClubNr", 12}, {"KatNr", 31}});
    }
    TTestArchivForm *open()
    {
        // form is a QPointer, so it becomes null if the form deletes itself; TearDown checks it
        // before closing.
        form = TChildFormAllg::Create<TTestArchivForm>(nullptr, nullptr);
        return form;
    }
    static void key(QWidget *to, int k, const QString &text = {})
    {
        // Only a key press is sent, straight to the widget, whatever has the focus.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(to, &press);
    }
    // Switches the sort order as the index combo does, which also changes how the quick search
    // works.
    void order(const QString &indexName) { form->fld_indexname->SelectIndex(indexName); }
    // The name and first name of the archive row the form's table stands on.
    QString current() const { return form->ChildDB->fieldByName("Name").asString() + " " +
                                     form->ChildDB->fieldByName("Vorname").asString(); }

    TempHome home;
    ScriptedMessages messages;
    QString wk, ar;
    QPointer<TTestArchivForm> form;
};

TEST_F(ArchivFormTest, EmptyArchiveRefusesTheWindow)
{
    // With no archive runners, Open shows a message and returns null instead of a window.
    EXPECT_EQ(TOLArchivSuchenForm::Open(nullptr, nullptr), nullptr);
    EXPECT_EQ(messages.texts(), QStringList{"Das Archiv ist leer."});
}

TEST_F(ArchivFormTest, QuickSearchFollowsTheSortOrder)
{
    addRunners();
    open();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->StatusText(1), "<Enter>, <Doppelklick>: Läufer in den Wettkampf eintragen");

    order("KatNr");
    EXPECT_FALSE(form->pnl_QuickSearch->isVisibleTo(form)) << "no quick search by category";

    order("Name");
    ASSERT_TRUE(form->pnl_QuickSearch->isVisibleTo(form));
    EXPECT_TRUE(form->fld_QuickSearchVorname->isVisibleTo(form));
    // "mü" finds a Müller although it is typed in lower case.
    form->fld_QuickSearch->setText("mü");
    EXPECT_EQ(current(), "Müller Eva");
    // Entering the first-name field completes the name from the runner found.
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(form->fld_QuickSearchVorname, &focus);
    EXPECT_EQ(form->fld_QuickSearch->text(), "Müller");
    form->fld_QuickSearchVorname->setText("z");
    EXPECT_EQ(current(), "Müller Zoe");

    // A new order empties the first name; by card letters are ignored.
    order("SIKartenNr");
    EXPECT_TRUE(form->fld_QuickSearchVorname->text().isEmpty());
    EXPECT_FALSE(form->fld_QuickSearchVorname->isVisibleTo(form));
    // No runner has card 600000, so the next card above it, 700001 of Anna Moser, is found. The
    // letter "x" does not read as a number and leaves the table where it stood.
    form->fld_QuickSearch->setText("600000");
    EXPECT_EQ(current(), "Moser Anna");
    form->fld_QuickSearch->setText("x");
    EXPECT_EQ(current(), "Moser Anna");

    order("DBIdNr");
    // Runner 1's database id is "A-1", so the text search by id lands on Berger Max.
    form->fld_QuickSearch->setText("A-1");
    EXPECT_EQ(current(), "Berger Max");

}

TEST_F(ArchivFormTest, EnterDoubleClickAndMenuHandTheRunnerToTheOwner)
{
    addRunners();
    open();
    QSignalSpy taken(form.data(), &TOLArchivSuchenForm::runnerTaken);
    order("Name");
    form->fld_QuickSearch->setText("Mos");
    // Return in the quick search takes the runner found (Moser, IdNr 2). Enter in the grid, a
    // double-click in it and the "miInsertMld" action each take it again, so the count rises to
    // four.
    key(form->fld_QuickSearch, Qt::Key_Return);
    ASSERT_EQ(taken.count(), 1);
    EXPECT_EQ(form->Runner().fieldByName("IdNr").asInteger(), 2);

    key(form->ChildDBGrid, Qt::Key_Enter);
    EXPECT_EQ(taken.count(), 2);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(form->ChildDBGrid->viewport(), &dbl);
    EXPECT_EQ(taken.count(), 3);
    form->findChild<QAction *>("miInsertMld")->trigger();
    EXPECT_EQ(taken.count(), 4);

    // Keys that move in the list send the focus from the search to the grid.
    form->show();
    form->fld_QuickSearch->setFocus();
    key(form->fld_QuickSearch, Qt::Key_Down);
    EXPECT_EQ(form->focusWidget(), form->ChildDBGrid);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(ArchivFormTest, ClosingTellsTheOwnerAndKeepsTheViewOptions)
{
    addRunners();
    open();
    QSignalSpy closed(form.data(), &TOLArchivSuchenForm::archiveClosed);
    QSignalSpy reset(form.data(), &TOLArchivSuchenForm::layoutReset);
    // The database-id column starts hidden; the first view-menu item shows it, and closing stores
    // that choice as ShowDBId in the form's ini section.
    EXPECT_FALSE(form->ViewOptions().shows("DBIdNr"));
    EXPECT_TRUE(form->ChildDBGrid->isColumnHidden(form->ChildDBGrid->FindColumn("DBIdNr")));
    form->miShowItems[0]->trigger();   // "Datenbank Id"
    EXPECT_FALSE(form->ChildDBGrid->isColumnHidden(form->ChildDBGrid->FindColumn("DBIdNr")));
    form->SetArchivStateText(ArchivStateOverwrite());
    // The status text shows the overwrite state as "Überschr.".
    EXPECT_EQ(form->ArchivStateText(), "Überschr.");
    const QString section = form->SectionName();
    form->close();
    EXPECT_EQ(closed.count(), 1);
    // Closing emits archiveClosed only, not layoutReset.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(IniFile(AppCfg().IniName).ReadBool(section, "ShowDBId", false));

    open();
    EXPECT_TRUE(form->ViewOptions().shows("DBIdNr"));
    EXPECT_FALSE(form->ChildDBGrid->isColumnHidden(form->ChildDBGrid->FindColumn("DBIdNr")));
    QSignalSpy reset2(form.data(), &TOLArchivSuchenForm::layoutReset);
    // The scripted answer OK confirms the reset, which then emits layoutReset and stores ShowDBId
    // as false again.
    messages.answer(ModalResult::OK);   // back to the standard layout closes the window
    form->miResetColumnsClick();
    EXPECT_EQ(reset2.count(), 1);
    EXPECT_FALSE(IniFile(AppCfg().IniName).ReadBool(section, "ShowDBId", false));
}

TEST_F(ArchivFormTest, NewRunnerTypedIntoTheArchiveGetsTheNextNumber)
{
    addRunners();
    open();
    form->miInsertClick();
    form->ChildDB->setValue("Name", "Neu");
    form->miPostClick();
    form->miCancelClick();   // the next new row
    Table runners(ar, "ArTeiln");
    runners.open();
    ASSERT_TRUE(runners.locate("Name", "Neu"));
    // After the four runners with IdNr 1 to 4, the posted row receives 5.
    EXPECT_EQ(runners.value("IdNr").toInt(), 5);
}

TEST_F(ArchivFormTest, OpensBesideItsOwnerNotOverIt)
{
    addRunners();
    QWidget owner;
    owner.setGeometry(100, 80, 600, 400);
    // Stores a window rectangle under the form's class name, opens the form over the owner at
    // (100, 80), size 600 by 400, and returns where the form was placed.
    const auto openAt = [&](const QRect &stored) {
        IniFile ini(AppCfg().IniName);
        ini.WriteRect("TTestArchivForm", "Work", stored);
        ini.UpdateFile();
        form = TChildFormAllg::Create<TTestArchivForm>(&owner, nullptr);
        const QPoint at = form->pos();
        form->close();
        delete form.data();
        return at;
    };
    // A stored place on the owner's top-left corner moves 60 right and 30 down; one at the owner's
    // left edge but lower moves right only; one at (300, 200) is kept.
    EXPECT_EQ(openAt(QRect(100, 80, 500, 300)), QPoint(160, 110));
    EXPECT_EQ(openAt(QRect(100, 200, 500, 300)), QPoint(160, 200));
    EXPECT_EQ(openAt(QRect(300, 200, 500, 300)), QPoint(300, 200));
}

// ---------------------------------------------------------------- the map dialog

TEST_F(ArchivFormTest, MapDialogStoresResolvedNamesOnlyOnOK)
{
    Table arKat(ar, "ArKat"), kat(wk, "Kat"), map;
    arKat.open();
    kat.open();
    map.setMemoryTable(ArchiveCatMapDef());
    map.open();
    // The map is a memory table of ArchiveCatMapDef, filled from the archive and competition
    // categories and the competition settings file.
    PrepareArchiveCatMap(map, arKat, kat, WKCfg().FileName);

    // Edits the dialog's own map row of one archive category, as typing in the grid would.
    const auto type = [](TPXMldAltKatForm &dialog, int arKatNr, const QString &kurz) {
        Table &m = dialog.MapDB();
        ASSERT_TRUE(m.locate("ArKatNr", arKatNr));
        m.edit();
        m.setValue("KatKurz", kurz);
        m.post();
    };
    {
        TPXMldAltKatForm dialog(nullptr, map);
        // The pick list offers the competition's short names in order (D21 before H21); the
        // archive column cannot be edited.
        EXPECT_EQ(dialog.AssignGrid->tableModel()->columns()[1].pickList, (QStringList{"D21", "H21"}));
        EXPECT_TRUE(dialog.AssignGrid->tableModel()->isReadOnly(0));
        type(dialog, 31, "h21");
        dialog.btn_Abbrechen->click();
    }
    // MappedKatNr gives -1 for an archive category with no competition category.
    EXPECT_EQ(MappedKatNr(map, 31), -1) << "Abbrechen changes nothing";
    EXPECT_FALSE(IniFile(WKCfg().FileName).SectionExists("AltClasses"));
    {
        TPXMldAltKatForm dialog(nullptr, map);
        type(dialog, 31, "h21");
        // "h21" resolves to H21, category 1, and is stored in AltClasses under key 31; "XY" names
        // no category, so its row is emptied and no key 32 is written.
        type(dialog, 32, "XY");
        dialog.btn_OK->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(MappedKatNr(map, 31), 1);
    ASSERT_TRUE(map.locate("ArKatNr", 31));
    EXPECT_EQ(map.value("KatKurz").toString(), "H21");
    ASSERT_TRUE(map.locate("ArKatNr", 32));
    EXPECT_EQ(map.value("KatKurz").toString(), "");
    EXPECT_EQ(IniFile(WKCfg().FileName).ReadInteger("AltClasses", "31", -1), 1);
    EXPECT_FALSE(IniFile(WKCfg().FileName).ValueExists("AltClasses", "32"));
}

// ---------------------------------------------------------------- the club dialog

TEST_F(ArchivFormTest, ClubDialogCopiesNewClubsAndFindsKnownOnes)
{
    Table club(wk, "Club"), adress(wk, "Adress"), arClub(ar, "ArClub"), arAdress(ar, "ArAdress");
    for (Table *t : {&club, &adress, &arClub, &arAdress})
        t->open();

    struct Case
    {
        const char *name;
        QString choice;   // the text chosen in the list; empty: none
        int clubNr;
        QStringList shown;
    };
    // The cases run in order on the same tables: the third copies archive club 12 as club 2
    // together with its address, and the fourth finds that club and copies nothing.
    const std::vector<Case> cases = {
        {"NothingChosen", "", -1, {"unvollstaendige Eingabe: Verein"}},
        {"KnownByPlaceAndShortName", "wien olc", 1, {}},
        {"NewWithItsAddress", "Linz SU", 2, {}},
        {"SameAgainNotCopiedTwice", "Linz SU", 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        TOLMldDirClubArchivForm dialog(nullptr, club, adress, arClub, arAdress);
        ASSERT_TRUE(dialog.TablesOpen());
        // The list holds one empty entry plus one entry per archive club.
        EXPECT_EQ(dialog.fld_Club->count(), 3) << "an empty entry and the two archive clubs";
        dialog.fld_Club->setCurrentIndex(c.choice.isEmpty() ? 0 : dialog.fld_Club->findText(c.choice));
        dialog.btn_OK->click();
        EXPECT_EQ(dialog.ClubNr(), c.clubNr);
        // When the choice is refused, the dialog is not accepted and its result stays 0.
        EXPECT_EQ(dialog.result(), c.clubNr > 0 ? QDialog::Accepted : 0);
        EXPECT_EQ(messages.texts(), c.shown);
    }
    // Both tables are read again before the rows the dialogs wrote are counted.
    club.refresh();
    adress.refresh();
    EXPECT_EQ(club.recordCount(), 3); // with the vacant club 0 of every competition
    ASSERT_TRUE(club.locate("ClubNr", 2));
    ASSERT_TRUE(adress.locate("IdNr", club.value("AdressIdNr")));
    EXPECT_EQ(adress.value("Name").toString(), "Obfrau");
    // The address of archive club 12 was copied once, although the club was chosen twice.
    EXPECT_EQ(adress.recordCount(), 1);
}

} // namespace

#include "ArchivFormTest.moc"
