// The speaker and pre-warning windows on an opened competition (zero time
// 1:00): the list as the speaker reads it, the highlights of a later pass,
// marks and the quick search, the choice of timing points in its dialog, a
// pass that never lets events in, the settings; help, Alt+letters and
// spelling of both windows and the dialog.
#include "finish/FinishWindows.h"
#include "finish/LiveList.h"
#include "finish/PXSelectControlDlg.h"
#include "finish/PXZielPrewarn.h"
#include "finish/PXZielSpeaker.h"
#include "finish/tests/LiveListRows.h"

#include "controls/MLFormTranslator.h"
#include "controls/NummernForm.h"
#include "controls/DWEdit.h"
#include "core/TableHelpers.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "testing/LoopNesting.h"
#include "testing/ModalDialogs.h"
#include "testing/TableRows.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

// Failures show the texts, not their bytes.
void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Shorthand for the no-time value: runner() takes any finish below it as a real time and otherwise
// stores it as the running time as well.
constexpr TWKZeit N = WKZeitNone;


// Makes the speaker form's protected controls, grid, timer and chosen points public, so the tests
// can set fields and call the handlers directly. The constructors are inherited so that Create can
// build it like the real form.
class TTestSpeakerForm : public TPXZielSpeakerForm
{
public:
    using TPXZielSpeakerForm::TPXZielSpeakerForm;
    using TPXZielSpeakerForm::fld_KatFilter;
    using TPXZielSpeakerForm::fld_ShowSel;
    using TPXZielSpeakerForm::fld_SuchStartnr;
    using TPXZielSpeakerForm::fld_ZielMonIndex;
    using TPXZielSpeakerForm::miSelectControls;
    using TPXZielSpeakerForm::m_points;
    using TPXZielSpeakerForm::RunningDBGrid;
    using TPXZielSpeakerForm::RunningTimer;
    using TPXZielSpeakerForm::tbSelectControls;
};

// The pre-warning form, opened up in the same way, adds the chosen control code and the watch time
// that the tests read back.
class TTestPrewarnForm : public TPXZielPrewarnForm
{
public:
    using TPXZielPrewarnForm::TPXZielPrewarnForm;
    using TPXZielPrewarnForm::Control;
    using TPXZielPrewarnForm::fld_Posten;
    using TPXZielPrewarnForm::RunningDBGrid;
    using TPXZielPrewarnForm::RunningTimer;
    using TPXZielPrewarnForm::WatchTime;
};

