// The competition's zero time changed by another workstation while this
// one's finish windows stand, on either engine: on a server through its
// copy of the settings, in a folder through the settings file itself. The
// main window follows the change, and every time taken from then on is
// turned into a competition time with the zero time the competition has
// now, in a window opened before the change as in one opened after it.
#include "finish/FinishJournal.h"
#include "finish/PXZielFinishPC.h"
#include "finish/PXZielZeitenAuswerten.h"

#include "controls/DWEdit.h"
#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "core/WKZeit.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "shell/tests/ServerWorkstation.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class TZeroTimeFinishForm : public TPXZielFinishPCForm
{
public:
    using TPXZielFinishPCForm::TPXZielFinishPCForm;
    using TPXZielFinishPCForm::fld_CodeNr;
    using TPXZielFinishPCForm::fld_StartNr;
};

class TZeroTimeEvalForm : public TPXZielZeitenAuswertenForm
{
public:
    using TPXZielZeitenAuswertenForm::TPXZielZeitenAuswertenForm;
    using TPXZielZeitenAuswertenForm::fld_NCKen;
    using TPXZielZeitenAuswertenForm::fld_Start;
    using TPXZielZeitenAuswertenForm::fld_Ziel;
};

const QDate kDay(2024, 9, 15);
constexpr int kPatience = 15000;

// Competition 1, zero time 10:00 on kDay, course 1 with the finish 100;
// Anna (start number 10) and Max (12); times shown to the tenth; the main
// window up.
class ZeroTimeChange : public testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        if (server()) {
            if (!workstation.start(home.path()))
                GTEST_SKIP() << "no test server (run through ctest)";
        } else {
            ASSERT_TRUE(BeginProgram());
            SetAppCfg(std::make_unique<TPXAppCfg>());
            SetWKCfg(std::make_unique<TPXWKCfg>());
            SetWKDaten(TPXWKDaten::Create(AppCfg(), WKCfg()));
        }
        InstallDefaultLayouts();
        InstallDefaultLabelLayouts();
        TPXWKCfg cfg;
        cfg.SetDefaults();
        cfg.WKNr = 1;
        cfg.Name = QStringLiteral("Stadtlauf");
        cfg.StZTDate[1] = cfg.ZTDate = DateToDays(kDay);
        cfg.StZT[1] = cfg.ZT = 10 * WKZeitHour;
        ASSERT_EQ(WKDaten().CreateWK(cfg), 0);
        WKCfg().WKNr = 1;
        ASSERT_EQ(WKDaten().OpenWK(), 0);
        AppCfg().SetLastWK(1);
        AppCfg().RptZFormat = std::uint8_t(SSMMSSZ);
        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
        add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}, {"Bez", "Lauf"}});
        add("BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", 1}, {"CodeNr", 100}, {"Bez", "Ziel"}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 10}, {"Start1", 0}, {"Name", "Berger"}, {"Vorname", "Anna"}});
        add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"StartNr", 12}, {"Start1", 0}, {"Name", "Huber"}, {"Vorname", "Max"}});
        SetWKOpener({[] { return WKDaten().OpenWK(); }, [] { WKDaten().WKFolder.clear(); }});
        main = TPXMainForm::Create();
        ASSERT_EQ(WKCfg().WKNr, 1);
    }
    void TearDown() override
    {
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TChildFormAllg *>(w))
                windows << w;
        for (const QPointer<QWidget> &w : windows)
            delete w.data();
        delete main.data();
        SetWKOpener({});
        SetClock({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (server())
            workstation.stop();
        else
            ForgetProgramState();
    }

    bool server() const { return GetParam() == Engine::Server; }
    static void add(const QString &table, const std::map<QString, QVariant> &values)
    {
        AddRow(WKDaten().WKDatabase(), table, values);
    }
    static int teiln(int id, const char *field)
    {
        return RowValue(WKDaten().WKDatabase(), "Teiln", "IdNr", id, field).toInt();
    }
    static QList<TWKZeit> journalTimes()
    {
        QList<TWKZeit> times;
        Table log(WKDaten().WKDatabase(), QStringLiteral("FinishLog"));
        log.open();
        for (log.first(); !log.eof(); log.next())
            times << TFinishJournal::RecordOf(log).zeit;
        return times;
    }
    // Another workstation sets the zero time, on a connection of its own:
    // on a server from its own program folder, without one into the
    // settings file of the competition's folder.
    bool otherWorkstationSets(TWKZeit zero)
    {
        const QString folder = server() ? home.path() + "/other/PXWK0001" : WKDaten().WKFolder;
        const QString database = WKCfg().ServerDatabase;
        std::atomic<bool> stored{false};
        std::thread other([&] {
            try {
                TPXWKCfg cfg;
                cfg.SetFileFolder(folder);
                cfg.ServerDatabase = database;
                cfg.Load();
                cfg.StZT[1] = cfg.ZT = zero;
                cfg.Save();
                stored = true;
            } catch (const std::exception &) {
            }
            if (!database.isEmpty())
                Database::release(database);
        });
        other.join();
        return stored;
    }
    // A press of the space bar for the start number at the finish 100.
    static void press(TZeroTimeFinishForm *form, int startNr)
    {
        form->fld_CodeNr->setText("100");
        form->fld_StartNr->setText(QString::number(startNr));
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(form->fld_StartNr, &space);
    }

    TempHome home;
    ServerWorkstation workstation;
    ScriptedMessages messages;
    QPointer<TPXMainForm> main;
};

