/*
 * Tests the helpers around tables. Engine errors become German message boxes and write-failure
 * reasons. The open and check wrappers show one message and then throw SilentAbort. Other tests
 * cover number allocation, name layouts, emptying under exclusive access, and upgrading a table to
 * its template's structure. Each fixture builds a small folder database in a temporary directory,
 * and its TearDown releases what its SetUp opened. ScriptedMessages captures each box, so a test
 * can count the boxes shown and read their texts.
 */
#include "core/TableDefs.h"
#include "core/TableHelpers.h"
#include "core/WarteBox.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/ServerAnswer.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// A folder database with a small club table: ClubNr, Ort, Abk.
class HelperFixture : public ::testing::Test
{
protected:
    // Runs before each test: a fresh Club table with ClubNr as its primary key and an index over
    // Ort and Abk, which the uniqueness checks below work against.
    void SetUp() override
    {
        folder = m_dir.path();
        TableDef def;
        def.name = "Club";
        def.integer("ClubNr").str("Ort", 30, "").str("Abk", 10, "").str("Name", 24).str("Vorname", 16);
        def.primary({"ClubNr"});
        def.index("ClubNr", {"ClubNr"});
        def.index("OrtAbk", {"Ort", "Abk"}, true);
        Database::open(folder, true).createTable(def, 0);
    }
    void TearDown() override { Database::release(folder); }

    // Writes through a Table of its own and posts each pair as one record, apart from any table
    // the test already holds.
    void addClubs(const std::vector<std::pair<int, QString>> &clubs)
    {
        Table t(folder, "Club");
        t.open();
        for (const auto &[nr, ort] : clubs) {
            t.append();
            t.setValue("ClubNr", nr);
            t.setValue("Ort", ort);
            t.post();
        }
    }

    QTemporaryDir m_dir;
    QString folder;
};

TEST(ShowDBISAMError, TextByCodeAndWhoseNameIsShown)
{
    struct Case
    {
        int code;
        QString text;
        // For table "Kat" this is "Kategorien"; only codes 11016 and 11023 show the caller's name
        // "Aufrufer" instead.
        QString name;   // shown after "Datei: " (the table in words)
    };
    const std::vector<Case> cases = {
        {8708, "Daten wurden im Netzwerk geändert.\r\nBitte Aktualisieren drücken und nochmal versuchen.",
         "Kategorien"},
        {8961, "Datei korrupt, bitte reparieren", "Kategorien"},
        {8965, "Datei korrupt, bitte reparieren", "Kategorien"},
        {9218, "Platten-Speicher zu klein", "Kategorien"},
        {9729, "Indexfehler\r\nno such thing", "Kategorien"}, // the database's own text says which rule
        {10031,
         "Für diese Aufgabe wird exklusiver Zugriff auf die Daten benötigt.\r\nBeenden Sie alle anderen Programme, "
         "die auf diesen Wettkampf zugreifen.",
         "Kategorien"},
        {10253,
         "Für diese Aufgabe wird exklusiver Zugriff auf die Daten benötigt.\r\nBeenden Sie alle anderen Programme, "
         "die auf diesen Wettkampf zugreifen.",
         "Kategorien"},
        {10241, "Datei von anderem Benutzer gesperrt", "Kategorien"},
        {11013, "Datei von anderem Benutzer gesperrt", "Kategorien"},
        {10258, "Zugriffskonflikt", "Kategorien"},
        {11010, "Datei nicht gefunden", "Kategorien"},
        {11016, "Zuwenig RAM-Speicher", "Aufrufer"},
        {11023, "Laufwerk nicht bereit", "Aufrufer"},
        {12035, "Alte DBIsam-Version.\r\nVersuchen Sie die Reparatur-Funktion.", "Kategorien"},
        {20001, "Fehlercode 20001\r\nno such thing", "Kategorien"},
    };
    // A new ScriptedMessages per case, so each call must show exactly one box.
    for (const Case &c : cases) {
        ScriptedMessages messages;
        // Only the code changes between cases. The detail "no such thing" shows only for 9729 and
        // for 20001, an unlisted code that falls back to "Fehlercode" plus the number.
        ShowDBISAMError(EngineError(c.code, "Kat", "no such thing"), "Aufrufer");
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.captions().first(), "Datenbank-Fehler");
        EXPECT_EQ(messages.texts().first(), c.text + "\r\nDatei: " + c.name) << c.code;
    }
    // The same code from a server too slow for the window to wait is no conflict with another.
    ScriptedMessages messages;
    // With ServerSlowDetail as the detail, code 10258 gives the slow-server text instead of
    // "Zugriffskonflikt".
    ShowDBISAMError(EngineError(10258, "Kat", ServerSlowDetail()), "Aufrufer");
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.texts().first(),
              "Der Datenbank-Server antwortet langsam.\r\nBitte gleich nochmals versuchen.\r\nDatei: Kategorien");
}