// Sets up a small competition and a fixed clock for every test. The windows are held in guarded
// pointers, so a window that deletes itself leaves a null pointer rather than a dangling one.
class LiveWindows : public ProgramWindowFixture
{
protected:
    void SetUp() override
    {
        // The finish windows are registered inside the program setup, before any table is filled
        // or any window is created.
        SetUpProgram([] { RegisterFinishWindows(); });
        // Course 1 has seven points with the codes 31 to 36 and 100, numbered 1 to 7; only code 31
        // carries a real name.
        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
        add("Bahnen", {{"BahnNr", 2}, {"Bez", "Kurz"}});
        int p = 0;
        for (int code : {31, 32, 33, 34, 35, 36, 100})
            add("BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code},
                               {"Bez", code == 31 ? QString("Brücke") : QString("P%1").arg(code)}});
        // Course 2 also uses code 31, under another name, which is why the pre-warning title for
        // 31 reads "Brücke; Turm".
        add("BahnPosten", {{"BahnNr", 2}, {"TbNr", 1}, {"PNr", 1}, {"CodeNr", 31}, {"Bez", "Turm"}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"BahnNr1", 2}, {"StartTyp1", 1}});
        // A category with no course and number 11000; the first test expects it to be left out of
        // the speaker's category choice.
        add("Kat", {{"KatNr", 11000}, {"KatKurz", "Reserve"}, {"KatLang", "Reserve"}});
        // Times are in tenths of a second from the zero time. 18000 is 30:00 and 18600 is 31:00.
        // Runner 4 started at 1:10:00 and is still out. Runner 6 starts at 1:41:40, after the
        // fixed clock. Runner 5 finished with status 2, which the list shows as "Aufg".
        runner(1, 0, 18000);
        runner(2, 0, 18000);
        runner(3, 0, 18600);
        runner(4, 6000, N);
        runner(5, 0, 17000, 2);
        runner(6, 25000, N);
        // 1:33:20 on the day: competition time 20000 (the zero time is 1:00).
        SetClock([] { return QDateTime(QDate(2024, 9, 15), QTime(1, 33, 20)); });
    }
    void TearDown() override
    {
        // Deleting through the guarded pointers is harmless when a window has already gone, since
        // the pointer is then null.
        delete speaker.data();
        delete prewarn.data();
        // An empty function puts the real clock back for the next test.
        SetClock({});
        // Windows that were closed and queued for deletion are destroyed here, before the base
        // fixture tears the program down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgramWindowFixture::TearDown();
    }
    void runner(int id, TWKZeit start, TWKZeit finish, int status = 0)
    {
        add("Teiln", {{"IdNr", id}, {"KatNr", 1}, {"StartNr", 100 + id}, {"Name", QString("Name%1").arg(id)},
                      {"Vorname", "Vera"}, {"Start1", start}, {"Ziel1", finish},
                      {"Zeit1", finish < N ? finish - start : N}, {"NCKen1", status}});
    }
    void setting(const char *section, const char *key, int value)
    {
        IniFile ini(AppCfg().IniName);
        ini.WriteInteger(QLatin1String(section), QLatin1String(key), value);
        ini.UpdateFile();
    }
    void punches(int id, const std::vector<std::pair<int, TWKZeit>> &pairs)
    {
        Table t(WKDaten().WKFolder, "TeilnZeit");
        t.open();
        // Only an existing record is removed, so the first call for a runner simply appends.
        if (t.locate("TeilnIdNr", id))
            t.deleteRecord();
        t.append();
        t.setValue("TeilnIdNr", id);
        for (size_t i = 0; i < pairs.size(); ++i) {
            t.setValue(QString("CodeNr%1").arg(i + 1), pairs[i].first);
            t.setValue(QString("Zeit%1").arg(i + 1), pairs[i].second);
        }
        t.post();
    }
    TTestSpeakerForm *openSpeaker(int katNr)
    {
        setting("TPXZielSpeakerFormSettings", "ClassNo", katNr);
        speaker = TChildFormAllg::Create<TTestSpeakerForm>(nullptr, nullptr);
        return speaker;
    }
    TTestPrewarnForm *openPrewarn(int control)
    {
        setting("TPXZielPrewarnFormSettings", "Control", control);
        prewarn = TChildFormAllg::Create<TTestPrewarnForm>(nullptr, nullptr);
        return prewarn;
    }
    static bool cyan(TLiveListGrid *grid, int row, int column)
    {
        TLiveListModel *m = grid->listModel();
        return m->data(m->index(row, column), Qt::BackgroundRole).value<QColor>() == TLiveListModel::highlightColor();
    }

    QPointer<TTestSpeakerForm> speaker;
    QPointer<TTestPrewarnForm> prewarn;
};

using S = TPXZielSpeakerForm;
using P = TPXZielPrewarnForm;

