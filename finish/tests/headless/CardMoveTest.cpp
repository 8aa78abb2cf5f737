// Stored cards given to and taken from participants on a competition file
// on disk, as the chip panel of the time evaluation does it: what Teiln,
// SITeiln and TeilnZeit hold after each move, and that a move that fails
// half-way leaves all three as they were.
#include "core/MLTranslator.h"
#include "core/RecordInit.h"
#include "core/SIKartenDB.h"
#include "core/tests/CompetitionFixture.h"
#include "finish/CardMove.h"
#include "finish/tests/headless/RefusingWKDaten.h"

#include "platform/Database.h"
#include "testing/TestSupport.h"

namespace {

constexpr TWKZeit N = WKZeitNone;
constexpr TWKZeit kZero = 360000; // 10:00:00
const QDate kSunday(2026, 12, 13);
using Pairs = QList<std::pair<int, int>>;
const QString ToReserve = "Dieser Teilnehmer hatte bereits einen anderen Chip.\\\\nDieser wird jetzt auf einen "
                          "Reserveplatz gespeichert.";

class Questions : public TCardQuestions
{
public:
    int OwnerStartNo(int, qint32) override
    {
        ADD_FAILURE() << "no start number is asked for";
        return -1;
    }
    bool YesNo(const QString &caption, const QString &text) override
    {
        asked << caption + " | " + text;
        if (answers.isEmpty()) {
            ADD_FAILURE() << "unscripted question: " << text.toStdString();
            return false;
        }
        return answers.takeFirst();
    }
    QStringList asked;
    QList<bool> answers;
};

class CardMoveTest : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        addCourse(1, {{1, 31}, {1, 32}, {1, 100}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        add("Kat", {{"KatNr", ReservePlace::KatNr}, {"KatKurz", "Res"}});
        person(1, 1, "Anna", 111);
        person(2, 1, "Bert", -1);
        person(3, 1, "Carl", 333);
        person(4, ReservePlace::KatNr, "Reserve", 444);
        card(1, 111, {{31, 7000}, {32, 8000}, {100, 9000}});
        card(3, 333, {{31, 7100}, {100, 9900}});
        card(4, 444, {{31, 7200}, {32, 8200}, {100, 9200}});
        addPunches(4, {{31, 7200}, {32, 8200}, {100, 9200}});
        addPunches(3, {{31, 7100}, {100, 9900}});

        settings.stage = 1;
        settings.timeFormat = SSMMSS;
        settings.zeroTime = kZero;
        settings.zeroDate = kSunday;
        settings.readSplitTimes = settings.readFinishTime = true; // the card's punches are the times
        move = std::make_unique<TCardMove>(db, settings, &questions);
    }
    void TearDown() override
    {
        move.reset();
        CompetitionFixture::TearDown();
    }
    void person(int id, int kat, const QString &name, int cardNr)
    {
        add("Teiln", {{"IdNr", id}, {"KatNr", kat}, {"StartNr", id * 10}, {"Name", name}, {"Start1", 6000},
                      {"SIKartenNr1", cardNr}, {"NCKen1", 3}});
    }
    void card(int id, int cardNr, const std::vector<std::pair<int, TWKZeit>> &punches)
    {
        TDBSITeilnSatz c(id, SSMMSS, kSunday, kZero, false);
        c.CardNumber = cardNr;
        c.ReadTime = 46000.5;
        for (const auto &[code, time] : punches)
            c.Punches.Add(quint16(code), time);
        Table si(db, "SITeiln");
        si.open();
        ASSERT_TRUE(c.SaveToTable(si));
    }
    QVariant teiln(int id, const char *field) { return valueOf("Teiln", "IdNr", id, field); }
    // The participant that holds a card in SITeiln (-1: nobody), and how many do.
    QList<int> cardHolders(int cardNr)
    {
        QList<int> ids;
        Table si(db, "SITeiln");
        si.open();
        for (si.first(); !si.eof(); si.next())
            if (si.fieldByName("SIKartenNr").asInteger() == cardNr)
                ids << si.fieldByName("IdNr").asInteger();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    Pairs stored(int id)
    {
        Pairs list;
        for (int i = 1; i <= 50; ++i) {
            const QVariant code = valueOf("TeilnZeit", "TeilnIdNr", id, QString("CodeNr%1").arg(i));
            if (!code.isValid() || code.toInt() < 0)
                break;
            list.append({code.toInt(), valueOf("TeilnZeit", "TeilnIdNr", id, QString("Zeit%1").arg(i)).toInt()});
        }
        return list;
    }
    int reserves()
    {
        Table t(db, "Teiln");
        t.open();
        t.setFilter({{"KatNr", ReservePlace::KatNr}});
        return t.recordCount();
    }
    // Every field of every record of the three tables a move writes.
    QStringList everything()
    {
        QStringList rows;
        for (const char *name : {"Teiln", "SITeiln", "TeilnZeit"}) {
            Table t(db, name);
            t.open();
            for (t.first(); !t.eof(); t.next()) {
                QStringList cells{name};
                for (int i = 0; i < t.fieldCount(); ++i)
                    cells << t.field(i).value().toString();
                rows << cells.join('|');
            }
        }
        return rows;
    }

    ScriptedMessages messages;
    Questions questions;
    TCardEntrySettings settings;
    std::unique_ptr<TCardMove> move;
};

} // namespace

TEST_F(CardMoveTest, TheOwnCardRecomputesTheTimesWithoutAQuestion)
{
    const TCardMoveResult r = move->Assign(1, 1);
    EXPECT_EQ(r.outcome, TCardMoveOutcome::Moved);
    EXPECT_TRUE(questions.asked.isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(stored(1), (Pairs{{31, 7000}, {32, 8000}, {100, 9000}}));
    EXPECT_EQ(teiln(1, "Ziel1").toInt(), 9000);
    EXPECT_EQ(teiln(1, "Zeit1").toInt(), 3000);
    EXPECT_EQ(teiln(1, "NCKen1").toInt(), 0);
    EXPECT_EQ(teiln(1, "SIKartenNr1").toInt(), 111);
    EXPECT_EQ(cardHolders(111), QList<int>{1});
}

TEST_F(CardMoveTest, AReservePlacesCardGoesToARunnerAndTheReservePlaceGoes)
{
    const TCardMoveResult r = move->Assign(4, 2);
    EXPECT_EQ(r.outcome, TCardMoveOutcome::Moved);
    EXPECT_TRUE(r.reserveDeleted);
    EXPECT_TRUE(questions.asked.isEmpty());
    EXPECT_EQ(teiln(2, "SIKartenNr1").toInt(), 444);
    EXPECT_EQ(teiln(2, "Ziel1").toInt(), 9200);
    EXPECT_EQ(stored(2), (Pairs{{31, 7200}, {32, 8200}, {100, 9200}}));
    EXPECT_EQ(cardHolders(444), QList<int>{2});
    EXPECT_FALSE(teiln(4, "IdNr").isValid());
    EXPECT_TRUE(stored(4).isEmpty());
    EXPECT_EQ(reserves(), 0);
}

TEST_F(CardMoveTest, ARunnersOwnCardMakesWayToANewReservePlaceWhenHeSaysYes)
{
    // "Nein": nothing moves.
    const QStringList before = everything();
    questions.answers = {false};
    EXPECT_EQ(move->Assign(4, 3).outcome, TCardMoveOutcome::Kept);
    EXPECT_EQ(questions.asked, QStringList{"Chip verschieben | " + ToReserve});
    EXPECT_EQ(everything(), before);

    questions.answers = {true};
    const TCardMoveResult r = move->Assign(4, 3);
    EXPECT_EQ(r.outcome, TCardMoveOutcome::Moved);
    ASSERT_GT(r.reserve, 4);
    EXPECT_EQ(teiln(3, "SIKartenNr1").toInt(), 444);
    EXPECT_EQ(stored(3), (Pairs{{31, 7200}, {32, 8200}, {100, 9200}}));
    EXPECT_EQ(cardHolders(444), QList<int>{3});
    // The old card on its new reserve place, with its own times.
    EXPECT_EQ(teiln(r.reserve, "KatNr").toInt(), ReservePlace::KatNr);
    EXPECT_EQ(teiln(r.reserve, "SIKartenNr1").toInt(), 333);
    EXPECT_EQ(cardHolders(333), QList<int>{r.reserve});
    EXPECT_EQ(stored(r.reserve), (Pairs{{31, 7100}, {100, 9900}}));
    EXPECT_EQ(teiln(r.reserve, "Ziel1").toInt(), 9900);
    // The reserve place whose card moved is gone.
    EXPECT_FALSE(teiln(4, "IdNr").isValid());
    EXPECT_EQ(reserves(), 1);
}

TEST_F(CardMoveTest, ACardOfAnotherRunnerEndsUpWithBothAndSaysSo)
{
    const TCardMoveResult r = move->Assign(1, 2);
    EXPECT_EQ(r.outcome, TCardMoveOutcome::Moved);
    EXPECT_TRUE(r.twoOwners);
    EXPECT_EQ(cardHolders(111), (QList<int>{1, 2}));
    EXPECT_EQ(teiln(1, "SIKartenNr1").toInt(), 111);
    EXPECT_EQ(teiln(2, "SIKartenNr1").toInt(), 111);
    EXPECT_EQ(teiln(2, "Ziel1").toInt(), 9000);
    EXPECT_EQ(messages.texts(), QStringList{MLTranslate("Dieser Chip ist jetzt mindestens zwei Teilnehmern "
                                                       "zugeordnet.\\\\nBitte überprüfen!")});
    EXPECT_EQ(messages.captions(), QStringList{"Chip verschieben"});
}

TEST_F(CardMoveTest, NoCardGoesToAReservePlace)
{
    const QStringList before = everything();
    EXPECT_EQ(move->Assign(1, 4).outcome, TCardMoveOutcome::Refused);
    EXPECT_EQ(messages.texts(), QStringList{"Ein Chip kann nicht auf einen Reserveplatz verschoben werden."});
    EXPECT_EQ(move->Assign(99, 2).outcome, TCardMoveOutcome::NoCard);
    EXPECT_EQ(move->Delete(2).outcome, TCardMoveOutcome::NoCard);
    EXPECT_EQ(everything(), before);
}

TEST_F(CardMoveTest, DeletingACardRemovesAReservePlaceOrMovesTheCardToOne)
{
    questions.answers = {true};
    TCardMoveResult r = move->Delete(4);
    EXPECT_EQ(r.outcome, TCardMoveOutcome::Moved);
    EXPECT_EQ(questions.asked, QStringList{"Chip löschen | Der Reserveplatz wird gelöscht."});
    EXPECT_FALSE(teiln(4, "IdNr").isValid());
    EXPECT_TRUE(cardHolders(444).isEmpty());
    EXPECT_TRUE(stored(4).isEmpty());

    // Carl keeps his times; his card sits on a new reserve place. The reserve
    // place has no course to tell split from finish punches by: it takes the
    // card's punches whole, also when only the split times come from cards.
    move->Settings.readFinishTime = false;
    questions.asked.clear();
    questions.answers = {true};
    r = move->Delete(3);
    EXPECT_EQ(questions.asked, QStringList{"Chip löschen | " + ToReserve});
    ASSERT_GT(r.reserve, 0);
    EXPECT_EQ(teiln(3, "SIKartenNr1").toInt(), -1);
    EXPECT_EQ(stored(3), (Pairs{{31, 7100}, {100, 9900}}));
    EXPECT_EQ(teiln(3, "NCKen1").toInt(), 3);
    EXPECT_EQ(cardHolders(333), QList<int>{r.reserve});
    EXPECT_EQ(teiln(r.reserve, "SIKartenNr1").toInt(), 333);
    EXPECT_EQ(stored(r.reserve), (Pairs{{31, 7100}, {100, 9900}}));
}

TEST_F(CardMoveTest, AMoveThatFailsHalfWayLeavesEveryTableAsItWas)
{
    const QStringList before = everything();
    // The reserve place is made, the card record moved and the reserve's
    // punches written before Teiln refuses the reserve's times.
    Database::open(db).exec("CREATE TRIGGER refuse BEFORE UPDATE ON Teiln BEGIN SELECT RAISE(ABORT, 'refused'); END",
                            "Teiln");
    questions.answers = {true, true};
    EXPECT_ANY_THROW(move->Assign(4, 3));
    EXPECT_EQ(everything(), before);
    EXPECT_ANY_THROW(move->Delete(1));
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(reserves(), 1);
}

// The reserve places a move makes come from the maker the move is given, on
// both paths that make one; a maker that makes none stops the move with every
// table as it was.
TEST_F(CardMoveTest, ReservePlacesComeFromTheMakerTheMoveIsGiven)
{
    QStringList made;
    int next = 70;
    move->Settings.makeReservePlace = [&](Table &teiln) {
        teiln.append();
        InitTeilnDefaults(teiln);
        teiln.setValue("IdNr", next);
        teiln.setValue("KatNr", ReservePlace::KatNr);
        teiln.setValue("Name", "Ersatz");
        teiln.post();
        made << QString::number(next);
        return next++;
    };
    const struct
    {
        const char *name;
        std::function<TCardMoveResult()> run;
        int reserve, cardNr;
    } cases[] = {
        {"Carl's card pushed aside by the reserve's", [this] { return move->Assign(4, 3); }, 70, 333},
        {"Anna's card taken off her", [this] { return move->Delete(1); }, 71, 111},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        questions.answers = {true};
        const TCardMoveResult r = c.run();
        EXPECT_EQ(r.outcome, TCardMoveOutcome::Moved);
        EXPECT_EQ(r.reserve, c.reserve);
        EXPECT_EQ(teiln(c.reserve, "Name").toString(), "Ersatz");
        EXPECT_EQ(teiln(c.reserve, "SIKartenNr1").toInt(), c.cardNr);
        EXPECT_EQ(cardHolders(c.cardNr), QList<int>{c.reserve});
    }
    EXPECT_EQ(made, (QStringList{"70", "71"}));

    const QStringList before = everything();
    for (const TReservePlaceMaker &none : {TReservePlaceMaker([](Table &) { return -1; }), TReservePlaceMaker()}) {
        move->Settings.makeReservePlace = none;
        questions.answers = {true};
        EXPECT_ANY_THROW(move->Delete(3));
        EXPECT_EQ(everything(), before);
    }
}

// A move makes its reserve place with the maker it is given (the program's
// own by default), never with the data object the process happens to hold:
// one that makes no place changes nothing here.
TEST_F(CardMoveTest, AMoveNeverReachesForTheProcesssDataObject)
{
    const RefusingWKDaten::Installed refusing;
    questions.answers = {true};
    const TCardMoveResult r = move->Delete(1);
    EXPECT_EQ(r.outcome, TCardMoveOutcome::Moved);
    ASSERT_GT(r.reserve, 4);
    EXPECT_EQ(teiln(r.reserve, "KatNr").toInt(), ReservePlace::KatNr);
    EXPECT_EQ(teiln(r.reserve, "Name").toString(), "Reserve");
    EXPECT_EQ(cardHolders(111), QList<int>{r.reserve});
    EXPECT_EQ(RefusingWKDaten::asked(), 0);
}

// A card whose finish is only in its finish slot (what every finish station
// writes), given from a reserve place to a runner whose course ends at the
// finish point "Ziel" (code 99): with the finish time read from the card,
// that time is the runner's finish; without, the finish stays open.
TEST_F(CardMoveTest, TheCardsFinishPunchIsTheFinishOfTheRunnerItGoesTo)
{
    addCourse(2, {{1, 31}, {1, 32}, {1, 99}});
    add("Kat", {{"KatNr", 2}, {"KatKurz", "D"}, {"BahnNr1", 2}, {"StartTyp1", 1}});
    struct Case
    {
        bool readFinish;
        int reserve, cardNr, target;
        Pairs punches;
        TWKZeit finish;
    };
    const std::vector<Case> cases = {
        {true, 5, 555, 7, {{31, 7300}, {32, 8300}, {99, 9700}}, 9700},
        {false, 6, 666, 8, {{31, 7300}, {32, 8300}}, N},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.readFinish);
        person(c.reserve, ReservePlace::KatNr, "Reserve", c.cardNr);
        person(c.target, 2, "Dora", -1);
        TDBSITeilnSatz onCard(c.reserve, SSMMSS, kSunday, kZero, false);
        onCard.CardNumber = c.cardNr;
        onCard.ReadTime = 46000.5;
        onCard.Punches.Add(31, 7300);
        onCard.Punches.Add(32, 8300);
        onCard.FinishPunch = {0, -1, 9700};
        Table si(db, "SITeiln");
        si.open();
        ASSERT_TRUE(onCard.SaveToTable(si));
        move->Settings.readFinishTime = c.readFinish;
        ASSERT_EQ(move->Assign(c.reserve, c.target).outcome, TCardMoveOutcome::Moved);
        EXPECT_EQ(stored(c.target), c.punches);
        EXPECT_EQ(teiln(c.target, "Ziel1").toInt(), c.finish);
        EXPECT_EQ(teiln(c.target, "Zeit1").toInt(), SubWKZeit(c.finish, 6000));
    }
}
