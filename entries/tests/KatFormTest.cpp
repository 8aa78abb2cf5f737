// The categories window and the dialogs of the entries, offscreen on a real
// competition database.
#include "entries/BerTeilnForms.h"
#include "entries/KatDialogs.h"
#include "entries/PXMldKategorienForm.h"
#include "entries/SuchTeilnForm.h"

#include "core/AppCfg.h"
#include "controls/DWDBGrid.h"
#include "controls/DWEdit.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "shell/BerAuswFrame.h"
#include "entries/tests/CompetitionFolder.h"
#include "testing/TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Lifts protected members of the categories window (its range dialog, the tables, BuildReport and
// the insert action) into public view for the tests.
class TTestKatForm : public TPXMldKategorienForm
{
    Q_OBJECT
public:
    using TPXMldKategorienForm::TPXMldKategorienForm;
    using TPXMldKategorienForm::m_bereichKatForm;
    using TPXMldKategorienForm::ChildDB;
    using TPXMldKategorienForm::ReportMemDB;
    using TPXMldKategorienForm::TeilnDB;
    using TPXMldKategorienForm::BuildReport;
    using TPXMldKategorienForm::tbInsert;
};

namespace {

// The fixture has categories 1 (H21), 2 (D21, not male) and the reserve 11000, plus three
// participants in category 2 with start numbers 10, 20 and 30; category 2 is therefore in use and
// category 1 is not.
class KatFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        competition.add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"Startgeld", 12.0}});
        competition.add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"Startgeld", 12.0},
                    {"Maennlich", false}});
        competition.add("Kat", {{"KatNr", 11000}, {"KatKurz", "Res"}, {"KatLang", "Reserve"}});
        competition.add("Club", {{"ClubNr", 1}, {"Ort", "Bonn"}, {"Abk", "OLG"}});
        const char *names[] = {"Zander", "Müller", "Abel"};
        for (int i = 1; i <= 3; ++i)
            competition.add("Teiln", {{"IdNr", i}, {"KatNr", 2}, {"ClubNr", 1}, {"StartNr", i * 10},
                          {"Name", QString::fromUtf8(names[i - 1])}, {"Vorname", "Eva"}});
    }
    void TearDown() override
    {
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window goes into the QPointer so TearDown deletes it even when a test fails early.
    TTestKatForm *open()
    {
        form = TChildFormAllg::Create<TTestKatForm>(nullptr, nullptr);
        return form;
    }

    TempHome home;
    ScriptedMessages messages;
    CompetitionFolder competition;
    const QString folder = competition.path();
    QPointer<TTestKatForm> form;
};

