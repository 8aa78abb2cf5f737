/*
 * Turns the database engine's errors into the program's German messages and wraps table work so
 * that a failure shows its text and then leaves through Abort. DBISAMErrorText looks a code up in
 * a table after a few special cases, while WriteFailureReason builds a one-line reason and appends
 * the table name only where one table refused. Opening, emptying, verifying and re-pointing tables
 * build on OpenTable and CloseTable. The number and uniqueness checks search a second Table cloned
 * from the caller's settings instead of moving the caller's own. The folder helpers copy, check
 * and upgrade whole tables, and the upgrade passes records through the table named by
 * TempTableName inside one transaction.
 */
#include "core/TableHelpers.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/TableDefs.h"
#include "core/TableWords.h"
#include "core/WarteBox.h"
#include "core/LoginRefusal.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/ServerStatus.h"
#include "platform/ServerAnswer.h"
#include "platform/SilentAbort.h"

#include <QFileInfo>

namespace {

// Listed under two codes in errorTexts and also shown by EmptyTableExclusive when emptying fails.
const char *const ExclusiveText = "Für diese Aufgabe wird exklusiver Zugriff auf die Daten benötigt.\\\\n"
                                  "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen.";
const char *const UnreadableText =
    "Datenbank ist nicht lesbar.\\\\nDie Datenstruktur entspricht nicht der aktuellen Software-Version.";
// Shared by three engine codes and also shown by VerifyTable and CheckTableFiles.
const char *const CorruptText = "Datei korrupt, bitte reparieren";
// UpgradeTableStructure keeps the old records under this name while it recreates the table; a copy
// left under this name by a failed run is reused, not replaced.
const QString TempTableName = "TTT";

// One row of the code-to-text lookup that DBISAMErrorText scans.
struct ErrorText
{
    int code;
    const char *text;
};

// Each code appears only once, so the first match found is the only match.
const ErrorText errorTexts[] = {
    {8708, "Daten wurden im Netzwerk geändert.\\\\nBitte Aktualisieren drücken und nochmal versuchen."},
    {8961, CorruptText},
    {8962, CorruptText},
    {8965, CorruptText},
    {9218, "Platten-Speicher zu klein"},
    {9729, "Indexfehler"},
    {10031, ExclusiveText},
    {10253, ExclusiveText},
    {10241, "Datei von anderem Benutzer gesperrt"},
    {11013, "Datei von anderem Benutzer gesperrt"},
    {10258, "Zugriffskonflikt"},
    {11010, "Datei nicht gefunden"},
    {11016, "Zuwenig RAM-Speicher"},
    {11023, "Laufwerk nicht bereit"},
    {12035, "Alte DBIsam-Version.\\\\nVersuchen Sie die Reparatur-Funktion."},
};

// Fields of these types get an empty string instead of null during an upgrade.
bool isTextType(FieldType t)
{
    return t == FieldType::String || t == FieldType::Memo;
}

// Field values for look-ups: the typed value of the field named, else the value itself.
QVariant currentOr(Field &field, const QString &fieldName, const QVariant &value, QString &name)
{
    // An empty fieldName means the check is on this field itself, with its current value; the
    // value argument is then ignored.
    if (fieldName.isEmpty()) {
        name = field.fieldName();
        return field.value();
    }
    name = fieldName;
    return value;
}

} // namespace

// ===========================================================================

QString DBISAMErrorText(const EngineError &error)
{
    // A write the database refused for a rule of its own (a unique index, a
    // trigger) says which rule in its own text.
    if (error.code() == EngineCode::KeyViolation && !error.detail().isEmpty())
        return MLTranslate(QStringLiteral("Indexfehler")) + "\\\\n" + error.detail();
    // NotKnown is answered before the lookup because the write may have been stored, and the text
    // says so instead of calling it a failure.
    if (error.code() == EngineCode::NotKnown)
        return MLTranslate(QStringLiteral("Ob die Änderung gespeichert wurde, ist nicht bekannt: der Datenbank-Server "
                                          "hat nicht rechtzeitig geantwortet."))
               + "\\\\n"
               + MLTranslate(QStringLiteral("Beim nächsten Speichern wird zuerst nachgesehen, was der Server hat."));
    // A server too slow for the window to wait: not a conflict with another.
    if (IsServerSlow(error))
        return MLTranslate(QStringLiteral("Der Datenbank-Server antwortet langsam.")) + "\\\\n"
               + MLTranslate(QStringLiteral("Bitte gleich nochmals versuchen."));
    // The lookup is linear; a code not in the table falls through to the generic text below.
    for (const ErrorText &t : errorTexts)
        if (t.code == error.code())
            return QString::fromUtf8(t.text);
    // For example, code 1234 with detail "x" gives the translated "Fehlercode", then " 1234", a
    // line break, and "x".
    return MLTranslate("Fehlercode") + " " + QString::number(error.code()) + "\\\\n" + error.detail();
}