// Why a write failed, as a status bar or a box says it: in German, what
// happened and what to do, never the engine's English; the table where one
// refused, not where the whole database is concerned.
TEST(WriteFailureReason, SaysInGermanWhatHappenedAndWhatToDo)
{
    struct Case
    {
        const char *name;
        // Throws the error for the case; the loop below catches it as std::exception, so
        // EngineError, DatabaseError and runtime_error all reach WriteFailureReason the same way.
        std::function<void()> fail;
        QString reason;
    };
    // The locked, read-only, full-disk and drive cases give fixed reasons without a table.
    // Refusals, changes, damage, unlisted codes and DatabaseError add the table in words as
    // "(Datei: …)". For code 20001 only the first line of "something\nmore" is kept, and a plain
    // runtime_error passes its text through.
    const std::vector<Case> cases = {
        {"another's lock", [] { throw EngineError(10258, "FinishLog", "database is locked"); },
         "eine andere Arbeitsstation schreibt gerade – wird gleich wieder versucht"},
        {"a table lock", [] { throw EngineError(10241, "Teiln", "table is locked by another program"); },
         "eine andere Arbeitsstation schreibt gerade – wird gleich wieder versucht"},
        {"a read-only file", [] { throw EngineError(11013, QString(), "attempt to write a readonly database"); },
         "Wettkampfdatei schreibgeschützt – Schreibrecht für Datei und Ordner geben"},
        {"a refusal of a table", [] { throw EngineError(9729, "Teiln", "Teiln gesperrt"); },
         "von der Datenbank abgelehnt: Teiln gesperrt (Datei: Teilnehmer)"},
        {"a full disk", [] { throw EngineError(9218, "FinishLog", "database or disk is full"); },
         "Datenträger voll – Platz auf dem Datenträger schaffen"},
        {"a drive away", [] { throw EngineError(11023, QString(), "disk I/O error"); },
         "Laufwerk nicht bereit – Laufwerk oder Netzlaufwerk prüfen"},
        {"a change of another", [] { throw EngineError(8708, "Teiln", "row changed"); },
         "inzwischen von einer anderen Arbeitsstation geändert – nochmals versuchen (Datei: Teilnehmer)"},
        {"a damaged file", [] { throw EngineError(8962, "Kat", "database disk image is malformed"); },
         "Datei beschädigt – Reparatur-Funktion ausführen (Datei: Kategorien)"},
        {"an unnamed engine error", [] { throw EngineError(20001, "Kat", "something\nmore"); },
         "Fehler der Datenbank: something (Datei: Kategorien)"},
        {"a failure of the program's own", [] { throw DatabaseError("Der Eintrag wurde inzwischen gelöscht.", "FinishLog"); },
         "Der Eintrag wurde inzwischen gelöscht. (Datei: Zeitnahme)"},
        {"any other", [] { throw std::runtime_error("Datenträger weg"); }, "Datenträger weg"},
    };
    for (const Case &c : cases) {
        try {
            c.fail();
        } catch (const std::exception &e) {
            EXPECT_EQ(WriteFailureReason(e), c.reason) << c.name;
            EXPECT_FALSE(WriteFailureReason(e).contains("engine error")) << c.name;
            // Only the two cases whose names contain "lock" (codes 10258 and 10241) must count as
            // lock failures.
            EXPECT_EQ(IsLockFailure(e), QByteArray(c.name).contains("lock")) << c.name;
        }
    }
}

