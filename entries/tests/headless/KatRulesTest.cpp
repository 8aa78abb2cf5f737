// The rules of the categories window on a real competition database, without
// a window: the checks before a category is stored in their order, the next
// number, the merge and the interface lines.
#include "entries/KatRules.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/WKZeit.h"
#include "core/tests/CompetitionFixture.h"
#include "platform/SystemFormats.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Seeds three categories and four participants: three in category 2, one in category 1 and none in
// category 3. The cases below rely on these counts: the merge moves three, category 3 is empty,
// and the next free number is 4.
class KatRules : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        EnsureTranslationTable();
        // The short names "H21E" of category 1 and "Offen" of category 3 are what the
        // duplicate-name cases collide with, in any letter case.
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21E"}, {"KatLang", "Herren Elite"}, {"Startgeld", 12.5}});
        // Maennlich false here is the value RememberKatValues is later expected to carry into a
        // new category.
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D21E"}, {"KatLang", "Damen Elite"}, {"Startgeld", 12.5},
                    {"Maennlich", false}});
        add("Kat", {{"KatNr", 3}, {"KatKurz", "Offen"}, {"KatLang", "Offene Klasse"}, {"Startgeld", 8.0}});
        // These three participants make renumbering category 2 fail with "still in use" and make
        // its merge report 3.
        for (int id = 1; id <= 3; ++id)
            add("Teiln", {{"IdNr", id}, {"KatNr", 2}, {"Name", QString("Läuferin %1").arg(id)}});
        // Participant 4 already sits in category 1, so after merging 2 into 1 all four
        // participants have KatNr 1.
        add("Teiln", {{"IdNr", 4}, {"KatNr", 1}, {"Name", "Läufer"}});
    }

    TempHome home;
    // Records every message box shown in `shown` and answers question boxes from `answers`; each
    // case clears the one and sets the other before calling the rules.
    ScriptedMessages messages;
};

// Keeps only the texts of the shown boxes, in order, so a whole case compares as one joined
// string; caption and focus are checked separately.
QStringList texts(const ScriptedMessages &m)
{
    QStringList out;
    for (const MessageBoxRequest &r : m.shown)
        out << r.text;
    return out;
}

// One row of the check table. With prepare set the row runs CheckKatRecord; with prepare null it
// runs RunKatMerge on the merge pair instead.
struct CheckCase
{
    const char *name;
    // Puts kat into edit or insert with the values to check; returns the
    // number the record had when the edit began.
    std::function<int(Table &kat)> prepare;
    // Becomes the first member of KatCheckSettings; when true, an empty AlterVon fails the check,
    // as the two age cases show.
    bool ageAndSex;
    // Answers to question boxes, in order. An empty list means no question should appear;
    // otherwise exactly one box must be shown.
    QList<ModalResult> answers;
    QString field;          // empty: accepted
    QStringList shown;      // every box, in order
    std::pair<int, int> merge{-1, -1}; // set: merge these categories instead of a check
};

// A null prepare sends the loop to the merge branch, so the field and answers stay empty and only
// the message text is compared.
CheckCase mergeCase(const char *name, int from, int to, const QString &message)
{
    return CheckCase{name, nullptr, false, {}, {}, {message}, {from, to}};
}

// A new category numbered nr, with fee 10 unless given.
std::function<int(Table &)> newKat(int nr, const QString &kurz, const QString &lang, double fee = 10)
{
    // Captures by value, so the lambda stays valid once it is stored in the case table.
    return [=](Table &kat) {
        kat.append();
        FillNewKatRecord(kat, nr, KatNewValues{kurz, lang, fee, 0, 0, true, 0, 0});
        // -1 marks a new record, which has no earlier number to compare its own values against.
        return -1;
    };
}

// Returns nr as the earlier number, so the check can tell the record's own short name or number
// from those of another record (see OwnShortNameInOtherCase and RenumberUnused).
std::function<int(Table &)> editKat(int nr, const QString &field, const QVariant &value)
{
    return [=](Table &kat) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // that return void.
        EXPECT_TRUE(kat.locate("KatNr", nr));
        kat.edit();
        kat.setValue(field, value);
        return nr;
    };
}

// Compared literally with the shown text, so it must match the rules' question word for word.
const QString FeeQuestion = QStringLiteral("Diese Kategorie zahlt kein Startgeld?");

