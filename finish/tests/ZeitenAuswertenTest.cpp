// The time evaluation, its chip panel and the manual time entry on an
// opened competition (zero time 10:00, the course 31, 32, 100 with named
// controls, individual starts): the time list and its edits through the
// time dialog, the save and its questions, the cards of the chip panel, the
// entry fields with Enter and the log; help, Alt+letters and spelling.
#include "finish/PXStempelDlg.h"
#include "entries/SuchTeilnForm.h"
#include "finish/PXZielEingabe.h"
#include "finish/PXZielZeitenAuswerten.h"
#include "finish/PXZielZeitenAuswertenSI.h"

#include "controls/DWCombo.h"
#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWEdit.h"
#include "controls/NummernForm.h"
#include "core/FieldRules.h"
#include "core/MLTranslator.h"
#include "core/SIKartenDB.h"
#include "core/TableHelpers.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "reports/RptGrids.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "testing/ModalDialogs.h"
#include "testing/RecordedSounds.h"
#include "testing/TableRows.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

// Short name for WKZeitNone, the value Ziel1 is expected to hold once a finish is taken off or an
// entry is refused.
constexpr TWKZeit N = WKZeitNone;
using Pairs = QList<std::pair<int, int>>;

// Lifts members of the evaluation window into public view so the tests can reach its table, grid
// and fields directly. It adds no behaviour of its own.
class TTestEvalForm : public TPXZielZeitenAuswertenForm
{
public:
    using TPXZielZeitenAuswertenForm::TPXZielZeitenAuswertenForm;
    using TPXZielZeitenAuswertenForm::ChildDB;
    using TPXZielZeitenAuswertenForm::ChildDBGrid;
    using TPXZielZeitenAuswertenForm::fld_BahnName;
    using TPXZielZeitenAuswertenForm::fld_indexname;
    using TPXZielZeitenAuswertenForm::fld_NCKen;
    using TPXZielZeitenAuswertenForm::fld_RptzeitFormat;
    using TPXZielZeitenAuswertenForm::fld_Start;
};

// The same for the chip panel's window: its grid, the card number and name fields, and the buttons
// that step through the stored cards.
class TTestEvalSIForm : public TPXZielZeitenAuswertenSIForm
{
public:
    using TPXZielZeitenAuswertenSIForm::TPXZielZeitenAuswertenSIForm;
    using TPXZielZeitenAuswertenSIForm::ChildDBGrid;
    using TPXZielZeitenAuswertenSIForm::fld_aktName;
    using TPXZielZeitenAuswertenSIForm::fld_SIKartenNr;
    using TPXZielZeitenAuswertenSIForm::nav_SITeilnNext;
    using TPXZielZeitenAuswertenSIForm::nav_SITeilnPrior;
};

// The same for the manual entry window, including its log grid and the label that shows the
// runner's name.
class TTestEntryForm : public TPXZielEingabeForm
{
public:
    using TPXZielEingabeForm::TPXZielEingabeForm;
    using TPXZielEingabeForm::fld_AutoZeit;
    using TPXZielEingabeForm::fld_CodeNr;
    using TPXZielEingabeForm::fld_RptzeitFormat;
    using TPXZielEingabeForm::fld_StartNr;
    using TPXZielEingabeForm::fld_Ziel;
    using TPXZielEingabeForm::lbl_TeilnName;
    using TPXZielEingabeForm::ReportGrid;
};