// dynamic_cast yields null for any exception that is not an EngineError, so those answer false
// here and in the two checks below.
bool IsLockFailure(const std::exception &error)
{
    const auto *engine = dynamic_cast<const EngineError *>(&error);
    return engine && (engine->code() == EngineCode::LockFailed || engine->code() == EngineCode::LockedByOther);
}

bool IsDataAway(const std::exception &error)
{
    const auto *engine = dynamic_cast<const EngineError *>(&error);
    return engine && engine->code() == EngineCode::DriveNotReady;
}

bool IsNotKnown(const std::exception &error)
{
    const auto *engine = dynamic_cast<const EngineError *>(&error);
    return engine && engine->code() == EngineCode::NotKnown;
}

// The result may end with the table name, so it is built in steps, and namesTable decides at the
// end whether that name is added.
QString WriteFailureReason(const std::exception &error)
{
    const auto *engine = dynamic_cast<const EngineError *>(&error);
    const auto *database = dynamic_cast<const DatabaseError *>(&error);
    // An exception from outside the database gives its own what() text, decoded as local 8-bit,
    // with no table name.
    if (!database)
        return QString::fromLocal8Bit(error.what());
    QString reason;
    // The place matters where a table refused; a lock, a full disk or an
    // absent server concern the whole database.
    bool namesTable = true;
    // A DatabaseError without an engine code has only its message, which is run through
    // MLTranslate.
    if (!engine) {
        reason = MLTranslate(database->message());
    } else {
        // Only the first line of the engine detail is kept and it is trimmed, so a long engine
        // text cannot break the one-line result.
        const QString detail = engine->detail().section(QLatin1Char('\n'), 0, 0).trimmed();
        switch (engine->code()) {
        case EngineCode::LockFailed:
        case EngineCode::LockedByOther:
            // The server answered too slowly for the window to wait (its
            // statement cancelled), or another workstation held the lock.
            reason = IsServerSlow(*engine)
                         ? MLTranslate(QStringLiteral("Server antwortet langsam – wird gleich wieder versucht"))
                         : MLTranslate(QStringLiteral("eine andere Arbeitsstation schreibt gerade – wird gleich wieder versucht"));
            namesTable = false;
            break;
        case EngineCode::NotKnown:
            reason = MLTranslate(QStringLiteral("ob gespeichert wurde, ist nicht bekannt: der Server hat nicht "
                                                "rechtzeitig geantwortet – wird nachgesehen, sobald er antwortet"));
            namesTable = false;
            break;
        case EngineCode::LockedByOther2:
            reason = MLTranslate(QStringLiteral("Wettkampfdatei schreibgeschützt – Schreibrecht für Datei und Ordner geben"));
            break;
        case EngineCode::WriteError:
            reason = MLTranslate(QStringLiteral("Datenträger voll – Platz auf dem Datenträger schaffen"));
            namesTable = false;
            break;
        case EngineCode::DriveNotReady:
            // A refused login is not a server away: said with its way on.
            if (const auto *refused = dynamic_cast<const ServerLoginRefused *>(engine)) {
                reason = LoginRefusedLine(*refused);
            } else if (const std::unique_ptr<ServerLoginRefused> held =
                           Database::server().enabled() ? ServerStatus::heldRefusal() : nullptr) {
                reason = LoginRefusedLine(*held);
            } else {
                reason = Database::server().enabled()
                             ? MLTranslate(QStringLiteral("Server nicht erreichbar – Netzwerk und Server prüfen"))
                             : MLTranslate(QStringLiteral("Laufwerk nicht bereit – Laufwerk oder Netzlaufwerk prüfen"));
                // A server that answered and gave no session (none free, starting up) is not away.
                for (const char *state : {"53300", "57P03"})
                    if (const QString refused = ServerSessionRefusedText(state); detail.startsWith(refused))
                        reason = MLTranslate(refused);
            }
            namesTable = false;
            break;
        case EngineCode::RecordChanged:
            reason = MLTranslate(QStringLiteral("inzwischen von einer anderen Arbeitsstation geändert – nochmals versuchen"));
            break;
        case EngineCode::KeyViolation:
            reason = MLTranslate(QStringLiteral("von der Datenbank abgelehnt"))
                     + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
            break;
        case EngineCode::FileNotFound:
            reason = MLTranslate(QStringLiteral("Wettkampfdatei nicht gefunden – Datenpfad prüfen"));
            break;
        case EngineCode::CorruptHeader:
        case EngineCode::CorruptFile:
        case EngineCode::CorruptIndex:
        case EngineCode::OldVersion:
            reason = MLTranslate(QStringLiteral("Datei beschädigt – Reparatur-Funktion ausführen"));
            break;
        case EngineCode::NeedExclusive:
        case EngineCode::NeedExclusive2:
            reason = MLTranslate(QStringLiteral("ein anderes Programm braucht die Datei gerade allein – nochmals versuchen"));
            break;
        case EngineCode::OutOfMemory:
            reason = MLTranslate(QStringLiteral("zu wenig Arbeitsspeicher – andere Programme beenden"));
            namesTable = false;
            break;
        default:
            reason = MLTranslate(QStringLiteral("Fehler der Datenbank"))
                     + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
            break;
        }
    }
    // The table is named only for refusals that belong to one table; for example, a RecordChanged
    // error on a named table gets " (Datei: " plus its TableWord and ")" appended.
    if (namesTable && !database->tableName().isEmpty())
        reason += QStringLiteral(" (") + MLTranslate(QStringLiteral("Datei")) + QStringLiteral(": ")
                  + TableWord(database->tableName()) + QLatin1Char(')');
    return reason;
}

