// The participant entry window offscreen on a real competition database:
// opening, the values of a new row, the fee, the checks on posting, the
// insert filter, deleting, the step to the next participant without card,
// the layout presets and the report variants.
#include "entries/BerTeilnForms.h"
#include "entries/ClubDialogs.h"
#include "entries/PXMldTeilnehmerForm.h"

#include "controls/DWDBEdit.h"
#include "controls/DWDBGrid.h"
#include "controls/DWFieldEX.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "core/tests/IofDtd.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptGrids.h"
#include "shell/BerAuswFrame.h"
#include "entries/tests/CompetitionFolder.h"
#include "testing/ModalDialogs.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QTest>
#include <QDate>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

// Runs the participant entry form offscreen against a competition folder on disk and checks what
// its menu handlers, grid and report commands do. The subclass only lifts protected members of
// TPXMldTeilnehmerForm into public view so the tests can reach its table, report dialogs and fee
// button. The fixture seeds categories, clubs, an address and three participants, opens the form
// through TChildFormAllg::Create, and deletes whatever is still alive in TearDown. Each test then
// calls handlers such as miInsertClick and miPostClick directly and reads the results from three
// places: the form's table, the rows stored on disk, and the messages captured by
// ScriptedMessages.
class TTestTeilnForm : public TPXMldTeilnehmerForm
{
    Q_OBJECT
public:
    using TPXMldTeilnehmerForm::TPXMldTeilnehmerForm;
    using TPXMldTeilnehmerForm::m_bereichMeldungTzForm;
    using TPXMldTeilnehmerForm::m_bereichPXTeilnForm;
    using TPXMldTeilnehmerForm::ChildDB;
    using TPXMldTeilnehmerForm::ChildDBReport;
    using TPXMldTeilnehmerForm::ReportMemDB;
    using TPXMldTeilnehmerForm::EnsureReportDialogs;
    using TPXMldTeilnehmerForm::WriteInterfaceFile;
    using TPXMldTeilnehmerForm::fld_Startgeld2;
};

namespace {

// Each test gets its own temporary home, scripted message replies and fresh competition folder.
// The form is held in a QPointer, so it reads as null once the window has been destroyed by its
// own close.
class MldTeilnFormTest : public ::testing::Test
{
protected:
    // The competition name is set before any form is opened, so every window opened by a test
    // starts with it in place.
    void SetUp() override
    {
        WKCfg().Name = "Testlauf";
    }
    // The seeded values are what the expectations below are computed from. Category 1 has fees
    // 12.5 and 20.0 and category 2 has 10.0. The highest StartNr is 12, the highest participant
    // IdNr is 3, and address 7 belongs to participant 1, the only one with MietSIKarte set.
    void fill()
    {
        competition.add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"Startgeld", 12.5},
                    {"Startgeld2", 20.0}});
        competition.add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"Startgeld", 10.0},
                    {"Maennlich", false}});
        competition.add("Club", {{"ClubNr", 1}, {"Ort", "Bonn"}, {"Abk", "OLG"}});
        competition.add("Club", {{"ClubNr", 2}, {"Ort", "Köln"}, {"Abk", "Lauf & Co"}});
        competition.add("Adress", {{"IdNr", 7}, {"Name", "Eigene"}, {"Ort", "Bonn"}});
        competition.add("Teiln", {{"IdNr", 1}, {"Name", "Abel"}, {"Vorname", "Eva"}, {"KatNr", 2}, {"ClubNr", 1},
                      {"StartNr", 10}, {"SIKartenNr1", 111}, {"Maennlich", false}, {"IstStartGeld", 10.0},
                      {"MietSIKarte", true}, {"AdressIdNr", 7}});
        // Brandt's SIKartenNr1 of -1 makes him the participant that the step to the next
        // participant without card lands on.
        competition.add("Teiln", {{"IdNr", 2}, {"Name", "Brandt"}, {"Vorname", "Bob"}, {"KatNr", 1}, {"ClubNr", 2},
                      {"StartNr", 11}, {"SIKartenNr1", -1}, {"Maennlich", true}, {"IstStartGeld", 12.5}});
        // ClubNr -10 matches no Club row, so Christ belongs to no club group in the reports but is
        // still counted in their totals.
        competition.add("Teiln", {{"IdNr", 3}, {"Name", "Christ"}, {"Vorname", "Carl"}, {"KatNr", 1}, {"ClubNr", -10},
                      {"StartNr", 12}, {"SIKartenNr1", 333}, {"Maennlich", true}, {"IstStartGeld", 12.5}});
    }
    // Deleting through the QPointer is a no-op when the form has already gone. Flushing the
    // deferred deletions makes anything queued with deleteLater go before the fixture members, and
    // with them the folder and home, are destroyed.
    void TearDown() override
    {
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The pointer is kept in form so that TearDown and the tests share one handle to the window.
    TTestTeilnForm *open()
    {
        form = TChildFormAllg::Create<TTestTeilnForm>(nullptr, nullptr);
        return form;
    }
    // Reads the row from the table file through the folder path rather than through the form's
    // table, so it shows what was really posted. It yields an invalid QVariant when no row has
    // that IdNr.
    QVariant stored(int id, const QString &field) { return RowValue(folder, "Teiln", "IdNr", id, field); }
    // Accepts the next modal dialog of this class once its event loop runs.
    template <class D>
    void acceptNext(D *dialog, std::function<void(D &)> choose)
    {
        // Using the dialog as the timer's context means the callback runs only once an event loop
        // is spinning, which is the dialog's own exec. If the dialog is destroyed first, the
        // callback never runs.
        QTimer::singleShot(0, dialog, [dialog, choose] {
            choose(*dialog);
            // The choice is made before OK is clicked, so the dialog is accepted with that choice
            // in place.
            dialog->btn_OK->click();
        });
    }

    TempHome home;
    ScriptedMessages messages;
    CompetitionFolder competition;
    // Members are initialised in declaration order, so competition must stay declared above folder
    // for path() to be valid here.
    const QString folder = competition.path();
    // Declared last, so it is destroyed first, after TearDown has already dealt with the window.
    QPointer<TTestTeilnForm> form;
};