TEST_F(LiveWindows, TheSpeakerReadsPlacesGapsAndRunningTimes)
{
    // At the fixed clock the competition time is 20000. Runner 104 has run 20000 − 6000 = 14000,
    // which is 23:20, and stands first as the one still on the course.
    openSpeaker(1);
    EXPECT_EQ(speaker->windowTitle(), "Sprecher-Unterstützung - Herren 21");
    EXPECT_EQ(speaker->fld_KatFilter->currentText(), "H21");
    // The reserve places are nobody the speaker announces.
    EXPECT_EQ(speaker->fld_KatFilter->count(), 2);
    EXPECT_EQ(speaker->fld_KatFilter->findData(11000), -1);
    // The finishers follow by time. 101 and 102 share place 1 at 30:00. 103 is third with 18600 −
    // 18000 = 600, shown as +1:00. After them come 106, who has not started yet (25000 is
    // 1:41:40), and the retired 105.
    EXPECT_EQ(ShownRows(speaker->RunningDBGrid, {S::ColStartNr, S::ColPl, S::ColZeit, S::ColDiff, S::ColStart}),
              (QStringList{"104||23:20||1:10:00", "101|1|30:00|0:00|1:00:00", "102|1|30:00|0:00|1:00:00",
                           "103|3|31:00|+1:00|1:00:00", "106||||1:41:40", "105||Aufg||1:00:00"}));
    // At most a progress note may have been shown while the list was filled.
    EXPECT_TRUE(messages.texts().isEmpty() || messages.texts() == QStringList{"Aktualisiere die Anzeige ..."})
        << messages.texts().join('|').toStdString();
    EXPECT_TRUE(speaker->RunningTimer->isActive());
    // The speaker list refreshes every 3000 ms.
    EXPECT_EQ(speaker->RunningTimer->interval(), 3000);

    // A minute later the runner on the course has moved on, nothing else changed.
    SetClock([] { return QDateTime(QDate(2024, 9, 15), QTime(1, 34, 20)); });
    // At 1:34:20 the competition time is 20600, so 20600 − 6000 = 14600, which shows as 24:20.
    speaker->RunningTimerTimer();
    EXPECT_EQ(ShownRows(speaker->RunningDBGrid, {S::ColStartNr, S::ColZeit}).value(0), "104|24:20");
    // A running time that merely grows does not highlight the row.
    EXPECT_FALSE(cyan(speaker->RunningDBGrid, 0, S::ColName));

    // Sorted by start number instead.
    speaker->fld_ZielMonIndex->setCurrentIndex(SortStartNr);
    // The change handler is called by hand, because setting the index directly does not run it.
    speaker->fld_ZielMonIndexChange();
    EXPECT_EQ(ShownRows(speaker->RunningDBGrid, {S::ColStartNr}),
              (QStringList{"101", "102", "103", "104", "105", "106"}));
    // Closing the window stores the sort order and the category in the settings.
    speaker->close();
    const IniFile ini(AppCfg().IniName);
    EXPECT_EQ(ini.ReadInteger("TPXZielSpeakerFormSettings", "SortOrder", -1), SortStartNr);
    EXPECT_EQ(ini.ReadInteger("TPXZielSpeakerFormSettings", "ClassNo", -1), 1);
}