// A write the database refuses (a unique index, a check, a trigger of the
// database's own) is shown with the database's text and the table, on both
// engines: the volunteer and whoever helps can tell what refused it.
class RefusedWrite : public ::testing::TestWithParam<Engine>
{
};

TEST_P(RefusedWrite, ShowsTheDatabasesTextWithTheTable)
{
    TestDatabase db(GetParam());
    PX_REQUIRE_DATABASE(db);
    // The server takes PostgreSQL syntax with quoted mixed-case names; the other engine takes
    // SQLite's trigger form with RAISE(ABORT).
    const bool server = GetParam() == Engine::Server;
    TableDef def;
    def.name = "Club";
    def.integer("ClubNr").str("Ort", 30, "").str("Abk", 10, "").integer("Num1");
    def.primary({"ClubNr"});
    // This index is what refuses the second "Graz" club below, since Abk is left unset on both
    // records.
    def.index("OrtAbk", {"Ort", "Abk"}, false, true);
    Database &d = Database::open(db.name(), true);
    d.createTable(def, 0);
    // Adds a trigger that raises the given text. On the server a trigger needs a function of its
    // own, so `name` is used for both. `when` is an optional condition, and it is empty for the
    // update trigger.
    const auto refuseBy = [&](const QString &name, const QString &on, const QString &when, const QString &text) {
        if (server) {
            d.exec(QString("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION '%2'; "
                           "END$$")
                       .arg(name, text));
            d.exec(QString("CREATE TRIGGER %1 BEFORE %2 FOR EACH ROW %3 EXECUTE FUNCTION %1()").arg(name, on, when));
        } else {
            d.exec(QString("CREATE TRIGGER %1 BEFORE %2 %3 BEGIN SELECT RAISE(ABORT, '%4'); END")
                       .arg(name, on, when, text));
        }
    };
    // Only an insert with ClubNr 9 is refused.
    refuseBy("gesperrt", server ? "INSERT ON \"Club\"" : "INSERT ON Club",
             server ? "WHEN (NEW.\"ClubNr\" = 9)" : "WHEN NEW.ClubNr = 9", "Verein 9 ist gesperrt");
    // Any update of Ort is refused, whatever the new value.
    refuseBy("bleibt", server ? "UPDATE OF \"Ort\" ON \"Club\"" : "UPDATE OF Ort ON Club", "", "Der Ort bleibt");
    // The check constraint exists only on the server, so its case is marked serverOnly.
    if (server)
        d.exec("ALTER TABLE \"Club\" ADD CONSTRAINT positiv CHECK (\"Num1\" > 0)");

    Table t(db.name(), "Club");
    t.open();
    const auto append = [&](int nr, const QString &ort, int num = 1) {
        t.append();
        t.setValue("ClubNr", nr);
        t.setValue("Ort", ort);
        t.setValue("Num1", num);
        t.post();
    };
    // Club 1 "Graz" is written first: the unique-index case repeats its Ort, and the update case
    // edits it.
    append(1, "Graz");
    struct Case
    {
        const char *name;
        std::function<void()> write;
        QString text; // the database's own, in the message
        bool serverOnly = false;
    };
    const std::vector<Case> cases = {
        {"unique index", [&] { append(2, "Graz"); },
         server ? "duplicate key value violates unique constraint" : "UNIQUE constraint failed: Club.Ort, Club.Abk"},
        {"trigger on insert", [&] { append(9, "Wien"); }, "Verein 9 ist gesperrt"},
        {"trigger on update",
         [&] {
             ASSERT_TRUE(t.locate("ClubNr", 1));
             t.edit();
             t.setValue("Ort", "Linz");
             t.post();
         },
         "Der Ort bleibt"},
        {"check", [&] { append(3, "Wels", -1); }, "violates check constraint \"positiv\"", true},
    };
    for (const Case &c : cases) {
        if (c.serverOnly && !server)
            continue;
        SCOPED_TRACE(c.name);
        ScriptedMessages messages;
        try {
            c.write();
            // Reached only if the write went through, which fails the case.
            ADD_FAILURE() << "written";
        } catch (const EngineError &e) {
            // A failed post leaves the table in insert or edit state. Cancelling returns it to
            // Browse so that the next case can append or edit.
            if (t.state() != TableState::Browse)
                t.cancel();
            ShowDBISAMError(e, "Aufrufer");
        }
        ASSERT_EQ(messages.shown.size(), 1);
        const QString shown = messages.texts().first();
        EXPECT_TRUE(shown.contains(c.text)) << shown.toStdString();
        // Table "Club" is named in words as "Vereine".
        EXPECT_TRUE(shown.endsWith("\r\nDatei: Vereine")) << shown.toStdString();
    }
    t.close();
    Database::closeAll(db.name());
}