// With a category but no club, opening reports the missing club. With a club but no category, it
// reports the missing categories.
TEST_F(MldTeilnFormTest, RefusedWithoutCategoriesOrClubs)
{
    competition.add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}});
    open();
    ASSERT_GE(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().first(), "Kein Verein eingegeben");
    // The window is deleted here by hand, and the messages are cleared, so that first() below
    // reads the message from the second opening.
    delete form.data();
    messages.shown.clear();

    // A separate handle on the Kat table removes the only category row directly in the folder.
    Table kat(folder, "Kat");
    kat.open();
    kat.first();
    kat.deleteRecord();
    competition.add("Club", {{"ClubNr", 1}, {"Ort", "Bonn"}});
    open();
    ASSERT_GE(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().first(), "Keine Kategorien definiert");
}

// The new row copies KatNr 1, ClubNr 2 and Maennlich true from Brandt, the current row. StartNr
// becomes 13, one above the highest stored 12. The fee 12.5 is Startgeld of category 1.
TEST_F(MldTeilnFormTest, NewRowTakesTheRowBeforeAndTheFeeFollowsTheCategory)
{
    fill();
    AppCfg().ShowStno = true;
    open();
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 2));
    form->miInsertClick();
    Table &t = *form->ChildDB;
    ASSERT_EQ(t.state(), TableState::Insert);
    EXPECT_EQ(t.fieldByName("KatNr").asInteger(), 1);
    EXPECT_EQ(t.fieldByName("ClubNr").asInteger(), 2);
    EXPECT_TRUE(t.fieldByName("Maennlich").asBoolean());
    EXPECT_EQ(t.fieldByName("StartNr").asInteger(), 13);
    EXPECT_DOUBLE_EQ(t.fieldByName("IstStartGeld").asFloat(), 12.5);

    // Changing the category re-derives the fee: category 2 gives 10.0, and after going back to
    // category 1 the second fee button gives its Startgeld2 of 20.0.
    t.setValue("KatNr", 2);
    EXPECT_DOUBLE_EQ(t.fieldByName("IstStartGeld").asFloat(), 10.0);
    t.setValue("KatNr", 1);
    form->fld_Startgeld2->click();
    EXPECT_DOUBLE_EQ(t.fieldByName("IstStartGeld").asFloat(), 20.0);

    t.setValue("Name", "Dorn");
    // Posting stores the row as IdNr 4. The window then opens the next new row at once, and its
    // StartNr of 14 counts the row just stored.
    form->miPostClick();
    EXPECT_EQ(stored(4, "Name").toString(), "Dorn"); // the next free IdNr
    EXPECT_DOUBLE_EQ(stored(4, "IstStartGeld").toDouble(), 20.0);
    // Entry goes on: the next new row is open and takes over the stored one.
    ASSERT_EQ(t.state(), TableState::Insert);
    EXPECT_EQ(t.fieldByName("StartNr").asInteger(), 14);
    // Cancelling drops the follow-up new row, so the form is not left in insert state.
    form->miCancelClick();
}

