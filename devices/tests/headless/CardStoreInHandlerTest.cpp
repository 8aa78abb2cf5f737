// The card-store path inside the handler of the driver's data post, as a
// window runs it: the owner of the card is looked up, an unknown card takes a
// reserve place first, and one store writes SITeiln, TeilnZeit and Teiln.
// Meanwhile the next card arrives; no event loop runs inside the handler, so
// it is handled after the store, never inside it.
#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/SIKartenDB.h"
#include "core/TeilnZeitSatz.h"
#include "core/WKCfg.h"
#include "core/tests/CompetitionFixture.h"
#include "core/tests/PrintQt.h"
#include "devices/SIV3ReadDriv.h"
#include "testing/HeadlessApplication.h"
#include "testing/LoopNesting.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
constexpr int kPatience = 15000;
const QDate kSunday(2026, 12, 13);

class CardStoreInHandler : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        addCourse(1, {{1, 31}, {1, 32}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 1}, {"StartZ11", 0},
                    {"StartTyp1", 0}});
        add("Teiln", {{"IdNr", 4}, {"KatNr", 1}, {"Name", "Runner"}, {"Start1", 36000}, {"SIKartenNr1", 12345}});
        data = TPXWKDaten::Create(app, wk);
    }

    // What a window does with each card it takes from the driver; the IdNr it stored under.
    int store(const TControlCard &card)
    {
        Table siTeiln(db, "SITeiln"), teilnZeit(db, "TeilnZeit"), teiln(db, "Teiln");
        Table bahnen(db, "Bahnen"), bahnPosten(db, "BahnPosten"), bahnTeil(db, "BahnTeil");
        for (Table *t : {&siTeiln, &teilnZeit, &teiln, &bahnen, &bahnPosten, &bahnTeil})
            t->open();
        int id = teiln.locate("SIKartenNr1", card.CardNumber) ? teiln.value("IdNr").toInt() : -1;
        if (id < 0) {
            id = data->AddReserveTeiln(teiln);
            if (!teiln.locate("IdNr", id))
                return -1;
        }
        TDBSITeilnSatz record(id, SSMMSS, kSunday, 0, false, TSICardSettings{});
        record.AssignCard(card);
        record.SetStartFinish(36000, WKZeitNone);
        TTeilnZeitSatz times(id);
        if (!times.LoadWithCardUsing(id, record, teilnZeit, bahnPosten, bahnTeil, bahnen, 1, true, true))
            return -1;
        const bool stored = StoreReadCard(record, times, siTeiln, teilnZeit, teiln, [&](Table &t) {
            t.setValue("SIKartenNr1", record.CardNumber);
            t.setValue("Ziel1", record.FinishPunch.Time);
        });
        return stored ? id : -1;
    }

    TempHome home;
    TPXAppCfg app;
    TPXWKCfg wk;
    std::unique_ptr<TPXWKDaten> data;
    TSIV3LeseTreiber driver;
};

TEST_F(CardStoreInHandler, EachCardIsStoredBeforeTheNextOneIsHandled)
{
    ASSERT_NE(dynamic_cast<HeadlessApplication *>(QCoreApplication::instance()), nullptr);
    // The owner's card first, then three cards nobody has: reserve places.
    const QList<int> numbers{12345, 7001, 7002, 7003};
    int arrived = 0;
    // The next card arrives as the driver posts a card it has read.
    const auto arrive = [&] {
        const int number = numbers[arrived++];
        QMetaObject::invokeMethod(
            &driver,
            [this, number] {
                driver.DecodeCard5(QByteArray(1, '\0')
                                   + SIStationSimulator::card5Image(number, 0, 3600, 7200, -1,
                                                                    {{31, 3700}, {32, 3800}}));
                emit driver.WM_SIDATA();
            },
            Qt::QueuedConnection);
    };
    QStringList steps;
    QList<int> ids;
    QObject::connect(&driver, &TAESTreiber::WM_SIDATA, [&] {
        while (const std::unique_ptr<TControlCard> card = driver.CardList.TakeFirst()) {
            steps << "begin " + QString::number(card->CardNumber);
            // The station reads the next card while this one is stored.
            if (arrived < numbers.size())
                arrive();
            ids << store(*card);
            steps << "end " + QString::number(card->CardNumber);
        }
    });

    HeadlessApplication::ResetNestedDeliveries();
    arrive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.size() == 8; }, kPatience));

    EXPECT_EQ(steps, (QStringList{"begin 12345", "end 12345", "begin 7001", "end 7001", "begin 7002", "end 7002",
                                  "begin 7003", "end 7003"}));
    EXPECT_EQ(HeadlessApplication::NestedDeliveries(), 0);
    EXPECT_EQ(LoopNesting::DeepestDelivery(), 1);
    ASSERT_EQ(ids, (QList<int>{4, 5, 6, 7}));
    for (int i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(valueOf("SITeiln", "IdNr", ids[i], "SIKartenNr").toInt(), numbers[i]);
        EXPECT_EQ(valueOf("Teiln", "IdNr", ids[i], "SIKartenNr1").toInt(), numbers[i]);
        EXPECT_EQ(valueOf("TeilnZeit", "TeilnIdNr", ids[i], "CodeNr2").toInt(), 32);
    }
    EXPECT_EQ(valueOf("Teiln", "IdNr", 5, "Name").toString(), "Reserve");
}
} // namespace