INSTANTIATE_TEST_SUITE_P(Engines, RefusedWrite, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &i) { return EngineName(i.param); });

TEST_F(HelperFixture, OpenTableShowsTheTextAndAbortsSilently)
{
    ScriptedMessages messages;
    Table missing(folder, "Kat");
    // A missing table shows "Datei nicht gefunden" once and then throws SilentAbort, so the caller
    // stops without a second box.
    EXPECT_THROW(OpenTable(missing), SilentAbort);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.texts().first(), "Datei nicht gefunden\r\nDatei: Kategorien");

    Table a(folder, "Club");
    OpenTable(a);
    Table b(folder, "Club");
    b.setExclusive(true);
    // While `a` holds Club open, exclusive access is refused; CanOpenExclusive reports this before
    // any open is tried.
    EXPECT_FALSE(CanOpenExclusive("Club", folder));
    EXPECT_THROW(OpenTable(b), SilentAbort);
    EXPECT_TRUE(messages.texts().last().startsWith("Für diese Aufgabe wird exklusiver Zugriff"));
    // Once `a` is closed, nothing holds the table, and exclusive access becomes possible.
    EXPECT_EQ(CloseTable(a), 0);
    EXPECT_TRUE(CanOpenExclusive("Club", folder));
}

TEST_F(HelperFixture, NextFreeNumber)
{
    Table t(folder, "Club");
    OpenTable(t);
    EXPECT_EQ(NextFreeNumber(t, "ClubNr", 1), 1);
    addClubs({{90000, "A"}, {3, "B"}});
    t.refresh();
    // Both existing numbers (3 and 90000) lie below the start, so 90001 itself is free.
    EXPECT_EQ(NextFreeNumber(t, "ClubNr", 90001), 90001);
    addClubs({{90005, "C"}});
    // The results fit max(start, highest + 1): an empty table gives the start 1, and once 90005
    // exists, start 90001 gives 90005 + 1 = 90006.
    EXPECT_EQ(NextFreeNumber(t, "ClubNr", 90001), 90006);
    // With an empty field name and start 1, the result is still 90006.
    EXPECT_EQ(NextFreeNumber(t, "", 1), 90006);

    // Inside the insert's write transaction, also with the table held exclusively.
    t.close();
    // The number is now taken in beforeWrite, inside the insert's write transaction, while this
    // table holds Club exclusively.
    t.setExclusive(true);
    OpenTable(t);
    t.hooks.beforeWrite = [](Table &tb) { tb.setValue("ClubNr", NextFreeNumber(tb, "ClubNr", 1)); };
    t.append();
    t.setValue("Ort", "D");
    t.post();
    // Start 1 is below the highest existing number 90005, so the hook set 90006.
    EXPECT_EQ(t.fieldByName("ClubNr").asInteger(), 90006);
}