// Every test starts from the same competition: zero time 10:00, read options for chips, the
// course, and two runners. Berger has start number 10, starts at 600 and owns card 111. Huber has
// start number 12, starts at 1200 and has no card. Times are on the tenth-second scale the
// automatic-time case shows, where 40:07 is 40 * 600 + 70. So 600 is one minute after zero and
// 1200 is two.
class EvaluationWindows : public ProgramWindowFixture
{
protected:
    void SetUp() override
    {
        // If the program's own setup fails fatally, SetUp stops here rather than adding rows to a
        // competition that was never opened.
        ASSERT_NO_FATAL_FAILURE(SetUpProgram([] {}, {.mainWindow = false,
                                                     .zeroTime = 10 * WKZeitHour,
                                                     .competition = [](TPXWKCfg &cfg) {
                                                         // These turn on the chip read options, so the chip
                                                         // panel can be opened and show split and finish
                                                         // times.
                                                         cfg.SIOptionsOK = true;
                                                         cfg.SIReadSplitTimes = true;
                                                         cfg.SIReadFinishTime = true;
                                                     }}));
        // Lists and the helper t() both show minutes:seconds. Typed times count from zero time
        // until a test sets StZAbs to true, which makes them clock times.
        AppCfg().RptZFormat = MMMSS;
        AppCfg().StZAbs = false;
        // Adds the course 31, 32, 100 with the control names P31, P32 and P100, which the expected
        // time lines are compared against.
        addFinishCourse();
        // Category 11000 is the one the chip panel treats as a reserve place.
        add("Kat", {{"KatNr", 11000}, {"KatKurz", "Res"}});
        add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 10}, {"Start1", 600}, {"SIKartenNr1", 111},
                      {"Name", "Berger"}, {"Vorname", "Anna"}});
        add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"StartNr", 12}, {"Start1", 1200}, {"Name", "Huber"}, {"Vorname", "Max"}});
        // A fixed PC clock makes automatic times repeatable. 10:40:07.3 is stored as 40 * 600 +
        // 70, so the tenths do not appear.
        SetClock([] { return QDateTime(QDate(2024, 9, 15), QTime(10, 40, 7, 300)); });
    }
    void TearDown() override
    {
        // Every child window is collected first, through QPointer. If deleting one window also
        // takes another with it, that pointer goes null, and deleting null does nothing.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TChildFormAllg *>(w))
                windows << w;
        for (const QPointer<QWidget> &w : windows)
            delete w.data();
        SetClock({});
        // Flushes pending deleteLater calls while the program fixture still exists, before its own
        // TearDown runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgramWindowFixture::TearDown();
    }
    // Writes one TeilnZeit row with the pairs in the order given. For example
    // {{31,1200},{100,3000}} gives CodeNr1=31, Zeit1=1200, CodeNr2=100, Zeit2=3000.
    void punches(int id, const std::vector<std::pair<int, TWKZeit>> &pairs)
    {
        std::map<QString, QVariant> v{{"TeilnIdNr", id}};
        for (size_t i = 0; i < pairs.size(); ++i) {
            v[QString("CodeNr%1").arg(i + 1)] = pairs[i].first;
            v[QString("Zeit%1").arg(i + 1)] = pairs[i].second;
        }
        add("TeilnZeit", v);
    }
    Pairs stored(int id)
    {
        Pairs list;
        // Reads the slots back in order, up to 50 of them, and stops at the first code that is
        // missing or negative. A participant with no row therefore gives an empty list.
        for (int i = 1; i <= 50; ++i) {
            const QVariant code = RowValue(WKDaten().WKFolder, "TeilnZeit", "TeilnIdNr", id, QString("CodeNr%1").arg(i));
            if (!code.isValid() || code.toInt() < 0)
                break;
            list.append({code.toInt(),
                         RowValue(WKDaten().WKFolder, "TeilnZeit", "TeilnIdNr", id, QString("Zeit%1").arg(i)).toInt()});
        }
        return list;
    }
    int teiln(int id, const char *field) { return RowValue(WKDaten().WKFolder, "Teiln", "IdNr", id, field).toInt(); }
    // Uses the same format as the time list, so expected lines can be built from numbers.
    static QString t(TWKZeit z) { return WKZeitToStr(z, MMMSS); }
    static void enter(QWidget *w)
    {
        // The key goes straight to the widget and is handled at once, so the field needs no focus.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w, &key);
    }
    // The time dialog answered with a time.
    static void answerTime(TWKZeit z)
    {
        // Registers the answer for the next time dialog. It must be called before the click that
        // opens the dialog, because the dialog is modal.
        WhenDialogOpens<TPXStempelForm>([z](TPXStempelForm &d) {
            d.fld_CodeZeit->setText(t(z));
            d.btn_OK->click();
        });
    }
    void storeCard(int id, int cardNr, const std::vector<std::pair<int, TWKZeit>> &pairs)
    {
        // The card belongs to participant id and carries the same day and zero time as the
        // fixture's clock and competition.
        TDBSITeilnSatz c(id, MMMSS, QDate(2024, 9, 15), 10 * WKZeitHour, false);
        c.CardNumber = cardNr;
        c.ReadTime = 45550.5;
        // Punches are added in the order given, which is the order the chip panel lists them.
        for (const auto &[code, time] : pairs)
            c.Punches.Add(quint16(code), time);
        Table si(WKDaten().WKFolder, "SITeiln");
        si.open();
        // A failed ASSERT inside a void helper returns from this helper only. The calling test
        // carries on.
        ASSERT_TRUE(c.SaveToTable(si));
    }
};

