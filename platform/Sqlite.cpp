/*
 * Wraps prepared statements so table code makes the same calls against the SQLite file engine or a
 * server session: a prepared Stmt holds either an sqlite3_stmt or a PgStmt, and each method checks
 * m_pg first and hands the call over. Values go in through convertToType (bind) and come out typed
 * by field (value, appendValues), so a field's QVariant kind stays fixed: int for the short
 * integer types, qint64 for LargeInt, double for floats and every date kind. Dates are day numbers
 * converted by DateTimeToDays and DaysToDateTime, and failures become EngineError carrying the
 * table name.
 */
#include "platform/Sqlite_p.h"

#include "platform/Database.h"
#include "platform/Pg_p.h"

#include <QDateTime>

#include <cmath>

namespace px {

// Doubles each inner quote and wraps the result in quotes: a"b becomes "a""b".
QString quoteIdent(const QString &name)
{
    QString q = name;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

// Appends the locale number and, when case is ignored, _CI: locale 7 gives PX7_CI case-insensitive
// and PX7 case-sensitive.
QString collationName(int localeId, bool caseInsensitive)
{
    return QString("PX%1%2").arg(localeId).arg(caseInsensitive ? "_CI" : "");
}

// Wraps the expression in the server's sort-key function: (name, true) gives
// public.pxsort_ci(name).
QString serverSortKey(const QString &expression, bool caseInsensitive)
{
    return QString("public.pxsort_%1(%2)").arg(caseInsensitive ? "ci" : "cs", expression);
}

void throwSqlite(sqlite3 *db, int rc, const QString &tableName)
{
    int extended = db ? sqlite3_extended_errcode(db) : rc;
    // The connection's extended code is used only when its low byte, the primary code, equals rc;
    // otherwise rc itself picks the engine code.
    if ((extended & 0xFF) != (rc & 0xFF))
        extended = rc;
    // Without a connection the message comes from the code alone.
    QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw EngineError(EngineCodeForSqlite(extended), tableName, detail);
}

// Prepares sql on a bare connection; persistent tells SQLite the statement is kept and run many
// times. A failed prepare throws with m_stmt cleared.
Stmt::Stmt(sqlite3 *db, const QString &sql, const QString &tableName, bool persistent) : m_db(db), m_table(tableName)
{
    QByteArray utf8 = sql.toUtf8();
    int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), persistent ? SQLITE_PREPARE_PERSISTENT : 0,
                                &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        m_stmt = nullptr;
        throwSqlite(db, rc, tableName);
    }
}

// On a server database only m_pg is made and m_stmt stays null; otherwise it prepares as the
// raw-connection constructor does, on the database's SQLite handle.
Stmt::Stmt(const Database &db, const QString &sql, const QString &tableName, bool persistent)
    : m_db(db.handle()), m_table(tableName)
{
    if (db.isServer()) {
        m_pg = std::make_unique<PgStmt>(*db.serverSession(), sql, tableName, persistent);
        return;
    }
    QByteArray utf8 = sql.toUtf8();
    int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), persistent ? SQLITE_PREPARE_PERSISTENT : 0,
                                &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        m_stmt = nullptr;
        throwSqlite(m_db, rc, tableName);
    }
}

Stmt::Stmt() = default;

Stmt::~Stmt()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

// The source's pointer is cleared so its destructor does not finalize the statement now owned
// here.
Stmt::Stmt(Stmt &&other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_table(std::move(other.m_table)), m_pg(std::move(other.m_pg))
{
    other.m_stmt = nullptr;
}

Stmt &Stmt::operator=(Stmt &&other) noexcept
{
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_table = std::move(other.m_table);
        m_pg = std::move(other.m_pg);
        other.m_stmt = nullptr;
    }
    return *this;
}

void Stmt::reset()
{
    if (m_pg) {
        m_pg->reset();
        return;
    }
    sqlite3_reset(m_stmt);
    // Clearing puts every parameter back to NULL, so one the next run does not bind reads as null,
    // not as its last value.
    sqlite3_clear_bindings(m_stmt);
}

void Stmt::bindInt64(int index, qint64 value)
{
    if (m_pg) {
        // The server receives every value as text; an integer goes in its decimal form.
        m_pg->bindText(index, QByteArray::number(value));
        return;
    }
    sqlite3_bind_int64(m_stmt, index, value);
}

