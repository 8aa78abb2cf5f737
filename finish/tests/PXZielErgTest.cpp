// The results window and its selection dialog on an opened competition: what
// the dialog offers and refuses, how a menu item and the dialog's choice
// become a list, the preliminary result the window builds, the options, help
// and spelling.
#include "finish/PXBerErg.h"
#include "finish/PXZielErg.h"

#include "controls/Accelerators.h"
#include "controls/DWCombo.h"
#include "controls/DWDBGrid.h"
#include "controls/DWEdit.h"
#include "controls/HelpContext.h"
#include "controls/MLFormTranslator.h"
#include "core/AppCfg.h"
#include "core/InterfaceLine.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "platform/Table.h"
#include "platform/widgets/HelpViewer.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptGrids.h"
#include "shell/BerAuswFrame.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "testing/ModalDialogs.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

// Lets gtest print a QString in failure messages as quoted text instead of raw bytes.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// Prints a QStringList in failure messages as its items joined by "|" inside brackets, so {"L1",
// "L2"} shows as [L1|L2].
static void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join("|").toStdString() << ']'; }

namespace {

// Short name so run times read as minutes: 30 * Min is a thirty-minute run in the program's time
// unit.
constexpr TWKZeit Min = WKZeitMinute;

// Widens protected members of the results window to public. The tests can then click its menu
// items, set its font boxes, read its report grid and place memory, and call UpdateActions and
// WriteInterfaceFile directly. It adds no behaviour of its own.
class TTestZielErgForm : public TPXZielErgForm
{
public:
    using TPXZielErgForm::TPXZielErgForm;
    using TPXZielErgForm::m_bereichPXErgebnisForm;
    using TPXZielErgForm::ChildDBReport;
    using TPXZielErgForm::fld_LargeFont;
    using TPXZielErgForm::fld_NameLayout;
    using TPXZielErgForm::fld_RptzeitFormat;
    using TPXZielErgForm::fld_VerylargeFont;
    using TPXZielErgForm::miAutomatisch;
    using TPXZielErgForm::miEMail;
    using TPXZielErgForm::miInterfaceReport;
    using TPXZielErgForm::miLabelReport;
    using TPXZielErgForm::miOffiziell;
    using TPXZielErgForm::miSieger;
    using TPXZielErgForm::miStatistik;
    using TPXZielErgForm::miVorlaeufig;
    using TPXZielErgForm::miZwischenzeiten;
    using TPXZielErgForm::ReportMemDB;
    using TPXZielErgForm::UpdateActions;
    using TPXZielErgForm::WriteInterfaceFile;
};

// Each test gets a program without a main window whose zero time is 10 hours. It fills tables
// through add, opens the results window through open, and reads what was built through cells and
// placeMemory. The window lives in form until TearDown.
class ZielErgForm : public ProgramWindowFixture
{
protected:
    void SetUp() override
    {
        // ASSERT_NO_FATAL_FAILURE ends the test here when the program cannot be set up, instead of
        // running against half-built tables.
        ASSERT_NO_FATAL_FAILURE(SetUpProgram([] {}, {.mainWindow = false, .zeroTime = 10 * WKZeitHour, .chipSystem = 0}));
    }
    void TearDown() override
    {
        // form is a QPointer, so it is null when a test already closed and deleted the window, and
        // deleting null does nothing. Otherwise the window is destroyed here, before the program
        // it reads from.
        delete form.data();
        // Flushes objects queued with deleteLater, so none of them outlive the fixture's own
        // teardown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgramWindowFixture::TearDown();
    }
    // A runner started at 10:00 after zero; run time none, or a status.
    void runner(int id, int kat, int club, TWKZeit run, int status = 0)
    {
        // Every runner starts at 6000 and finishes at 6000 plus the run; with WKZeitNone the
        // finish stays none as well. Runner 3, for example, becomes name "L3" with start number
        // 103.
        add("Teiln", {{"IdNr", id}, {"KatNr", kat}, {"ClubNr", club}, {"Name", QString("L%1").arg(id)},
                      {"StartNr", 100 + id}, {"Start1", 6000}, {"Ziel1", run == WKZeitNone ? WKZeitNone : 6000 + run},
                      {"Zeit1", run}, {"NCKen1", status}, {"MldKen1", true}});
    }
    // Three categories on one course and the reserve; four clubs whose
    // nations differ only by blanks, or are empty; a tie, a missing punch, a
    // vacant place and a reserve card in the first category.
    void fill()
    {
        // A single course with one part, which every category shares through BahnNr1 below.
        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
        add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}, {"Bez", "Lauf"}, {"BahnKm", 5.2}, {"BahnHm", 80}});
        // typ1 becomes KatTyp1. KatTyp2 is 4 only for category 3, so the second type selection can
        // pick that category alone. 11000 is the reserve category that the dialog is expected not
        // to offer.
        const struct
        {
            int nr, typ1;
            const char *kurz, *lang;
        } kats[] = {{1, 0, "H21", "Herren 21"}, {2, 1, "D21", "Damen 21"}, {3, 1, "H35", "Herren 35"},
                    {11000, 1, "Res", "Reserve"}};
        // All categories start at 6000, the runners' start time, on course 1.
        for (const auto &k : kats)
            add("Kat", {{"KatNr", k.nr}, {"KatKurz", k.kurz}, {"KatLang", k.lang}, {"KatTyp1", k.typ1},
                        {"KatTyp2", k.nr == 3 ? 4 : 0}, {"BahnNr1", 1}, {"StartZ11", 6000}, {"StartTyp1", 1}});
        // Club 3's nation is blanks only and club 4's is "DK" with a leading blank. The dialog
        // therefore has to trim them, leaving DK and GER as the nations offered.
        const struct
        {
            int nr;
            const char *abk, *ort, *nat;
        } clubs[] = {{1, "TSV", "Musterhausen", "GER"}, {2, "OLG", "Kopenhagen", "DK"}, {3, "SC", "Köln", "  "},
                     {4, "LG", "Würzburg", " DK"}};
        for (const auto &c : clubs)
            add("Club", {{"ClubNr", c.nr}, {"Abk", c.abk}, {"Ort", QString::fromUtf8(c.ort)}, {"Nat", c.nat}});
        // Runners 1 and 2 tie at 30 minutes and share place 1. Runner 3, one minute slower, is
        // third with a difference of one Min.
        runner(1, 1, 1, 30 * Min);
        runner(2, 1, 2, 30 * Min);
        runner(3, 1, 3, 31 * Min);
        runner(4, 1, 1, 28 * Min, 3);   // missing punch
        runner(5, 1, 0, 20 * Min);      // a vacant place with a time
        runner(6, 11000, -1, 19 * Min); // a card on a reserve place
        runner(7, 2, 4, 25 * Min);
        runner(8, 3, 2, WKZeitNone); // no result yet: the category prints nothing
    }
    // Created without a parent, the window is held only by the QPointer form, which TearDown
    // deletes.
    TTestZielErgForm *open()
    {
        form = TChildFormAllg::Create<TTestZielErgForm>(nullptr, nullptr);
        return form;
    }
    // Turns the rows marked in a selection frame into the numbers of one field, in the frame's
    // order. A bookmark the table cannot go to is skipped, not read from the wrong record.
    static QList<int> chosen(TBerAuswFrame *frame, Table &table, const QString &field)
    {
        QList<int> numbers;
        for (Bookmark b : frame->fld_Ausw->SelectedRows())
            if (table.gotoBookmark(b))
                numbers << table.fieldByName(field).asInteger();
        return numbers;
    }
    // The cells of one field in the report's participant rows or headers.
    QStringList cells(quint8 kind, int fieldId) const
    {
        const TReportGrid &doc = *form->ChildDBReport;
        // A group header reads the header columns. Line kinds read the layout LineColumns(kind -
        // 100), so a line kind and its layout index are 100 apart.
        const TRptLabelListe &layout = kind == rkGroupHeader ? doc.HeaderColumns : doc.LineColumns(kind - 100);
        // FindColumn gives a negative column when the layout lacks the field. Each matching row
        // then yields "<no column>", so a missing column shows up in the failure instead of as
        // empty cells.
        const int column = layout.FindColumn(0, fieldId);
        QStringList list;
        for (int i = 0; i < doc.Rows.Count(); ++i)
            if (doc.Rows.Kinds[i] == kind)
                list << (column < 0 ? QString("<no column>") : doc.Rows.Strings[i].split('\t').value(column));
        return list;
    }
    // Reads one integer field of every record in the report's memory table, from first to end; the
    // table's cursor is left at the end.
    QList<int> placeMemory(const char *field) const
    {
        QList<int> values;
        for (form->ReportMemDB->first(); !form->ReportMemDB->eof(); form->ReportMemDB->next())
            values << form->ReportMemDB->fieldByName(field).asInteger();
        return values;
    }

    QPointer<TTestZielErgForm> form;
};