// For these two codes the caller's name is shown instead of the table named in the error.
void ShowDBISAMError(const EngineError &error, const QString &name)
{
    bool callersName = error.code() == EngineCode::OutOfMemory || error.code() == EngineCode::DriveNotReady;
    ShowDBError(DBISAMErrorText(error), callersName ? name : error.tableName());
}

namespace {
// The windows of this program that keep the table open: for each open table
// the nearest owner with a title that is on screen. A dialog a window keeps
// hidden for its next use (its report choice, say) holds its tables with it,
// but only the window can be closed; an owner chain with nothing on screen
// names its nearest titled owner.
QStringList windowsHolding(const Table &table)
{
    // Titles are collected without duplicates; any failure while listing leaves the list empty,
    // and the caller then falls back to the generic text.
    QStringList titles;
    try {
        // Every other open instance of the same table in the same database is checked; the table
        // being opened is skipped.
        for (const Table *t : Database::open(table.databaseName()).OpenTablesNamed(table.tableName())) {
            if (t == &table)
                continue;
            QString nearest, shown;
            // Walks up the owner chain and stops at the first titled owner that is visible, while
            // remembering the first titled owner seen. A hidden dialog under a visible window
            // yields the window's title, and an all-hidden chain yields the dialog's title.
            for (const QObject *o = t->parent(); o && shown.isEmpty(); o = o->parent()) {
                const QString title = o->property("windowTitle").toString();
                if (title.isEmpty())
                    continue;
                if (nearest.isEmpty())
                    nearest = title;
                if (o->property("visible").toBool())
                    shown = title;
            }
            const QString title = shown.isEmpty() ? nearest : shown;
            if (!title.isEmpty() && !titles.contains(title))
                titles << title;
        }
    } catch (const std::exception &) {
    }
    return titles;
}
} // namespace