// The checks before a category is stored, in their order, and the merge after
// them (the last row moves the three participants of category 2).
TEST_F(KatRules, ChecksInTheirOrderAndMerge)
{
    // Some rows pin down the order of the checks. RangeBeforeShortName has both an out-of-range
    // number and a copied short name, yet gets only the range message. MissingNumberComesFirst
    // shows that KatNr is reported first. MergeMovesThree stays last because it really moves
    // participants and deletes category 2; the two merges before it change nothing.
    const std::vector<CheckCase> cases = {
        {"MissingLongName", newKat(4, "H35", ""), false, {}, "KatLang", {"unvollstaendige Eingabe: KatLang"}},
        {"MissingNumberComesFirst", editKat(3, "KatNr", QVariant()), false, {}, "KatNr", {"unvollstaendige Eingabe: KatNr"}},
        {"AgeNotAskedWithoutTheOption", newKat(4, "H35", "Herren 35"), false, {}, "", {}},
        {"AgeRequiredWithTheOption", newKat(4, "H35", "Herren 35"), true, {}, "AlterVon", {"unvollstaendige Eingabe: AlterVon"}},
        {"NumberAboveRange", newKat(10000, "H35", "Herren 35"), false, {}, "KatNr", {"Erlaubte Werte: 1 - 9999"}},
        {"RangeBeforeShortName", newKat(10000, "H21E", "Kopie"), false, {}, "KatNr", {"Erlaubte Werte: 1 - 9999"}},
        {"NumberZero", newKat(0, "H35", "Herren 35"), false, {}, "KatNr", {"Erlaubte Werte: 1 - 9999"}},
        {"NumberTaken", newKat(2, "H35", "Herren 35"), false, {}, "KatNr", {"Kategoriennummer schon vorhanden"}},
        {"CopiedShortName", newKat(4, "H21E", "Herren Elite"), false, {}, "KatKurz",
         {"Kurzbezeichnung schon vorhanden"}},
        {"CopiedShortNameOtherCase", newKat(4, "h21e", "Herren Elite"), false, {}, "KatKurz",
         {"Kurzbezeichnung schon vorhanden"}},
        {"ShortNameUpperOfLower", editKat(1, "KatKurz", "OFFEN"), false, {}, "KatKurz",
         {"Kurzbezeichnung schon vorhanden"}},
        {"OwnShortNameInOtherCase", editKat(3, "KatKurz", "OFFEN"), false, {}, "", {}},
        {"RenumberUsed", editKat(2, "KatNr", 5), false, {}, "KatNr", {"Kategorie wird noch verwendet"}},
        {"RenumberUnused", editKat(3, "KatNr", 5), false, {}, "", {}},
        {"NoFeeDeclined", newKat(4, "H35", "Herren 35", 0), false, {ModalResult::No}, "Startgeld", {FeeQuestion}},
        {"NoFeeConfirmed", newKat(4, "H35", "Herren 35", 0), false, {ModalResult::Yes}, "", {FeeQuestion}},
        {"NegativeFeeAsks", editKat(3, "Startgeld", -1.0), false, {ModalResult::Yes}, "", {FeeQuestion}},
        mergeCase("MergeIntoItself", 2, 2, "Keine Teilnehmer gefunden"),
        mergeCase("MergeEmptyCategory", 3, 1, "Keine Teilnehmer gefunden"),
        mergeCase("MergeMovesThree", 2, 1, "Anzahl Teilnehmer, die verschoben wurden: 3"),
    };
    // Every case opens fresh tables, so a case never sees a cursor or an edit left over from the
    // one before.
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        messages.answers = c.answers;
        if (c.prepare == nullptr) {
            RunKatMerge(db, c.merge.first, c.merge.second, "Kategorien");
            EXPECT_EQ(texts(messages).join("|").toStdString(), c.shown.join("|").toStdString());
            continue;
        }
        Table kat(db, "Kat");
        Table teiln(db, "Teiln");
        kat.open();
        teiln.open();
        // earlier is -1 for an appended record and the old KatNr for an edit.
        const int earlier = c.prepare(kat);
        // The result names the field that failed; an empty string means the record may be stored.
        const QString field = CheckKatRecord(kat, teiln, earlier, KatCheckSettings{c.ageAndSex, "Kategorien"});
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(texts(messages).join("|").toStdString(), c.shown.join("|").toStdString());
        // A question must be the only box, must carry the caption passed in the settings, and must
        // have Yes as its default button.
        if (!c.answers.isEmpty()) {
            ASSERT_EQ(messages.shown.size(), 1);
            EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Kategorien"));
            EXPECT_EQ(messages.shown[0].focused, ModalResult::Yes);
        }
        // Discards the append or edit, so the seed data is unchanged for the next case.
        kat.cancel();
    }
}