TEST_F(EvaluationWindows, TheTimeListIsEditedAndSavedWhole)
{
    // Punch 77 is not on the course, so it appears as a fourth line with an empty control name.
    punches(1, {{31, 1200}, {100, 3000}, {77, 2000}});
    auto *form = TChildFormAllg::Create<TTestEvalForm>(nullptr, nullptr);
    // The course number followed by its name.
    EXPECT_EQ(form->fld_BahnName->text(), "1 Lang");
    EXPECT_EQ(form->ZeitenLines(), (QStringList{"31\tP31\t" + t(1200), "32\tP32\t", "100\tP100\t" + t(3000),
                                                "77\t\t" + t(2000)}));
    // Inserting at 32: every punch finds its control again.
    form->SelectZeile(1);
    // Queued before the click: the dialog opened by the insert gets 1800 for control 32.
    answerTime(1800);
    form->miStempelInsertClick();
    EXPECT_TRUE(form->IsModified());
    // The insert fills the empty control 32 in place; the other punches keep their lines.
    EXPECT_EQ(form->ZeitenLines()[1], "32\tP32\t" + t(1800));
    // Delete works on extra punches only; on a control it beeps.
    RecordedSounds sounds;
    form->SelectZeile(0);
    form->miStempelDeleteClick();
    EXPECT_EQ(sounds.types, QList<unsigned>{0});
    form->SelectZeile(3);
    form->miStempelDeleteClick();
    EXPECT_EQ(form->ZeitenLines().size(), 3);
    form->miPostClick();
    EXPECT_FALSE(form->IsModified());
    // Only the course's punches are written back, in course order.
    EXPECT_EQ(stored(1), (Pairs{{31, 1200}, {32, 1800}, {100, 3000}}));
    // Ziel1 is the time at the last control, 100. Zeit1 is that time minus Start1: 3000 - 600 =
    // 2400.
    EXPECT_EQ(teiln(1, "Ziel1"), 3000);
    EXPECT_EQ(teiln(1, "Zeit1"), 2400);

    // Editing a control through the dialog ("Zeit bearbeiten").
    form->SelectZeile(2);
    answerTime(3100);
    form->miStempelEditClick();
    form->miPostClick();
    EXPECT_EQ(teiln(1, "Ziel1"), 3100);
    // 1200, 1800, 3100 rise, so no ascending question or warning is shown.
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();

    // "Suchen nach ..." finds a participant by the key of the sort order.
    form->fld_indexname->SelectIndex("StartNr");
    // With the StartNr sort order chosen, the search dialog asks for a start number: 12 finds IdNr
    // 2.
    WhenDialogOpens<TSuchTeilnForm>([](TSuchTeilnForm &d) {
        d.fld_StartNr->setText("12");
        d.btn_OK->click();
    });
    form->miSuchenClick();
    EXPECT_EQ(FieldAsInt(form->ChildDB->fieldByName("IdNr")), 2);
    // Huber has no punches, so every control of the course shows an empty time.
    EXPECT_EQ(form->ZeitenLines(), (QStringList{"31\tP31\t", "32\tP32\t", "100\tP100\t"}));
    form->fld_indexname->SelectIndex(QString());
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 1));

    // "Zeiten überprüfen" recomputes everybody from the punches.
    {
        // Changes Ziel1 behind the window's back, so the check below has something to correct.
        Table teilnTable(WKDaten().WKFolder, "Teiln");
        teilnTable.open();
        ASSERT_TRUE(teilnTable.locate("IdNr", 1));
        teilnTable.edit();
        teilnTable.setValue("Ziel1", 9999);
        teilnTable.post();
    }
    // Recomputes Ziel1 from the stored punches, which puts back 3100.
    form->miCheckZeitenClick();
    EXPECT_EQ(teiln(1, "Ziel1"), 3100);
    ASSERT_EQ(messages.shown.size(), 1);
    // The check ends with a single message, expected to end in ": 1".
    EXPECT_TRUE(messages.texts()[0].endsWith(": 1")) << messages.texts()[0].toStdString();
}

// "Ja" to the save question and "Nein" to the ascending one: the edits and
// the participant stay on the screen; nothing is written.
TEST_F(EvaluationWindows, LeavingAChangedParticipantAsksAndKeepsHimOnNo)
{
    punches(1, {{31, 500}, {32, 1500}, {100, 3000}, {77, 2000}});
    auto *form = TChildFormAllg::Create<TTestEvalForm>(nullptr, nullptr);
    form->SelectZeile(3);
    form->miStempelDeleteClick();
    ASSERT_TRUE(form->IsModified());
    // Queued answers are used in order. The first answers the save question and the second the
    // ascending question.
    messages.answer(ModalResult::Yes);
    messages.answer(ModalResult::No);
    TDWTableModel *m = form->ChildDBGrid->tableModel();
    // Moving the grid's current row is what triggers the leaving check and its questions.
    form->ChildDBGrid->setCurrentIndex(m->index(1, 0));
    EXPECT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(messages.texts().value(1), MLTranslate("Die Zeiten sind nicht aufsteigend.\\\\nTrotzdem speichern?"));
    // After "Nein" the grid stays on participant 1 and the deleted line stays deleted on screen.
    EXPECT_EQ(FieldAsInt(form->ChildDB->fieldByName("IdNr")), 1);
    EXPECT_TRUE(form->IsModified());
    EXPECT_EQ(form->ZeitenLines().size(), 3);
    // Nothing was written, so TeilnZeit still has all four punches, including 77.
    EXPECT_EQ(stored(1).size(), 4);

    // "Ja" and "Ja": stored, and the grid moves on.
    messages.answer(ModalResult::Yes);
    messages.answer(ModalResult::Yes);
    form->ChildDBGrid->setCurrentIndex(m->index(1, 0));
    // After two "Ja" answers the row moves on and the save leaves out the deleted 77.
    EXPECT_EQ(FieldAsInt(form->ChildDB->fieldByName("IdNr")), 2);
    EXPECT_FALSE(form->IsModified());
    EXPECT_EQ(stored(1), (Pairs{{31, 500}, {32, 1500}, {100, 3000}}));
}