// With ResultNum 3 and SelDiscipline 2 preset, both panels open on the first three places and on
// discipline 2. Category 11000 and runners 5 and 6 are left out of the selections. Runner 8 is
// offered although it has no time.
TEST_F(ZielErgForm, DialogOffersNoReserveNoVacantPlaceAndEachNationOnce)
{
    fill();
    AppCfg().ResultType = 2;
    AppCfg().ResultNum = 3;
    AppCfg().SelDiscipline = 2;
    std::unique_ptr<TBereichPXErgebnisForm> d(TBereichPXErgebnisForm::CreateForEtappe(nullptr, 1));
    EXPECT_EQ(chosen(d->fr_Kat, *d->KatDB, "KatNr"), (QList<int>{1, 2, 3}));
    EXPECT_EQ(chosen(d->fr_Teiln, *d->TeilnDB, "IdNr"), (QList<int>{1, 2, 3, 4, 7, 8}));
    EXPECT_EQ(chosen(d->fr_Bahnen, *d->BahnenDB, "BahnNr"), QList<int>{1});
    // Blanks around a nation do not make another; a blank one is none.
    d->MemNatDB->first();
    EXPECT_EQ(d->SelectedNations(), (QStringList{"DK", "GER"}));
    // The designed start, and the counts and standing of the settings.
    EXPECT_TRUE(d->rb_TypKat->isChecked());
    EXPECT_TRUE(d->pn_Kat->isVisibleTo(d.get()));
    EXPECT_FALSE(d->pn_Bahnen->isVisibleTo(d.get()));
    EXPECT_TRUE(d->rb_KatTyp1->isChecked());
    EXPECT_FALSE(d->fld_KatTyp2->isEnabled());
    EXPECT_EQ(d->fld_KatTyp1->itemText(0), MLTranslate("Alle"));
    EXPECT_TRUE(d->rb_LayoutEinfach->isChecked());
    // The category and the course panel both start from the same count setting.
    for (auto [erste, count] : {std::pair{d->rb_KatErste, d->fld_DrErgAnzKat}, std::pair{d->rb_BahnErste, d->fld_DrERgAnzBahn}}) {
        EXPECT_TRUE(erste->isChecked());
        EXPECT_TRUE(count->isEnabled());
        EXPECT_EQ(count->Value(), 3);
    }
    // Both panels take the preset discipline number from SelDiscipline.
    for (auto [ausw, number] : {std::pair{d->rb_KatTbNrAusw, d->fld_PXTbNrAusw}, std::pair{d->rb_BahnTbNrAusw, d->fld_PXTbNrAuswBAhn}}) {
        EXPECT_TRUE(ausw->isChecked());
        EXPECT_EQ(number->Value(), 2);
    }
    EXPECT_EQ(d->fld_ClubExtAnzKat->Value(), 1);
    EXPECT_EQ(d->fld_NatAnzKat->Value(), 1);
    // "Alle" switches the count off, "Nur die ersten" on again.
    d->rb_KatAlle->click();
    EXPECT_FALSE(d->fld_DrErgAnzKat->isEnabled());
    d->rb_KatErste->click();
    EXPECT_TRUE(d->fld_DrErgAnzKat->isEnabled());
    // The discipline choice works the same way: choosing all disciplines disables the number
    // field.
    d->rb_KatTbNrAlle->click();
    EXPECT_FALSE(d->fld_PXTbNrAusw->isEnabled());
}