TEST_F(LiveWindows, ChosenPointsShowTheirSplitsAndANewTimeLightsItsCell)
{
    // 101 reaches code 31 at 5000 and code 32 at 9000; 105 reaches code 31 at 4800.
    punches(1, {{31, 5000}, {32, 9000}});
    punches(5, {{31, 4800}});
    openSpeaker(1);
    // The split columns stay hidden until points are chosen.
    EXPECT_TRUE(speaker->RunningDBGrid->isColumnHidden(S::ColP1));

    // Six points are refused; five are stored and shown.
    WhenDialogOpens<TPXSelectControlForm>([this](TPXSelectControlForm &d) {
        EXPECT_EQ(d.windowTitle(), "Wähle Zwischenzeiten");
        EXPECT_EQ(d.fld_KatLang->text(), "Herren 21");
        // The list offers the seven points of course 1, the course of category 1.
        ASSERT_EQ(d.fld_SpeakerCodes->count(), 7);
        EXPECT_EQ(d.fld_SpeakerCodes->item(0)->text(), "   1   1  31 Brücke");
        for (int i = 0; i < 6; ++i)
            d.fld_SpeakerCodes->item(i)->setCheckState(Qt::Checked);
        d.btn_OK->click();
        // After the refused first OK the dialog stays open, and the message explains why.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(messages.texts().last(), "Maximal dürfen 5 Zwischenzeiten angezeigt werden");
        d.fld_SpeakerCodes->item(5)->setCheckState(Qt::Unchecked);
        d.btn_OK->click();
    });
    speaker->miSelectControlsClick();
    ASSERT_EQ(speaker->m_points.size(), 5);
    EXPECT_FALSE(speaker->RunningDBGrid->isColumnHidden(S::ColP1 + 4));
    EXPECT_EQ(speaker->RunningDBGrid->listModel()->headerData(S::ColP1, Qt::Horizontal, Qt::DisplayRole).toString(),
              "31 Brücke");
    EXPECT_EQ(speaker->fld_ZielMonIndex->itemText(SortSplit1), "31 Brücke");
    // Back at the list: the splits, no highlight.
    EXPECT_EQ(ShownRows(speaker->RunningDBGrid, {S::ColStartNr, S::ColP1, S::ColP1 + 1}).mid(1, 2),
              (QStringList{"101|+0:20 (2)|15:00 (1)", "102||"}));
    // 105's own 4800 is the best at code 31 and is shown as a time, 8:00 (1), rather than a gap.
    EXPECT_EQ(ShownRows(speaker->RunningDBGrid, {S::ColStartNr, S::ColP1}).last(), "105|8:00 (1)");

    // New punches for 103 appear between passes. The next pass lights up the new split and the
    // name, but neither the place nor the finish time.
    punches(3, {{31, 5100}, {32, 8000}});
    speaker->RunningTimerTimer();
    // The row is looked up by start number, because the pass may have moved it.
    const int p3 = int(ShownRows(speaker->RunningDBGrid, {S::ColStartNr}).indexOf("103"));
    EXPECT_TRUE(cyan(speaker->RunningDBGrid, p3, S::ColP1 + 1));
    EXPECT_TRUE(cyan(speaker->RunningDBGrid, p3, S::ColName));
    EXPECT_FALSE(cyan(speaker->RunningDBGrid, p3, S::ColPl));
    EXPECT_FALSE(cyan(speaker->RunningDBGrid, p3, S::ColZeit));

    // "Löschen" takes every highlight away.
    speaker->miClearSelTimeClick();
    EXPECT_FALSE(cyan(speaker->RunningDBGrid, p3, S::ColName));
}

TEST_F(LiveWindows, WithoutACategoryTheListIsEmptyAndNoPointsCanBeChosen)
{
    // With no category chosen the list stays empty and the point dialog cannot be opened.
    openSpeaker(0);
    EXPECT_EQ(speaker->RunningDBGrid->listModel()->rowCount(), 0);
    EXPECT_FALSE(speaker->miSelectControls->isEnabled());
    EXPECT_FALSE(speaker->tbSelectControls->isEnabled());
    EXPECT_EQ(speaker->windowTitle(), "Sprecher-Unterstützung - Bitte wählen");
    speaker->fld_KatFilter->setCurrentIndex(speaker->fld_KatFilter->findText("H21"));
    // Choosing H21 and calling the handler fills the list and enables the point choice.
    speaker->fld_KatFilterChange();
    EXPECT_EQ(speaker->RunningDBGrid->listModel()->rowCount(), 6);
    EXPECT_TRUE(speaker->miSelectControls->isEnabled());
}

