// The table definitions each database file keeps beside its tables (fields
// with types and sizes, defaults, named indexes), as a file copied from
// another workstation or an older version may hold them: read through the
// table layer that opens, reads and writes a table by them. A damaged
// definition ends in a database error, never in a crash or a wrong write
// outside the table; a definition read back from its own stored form is the
// same definition.
#include "fuzz/FuzzSupport.h"

#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "platform/TableSchema.h"

#include <QDir>

#include <sqlite3.h>

namespace {

QString g_folder;
const QString kTable = QStringLiteral("Teiln");

void makeDatabase()
{
    g_folder = fuzz::TempFile(QStringLiteral("PXWK0001"));
    QDir().mkpath(g_folder);
    Database &d = Database::open(g_folder, true);
    TableDef def;
    def.name = kTable;
    def.integer(QStringLiteral("IdNr")).str(QStringLiteral("Name"), 30).integer(QStringLiteral("KatNr"), 0);
    def.field(FieldType::Float, QStringLiteral("Zeit"));
    def.primary({QStringLiteral("IdNr")}).index(QStringLiteral("Name"), {QStringLiteral("Name")}, true);
    d.createTable(def, 0);
    Table t(g_folder, kTable);
    t.open();
    for (int id = 1; id <= 3; ++id) {
        t.append();
        t.setValue(QStringLiteral("IdNr"), id);
        t.setValue(QStringLiteral("Name"), QStringLiteral("Läufer %1").arg(id));
        t.post();
    }
}

// The stored definition text of the table, as another program left it.
void storeDefinition(const QByteArray &text)
{
    Database &d = Database::open(g_folder);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(d.handle(), "UPDATE _pxtables SET def = ? WHERE name = ?", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, "Teiln", -1, SQLITE_STATIC);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    FUZZ_CHECK(rc == SQLITE_DONE, QString::fromUtf8(sqlite3_errmsg(d.handle())));
}

int storedRows()
{
    Database &d = Database::open(g_folder);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(d.handle(), "SELECT count(*) FROM \"Teiln\"", -1, &stmt, nullptr);
    const int n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    makeDatabase();
    return 0;
}

// Bytes: the stored definition text (JSON as the layer writes it).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 16384)
        return 0;
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));

    // Read back from its own stored form, a definition stays the same.
    const TableDef def = TableDefFromJson(text);
    const QByteArray stored = TableDefToJson(def);
    FUZZ_CHECK(TableDefFromJson(stored) == def, QString::fromUtf8(stored));

    storeDefinition(text);
    try {
        Table t(g_folder, kTable);
        t.open();
        for (t.first(); !t.eof(); t.next())
            for (int i = 0; i < t.fieldCount(); ++i)
                (void)t.field(i).value();
        // A write by the definition goes into this table or nowhere; it is
        // taken back here, so the table keeps its three records.
        Transaction tx(t);
        t.append();
        for (int i = 0; i < t.fieldCount(); ++i)
            t.field(i).setValue(QVariant(i + 7));
        t.post();
    } catch (const DatabaseError &) {
        // A definition that does not fit its table is refused.
    }
    FUZZ_CHECK(storedRows() == 3, QString::number(storedRows()));
    return 0;
}