TEST_F(EvaluationWindows, AFailedSaveSaysSoAndKeepsTheEdits)
{
    punches(1, {{31, 1200}, {32, 1500}, {100, 3000}});
    // Participant 3 carries status 7, which the valuation combo has no item for.
    add("Teiln", {{"IdNr", 3}, {"KatNr", 1}, {"StartNr", 13}, {"Start1", 600}, {"NCKen1", 7}});
    auto *form = TChildFormAllg::Create<TTestEvalForm>(nullptr, nullptr);
    form->SelectZeile(2);
    answerTime(3300);
    form->miStempelEditClick();
    // The trigger makes every update of Teiln abort, so the save fails at the database.
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuse BEFORE UPDATE ON Teiln BEGIN SELECT RAISE(ABORT, 'refused'); END", "Teiln");
    // The save shows its message and then leaves through SilentAbort instead of returning.
    EXPECT_THROW(form->miPostClick(), SilentAbort);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith("Die Zeiten wurden nicht gespeichert.")) << messages.texts()[0].toStdString();
    EXPECT_TRUE(form->IsModified());
    // The stored punches still hold 3000 while the screen keeps the edited 3300, so nothing is
    // lost by the failure.
    EXPECT_EQ(stored(1), (Pairs{{31, 1200}, {32, 1500}, {100, 3000}}));
    EXPECT_EQ(form->ZeitenLines()[2], "100\tP100\t" + t(3300));

    // A status of the user shows no item; the participant without punches has none;
    // a mass start cannot be edited; without course the line says so.
    Database::open(WKDaten().WKFolder).exec("DROP TRIGGER refuse", "Teiln");
    // Drops the unsaved edit so the grid can move to participant 3 without a save question.
    form->miCancelClick();
    TDWTableModel *m = form->ChildDBGrid->tableModel();
    form->ChildDBGrid->setCurrentIndex(m->index(2, 0));
    EXPECT_EQ(FieldAsInt(form->ChildDB->fieldByName("IdNr")), 3);
    // An unknown status selects no item at all, index -1.
    EXPECT_EQ(form->fld_NCKen->currentIndex(), -1);
    EXPECT_EQ(form->ZeitenLines(), (QStringList{"31\tP31\t", "32\tP32\t", "100\tP100\t"}));
    // With individual starts the start field can be edited.
    EXPECT_TRUE(form->fld_Start->isEnabled());
    {
        Table kat(WKDaten().WKFolder, "Kat");
        kat.open();
        ASSERT_TRUE(kat.locate("KatNr", 1));
        kat.edit();
        // StartTyp1 0 with StartZ11 300 gives the category a mass start at 300.
        kat.setValue("StartTyp1", 0);
        kat.setValue("StartZ11", 300);
        kat.post();
    }
    // The window reads the changed category only when it is refreshed.
    form->miRefreshClick();
    EXPECT_FALSE(form->fld_Start->isEnabled());
    EXPECT_EQ(form->fld_Start->Time(), 300);
    {
        Table kat(WKDaten().WKFolder, "Kat");
        kat.open();
        ASSERT_TRUE(kat.locate("KatNr", 1));
        kat.edit();
        // Course 5 does not exist, so the course line reports that none is defined.
        kat.setValue("BahnNr1", 5);
        kat.post();
    }
    form->miRefreshClick();
    EXPECT_EQ(form->fld_BahnName->text(), "- Keine Strecke definiert für diese Kategorie -");
}