// The entry window stores a year of birth as every other way in does: a
// typed full year keeps its last two digits, and it shows them as two digits.
TEST_F(MldTeilnFormTest, TheYearOfBirthKeepsItsLastTwoDigits)
{
    fill();
    open();
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 2));
    // The field's extension must accept at least four characters, or a full year could not be
    // typed.
    Field &jgg = form->ChildDB->fieldByName("Jgg");
    TDWFieldEX *ex = TDWFieldEX::of(jgg);
    ASSERT_NE(ex, nullptr);
    EXPECT_GE(ex->ValidLength, 4);
    struct Case
    {
        const char *typed;
        int stored;
        const char *shown;
    } cases[] = {{"1988", 88, "88"}, {"2009", 9, "09"}, {"85", 85, "85"}, {"", -1, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case puts the row back into edit first, because posting returns it to browsing.
        form->ChildDB->edit();
        ex->SetText(jgg, c.typed);
        form->miPostClick();
        EXPECT_EQ(stored(2, "Jgg").toInt(), c.stored);
        EXPECT_EQ(ex->GetText(jgg.value(), true), c.shown);
    }
}

// A post that fails a check throws SilentAbort and leaves the new row in insert state, so the user
// can complete it.
TEST_F(MldTeilnFormTest, RefusedRowStaysOpenAndDuplicateCardIsAsked)
{
    fill();
    AppCfg().ShowSICardno = true;
    open();
    form->miInsertClick();
    Table &t = *form->ChildDB;
    EXPECT_THROW(form->miPostClick(), SilentAbort); // no name
    EXPECT_EQ(messages.texts(), QStringList{"unvollstaendige Eingabe: Nachname"});
    EXPECT_EQ(t.state(), TableState::Insert);

    messages.shown.clear();
    t.setValue("Name", "Ernst");
    // Card 333 already belongs to Christ, so posting asks about the duplicate card.
    t.setValue("SIKartenNr1", 333);
    // The scripted reply answers the next question shown. With No the post is refused, and with
    // Yes the duplicate is stored as IdNr 4.
    messages.answer(ModalResult::No);
    EXPECT_THROW(form->miPostClick(), SilentAbort);
    EXPECT_EQ(messages.captions().last(), "Doppelte Chipnummer: 333");
    EXPECT_EQ(t.state(), TableState::Insert);
    messages.answer(ModalResult::Yes);
    form->miPostClick();
    EXPECT_EQ(stored(4, "SIKartenNr1").toInt(), 333);
    form->miCancelClick();
}

// Category 10 is for men from age 10 up. Born 12 years ago matches it, while born 9 years ago
// matches no category and yields -1.
TEST_F(MldTeilnFormTest, NoAgeCategoryLeavesTheCategoryToTheUser)
{
    fill();
    competition.add("Kat", {{"KatNr", 10}, {"KatKurz", "H10"}, {"KatLang", "Herren 10"}, {"Maennlich", true}, {"AlterVon", 10}});
    open();
    const int year = QDate::currentDate().year();
    EXPECT_EQ(form->FindKatByAge(year - 12, true), 10);
    const int none = form->FindKatByAge(year - 9, true);
    EXPECT_EQ(none, -1);
    form->miInsertClick();
    form->ChildDB->setValue("Name", "Klein");
    form->ChildDB->setValue("Jgg", year - 9);
    // Passing the -1 on as KatNr leaves the row with no category, so posting stops and names the
    // category as the missing input.
    form->ChildDB->setValue("KatNr", none);
    EXPECT_THROW(form->miPostClick(), SilentAbort); // the window asks for the category
    EXPECT_EQ(messages.texts(), QStringList{"unvollstaendige Eingabe: Kategorie"});
    form->miCancelClick();
}