TEST_F(LiveWindows, MarksHighlightsAndTheQuickSearch)
{
    openSpeaker(1);
    TLiveListGrid *grid = speaker->RunningDBGrid;
    // Row 1 is 101, because the running 104 sorts first. A right click marks it, and the toggle
    // then shows marked rows only.
    speaker->RunningDBGridRightClick(1); // 101
    speaker->fld_ShowSel->click();
    EXPECT_EQ(ShownRows(grid, {S::ColSel, S::ColStartNr}), QStringList{"X|101"});
    speaker->fld_ShowSel->click();
    EXPECT_EQ(grid->listModel()->rowCount(), 6);

    // A double click turns the highlight on, a second one turns it off, and the refresh timer
    // keeps running through both.
    speaker->RunningDBGridDblClick(2); // 102: name and place light up
    EXPECT_TRUE(cyan(grid, 2, S::ColName));
    EXPECT_TRUE(cyan(grid, 2, S::ColPl));
    speaker->RunningDBGridDblClick(2);
    EXPECT_FALSE(cyan(grid, 2, S::ColName));
    EXPECT_TRUE(speaker->RunningTimer->isActive());

    speaker->fld_SuchStartnr->setText("103");
    // The search highlights 103 (row 3) and empties the field for the next number.
    speaker->SearchStartNr();
    EXPECT_TRUE(cyan(grid, 3, S::ColName));
    EXPECT_TRUE(speaker->fld_SuchStartnr->text().isEmpty());
    speaker->fld_SuchStartnr->setText("999");
    // An unknown number leaves only a message.
    speaker->SearchStartNr();
    EXPECT_EQ(messages.texts().last(), "Startnummer unbekannt");

    // The title row: the first right click turns the column green, the next
    // one does nothing, the third turns it back.
    const auto green = [grid] { return grid->listModel()->greenColumn(S::ColName); };
    grid->titleRightClick(S::ColName);
    EXPECT_TRUE(green());
    grid->titleRightClick(S::ColName);
    EXPECT_TRUE(green());
    grid->titleRightClick(S::ColName);
    EXPECT_FALSE(green());
}

// The current row stays on whom it showed when a new sort order or a pass
// moves the rows: a finish that takes the lead, an arrival at the point
// before the chosen one.
TEST_F(LiveWindows, TheCurrentRowFollowsItsRunnerWhenTheRowsMove)
{
    // Reads the start number in the current row, whatever column the cursor is in.
    const auto currentStartNr = [](TLiveListGrid *grid) {
        const QModelIndex at = grid->currentIndex();
        return grid->listModel()->index(at.row(), S::ColStartNr).data().toString();
    };
    // Puts the cursor on the runner's row; the assert ends the lambda when the number is not
    // listed.
    const auto choose = [this](TLiveListGrid *grid, const QString &startNr) {
        const int row = int(ShownRows(grid, {S::ColStartNr}).indexOf(startNr));
        ASSERT_GE(row, 0);
        grid->setCurrentIndex(grid->listModel()->index(row, S::ColName));
    };

    // For the pre-warning at code 31: 101 arrived at 2000 and 104 at 19000.
    punches(1, {{31, 2000}});
    punches(4, {{31, 19000}});
    openSpeaker(1);
    openPrewarn(31);
    TLiveListGrid *list = speaker->RunningDBGrid;
    choose(list, "103");
    speaker->fld_ZielMonIndex->setCurrentIndex(SortStartNr);
    speaker->fld_ZielMonIndexChange();
    EXPECT_EQ(currentStartNr(list), "103");

    speaker->fld_ZielMonIndex->setCurrentIndex(SortZeit);
    speaker->fld_ZielMonIndexChange();
    choose(list, "102");
    // 103 takes the lead.
    ASSERT_TRUE(SetRowValues(WKDaten().WKFolder, "Teiln", "IdNr", 3, {{"Ziel1", 17000}, {"Zeit1", 17000}}));
    speaker->RunningTimerTimer();
    EXPECT_EQ(ShownRows(list, {S::ColStartNr}).mid(1, 3), (QStringList{"103", "101", "102"}));
    // The cursor stays with 102 although its row moved down by one.
    EXPECT_EQ(currentStartNr(list), "102");

    list = prewarn->RunningDBGrid;
    choose(list, "104");
    // 102 arrives at 10000, between 101's 2000 and 104's 19000, so it is placed above 104. The
    // cursor still stays on 104.
    punches(2, {{31, 10000}});
    prewarn->RunningTimerTimer();
    EXPECT_EQ(ShownRows(list, {P::ColStartNr}), (QStringList{"101", "102", "104"}));
    EXPECT_EQ(list->listModel()->index(list->currentIndex().row(), P::ColStartNr).data().toString(), "104");
}