TEST_F(EvaluationWindows, TheChipPanelShowsWhoseCardItIsAndGivesItAway)
{
    // Card 111 for Berger, ending at control 100 at 3000.
    storeCard(1, 111, {{31, 1200}, {32, 1500}, {100, 3000}});
    // A reserve place in category 11000 with card 333 and only one punch.
    add("Teiln", {{"IdNr", 3}, {"KatNr", 11000}, {"Name", "Reserve"}, {"ClubNr", -1}, {"SIKartenNr1", 333}});
    storeCard(3, 333, {{31, 1300}});
    auto *form = TChildFormAllg::Create<TTestEvalSIForm>(nullptr, nullptr);
    // The first grid row is Berger, whose own card is shown.
    EXPECT_EQ(form->fld_SIKartenNr->text(), "111");
    EXPECT_EQ(form->ShownOwner(), TTestEvalSIForm::Owner::Self);
    EXPECT_EQ(form->StempelLines().size(), 4); // the empty first line and the three punches

    // Max has no card. Another card is found by its number: on a reserve
    // place it shows green, with another runner red; a number without card
    // changes nothing.
    TDWTableModel *m = form->ChildDBGrid->tableModel();
    form->ChildDBGrid->setCurrentIndex(m->index(1, 0));
    // Huber has no card, so the number field is empty.
    EXPECT_EQ(form->fld_SIKartenNr->text(), "");
    // Each search answers the number dialog before the button that opens it is clicked.
    const auto search = [&](const char *number) {
        WhenDialogOpens<TNummernForm>([number](TNummernForm &d) {
            d.fld_Nummer->setText(number);
            d.btn_OK->click();
        });
        form->tbRefSIKarteSuchenClick();
    };
    search("333");
    EXPECT_EQ(form->fld_SIKartenNr->text(), "333");
    EXPECT_EQ(form->ShownOwner(), TTestEvalSIForm::Owner::Reserve);
    EXPECT_EQ(form->fld_aktName->palette().color(QPalette::Text), QColor(Qt::darkGreen));
    // A number with no stored card leaves the panel on the card it showed.
    search("999");
    EXPECT_EQ(form->fld_SIKartenNr->text(), "333");
    form->nav_SITeilnPrior->click(); // the cards in number order: 111 before 333
    EXPECT_EQ(form->fld_SIKartenNr->text(), "111");
    EXPECT_EQ(form->ShownOwner(), TTestEvalSIForm::Owner::Other);
    EXPECT_EQ(form->fld_aktName->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(form->fld_aktName->text(), "Anna Berger");

    // Gives the shown card 111 to the current runner, Huber. Berger keeps it as well, hence the
    // warning.
    form->btn_AssignSIKarteClick();
    EXPECT_EQ(messages.texts(), QStringList{MLTranslate("Dieser Chip ist jetzt mindestens zwei Teilnehmern "
                                                       "zugeordnet.\\\\nBitte überprüfen!")});
    EXPECT_EQ(teiln(2, "SIKartenNr1"), 111);
    // Huber's finish comes from the card's punch at 100. His run is 3000 - 1200 = 1800.
    EXPECT_EQ(teiln(2, "Ziel1"), 3000);
    EXPECT_EQ(teiln(2, "Zeit1"), 1800);
    EXPECT_EQ(form->ShownOwner(), TTestEvalSIForm::Owner::Self);

    // Deleting the reserve place's card takes the reserve place with it.
    form->ChildDBGrid->setCurrentIndex(m->index(2, 0));
    // Grid row 2 is the reserve place, IdNr 3, with card 333.
    EXPECT_EQ(form->fld_SIKartenNr->text(), "333");
    messages.shown.clear();
    // "Ja" answers the single notice that the reserve place will go.
    messages.answer(ModalResult::Yes);
    form->btn_DeleteSIKarteClick();
    EXPECT_EQ(messages.texts(), QStringList{"Der Reserveplatz wird gelöscht."});
    // Both the participant row and its card row are gone.
    EXPECT_FALSE(RowValue(WKDaten().WKFolder, "Teiln", "IdNr", 3, "IdNr").isValid());
    EXPECT_FALSE(RowValue(WKDaten().WKFolder, "SITeiln", "IdNr", 3, "IdNr").isValid());
}

TEST_F(EvaluationWindows, TimesAreTypedWithEnterAndLogged)
{
    // Records the beeps from here on, so each beep is checked by type.
    RecordedSounds sounds;
    auto *form = TChildFormAllg::Create<TTestEntryForm>(nullptr, nullptr);
    EXPECT_EQ(form->fld_CodeNr->text(), "100"); // the last control of the courses
    form->fld_StartNr->setText("12");
    // Enter on the start number moves on to the time. Enter on the time stores it.
    enter(form->fld_StartNr);
    form->fld_Ziel->setText(t(3000));
    enter(form->fld_Ziel);
    EXPECT_EQ(form->LastResult(), 1);
    // A stored entry clears the start number for the next runner.
    EXPECT_EQ(form->fld_StartNr->text(), "");
    EXPECT_EQ(teiln(2, "Ziel1"), 3000);

    // No time: the finish is taken off again, with a second row and the beep.
    form->fld_StartNr->setText("12");
    // An empty time with Enter removes the finish. LastResult 50 marks that, and a beep of type
    // 1000 goes with it.
    form->fld_Ziel->clear();
    enter(form->fld_Ziel);
    EXPECT_EQ(form->LastResult(), 50);
    EXPECT_EQ(teiln(2, "Ziel1"), N);
    EXPECT_EQ(sounds.types, QList<unsigned>{1000});
    QStringList rows;
    for (int i = 0; i < form->ReportGrid->Rows.Count(); ++i)
        rows << form->ReportGrid->Rows.Strings[i];
    // The log gets exactly one row marking the deleted time.
    EXPECT_EQ(rows.filter("*** Zeit gelöscht:").size(), 1) << rows.join("\n").toStdString();

    // With automatic times the start number's Enter stores the PC time (10:40:07 is 40:07).
    form->fld_AutoZeit->click();
    // Automatic time disables the time field. Enter on the start number then stores the PC clock.
    EXPECT_FALSE(form->fld_Ziel->isEnabled());
    form->fld_StartNr->setText("12");
    enter(form->fld_StartNr);
    EXPECT_EQ(form->LastResult(), 1);
    // 10:40:07 is 40 minutes 7 seconds after zero, which is 24070.
    EXPECT_EQ(teiln(2, "Ziel1"), 40 * 600 + 70);

    // A refusal beeps, says why and keeps the fields.
    sounds.types.clear();
    // No runner has 99. The entry is refused with LastResult 0, and the field is kept for
    // correcting.
    form->fld_StartNr->setText("99");
    enter(form->fld_StartNr);
    EXPECT_EQ(form->LastResult(), 0);
    EXPECT_EQ(messages.texts(), QStringList{"Startnummer unbekannt"});
    EXPECT_EQ(sounds.types, QList<unsigned>{1000});
    EXPECT_EQ(form->fld_StartNr->text(), "99");

    // The control number is written to the ini file when the window closes. processEvents lets the
    // close finish first.
    form->fld_CodeNr->setText("31");
    form->close();
    QCoreApplication::processEvents();
    const IniFile ini(AppCfg().IniName);
    EXPECT_EQ(ini.ReadInteger("TPXZielEingabeFormSettings", "Control", -1), 31);
}

// A runner without start number has an empty number cell, and one without
// finish no valuation yet; a finished runner shows his.
TEST_F(EvaluationWindows, ARunnerWithoutNumberOrFinishShowsEmptyCells)
{
    // StartNr -1 means no number, and the cell shows empty.
    add("Teiln", {{"IdNr", 3}, {"KatNr", 1}, {"StartNr", -1}, {"Start1", 600}, {"Name", "Ohnenummer"}, {"Vorname", "Eva"}});
    add("Teiln", {{"IdNr", 4}, {"KatNr", 1}, {"StartNr", 14}, {"Start1", 600}, {"Ziel1", 3000}, {"Zeit1", 2400},
                  {"Name", "Fertig"}, {"Vorname", "Ida"}});
    auto *form = TChildFormAllg::Create<TTestEvalForm>(nullptr, nullptr);
    TDWTableModel *m = form->ChildDBGrid->tableModel();
    // Columns are found by name, so the checks do not depend on column order.
    const int nameColumn = form->ChildDBGrid->FindColumn("Name"), numberColumn = form->ChildDBGrid->FindColumn("StartNr");
    const struct
    {
        const char *name;
        const char *number;
        const char *valuation;
    } cases[] = {{"Ohnenummer", "", ""}, {"Huber", "12", ""}, {"Fertig", "14", "OK"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int row = -1;
        // The row is found by name, since the grid's sort order decides where each runner lands.
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->data(m->index(r, nameColumn), Qt::DisplayRole).toString() == c.name)
                row = r;
        ASSERT_GE(row, 0);
        EXPECT_EQ(m->data(m->index(row, numberColumn), Qt::DisplayRole).toString(), c.number);
        // Selecting the row loads that runner's valuation into the combo.
        form->ChildDBGrid->setCurrentIndex(m->index(row, 0));
        EXPECT_EQ(form->fld_NCKen->currentText(), c.valuation);
    }
}

// On race day the times come from the numeric keypad: digits alone and
// Enter. A start number nobody has is said at its own Enter, the runner's
// name shows for one that exists, and a refused entry leaves nothing that
// closing the window would ask to store.
TEST_F(EvaluationWindows, KeypadDigitsAreTimesAndAnUnknownNumberIsSaidAtItsEnter)
{
    // SSMMSS with StZAbs on: typed times are clock times, counted from the zero time 10:00.
    AppCfg().RptZFormat = SSMMSS;
    AppCfg().StZAbs = true;
    AppCfg().NameLayout = 0;
    auto *form = TChildFormAllg::Create<TTestEntryForm>(nullptr, nullptr);
    form->fld_CodeNr->setText("100");
    // keyClicks types character by character, as the keypad does, unlike setText.
    QTest::keyClicks(form->fld_StartNr, "99");
    enter(form->fld_StartNr);
    EXPECT_EQ(messages.texts(), QStringList{"Startnummer unbekannt"});
    // The name label stays empty for an unknown number.
    EXPECT_EQ(form->lbl_TeilnName->text(), "");
    EXPECT_EQ(form->LastResult(), 0);

    messages.shown.clear();
    form->fld_StartNr->clear();
    QTest::keyClicks(form->fld_StartNr, "12");
    enter(form->fld_StartNr);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_TRUE(form->lbl_TeilnName->text().contains("Huber")) << form->lbl_TeilnName->text().toStdString();

    // The same clock time reads with digits only, with dots and with colons. For example 104000 is
    // 10:40:00, which is 40 minutes after zero.
    const struct
    {
        const char *code;
        const char *typed;
        TWKZeit time;   // after the zero time 10:00:00
    } keypad[] = {{"31", "104000", 40 * WKZeitMinute},
                  {"32", "10.41.30", 41 * WKZeitMinute + 30 * WKZeitSecond},
                  {"100", "10:42:05", 42 * WKZeitMinute + 5 * WKZeitSecond}};
    // Each entry adds a punch, so the expected list grows in the order typed.
    Pairs expected;
    for (const auto &k : keypad) {
        SCOPED_TRACE(k.typed);
        form->fld_CodeNr->setText(k.code);
        form->fld_StartNr->setText("12");
        form->fld_Ziel->clear();
        QTest::keyClicks(form->fld_Ziel, k.typed);
        enter(form->fld_Ziel);
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join("|").toStdString();
        EXPECT_EQ(form->LastResult(), 1);
        expected.append({QString(k.code).toInt(), k.time});
        EXPECT_EQ(stored(2), expected);
    }
    // Ziel1 follows the punch at the last control, 100.
    EXPECT_EQ(teiln(2, "Ziel1"), 42 * WKZeitMinute + 5 * WKZeitSecond);

    // A time no format reads names the forms the field takes.
    form->fld_StartNr->setText("12");
    form->fld_Ziel->clear();
    // 79 minutes cannot be read, so the message lists the accepted forms.
    QTest::keyClicks(form->fld_Ziel, "107900");
    enter(form->fld_Ziel);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().contains("hh:mm:ss oder nur Ziffern hhmmss"))
        << messages.texts().first().toStdString();

    messages.shown.clear();
    form->close();
    QCoreApplication::processEvents();
    // A refused entry leaves nothing behind, so closing asks no save question.
    EXPECT_FALSE(messages.texts().join("|").contains("speichern")) << messages.texts().join("|").toStdString();
}

