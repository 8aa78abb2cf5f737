/*
 * Binds field extensions to fields of DataFixture's Teiln table and checks how each one reads
 * typed text into a stored value, how it shows that value, and which texts it refuses. typeInto
 * acts as a cell editor: it puts the table into edit mode and writes through Field::setText, where
 * a bound extension converts the text or refuses it with SilentAbort. The category and club
 * lookups read their texts from a separate reference table. Their cached texts must follow writes
 * made through the same table, another table or another thread. The last test puts TDWDBEdit on
 * the same fields to check that an edit takes over the extension's typing rules.
 */
#include "core/FieldRules.h"
#include "controls/DWDBEdit.h"
#include "controls/DWDBGrid.h"
#include "controls/DWFieldEX.h"
#include "core/LookupTexts.h"
#include "core/tests/DataFixture.h"
#include "core/tests/PrintQt.h"
#include "platform/SilentAbort.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <thread>

using FieldEX = DataFixture;

namespace {
// Types a text into the field of the current record the way a cell editor hands it over.
bool typeInto(Field &field, const QString &text)
{
    Table &t = field.table();
    // A cell editor writes while the record is being edited. Entering edit mode only from Browse
    // lets later calls stay in the same edit.
    if (t.state() == TableState::Browse)
        t.edit();
    try {
        field.setText(text);
        return true;
    } catch (const SilentAbort &) {
        return false;
    }
}
} // namespace

TEST_F(FieldEX, TimeFieldReadsAndShowsInItsFormat)
{
    ScriptedMessages messages;
    Table t(folder, "Teiln");
    t.open();
    ASSERT_TRUE(t.locate("IdNr", 1));
    Field &start = t.fieldByName("Start1");
    TDWFieldEXWKZeit ext;
    // Binding stores the extension in the field's tag, which TDWFieldEX::of reads back. Unbinding
    // at the end clears it.
    ext.SetField(&start);
    EXPECT_EQ(TDWFieldEX::of(start), &ext);

    ext.SetWKZeitTyp(SSMMSSZ);
    // ValidLength follows the format: SSMMSSZ allows 11 characters.
    EXPECT_EQ(ext.ValidLength, 11);
    // The stored 6000 tenths is 600 s, shown as the running time 10:00 with its tenth.
    EXPECT_EQ(start.displayText(), "10:00,0");
    struct Case
    {
        int format;
        bool absolute;
        const char *typed;
        QVariant stored;
        const char *shown;
    };
    // 1:02:03 is 3723 s, stored as 37230. 1:02 as a running time is minutes and seconds, 620.
    // Against 10:00, 09:30 wraps to the next day (846000) and 10:30 gives 18000. An empty clock
    // time stores 36000001.
    const std::vector<Case> cases = {
        {SSMMSSZ, false, "1:02:03", 37230, "1:02:03,0"},
        {SSMMSSZ, false, "1:02", 620, "1:02,0"},
        {SSMMSS, true, "09:30:00", 846000, "9:30:00"},
        {SSMMSS, true, "10:30:00", 18000, "10:30:00"},
        {SSMMSS, true, "", 36000001, ""},
    };
    // ZeroTime and Absolute are plain fields, and each conversion takes their current values, so
    // the loop can change them case by case.
    ext.ZeroTime = 360000;
    for (const auto &c : cases) {
        ext.SetWKZeitTyp(c.format);
        ext.Absolute = c.absolute;
        EXPECT_TRUE(typeInto(start, c.typed)) << c.typed;
        EXPECT_EQ(start.value(), c.stored) << c.typed;
        EXPECT_EQ(start.displayText(), c.shown) << c.typed;
    }
    EXPECT_TRUE(messages.shown.isEmpty());

    // An invalid text is reported and changes nothing.
    start.setValue(18000);
    // The message is the one for an absolute SSMMSS because the last case left Absolute set.
    EXPECT_FALSE(typeInto(start, "12:3x"));
    EXPECT_EQ(start.value(), 18000);
    EXPECT_EQ(messages.texts(), QStringList{WKZeitFormatMessageFor(SSMMSS, true)});
    EXPECT_EQ(messages.captions(), QStringList({"Fehler"}));
    // cancel drops this record's edits before the extension is unbound.
    t.cancel();

    // Unbinding gives the field its own texts back.
    ext.SetField(nullptr);
    EXPECT_EQ(start.tag, nullptr);
    // Once unbound, the field shows its raw stored number.
    EXPECT_EQ(start.displayText(), "6000");
}