// A pass is whole: no event is let in while it runs, so a choice of the
// user runs before or after it, never inside.
TEST_F(LiveWindows, NoEventComesInsideAPass)
{
    openSpeaker(1);
    openPrewarn(31);
    // Four zero-delay timers are queued, two passes and two user choices. The nesting counter then
    // tells whether any of them was delivered inside another.
    LoopNesting::Reset();
    QTimer::singleShot(0, speaker, [this] { speaker->RunningTimerTimer(); });
    QTimer::singleShot(0, prewarn, [this] { prewarn->RunningTimerTimer(); });
    QTimer::singleShot(0, prewarn, [this] {
        prewarn->fld_Posten->setCurrentIndex(prewarn->fld_Posten->findData(100));
        prewarn->fld_PostenClick();
    });
    QTimer::singleShot(0, speaker, [this] {
        speaker->fld_KatFilter->setCurrentIndex(speaker->fld_KatFilter->findText("D21"));
        speaker->fld_KatFilterChange();
    });
    // Runs the queued timers, and processEvents also handles whatever they queued in turn.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(LoopNesting::NestedDeliveries(), 0);
    EXPECT_EQ(LoopNesting::DeepestDelivery(), 1);
    // The control choice took effect. D21 has no runners, because all six are in category 1, so
    // the speaker list ends up empty.
    EXPECT_EQ(prewarn->Control, 100);
    EXPECT_EQ(speaker->RunningDBGrid->listModel()->rowCount(), 0);
}

TEST_F(LiveWindows, ThePreWarningListsRecentArrivalsAtThePoint)
{
    // Watch time 30 minutes at 1:33:20 (20000): from 2000 on.
    punches(1, {{31, 2000}});
    // 1400 lies before the watch start of 2000, so 102 is left out.
    punches(2, {{31, 1400}});
    openPrewarn(31);
    EXPECT_EQ(prewarn->windowTitle(), "Ankündigung - 31 Brücke; Turm");
    EXPECT_EQ(prewarn->fld_Posten->itemText(1), "31 Brücke; Turm");
    // 101 arrived 2000 tenths (3:20) after the zero time 1:00, which is 1:03:20 by the clock.
    EXPECT_EQ(ShownRows(prewarn->RunningDBGrid, {P::ColStartNr, P::ColUhrzeit, P::ColZeit, P::ColBez}),
              QStringList{"101|1:03:20|3:20|Brücke"});
    EXPECT_FALSE(cyan(prewarn->RunningDBGrid, 0, P::ColName));
    // The pre-warning list refreshes every 5000 ms.
    EXPECT_EQ(prewarn->RunningTimer->interval(), 5000);

    // A new arrival lights up the name and the clock time, but not the category.
    punches(4, {{31, 19000}});
    prewarn->RunningTimerTimer();
    EXPECT_EQ(ShownRows(prewarn->RunningDBGrid, {P::ColStartNr}), (QStringList{"101", "104"}));
    EXPECT_TRUE(cyan(prewarn->RunningDBGrid, 1, P::ColName));
    EXPECT_TRUE(cyan(prewarn->RunningDBGrid, 1, P::ColUhrzeit));
    EXPECT_FALSE(cyan(prewarn->RunningDBGrid, 1, P::ColKat));

    // A right click hides the row until the list is rebuilt.
    prewarn->RunningDBGridRightClick(0);
    EXPECT_EQ(ShownRows(prewarn->RunningDBGrid, {P::ColStartNr}), QStringList{"104"});
    // Rebuilding brings the hidden row back and clears the highlight left by the last pass.
    prewarn->miRefreshClick();
    EXPECT_EQ(ShownRows(prewarn->RunningDBGrid, {P::ColStartNr}), (QStringList{"101", "104"}));
    EXPECT_FALSE(cyan(prewarn->RunningDBGrid, 1, P::ColName));

    // A shorter watch time: the older one leaves.
    WhenDialogOpens<TNummernForm>([](TNummernForm &d) {
        d.fld_Nummer->setText("20");
        d.btn_OK->click();
    });
    prewarn->miSetWatchTimeClick();
    EXPECT_EQ(ShownRows(prewarn->RunningDBGrid, {P::ColStartNr}), QStringList{"104"});
    // Closing stores the watch time and the control.
    prewarn->close();
    const IniFile ini(AppCfg().IniName);
    EXPECT_EQ(ini.ReadInteger("TPXZielPrewarnFormSettings", "WatchTime", -1), 20);
    EXPECT_EQ(ini.ReadInteger("TPXZielPrewarnFormSettings", "Control", -1), 31);
}

