// The rules of on-the-day entry on a real competition database, without a
// window: the defaults of a new entry, the checks in their order, the log
// row, when labels are due, and a card read at the desk.
#include "entries/MldDirektRules.h"

#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/SIKarten.h"
#include "core/TableHelpers.h"
#include "core/WKZeit.h"
#include "core/tests/CompetitionFixture.h"
#include "testing/TestSupport.h"

#include <QDate>

#include <functional>

namespace {

// Seeds two categories, three clubs (number 0 "Vakant", 1 with abbreviation "OLG", 2 with an empty
// abbreviation) and participant 1, who holds start number 10, card 123456 and start 6000. The
// cases collide with exactly these values.
class MldDirektRules : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        EnsureTranslationTable();
        // Points the global competition data at the test database before any rule runs.
        WKDaten().WKFolder = db;
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"Startgeld", 12.5}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"Startgeld", 10.0},
                    {"Maennlich", false}});
        add("Club", {{"ClubNr", 0}, {"Ort", "Vakant"}});
        add("Club", {{"ClubNr", 1}, {"Ort", "Bonn"}, {"Abk", "OLG"}});
        add("Club", {{"ClubNr", 2}, {"Ort", "Köln"}, {"Abk", ""}});
        add("Teiln", {{"IdNr", 1}, {"Name", "Meier"}, {"Vorname", "Max"}, {"KatNr", 1}, {"ClubNr", 1},
                      {"StartNr", 10}, {"SIKartenNr1", 123456}, {"Maennlich", true}, {"Jgg", 85},
                      {"IstStartGeld", 12.5}, {"Start1", 6000}, {"Bezahlt", true}});
        // Opens the five tables once per test on the competition database; the rule functions
        // receive them directly.
        for (auto [t, name] : {std::pair{&teiln, "Teiln"}, {&kat, "Kat"}, {&club, "Club"}, {&bahnen, "Bahnen"},
                               {&adress, "Adress"}}) {
            t->setDatabaseName(db);
            t->setTableName(name);
            t->open();
        }
    }
    void TearDown() override
    {
        // The tables are closed before the base fixture's TearDown runs.
        for (Table *t : {&teiln, &kat, &club, &bahnen, &adress})
            t->close();
        CompetitionFixture::TearDown();
    }

    // A new entry that passes every check, changed by the case's values.
    void newEntry(const std::map<QString, QVariant> &changes)
    {
        // Appends a new row and fills its defaults, with empty remembered values.
        teiln.append();
        FillNewDirektRecord(teiln, bahnen, kat, {}, 1, false);
        // These values pass every check: category 2 and club 1 exist, and start number 12 and card
        // 654321 are unused.
        std::map<QString, QVariant> v = {{"Name", "Neu"}, {"Vorname", "Nina"}, {"Maennlich", false}, {"KatNr", 2},
                                         {"ClubNr", 1}, {"IstStartGeld", 10.0}, {"StartNr", 12},
                                         {"SIKartenNr1", 654321}, {"Start1", 6000}};
        // The case's changes replace the defaults in the map, so each field is set only once.
        // std::map sets the fields in name order, not in the order listed.
        for (const auto &[field, value] : changes)
            v[field] = value;
        for (const auto &[field, value] : v)
            teiln.setValue(field, value);
    }

    TempHome home;
    ScriptedMessages messages;
    Table teiln, kat, club, bahnen, adress;
};

// The check messages append ": " and the field name to this prefix.
const QString Incomplete = "unvollstaendige Eingabe";