TEST_F(FieldEX, IntegerBooleanAndCurrencyFields)
{
    ScriptedMessages messages;
    Table t(folder, "Teiln");
    t.open();
    ASSERT_TRUE(t.locate("IdNr", 1));
    TDWFieldEXInteger startNr;
    startNr.SetField(&t.fieldByName("StartNr"));
    TDWFieldEXBoolean paid;
    paid.SetTxTrue("Ja");
    paid.SetField(&t.fieldByName("Bezahlt"));
    TDWFieldEXCurrency fee;
    fee.SetField(&t.fieldByName("Startgeld"));
    Field &nr = t.fieldByName("StartNr");
    Field &bezahlt = t.fieldByName("Bezahlt");
    Field &geld = t.fieldByName("Startgeld");

    // One edit covers all three fields; the post at the end writes them together.
    t.edit();
    nr.setValue(-1);
    // -1 and null both show as empty text. 0 shows while ShowNull is set, so the extension starts
    // with it set.
    EXPECT_EQ(nr.displayText(), "");
    nr.clear();
    EXPECT_EQ(nr.displayText(), "");
    nr.setValue(0);
    EXPECT_EQ(nr.displayText(), "0");
    startNr.ShowNull = false;
    EXPECT_EQ(nr.displayText(), "");
    // An empty text stores -1 here, where TDWIntegerEdit gives 0.
    EXPECT_TRUE(typeInto(nr, ""));
    EXPECT_EQ(nr.value(), -1);
    EXPECT_TRUE(typeInto(nr, "77"));
    EXPECT_EQ(nr.value(), 77);
    // A minus inside the number is refused and 77 is kept. The message shows the unsigned format
    // because negatives are not allowed.
    EXPECT_FALSE(typeInto(nr, "7-7"));
    EXPECT_EQ(nr.value(), 77);

    // SetTxTrue keeps only the first letter, so the field takes one character.
    EXPECT_EQ(paid.txTrue(), "J");
    EXPECT_EQ(paid.ValidLength, 1);
    QChar j('j');
    // Lower-case j matches J. Other letters are refused as characters, and false is written as an
    // empty text.
    EXPECT_TRUE(paid.IsValidChar(j));
    QChar n('n');
    EXPECT_FALSE(paid.IsValidChar(n));
    EXPECT_TRUE(typeInto(bezahlt, "j"));
    EXPECT_EQ(bezahlt.value(), true);
    EXPECT_EQ(bezahlt.displayText(), "J");
    EXPECT_TRUE(typeInto(bezahlt, ""));
    EXPECT_EQ(bezahlt.value(), false);
    EXPECT_EQ(bezahlt.displayText(), "");

    // 12,5 is read with a decimal comma. The display adds two decimals and the euro sign, and the
    // edit text leaves the sign off.
    EXPECT_TRUE(typeInto(geld, "12,5"));
    EXPECT_DOUBLE_EQ(geld.asFloat(), 12.5);
    EXPECT_EQ(geld.displayText(), "12,50 \u20AC");
    EXPECT_EQ(geld.editText(), "12,50");
    EXPECT_TRUE(typeInto(geld, ""));
    EXPECT_DOUBLE_EQ(geld.asFloat(), 0.0);
    EXPECT_FALSE(typeInto(geld, "1,2,3"));
    t.post();

    // Exactly two messages appear, one for the integer format and one for the number format. The
    // boolean texts and the empty texts raised none.
    EXPECT_EQ(messages.texts(), QStringList({"Format für ganze Zahlen: XXXX", "Falsches Zahlen-Format"}));
    // stored reads back from the folder what post wrote, not the open table's buffer.
    EXPECT_EQ(stored("Teiln", 1, "StartNr"), 77);
}