// Shows the text and leaves through Abort on any engine or database error; the refresh after
// opening is part of the same guarded step.
void OpenTable(Table &table)
{
    try {
        table.open();
        table.refresh();
    } catch (const EngineError &e) {
        // Kept out by a window of this very program: "close the other
        // programs" would send the user looking for one that is not there.
        if (table.exclusive() && (e.code() == EngineCode::NeedExclusive || e.code() == EngineCode::NeedExclusive2)) {
            // Only an exclusive open refused for exclusivity, while another window of this program
            // holds the table, gets the text naming those windows, each in German quotes and
            // joined with "“, „".
            if (const QStringList windows = windowsHolding(table); !windows.isEmpty()) {
                ShowDBError(MLTranslate(QStringLiteral("Für diese Aufgabe wird exklusiver Zugriff auf die Daten "
                                                       "benötigt.\\\\nSchließen Sie dazu das Fenster %1 dieses "
                                                       "Programms."))
                                .arg(QStringLiteral("„") + windows.join(QStringLiteral("“, „")) + QStringLiteral("“")),
                            table.tableName());
                // Leaves here so that the generic engine text below is not shown as well.
                Abort();
            }
        }
        ShowDBISAMError(e, table.tableName());
        Abort();
    } catch (const DatabaseError &) {
        // Any other database error while opening is reported as a structure this software cannot
        // read.
        ShowDBError(UnreadableText, table.tableName());
        Abort();
    }
}

// Callers that ignore the result, such as SetTableDatabase, still get the message for engine
// errors; every other failure is swallowed.
int CloseTable(Table &table)
{
    try {
        table.close();
        return 0;
    } catch (const EngineError &e) {
        ShowDBISAMError(e, table.tableName());
        return -1;
    } catch (...) {
        return -1;
    }
}

// Both catches only record the failure, so the table is reopened and unlocked whether or not
// emptying worked; the message comes after that.
void EmptyTableExclusive(Table &table, bool lock)
{
    bool failed = false;
    try {
        if (lock)
            table.lockTable();
        table.close();
        table.emptyTable();
    } catch (const SilentAbort &) {
        failed = true;
    } catch (const std::exception &) {
        failed = true;
    }
    // OpenTable can itself show an error and abort, in which case the code below it does not run.
    OpenTable(table);
    if (lock)
        table.unlockTable();
    if (failed) {
        ShowDBError(ExclusiveText, table.tableName());
        Abort();
    }
}

// An open table is taken as sound without any check; only a closed one is checked.
bool VerifyTable(Table &table, bool showMessage)
{
    if (table.active())
        return true;
    try {
        Database &db = Database::open(table.databaseName());
        try {
            // A check that reads the table and finds nothing wrong returns at once; otherwise the
            // code goes on to repair.
            if (db.checkTableIntegrity(table.tableName()))
                return true;
        } catch (const DatabaseError &) {
            // A check that cannot even read the table is damage too.
        }
        // The table shares its file with the others, and a damaged page
        // cannot be dropped or rebuilt in place: the whole file is mended.
        QList<TableDef> known = CompetitionTableDefs();
        // The repair is given both the competition and the archive definitions, because it works
        // on the whole file.
        known << ArchiveTableDefs();
        const Database::RepairReport report = db.repair(known);
        // The message is shown whether or not the repair worked; the result reports the repair.
        if (showMessage)
            ShowDBError(CorruptText, table.tableName());
        return report.repaired;
    } catch (...) {
        // A file that cannot even be opened stays as it is.
        return false;
    }
}

// The target is closed first and stays closed; it receives the source's database, table, index and
// exclusive setting.
void CloneTableSettings(const Table &source, Table &target)
{
    target.close();
    target.setDatabaseName(source.databaseName());
    target.setTableName(source.tableName());
    target.setIndexName(source.indexName());
    target.setExclusive(source.exclusive());
}

// The index is cleared and exclusive access dropped, so the table opens plainly in its new
// database; a failed close is shown but otherwise ignored.
void SetTableDatabase(Table &table, const QString &databaseName)
{
    CloseTable(table);
    table.setDatabaseName(databaseName);
    table.setIndexName(QString());
    table.setExclusive(false);
}

// ===========================================================================