TEST_F(HelperFixture, FieldAsIntAndChecks)
{
    ScriptedMessages messages;
    Table t(folder, "Club");
    OpenTable(t);
    t.append();
    // FieldAsInt gives -1 for a null field and for text that does not parse, such as "x".
    EXPECT_EQ(FieldAsInt(t.fieldByName("ClubNr")), -1);   // null
    t.setValue("Ort", "12");
    EXPECT_EQ(FieldAsInt(t.fieldByName("Ort")), 12);
    t.setValue("Ort", "x");
    EXPECT_EQ(FieldAsInt(t.fieldByName("Ort")), -1);

    int focused = 0;
    Field &nr = t.fieldByName("ClubNr");
    nr.onFocusControl = [&](Field &) { ++focused; };
    // A null ClubNr fails. Below, -1 fails as well and 0 passes, so CheckRequired treats -1 like
    // an empty field.
    EXPECT_THROW(CheckRequired(nr), SilentAbort);
    t.setValue("ClubNr", -1);
    // The message names the field as the screen shows it, else by its name.
    nr.displayLabel = "Vereinsnummer";
    EXPECT_THROW(CheckRequired(nr), SilentAbort);
    t.setValue("ClubNr", 0);
    EXPECT_NO_THROW(CheckRequired(nr));
    EXPECT_EQ(messages.texts(),
              (QStringList{"unvollstaendige Eingabe: ClubNr", "unvollstaendige Eingabe: Vereinsnummer"}));
    // Each of the two failed checks moved focus to the field once.
    EXPECT_EQ(focused, 2);

    struct Case
    {
        int value;
        bool ok;
    };
    // Both bounds of CheckRange are inclusive: 1 and 9999 pass, while 0 and 10000 throw.
    for (const Case c : std::vector<Case>{{1, true}, {9999, true}, {0, false}, {10000, false}}) {
        t.setValue("ClubNr", c.value);
        if (c.ok)
            EXPECT_NO_THROW(CheckRange(nr, 1, 9999)) << c.value;
        else
            EXPECT_THROW(CheckRange(nr, 1, 9999), SilentAbort) << c.value;
    }
    EXPECT_EQ(messages.texts().last(), "Erlaubte Werte: 1 - 9999");
    t.cancel();
}

TEST_F(HelperFixture, UniqueAndDuplicateChecksIgnoreCase)
{
    ScriptedMessages messages;
    addClubs({{1, "Köln"}, {2, "Bonn"}});
    Table t(folder, "Club");
    OpenTable(t);
    ASSERT_TRUE(t.locate("ClubNr", 1));
    t.edit();
    Field &ort = t.fieldByName("Ort");
    // The edited record's own unchanged Ort does not clash with itself.
    EXPECT_NO_THROW(CheckUniqueValue(ort, "", {}, "doppelt"));   // unchanged value of the edited record
    t.setValue("Ort", "BONN");
    // "BONN" clashes with club 2's "Bonn" without regard to case.
    EXPECT_THROW(CheckUniqueValue(ort, "", {}, "doppelt"), SilentAbort);
    EXPECT_EQ(messages.texts().last(), "doppelt");
    // The field names and values given make the check look for Ort "bonn" together with the given
    // Abk. An empty message throws without showing a box, so the count stays at 1.
    EXPECT_THROW(CheckUniqueValue(ort, QStringList{"Ort", "Abk"}, QVariantList{"bonn", ""}, ""), SilentAbort);
    EXPECT_EQ(messages.shown.size(), 1);   // without a message: silently
    // No club has Abk "X", so this combination is free.
    EXPECT_NO_THROW(CheckUniqueValue(ort, QStringList{"Ort", "Abk"}, QVariantList{"bonn", "X"}, "doppelt"));
    t.cancel();

    Table other(folder, "Club");
    OpenTable(other);
    // "KÖLN" matches the stored "Köln" without regard to case, a non-ASCII letter included;
    // fromUtf8 makes sure the Ö arrives as that letter.
    EXPECT_THROW(CheckDuplicate(other, ort, "Ort", "schon da", QString::fromUtf8("KÖLN")), SilentAbort);
    EXPECT_EQ(messages.texts().last(), "schon da");
    EXPECT_NO_THROW(CheckDuplicate(other, ort, "Ort", "schon da", "Berlin"));
}

TEST_F(HelperFixture, PersonNameLayouts)
{
    struct Case
    {
        const char *surname;
        const char *first;
        int layout;
        const char *expected;
    };
    // Layout 0 gives first name then surname, 1 gives surname then first name, 2 gives "surname,
    // first name", and 7 falls back to layout 0. Surnames are trimmed. Layout 0 keeps its space
    // only when the surname is empty, as in "Anna ". Layout 1 keeps it only when the first name is
    // empty, as in "Meier ". Layout 2 drops the comma in both cases.
    const std::vector<Case> cases = {
        {" Meier ", "Anna", 0, "Anna Meier"}, {"Meier", "", 0, "Meier"},        {"", "Anna", 0, "Anna "},
        {"Meier", "Anna", 1, "Meier Anna"},   {"Meier", "", 1, "Meier "},       {"", "Anna", 1, "Anna"},
        {"Meier", "Anna", 2, "Meier, Anna"},  {"", "Anna", 2, "Anna"},          {"Meier", "", 2, "Meier"},
        {"Meier", "Anna", 7, "Anna Meier"},
    };
    Table t(folder, "Club");
    OpenTable(t);
    t.append();
    // One appended record is reused: each case overwrites both name fields before reading.
    for (const Case &c : cases) {
        t.setValue("Name", c.surname);
        t.setValue("Vorname", c.first);
        EXPECT_EQ(GetPersonName(t, c.layout, ""), c.expected) << c.surname << "/" << c.first << "/" << c.layout;
    }
    t.cancel();
}