// With own addresses on, the AdressIdNr cell shows the address's name and place instead of its
// number.
TEST_F(MldTeilnFormTest, OwnAddressShowsAsText)
{
    fill();
    AppCfg().IndAddress = true;
    open();
    TDWDBGrid *grid = form->findChild<TDWDBGrid *>("ChildDBGrid");
    ASSERT_TRUE(grid);
    const int column = grid->FindColumn("AdressIdNr");
    ASSERT_GE(column, 0);
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 1));
    // recNo is 1-based, while model rows start at 0.
    const QString text = grid->tableModel()->index(form->ChildDB->recNo() - 1, column).data().toString();
    EXPECT_TRUE(text.startsWith("Eigene")) << text.toStdString();
    EXPECT_TRUE(text.contains("Bonn")) << text.toStdString();
}

// Typed into the club column, a club's abbreviation finds it; Tab goes on to
// the next column also out of the open list. The lists show 16 clubs and 10
// categories at once.
TEST_F(MldTeilnFormTest, TheClubColumnFindsAClubByItsAbbreviation)
{
    fill();
    competition.add("Club", {{"ClubNr", 3}, {"Ort", "Aachen"}, {"Abk", "SV"}});
    competition.add("Club", {{"ClubNr", 4}, {"Ort", "Wien"}, {"Abk", "SV"}});
    open();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
    TDWDBGrid *grid = form->findChild<TDWDBGrid *>("ChildDBGrid");
    ASSERT_TRUE(grid);
    const int clubColumn = grid->FindColumn("ClubNr");
    // The expected list heights are 16 rows for the club column and 10 for the category column.
    EXPECT_EQ(grid->tableModel()->columns()[clubColumn].dropDownRows, 16);
    EXPECT_EQ(grid->tableModel()->columns()[grid->FindColumn("KatNr")].dropDownRows, 10);
    // The first key goes to the grid and opens the cell editor, which takes focus. The remaining
    // keys and the Tab are therefore sent to whichever widget then has focus.
    const auto typeInto = [&](const char *typed) {
        ASSERT_TRUE(form->ChildDB->locate("IdNr", 2));
        grid->setFocus();
        grid->setCurrentIndex(grid->tableModel()->index(form->ChildDB->recNo() - 1, clubColumn));
        QTest::keyClicks(grid, QString::fromLatin1(typed).left(1));
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(typed).mid(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    };
    const struct
    {
        const char *typed;
        int clubNr;
    } found[] = {{"olg", 1}, {"Lauf", 2}, {"ol", 1}};
    for (const auto &c : found) {
        SCOPED_TRACE(c.typed);
        typeInto(c.typed);
        EXPECT_EQ(form->ChildDB->fieldByName("ClubNr").asInteger(), c.clubNr);
        EXPECT_NE(grid->currentIndex().column(), clubColumn);
        // Cancel discards the changed club before the next case types into the same row.
        form->miCancelClick();
    }
    // Two clubs share "SV": the list opens at the first of them, and Tab takes it.
    typeInto("sv");
    QCompleter *completer = grid->cellEditor() ? grid->cellEditor()->findChild<QCompleter *>() : nullptr;
    ASSERT_TRUE(completer);
    ASSERT_TRUE(completer->popup()->isVisible());
    EXPECT_EQ(completer->maxVisibleItems(), 16);
    // Aachen SV and Wien SV share the abbreviation; the open list is expected to stand on the
    // Aachen one, ClubNr 3.
    EXPECT_EQ(completer->popup()->currentIndex().data().toString(), "Aachen SV");
    QTest::keyClick(completer->popup(), Qt::Key_Tab);
    EXPECT_FALSE(completer->popup()->isVisible());
    EXPECT_EQ(form->ChildDB->fieldByName("ClubNr").asInteger(), 3);
    EXPECT_NE(grid->currentIndex().column(), clubColumn);
    form->miCancelClick();
    // The whole typing sequence must run without showing any message.
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

// With own addresses shown, the "…" of the address cell edits the
// participant's address; a double click does the same.
TEST_F(MldTeilnFormTest, TheAddressButtonEditsTheOwnAddress)
{
    fill();
    AppCfg().IndAddress = true;
    open();
    form->show();
    TDWDBGrid *grid = form->findChild<TDWDBGrid *>("ChildDBGrid");
    ASSERT_TRUE(grid);
    const int column = grid->FindColumn("AdressIdNr");
    ASSERT_FALSE(grid->isColumnHidden(column));
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 2));
    // The cell rectangle is taken on Abel's row, and Brandt is made current again afterwards. This
    // shows that clicking the button switches to the row it sits in.
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 1));
    const QRect cell = grid->visualRect(grid->tableModel()->index(form->ChildDB->recNo() - 1, column));
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 2)); // the button's row becomes current
    QString shownName;
    // The callback runs once the address dialog opens. It records the name it shows, retypes that
    // name and confirms with OK.
    WhenDialogOpens<TAdressForm>([&](TAdressForm &dialog) {
        shownName = dialog.fld_Name->text();
        dialog.fld_Name->setFocus();
        dialog.fld_Name->selectAll();
        QTest::keyClicks(dialog.fld_Name, "Eigene Anschrift");
        dialog.btn_OKClick();
    });
    // A click 4 pixels inside the cell's right edge hits the button.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 4, cell.center().y()));
    EXPECT_EQ(shownName, "Eigene");
    EXPECT_EQ(form->ChildDB->fieldByName("IdNr").asInteger(), 1);
    form->miPostClick();
    // AdressIdNr stays 7: the dialog edits the existing address row in place rather than creating
    // a new one.
    EXPECT_EQ(stored(1, "AdressIdNr").toInt(), 7);
    EXPECT_EQ(RowValue(folder, "Adress", "IdNr", 7, "Name").toString(), "Eigene Anschrift");
    // Clicking the text of the cell only selects it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.center().y()));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