// Two presses 0.25 s apart after the zero time went from 10:00 to 10:10:
// one in the window that stood before the change, one in a window opened
// after it. Both are 30:07.x after the zero time the competition has.
TEST_P(ZeroTimeChange, PressesAcrossAZeroTimeChangeAreStoredAgainstTheNewZeroTime)
{
    ASSERT_TRUE(main);
    QPointer<TZeroTimeFinishForm> before = TChildFormAllg::Create<TZeroTimeFinishForm>(nullptr, nullptr);
    ASSERT_TRUE(before) << messages.texts().join('|').toStdString();

    const TWKZeit zero = 10 * WKZeitHour + 10 * WKZeitMinute;
    ASSERT_TRUE(otherWorkstationSets(zero));
    // On a server the look asks on a thread of its own and answers later.
    main->FollowServerSettings();
    QTest::qWaitFor([&] { return WKCfg().ZeroTime() == zero; }, kPatience);
    ASSERT_EQ(WKCfg().ZeroTime(), zero) << "the main window did not follow";

    SetClock([] { return QDateTime(kDay, QTime(10, 40, 7, 300)); });
    press(before, 10);
    EXPECT_TRUE(QTest::qWaitFor([] { return journalTimes().size() == 1; }, kPatience));
    delete before.data();

    QPointer<TZeroTimeFinishForm> after = TChildFormAllg::Create<TZeroTimeFinishForm>(nullptr, nullptr);
    ASSERT_TRUE(after) << messages.texts().join('|').toStdString();
    SetClock([] { return QDateTime(kDay, QTime(10, 40, 7, 550)); });
    press(after, 12);
    EXPECT_TRUE(QTest::qWaitFor([] { return journalTimes().size() == 2; }, kPatience));

    const TWKZeit first = 30 * WKZeitMinute + 73, second = 30 * WKZeitMinute + 75;
    EXPECT_EQ(journalTimes(), (QList<TWKZeit>{first, second}));
    EXPECT_EQ(teiln(1, "Ziel1"), first);
    EXPECT_EQ(teiln(2, "Ziel1"), second);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// "Zeiten auswerten" shows Anna's clock times (start 10:23:00, finish
// punch 10:40:07,3) when the zero time goes from 10:00 to 10:10: the times
// shown follow it (10:33:00, 10:50:07,3: her times in the competition stay
// as stored), and a Tab through the start field, a change of the status and
// "Speichern" store her start as it was.
TEST_P(ZeroTimeChange, TimeEvaluationShowsTheZeroTimeAndKeepsAStartNobodyEdited)
{
    ASSERT_TRUE(main);
    const TWKZeit start = 23 * WKZeitMinute, finish = 40 * WKZeitMinute + 73;
    ASSERT_TRUE(SetRowValues(WKDaten().WKDatabase(), "Teiln", "IdNr", 1, {{"Start1", start}, {"Ziel1", finish}}));
    add("TeilnZeit", {{"TeilnIdNr", 1}, {"CodeNr1", 100}, {"Zeit1", finish}});
    AppCfg().StZAbs = true;
    QPointer<TZeroTimeEvalForm> eval = TChildFormAllg::Create<TZeroTimeEvalForm>(nullptr, nullptr);
    ASSERT_TRUE(eval) << messages.texts().join('|').toStdString();
    ASSERT_TRUE(eval->fld_Start->isEnabled());
    EXPECT_EQ(eval->fld_Start->text(), "10:23:00,0");
    EXPECT_EQ(eval->fld_Ziel->text(), "10:40:07,3");
    EXPECT_TRUE(eval->ZeitenLines().join('|').contains("10:40:07,3")) << eval->ZeitenLines().join('|').toStdString();

    const TWKZeit zero = 10 * WKZeitHour + 10 * WKZeitMinute;
    ASSERT_TRUE(otherWorkstationSets(zero));
    main->FollowServerSettings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return WKCfg().ZeroTime() == zero; }, kPatience))
        << "the main window did not follow";
    EXPECT_TRUE(QTest::qWaitFor([&] { return eval->fld_Start->text() == "10:33:00,0"; }, kPatience))
        << eval->fld_Start->text().toStdString();
    EXPECT_EQ(eval->fld_Ziel->text(), "10:50:07,3");
    EXPECT_TRUE(eval->ZeitenLines().join('|').contains("10:50:07,3")) << eval->ZeitenLines().join('|').toStdString();
    EXPECT_FALSE(eval->IsModified());

    // Tab through the start field as it shows.
    eval->fld_Start->setFocus();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(eval->fld_Start, &out);
    EXPECT_EQ(eval->fld_Start->Time(), start);
    // A status changed, and stored.
    eval->fld_NCKen->setCurrentIndex(1);
    emit eval->fld_NCKen->activated(1);
    ASSERT_TRUE(eval->IsModified());
    eval->miPostClick();
    EXPECT_FALSE(eval->IsModified()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(teiln(1, "NCKen1"), 1);
    EXPECT_EQ(teiln(1, "Start1"), start);

    // A start typed as a clock time is read against the zero time there is.
    eval->fld_Start->setFocus();
    eval->fld_Start->setText("10:35:00,0");
    QApplication::sendEvent(eval->fld_Start, &out);
    EXPECT_EQ(eval->fld_Start->Time(), 25 * WKZeitMinute);
    delete eval.data();
}

INSTANTIATE_TEST_SUITE_P(Engines, ZeroTimeChange, testing::Values(Engine::Sqlite, Engine::Server),
                         [](const testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

} // namespace
