// The finish windows going while the server is away: whatever their parts'
// ends make the server status say (a table closed finds its session lost,
// a new one is tried and fails), no handler of theirs runs on a window
// being taken apart, and what they kept stays in the workstation's file.
// Its own test program, so that the sanitizer run takes it too.
#include "finish/PXZielFinishPC.h"

#include "controls/DWEdit.h"
#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "core/WKZeit.h"
#include "platform/Clock.h"
#include "platform/ServerStatus.h"
#include "platform/Table.h"
#include "shell/FormRegistry.h"
#include "shell/tests/ServerWorkstation.h"
#include "testing/TableRows.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TOutageFinishForm : public TPXZielFinishPCForm
{
public:
    using TPXZielFinishPCForm::TPXZielFinishPCForm;
    using TPXZielFinishPCForm::fld_CodeNr;
    using TPXZielFinishPCForm::fld_StartNr;
};

// A part of a window that, as it goes, finds the server away, whatever the
// timing of the window's own tables: it goes with the window's children,
// after the window's own members.
class TFindsServerAway : public QObject
{
public:
    using QObject::QObject;
    ~TFindsServerAway() override { ServerStatus::report(false, QStringLiteral("connection lost")); }
};

constexpr int kPatience = 15000;
const QDate kDay(2026, 12, 13);

// A competition on a server of the test's own: zero time 10:00, runners
// with the start numbers 10 to 10 + Runners - 1.
class WindowsInOutage : public ::testing::Test
{
protected:
    static constexpr int Runners = 20;
    void SetUp() override
    {
        QString why;
        if (!own.ready(&why))
            GTEST_SKIP() << why.toStdString();
        own.standForTheRunsServer();
        if (!workstation.start(home.path()))
            GTEST_SKIP() << "no test server";
        TPXWKCfg cfg;
        cfg.SetDefaults();
        cfg.WKNr = 1;
        cfg.Name = QStringLiteral("Stadtlauf");
        cfg.StZTDate[1] = cfg.ZTDate = DateToDays(kDay);
        cfg.StZT[1] = cfg.ZT = 10 * WKZeitHour;
        ASSERT_EQ(WKDaten().CreateWK(cfg), 0);
        WKCfg().WKNr = 1;
        ASSERT_EQ(WKDaten().OpenWK(), 0);
        AppCfg().SheetMode = 0;
        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}, {"StartTyp1", 1}});
        add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}, {"Bez", "Lauf"}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        for (int i = 0; i < Runners; ++i)
            add("Teiln", {{"IdNr", i + 1}, {"KatNr", 1}, {"StartNr", 10 + i}, {"Start1", 600},
                          {"Name", QStringLiteral("Läufer %1").arg(i + 1)}, {"Vorname", "A"}});
        SetClock([] { return QDateTime(kDay, QTime(10, 40, 7, 300)); });
    }
    void TearDown() override
    {
        SetClock({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        workstation.stop();
    }
    static QString db() { return WKDaten().WKDatabase(); }
    static void add(const QString &table, const std::map<QString, QVariant> &values) { AddRow(db(), table, values); }
    static void press(TDWIntegerEdit *startNr, int number)
    {
        startNr->setText(QString::number(number));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(startNr, &key);
    }
    static int journalRecords()
    {
        Table log(db(), QStringLiteral("FinishLog"));
        log.open();
        return log.recordCount();
    }

    OwnTestServer own;
    TempHome home;
    ServerWorkstation workstation;
    ScriptedMessages messages;
};

// The PC-clock window holding presses kept while the server is stopped is
// closed, as the volunteer closes it (the question answered "keep them"),
// and as the program's end takes it down: the program goes on, the server
// status said on the way what the window's parts found, every press waits
// in the workstation's file, and the window opened once the server is back
// stores each of them once.
TEST_F(WindowsInOutage, ThePCClockWindowClosedWithKeptPressesWhileTheServerIsStoppedKeepsThem)
{
    RegisterChildForm<TPXZielFinishPCForm>();
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "closed by the volunteer" : "taken down at the program's end");
        const int before = journalRecords();
        QPointer<TOutageFinishForm> form = TChildFormAllg::Create<TOutageFinishForm>(nullptr, nullptr);
        ASSERT_TRUE(form) << messages.texts().join('|').toStdString();
        form->fld_CodeNr->setText("100");
        ASSERT_TRUE(own.halt());
        constexpr int Presses = 8;
        for (int i = 0; i < Presses; ++i) {
            SetClock([i] { return QDateTime(kDay, QTime(10, 41, 0).addMSecs(i * 1500)); });
            press(form->fld_StartNr, 10 + i);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(form->ClockFeed()->Count(), Presses);
        new TFindsServerAway(form);
        QSignalSpy said(&ServerStatus::instance(), &ServerStatus::stateChanged);
        if (asked) {
            messages.answer(ModalResult::Yes); // close with the times kept
            form->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        delete form.data();
        ASSERT_FALSE(form);
        EXPECT_GT(said.size(), 0);
        EXPECT_EQ(WaitingFinishWindows(db()).value(QStringLiteral("TPXZielFinishPCForm")), Presses);

        ASSERT_TRUE(own.resume());
        ASSERT_TRUE(QTest::qWaitFor([] { return ServerStatus::instance().reachable(); }, kPatience));
        QPointer<TOutageFinishForm> again = TChildFormAllg::Create<TOutageFinishForm>(nullptr, nullptr);
        ASSERT_TRUE(again) << messages.texts().join('|').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return again->ClockFeed()->Count() == 0; }, kPatience));
        EXPECT_EQ(journalRecords(), before + Presses);
        EXPECT_TRUE(WaitingFinishWindows(db()).isEmpty());
        delete again.data();
    }
}

} // namespace