// Index 0 of each type box is "Alle", so index n picks type n - 1. Index 2 is type 1 (categories 2
// and 3), and index 5 of the second box is type 4 (category 3 only). Switching back to the first
// type restores that box's own choice.
TEST_F(ZielErgForm, CategoryTypesChooseTheCategoriesAndAlleChoosesAllAgain)
{
    fill();
    std::unique_ptr<TBereichPXErgebnisForm> d(TBereichPXErgebnisForm::CreateForEtappe(nullptr, 1));
    d->fld_KatTyp1->setCurrentIndex(2); // type 1
    EXPECT_EQ(chosen(d->fr_Kat, *d->KatDB, "KatNr"), (QList<int>{2, 3}));
    d->rb_KatTyp2->click();
    EXPECT_TRUE(d->fld_KatTyp2->isEnabled());
    EXPECT_FALSE(d->fld_KatTyp1->isEnabled());
    d->fld_KatTyp2->setCurrentIndex(5); // type 4
    EXPECT_EQ(chosen(d->fr_Kat, *d->KatDB, "KatNr"), QList<int>{3});
    d->rb_KatTyp1->click();
    EXPECT_EQ(chosen(d->fr_Kat, *d->KatDB, "KatNr"), (QList<int>{2, 3}));
    d->fld_KatTyp1->setCurrentIndex(0);
    EXPECT_EQ(chosen(d->fr_Kat, *d->KatDB, "KatNr"), (QList<int>{1, 2, 3}));
}