TEST_F(MldDirektRules, ChecksInTheirFixedOrder)
{
    struct Case
    {
        const char *name;
        std::map<QString, QVariant> values;
        DirektCheckSettings settings;
        QList<ModalResult> answers;
        QString field;
        QStringList shown;
    };
    // on and off differ in whether an empty start time is reported (see StartTimeOfTheDefaults and
    // StartTimeNotAskedWhenHidden); uniqueness of start numbers is checked under both.
    const DirektCheckSettings on{true, true, 1};
    const DirektCheckSettings off{};
    const QString taken = "Diese Chipnummer wurde bereits einem anderen Teilnehmer zugeordnet.";
    const QString question = "Soll diese Chipnummer trotzdem für diesen Teilnehmer eingetragen werden?";
    // Several rows break two fields at once to prove which check comes first. A name of one space
    // counts as missing. KatNr -1 is reported as missing, but ClubNr -1 passes. The null fee is
    // reported under the spelling "IstStartgeld".
    const std::vector<Case> cases = {
        {"AllGood", {}, on, {}, "", {}},
        {"StartNumberFirst", {{"StartNr", QVariant()}, {"Name", ""}}, on, {}, "StartNr", {Incomplete + ": StartNr"}},
        {"NameBeforeStartTime", {{"Name", " "}, {"Start1", WKZeitNone}}, on, {}, "Name", {Incomplete + ": Name"}},
        {"SexMissing", {{"Maennlich", QVariant()}}, off, {}, "Maennlich", {Incomplete + ": Maennlich"}},
        {"CategoryMissing", {{"KatNr", -1}}, off, {}, "KatNr", {Incomplete + ": KatNr"}},
        // The defaults leave the start time empty: the check finds it.
        {"StartTimeOfTheDefaults", {{"Start1", WKZeitNone}}, on, {}, "Start1", {Incomplete + ": Start1"}},
        {"StartTimeNotAskedWhenHidden", {{"Start1", WKZeitNone}}, off, {}, "", {}},
        {"FeeNull", {{"IstStartGeld", QVariant()}}, off, {}, "IstStartgeld", {Incomplete + ": IstStartgeld"}},
        // Unique start numbers even while the field is hidden.
        {"StartNumberTaken", {{"StartNr", 10}}, off, {}, "StartNr", {"Startnummer schon vorhanden"}},
        {"DuplicateCardDeclined", {{"SIKartenNr1", 123456}}, off, {ModalResult::No}, "SIKartenNr1",
         {taken, question}},
        {"DuplicateCardAcceptedThenUnknownCategory", {{"SIKartenNr1", 123456}, {"KatNr", 7}}, off,
         {ModalResult::Yes}, "KatNr", {taken, question, "Kategorie unbekannt"}},
        {"UnknownClub", {{"ClubNr", 9}}, off, {}, "ClubNr", {"Verein unbekannt"}},
        {"NoClubPasses", {{"ClubNr", -1}}, off, {}, "", {}},
        // No name rule for the vacant club here.
        {"VacantClubAnyName", {{"ClubNr", 0}}, off, {}, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        messages.answers = c.answers;
        // Every case starts from a fresh valid entry and is cancelled at the end, so no case
        // stores a row.
        newEntry(c.values);
        EXPECT_EQ(CheckDirektRecord(teiln, kat, club, c.settings), c.field);
        EXPECT_EQ(messages.texts().join("|").toStdString(), c.shown.join("|").toStdString());
        // The duplicate-card question is the second box. Its caption names the card number, and No
        // is its default button.
        if (!c.answers.isEmpty()) {
            EXPECT_EQ(messages.shown[1].caption, "Doppelte Chipnummer: 123456");
            EXPECT_EQ(messages.shown[1].focused, ModalResult::No);
        }
        teiln.cancel();
    }
}

TEST_F(MldDirektRules, NewEntryDefaults)
{
    // A course row is added; the defaults below still leave all six start times empty.
    add("Bahnen", {{"BahnNr", 3}, {"Bez", "Bahn 3"}, {"StartZ11", 9000}});
    bahnen.refresh();
    // The empty defaults: no category, no club, male, paid, no start time.
    teiln.append();
    // With true as the last argument the start number is 11, one above the highest stored number
    // 10.
    FillNewDirektRecord(teiln, bahnen, kat, RememberDirektValues(teiln, true), 1, true);
    EXPECT_EQ(teiln.fieldByName("KatNr").asInteger(), -1);
    EXPECT_EQ(teiln.fieldByName("ClubNr").asInteger(), -1);
    EXPECT_TRUE(teiln.fieldByName("Maennlich").asBoolean());
    EXPECT_TRUE(teiln.fieldByName("Bezahlt").asBoolean());
    EXPECT_EQ(teiln.fieldByName("StartNr").asInteger(), 11);
    for (int s = 1; s <= 6; ++s)
        EXPECT_EQ(teiln.fieldByName(QString("Start%1").arg(s)).asInteger(), WKZeitNone) << s;
    teiln.cancel();

    // After a stored entry: its category, club and sex; hidden start numbers stay empty.
    ASSERT_TRUE(teiln.locate("IdNr", 1));
    // Takes category, club and sex from participant 1.
    const DirektNewValues v = RememberDirektValues(teiln, false);
    EXPECT_EQ(v.katNr, 1);
    EXPECT_EQ(v.clubNr, 1);
    EXPECT_TRUE(v.maennlich);
    teiln.append();
    FillNewDirektRecord(teiln, bahnen, kat, v, 1, false);
    EXPECT_EQ(teiln.fieldByName("KatNr").asInteger(), 1);
    EXPECT_EQ(teiln.fieldByName("ClubNr").asInteger(), 1);
    // With false the start number is not filled, so it stays at zero or below.
    EXPECT_LE(teiln.fieldByName("StartNr").asInteger(), 0);
    teiln.cancel();
}

TEST_F(MldDirektRules, LogRowCells)
{
    // The cells are keyed by column number, and each expected value below comes from participant
    // 1.
    ASSERT_TRUE(teiln.locate("IdNr", 1));
    DirektLogSettings s;
    s.timeFormat = SSMMSS;
    const QMap<int, QString> cells = DirektLogCells(teiln, kat, club, adress, s);
    EXPECT_EQ(cells[5], "10");
    EXPECT_EQ(cells[1], GetPersonName(teiln, 0, QString()));
    EXPECT_EQ(cells[48], "85");
    EXPECT_EQ(cells[52], MLTranslate("M_Male"));
    EXPECT_EQ(cells[15], "H21");
    EXPECT_EQ(cells[3], "Herren 21");
    EXPECT_EQ(cells[4], WKZeitToStr(6000, SSMMSS));
    EXPECT_EQ(cells[140], "123456");
    EXPECT_EQ(cells[63], "X");
    EXPECT_EQ(cells[62], "");
    EXPECT_EQ(cells[17], "12,50 €"); // the German money format the tests run with
    EXPECT_EQ(cells[40], ""); // no number typed
    // In clock mode, cell 4 shows the start 6000 relative to a zero time of 360000.
    s.clockTime = true;
    s.zeroTime = 360000;
    EXPECT_EQ(DirektLogCells(teiln, kat, club, adress, s)[4], WKZeitToClockStr(360000, 6000, SSMMSS));
}

// The fee in the log reads as every money figure on the screen: decimal
// comma, thousands point, the currency; zero and no fee show as zero.
TEST_F(MldDirektRules, LogRowShowsTheFeeInTheMoneyFormat)
{
    struct Case
    {
        QVariant fee;
        QString shown;
    };
    // Thousands get a point, and a null fee shows the same as zero.
    const std::vector<Case> cases = {{14.0, "14,00 €"},
                                     {1234.5, "1.234,50 €"},
                                     {0.0, "0,00 €"},
                                     {QVariant(), "0,00 €"}};
    ASSERT_TRUE(teiln.locate("IdNr", 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // The fee is edited but never stored, because each case is cancelled.
        teiln.edit();
        teiln.setValue("IstStartGeld", c.fee);
        EXPECT_EQ(DirektLogCells(teiln, kat, club, adress, DirektLogSettings{})[17], c.shown);
        teiln.cancel();
    }
}

TEST_F(MldDirektRules, LabelsDueWhenASheetIsFull)
{
    struct Case { bool on; int waiting, perSheet; bool due; };
    // Labels are due only when switched on and the waiting count reaches a full sheet: 24 of 24 or
    // 25 of 24 is due, 23 is not, and a sheet size of 0 never is.
    for (const Case &c : std::vector<Case>{{true, 23, 24, false}, {true, 24, 24, true}, {true, 25, 24, true},
                                           {false, 24, 24, false}, {true, 5, 0, false}})
        EXPECT_EQ(DirektLabelsDue(c.on, c.waiting, c.perSheet), c.due) << c.waiting << "/" << c.perSheet;
}

TControlCard personCard(qint32 number, const QString &club, const QString &sex)
{
    // Every personal field is set. A birth date in 2000 becomes Jgg 0, the last two digits of the
    // year.
    TControlCard card;
    card.CardType = 6;
    card.CardNumber = number;
    card.Surname = "Berger";
    card.FirstName = "Anna";
    card.Sex = sex;
    card.Club = club;
    card.Country = "SUI";
    card.UserId = "X-77";
    card.BirthDate = QDateTimeToValue(QDateTime(QDate(2000, 5, 1), QTime(0, 0)));
    return card;
}

TEST_F(MldDirektRules, CardFillsTheEntry)
{
    // An entry with a typed name and Jgg 77, to show which fields a card overwrites.
    const auto typed = [&] {
        teiln.append();
        FillNewDirektRecord(teiln, bahnen, kat, {}, 1, false);
        teiln.setValue("Name", "Getippt");
        teiln.setValue("Jgg", 77);
    };
    // The second member decides whether the card's personal data is taken. With false, as in the
    // first case, only the card number changes.
    const DirektCardSettings personal{1, true, false};

    // Number only without "Name von SI-Karte".
    typed();
    EXPECT_EQ(ApplySICardToEntry(teiln, club, adress, personCard(500, "Zug", "F"), {1, false, false}), "Name");
    EXPECT_EQ(teiln.fieldByName("SIKartenNr1").asInteger(), 500);
    EXPECT_EQ(teiln.fieldByName("Name").asString(), "Getippt");
    teiln.cancel();

    // A woman born in 2000 of a club that exists without abbreviation.
    typed();
    // The sex is given as the lowercased first four letters of the translated "female". The club
    // text "KÖLN" finds club 2 "Köln" despite the different case.
    EXPECT_EQ(ApplySICardToEntry(teiln, club, adress,
                                 personCard(501, "KÖLN", MLTranslate("W_Female").left(4).toLower()),
                                 personal),
              "KatNr");
    EXPECT_EQ(teiln.fieldByName("Name").asString(), "Berger");
    EXPECT_EQ(teiln.fieldByName("Vorname").asString(), "Anna");
    EXPECT_EQ(teiln.fieldByName("Jgg").asInteger(), 0);
    EXPECT_FALSE(teiln.fieldByName("Maennlich").asBoolean());
    EXPECT_EQ(teiln.fieldByName("DBIdNr").asString(), "X-77");
    EXPECT_EQ(teiln.fieldByName("ClubNr").asInteger(), 2);
    EXPECT_EQ(teiln.fieldByName("AdressIdNr").asInteger(), -1); // no address on the card
    teiln.cancel();

    // A club text that only a club with abbreviation has: a new club; no birth date keeps Jgg.
    typed();
    TControlCard bonn = personCard(502, "Bonn", "M");
    bonn.BirthDate = 0;
    bonn.Street = "Hauptstr. 1";
    bonn.City = "Bonn";
    ApplySICardToEntry(teiln, club, adress, bonn, personal);
    EXPECT_TRUE(teiln.fieldByName("Maennlich").asBoolean());
    EXPECT_EQ(teiln.fieldByName("Jgg").asInteger(), 77);
    const int newClub = teiln.fieldByName("ClubNr").asInteger();
    // No club without an abbreviation is named "Bonn", so a new club is created with the next
    // number, 2 + 1 = 3, and the card's Country becomes its Nat.
    EXPECT_EQ(newClub, 3);
    ASSERT_TRUE(club.locate("ClubNr", newClub));
    EXPECT_EQ(club.fieldByName("Ort").asString(), "Bonn");
    EXPECT_EQ(club.fieldByName("Abk").asString(), "");
    EXPECT_EQ(club.fieldByName("Nat").asString(), "SUI");
    const int adressId = teiln.fieldByName("AdressIdNr").asInteger();
    ASSERT_TRUE(adress.locate("IdNr", adressId));
    // The address name is the first name followed by the surname.
    EXPECT_EQ(adress.fieldByName("Name").asString(), "Anna Berger");
    EXPECT_EQ(adress.fieldByName("Strasse").asString(), "Hauptstr. 1");
    // A second card replaces the entry's own address.
    const int adresses = adress.recordCount();
    bonn.Street = "Nebenstr. 2";
    ApplySICardToEntry(teiln, club, adress, bonn, personal);
    adress.refresh();
    EXPECT_EQ(adress.recordCount(), adresses);
    ASSERT_TRUE(adress.locate("IdNr", teiln.fieldByName("AdressIdNr").asInteger()));
    EXPECT_EQ(adress.fieldByName("Strasse").asString(), "Nebenstr. 2");
    teiln.cancel();
}

TEST_F(MldDirektRules, CardWithoutPersonalDataKeepsTheTypedName)
{
    const int clubsBefore = club.recordCount();
    teiln.append();
    FillNewDirektRecord(teiln, bahnen, kat, {}, 1, false);
    teiln.setValue("Name", "Getippt");
    // A card that carries only its type and number.
    TControlCard blank;
    blank.CardType = 6;
    blank.CardNumber = 600;
    EXPECT_EQ(ApplySICardToEntry(teiln, club, adress, blank, {1, true, false}), "Name");
    EXPECT_EQ(teiln.fieldByName("SIKartenNr1").asInteger(), 600);
    EXPECT_EQ(teiln.fieldByName("Name").asString(), "Getippt");
    // Without a club text the club stays -1, and no club row is added.
    EXPECT_EQ(teiln.fieldByName("ClubNr").asInteger(), -1);
    club.refresh();
    EXPECT_EQ(club.recordCount(), clubsBefore);
    // A name but no club text: no club with an empty name either.
    TControlCard noClub = personCard(601, "  ", "M");
    ApplySICardToEntry(teiln, club, adress, noClub, {1, true, false});
    club.refresh();
    EXPECT_EQ(club.recordCount(), clubsBefore);
    teiln.cancel();
}

TEST_F(MldDirektRules, ClubsFromCardsWithArchiveNumbersEachGetTheirOwnNumber)
{
    teiln.append();
    FillNewDirektRecord(teiln, bahnen, kat, {}, 1, false);
    // With the third member true, the clubs taken from cards are numbered from 90001 upward: 90001
    // for the first, 90002 for the next.
    ApplySICardToEntry(teiln, club, adress, personCard(700, "Aarau", "M"), {1, true, true});
    EXPECT_EQ(teiln.fieldByName("ClubNr").asInteger(), 90001);
    ApplySICardToEntry(teiln, club, adress, personCard(701, "Baden", "M"), {1, true, true});
    EXPECT_EQ(teiln.fieldByName("ClubNr").asInteger(), 90002);
    teiln.cancel();
}

} // namespace
