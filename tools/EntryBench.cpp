// Speed of the participant entry window on a big event: 300 categories, 500
// clubs and 20,000 participants. Prints how long the window takes to open
// (tables, lists, grid painted), to jump to a name by the participant search
// in the order "Name", and to store a new entry (checks, write, the grid
// refreshed and the next new row opened), each beside the same work done
// straight on SQLite on the same file and the ratio. Best and median of
// several runs; not a test. BENCH_POSTS sets the number of posts, BENCH_PARTS
// adds the cost of a refresh and of drawing the next number.
#include "entries/PXMldTeilnehmerForm.h"
#include "entries/TeilnSearch.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/GermanCollation.h"
#include "platform/MessageService.h"
#include "platform/Table.h"
#include "reports/DWLabels.h"
#include "reports/DefaultLayouts.h"
#include "reports/Printers.h"
#include "reports/RptDocument.h"
#include "reports/RptGrids.h"
#include "reports/RptValues.h"
#include "entries/BerTeilnForms.h"
#include "core/TableHelpers.h"
#include "core/WKZeit.h"
#include "platform/GermanCollation.h"
#include "shell/BerAuswFrame.h"
#include "controls/DWDBGrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QPrinter>
#include <QRadioButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <limits>
#include <memory>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Participants = 20000;
constexpr int Categories = 300;
constexpr int Clubs = 500;
constexpr int Courses = 50;
constexpr int ListRuns = 5;
constexpr int Opens = 5;
constexpr int Jumps = 50;
// BENCH_POSTS sets the number of timed posts only when it is a positive integer; otherwise 50
// posts are timed.
const int Posts = qEnvironmentVariableIntValue("BENCH_POSTS") > 0 ? qEnvironmentVariableIntValue("BENCH_POSTS") : 50;

// Names are five digits, zero padded: nameOf(42) is "Läufer 00042". So for 0..99999 the text order
// of the names matches the numeric order.
QString nameOf(int i) { return QString("Läufer %1").arg(i, 5, 10, QChar('0')); }