TEST_F(ZielErgForm, OkRefusesInItsOrderAndWritesCountAndStanding)
{
    fill();
    const QString incomplete = MLTranslate("unvollstaendige Eingabe");
    using Dialog = TBereichPXErgebnisForm;
    // Each case prepares the dialog and then names either the refusal's message and the field it
    // focuses, or the three settings that OK writes. A null focus means no focused field is
    // checked for that refusal.
    const struct
    {
        const char *name;
        std::function<void(Dialog &)> choose;
        QString message;         // empty: accepted
        const char *focus;       // the field the refusal focuses
        int type, num, discipline; // the settings written when accepted
    } cases[] = {
        {"NoCategory", [](Dialog &d) { d.fr_Kat->fld_Ausw->UnselectAll(); }, "Keine Kategorie ausgewählt", nullptr, 0, 0, 0},
        {"FirstEmpty",
         [](Dialog &d) {
             d.rb_KatErste->click();
             d.fld_DrErgAnzKat->clear();
         },
         incomplete, "fld_DrErgAnzKat", 0, 0, 0},
        {"DisciplineEmpty",
         [](Dialog &d) {
             d.rb_KatTbNrAusw->click();
             d.fld_PXTbNrAusw->clear();
         },
         incomplete, "fld_PXTbNrAusw", 0, 0, 0},
        {"DisciplineEleven",
         [](Dialog &d) {
             d.rb_KatTbNrAusw->click();
             d.fld_PXTbNrAusw->setText("11");
         },
         "Es sind max. 10 Disziplinen erlaubt.", "fld_PXTbNrAusw", 0, 0, 0},
        {"NoCourse",
         [](Dialog &d) {
             d.rb_TypBahn->click();
             d.fr_Bahnen->fld_Ausw->UnselectAll();
         },
         "Keine Bahn ausgewählt", nullptr, 0, 0, 0},
        {"CourseDisciplineEleven",
         [](Dialog &d) {
             d.rb_TypBahn->click();
             d.rb_BahnTbNrAusw->click();
             d.fld_PXTbNrAuswBAhn->setText("11");
         },
         "Es sind max. 10 Disziplinen erlaubt.", "fld_PXTbNrAuswBAhn", 0, 0, 0},
        {"NoClub",
         [](Dialog &d) {
             d.rb_TypClub->click();
             d.fr_Club->fld_Ausw->UnselectAll();
         },
         "Kein Verein ausgewählt", nullptr, 0, 0, 0},
        {"PressWithoutLeaders",
         [](Dialog &d) {
             d.rb_TypClubExtZusammen->click();
             d.fld_ClubExtAnzKat->setText("0");
         },
         incomplete, "fld_ClubExtAnzKat", 0, 0, 0},
        {"NoParticipant",
         [](Dialog &d) {
             d.rb_TypTeiln->click();
             d.fr_Teiln->fld_Ausw->UnselectAll();
         },
         "Kein Teilnehmer ausgewählt", nullptr, 0, 0, 0},
        {"NoNation",
         [](Dialog &d) {
             d.rb_TypNat->click();
             d.fr_Nat->fld_Ausw->UnselectAll();
         },
         "Kein Verein ausgewählt", nullptr, 0, 0, 0},
        {"FirstThreeAfterTheSecond",
         [](Dialog &d) {
             d.rb_KatErste->click();
             d.fld_DrErgAnzKat->setText("3");
             d.rb_KatTbNrAusw->click();
             d.fld_PXTbNrAusw->setText("2");
         },
         {}, nullptr, 2, 3, 2},
        // The course panel's own choice counts when it shows.
        {"RankedOfTheCourses",
         [](Dialog &d) {
             d.rb_KatErste->click();
             d.rb_TypBahn->click();
             d.rb_BahnGewertet->click();
         },
         {}, nullptr, 1, 0, 0},
        // Clubs leave the settings alone.
        {"Clubs",
         [](Dialog &d) {
             d.rb_KatErste->click();
             d.fld_DrErgAnzKat->setText("5");
             d.rb_TypClub->click();
         },
         {}, nullptr, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset to 0 for every case, so an accepted case with zeros shows that OK left the
        // settings alone, as for the club list.
        AppCfg().ResultType = 0;
        AppCfg().ResultNum = 0;
        AppCfg().SelDiscipline = 0;
        std::unique_ptr<Dialog> d(Dialog::CreateForEtappe(nullptr, 1));
        d->show();
        c.choose(*d);
        // Cleared after choosing, so only the messages raised by OK are compared.
        messages.shown.clear();
        d->btn_OKClick();
        if (c.message.isEmpty()) {
            EXPECT_EQ(d->result(), QDialog::Accepted);
            EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
            EXPECT_EQ(AppCfg().ResultType, c.type);
            EXPECT_EQ(AppCfg().ResultNum, c.num);
            EXPECT_EQ(AppCfg().SelDiscipline, c.discipline);
        } else {
            EXPECT_NE(d->result(), QDialog::Accepted);
            // A refusal shows exactly one message, with the case's text, under the caption
            // "Fehler".
            EXPECT_EQ(messages.texts(), QStringList{c.message});
            EXPECT_EQ(messages.captions(), QStringList{MLTranslate("Fehler")});
            // Refusals for an empty selection check no focus.
            if (c.focus) {
                EXPECT_EQ(d->focusWidget() ? d->focusWidget()->objectName() : QString(), QLatin1String(c.focus));
            }
        }
    }
}

// A menu item and the dialog's choice give the list's variant; a list not
// built yet stays in work mode.
TEST_F(ZielErgForm, MenuAndDialogChooseTheList)
{
    fill();
    open();
    ASSERT_TRUE(form);
    using Dialog = TBereichPXErgebnisForm;
    // Builds a chooser that clicks a grouping in the dialog and then ticks the plain or the
    // disciplines layout; type(&Dialog::rb_TypNatClick, true), for example, gives nations with
    // disciplines.
    const auto type = [](void (Dialog::*click)(), bool disciplines = false) {
        return [click, disciplines](Dialog &d) {
            (d.*click)();
            (disciplines ? d.rb_LayoutDisziplinen : d.rb_LayoutEinfach)->setChecked(true);
        };
    };
    // The font boxes and the grouping decide the variant. The large and very large fonts turn
    // preliminary categories from 1 into 12 and 14, yet official by category is 31 with both set.
    // The disciplines layout adds 100, as 36 to 136 and 32 to 132. E-mail is enabled only after
    // the club lists without disciplines, 32 and 72.
    const struct
    {
        const char *name;
        void (TPXZielErgForm::*menu)();
        std::function<void(Dialog &)> choose;
        bool large, veryLarge;
        int variant;
        bool built, email;
    } cases[] = {
        {"PreliminaryCategories", &TPXZielErgForm::miVorlaeufigClick, type(&Dialog::rb_TypKatClick), false, false, 1,
         true, false},
        {"PreliminaryLarge", &TPXZielErgForm::miVorlaeufigClick, type(&Dialog::rb_TypKatClick), true, false, 12, true,
         false},
        {"PreliminaryVeryLarge", &TPXZielErgForm::miVorlaeufigClick, type(&Dialog::rb_TypKatClick), true, true, 14,
         true, false},
        {"PreliminaryCourses", &TPXZielErgForm::miVorlaeufigClick, type(&Dialog::rb_TypBahnClick), false, false, 11,
         true, false},
        {"PreliminaryCoursesVeryLarge", &TPXZielErgForm::miVorlaeufigClick, type(&Dialog::rb_TypBahnClick), true,
         true, 15, true, false},
        {"OfficialCategories", &TPXZielErgForm::miOffiziellClick, type(&Dialog::rb_TypKatClick), true, true, 31, true,
         false},
        {"OfficialCourses", &TPXZielErgForm::miOffiziellClick, type(&Dialog::rb_TypBahnClick), false, false, 33, true,
         false},
        {"OfficialSingle", &TPXZielErgForm::miOffiziellClick, type(&Dialog::rb_TypTeilnClick), false, false, 3,
         true, false},
        {"Press", &TPXZielErgForm::miOffiziellClick, type(&Dialog::rb_TypClubExtZusammenClick), false, false, 35,
         true, false},
        {"ClubsExtended", &TPXZielErgForm::miOffiziellClick, type(&Dialog::rb_TypClubExtEinzelnClick), false, false,
         34, true, false},
        {"Nations", &TPXZielErgForm::miOffiziellClick, type(&Dialog::rb_TypNatClick), false, false, 36, true, false},
        {"NationsWithDisciplines", &TPXZielErgForm::miOffiziellClick, type(&Dialog::rb_TypNatClick, true), false,
         false, 136, true, false},
        {"Clubs", &TPXZielErgForm::miOffiziellClick, type(&Dialog::rb_TypClubClick), false, false, 32, true, true},
        {"ClubsWithDisciplines", &TPXZielErgForm::miOffiziellClick, type(&Dialog::rb_TypClubClick, true), false,
         false, 132, true, false},
        {"SplitTimesOfCategories", &TPXZielErgForm::miZwischenzeitenClick, type(&Dialog::rb_TypKatClick), false,
         false, 71, true, false},
        {"SplitTimesOfCourses", &TPXZielErgForm::miZwischenzeitenClick, type(&Dialog::rb_TypBahnClick), false, false,
         73, true, false},
        {"SplitTimesOfSingle", &TPXZielErgForm::miZwischenzeitenClick, type(&Dialog::rb_TypTeilnClick), false, false,
         7, true, false},
        {"SplitTimesOfClubs", &TPXZielErgForm::miZwischenzeitenClick, type(&Dialog::rb_TypClubClick), false, false,
         72, true, true},
        {"Winners", &TPXZielErgForm::miSiegerClick, type(&Dialog::rb_TypKatClick), false, false, 6, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form->fld_LargeFont->setChecked(c.large);
        form->fld_VerylargeFont->setChecked(c.veryLarge);
        // Set up before the menu item opens the dialog; the handler makes the case's choice and
        // presses OK inside it.
        WhenDialogOpens<Dialog>([&c](Dialog &d) {
            c.choose(d);
            d.btn_OKClick();
        });
        (form->*c.menu)();
        EXPECT_EQ(form->Reports().Settings().ReportVariant, c.variant);
        EXPECT_EQ(form->InReportMode(), c.built);
        // The actions are updated explicitly before the e-mail item's state is read.
        form->UpdateActions();
        EXPECT_EQ(form->miEMail->isEnabled(), c.email);
        // Leaves the report so that the next case starts from work mode.
        if (form->InReportMode())
            form->miReportEndeClick();
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
}

TEST_F(ZielErgForm, EveryListIsOffered)
{
    fill();
    open();
    ASSERT_TRUE(form);
    // All six list menu items are enabled once the competition has data.
    for (QAction *list : {form->miVorlaeufig, form->miAutomatisch, form->miOffiziell, form->miSieger,
                          form->miZwischenzeiten, form->miStatistik})
        EXPECT_TRUE(list->isEnabled()) << list->objectName().toStdString();
    // The official list's dialog offers all seven groupings and the plain or disciplines layout,
    // but hides the category discipline group.
    WhenDialogOpens<TBereichPXErgebnisForm>([](TBereichPXErgebnisForm &d) {
        // The official lists offer all their groupings.
        for (QRadioButton *rb : {d.rb_TypKat, d.rb_TypBahn, d.rb_TypClub, d.rb_TypTeiln, d.rb_TypClubExtEinzeln,
                                 d.rb_TypClubExtZusammen, d.rb_TypNat})
            EXPECT_TRUE(rb->isVisible() && rb->isEnabled()) << rb->objectName().toStdString();
        EXPECT_TRUE(d.grp_Layout->isVisible());
        EXPECT_TRUE(d.rb_LayoutDisziplinen->isEnabled());
        EXPECT_FALSE(d.grp_KatTbNr->isVisible());
        d.rb_TypKatClick();
        d.btn_OKClick();
    });
    form->miOffiziellClick();
    ASSERT_TRUE(form->InReportMode());
    // A list by category has participant rows, so both the interface file and the labels are
    // offered.
    EXPECT_TRUE(form->miInterfaceReport->isEnabled());
    EXPECT_TRUE(form->miLabelReport->isEnabled());
    form->miReportEndeClick();
    // The statistics count: nobody to write into a file or onto a label.
    form->miStatistikClick();
    ASSERT_TRUE(form->InReportMode());
    EXPECT_FALSE(form->miInterfaceReport->isEnabled());
    EXPECT_FALSE(form->miLabelReport->isEnabled());
}

TEST_F(ZielErgForm, WinnersListOffersOnlyTheCategoriesAndStaysSix)
{
    fill();
    open();
    ASSERT_TRUE(form);
    // Chosen last time: the clubs, which the winners list does not offer.
    WhenDialogOpens<TBereichPXErgebnisForm>([](TBereichPXErgebnisForm &d) {
        d.rb_TypClubClick();
        d.btn_OKClick();
    });
    form->miOffiziellClick();
    bool looked = false;
    // looked proves that the second handler ran at all, so its expectations were not silently
    // skipped.
    WhenDialogOpens<TBereichPXErgebnisForm>([&looked](TBereichPXErgebnisForm &d) {
        looked = true;
        // The clubs chosen before are not carried over. The dialog falls back to categories and
        // hides every other grouping and the count, discipline and layout groups, keeping only the
        // category type.
        EXPECT_TRUE(d.rb_TypKat->isChecked());
        EXPECT_TRUE(d.pn_Kat->isVisible());
        for (QRadioButton *rb : {d.rb_TypClub, d.rb_TypTeiln, d.rb_TypBahn, d.rb_TypClubExtEinzeln,
                                 d.rb_TypClubExtZusammen, d.rb_TypNat})
            EXPECT_FALSE(rb->isVisible()) << rb->objectName().toStdString();
        for (QGroupBox *g : {d.grp_KatAnz, d.grp_KatTbNr, d.grp_Layout})
            EXPECT_FALSE(g->isVisible()) << g->title().toStdString();
        EXPECT_TRUE(d.grp_KatTyp->isVisible());
        d.btn_OKClick();
    });
    form->miSiegerClick();
    EXPECT_TRUE(looked);
    // The winners list keeps variant 6 and its own caption, whatever was chosen for the list
    // before.
    EXPECT_EQ(form->Reports().Settings().ReportVariant, 6);
    EXPECT_EQ(form->Reports().Settings().ReportCaption, MLTranslate("Liste der Sieger"));
}

TEST_F(ZielErgForm, UntickingGrossformatClearsSehrGross)
{
    open();
    ASSERT_TRUE(form);
    // Very large can only be ticked on top of large.
    EXPECT_FALSE(form->fld_VerylargeFont->isEnabled());
    form->fld_LargeFont->click();
    EXPECT_TRUE(form->fld_VerylargeFont->isEnabled());
    form->fld_VerylargeFont->click();
    EXPECT_TRUE(form->fld_VerylargeFont->isChecked());
    // Unticking large clears and disables very large, so the next preliminary list is the plain
    // variant 1, not a large one.
    form->fld_LargeFont->click();
    EXPECT_FALSE(form->fld_VerylargeFont->isChecked());
    EXPECT_FALSE(form->fld_VerylargeFont->isEnabled());
    WhenDialogOpens<TBereichPXErgebnisForm>([](TBereichPXErgebnisForm &d) { d.btn_OKClick(); });
    form->miVorlaeufigClick();
    EXPECT_EQ(form->Reports().Settings().ReportVariant, 1);
}

TEST_F(ZielErgForm, PreliminaryResultLeavesOutVacantPlacesAndTheReserve)
{
    fill();
    open();
    ASSERT_TRUE(form);
    WhenDialogOpens<TBereichPXErgebnisForm>([](TBereichPXErgebnisForm &d) {
        // "Alle" prints every result of the chosen categories, not only the first places.
        d.rb_KatAlle->click();
        d.btn_OKClick();
    });
    form->miVorlaeufigClick();
    ASSERT_TRUE(form->InReportMode());
    EXPECT_EQ(form->windowTitle(), MLTranslate("Vorlaeufiges Ergebnis"));
    // Category 3 has no result; the vacant place and the reserve card count nowhere.
    EXPECT_EQ(cells(rkGroupHeader, 3), (QStringList{"Herren 21  (4/4)", "Damen 21  (1/1)"}));
    // Category 1 lists L1, L2, L3 and then L4 with the missing punch; L7 follows in category 2.
    // The tie gives L1 and L2 place 1 and L3 place 3, L4 gets no place, and L7 is first in its own
    // category.
    EXPECT_EQ(cells(rkLine1, 1), (QStringList{"L1", "L2", "L3", "L4", "L7"}));
    EXPECT_EQ(cells(rkLine1, 26), (QStringList{"1", "1", "3", "", "1"}));
    // Runner L4's row carries the text for its status 3.
    EXPECT_EQ(cells(rkLine1, 16).value(3), StatusText(3));
    EXPECT_EQ(placeMemory("IdNr"), (QList<int>{1, 2, 3, 4, 7}));
    // The memory keeps -1 as the place of the unranked runner, which the page shows as an empty
    // cell.
    EXPECT_EQ(placeMemory("Platz"), (QList<int>{1, 1, 3, -1, 1}));
    // Differences to the leader are 0 for both tied runners and one Min for L3.
    EXPECT_EQ(placeMemory("Diff").mid(0, 3), (QList<int>{0, 0, Min}));
    form->miReportEndeClick();

    // Only the ranked, in the official list by course.
    WhenDialogOpens<TBereichPXErgebnisForm>([](TBereichPXErgebnisForm &d) {
        d.rb_TypBahnClick();
        d.rb_BahnGewertet->click();
        d.btn_OKClick();
    });
    form->miOffiziellClick();
    ASSERT_TRUE(form->InReportMode());
    // Only the ranked runners of course 1 appear, sorted by time across categories: L7 at 25
    // minutes, then L1 and L2 at 30 and L3 at 31.
    EXPECT_EQ(cells(rkGroupHeader, 27), QStringList{"Lang  (5)"});
    EXPECT_EQ(cells(rkLine1, 1), (QStringList{"L7", "L1", "L2", "L3"}));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
}

// Before the first finish the official list is no empty page: its name, the
// header of every category chosen and "+++ keine Ergebnisse"; its heading
// says it is the official one.
// The official lists by club and of single participants give each runner
// the place of the official list by category: the vacant place with the best
// time ranks nobody, and the annulled category has no places, neither on the
// page nor in the club list's interface file.
TEST_F(ZielErgForm, ClubAndSingleListsAndTheFilePlaceAsTheListByCategory)
{
    fill();
    // EtOK1 false makes category 2 the annulled category, so L7 gets no place in any of the lists.
    ASSERT_TRUE(SetRowValues(WKDaten().WKFolder, "Kat", "KatNr", 2, {{"EtOK1", false}}));
    open();
    ASSERT_TRUE(form);
    // Builds one official list with every result in the plain layout and returns each runner's
    // name mapped to the place shown. Any report still open is left first.
    const auto build = [&](void (TBereichPXErgebnisForm::*type)()) {
        WhenDialogOpens<TBereichPXErgebnisForm>([type](TBereichPXErgebnisForm &d) {
            (d.*type)();
            d.rb_KatAlle->click();
            d.rb_LayoutEinfach->setChecked(true);
            d.btn_OKClick();
        });
        if (form->InReportMode())
            form->miReportEndeClick();
        form->miOffiziellClick();
        EXPECT_TRUE(form->InReportMode());
        std::map<QString, QString> places;
        const QStringList names = cells(rkLine1, 1), shown = cells(rkLine1, 26);
        for (int i = 0; i < names.size(); ++i)
            places.emplace(names[i], shown.value(i));
        return places;
    };
    const std::map<QString, QString> byKat = build(&TBereichPXErgebnisForm::rb_TypKatClick);
    EXPECT_EQ(form->Reports().Settings().ReportVariant, 31);
    // The category list is the reference. Tied runners share 1, L4 and L7 have no place, and the
    // vacant place's 20 minutes push nobody down.
    ASSERT_EQ(byKat, (std::map<QString, QString>{{"L1", "1"}, {"L2", "1"}, {"L3", "3"}, {"L4", ""}, {"L7", ""}}));
    EXPECT_EQ(build(&TBereichPXErgebnisForm::rb_TypTeilnClick), byKat);
    EXPECT_EQ(form->Reports().Settings().ReportVariant, 3);
    EXPECT_EQ(build(&TBereichPXErgebnisForm::rb_TypClubClick), byKat);
    EXPECT_EQ(form->Reports().Settings().ReportVariant, 32);

    // The club list's interface file: one line per row, the place last.
    TReportGrid &grid = *form->Reports().CurrentGrid;
    // Interface type and format 0, with the file written into the test's home folder.
    grid.InterfaceType = 0;
    grid.CSVFile = QDir(home.path()).filePath("clubs.csv");
    AppCfg().InterfaceFormat = 0;
    form->WriteInterfaceFile();
    // Read as Latin-1 and split on CRLF, dropping empty pieces such as the one after the last line
    // break.
    QStringList lines = QString::fromLatin1(readFileBytes(grid.CSVFile)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    lines.removeFirst(); // the header
    // The file's lines follow the memory table's records, so ids[i] names the runner of line i.
    const QList<int> ids = placeMemory("IdNr");
    ASSERT_EQ(lines.size(), ids.size());
    std::map<QString, QString> written;
    for (int i = 0; i < ids.size(); ++i) {
        // Each column ends with the delimiter.
        const QChar delimiter = InterfaceLineFormatFromSettings().delimiter;
        ASSERT_TRUE(lines[i].endsWith(delimiter)) << lines[i].toStdString();
        // With d the delimiter, a line ending "d3d" loses its last character and its last section
        // is "3". An unranked runner's line yields an empty place.
        written.emplace(QString("L%1").arg(ids[i]), lines[i].chopped(1).section(delimiter, -1));
    }
    EXPECT_EQ(written, byKat);
}

TEST_F(ZielErgForm, AnOfficialListWithoutResultsSaysSoUnderItsHeadings)
{
    // Two categories with one runner each and no time at all, so nothing can be ranked.
    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
    add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 1}});
    add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"BahnNr1", 1}});
    add("Club", {{"ClubNr", 1}, {"Abk", "TSV"}, {"Ort", "Musterhausen"}});
    runner(1, 1, 1, WKZeitNone);
    runner(2, 2, 1, WKZeitNone);
    open();
    const struct
    {
        const char *name;
        void (TPXZielErgForm::*list)();
        bool byCourse;
        QString heading;
        QStringList headers;
        // The preliminary list's headers show two counts, the official lists' headers one.
        int headerField;
    } cases[] = {
        {"official by category", &TPXZielErgForm::miOffiziellClick, false, "Offizielles Ergebnis",
         {"Herren 21  (0)", "Damen 21  (0)"}, 3},
        {"official by course", &TPXZielErgForm::miOffiziellClick, true, "Offizielles Ergebnis", {"Lang  (0)"}, 27},
        {"preliminary", &TPXZielErgForm::miVorlaeufigClick, false, MLTranslate("Vorlaeufiges Ergebnis"),
         {"Herren 21  (0/1)", "Damen 21  (0/1)"}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Copied so that the handler captures a plain bool by value.
        const bool byCourse = c.byCourse;
        WhenDialogOpens<TBereichPXErgebnisForm>([byCourse](TBereichPXErgebnisForm &d) {
            if (byCourse) {
                d.rb_TypBahnClick();
                d.rb_BahnAlle->click();
            } else {
                d.rb_TypKatClick();
                d.rb_KatAlle->click();
            }
            d.btn_OKClick();
        });
        (form->*c.list)();
        ASSERT_TRUE(form->InReportMode());
        EXPECT_EQ(form->windowTitle(), c.heading);
        EXPECT_EQ(cells(rkGroupHeader, c.headerField), c.headers);
        QStringList texts;
        const TReportGrid &doc = *form->ChildDBReport;
        for (int i = 0; i < doc.Rows.Count(); ++i)
            if (doc.Rows.Kinds[i] == rkText)
                texts << QString(doc.Rows.Strings[i]).remove(QChar(1));
        // Exactly two text rows: the heading, starting with the list's title, then the no-results
        // line.
        ASSERT_EQ(texts.size(), 2) << texts.join(" / ").toStdString();
        EXPECT_TRUE(texts[0].startsWith(c.heading)) << texts[0].toStdString();
        EXPECT_EQ(texts[1], "+++ keine Ergebnisse");
        form->miReportEndeClick();
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
}

TEST_F(ZielErgForm, LargeFormatsPrintWithoutPageHeaderAndTwoLines)
{
    fill();
    open();
    ASSERT_TRUE(form);
    // Large is ticked first because very large stays disabled until then.
    form->fld_LargeFont->click();
    form->fld_VerylargeFont->click();
    WhenDialogOpens<TBereichPXErgebnisForm>([](TBereichPXErgebnisForm &d) {
        // Only category 2 is chosen: the selection is cleared, the cursor moved to category 2, and
        // that record marked.
        d.fr_Kat->fld_Ausw->UnselectAll();
        d.KatDB->locate("KatNr", 2);
        d.fr_Kat->fld_Ausw->ChooseRecord(d.KatDB->bookmark());
        d.btn_OKClick();
    });
    form->miVorlaeufigClick();
    ASSERT_TRUE(form->InReportMode());
    // Very large preliminary by category is variant 14 and prints without a page header.
    EXPECT_EQ(form->Reports().Settings().ReportVariant, 14);
    EXPECT_FALSE(form->Reports().Settings().PrintHeader);
    EXPECT_EQ(cells(rkLine1, 1), QStringList{"L7"});
    // The second line of L7's entry carries the club's abbreviation and place joined, "LG
    // Würzburg".
    EXPECT_EQ(cells(rkLine1 + 1, 2), QStringList{"LG Würzburg"});
    // The title of the large format is the time of day alone.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d$").match(cells(rkGroupHeader, 16).value(0)).hasMatch())
        << cells(rkGroupHeader, 16).value(0).toStdString();
    form->miReportEndeClick();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
}

TEST_F(ZielErgForm, OptionsAreKeptWhenTheWindowCloses)
{
    // Both options are preset in the configuration, so the window's fields have to load them when
    // it opens.
    AppCfg().RptZFormat = MMMSSZ;
    AppCfg().NameLayout = 1;
    open();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->fld_RptzeitFormat->WKZeitTyp(), MMMSSZ);
    EXPECT_EQ(form->fld_NameLayout->NameLayout(), 1);
    form->fld_RptzeitFormat->SetWKZeitTyp(SSMMSS);
    form->fld_NameLayout->SetNameLayout(2);
    // After closing and flushing deferred deletes, the configuration holds the values chosen in
    // the window, SSMMSS and layout 2.
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(AppCfg().RptZFormat, SSMMSS);
    EXPECT_EQ(AppCfg().NameLayout, 2);
}