TEST_F(KatRules, NextNumberSkipsTheReserveCategory)
{
    Table kat(db, "Kat");
    kat.open();
    // The highest seeded number is 3, so the next number is 3 + 1 = 4.
    EXPECT_EQ(NextKatNr(kat), 4);
    add("Kat", {{"KatNr", 11000}, {"KatKurz", "Res"}, {"KatLang", "Reserve"}});
    kat.refresh();
    // Highest number + 1 would be 11001, which no category may have.
    EXPECT_EQ(NextKatNr(kat), 4);

    Table empty(db, "Kat");
    empty.open();
    // Deletes through the cursor until the table is empty, so NextKatNr sees no rows at all.
    for (empty.first(); !empty.isEmpty();)
        empty.deleteRecord();
    EXPECT_EQ(NextKatNr(empty), 1);
    add("Kat", {{"KatNr", 11000}, {"KatKurz", "Res"}, {"KatLang", "Reserve"}});
    empty.refresh();
    // With only category 11000 present the result is still 1, so the reserve number plays no part
    // in the count.
    EXPECT_EQ(NextKatNr(empty), 1);
}

TEST_F(KatRules, NewCategoryTakesOverTheCurrentOne)
{
    Table kat(db, "Kat");
    kat.open();
    ASSERT_TRUE(kat.locate("KatNr", 2));
    // Reads the current record (category 2) as the template for a new category.
    const KatNewValues v = RememberKatValues(kat);
    EXPECT_EQ(v.kurz, "D21E");
    EXPECT_EQ(v.lang, "Damen Elite");
    EXPECT_DOUBLE_EQ(v.startgeld, 12.5);
    EXPECT_FALSE(v.maennlich);

    Table teiln(db, "Teiln");
    teiln.open();
    kat.append();
    // NextKatNr gives 4 here, and the copied values include the short name "D21E", which is
    // already taken.
    FillNewKatRecord(kat, NextKatNr(kat), v);
    // Empty settings leave the age check off; -1 marks the record as new.
    EXPECT_EQ(CheckKatRecord(kat, teiln, -1, {}), "KatKurz");   // the copied short name
    kat.setValue("KatKurz", "D35");
    EXPECT_EQ(CheckKatRecord(kat, teiln, -1, {}), "");
    kat.post();
    // The stored row 4 keeps the long name copied from category 2.
    EXPECT_EQ(valueOf("Kat", "KatNr", 4, "KatLang").toString(), "Damen Elite");
}

TEST_F(KatRules, EmptyTableGivesPlainValues)
{
    Table kat(db, "Kat");
    kat.open();
    // No category has number 999, so the filtered table is empty and RememberKatValues must fall
    // back to its plain values.
    kat.setFilter({FilterCondition{"KatNr", 999}});
    kat.refresh();
    const KatNewValues v = RememberKatValues(kat);
    EXPECT_TRUE(v.kurz.isEmpty());
    EXPECT_TRUE(v.maennlich);
    EXPECT_EQ(v.startgeld, 0);
}

TEST_F(KatRules, MergeMovesParticipantsAndDeletesTheCategoryTogether)
{
    // Merges category 2 into 1: its participants move, and category 2 is deleted.
    RunKatMerge(db, 2, 1, "Kategorien");
    EXPECT_EQ(texts(messages), QStringList{"Anzahl Teilnehmer, die verschoben wurden: 3"});
    EXPECT_EQ(messages.shown[0].caption, "Kategorien");
    for (int id = 1; id <= 4; ++id)
        EXPECT_EQ(valueOf("Teiln", "IdNr", id, "KatNr").toInt(), 1) << id;
    // An invalid value means no row with KatNr 2 is left.
    EXPECT_FALSE(valueOf("Kat", "KatNr", 2, "KatNr").isValid());

    messages.shown.clear();
    // Merging a category into itself and merging an empty one both report that no participants
    // were found, and neither deletes anything: category 3 still holds "Offen".
    RunKatMerge(db, 1, 1, "Kategorien");
    RunKatMerge(db, 3, 1, "Kategorien");   // nobody in category 3
    EXPECT_EQ(texts(messages), (QStringList{"Keine Teilnehmer gefunden", "Keine Teilnehmer gefunden"}));
    EXPECT_EQ(valueOf("Kat", "KatNr", 3, "KatKurz").toString(), "Offen");
}