// "Startgeld" in the view menu shows and hides the fee column and keeps the choice.
TEST_F(MldTeilnFormTest, TheFeeColumnFollowsItsViewItem)
{
    fill();
    open();
    TDWDBGrid *grid = form->findChild<TDWDBGrid *>("ChildDBGrid");
    // The fee column starts hidden and the item unticked. Each trigger flips the column, the tick
    // and ShowActualStartfee together.
    QAction *item = form->findChild<QAction *>("miShowStartgeld");
    ASSERT_TRUE(grid && item);
    const int column = grid->FindColumn("IstStartGeld");
    EXPECT_TRUE(grid->isColumnHidden(column));
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(grid->isColumnHidden(column));
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(AppCfg().ShowActualStartfee);
    // The choice is read back from the ini file in the temporary home, so it was written out and
    // not only kept in memory.
    EXPECT_TRUE(IniFile(AppCfg().IniName).ReadBool("General", "ShowActualStartfee", false));
    item->trigger();
    EXPECT_TRUE(grid->isColumnHidden(column));
    EXPECT_FALSE(AppCfg().ShowActualStartfee);
}

// What "Ansicht" ticks is what the grid shows, whatever a layout stored
// before says: a stored layout hid "Startnummer" and "Startzeit" while the
// menu showed them ticked and storing a participant asked for them.
TEST_F(MldTeilnFormTest, TheViewOptionsDecideWhatAStoredLayoutShows)
{
    fill();
    // Each round opens and closes with the options at one value, so closing stores that layout. It
    // then reopens with both options turned over and expects grid and menu to follow the options:
    // a column is hidden exactly when its option is now off.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored shown" : "stored hidden");
        AppCfg().ShowStno = AppCfg().ShowStart = stored;
        open();
        ASSERT_TRUE(form->close());
        // Flushing lets any deletion queued by the close run before the next window opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Turned over meanwhile: by a preset, or by the direct entry window.
        AppCfg().ShowStno = AppCfg().ShowStart = !stored;
        open();
        TDWDBGrid *grid = form->findChild<TDWDBGrid *>("ChildDBGrid");
        ASSERT_NE(grid, nullptr);
        for (const auto &[field, item] : {std::pair{"StartNr", "miShowStno"}, std::pair{"Start1", "miShowStart"}}) {
            SCOPED_TRACE(field);
            EXPECT_EQ(grid->isColumnHidden(grid->FindColumn(field)), stored);
            EXPECT_EQ(form->findChild<QAction *>(item)->isChecked(), !stored);
        }
        ASSERT_TRUE(form->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MldTeilnFormTest, InsertFilterNarrowsToTheCategoryUntilCancelled)
{
    fill();
    AppCfg().FilterInsertEntries = true;
    open();
    // On the KatNr index, participant 1 is in category 2.
    form->ChildDB->setIndexName("KatNr");
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 1)); // category 2
    form->miInsertClick();
    form->ChildDB->setValue("Name", "Fink");
    form->miPostClick();
    // After the post, the table is filtered on category 2 and holds Abel and Fink. Cancel removes
    // the filter, bringing back all four rows.
    ASSERT_EQ(form->ChildDB->filter().size(), 1);
    EXPECT_EQ(form->ChildDB->filter()[0].field, "KatNr");
    EXPECT_EQ(form->ChildDB->filter()[0].value.toInt(), 2);
    EXPECT_EQ(form->ChildDB->recordCount(), 2);
    form->miCancelClick();
    EXPECT_TRUE(form->ChildDB->filter().isEmpty());
    EXPECT_EQ(form->ChildDB->recordCount(), 4);
}