TEST_F(ZielErgForm, HelpF1AcceleratorsAndGermanSpelling)
{
    fill();
    // Under the German table, as the program runs.
    QWidget owner;
    // The translator hangs on a throwaway widget; Language 3 with LoadTable is the table the
    // comment above names.
    TMLTranslator translator(&owner);
    translator.Language = 3;
    translator.LoadTable();
    // Matches ae, oe or ue before the listed endings, as well as ausgewaehlt, fuer and Gross or
    // gross. A hit in any text of a window fails the test.
    const QRegularExpression ascii(QStringLiteral("(ae|oe|ue)(hl|sch|hr|ber|rz|nge|ss|ufig)|ausgewaehlt|fuer|[Gg]ross"));
    // The results window comes from open, so the fixture's form holds it too; the dialog has no
    // other owner.
    const std::vector<std::pair<const char *, std::function<QWidget *()>>> windows = {
        {"TPXZielErgForm", [this] { return open(); }},
        {"TBereichPXErgebnisForm", [] { return TBereichPXErgebnisForm::CreateForEtappe(nullptr, 1); }},
    };
    for (const auto &[name, make] : windows) {
        SCOPED_TRACE(name);
        QPointer<QWidget> window(make());
        ASSERT_TRUE(window);
        window->show();
        // Pending events are handled so that the shown window is in place before its texts are
        // read.
        QCoreApplication::processEvents();
        for (const QString &t : WindowTexts(window, true))
            EXPECT_FALSE(ascii.match(RemoveAmpersands(t)).hasMatch()) << t.toStdString();
        // Tool buttons are left out of the accelerator check.
        EXPECT_EQ(AcceleratorFaults(window, [](const QAbstractButton *b) { return b->inherits("QToolButton"); }),
                  QStringList());
        const int context = HelpContextOf(window);
        // Help context 5050 for the results window and 10110 for the dialog; each help section
        // needs at least two paragraphs.
        EXPECT_EQ(context, QLatin1String(name) == QLatin1String("TPXZielErgForm") ? 5050 : 10110);
        EXPECT_GE(HelpSectionParagraphs(context), 2);
        // A help button is optional; when one is shown, it has to open the same anchor as F1
        // below.
        if (QAbstractButton *help = ShownHelpButton(window)) {
            help->click();
            EXPECT_EQ(ShownHelpAnchor(), QString::number(context));
            HelpViewer::Quit();
        }
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // F1 goes to the focused widget, or to the window when nothing has focus, and has to open
        // the window's help anchor.
        QApplication::sendEvent(window->focusWidget() ? window->focusWidget() : window.data(), &key);
        EXPECT_EQ(ShownHelpAnchor(), QString::number(context));
        HelpViewer::Quit();
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
        window->close();
        // Only the dialog is deleted here; the results window stays for TearDown, which deletes it
        // through form.
        if (qobject_cast<QDialog *>(window))
            delete window.data();
    }
}

} // namespace