int NextFreeNumber(Table &table, const QString &indexName, int minimum)
{
    // A separate Table is read so that the caller's current record and index stay as they were.
    Table second;
    int result = minimum;
    try {
        CloneTableSettings(table, second);
        // In the wanted order from the start: a big table's view is read
        // once, not once per order and again for a refresh.
        second.setIndexName(indexName);
        // Inside a write transaction nobody else draws a number of the table
        // from the lock on until the transaction ends, so the number read
        // after it is still free when it is written.
        if (table.active()) {
            table.lockKeyDrawing();
            second.openAlongside(table);   // also while the table is held exclusively
        } else {
            OpenTable(second);
            // Outside an open table, the key lock is taken only inside a transaction, and the
            // refresh makes the read include rows written before the lock.
            if (second.database().inTransaction()) {
                second.lockKeyDrawing();
                second.refresh();
            }
        }
        // The last record in the chosen index order holds the highest value.
        second.last();
        if (!second.isEmpty()) {
            Field &f = indexName.isEmpty() ? second.field(0) : second.fieldByName(indexName);
            // For example, a last value of 41 with minimum 1 gives 42. A null or unreadable value
            // counts as -1, which gives max(0, minimum), and an empty table keeps minimum.
            result = std::max(FieldAsInt(f) + 1, minimum);
        }
    } catch (...) {
        // The clone is closed on every path before the exception goes on.
        second.close();
        throw;
    }
    second.close();
    return result;
}

// -1 doubles as the "empty" marker, so a stored -1 cannot be told apart from null.
int FieldAsInt(const Field &field)
{
    if (field.isNull())
        return -1;
    try {
        return field.asInteger();
    } catch (const DatabaseError &) {
        return -1;
    }
}

int RestoreGridPosition(Table &table, Bookmark bookmark, int recNo, int rowsAbove)
{
    // A zero bookmark counts as no position saved.
    if (!table.active() || table.isEmpty() || bookmark == 0)
        return 0;
    Q_UNUSED(recNo);
    try {
        if (!table.gotoBookmark(bookmark))
            return 0;
    } catch (...) {
        return 0;
    }
    // For example, with the record at number 50 and rowsAbove 3, the top row is 48; at number 2
    // with rowsAbove 5 it is held at 1.
    return std::max(1, table.recNo() - std::max(rowsAbove - 1, 0));
}

// ===========================================================================

void CheckRequired(Field &field)
{
    // Integer fields use -1 as their empty value, so any negative value also counts as missing.
    bool missing = field.isNull();
    if (!missing && IsIntegerType(field.dataType()))
        missing = FieldAsInt(field) < 0;
    if (missing) {
        ShowIncomplete(field.displayName());
        field.focusControl();
        Abort();
    }
}

// A null field reads as -1, so it fails unless lo is -1 or below.
void CheckRange(Field &field, int lo, int hi)
{
    int v = FieldAsInt(field);
    if (v < lo || v > hi) {
        ShowError(MLTranslate("Erlaubte Werte:") + " " + QString::number(lo) + " - " + QString::number(hi));
        field.focusControl();
        Abort();
    }
}

void CheckDuplicate(Table &table, Field &field, const QString &fieldName, const QString &message,
                    const QVariant &value)
{
    // Any record that holds the value counts, including the one being edited; CheckUniqueValue is
    // the variant that excuses it.
    if (table.locate(fieldName, value, {true, false})) {
        field.focusControl();
        ShowError(message);
        Abort();
    }
}

void CheckUniqueValue(Field &field, const QStringList &fieldNames, const QVariantList &values, const QString &message)
{
    Table &table = field.table();
    Table second;
    bool clash = false;
    try {
        CloneTableSettings(table, second);
        if (table.active())
            second.openAlongside(table);
        else
            OpenTable(second);
        // The caller's index is set after opening, before the search.
        second.setIndexName(table.indexName());
        if (second.locate(fieldNames, values, {true, false})) {
            // Found in the record being edited: its own value may stay.
            clash = table.state() == TableState::Insert || second.bookmark() != table.bookmark();
        }
    } catch (...) {
        second.close();
        throw;
    }
    second.close();
    if (clash) {
        field.focusControl();
        if (!message.isEmpty())
            ShowError(message);
        Abort();
    }
}