TEST_F(HelperFixture, EmptyTableExclusiveNeedsExclusiveAccess)
{
    ScriptedMessages messages;
    addClubs({{1, "A"}, {2, "B"}});
    Table t(folder, "Club");
    OpenTable(t);
    {
        Table other(folder, "Club");
        OpenTable(other);
        // While `other` holds Club open, emptying fails, and `t` stays open with both records.
        EXPECT_THROW(EmptyTableExclusive(t, true), SilentAbort);
        EXPECT_TRUE(t.active());
        EXPECT_EQ(t.recordCount(), 2);
    }
    // After `other` went out of scope, emptying succeeds and `t` is open again, now empty.
    EmptyTableExclusive(t, true);
    EXPECT_TRUE(t.active());
    EXPECT_EQ(t.recordCount(), 0);
    // The single box came from the failed attempt.
    EXPECT_EQ(messages.shown.size(), 1);
}

// The old table kept its start time in `Start`; the template names it `Start1`.
class UpgradeFixture : public ::testing::Test
{
protected:
    // The template folder gets the current Teiln (Start1 with a default, a Bezahlt boolean,
    // userMinor 1). The competition folder gets the older Teiln (Start and Alt) with five records,
    // whose Start is 600 * IdNr.
    void SetUp() override
    {
        root = m_dir.path();
        templates = root + "/DB";
        folder = root + "/PXWK0001";
        QDir().mkpath(templates);
        QDir().mkpath(folder);
        TableDef current;
        current.name = "Teiln";
        current.integer("IdNr").str("Name", 24).integer("Start1", 36000001).field(FieldType::Boolean, "Bezahlt");
        current.primary({"IdNr"});
        current.userMinor = 1;
        Database::open(templates, true).createTable(current, 0);

        TableDef old;
        old.name = "Teiln";
        old.integer("IdNr").str("Name", 24).integer("Start").str("Alt", 10);
        old.primary({"IdNr"});
        Database &db = Database::open(folder, true);
        db.createTable(old, 0);
        Table t(folder, "Teiln");
        t.open();
        for (int i = 1; i <= 5; ++i) {
            t.append();
            t.setValue("IdNr", i);
            t.setValue("Name", QString("N%1").arg(i));
            // Record 3 keeps a null Start, so the tests can see how the upgrade handles nulls.
            if (i != 3)
                t.setValue("Start", 600 * i);
            t.post();
        }
    }
    void TearDown() override
    {
        Database::release(templates);
        Database::release(folder);
    }

    QTemporaryDir m_dir;
    QString root, templates, folder;
};

TEST_F(UpgradeFixture, KeepsValuesOfStartInStart1)
{
    Table table(folder, "Teiln"), temp, templ(templates, "Teiln"), probe;
    // Before the upgrade the structures differ, for example Start against Start1.
    EXPECT_FALSE(SameTableStructure(templ, probe, folder));
    TWarteBox box("Upgrade");
    box.SetStatus("Teiln");
    ASSERT_TRUE(UpgradeTableStructure(table, temp, templates, &box, folder));
    // The record count is added after the table name the box already showed: "Teiln" with five
    // records gives "Teiln  5".
    EXPECT_EQ(box.Status(), "Teiln  5");
    EXPECT_TRUE(SameTableStructure(templ, probe, folder));
    // No work copy "TTT" is left behind after a successful upgrade.
    EXPECT_FALSE(Database::open(folder).hasTable("TTT"));

    table.open();
    EXPECT_EQ(table.recordCount(), 5);
    ASSERT_TRUE(table.locate("IdNr", 2));
    // Start values move to Start1: record 2 had 600 * 2 = 1200.
    EXPECT_EQ(table.fieldByName("Start1").asInteger(), 1200);
    EXPECT_TRUE(table.fieldByName("Bezahlt").asBoolean());   // null boolean becomes true
    ASSERT_TRUE(table.locate("IdNr", 3));
    EXPECT_EQ(table.fieldByName("Start1").asInteger(), -1);   // null integer becomes -1
}