// A competition without categories yet: the "new record" button is there to
// start the first one, as Insert is.
TEST_F(KatFormTest, TheNewButtonStartsTheFirstCategoryOfAnEmptyTable)
{
    for (bool reserveKept : {false, true}) {
        SCOPED_TRACE(reserveKept ? "only the reserve" : "no category at all");
        {
            // The inner block closes this table before the window opens its own.
            Table kat(folder, "Kat");
            kat.open();
            kat.first();
            // deleteRecord moves on by itself, so only a kept record needs an explicit next() to
            // avoid looping.
            while (!kat.eof()) {
                if (reserveKept && kat.value("KatNr").toInt() == 11000)
                    kat.next();
                else
                    kat.deleteRecord();
            }
        }
        open();
        ASSERT_TRUE(form);
        EXPECT_TRUE(form->tbInsert->isEnabled());
        form->tbInsert->trigger();
        EXPECT_EQ(form->ChildDB->state(), TableState::Insert);
        // Both rounds expect number 1 for the first new category, so a remaining reserve 11000 is
        // not taken as the highest number.
        EXPECT_EQ(form->ChildDB->value("KatNr").toInt(), 1);
        form->miCancelClick();
        // The window is deleted and the deferred deletes are run, so the next round opens a new
        // window on the changed table.
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(KatFormTest, NewCategoryCopiesTheCurrentOneAndIsCheckedOnSave)
{
    open();
    ASSERT_TRUE(form->ChildDB->locate("KatNr", 2));
    // Insert starts from the current record D21, copying its short name and its "not male" flag.
    form->miInsertClick();
    ASSERT_EQ(form->ChildDB->state(), TableState::Insert);
    // 11000 is the reserve category: the next number is 3, not 11001.
    EXPECT_EQ(form->ChildDB->fieldByName("KatNr").asInteger(), 3);
    EXPECT_EQ(form->ChildDB->fieldByName("KatKurz").asString(), "D21");
    EXPECT_FALSE(form->ChildDB->fieldByName("Maennlich").asBoolean());
    // Posting a copy whose short name already exists shows one message and aborts silently,
    // keeping the record in insert mode for correction.
    EXPECT_THROW(form->miPostClick(), SilentAbort);
    EXPECT_EQ(messages.texts(), QStringList{"Kurzbezeichnung schon vorhanden"});
    EXPECT_EQ(form->ChildDB->state(), TableState::Insert);
    form->ChildDB->setValue("KatKurz", "D35");
    form->ChildDB->setValue("KatLang", "Damen 35");
    form->miPostClick();
    // A separate table reads the folder to confirm the post really reached the database.
    Table kat(folder, "Kat");
    kat.open();
    ASSERT_TRUE(kat.locate("KatNr", 3));
    EXPECT_EQ(kat.fieldByName("KatKurz").asString(), "D35");
}

TEST_F(KatFormTest, RenumberingAndDeletingAUsedCategoryRefused)
{
    open();
    ASSERT_TRUE(form->ChildDB->locate("KatNr", 2));
    form->ChildDB->edit();
    // Category 2 holds all three participants, so its number cannot change.
    form->ChildDB->setValue("KatNr", 7);
    EXPECT_THROW(form->miPostClick(), SilentAbort);
    EXPECT_EQ(messages.texts(), QStringList{"Kategorie wird noch verwendet"});
    form->miCancelClick();

    messages.shown.clear();
    ASSERT_TRUE(form->ChildDB->locate("KatNr", 2));
    // The delete first asks for confirmation; after Yes the usage check still refuses and the
    // record stays.
    messages.answer(ModalResult::Yes); // "Kategorie wirklich löschen?"
    EXPECT_THROW(form->miDeleteClick(), SilentAbort);
    EXPECT_EQ(messages.texts().last(), "Kategorie wird noch verwendet");
    EXPECT_TRUE(form->ChildDB->locate("KatNr", 2));

    // Category 1 has nobody: it may be renumbered.
    messages.shown.clear();
    ASSERT_TRUE(form->ChildDB->locate("KatNr", 1));
    form->ChildDB->edit();
    form->ChildDB->setValue("KatNr", 7);
    form->miPostClick();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_TRUE(form->ChildDB->locate("KatNr", 7));
}

TEST_F(KatFormTest, ReportOfTheChosenCategories)
{
    open();
    ASSERT_NE(form->m_bereichKatForm, nullptr);
    TBereichKatForm &range = *form->m_bereichKatForm;
    range.show();
    EXPECT_EQ(range.fr_Kat->fld_Anz->text(), "3/3");
    // Nothing chosen: refused, the dialog stays.
    range.fr_Kat->btn_Alles->click();
    range.btn_OK->click();
    EXPECT_EQ(messages.texts(), QStringList{"Keine Kategorie ausgewählt"});
    EXPECT_EQ(range.result(), 0);
    range.fr_Kat->btn_Alles->click();
    range.btn_OK->click();
    EXPECT_EQ(range.result(), QDialog::Accepted);
    form->BuildReport();
    QList<int> ids;
    // The report table lists the chosen categories in number order: 1, 2, 11000.
    for (form->ReportMemDB->first(); !form->ReportMemDB->eof(); form->ReportMemDB->next())
        ids << form->ReportMemDB->fieldByName("IdNr").asInteger();
    EXPECT_EQ(ids, (QList<int>{1, 2, 11000}));
}

TEST_F(KatFormTest, CategorySearchByNumberOrShortName)
{
    Table kat(folder, "Kat");
    kat.open();
    kat.first();
    {
        TSuchKatForm dialog(nullptr, kat);
        EXPECT_FALSE(dialog.ByShortName());
        EXPECT_EQ(dialog.fld_KatNr->text(), "1");
        // No category has number 5, so the search lands on the next higher one, 11000, and the
        // dialog ends with result 1.
        dialog.fld_KatNr->setText("5"); // none: the next one after it
        dialog.btn_OKClick();
        EXPECT_EQ(dialog.result(), 1);
    }
    EXPECT_EQ(kat.fieldByName("KatNr").asInteger(), 11000);
    // With the short-name index current, the dialog offers short names in a combo box instead of a
    // number field.
    kat.setIndexName("KatKurz");
    kat.first();
    {
        TSuchKatForm dialog(nullptr, kat);
        ASSERT_TRUE(dialog.ByShortName());
        EXPECT_EQ(dialog.fld_KatKurz->count(), 3);
        // A lowercase prefix is enough: "h2" finds H21, the first short name in index order that
        // starts with it.
        dialog.fld_KatKurz->setCurrentText("h2");
        dialog.btn_OKClick();
    }
    EXPECT_EQ(kat.fieldByName("KatKurz").asString(), "H21");
}

TEST_F(KatFormTest, MergeDialogNeedsBothCategories)
{
    Table kat(folder, "Kat");
    kat.open();
    TMoveKatForm dialog(nullptr, kat);
    // The first entry of each combo is empty, which is what an unchosen target looks like.
    EXPECT_EQ(dialog.fld_Von->count(), 4); // empty entry + three categories
    dialog.fld_Von->setCurrentIndex(dialog.fld_Von->findText("D21"));
    dialog.btn_OKClick();
    EXPECT_EQ(messages.texts(), QStringList{"unvollstaendige Eingabe: Nach"});
    EXPECT_EQ(dialog.result(), 0);
    dialog.fld_Nach->setCurrentIndex(dialog.fld_Nach->findText("H21"));
    dialog.btn_OKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The chosen short names are returned as category numbers: D21 is 2, H21 is 1.
    EXPECT_EQ(dialog.VonKatNr(), 2);
    EXPECT_EQ(dialog.NachKatNr(), 1);
}

TEST_F(KatFormTest, ParticipantSearchByName)
{
    Table kat(folder, "Kat"), club(folder, "Club"), teiln(folder, "Teiln");
    for (Table *t : {&kat, &club, &teiln})
        t->open();
    teiln.setIndexName("Name");
    // In name order the first participant is Abel, whose name and first name prefill the field.
    teiln.first();
    TSuchTeilnForm dialog(nullptr, 1, kat, club, teiln);
    EXPECT_EQ(dialog.Mode(), SuchTeilnMode::Name);
    EXPECT_EQ(dialog.fld_Name->text(), "Abel Eva");
    dialog.fld_Name->clear();
    dialog.btn_OKClick();
    EXPECT_EQ(messages.texts(), QStringList{"unvollstaendige Eingabe: Name"});
    EXPECT_EQ(dialog.result(), 0);
    // Lower case "müller" finds "Müller", so the search ignores case also for umlauts.
    dialog.fld_Name->setText("müller");
    dialog.btn_OKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(teiln.fieldByName("Name").asString(), QString::fromUtf8("Müller"));
}

TEST_F(KatFormTest, SelectionDialogsRefuseAnEmptyChoice)
{
    TBereichPXTeilnForm teiln(nullptr, 1);
    teiln.show();
    struct Case
    {
        QRadioButton *type;
        TBerAuswFrame *frame;
        const char *message;
    } cases[] = {{teiln.rb_TypKat, teiln.fr_Kat, "Keine Kategorie ausgewählt"},
                 {teiln.rb_TypClub, teiln.fr_Club, "Kein Verein ausgewählt"},
                 {teiln.rb_TypTeiln, teiln.fr_Teiln, "Kein Teilnehmer ausgewählt"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        messages.shown.clear();
        // Choosing a selection type shows its frame; each button-toggle pair below clears and then
        // restores that frame's choice.
        c.type->click();
        EXPECT_TRUE(c.frame->isVisible());
        c.frame->btn_Alles->click(); // none
        teiln.btn_OKClick();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(teiln.result(), 0);
        c.frame->btn_Alles->click(); // all again
    }
    // The loop ends on single participants, for which the sub-order group is hidden; with
    // everything chosen again, OK is accepted.
    EXPECT_FALSE(teiln.grp_SubIndex->isVisible()); // single participants have no sub-order
    teiln.btn_OKClick();
    EXPECT_EQ(teiln.result(), QDialog::Accepted);

    TBereichMeldungTzForm count(nullptr, false);
    count.show();
    // This count dialog also opens with every category chosen, so one click leaves none.
    count.fr_Kat->btn_Alles->click();
    messages.shown.clear();
    count.btn_OKClick();
    EXPECT_EQ(messages.texts(), QStringList{"Keine Kategorie ausgewählt"});

    // Addresses: only those a club points at with its first address.
    competition.add("Adress", {{"IdNr", 1}, {"Name", "Erste"}});
    competition.add("Adress", {{"IdNr", 2}, {"Name", "Zweite"}});
    {
        Table c(folder, "Club");
        c.open();
        c.first();
        c.edit();
        // Address 1 is the club's first address and address 2 only its second; the address dialog
        // offers just address 1, hence "1/1".
        c.setValue("AdressIdNr", 1);
        c.setValue("AdressIdNr2", 2);
        c.post();
    }
    TBereichAdressForm adress(nullptr, false);
    adress.show();
    EXPECT_EQ(adress.fr_Adressen->fld_Anz->text(), "1/1");
    adress.fr_Adressen->btn_Alles->click();
    messages.shown.clear();
    adress.btn_OKClick();
    EXPECT_EQ(messages.texts(), QStringList{"Keine Adresse ausgewählt"});
}

} // namespace

#include "KatFormTest.moc"