void Stmt::bindText(int index, const QString &value)
{
    if (m_pg) {
        m_pg->bindText(index, value.toUtf8());
        return;
    }
    QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is freed when the method returns.
    sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void Stmt::bindNull(int index)
{
    if (m_pg) {
        m_pg->bindNull(index);
        return;
    }
    sqlite3_bind_null(m_stmt, index);
}

void Stmt::bind(int index, const QVariant &value, FieldType type)
{
    if (m_pg) {
        // On the server the value is converted first: a null or failed conversion binds NULL,
        // anything else goes as text, a blob as bytes.
        QVariant v = convertToType(value, type);
        if (!v.isValid()) {
            m_pg->bindNull(index);
            return;
        }
        switch (type) {
        case FieldType::String:
        case FieldType::Memo: m_pg->bindText(index, v.toString().toUtf8()); break;
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::LargeInt: m_pg->bindText(index, QByteArray::number(v.toLongLong())); break;
        case FieldType::Boolean: m_pg->bindText(index, v.toBool() ? "1" : "0"); break;
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::Date:
        case FieldType::Time:
        // Seventeen significant digits let any double read back unchanged.
        case FieldType::DateTime: m_pg->bindText(index, QByteArray::number(v.toDouble(), 'g', 17)); break;
        case FieldType::Blob: m_pg->bindBytes(index, v.toByteArray()); break;
        }
        return;
    }
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(m_stmt, index);
        return;
    }
    // Values in the edit buffer already hold the field's kind: bound as they are.
    const int id = value.typeId();
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        if (id == QMetaType::QString) {
            bindText(index, value.toString());
            return;
        }
        break;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
        if (id == QMetaType::Int) {
            sqlite3_bind_int64(m_stmt, index, value.toInt());
            return;
        }
        break;
    case FieldType::LargeInt:
        if (id == QMetaType::Int || id == QMetaType::LongLong) {
            sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            return;
        }
        break;
    case FieldType::Boolean:
        if (id == QMetaType::Bool) {
            sqlite3_bind_int(m_stmt, index, value.toBool() ? 1 : 0);
            return;
        }
        break;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        if (id == QMetaType::Double) {
            sqlite3_bind_double(m_stmt, index, value.toDouble());
            return;
        }
        break;
    case FieldType::Blob: break;
    }
    // Values not already of the field's kind go through convertToType: a QString "12" for an
    // Integer field binds 12, while "abc" converts to nothing and binds NULL.
    QVariant v = convertToType(value, type);
    if (!v.isValid()) {
        sqlite3_bind_null(m_stmt, index);
        return;
    }
    switch (type) {
    case FieldType::String:
    case FieldType::Memo: bindText(index, v.toString()); break;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt: sqlite3_bind_int64(m_stmt, index, v.toLongLong()); break;
    case FieldType::Boolean: sqlite3_bind_int(m_stmt, index, v.toBool() ? 1 : 0); break;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: sqlite3_bind_double(m_stmt, index, v.toDouble()); break;
    case FieldType::Blob: {
        QByteArray b = v.toByteArray();
        sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

bool Stmt::step()
{
    if (m_pg)
        return m_pg->step();
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Taken before the reset so the thrown error describes the failed step.
    int code = sqlite3_extended_errcode(m_db);
    QString detail = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    // A full disk, an I/O error or no memory takes the whole transaction
    // back, as the engine does by itself for a statement that writes one
    // record: also for one whose triggers write more (the change log), which
    // the engine would only take back by itself. The caller's transaction
    // then counts as lost, whatever it goes on to do.
    const int primary = code & 0xFF;
    if ((primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_NOMEM) && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw EngineError(EngineCodeForSqlite(code), m_table, detail);
}

void Stmt::run()
{
    // Steps until SQLITE_DONE and discards any rows; a failure throws from step().
    while (step()) {
    }
}

qint64 Stmt::int64(int column) const
{
    if (m_pg) {
        const char *p = m_pg->raw(column);
        // The server's text of a boolean starts with 't' and reads as 1; 'f' parses as no number
        // and gives 0.
        if (*p == 't')
            return 1;
        return std::strtoll(p, nullptr, 10);
    }
    return sqlite3_column_int64(m_stmt, column);
}

double Stmt::real(int column) const
{
    if (m_pg)
        return std::strtod(m_pg->raw(column), nullptr);
    return sqlite3_column_double(m_stmt, column);
}

bool Stmt::isNull(int column) const
{
    if (m_pg)
        return m_pg->isNull(column);
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

char Stmt::kind(int column) const
{
    if (m_pg)
        return m_pg->isNull(column) ? 'n' : m_pg->kind(column);
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL: return 'n';
    case SQLITE_INTEGER: return 'i';
    case SQLITE_FLOAT: return 'f';
    case SQLITE_BLOB: return 'b';
    default: return 't';
    }
}

qint64 Stmt::integer(int column, qint64 none) const
{
    if (!m_pg) {
        // Each kind becomes a whole number: 3.9 gives 3, text " 42 " gives 42, text "abc" gives 0,
        // null gives none.
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER: return sqlite3_column_int64(m_stmt, column);
        case SQLITE_NULL: return none;
        case SQLITE_FLOAT: return qint64(sqlite3_column_double(m_stmt, column));
        default: return text(column).trimmed().toLongLong();
        }
    }
    switch (kind(column)) {
    case 'i': return int64(column);
    case 'f': return qint64(real(column));
    case 'n': return none;
    default: return text(column).trimmed().toLongLong();
    }
}

qint64 Stmt::changes() const
{
    if (m_pg)
        return m_pg->changes();
    // sqlite3_changes counts the rows of the connection's most recent finished write, whichever
    // statement ran it, so it is read right after run().
    return sqlite3_changes(m_db);
}

QString Stmt::text(int column) const
{
    if (m_pg)
        return m_pg->isNull(column) ? QString() : QString::fromUtf8(m_pg->raw(column), m_pg->length(column));
    auto p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // The byte count is asked after the text so it is the length of the UTF-8 form; null gives a
    // null QString.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QVariant Stmt::value(int column, FieldType type) const
{
    if (m_pg) {
        if (m_pg->isNull(column))
            return {};
        switch (type) {
        case FieldType::String:
        case FieldType::Memo: return text(column);
        case FieldType::SmallInt:
        case FieldType::Integer:
        // The parsed number is narrowed to int, so a short integer field reads as an int QVariant
        // as on the file engine.
        case FieldType::Word: return int(int64(column));
        case FieldType::LargeInt: return int64(column);
        case FieldType::Boolean: return int64(column) != 0;
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: return real(column);
        case FieldType::Blob: return m_pg->bytes(column);
        }
        return {};
    }
    // One call into the engine per column; the value is read from it directly.
    sqlite3_value *v = sqlite3_column_value(m_stmt, column);
    const int kind = sqlite3_value_type(v);
    // A stored null is an invalid QVariant for every field type.
    if (kind == SQLITE_NULL)
        return {};
    auto asText = [v] {
        auto p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
    };
    switch (type) {
    case FieldType::String:
    case FieldType::Memo: return asText();
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
        // A value not stored as an integer is read as text and converted: stored text "7" gives 7.
        if (kind != SQLITE_INTEGER)
            return convertToType(asText(), type);
        return int(sqlite3_value_int64(v));
    case FieldType::LargeInt:
        if (kind != SQLITE_INTEGER)
            return convertToType(asText(), type);
        return qint64(sqlite3_value_int64(v));
    // Any stored kind reads as an int, so text that is no number gives false.
    case FieldType::Boolean: return sqlite3_value_int(v) != 0;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: return sqlite3_value_double(v);
    case FieldType::Blob: {
        auto p = static_cast<const char *>(sqlite3_value_blob(v));
        // Copied into the QByteArray, as SQLite's buffer lasts only until the statement moves on.
        return QByteArray(p, sqlite3_value_bytes(v));
    }
    }
    return {};
}

void Stmt::appendValues(int first, const std::vector<FieldType> &types, std::vector<QVariant> &out) const
{
    out.reserve(out.size() + types.size());
    int column = first;
    if (m_pg) {
        for (FieldType type : types)
            out.push_back(value(column++, type));
        return;
    }
    for (FieldType type : types) {
        sqlite3_value *v = sqlite3_column_value(m_stmt, column);
        // The common kinds without a detour; the rest as value() reads them.
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL: out.emplace_back(); break;
        case SQLITE_INTEGER:
            // An integer for an int-sized field is narrowed here as value() would; every other
            // case goes through value().
            if (type == FieldType::Integer || type == FieldType::SmallInt || type == FieldType::Word) {
                out.emplace_back(int(sqlite3_value_int64(v)));
                break;
            }
            out.push_back(value(column, type));
            break;
        default: out.push_back(value(column, type)); break;
        }
        ++column;
    }
}

namespace {
// Day numbers counted from 1899-12-30, as stored date kinds are kept.
const QDateTime &dayZero()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return zero;
}
} // namespace

// Calendar days and the time of day as the fraction, whatever the clock
// offset of either date: a date at midnight is a whole number, as the rest of
// the program counts them. Before the zero day the fraction still counts
// forwards from the day's start (-1.25 is 29 December 1899, 06:00).
double DateTimeToDays(const QDateTime &dt)
{
    const double days = double(dayZero().date().daysTo(dt.date()));
    const double fraction = double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
    // Only the calendar date and clock time are read: 1900-01-01 12:00 gives 2 plus 0.5, so 2.5;
    // 1899-12-28 18:00 gives -2 minus 0.75, so -2.75.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DaysToDateTime(double days)
{
    // The whole part is cut toward zero and the fraction taken without sign: -2.75 gives day -2
    // and 64800000 ms, 28 December 1899 18:00.
    const double whole = std::trunc(days);
    qint64 ms = std::llround(std::abs(days - whole) * 86400000.0);
    QDate date = dayZero().date().addDays(qint64(whole));
    // Rounding to milliseconds can reach a whole day: 2.9999999999 rounds to 86400000 ms, which
    // becomes 00:00 on 2 January 1900.
    if (ms >= 86400000) {
        ms -= 86400000;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QVariant convertToType(const QVariant &value, FieldType type, bool *ok)
{
    // An invalid or null input comes back invalid with ok true; a failed conversion also returns
    // an invalid QVariant, with ok false.
    bool good = true;
    QVariant result;
    if (value.isValid() && !value.isNull()) {
        switch (type) {
        case FieldType::String:
        case FieldType::Memo: result = value.toString(); break;
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word: {
            // Mostly a number already: taken without the general conversion.
            if (value.typeId() == QMetaType::Int) {
                result = value;
                break;
            }
            // Text is trimmed before parsing, and the number must fit an int: "3000000000" parses
            // but is refused, giving ok false.
            qlonglong v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&good)
                                                                : value.toLongLong(&good);
            if (good && (v < INT_MIN || v > INT_MAX))
                good = false;
            if (good)
                result = int(v);
            break;
        }
        case FieldType::LargeInt: {
            qlonglong v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&good)
                                                                : value.toLongLong(&good);
            if (good)
                result = qint64(v);
            break;
        }
        case FieldType::Boolean:
            // Trimmed, lower-cased text is false only when empty, "0" or "false"; any other text,
            // such as "no", is true.
            if (value.typeId() == QMetaType::QString) {
                QString s = value.toString().trimmed().toLower();
                result = !(s.isEmpty() || s == "0" || s == "false");
            } else {
                result = value.toBool();
            }
            break;
        case FieldType::Float:
        case FieldType::Currency: {
            double v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&good)
                                                             : value.toDouble(&good);
            if (good)
                result = v;
            break;
        }
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
            // A QDateTime or QDate becomes a day number, a date alone at midnight; anything else
            // must read as a number, e.g. the QString "2.5" gives 2.5.
            if (value.typeId() == QMetaType::QDateTime)
                result = DateTimeToDays(value.toDateTime());
            else if (value.typeId() == QMetaType::QDate)
                result = DateTimeToDays(QDateTime(value.toDate(), QTime(0, 0)));
            else {
                double v = value.toDouble(&good);
                if (good)
                    result = v;
            }
            break;
        case FieldType::Blob: result = value.toByteArray(); break;
        }
    }
    if (ok)
        *ok = good;
    return result;
}

} // namespace px
