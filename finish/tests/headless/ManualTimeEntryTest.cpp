// Times typed by hand into a competition file on disk: where each entry
// goes, what it removes, what the log shows, what is refused, and that a
// failed store writes nothing.
#include "core/MLTranslator.h"
#include "core/tests/CompetitionFixture.h"
#include "finish/ManualTimeEntry.h"

#include "platform/Database.h"
#include "testing/RecordedSounds.h"
#include "testing/TestSupport.h"

namespace {

// Shorthand for "no time": as an entry it asks for a time to be removed, and as an expectation it
// means the field is empty.
constexpr TWKZeit N = WKZeitNone;
using Pairs = QList<std::pair<int, int>>;

// Course 1 is 31, 32, 100. Runner 1 (start number 12, H21, start 6000) can store times. Runner 2
// (13) is in category O, whose BahnNr1 of -1 gives it no course. Runner 3 (14) has no Start1.
class ManualTimeEntryTest : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        addCourse(1, {{1, 31}, {1, 32}, {1, 100}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "O"}, {"BahnNr1", -1}, {"StartTyp1", 1}});
        add("Club", {{"ClubNr", 5}, {"Abk", "OLG"}, {"Ort", "Berg"}});
        add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 12}, {"Name", "Berger"}, {"Vorname", "Anna"},
                      {"ClubNr", 5}, {"Start1", 6000}});
        add("Teiln", {{"IdNr", 2}, {"KatNr", 2}, {"StartNr", 13}, {"Start1", 6000}});
        add("Teiln", {{"IdNr", 3}, {"KatNr", 1}, {"StartNr", 14}});
        entry = std::make_unique<TManualTimeEntry>(db, 1);
    }
    void TearDown() override
    {
        entry.reset();
        CompetitionFixture::TearDown();
    }
    // Reads one Teiln field of the runner with that IdNr as an int.
    int teiln(int id, const char *field) { return valueOf("Teiln", "IdNr", id, field).toInt(); }
    // Collects the runner's stored (code, time) pairs from TeilnZeit in slot order, CodeNr1 to
    // CodeNr50. It stops at the first slot with no value or a negative code, so an empty row gives
    // an empty list.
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

    // Record the message texts shown and the sound types played, so a case can assert on both
    // without a window.
    ScriptedMessages messages;
    RecordedSounds sounds;
    std::unique_ptr<TManualTimeEntry> entry;
};

} // namespace

TEST_F(ManualTimeEntryTest, EachEntryGoesWhereItsCodeSaysAndTheLogTellsIt)
{
    struct Case
    {
        const char *name;
        QString code;
        TWKZeit time;
        int result;
        Pairs punches;   // stored afterwards
        TWKZeit finish;  // Ziel1 afterwards
        QString message; // the second log row's text
    };
    const QString notOnCourse = "        *** Codenr ist nicht in der Strecke enthalten, bitte Streckendefinition prüfen!";
    // The cases run in order on runner 1, and each starts from what the one before left behind.
    // For example, the 31 at 8500 lands as an extra because 31 already holds 8000. The later N
    // entry for 31 removes that extra before anything else.
    const std::vector<Case> cases = {
        {"FinishAt20Minutes", "100", 12000, 1, {{100, 12000}}, 12000, ""},
        {"SameTimeAgainNoExtra", "100", 12000, 1, {{100, 12000}}, 12000, ""},
        {"AControlBeforeTheFinishLeavesItAlone", "31", 8000, 1, {{31, 8000}, {100, 12000}}, 12000, ""},
        {"AnotherTimeOfATakenControl", "31", 8500, 12, {{31, 8000}, {100, 12000}, {31, 8500}}, 12000,
         "        *** Teilnehmer hatte schon alle Zeiten von diesem Punkt. Bitte in Auswertung überprüfen!"},
        {"CodeNotOnTheCourse", "77", 11000, 11, {{31, 8000}, {100, 12000}, {31, 8500}, {77, 11000}}, 12000,
         notOnCourse},
        {"NoTimeTakesTheExtraOfTheCodeFirst", "31", N, 51, {{31, 8000}, {100, 12000}, {77, 11000}}, 12000,
         "        *** Überzählige Zeit von diesem Punkt gelöscht"},
        {"NoTimeRemovesTheFinish", "100", N, 50, {{31, 8000}, {77, 11000}}, N, ""},
        {"NoTimeLeftAtTheFinish", "100", N, 53, {{31, 8000}, {77, 11000}}, N,
         "        *** Teilnehmer hat keine Zeit mehr von diesem Punkt"},
        {"NoTimeRemovesAnExtraOffTheCourse", "77", N, 51, {{31, 8000}}, N,
         "        *** Überzählige Zeit von diesem Punkt gelöscht"},
        {"NoTimeAndACodeNobodyHas", "88", N, 52, {{31, 8000}}, N, notOnCourse},
    };
    // MMMSS is the time format used for every cell compared below.
    const TManualLogFormat format{MMMSS, false, 0, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so only this entry's sounds remain.
        sounds.types.clear();
        const TManualEntryResult r = entry->SaveEntry("12", c.code, c.time);
        EXPECT_EQ(r.resultCode, c.result);
        EXPECT_EQ(stored(1), c.punches);
        EXPECT_EQ(teiln(1, "Ziel1"), c.finish);
        // Zeit1 is the finish minus Start1, e.g. 12000 − 6000 = 6000, and is empty whenever there
        // is no finish.
        EXPECT_EQ(teiln(1, "Zeit1"), c.finish == N ? N : c.finish - 6000);
        const QList<TManualLogRow> rows = entry->LogRows(r, format);
        // Result 1 gives one log row. Every other result adds a second row that holds the note or
        // the removal.
        ASSERT_EQ(rows.size(), c.result == 1 ? 1 : 2);
        // The first row always shows the start number, first name then surname, the short category
        // and the typed code, whatever the result.
        EXPECT_EQ(rows[0].cells[5], "12");
        EXPECT_EQ(rows[0].cells[1], "Anna Berger");
        EXPECT_EQ(rows[0].cells[15], "H21");
        EXPECT_EQ(rows[0].cells[72], c.code);
        // Result 50 removed the finish. Both rows show the removed 12000, and the second row gives
        // the result it had, 12000 − 6000.
        if (c.result == 50) {
            EXPECT_EQ(rows[0].cells[21], WKZeitToStr(12000, MMMSS)); // the removed time
            EXPECT_EQ(rows[1].cells[1], "*** Zeit gelöscht:");
            EXPECT_EQ(rows[1].cells[21], WKZeitToStr(12000, MMMSS));
            EXPECT_EQ(rows[1].cells[16], ResultToStr(6000, 0, MMMSS));
            EXPECT_EQ(rows[0].cells[138], "3");
        } else if (c.result > 1) {
            EXPECT_EQ(rows[1].text, c.message);
        } else {
            // A stored time shows itself and its result against the start, e.g. 12000 gives
            // ResultToStr(6000).
            EXPECT_EQ(rows[0].cells[21], WKZeitToStr(c.time, MMMSS));
            EXPECT_EQ(rows[0].cells[16], ResultToStr(c.time - 6000, 0, MMMSS));
        }
    }
    // None of the accepted entries, including those with notes, opens a message.
    EXPECT_TRUE(messages.texts().isEmpty());
}