// A clock time a digit short ("10124" for 10:12:40) reads as 1:01:24 the
// next morning, a run of 15 hours in a competition of less than 12: the
// entry window and the time dialog ask before they store it. "Nein" stores
// nothing and leaves the digits selected for the right ones; "Ja" stores it.
TEST_F(EvaluationWindows, ATimeBeyondTheCompetitionsSpanIsAskedAboutFirst)
{
    AppCfg().RptZFormat = SSMMSS;
    AppCfg().StZAbs = true;
    AppCfg().NameLayout = 0;
    // 10124 reads as 1:01:24 the next morning, 15:01:24 after the zero time. Huber's run is
    // 15:01:24 - 0:02:00 = 14:59:24; Berger's is 15:01:24 - 0:01:00 = 15:00:24.
    const TWKZeit nextMorning = 15 * WKZeitHour + WKZeitMinute + 24 * WKZeitSecond; // 1:01:24 after zero 10:00
    const struct
    {
        ModalResult answer;
        const char *startNr;
        int id;
        TWKZeit start;
        const char *run;
    } cases[] = {{ModalResult::No, "12", 2, 1200, "Laufzeit von 14:59:24"},
                 {ModalResult::Yes, "10", 1, 600, "Laufzeit von 15:00:24"}};
    for (const auto &c : cases) {
        const ModalResult answer = c.answer;
        const bool yes = answer == ModalResult::Yes;
        SCOPED_TRACE(yes ? "Ja" : "Nein");
        messages.shown.clear();
        auto *form = TChildFormAllg::Create<TTestEntryForm>(nullptr, nullptr);
        form->fld_CodeNr->setText("100");
        form->fld_StartNr->setText(c.startNr);
        form->fld_Ziel->clear();
        QTest::keyClicks(form->fld_Ziel, "10124");
        // The answer is set only around this Enter and cleared afterwards, so no other question
        // can use it.
        messages.answers = {answer};
        enter(form->fld_Ziel);
        messages.answers.clear();
        ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join("|").toStdString();
        EXPECT_TRUE(messages.texts()[0].contains(c.run)) << messages.texts()[0].toStdString();
        EXPECT_TRUE(messages.texts()[0].contains("12 Stunden")) << messages.texts()[0].toStdString();
        EXPECT_EQ(form->LastResult(), yes ? 1 : 0);
        EXPECT_EQ(stored(c.id), (yes ? Pairs{{100, nextMorning}} : Pairs{}));
        if (!yes) {
            // After "Nein" the whole text is selected, so the next digits replace it.
            EXPECT_EQ(form->fld_Ziel->selectedText(), form->fld_Ziel->text());
            // The right digits replace the wrong ones and go in without a question.
            messages.shown.clear();
            // 101240 is 10:12:40, which is 12:40 after zero and well inside the span.
            QTest::keyClicks(form->fld_Ziel, "101240");
            enter(form->fld_Ziel);
            EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join("|").toStdString();
            EXPECT_EQ(stored(2), (Pairs{{100, 12 * WKZeitMinute + 40 * WKZeitSecond}}));
        }
        // Any question the close raises is answered "Nein".
        messages.answers = {ModalResult::No};
        form->close();
        messages.answers.clear();
        QCoreApplication::processEvents();

        // The time dialog of the evaluation asks the same for the same runner.
        TPXStempelForm dialog(nullptr);
        dialog.fld_CodeZeit->SetWKZeitTyp(SSMMSS);
        dialog.fld_CodeZeit->SetAbsolute(true);
        dialog.fld_CodeZeit->SetZeroTime(10 * WKZeitHour);
        dialog.Start = c.start;
        dialog.Span = 12 * WKZeitHour;
        // Control 100 with no time yet.
        dialog.SetStempel(100, WKZeitNone);
        // Shown so that its visibility after OK can be checked.
        dialog.show();
        QTest::keyClicks(dialog.fld_CodeZeit, "10124");
        messages.shown.clear();
        messages.answers = {answer};
        dialog.btn_OK->click();
        messages.answers.clear();
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].contains(c.run)) << messages.texts()[0].toStdString();
        EXPECT_EQ(dialog.result(), yes ? QDialog::Accepted : QDialog::Rejected);
        // "Ja" accepts and hides the dialog. "Nein" keeps it open and leaves the result Rejected.
        EXPECT_EQ(dialog.isVisible(), !yes);
        if (yes) {
            EXPECT_EQ(dialog.StempelZeit, nextMorning);
        }
        // The stack dialog is rejected before it goes out of scope, ready for the next case.
        dialog.reject();
    }
}