void fill(const QString &folder)
{
    // Builds all competition tables in the folder and fills them in one transaction: 50 courses
    // with two parts each, the categories, the clubs, the participants, and an address for every
    // fourth participant.
    Database &d = Database::open(folder, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    Transaction tx(d);
    Table kat(folder, "Kat"), club(folder, "Club"), teiln(folder, "Teiln"), bahnen(folder, "Bahnen"),
        bahnTeil(folder, "BahnTeil"), adress(folder, "Adress");
    for (Table *t : {&kat, &club, &teiln, &bahnen, &bahnTeil, &adress})
        t->open();
    // Courses: every second one a mass start, each of two parts with length and climb.
    for (int b = 1; b <= Courses; ++b) {
        bahnen.append();
        bahnen.setValue("BahnNr", b);
        bahnen.setValue("Bez", QString("Bahn %1").arg(b));
        // Odd courses get StartTyp1 1. Even courses get StartTyp1 0 and StartZ11 3600000, while
        // odd courses keep whatever StartZ11 a new record has.
        bahnen.setValue("StartTyp1", b % 2 ? 1 : 0);
        if (b % 2 == 0)
            bahnen.setValue("StartZ11", 3600000);
        bahnen.post();
        for (int part = 1; part <= 2; ++part) {
            bahnTeil.append();
            bahnTeil.setValue("BahnNr", b);
            bahnTeil.setValue("TbNr", part);
            // Both parts of course b have 2.5 + b/10 km and 40 + b climb, so course 10 sums to 7.0
            // km and 100 climb on the labels.
            bahnTeil.setValue("BahnKm", 2.5 + b / 10.0);
            bahnTeil.setValue("BahnHm", 40 + b);
            bahnTeil.post();
        }
    }
    for (int k = 1; k <= Categories; ++k) {
        kat.append();
        kat.setValue("KatNr", k);
        kat.setValue("KatKurz", QString("K%1").arg(k));
        kat.setValue("KatLang", QString("Kategorie %1").arg(k));
        kat.setValue("Startgeld", 10.0);
        // Categories go round robin over the courses: k = 1 uses course 2 and k = 50 uses course
        // 1. Since 50 is even, odd k land on even courses.
        kat.setValue("BahnNr1", 1 + k % Courses);
        kat.post();
    }
    for (int c = 1; c <= Clubs; ++c) {
        club.append();
        club.setValue("ClubNr", c);
        club.setValue("Ort", QString("Ort %1").arg(c));
        club.setValue("Abk", QString("V%1").arg(c));
        club.post();
    }
    for (int id = 1; id <= Participants; ++id) {
        teiln.append();
        // Defaults are written first, so the values set after this call override them.
        WKDaten().InitTeilnRecord(teiln);
        teiln.setValue("IdNr", id);
        // 7919 is prime and shares no factor with 20000, so (id * 7919) % 20000 takes every value
        // 0..19999 exactly once. Each name therefore exists once, and insertion order differs from
        // name order: id 1 gets 07919 and id 20000 gets 00000.
        teiln.setValue("Name", nameOf((id * 7919) % Participants));
        teiln.setValue("Vorname", "Eva");
        teiln.setValue("KatNr", 1 + id % Categories);
        teiln.setValue("ClubNr", 1 + id % Clubs);
        teiln.setValue("StartNr", id);
        teiln.setValue("SIKartenNr1", 100000 + id);
        teiln.setValue("IstStartGeld", 10.0);
        // Start1 rises by 1000 per participant from 3600000. straightStart falls back to it when
        // neither the course nor the category gives a start.
        teiln.setValue("Start1", 3600000 + id * 1000);
        teiln.setValue("Jgg", 1950 + id % 60);
        // Every fourth participant has an address of its own.
        if (id % 4 == 0) {
            // AdressIdNr equals the address's IdNr, which the list query joins on; 5,000 addresses
            // in all.
            teiln.setValue("AdressIdNr", id);
            adress.append();
            adress.setValue("IdNr", id);
            adress.setValue("Name", nameOf(id));
            adress.setValue("Strasse", QString("Weg %1").arg(id));
            adress.setValue("PLZ", QString::number(10000 + id));
            adress.setValue("Ort", "Bonn");
            adress.post();
        }
        teiln.post();
    }
    tx.commit();
}

struct Figures
{
    // Durations in milliseconds, one entry per run.
    std::vector<double> ms;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    // For even counts this is the upper median: with four values it takes the third smallest. Both
    // best and median need at least one entry.
    double median() const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

void print(const char *what, const Figures &ours, const Figures &sql)
{
    // Without SQLite figures (server mode) only our line is printed. The ratio divides the medians
    // and floors the divisor at 1e-6 ms, so a zero median never divides by zero.
    if (sql.ms.empty()) {
        std::printf("%-34s best %8.3f ms  median %8.3f ms\n", what, ours.best(), ours.median());
        return;
    }
    std::printf("%-34s best %8.3f ms  median %8.3f ms | SQLite best %7.3f ms  median %7.3f ms | ratio %5.1f\n", what,
                ours.best(), ours.median(), sql.best(), sql.median(), ours.median() / std::max(sql.median(), 1e-6));
}

double elapsedMs(QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void settle()
{
    // Three passes of the event loop let queued painting and timer work finish inside the span
    // being timed.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// ---- the same work straight on SQLite -------------------------------------

int collateCi(void *, int na, const void *a, int nb, const void *b)
{
    // These are SQLite collation callbacks. Both hand the two UTF-8 byte strings and their lengths
    // to GermanCompare: the Ci form passes true to ignore case, the Cs form passes false to keep
    // it.
    return GermanCompare(static_cast<const char *>(a), na, static_cast<const char *>(b), nb, true);
}
int collateCs(void *, int na, const void *a, int nb, const void *b)
{
    return GermanCompare(static_cast<const char *>(a), na, static_cast<const char *>(b), nb, false);
}

class Sql
{
public:
    explicit Sql(const QString &folder)
    {
        // Opens the competition's database file read-write without creating it, so fill must have
        // run first. The busy timeout waits up to 10 s for locks, and journal_mode=DELETE with
        // synchronous=EXTRA is the durability the comparison runs with.
        const QByteArray path = (folder + "/" + Database::fileName()).toUtf8();
        sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_db, 10000);
        exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA");
        // The index on Name sorts with the program's collation: register the
        // same comparison under the name the index uses.
        const QString indexSql = text("SELECT sql FROM sqlite_master WHERE name='Teiln$Name'");
        // Takes the word after COLLATE in the Name index's SQL; without a match the name NOCASE is
        // used. A name ending in _CI gets the case-insensitive comparison, and any other name gets
        // the case-sensitive one.
        const QRegularExpressionMatch m = QRegularExpression("COLLATE (\\w+)").match(indexSql);
        m_collation = m.hasMatch() ? m.captured(1).toUtf8() : QByteArray("NOCASE");
        sqlite3_create_collation_v2(m_db, m_collation.constData(), SQLITE_UTF8, nullptr,
                                    m_collation.endsWith("_CI") ? collateCi : collateCs, nullptr);
        // The lists order by the program's sort order 0 in both forms.
        sqlite3_create_collation_v2(m_db, "PX0", SQLITE_UTF8, nullptr, collateCs, nullptr);
        sqlite3_create_collation_v2(m_db, "PX0_CI", SQLITE_UTF8, nullptr, collateCi, nullptr);
    }
    ~Sql() { sqlite3_close_v2(m_db); }
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    // Returns the first column of the first row as text, or an empty string when there is no row.
    QString text(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
        QString out;
        if (sqlite3_step(s) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }
    // Runs a statement with text parameters, stepping through every row.
    int rows(const QByteArray &sql, const QList<QByteArray> &params = {})
    {
        // Parameters are bound as text with SQLITE_TRANSIENT, so SQLite copies them. The loop
        // steps through the whole result, and the row count is returned.
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(m_db, sql.constData(), -1, &s, nullptr);
        for (int i = 0; i < params.size(); ++i)
            sqlite3_bind_text(s, i + 1, params[i].constData(), int(params[i].size()), SQLITE_TRANSIENT);
        int n = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            ++n;
        sqlite3_finalize(s);
        return n;
    }
    const QByteArray &collation() const { return m_collation; }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    QByteArray m_collation;
};

// ---- the lists of the report mode -------------------------------------------

// The cells of a list line as the window writes them, from one row of the
// straight query below (columns in the order of ListColumns).
const char *ListColumns =
    "t.IdNr, t.Name, t.Vorname, t.Jgg, t.Maennlich, t.StartNr, t.SIKartenNr1, t.MietSIKarte, t.Bezahlt, t.DBIdNr, "
    "t.IstStartGeld, t.StBlock1, t.Text1, t.Text2, t.Text3, t.Num1, t.Num2, t.Num3, t.ClubIdNr, t.KatNr, t.ClubNr, "
    "t.Start1, k.KatLang, k.KatKurz, k.BahnNr1, k.StartZ11, k.StartTyp1, b.BahnNr, b.StartZ11, b.StartTyp1, c.ClubNr, "
    "c.Abk, c.Ort, a.IdNr, a.Strasse, a.Zus, a.PLZ, a.Ort, t.Ziel1, t.NCKen1, t.Pl1, c.Nat, k.KatTx, k.Startgeld, "
    "k.Startgeld2, b.Bez, a.Tel, a.Fax, a.EMail";
// Other functions read ListColumns by position: 0 IdNr, 1 Name, 2 Vorname, 19 t.KatNr, 20
// t.ClubNr, 21 Start1, 22 KatLang, 23 KatKurz, 27 b.BahnNr, 30 c.ClubNr, 31 Abk, 32 c.Ort, 33
// a.IdNr, 38 Ziel1, 41 Nat. Adding or moving a column shifts these numbers. The LEFT JOINs keep a
// participant whose category, course, club or address is missing, with NULLs in those columns.
const char *ListJoins = " FROM Teiln t LEFT JOIN Kat k ON k.KatNr = t.KatNr LEFT JOIN Bahnen b ON b.BahnNr = k.BahnNr1"
                        " LEFT JOIN Club c ON c.ClubNr = t.ClubNr LEFT JOIN Adress a ON a.IdNr = t.AdressIdNr";

QString ColumnText(sqlite3_stmt *s, int c)
{
    // A NULL column gives a null text pointer, which becomes an empty QString.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
}

QVariant columnValue(sqlite3_stmt *s, int c)
{
    // Maps the SQLite storage class to a QVariant: NULL to an invalid QVariant, integers to
    // qint64, reals to double, and text or blobs to a UTF-8 string.
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return sqlite3_column_int64(s, c);
    case SQLITE_FLOAT: return sqlite3_column_double(s, c);
    default: return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
    }
}

// The start as the window works it out: the course's mass start, else the
// category's, else the participant's own.
TWKZeit straightStart(sqlite3_stmt *s)
{
    // There is no start without t.KatNr, KatKurz or BahnNr1. With a joined course, its StartZ11
    // must be set. If it is below WKZeitNone and StartTyp1 is 0, it is everyone's start; any other
    // StartTyp1 gives the participant's Start1. A course StartZ11 not below WKZeitNone falls
    // through to the category, which follows the same rule with columns 25 and 26. Otherwise
    // Start1 is used, or no start when Start1 is NULL.
    const auto has = [s](int c) { return sqlite3_column_type(s, c) != SQLITE_NULL; };
    const auto num = [s](int c) { return sqlite3_column_int64(s, c); };
    if (!has(19) || !has(23) || !has(24))
        return WKZeitNone;
    if (has(27)) {
        if (!has(28))
            return WKZeitNone;
        if (num(28) < WKZeitNone) {
            if (!has(29))
                return WKZeitNone;
            if (num(29) == 0)
                return TWKZeit(num(28));
            return has(21) ? TWKZeit(num(21)) : WKZeitNone;
        }
    }
    if (!has(25))
        return WKZeitNone;
    if (num(25) < WKZeitNone) {
        if (!has(26))
            return WKZeitNone;
        if (num(26) == 0)
            return TWKZeit(num(25));
    }
    return has(21) ? TWKZeit(num(21)) : WKZeitNone;
}

void straightLine(TRptDocument &doc, sqlite3_stmt *s, int variant, QString &row)
{
    const auto v = [s](int c) { return columnValue(s, c); };
    const auto text = [s](int c) { return ColumnText(s, c); };
    const auto cross = [s](int c) { return sqlite3_column_int64(s, c) != 0 ? QStringLiteral("X") : QString(); };
    const TWKZeit start = straightStart(s);
    const QString startText = IsWKZeit(start) ? WKZeitToStr(start, 0) : QString();
    const QString name = text(1), vorname = text(2);
    const QString address = sqlite3_column_type(s, 33) == SQLITE_NULL
                                ? QString()
                                : text(34) + ", " + text(35) + ", " + text(36) + ", " + text(37);
    // True when the category number is empty or negative, or when the join found the category.
    const bool katKnown = sqlite3_column_type(s, 19) == SQLITE_NULL || sqlite3_column_int64(s, 19) < 0
                          || sqlite3_column_type(s, 22) != SQLITE_NULL;
    const auto katText = [&](int c) {
        if (sqlite3_column_type(s, 19) == SQLITE_NULL || sqlite3_column_int64(s, 19) < 0)
            return QString();
        return katKnown ? text(c) : QStringLiteral("???");
    };
    QString club;
    if (sqlite3_column_type(s, 20) != SQLITE_NULL && sqlite3_column_int64(s, 20) >= 0)
        club = sqlite3_column_type(s, 30) == SQLITE_NULL ? QStringLiteral("???")
               : text(31).isEmpty()                      ? text(32)
                                                         : text(31) + ' ' + text(32);
    const QList<std::pair<int, QString>> cells = {
        {1, PersonName(name, vorname, 0)},
        {131, name},
        {130, vorname},
        {48, IntFieldToRptStr(v(3), true)},
        {52, sqlite3_column_type(s, 4) == SQLITE_NULL
                 ? QString()
                 : MLTranslate(sqlite3_column_int64(s, 4) ? QStringLiteral("M_Male") : QStringLiteral("W_Female"))},
        {5, IntFieldToRptStr(v(5), false)},
        {4, startText},
        {140, IntFieldToRptStr(v(6), false)},
        {62, cross(7)},
        {63, cross(8)},
        {47, text(9)},
        {17, CurrToRptStr(sqlite3_column_double(s, 10), true)},
        {64, IntFieldToRptStr(v(11), false)},
        {65, address},
        {43, text(12)},
        {44, text(13)},
        {45, text(14)},
        {40, IntFieldToRptStr(v(15), true)},
        {41, IntFieldToRptStr(v(16), true)},
        {42, IntFieldToRptStr(v(17), true)},
    };
    // The caller adds further cells to row and then calls AddLineRow, so the line is not added
    // here.
    doc.NewLineRow(1, row);
    for (const auto &[id, cell] : cells)
        doc.SetLineCell(1, row, 0, id, cell);
    if (variant != 12)
        doc.SetLineCell(1, row, 0, 2, club);
    else
        doc.SetLineCell(1, row, 0, 50, IntFieldToRptStr(v(18), false));
    if (variant != 11) {
        doc.SetLineCell(1, row, 0, 3, katText(22));
        doc.SetLineCell(1, row, 0, 15, katText(23));
    }
}

// The ORDER BY of a table component's current order, in the straight query's names.
QByteArray orderOf(const Table &t, const char *alias)
{
    // Builds the ORDER BY from the table's current index fields. String fields use PX0_CI when the
    // index is case-insensitive, otherwise PX0 (also when no index is set); other types sort
    // plainly. _rid comes last, so equal keys keep one fixed order. A case-insensitive index over
    // Name and Vorname on alias t gives "t.Name COLLATE PX0_CI, t.Vorname COLLATE PX0_CI, t._rid".
    const IndexDef *index = t.indexName().isEmpty() ? nullptr : t.definition().findIndex(t.indexName());
    QStringList parts;
    for (const QString &f : t.indexFields()) {
        const FieldDef *fd = t.definition().findField(f);
        QString part = QString("%1.%2").arg(alias, f);
        if (fd && fd->type == FieldType::String)
            part += index && index->caseInsensitive ? " COLLATE PX0_CI" : " COLLATE PX0";
        parts << part;
    }
    parts << QString("%1._rid").arg(alias);
    return parts.join(", ").toUtf8();
}

// The same list straight on SQLite: one joined query in the list's order,
// the same cells into the same document, the row ids kept as the window
// keeps them (an in-memory table).
int straightList(sqlite3 *db, TRptDocument &doc, int variant, const QByteArray &order, sqlite3_stmt *keepId)
{
    // Fills the window's report document and returns the number of participant lines. Variant 1
    // has no groups; variant 11 groups on t.KatNr (column 19) and variant 12 on t.ClubNr (column
    // 20). Rows with a NULL group value are left out. A group starts whenever the value changes
    // from the previous row, so grouping relies on the ORDER BY keeping equal values together.
    doc.ClearRows();
    doc.PrepareLayout();
    doc.ShowRows();
    // The whole list is read inside one transaction on the competition file.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, QByteArray("SELECT ") + ListColumns + ListJoins + " ORDER BY " + order, -1, &s, nullptr);
    int n = 0, inGroup = 0;
    // Starts below any real value, so the first row always opens a group.
    qint64 group = std::numeric_limits<qint64>::min();
    const int groupColumn = variant == 11 ? 19 : 20;
    while (sqlite3_step(s) == SQLITE_ROW) {
        if (variant != 1) {
            if (sqlite3_column_type(s, groupColumn) == SQLITE_NULL)
                continue;
            const qint64 g = sqlite3_column_int64(s, groupColumn);
            if (g != group) {
                if (inGroup) {
                    doc.AddEmptyRow();
                    doc.AddEmptyRow();
                }
                group = g;
                inGroup = 0;
                doc.AddKeepTogether(5);
                QString header;
                doc.NewHeaderRow(header);
                // The club header holds the club number, "Abk Ort" and Nat; the category header
                // holds the number, KatLang and KatKurz.
                if (variant == 12) {
                    doc.SetHeaderCell(header, IntToRptStr(g, true), 0, 6);
                    doc.SetHeaderCell(header, ColumnText(s, 31).isEmpty() ? ColumnText(s, 32)
                                                                        : ColumnText(s, 31) + ' ' + ColumnText(s, 32),
                                      0, 2);
                    doc.SetHeaderCell(header, ColumnText(s, 41), 0, 46);
                } else {
                    doc.SetHeaderCell(header, IntToRptStr(g, true), 0, 9);
                    doc.SetHeaderCell(header, ColumnText(s, 22), 0, 3);
                    doc.SetHeaderCell(header, ColumnText(s, 23), 0, 15);
                }
                doc.AddHeaderRow(header);
                doc.AddEmptyRow();
            }
        }
        QString row;
        straightLine(doc, s, variant, row);
        if (variant != 1)
            doc.SetLineCell(1, row, 0, 61, QString::number(++inGroup));
        // Each participant's IdNr goes into the in-memory table. The statement is reset after the
        // step so it can be bound again for the next row.
        sqlite3_bind_int64(keepId, 1, sqlite3_column_int64(s, 0));
        sqlite3_step(keepId);
        sqlite3_reset(keepId);
        doc.AddLineRow(1, row);
        ++n;
    }
    // The last group is closed with two empty rows like the others.
    if (inGroup) {
        doc.AddEmptyRow();
        doc.AddEmptyRow();
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    doc.ShowRows();
    return n;
}

// The labels straight on SQLite: the same joined query, the same texts queued
// on a label print-out of the same layout, printed to the same kind of file.
int straightLabels(sqlite3 *db, const QString &layoutFile, const QString &competition)
{
    // Queues one label per participant in name order on the saved layout and prints once at the
    // end; ShowPrintBox false keeps the print box hidden. Address, category and club fields are
    // set only when their joined row exists, and course fields only when the course number is
    // above 0.
    TLabelLayout layout(layoutFile);
    TLabelPrintOut out(QStringLiteral("Etiketten"), layout);
    out.ShowPrintBox = false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, QByteArray("SELECT ") + ListColumns + ListJoins + " ORDER BY t.Name COLLATE PX0_CI, t.Vorname COLLATE PX0_CI, t._rid", -1,
                       &s, nullptr);
    // Caches the summed climb and km per course, so BahnTeil is queried once per course, not once
    // per label.
    QHash<qint64, std::pair<int, double>> lengthOf;
    sqlite3_stmt *parts = nullptr;
    sqlite3_prepare_v2(db, "SELECT BahnHm, BahnKm FROM BahnTeil WHERE BahnNr = ?", -1, &parts, nullptr);
    int n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto v = [s](int c) { return columnValue(s, c); };
        const auto text = [s](int c) { return ColumnText(s, c); };
        out.NewLabel();
        out.SetField(competition, 12, 0);
        out.SetField(IntFieldToRptStr(v(40), false), 26, 0);
        const TWKZeit start = straightStart(s);
        const TWKZeit ziel = TWKZeit(sqlite3_column_int64(s, 38));
        out.SetField(IntFieldToRptStr(v(5), false), 5, 0);
        out.SetField(PersonName(text(1), text(2), 0), 1, 0);
        out.SetField(text(1), 131, 0);
        out.SetField(text(2), 130, 0);
        out.SetField(IntFieldToRptStr(v(3), true), 48, 0);
        out.SetField(text(9), 47, 0);
        out.SetField(WKZeitToStr(start, 0), 4, 0);
        out.SetField(WKZeitToStr(ziel, 0), 21, 0);
        out.SetField(ResultToStr(SubWKZeit(ziel, start), int(sqlite3_column_int64(s, 39)), 0), 16, 0);
        out.SetField(IntFieldToRptStr(v(6), false), 140, 0);
        out.SetField(IntFieldToRptStr(v(15), true), 40, 0);
        out.SetField(IntFieldToRptStr(v(16), true), 41, 0);
        out.SetField(IntFieldToRptStr(v(17), true), 42, 0);
        out.SetField(text(12), 43, 0);
        out.SetField(text(13), 44, 0);
        out.SetField(text(14), 45, 0);
        out.SetField(IntFieldToRptStr(v(18), false), 50, 0);
        if (sqlite3_column_type(s, 33) != SQLITE_NULL) {
            out.SetField(text(36), 19, 0);
            out.SetField(text(37), 8, 0);
            out.SetField(text(34), 7, 0);
            out.SetField(text(35), 20, 0);
            out.SetField(text(46), 32, 0);
            out.SetField(text(47), 33, 0);
            out.SetField(text(48), 34, 0);
        }
        if (sqlite3_column_type(s, 22) != SQLITE_NULL) {
            out.SetField(IntFieldToRptStr(v(19), false), 9, 0);
            out.SetField(text(23), 15, 0);
            out.SetField(text(22), 3, 0);
            out.SetField(text(42), 35, 0);
            out.SetField(CurrToRptStr(sqlite3_column_double(s, 43), true), 17, 0);
            out.SetField(CurrToRptStr(sqlite3_column_double(s, 44), true), 49, 0);
            if (sqlite3_column_type(s, 27) != SQLITE_NULL && sqlite3_column_int64(s, 27) > 0) {
                const int course = int(sqlite3_column_int64(s, 27));
                auto length = lengthOf.constFind(course);
                if (length == lengthOf.constEnd()) {
                    int climb = 0;
                    double km = 0;
                    sqlite3_bind_int(parts, 1, course);
                    // Negative parts count as 0. Course 10 sums to 100 climb and 7.0 km, giving
                    // "7.0 " plus the translated km word, two spaces, "100 " and the climb word. A
                    // climb of 0 leaves the second part out.
                    while (sqlite3_step(parts) == SQLITE_ROW) {
                        climb += std::max(0, sqlite3_column_int(parts, 0));
                        km += std::max(0.0, sqlite3_column_double(parts, 1));
                    }
                    // Reset after each course so parts can be bound for the next one.
                    sqlite3_reset(parts);
                    length = lengthOf.insert(course, {climb, km});
                }
                QString text68 = QString::number(length->second, 'f', 1) + ' ' + MLTranslate("km_Kilometer");
                if (length->first > 0)
                    text68 += "  " + QString::number(length->first) + ' ' + MLTranslate("Hm_Climbmeter");
                out.SetField(IntFieldToRptStr(v(27), false), 10, 0);
                out.SetField(text(45), 27, 0);
                out.SetField(text68, 68, 0);
            }
        }
        if (sqlite3_column_type(s, 30) != SQLITE_NULL) {
            out.SetField(IntFieldToRptStr(v(30), true), 6, 0);
            out.SetField(text(31).isEmpty() ? text(32) : text(31) + ' ' + text(32), 2, 0);
            out.SetField(text(41), 46, 0);
        }
        ++n;
    }
    sqlite3_finalize(parts);
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Prints once, after all labels are queued, on whatever printer the caller set.
    out.Print();
    return n;
}

// The window with its participant table in reach of the benchmark.
class TBenchForm : public TPXMldTeilnehmerForm
{
public:
    using TPXMldTeilnehmerForm::TPXMldTeilnehmerForm;
    using TPXMldTeilnehmerForm::m_bereichPXTeilnForm;
    using TPXMldTeilnehmerForm::ChildDBReport;
    using TPXMldTeilnehmerForm::EnsureReportDialogs;
    using TPXMldTeilnehmerForm::PrintLabels;
    using TPXMldTeilnehmerForm::m_report;
    using TPXMldTeilnehmerForm::ReportMemDB;
    using TPXMldTeilnehmerForm::RefreshReport;
    using TPXMldTeilnehmerForm::ShowWorkMode;
    // Returns the form's ChildDB table by reference; the using lines above lift protected members
    // so main can reach them.
    Table &Teiln() { return *ChildDB; }
};

} // namespace

int main(int argc, char **argv)
{
    // offscreen lets the window be created and shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // PENDRIX_HOME is set before QApplication is created and points at a temporary folder that is
    // removed when main returns.
    qputenv("PENDRIX_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    ScriptedMessageService messages; // nothing is asked; a refusal would show here
    // Installed before any window exists, so every message goes to the scripted service. It is
    // removed again before messages goes out of scope.
    MessageService::install(&messages);
    EnsureTranslationTable();
    InstallDefaultLayouts();
    // BENCH_DIR=/dev/shm puts the competition into memory: the figures then
    // show the program's own work without the wait for the disk.
    QTemporaryDir dir(qEnvironmentVariable("BENCH_DIR", QDir::tempPath()) + "/entry_bench-XXXXXX");
    // BENCH_SERVER=host:port runs the window in client/server mode on that
    // PostgreSQL server (user "pendrix"): the figures of the program alone,
    // there is no straight SQLite side to compare with.
    const QString serverName = qEnvironmentVariable("BENCH_SERVER");
    const bool onServer = !serverName.isEmpty();
    QString folder = dir.path();
    WKDaten().WKFolder = folder;
    // In server mode an existing PXBENCH database is dropped first so fill starts from empty, and
    // the flags switch the program to client/server.
    if (onServer) {
        Database::setServer(ServerSettings::fromServerName(serverName, "pendrix", QString()));
        folder = QStringLiteral("PXBENCH");
        if (Database::exists(folder))
            Database::dropServerDatabase(folder);
        AppCfg().IsRemote = true;
        AppCfg().IsClientServer = true;
        WKDaten().WKDatabaseName = folder;
    }
    std::printf("competition in %s\n", qPrintable(folder));
    WKCfg().Name = "Großer Lauf";
    std::printf("filling %d participants, %d categories, %d clubs ...\n", Participants, Categories, Clubs);
    fill(folder);

    QElapsedTimer t;
    Figures open, jump, post;
    // Each open is timed from creating the form through show and settled events. Deleting the form
    // and the settling after it are outside the span.
    for (int i = 0; i < Opens; ++i) {
        t.start();
        QPointer<TBenchForm> form = TChildFormAllg::Create<TBenchForm>(nullptr, nullptr);
        form->show();
        settle();
        open.ms.push_back(elapsedMs(t));
        delete form.data();
        settle();
    }

    QPointer<TBenchForm> form = TChildFormAllg::Create<TBenchForm>(nullptr, nullptr);
    form->show();
    settle();
    Table *teiln = &form->Teiln();
    // The Name order is set and settled before the jumps, so the reordering is not part of any
    // jump.
    teiln->setIndexName("Name");
    settle();
    for (int i = 0; i < Jumps; ++i) {
        // Looks for nameOf(0), nameOf(397), ... up to nameOf(19453); each exists because fill
        // writes every name from 0 to 19999 once. A miss is printed, but its time is still kept.
        const QString wanted = nameOf((i * 397) % Participants);
        t.start();
        SearchTeiln(*teiln, SuchTeilnMode::Name, wanted, "SIKartenNr1");
        settle();
        jump.ms.push_back(elapsedMs(t));
        if (teiln->fieldByName("Name").asString() != wanted)
            std::printf("search missed %s\n", qPrintable(wanted));
    }
    // Back to no index before the parts and the posts.
    teiln->setIndexName(QString());
    if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
        Figures refresh, next;
        for (int i = 0; i < 20; ++i) {
            t.start();
            teiln->refresh();
            refresh.ms.push_back(elapsedMs(t));
            t.start();
            NextFreeNumber(*teiln, QString(), 1);
            next.ms.push_back(elapsedMs(t));
        }
        // Passing refresh twice prints it in both columns, with a ratio of 1; the same holds for
        // next.
        print("refresh", refresh, refresh);
        print("next free number", next, next);
    }
    // Opens a new row. Each timed post stores it and opens the next one, so the loop only fills
    // Name and Vorname. The last open row is cancelled after the loop.
    form->miInsertClick();
    for (int i = 0; i < Posts; ++i) {
        teiln->setValue("Name", QString("Neu %1").arg(i));
        teiln->setValue("Vorname", "Nina");
        t.start();
        form->miPostClick();
        settle();
        post.ms.push_back(elapsedMs(t));
    }
    form->miCancelClick();

    // The lists: each variant chosen once through its dialog, then built again
    // and again in report mode, alternately with the same list straight on
    // SQLite into the same report document.
    struct ListFigures
    {
        const char *what;
        Figures ours, sql;
        int rows = 0, sqlRows = 0;
    };
    std::vector<ListFigures> lists;
    QTemporaryDir labelsDir;
    const QString lmf = labelsDir.filePath("teilnehmer.lmf");
    {
        TLabelLayout layout;
        layout.Name = "Teilnehmer";
        layout.Cols = 3;
        layout.Rows = 8;
        int y = 5;
        for (int nr : {12, 1, 2, 15, 5, 4, 140, 27, 68}) {
            auto field = std::make_unique<TLabelFeld>();
            field->FieldNr = nr;
            field->X = 3;
            field->Y = y;
            y += 4;
            field->Width = TLabelFeld::FullWidth;
            layout.Fields.push_back(std::move(field));
        }
        layout.Save(lmf);
    }
    // The in-memory table r takes the row ids of the straight list, as the window keeps its own.
    // keepId is prepared once and reused by every straightList call.
    sqlite3 *memory = nullptr;
    sqlite3_open(":memory:", &memory);
    sqlite3_exec(memory, "CREATE TABLE r (IdNr INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_stmt *keepId = nullptr;
    sqlite3_prepare_v2(memory, "INSERT INTO r VALUES (?)", -1, &keepId, nullptr);
    // Makes the report dialogs, so choice points at the selection form before the first report.
    form->EnsureReportDialogs();
    TBereichPXTeilnForm *choice = form->m_bereichPXTeilnForm;
    // There is no straight side on a server; the list loop then copies our row count into sqlRows.
    std::unique_ptr<Sql> straight = onServer ? nullptr : std::make_unique<Sql>(folder);
    for (const auto &[what, variant] : std::vector<std::pair<const char *, int>>{
             {"list by participants", 1}, {"list by categories", 11}, {"list by clubs", 12}}) {
        // Queued with zero delay, so it runs from the event loop once ReportCommandClick is under
        // way. It picks the list type, selects all in the matching frame and presses OK.
        QTimer::singleShot(0, choice, [choice, variant = variant] {
            if (variant == 11)
                choice->rb_TypKat->click();
            else if (variant == 12)
                choice->rb_TypClub->click();
            else
                choice->rb_TypTeiln->click();
            TBerAuswFrame *frame = variant == 11 ? choice->fr_Kat : variant == 12 ? choice->fr_Club : choice->fr_Teiln;
            frame->fld_Ausw->SelectAll();
            choice->btn_OK->click();
        });
        form->ReportCommandClick(TPXMldTeilnehmerForm::EntryReport, false);
        settle();
        // A list that did not open in report mode with the wanted variant is reported and skipped.
        if (!form->InReportMode() || form->Reports().Settings().ReportVariant != variant) {
            std::printf("%s: the report did not open\n", what);
            continue;
        }
        // The straight ORDER BY mirrors the dialog tables' current orders. Variant 1 uses the
        // participants' order alone; the others use the category or club order, then the
        // participants' order within it.
        QByteArray order;
        if (variant == 1)
            order = orderOf(*choice->TeilnDB, "t");
        else
            order = orderOf(variant == 11 ? *choice->KatDB : *choice->ClubDB, variant == 11 ? "k" : "c") + ", "
                    + orderOf(*choice->SubTeilnDB, "t");
        ListFigures f{what, {}, {}};
        // Each run times our refresh, then the straight list into the same document. r is cleared
        // before the straight timer starts.
        for (int i = 0; i < ListRuns; ++i) {
            t.start();
            form->RefreshReport();
            settle();
            f.ours.ms.push_back(elapsedMs(t));
            // Both counts include every document row, headers and empty rows too, so they can be
            // compared directly.
            f.rows = form->ChildDBReport->Rows.Strings.size();
            if (!straight) {
                f.sqlRows = f.rows;
                continue;
            }
            sqlite3_exec(memory, "DELETE FROM r", nullptr, nullptr, nullptr);
            t.start();
            straightList(straight->handle(), *form->ChildDBReport, variant, order, keepId);
            settle();
            f.sql.ms.push_back(elapsedMs(t));
            f.sqlRows = form->ChildDBReport->Rows.Strings.size();
        }
        lists.push_back(f);
        if (variant == 1) {
            // Labels of every participant, to a PDF file.
            QPrinter printer(QPrinter::HighResolution);
            // Labels go to a PDF file in labelsDir. SetReportPrinter(nullptr) takes the printer
            // back before it goes out of scope at the end of the block.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(labelsDir.filePath("etiketten.pdf"));
            SetReportPrinter(&printer);
            form->RefreshReport();
            // With no label dialog and the layout saved above, our side prints the same layout as
            // straightLabels.
            form->m_report.ShowLabelDialog = false;
            form->Reports().LabelLayoutFile = lmf;
            ListFigures l{"labels to PDF", {}, {}};
            for (int i = 0; i < ListRuns; ++i) {
                t.start();
                form->PrintLabels();
                settle();
                l.ours.ms.push_back(elapsedMs(t));
                if (!straight)
                    continue;
                t.start();
                l.sqlRows = straightLabels(straight->handle(), lmf, WKCfg().Name);
                settle();
                l.sql.ms.push_back(elapsedMs(t));
            }
            // Our label count is the record count of the report table, compared with the straight
            // count.
            l.rows = form->ReportMemDB->recordCount();
            if (!straight)
                l.sqlRows = l.rows;
            SetReportPrinter(nullptr);
            lists.push_back(l);
        }
        // Back to work mode before the next variant opens its report.
        form->ShowWorkMode();
        settle();
    }
    sqlite3_finalize(keepId);
    sqlite3_close(memory);

    // ScriptedMessageService records what would have been shown, and the first text is printed so
    // an unexpected box is seen.
    if (!messages.shown.isEmpty())
        std::printf("a box was shown: %s\n", qPrintable(messages.shown.first().text));
    delete form.data();
    settle();

    Figures sqlOpen, sqlJump, sqlPost;
    for (int i = 0; i < Opens && !onServer; ++i) {
        t.start();
        Sql db(folder);
        db.rows("SELECT * FROM Kat");
        db.rows("SELECT * FROM Club");
        db.rows("SELECT count(*) FROM Teiln");
        db.rows("SELECT * FROM Teiln ORDER BY IdNr LIMIT 30");
        sqlOpen.ms.push_back(elapsedMs(t));
    }
    if (!onServer) {
        Sql db(folder);
        const QByteArray c = db.collation();
        for (int i = 0; i < Jumps; ++i) {
            const QByteArray wanted = nameOf((i * 397) % Participants).toUtf8();
            t.start();
            // A jump is three queries, all under the collation of the Name index. The first finds
            // the first row at or after the name, the second finds its place by counting the names
            // before it, and the third reads 30 rows from there.
            db.rows("SELECT _rid FROM Teiln WHERE Name >= ?1 COLLATE " + c + " ORDER BY Name COLLATE " + c
                        + " LIMIT 1",
                    {wanted});
            // The grid shows the row's place in the order.
            db.rows("SELECT count(*) FROM Teiln WHERE Name < ?1 COLLATE " + c, {wanted});
            db.rows("SELECT * FROM Teiln WHERE Name >= ?1 COLLATE " + c + " ORDER BY Name COLLATE " + c
                        + " LIMIT 30",
                    {wanted});
            sqlJump.ms.push_back(elapsedMs(t));
        }
        for (int i = 0; i < Posts; ++i) {
            const QByteArray name = QString("Direkt %1").arg(i).toUtf8();
            t.start();
            // A post looks up the category and the club inside one write transaction and inserts
            // the row with max(IdNr) + 1. After COMMIT it reads the 30 newest rows.
            db.exec("BEGIN IMMEDIATE");
            db.rows("SELECT 1 FROM Kat WHERE KatNr = 1");
            db.rows("SELECT 1 FROM Club WHERE ClubNr = 1");
            db.rows("INSERT INTO Teiln (IdNr, Name, Vorname, KatNr, ClubNr, Maennlich, IstStartGeld) "
                    "SELECT max(IdNr) + 1, ?1, 'Nina', 1, 1, 1, 10.0 FROM Teiln",
                    {name});
            db.exec("COMMIT");
            db.rows("SELECT * FROM Teiln ORDER BY IdNr DESC LIMIT 30");
            sqlPost.ms.push_back(elapsedMs(t));
        }
    }

    std::printf("%d participants\n", Participants);
    print("open the entry window", open, sqlOpen);
    print("jump to a name by the search", jump, sqlJump);
    print("post a new entry", post, sqlPost);
    for (const ListFigures &l : lists) {
        print(l.what, l.ours, l.sql);
        // Differing row counts are printed under the figures.
        if (l.rows != l.sqlRows)
            std::printf("  rows differ: %d in the window, %d straight\n", l.rows, l.sqlRows);
    }
    std::printf("targets: open and jump under 100 ms, a post under 5 ms, each list under 1 s, labels under 1.5 s\n");
    // The service is uninstalled before messages is destroyed at the end of main.
    MessageService::install(nullptr);
    if (onServer) {
        // On a server the connections are closed before the benchmark database is dropped.
        Database::closeAll(folder);
        Database::dropServerDatabase(folder);
    }
    return 0;
}