// Every refusal returns 0, names the field to put the focus on, shows exactly one message and
// plays sound type 1000. AtTheStart shows that a time equal to Start1 is refused like an earlier
// one.
TEST_F(ManualTimeEntryTest, RefusalsBeepAndChangeNothing)
{
    struct Case
    {
        const char *name;
        QString startNr, code;
        TWKZeit time;
        QString message, focus;
    };
    const std::vector<Case> cases = {
        {"NoStartNumber", "", "100", 9000, MLTranslate("unvollstaendige Eingabe") + ": Startnummer", "fld_StartNr"},
        {"NoCode", "12", " ", 9000, MLTranslate("unvollstaendige Eingabe") + ": Codenr.", "fld_CodeNr"},
        {"UnknownStartNumber", "99", "100", 9000, "Startnummer unbekannt", "fld_StartNr"},
        {"NotANumber", "x", "100", 9000, "Startnummer unbekannt", "fld_StartNr"},
        {"UnknownCode", "12", "-5", 9000, "Code-Nr. unbekannt", "fld_CodeNr"},
        {"BeforeTheStart", "12", "100", 5000, "Zeit früher als Startzeit", "fld_Ziel"},
        {"AtTheStart", "12", "100", 6000, "Zeit früher als Startzeit", "fld_Ziel"},
        {"NoStartAtAll", "14", "100", 9000, "Zeit früher als Startzeit", "fld_Ziel"},
        {"NoCourse", "13", "100", 9000,
         "Keine Strecke definiert\r\n\r\nLegen Sie die Strecke unter „Einstellungen / Strecken“ an und ordnen Sie "
         "sie dort mit „Kategorien“ der Kategorie O zu.",
         "fld_StartNr"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the recorders so each case sees only its own message and sound.
        messages.shown.clear();
        sounds.types.clear();
        const TManualEntryResult r = entry->SaveEntry(c.startNr, c.code, c.time);
        EXPECT_EQ(r.resultCode, 0);
        EXPECT_EQ(r.focus, c.focus);
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_EQ(sounds.types, QList<unsigned>{1000});
    }
    // After all refusals no runner has a stored punch and runner 1 has no finish.
    for (int id : {1, 2, 3})
        EXPECT_TRUE(stored(id).isEmpty());
    EXPECT_EQ(teiln(1, "Ziel1"), N);
}

TEST_F(ManualTimeEntryTest, AFailedStoreShowsItsErrorAndWritesNothing)
{
    // A control punch stored first gives the failed store something that must survive unchanged.
    ASSERT_EQ(entry->SaveEntry("12", "31", 8000).resultCode, 1);
    // This trigger aborts any update of Teiln, and a finish must write Ziel1 there.
    Database::open(db).exec("CREATE TRIGGER refuse BEFORE UPDATE ON Teiln BEGIN SELECT RAISE(ABORT, 'refused'); END",
                            "Teiln");
    // The finish changes Teiln, which refuses: the punch must not stay behind.
    EXPECT_ANY_THROW(entry->SaveEntry("12", "100", 12000));
    // Only the earlier 31 punch remains. The 100 punch written by the failed store does not stay
    // without its Teiln change.
    EXPECT_EQ(stored(1), (Pairs{{31, 8000}}));
    EXPECT_EQ(teiln(1, "Ziel1"), N);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith("Die Zeit wurde nicht gespeichert. Von der Datenbank abgelehnt: refused"))
        << messages.texts()[0].toStdString();
    // The message carries the database's own refusal text, not a generic engine wording.
    EXPECT_FALSE(messages.texts()[0].contains("engine error")) << messages.texts()[0].toStdString();
}

TEST_F(ManualTimeEntryTest, TheWindowProposesTheLastControlOfTheCourses)
{
    // With only course 1 defined, the proposal is its last control, 100.
    EXPECT_EQ(entry->LastControlCode(), 100);
}