TEST_F(UpgradeFixture, FailureHalfWayLeavesTheOldTableIntact)
{
    Table table(folder, "Teiln"), temp;
    int posted = 0;
    // The third post throws a write error, partway through the five records.
    table.hooks.beforePost = [&](Table &) {
        if (++posted == 3)
            throw EngineError(EngineCode::WriteError, "Teiln", "disk full");
    };
    // The failure comes back as false rather than as an exception.
    EXPECT_FALSE(UpgradeTableStructure(table, temp, templates, nullptr, folder));

    Database &db = Database::open(folder);
    EXPECT_FALSE(db.hasTable("TTT"));
    TableDef def = db.tableDef("Teiln");
    EXPECT_NE(def.findField("Start"), nullptr);
    EXPECT_EQ(def.findField("Start1"), nullptr);
    Table check(folder, "Teiln");
    check.open();
    EXPECT_EQ(check.recordCount(), 5);
    ASSERT_TRUE(check.locate("IdNr", 4));
    // The old column still holds its value: record 4 has 600 * 4 = 2400.
    EXPECT_EQ(check.fieldByName("Start").asInteger(), 2400);
}

TEST_F(UpgradeFixture, LeftoverCopyWithRecordsIsNeverLost)
{
    // An earlier run left its copy with the records, and the table empty.
    Database &db = Database::open(folder);
    // Acts as an interrupted run: the records are copied to "TTT", and Teiln is then emptied.
    db.copyTable("Teiln", db, "TTT");
    {
        Table t(folder, "Teiln");
        t.setExclusive(true);
        t.open();
        t.emptyTable();
    }
    Table table(folder, "Teiln"), temp;
    // The upgrade takes the records from the leftover copy, so all five return, and the copy is
    // removed.
    ASSERT_TRUE(UpgradeTableStructure(table, temp, templates, nullptr, folder));
    table.open();
    EXPECT_EQ(table.recordCount(), 5);
    EXPECT_FALSE(db.hasTable("TTT"));
}

TEST_F(UpgradeFixture, TableFilesAndCopies)
{
    ScriptedMessages messages;
    // Succeeds when the table is present; the missing Teiln2 shows "Datei nicht gefunden" and
    // returns false; a table the template folder lacks ("Nope") returns true.
    EXPECT_TRUE(CheckTableFiles("Teiln", templates, "Teiln", folder));
    EXPECT_FALSE(CheckTableFiles("Teiln", templates, "Teiln2", folder));
    EXPECT_TRUE(messages.texts().last().startsWith("Datei nicht gefunden"));
    EXPECT_TRUE(CheckTableFiles("Nope", templates, "Nope", folder));   // nothing to check

    // Copies the template's Teiln into the competition folder as Teiln2.
    EXPECT_TRUE(CopyNumberedTables("Teiln", 2, templates, folder));
    EXPECT_TRUE(Database::open(folder).hasTable("Teiln2"));
    EXPECT_TRUE(CheckNumberedTableFiles("Teiln", 2, templates, folder));
    EXPECT_FALSE(CopyDBTable("Nope", templates, "Nope", folder));
    EXPECT_TRUE(IsTableLocaleAvailable("Teiln", folder));
    EXPECT_TRUE(IsTableLocaleAvailable("Nope", folder));
    Table t(folder, "Teiln");
    EXPECT_TRUE(SameEngineMajorVersion(t));
}

TEST_F(UpgradeFixture, VerifyLeavesAHealthyTableAlone)
{
    ScriptedMessages messages;
    Table t(folder, "Teiln");
    // On a sound table VerifyTable shows no box and keeps all five records.
    VerifyTable(t, true);
    EXPECT_TRUE(messages.shown.isEmpty());
    t.open();
    EXPECT_EQ(t.recordCount(), 5);
}

} // namespace