// The keypad's digits replace what a field holds when the field is reached:
// the code kept from last time when the window opens, and the digits a
// wrong-format box refused.
TEST_F(EvaluationWindows, TheKeypadsDigitsReplaceTheKeptCodeAndARefusedTime)
{
    AppCfg().RptZFormat = SSMMSS;
    AppCfg().StZAbs = true;
    {
        // The kept control 99 is written and flushed before the window opens, because the window
        // reads it on opening.
        IniFile ini(AppCfg().IniName);
        ini.WriteInteger("TPXZielEingabeFormSettings", "Control", 99);
        ini.UpdateFile();
    }
    auto *form = TChildFormAllg::Create<TTestEntryForm>(nullptr, nullptr);
    // Showing and activating the window gives the code field focus, and focus selects its text.
    form->show();
    QApplication::setActiveWindow(form);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->fld_CodeNr->text(), "99");
    EXPECT_EQ(form->fld_CodeNr->selectedText(), "99");
    // Typing replaces the selected 99 instead of making it 9999.
    QTest::keyClicks(form->fld_CodeNr, "99");
    EXPECT_EQ(form->fld_CodeNr->text(), "99");

    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText("12");
    form->fld_Ziel->clear();
    QTest::keyClicks(form->fld_Ziel, "107900");
    enter(form->fld_Ziel);
    ASSERT_EQ(messages.texts().size(), 1);
    // The refused digits are left selected, so the next digits overwrite them.
    EXPECT_EQ(form->fld_Ziel->selectedText(), "107900");
    messages.shown.clear();
    QTest::keyClicks(form->fld_Ziel, "104000");
    EXPECT_EQ(form->fld_Ziel->text(), "104000");
    enter(form->fld_Ziel);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join("|").toStdString();
    // 104000 is 10:40:00, which is 40 minutes after zero.
    EXPECT_EQ(stored(2), (Pairs{{100, 40 * WKZeitMinute}}));
}