TEST_F(FieldEX, LookupFieldTakesExactTextThenUniqueBeginning)
{
    ScriptedMessages messages;
    Table kat(folder, "Kat");
    kat.open();
    Table t(folder, "Teiln");
    t.open();
    ASSERT_TRUE(t.locate("IdNr", 1));
    Field &katNr = t.fieldByName("KatNr");
    TDWFieldEXKatKurz ext;
    ext.SetRefTable(&kat);
    ext.SetField(&katNr);
    // KatNr 1 shows as its short name.
    EXPECT_EQ(katNr.displayText(), "H21");

    // Not yet serving a grid: every text is refused, silently.
    EXPECT_FALSE(typeInto(katNr, "D10"));

    TDWDBGrid grid;
    grid.SetDataSet(&t);
    grid.SetColumns({{"Name"}, {"KatNr", "Kat"}});
    // Attaching fills the grid column's pick list with the three short names; GetCount answers the
    // same number.
    ext.AttachToGrid(&grid, "KatNr");
    EXPECT_EQ(ext.GetCount(), 3);
    EXPECT_EQ(grid.tableModel()->columns()[1].pickList, QStringList({"D10", "H21", "H21K"}));

    struct Case
    {
        const char *typed;
        bool accepted;
        int katNr;
    };
    // An exact text wins even where it begins another, so H21 beats H21K, and letter case is
    // ignored. A beginning is taken only when one entry has it: d gives D10, number 3, while h2,
    // shared by H21 and H21K, is refused. An empty text stores -1, and a refusal keeps the last
    // value and shows nothing.
    const std::vector<Case> cases = {
        {"H21K", true, 2}, {"H21", true, 1},  {"h2", false, 1},  {"d", true, 3},
        {"X", false, 3},   {"", true, -1},    {"h21k", true, 2}, {"A", false, 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(typeInto(katNr, c.typed), c.accepted) << c.typed;
        EXPECT_EQ(katNr.value(), c.katNr) << c.typed;
    }
    t.cancel();
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(ext.GetText(99, true), "???");
    EXPECT_EQ(ext.GetText(QVariant(), true), "");
}

TEST_F(FieldEX, ClubFieldShowsAbkOrtAndEditsOrtAbk)
{
    Table club(folder, "Club");
    club.open();
    Table t(folder, "Teiln");
    t.open();
    TDWFieldEXClub ext;
    ext.SetRefTable(&club);
    ext.SetField(&t.fieldByName("ClubNr"));
    ASSERT_TRUE(t.locate("IdNr", 1));
    // The display puts the abbreviation first, and the edit text puts the place first.
    EXPECT_EQ(t.fieldByName("ClubNr").displayText(), "ABC Wien");
    EXPECT_EQ(t.fieldByName("ClubNr").editText(), "Wien ABC");
    ASSERT_TRUE(t.locate("IdNr", 3));
    // Record 3 has no club, so it shows empty text.
    EXPECT_EQ(t.fieldByName("ClubNr").displayText(), "");

    ext.LoadList();
    // The list offers the edit form; a club without an abbreviation is just its place.
    EXPECT_EQ(ext.list().texts(), QStringList({"Graz", "Wien ABC"}));
}

// A grid asks for the club's text in every cell it paints; the text is read
// once and shown again until the lookup's table may show another: at once
// after a write through it, after its refresh for a write elsewhere.
TEST_F(FieldEX, ShownClubTextFollowsEveryChangeOfTheClub)
{
    Table club(folder, "Club");
    club.open();
    TDWFieldEXClub ext;
    ext.SetRefTable(&club);
    // Renames club 10's abbreviation through the given table and posts it. The ASSERT inside
    // returns from the lambda only, not from the test.
    const auto rename = [](Table &t, const QString &abk) {
        ASSERT_TRUE(t.locate("ClubNr", 10));
        t.edit();
        t.setValue("Abk", abk);
        t.post();
    };
    struct Case
    {
        const char *where;
        std::function<void()> write;
        bool refreshed;   // the lookup's table refreshed after the write
    };
    // Three writers: the lookup's own table, a second table on the same folder, and a table opened
    // in another thread.
    const std::vector<Case> cases = {
        {"the lookup's own table", [&] { rename(club, "ABD"); }, false},
        {"another component",
         [&] {
             Table other(folder, "Club");
             other.open();
             rename(other, "ABE");
         },
         true},
        {"another connection",
         [&] {
             // The writer closes its table in the inner block and then releases the folder's
             // database from that same thread, all before join returns.
             std::thread writer([&] {
                 {
                     Table other(folder, "Club");
                     other.open();
                     rename(other, "ABF");
                 }
                 Database::release(folder);
             });
             writer.join();
         },
         true},
    };
    // The text is read once here; each later read is compared against it.
    QString shown = ext.GetText(10, true);
    EXPECT_EQ(shown, "ABC Wien");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        // A refresh without any change must give back the same text.
        club.refresh();   // nothing changed: the text read before holds
        EXPECT_EQ(ext.GetText(10, true), shown);
        c.write();
        // Moving the cursor shows that GetText does not depend on the current record of the
        // reference table.
        club.first();   // the lookup's table moved elsewhere meanwhile
        // Only writes from elsewhere need the refresh; a post through the lookup's own table is
        // seen without it.
        if (c.refreshed)
            club.refresh();
        const QString now = ext.GetText(10, true);
        EXPECT_NE(now, shown);
        // The place stays and only the abbreviation changes, so the new text still ends in the
        // place.
        EXPECT_TRUE(now.endsWith(" Wien")) << now.toStdString();
        shown = now;
    }
    EXPECT_EQ(shown, "ABF Wien");
}