void CheckUniqueValue(Field &field, const QString &fieldName, const QVariant &value, const QString &message)
{
    // For example, "BahnNr;TbNr" with a two-element list uses that list. Any other value,
    // including a plain one, reads both fields from the record being edited.
    if (fieldName.contains(QLatin1Char(';'))) {
        // A compound key such as "BahnNr;TbNr": the values come as a list, or
        // else from the record being edited.
        const QStringList names = fieldName.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        QVariantList values = value.toList();
        if (values.size() != names.size()) {
            values.clear();
            for (const QString &n : names)
                values << field.table().fieldByName(n.trimmed()).value();
        }
        // Names are trimmed so that "A; B" matches the fields A and B.
        QStringList trimmed;
        for (const QString &n : names)
            trimmed << n.trimmed();
        CheckUniqueValue(field, trimmed, values, message);
        return;
    }
    QString name;
    QVariant v = currentOr(field, fieldName, value, name);
    CheckUniqueValue(field, QStringList{name}, QVariantList{v}, message);
}

// With suffix "2", for example, the fields "Name2" and "Vorname2" are read.
QString GetPersonName(Table &table, int layout, const QString &suffix)
{
    return PersonName(table.fieldByName("Name" + suffix).asString(), table.fieldByName("Vorname" + suffix).asString(),
                      layout);
}

QString PersonName(const QString &name, const QString &vorname, int layout)
{
    const QString surname = name.trimmed();
    const QString first = vorname.trimmed();
    // With surname A and first name B, layout 1 gives "A B", layout 2 gives "A, B", and any other
    // layout gives "B A". An empty part gives the other part alone, except layout 1 with an empty
    // first name, which gives "A " with a trailing space.
    switch (layout) {
    case 1:
        return surname.isEmpty() ? first : surname + " " + first;
    case 2:
        if (first.isEmpty())
            return surname;
        if (surname.isEmpty())
            return first;
        return surname + ", " + first;
    default:
        return first.isEmpty() ? surname : first + " " + surname;
    }
}

// ===========================================================================