TEST_F(MldTeilnFormTest, DeletingAParticipantDeletesItsOwnAddress)
{
    fill();
    open();
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 1));
    // Yes answers the delete confirmation. Both the participant row and its address 7 must then be
    // gone from disk.
    messages.answer(ModalResult::Yes);
    form->miDeleteClick();
    EXPECT_FALSE(stored(1, "Name").isValid());
    Table adress(folder, "Adress");
    adress.open();
    EXPECT_FALSE(adress.locate("IdNr", 7));
}

TEST_F(MldTeilnFormTest, NextParticipantWithoutCard)
{
    fill();
    open();
    // From the first row, the first step lands on Brandt, whose card is -1. From there no further
    // participant lacks a card, so the second step reports that and shows its message.
    form->ChildDB->first();
    form->miMldJumpSIClick();
    EXPECT_EQ(form->ChildDB->fieldByName("IdNr").asInteger(), 2);
    EXPECT_TRUE(messages.texts().isEmpty());
    form->miMldJumpSIClick();
    EXPECT_EQ(messages.texts(), QStringList{"Kein weiterer Teilnehmer ohne SI-Karte gefunden"});
}

TEST_F(MldTeilnFormTest, LayoutPresetSetsTheOptionsAndCloses)
{
    fill();
    open();
    // Answering Cancel to the preset's question changes no option and keeps the window open.
    messages.answer(ModalResult::Cancel);
    form->LayoutPresetClick(2);
    EXPECT_FALSE(AppCfg().ShowStno);
    ASSERT_FALSE(form.isNull());
    // After OK, preset 2 sets ShowStno, ShowStart and ShowPaid, clears FilterInsertEntries, and
    // closes the window. After the flush the pointer may be null or the window hidden.
    messages.answer(ModalResult::OK);
    form->LayoutPresetClick(2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(AppCfg().ShowStno);
    EXPECT_TRUE(AppCfg().ShowStart);
    EXPECT_TRUE(AppCfg().ShowPaid);
    EXPECT_FALSE(AppCfg().FilterInsertEntries);
    EXPECT_TRUE(form.isNull() || !form->isVisible());
}

TEST_F(MldTeilnFormTest, ClubCountReportCountsParticipantsWithoutClub)
{
    fill();
    open();
    // The report dialogs must exist before acceptNext can queue a reply on them.
    form->EnsureReportDialogs();
    acceptNext<TBereichMeldungTzForm>(form->m_bereichMeldungTzForm, [](TBereichMeldungTzForm &d) {
        d.rb_TypClub->click();
    });
    // The club count runs as report variant 21. It has a group for participants without club, and
    // its total of 3 includes Christ with ClubNr -10.
    form->ReportCommandClick(TPXMldTeilnehmerForm::CountReport, false);
    ASSERT_TRUE(form->InReportMode());
    EXPECT_EQ(form->Reports().Settings().ReportVariant, 21);
    const QString rows = form->ChildDBReport->Rows.Strings.join('\n');
    EXPECT_TRUE(rows.contains("- ohne Verein -")) << rows.toStdString();
    EXPECT_TRUE(rows.contains("Gesamt")) << rows.toStdString();
    EXPECT_TRUE(rows.contains("2/2")) << rows.toStdString();
    // The participant taken from the archive without club (-10) is in the total.
    EXPECT_TRUE(rows.contains(QRegularExpression("Gesamt[^\\n]*3"))) << rows.toStdString();
}

TEST_F(MldTeilnFormTest, EntryReportByClubsAndItsEntryList)
{
    // The test is skipped when the IOF files for checking the interface file are not at hand.
    SKIP_WITHOUT_IOF_FILES();
    fill();
    open();
    form->EnsureReportDialogs();
    acceptNext<TBereichPXTeilnForm>(form->m_bereichPXTeilnForm, [](TBereichPXTeilnForm &d) {
        d.rb_TypClub->click();
    });
    // Entries by club run as variant 12. Only Abel and Brandt land in the report table, since
    // Christ belongs to no club group.
    form->ReportCommandClick(TPXMldTeilnehmerForm::EntryReport, false);
    ASSERT_TRUE(form->InReportMode());
    EXPECT_EQ(form->Reports().Settings().ReportVariant, 12);
    QList<int> ids;
    for (form->ReportMemDB->first(); !form->ReportMemDB->eof(); form->ReportMemDB->next())
        ids << form->ReportMemDB->fieldByName("IdNr").asInteger();
    EXPECT_EQ(ids.size(), 2); // the participant without club is in no club group
    const QString rows = form->ChildDBReport->Rows.Strings.join('\n');
    EXPECT_TRUE(rows.contains("Abel Eva") || rows.contains("Eva Abel")) << rows.toStdString();

    TReportGrid &grid = *form->Reports().CurrentGrid;
    // Interface type and format 2 are set on both the grid and the configuration, and the file
    // goes into the temporary home. It is then checked against the DTD, for one Entry per reported
    // participant, and for the escaped ampersand in "Lauf & Co".
    grid.InterfaceType = 2;
    grid.XMLFile = QDir(home.path()).filePath("entries.xml");
    AppCfg().InterfaceFormat = 2;
    form->WriteInterfaceFile();
    const QString xml = QString::fromLatin1(readFileBytes(grid.XMLFile));
    EXPECT_EQ(IofDtdErrors(xml), "");
    EXPECT_EQ(xml.count("<Entry>"), 2);
    EXPECT_TRUE(xml.contains("Lauf &amp; Co"));
}

TEST_F(MldTeilnFormTest, RentedCardReportListsOnlyRentedCards)
{
    fill();
    open();
    form->EnsureReportDialogs();
    acceptNext<TBereichPXTeilnForm>(form->m_bereichPXTeilnForm, [](TBereichPXTeilnForm &d) {
        d.rb_TypTeiln->click();
    });
    // The second argument asks for rented cards. Only Abel has MietSIKarte set, so variant 1
    // yields one record and a count of one card.
    form->ReportCommandClick(TPXMldTeilnehmerForm::EntryReport, true);
    ASSERT_TRUE(form->InReportMode());
    EXPECT_EQ(form->Reports().Settings().ReportVariant, 1);
    EXPECT_EQ(form->ReportMemDB->recordCount(), 1);
    const QString rows = form->ChildDBReport->Rows.Strings.join('\n');
    EXPECT_TRUE(rows.contains("Anzahl SI-Karten: 1")) << rows.toStdString();
}

} // namespace

#include "MldTeilnFormTest.moc"