TEST_F(FieldEX, UnreadableLookupTableIsReportedOnce)
{
    ScriptedMessages messages;
    Table kat(folder, "Kat");   // never opened
    TDWFieldEXKatKurz ext;
    ext.SetRefTable(&kat);
    // Loading from a table that was never opened gives an empty list and one inconsistency message
    // naming the file.
    ext.LoadList();
    EXPECT_EQ(ext.GetCount(), 0);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "Datenbank inkonsistent\r\nDatei: Kategorien");
    EXPECT_EQ(ext.GetText(1, true), "???");
}

TEST_F(FieldEX, LookupTexts)
{
    Table club(folder, "Club");
    club.open();
    Table kat(folder, "Kat");
    kat.open();
    Table adr(folder, "Adressen");
    adr.open();

    EXPECT_EQ(ClubNameByNr(-1, club), "");
    EXPECT_EQ(ClubNameByNr(99, club), "???");
    EXPECT_EQ(ClubNameByNr(10, club), "ABC Wien");
    // ClubNameOrtAbk reads the record that the previous lookup found, with the place first.
    EXPECT_EQ(ClubNameOrtAbk(club), "Wien ABC");
    EXPECT_EQ(ClubNameByNr(11, club), "Graz");
    // Club 11 has no abbreviation, so only the place is shown.
    EXPECT_EQ(ClubNameOrtAbk(club), "Graz");
    EXPECT_EQ(ClubNameAbkOrt(kat), "???");   // not a club table

    EXPECT_EQ(KatKurzByNr(2, kat), "H21K");
    EXPECT_EQ(KatLangByNr(2, kat), "Herren 21 Kurz");
    EXPECT_EQ(KatKurzByNr(-1, kat), "");
    EXPECT_EQ(KatLangByNr(7, kat), "???");

    // Address parts are joined by a comma and a blank, and an empty part keeps its empty slot.
    // With the flag set, the name comes first.
    EXPECT_EQ(AddressTextById(5, adr, false), "Hauptstr. 1, , 1010, Wien");
    EXPECT_EQ(AddressTextById(5, adr, true), "Meier, Hauptstr. 1, , 1010, Wien");
    // Address 6 gives empty text even with the name flag.
    EXPECT_EQ(AddressTextById(6, adr, true), "");
    EXPECT_EQ(AddressText(club, false), "???");
}