bool CopyDBTable(const QString &tableName, const QString &sourceDatabase, const QString &newName,
                 const QString &targetDatabase)
{
    // Only DatabaseError becomes false; any other exception reaches the caller.
    try {
        Database &source = Database::open(sourceDatabase);
        Database &target = Database::open(targetDatabase, true);
        source.copyTable(tableName, target, newName);
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

// Copies are numbered from 1 to count; the loop stops at the first failure, and copies already
// made remain. A count of 0 gives true.
bool CopyNumberedTables(const QString &name, int count, const QString &source, const QString &target)
{
    for (int i = 1; i <= count; ++i)
        if (!CopyDBTable(name, source, name + QString::number(i), target))
            return false;
    return true;
}

bool CheckTableFiles(const QString &tableName, const QString &sourceFolder, const QString &newName,
                     const QString &targetFolder)
{
    try {
        // A source without the table, or one that cannot be read, needs no check and passes.
        if (!Database::exists(sourceFolder) || !Database::open(sourceFolder).hasTable(tableName))
            return true;
    } catch (const DatabaseError &) {
        return true;
    }
    // A server database has no file of its own to look at.
    const bool onServer = Database::isServerName(targetFolder);
    // The shown name combines the file path, or the server name, with the table name.
    QString targetFile = onServer ? targetFolder : targetFolder + "/" + Database::fileName();
    QString shownName = targetFile + ": " + newName;
    bool present = false;
    try {
        present = Database::exists(targetFolder) && Database::open(targetFolder).hasTable(newName);
    } catch (const EngineError &e) {
        // A file that is there but cannot be read is damaged, not missing:
        // "not found" would send the user looking for a file they have.
        if (e.code() != EngineCode::FileNotFound) {
            ShowDBError(CorruptText, shownName);
            return false;
        }
        present = false;
    } catch (const DatabaseError &) {
        present = false;
    }
    if (!present) {
        ShowDBError("Datei nicht gefunden", shownName);
        return false;
    }
    // Write access is checked only for a file; a server database has no file to check.
    if (!onServer && !QFileInfo(targetFile).isWritable()) {
        ShowDBError("Datei ist schreibgeschützt", shownName);
        return false;
    }
    return true;
}

// Stops at the first numbered table that fails; its message has already been shown.
bool CheckNumberedTableFiles(const QString &name, int count, const QString &sourceFolder, const QString &targetFolder)
{
    for (int i = 1; i <= count; ++i)
        if (!CheckTableFiles(name, sourceFolder, name + QString::number(i), targetFolder))
            return false;
    return true;
}

// OpenTable shows its message before aborting, so a refused open also shows a box before false is
// returned.
bool CanOpenExclusive(const QString &tableName, const QString &database)
{
    Table table(database, tableName);
    table.setExclusive(true);
    try {
        OpenTable(table);
        table.close();
        return true;
    } catch (...) {
        return false;
    }
}

bool CanOpenNumberedExclusive(const QString &name, int count, const QString &database)
{
    for (int i = 1; i <= count; ++i)
        if (!CanOpenExclusive(name + QString::number(i), database))
            return false;
    return true;
}

// A negative locale, or any failure reading the locale, counts as available.
bool IsTableLocaleAvailable(const QString &tableName, const QString &database)
{
    try {
        int locale = Database::open(database).tableLocale(tableName);
        return locale < 0 || IsDatabaseLocaleAvailable(locale);
    } catch (...) {
        return true;
    }
}

// Only the part before the first dot is compared; for example, "4.2" and "4.7" match, and any
// failure gives false.
bool SameEngineMajorVersion(const Table &table)
{
    try {
        QString version = Database::open(table.databaseName()).tableEngineVersion(table.tableName());
        return version.section('.', 0, 0) == EngineVersion().section('.', 0, 0);
    } catch (...) {
        return false;
    }
}

// The table is re-pointed to the template's table name in the given database and is closed again
// at the end.
bool SameTableStructure(Table &templateTable, Table &table, const QString &database)
{
    bool same = false;
    try {
        CloneTableSettings(templateTable, table);
        table.setDatabaseName(database);
        templateTable.open();
        table.open();
        const TableDef &t = templateTable.definition();
        const TableDef &d = table.definition();
        // A table that lacks a field of its template is not the same, even when
        // every field it has matches.
        same = t.userMajor == d.userMajor && t.userMinor == d.userMinor && t.fields.size() == d.fields.size();
        // Fields are compared by position, so the same fields in another order do not count as the
        // same.
        for (int i = 0; same && i < d.fields.size(); ++i) {
            const FieldDef &a = t.fields[i], &b = d.fields[i];
            same = a.type == b.type && a.name == b.name && a.required == b.required && a.size == b.size;
        }
    } catch (...) {
        same = false;
    }
    // A failure while closing also makes the result false.
    try {
        templateTable.close();
        table.close();
    } catch (...) {
        same = false;
    }
    return same;
}

// Fields are matched by name; source fields that the target lacks are skipped.
void CopyRecordByFieldNames(Table &source, Table &target)
{
    for (int i = 0; i < source.fieldCount(); ++i) {
        Field &from = source.field(i);
        if (Field *to = target.findField(from.fieldName()))
            to->setValue(from.value());
    }
}

// ===========================================================================

namespace {

// The value of a field of the old table in the type of its new field, with the
// null rules of an upgrade.
void setUpgradedValue(Field &to, const QVariant &value)
{
    // Each kind of field gets its own value for "absent", instead of a null, from an invalid or
    // null old value.
    FieldType type = to.dataType();
    bool isNull = !value.isValid() || value.isNull();
    if (isTextType(type)) {
        to.setValue(isNull ? QVariant(QString()) : QVariant(value.toString()));
    } else if (IsIntegerType(type)) {
        bool ok = false;
        qlonglong v = isNull ? -1 : value.toLongLong(&ok);
        // A text value is parsed after trimming, so " 12 " becomes 12, while "abc" or a null
        // becomes -1.
        if (!isNull && value.typeId() == QMetaType::QString)
            v = value.toString().trimmed().toLongLong(&ok);
        to.setValue(isNull || !ok ? -1 : v);
    } else if (type == FieldType::Boolean) {
        to.setValue(isNull ? true : value.toBool());
    } else if (IsDateType(type)) {
        to.setValue(isNull ? -10000.0 : value);
    } else {
        try {
            to.setValue(value);
        } catch (const DatabaseError &) {
            // For the remaining types, a value the new field refuses leaves that field cleared
            // instead of stopping the upgrade.
            to.clear();
        }
    }
}

// Applies the same defaults as setUpgradedValue to fields the old table did not have; text fields
// stay as they are.
void fillNulls(Table &table)
{
    for (int i = 0; i < table.fieldCount(); ++i) {
        Field &f = table.field(i);
        if (!f.isNull())
            continue;
        FieldType type = f.dataType();
        if (IsIntegerType(type))
            f.setValue(-1);
        else if (type == FieldType::Boolean)
            f.setValue(true);
        else if (IsFloatType(type))
            f.setValue(0.0);
        else if (IsDateType(type))
            f.setValue(-10000.0);
    }
}

} // namespace

bool UpgradeTableStructure(Table &table, Table &tempTable, const QString &templateDatabase, TWarteBox *box,
                           const QString &folder)
{
    // The starting status text is kept so that the record count can be appended to it on each row.
    const QString status = box ? box->Status() : QString();
    const QString name = table.tableName();
    table.close();
    tempTable.close();
    tempTable.setDatabaseName(table.databaseName());
    tempTable.setTableName(TempTableName);
    tempTable.setIndexName(QString());
    tempTable.setExclusive(false);
    try {
        Database &db = Database::open(folder);
        // The definition and locale come from the template database, not from the table being
        // upgraded.
        TableDef templateDef = Database::open(templateDatabase).tableDef(name);
        int locale = Database::open(templateDatabase).tableLocale(name);
        // A table the folder lacks is copied from the template first, and its records are then
        // passed through the same path as any other.
        if (!db.hasTable(name)) {
            if (!CopyDBTable(name, templateDatabase, name, folder))
                return false;
        }
        VerifyTable(table, false);

        auto countOf = [&](const QString &tableName) {
            Table t(folder, tableName);
            t.open();
            int n = t.recordCount();
            t.close();
            return n;
        };
        // A copy left by an earlier run may hold the only complete records:
        // it is used when the table itself is empty, and never overwritten.
        bool reuseTemp = false;
        // A leftover copy that has records is used only while the table is empty; if both hold
        // records, the upgrade stops so that neither is lost.
        if (db.hasTable(TempTableName) && countOf(TempTableName) > 0) {
            if (countOf(name) > 0)
                return false;
            reuseTemp = true;
        }

        // Copying, recreating, refilling and dropping the copy all belong to this transaction and
        // take effect together at commit.
        Transaction tr(db);
        if (!reuseTemp)
            db.copyTable(name, db, TempTableName);
        // The table is created from the template's definition, with the template's locale.
        db.createTable(templateDef, locale);

        tempTable.setExclusive(true);
        tempTable.open();
        table.open();
        int count = 0;
        // Every old record becomes one appended record; fields are matched by name, so fields the
        // new structure lacks are dropped.
        for (tempTable.first(); !tempTable.eof(); tempTable.next()) {
            ++count;
            if (box)
                box->SetStatus(status + "  " + QString::number(count));
            table.append();
            for (int i = 0; i < tempTable.fieldCount(); ++i) {
                Field &from = tempTable.field(i);
                Field *to = table.findField(from.fieldName());
                if (!to)
                    to = table.findField(from.fieldName() + "1");   // a per-stage field kept without its digit
                if (!to)
                    continue;
                setUpgradedValue(*to, from.value());
            }
            // Null fields of the new record are filled before posting, which covers fields the old
            // table did not have.
            fillNulls(table);
            table.post();
        }
        table.close();
        tempTable.close();
        tempTable.setExclusive(false);
        // The copy is dropped inside the transaction, so a failure before commit keeps it along
        // with the old table.
        db.dropTable(TempTableName);
        tr.commit();
        return true;
    } catch (...) {
        // The transaction has put the old table back as it was.
        table.close();
        tempTable.close();
        tempTable.setExclusive(false);
        return false;
    }
}