TEST_F(KatRules, FailedMergeChangesNothing)
{
    // Another workstation holds the category table: the delete fails, and
    // the participants moved before it go back with it.
    Table holder(db, "Kat");
    holder.open();
    // Holding a table lock from a second Table makes MergeKat's delete throw.
    holder.lockTable();
    EXPECT_ANY_THROW(MergeKat(db, 2, 1));
    holder.unlockTable();
    // Participants 1 to 3 are back in category 2, so their move was rolled back together with the
    // failed delete.
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(valueOf("Teiln", "IdNr", id, "KatNr").toInt(), 2) << id;
    EXPECT_EQ(valueOf("Kat", "KatNr", 2, "KatKurz").toString(), "D21E");
}

TEST_F(KatRules, InterfaceLinesByteForByte)
{
    add("Kat", {{"KatNr", 12}, {"KatKurz", "D45"}, {"KatLang", "Damen 45 und älter"}, {"Startgeld", 1234.5},
                {"Startgeld2", 7.0}, {"Maennlich", false}, {"AlterVon", 45}, {"KatTyp1", 2}, {"KatTyp2", 0},
                {"KatTx", "Wertung über zwei Läufe"}});
    // The money fields follow this separator, which gives "1234,50" below.
    SystemFormats::current().decimalSeparator = ',';
    Table kat(db, "Kat");
    kat.open();
    ASSERT_TRUE(kat.locate("KatNr", 12));

    // Format 0 writes delimited lines; format 1, further down, writes fixed-width lines.
    AppCfg().InterfaceFormat = 0;
    AppCfg().CSVDelim = 1;        // ";"
    AppCfg().CSVStringDelim = 0;  // double quote
    // Without a translator the column names are their keys.
    EXPECT_EQ(KatInterfaceHeader().toStdString(), "Katnr;Kurz;Lang;Startgeld;G_Sex;Alter;Start_fee2;Cat_type1;Cat_type2;Text");
    // Money is quoted with two decimals, the sex is written as the key W_Female, the age and the
    // types are unquoted, and the line ends with a delimiter.
    EXPECT_EQ(KatInterfaceLine(kat).toStdString(),
              "12;\"D45\";\"Damen 45 und älter\";\"1234,50\";\"W_Female\";45;\"7,00\";2;0;\"Wertung über zwei Läufe\";");

    // The fixed-width line is built from columns of 5, 6, 20, 12, 1, 2, 12, 5, 5 and 80
    // characters, which add up to 148. Numbers are right-aligned, texts are left-aligned, and the
    // sex is reduced to one letter.
    AppCfg().InterfaceFormat = 1;
    const QString fixed = KatInterfaceLine(kat);
    EXPECT_EQ(fixed.size(), 148);
    EXPECT_EQ(fixed.toStdString(), (QStringLiteral("   12") + "D45   " + "Damen 45 und älter  " + "     1234,50" + "W" + "45"
                         + "        7,00" + "    2" + "    0" + QString("Wertung über zwei Läufe").leftJustified(80)).toStdString());

    // No age: empty, not -1.
    ASSERT_TRUE(kat.locate("KatNr", 1));
    const QString plain = KatInterfaceLine(kat);
    EXPECT_EQ(plain.size(), 148);
    // The first 58 characters are 5+6+20+12+1+2+12. The empty age takes two spaces, and the
    // missing second fee shows as "0,00".
    EXPECT_EQ(plain.left(58).toStdString(), (QStringLiteral("    1") + "H21E  " + "Herren Elite        " + "       12,50" + "M"
                                  + "  " + "        0,00").toStdString());
    // Puts the global interface format back to delimited, so later tests do not inherit the
    // fixed-width setting.
    AppCfg().InterfaceFormat = 0;
}

} // namespace