TEST_F(LiveWindows, ThePreWarningWithoutTimingPointsClosesAtOnce)
{
    {
        // Removes every timing point, one record at a time, until the table is empty.
        Table t(WKDaten().WKFolder, "BahnPosten");
        t.open();
        while (!t.isEmpty()) {
            t.first();
            t.deleteRecord();
        }
    }
    openPrewarn(31);
    // The window reports the missing points as the first message.
    EXPECT_EQ(messages.texts().value(0), "Keine Zeitnahmepunkte definiert");
    // Lets the queued close take effect. The pointer may be null afterwards, which also counts as
    // not visible.
    QCoreApplication::processEvents();
    EXPECT_FALSE(prewarn && prewarn->isVisible());
}

TEST_F(LiveWindows, HelpF1AcceleratorsAndGermanSpelling)
{
    QWidget owner;
    TMLTranslator translator(&owner);
    translator.Language = 3;
    translator.LoadTable();
    // Flags spellings that write ae, oe or ue in place of an umlaut, such as "fuer" or "loesch".
    // The ampersands of accelerators are removed first.
    const QRegularExpression ascii(
        QStringLiteral("(ae|oe|ue)(hl|sch|hr|ber|rz|nge|ss|ufig|gt)|naechst|fuer|loesch|einfueg|Waehl|duerf"));
    // Each entry gives a name for the trace, the expected help context and a way to open the
    // window.
    const std::vector<std::tuple<const char *, int, std::function<QWidget *()>>> windows = {
        {"TPXZielSpeakerForm", 5100, [this] { return openSpeaker(1); }},
        {"TPXZielPrewarnForm", 5120, [this] { return openPrewarn(31); }},
        {"TPXSelectControlForm", 5100, [] { return new TPXSelectControlForm(nullptr, 1, WKDaten().WKFolder, 1); }},
    };
    for (const auto &[name, context, make] : windows) {
        SCOPED_TRACE(name);
        QPointer<QWidget> window(make());
        ASSERT_TRUE(window);
        window->show();
        QCoreApplication::processEvents();
        for (const QString &t : WindowTexts(window, true))
            EXPECT_FALSE(ascii.match(RemoveAmpersands(t)).hasMatch()) << t.toStdString();
        // Tool buttons are left out of the accelerator check.
        EXPECT_EQ(AcceleratorFaults(window, [](const QAbstractButton *b) { return b->inherits("QToolButton"); }),
                  QStringList());
        EXPECT_EQ(HelpContextOf(window), context);
        EXPECT_GE(HelpSectionParagraphs(context), 3);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // F1 goes to the focused widget, or to the window when nothing has focus. The help viewer
        // must then open at the context number.
        QApplication::sendEvent(window->focusWidget() ? window->focusWidget() : window.data(), &key);
        EXPECT_EQ(ShownHelpAnchor(), QString::number(context));
        HelpViewer::Quit();
        // The dialog is deleted here. The two forms are left to TearDown through their guarded
        // pointers.
        if (qobject_cast<QDialog *>(window))
            delete window.data();
    }
}

} // namespace