// One keypad digit too many ("0231455" for 02:31:45) is no other time: the
// entry window and the time dialog refuse it with the field's message and
// store nothing, as a clock time and as a running time.
TEST_F(EvaluationWindows, OneKeypadDigitTooManyIsRefusedWithTheFieldsMessage)
{
    AppCfg().RptZFormat = SSMMSS;
    AppCfg().NameLayout = 0;
    // The same seven digits are tried as a clock time and as a running time.
    for (const bool clock : {true, false}) {
        SCOPED_TRACE(clock ? "clock time" : "running time");
        AppCfg().StZAbs = clock;
        messages.shown.clear();
        auto *form = TChildFormAllg::Create<TTestEntryForm>(nullptr, nullptr);
        form->fld_CodeNr->setText("100");
        form->fld_StartNr->setText("12");
        form->fld_Ziel->clear();
        QTest::keyClicks(form->fld_Ziel, "0231455");
        enter(form->fld_Ziel);
        // The message is the field's own format message for SSMMSS in the current mode.
        EXPECT_EQ(messages.texts(), QStringList{WKZeitFormatMessageFor(SSMMSS, clock)});
        EXPECT_EQ(form->LastResult(), 0);
        EXPECT_EQ(stored(2), Pairs{});
        EXPECT_EQ(teiln(2, "Ziel1"), N);
        messages.shown.clear();
        // Any question the close raises is answered "Nein", so nothing is stored on the way out.
        messages.answers = {ModalResult::No};
        form->close();
        messages.answers.clear();
        QCoreApplication::processEvents();

        TPXStempelForm dialog(nullptr);
        dialog.fld_CodeZeit->SetWKZeitTyp(SSMMSS);
        dialog.fld_CodeZeit->SetAbsolute(clock);
        dialog.fld_CodeZeit->SetZeroTime(10 * WKZeitHour);
        // Control 31 with no time yet.
        dialog.SetStempel(31, WKZeitNone);
        dialog.show();
        QTest::keyClicks(dialog.fld_CodeZeit, "0231455");
        messages.shown.clear();
        dialog.btn_OK->click();
        EXPECT_EQ(messages.texts(), QStringList{WKZeitFormatMessageFor(SSMMSS, clock)});
        // The refusal keeps the dialog open with no time taken.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.StempelZeit, WKZeitNone);
        dialog.reject();
    }
}

} // namespace