TEST_F(FieldEX, SplitNameFieldStoresSurnameAndFirstName)
{
    Table t(folder, "Teiln");
    t.open();
    ASSERT_TRUE(t.locate("IdNr", 1));
    t.edit();
    t.setValue("Name", "Anna Maria Meier");
    // NachnameVorname moves the last word to Vorname and leaves the rest in Name.
    SplitNameField(t, NachnameVorname);
    EXPECT_EQ(t.value("Name"), "Anna Maria");
    EXPECT_EQ(t.value("Vorname"), "Meier");
    t.setValue("Name", "Meier ,Anna");
    // The comma layout splits at the comma and drops the blanks around each part.
    SplitNameField(t, NachnameKommaVorname);
    EXPECT_EQ(t.value("Name"), "Meier");
    EXPECT_EQ(t.value("Vorname"), "Anna");
    t.setValue("Name", "Eva Berger");
    // NameUnchanged touches neither field, so Vorname keeps Anna from the previous step.
    SplitNameField(t, NameUnchanged);
    EXPECT_EQ(t.value("Name"), "Eva Berger");
    EXPECT_EQ(t.value("Vorname"), "Anna");
    t.cancel();
}

TEST_F(FieldEX, DataEditTakesTheExtensionsRulesAndKeepsTheFocusOnRefusal)
{
    ScriptedMessages messages;
    Table t(folder, "Teiln");
    t.open();
    ASSERT_TRUE(t.locate("IdNr", 2));
    TDWFieldEXWKZeit ext;
    ext.SetWKZeitTyp(SSMMSS);
    // The extension is bound to Start1 before the edits attach to their fields.
    ext.SetField(&t.fieldByName("Start1"));

    QWidget window;
    auto *edit = new TDWDBEdit(&window);
    auto *name = new TDWDBEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(name);
    edit->SetDataField(&t, "Start1");
    name->SetDataField(&t, "Name");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(name->text(), "Huber");
    // Leaving the edit tells it once the typed time is in the field.
    QVariantList valuesOnExit;
    // Records the field's value at each exited signal, to check that the signal fires once and
    // only after the value is in the field.
    QObject::connect(edit, &TDWDBEdit::exited, [&] { valuesOnExit << t.value("Start1"); });

    edit->setFocus();
    // The letter is dropped and the rest is cut at SSMMSS's nine characters.
    QTest::keyClicks(edit, "1a:0203040");   // letters refused, at most 9 characters
    EXPECT_EQ(edit->text(), "1:0203040");
    edit->clear();
    QTest::keyClicks(edit, "1:02:03");
    // Leaving writes 37230 into the field but does not post, so the table stays in edit mode.
    name->setFocus();
    EXPECT_EQ(t.state(), TableState::Edit);
    EXPECT_EQ(t.value("Start1"), 37230);
    EXPECT_EQ(edit->text(), "1:02:03");
    EXPECT_EQ(valuesOnExit, QVariantList{37230});

    edit->setFocus();
    edit->clear();
    // Sixty seconds is refused: the focus stays, the field keeps 37230 and no exit signal fires.
    QTest::keyClicks(edit, "1:60");
    name->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(t.value("Start1"), 37230);
    EXPECT_EQ(messages.texts(), QStringList{WKZeitFormatMessageFor(SSMMSS, false)});
    EXPECT_EQ(valuesOnExit.size(), 1); // a refused text does not leave

    // Without an extension a text field takes no more than its size.
    name->setFocus();
    name->clear();
    // The Name field's size of 30 cuts the forty typed characters.
    QTest::keyClicks(name, QString(40, 'x'));
    EXPECT_EQ(name->text().size(), 30);

    // Cancel reverts the record: record 2 shows an empty Start1 again and the name Huber.
    t.cancel();
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(name->text(), "Huber");
    ASSERT_TRUE(t.locate("IdNr", 1));
    // Moving to record 1 shows its start time in the extension's format.
    EXPECT_EQ(edit->text(), "10:00");
}
