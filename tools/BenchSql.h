// The benchmarks' own connection to a competition database, for doing the
// same work straight on SQLite beside the program's table layer. Any SQLite
// error ends the benchmark with its message.
#pragma once

#include "platform/Database.h"
#include "platform/GermanCollation.h"
#include "platform/Sqlite_p.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

class Sql
{
public:
    explicit Sql(const QString &folder)
    {
        const QByteArray path = (folder + "/" + Database::fileName()).toUtf8();
        if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail("open");
        sqlite3_busy_timeout(m_db, 10000);
        exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA; PRAGMA cache_size=-16384");
    }
    ~Sql() { sqlite3_close_v2(m_db); }
    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }
    sqlite3_stmt *prepare(const QByteArray &sql)
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &s, nullptr) != SQLITE_OK)
            fail(sql.constData());
        return s;
    }
    // Runs a SELECT, handing every row to `row`.
    void select(const QByteArray &sql, const std::function<void(sqlite3_stmt *)> &row)
    {
        sqlite3_stmt *s = prepare(sql);
        while (sqlite3_step(s) == SQLITE_ROW)
            row(s);
        sqlite3_finalize(s);
    }
    void step(sqlite3_stmt *s)
    {
        if (sqlite3_step(s) != SQLITE_DONE)
            fail("step");
        sqlite3_reset(s);
    }
    sqlite3 *handle() const { return m_db; }
    // The program's own collations, the German order its text indexes sort
    // by. Without them the engine cannot use an index that holds a text field
    // (Teiln's KatNr index: category, name, first name) and reads the whole
    // table where the program reads one category.
    void useProgramCollations()
    {
        static int caseInsensitive = 1;
        const auto compare = [](void *ci, int na, const void *a, int nb, const void *b) {
            return GermanCompare(static_cast<const char *>(a), na, static_cast<const char *>(b), nb, ci != nullptr);
        };
        for (const DatabaseLocale &l : DatabaseLocales())
            for (const bool ci : {false, true})
                sqlite3_create_collation_v2(m_db, px::collationName(l.id, ci).toUtf8().constData(), SQLITE_UTF8,
                                            ci ? &caseInsensitive : nullptr, compare, nullptr);
    }

private:
    [[noreturn]] void fail(const char *what)
    {
        std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(m_db));
        std::exit(2);
    }
    sqlite3 *m_db = nullptr;
};

// A column of the current row as text, and as a number with `none` for NULL.
inline QString ColumnText(sqlite3_stmt *s, int c)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
}
inline qint64 ColumnNumber(sqlite3_stmt *s, int c, qint64 none)
{
    return sqlite3_column_type(s, c) == SQLITE_NULL ? none : sqlite3_column_int64(s, c);
}
