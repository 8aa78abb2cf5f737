/*
 * Holds a stage's participant choice for the finish reports and builds three of those reports.
 * TZielProtList reads every participant with a club under one read transaction and keeps the rows
 * in memory. On UpdateList it refreshes their card, start and finish, then sorts them again; the
 * reports take these rows as the choice. TZielReports reads all participants, categories and clubs
 * once at construction into its own maps. It writes the protocol, the missing report and the
 * not-classified report from that copy, so a report reflects the tables as they were when the
 * object was made. The free functions decide who is missing or without classification, and how
 * long a runner has been out.
 */
#include "finish/ZielProt.h"

#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/PXWKZeiten.h"
#include "core/TableHelpers.h"
#include "platform/Database.h"
#include "platform/ReadTransaction.h"
#include "platform/Table.h"
#include "reports/RptDocument.h"
#include "reports/RptValues.h"

#include <algorithm>

namespace {

// Field name of a stage, e.g. f("Start", 2) gives "Start2".
QString f(const char *base, int stage) { return QLatin1String(base) + QString::number(stage); }

// Lets each caller choose what an empty field means: 0 for numbers, WKZeitNone for times, -1 for
// the year and the free numbers.
qint64 intOr(const BatchRows &b, int row, int col, qint64 none)
{
    return b.isNull(row, col) ? none : b.integer(row, col);
}

} // namespace

// ---------------------------------------------------------------------------
// The choice

QStringList ZielProtOrderNames()
{
    // Same order as TZielProtOrder, so an index of the sort box can go to Sort unchanged.
    return {QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."), QStringLiteral("Name"),
            QStringLiteral("Verein"), QStringLiteral("Kategorie"), QStringLiteral("Chip-Nr"),
            QStringLiteral("Startzeit"), QStringLiteral("Zielzeit")};
}

TZielProtList::TZielProtList(const QString &folder, int stage) : m_folder(folder), m_stage(stage) {}

QList<TZielProtRow> TZielProtList::read(bool withLookups)
{
    // The participants and their lookups of one state of the database.
    ReadTransaction snapshot(Database::open(m_folder));
    Table teiln(m_folder, QStringLiteral("Teiln")), kat(m_folder, QStringLiteral("Kat")),
        bahnen(m_folder, QStringLiteral("Bahnen"));
    for (Table *t : {&teiln, &kat, &bahnen})
        t->open();
    const TStartTimeBook starts(kat, bahnen, m_stage);
    // The column indices used below follow this list: 0 IdNr, 3 card, 4 start, 5 finish, 6 KatNr,
    // 7 ClubNr, 8 StartNr.
    const BatchRows b = teiln.readBatch({QStringLiteral("IdNr"), QStringLiteral("Name"), QStringLiteral("Vorname"),
                                         f("SIKartenNr", m_stage), f("Start", m_stage), f("Ziel", m_stage),
                                         QStringLiteral("KatNr"), QStringLiteral("ClubNr"), QStringLiteral("StartNr")});
    QList<TZielProtRow> rows;
    rows.reserve(b.size());
    for (int i = 0; i < b.size(); ++i) {
        TZielProtRow r;
        // Read first because a row with club 0 or null is dropped before anything else is filled.
        r.ClubNr = int(intOr(b, i, 7, 0));
        if (r.ClubNr == 0) // a vacant place
            continue;
        r.IdNr = qint32(b.integer(i, 0));
        r.Name = b.text(i, 1);
        r.Vorname = b.text(i, 2);
        r.SIKartenNr = qint32(intOr(b, i, 3, 0));
        r.KatNr = int(intOr(b, i, 6, 0));
        // Empty category and start fields go in as invalid QVariants rather than as 0.
        r.Start = starts.Of(b.isNull(i, 6) ? QVariant() : QVariant(r.KatNr),
                            b.isNull(i, 4) ? QVariant() : QVariant(qint32(b.integer(i, 4))));
        r.Ziel = TWKZeit(intOr(b, i, 5, WKZeitNone));
        r.StartNr = int(intOr(b, i, 8, 0));
        rows.append(r);
    }
    if (withLookups) {
        m_clubs.clear();
        m_kats.clear();
        Table club(m_folder, QStringLiteral("Club"));
        club.open();
        for (club.first(); !club.eof(); club.next())
            m_clubs.insert(FieldAsInt(club.fieldByName(QStringLiteral("ClubNr"))), ClubNameAbkOrt(club));
        for (kat.first(); !kat.eof(); kat.next())
            m_kats.insert(FieldAsInt(kat.fieldByName(QStringLiteral("KatNr"))),
                          kat.fieldByName(QStringLiteral("KatKurz")).asString());
    }
    return rows;
}

void TZielProtList::Fill()
{
    // Replaces rows and selection; Sort then sets m_order to ByEingabe and chooses every row.
    m_rows = read(true);
    m_order = -1;
    Sort(ByEingabe);
}

void TZielProtList::UpdateList()
{
    if (m_rows.isEmpty()) {
        Fill();
        return;
    }
    // Rows are matched by IdNr. A participant added since stays out, and one deleted since keeps
    // his old row. Name, club, category and StartNr are not refreshed.
    const QList<TZielProtRow> now = read(false);
    QHash<qint32, int> at;
    at.reserve(now.size());
    for (int i = 0; i < now.size(); ++i)
        at.insert(now[i].IdNr, i);
    for (TZielProtRow &r : m_rows) {
        const auto it = at.constFind(r.IdNr);
        if (it == at.cend())
            continue; // deleted since: the reports say so
        const TZielProtRow &n = now[*it];
        r.SIKartenNr = n.SIKartenNr;
        r.Start = n.Start;
        r.Ziel = n.Ziel;
    }
    // New start or finish values can move rows under a time order, and Sort's SelectAll drops the
    // office's selection.
    Sort(m_order);
}

void TZielProtList::Sort(int order)
{
    m_order = order;
    // One stable pass over m_rows by the given key.
    const auto by = [this](auto key) {
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [&key](const TZielProtRow &a, const TZielProtRow &b) { return key(a) < key(b); });
    };
    // Entry order first, so that equal keys of every other order keep it.
    by([](const TZielProtRow &r) { return r.IdNr; });
    switch (order) {
    case ByStartNr: by([](const TZielProtRow &r) { return r.StartNr; }); break;
    case ByName:
        // Surname then first name, lower-cased and compared by the locale, so case does not split
        // equal names and an equal surname falls back to Vorname.
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const TZielProtRow &a, const TZielProtRow &b) {
            const int c = QString::localeAwareCompare(a.Name.toLower(), b.Name.toLower());
            return c != 0 ? c < 0 : QString::localeAwareCompare(a.Vorname.toLower(), b.Vorname.toLower()) < 0;
        });
        break;
    case ByVerein: by([](const TZielProtRow &r) { return r.ClubNr; }); break;
    case ByKategorie: by([](const TZielProtRow &r) { return r.KatNr; }); break;
    case ByChipNr: by([](const TZielProtRow &r) { return r.SIKartenNr; }); break;
    // Times are compared as raw TWKZeit values, so rows without time go wherever WKZeitNone's
    // value places them.
    case ByStartzeit: by([](const TZielProtRow &r) { return r.Start; }); break;
    case ByZielzeit: by([](const TZielProtRow &r) { return r.Ziel; }); break;
    // ByEingabe and any unknown value keep the IdNr order from the first pass.
    default: break;
    }
    // Every sort chooses all rows again.
    SelectAll(true);
}

int TZielProtList::SelectedCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const TZielProtRow &r) { return r.Selected; }));
}

void TZielProtList::SelectAll(bool selected)
{
    for (TZielProtRow &r : m_rows)
        r.Selected = selected;
}

// ---------------------------------------------------------------------------
// Who is missing, who has no classification

bool IsMissingAtFinish(int clubNr, bool entered, TWKZeit zeit, int status)
{
    // An entered runner with a club, no time and status 0 is missing; the same runner with status
    // 4 is not missing but without classification.
    return clubNr != 0 && entered && zeit == WKZeitNone && status == 0;
}

bool IsWithoutClassification(int status, bool entered) { return status != 0 && entered; }

TWKZeit TimeOnCourse(const QDateTime &now, const QDate &zeroDate, TWKZeit zeroTime, TWKZeit start)
{
    // An invalid clock, start or zero time gives no time.
    if (!now.isValid() || !IsWKZeit(start) || !IsWKZeit(zeroTime))
        return WKZeitNone;
    // Milliseconds of the day divided by 100 give tenths of a second. Example: zero time 10:00
    // (360000), start 6000, now 11:00 on the same day gives 396000 - 360000 - 6000 = 30000, 50
    // minutes.
    const qint64 ofDay = now.time().msecsSinceStartOfDay() / 100;
    // Without a zero date days is 0, so past midnight the clock restarts at 0, t turns negative
    // and no time results.
    const qint64 days = zeroDate.isValid() ? zeroDate.daysTo(now.date()) : 0;
    const qint64 t = days * WKZeitDay + ofDay - zeroTime - start;
    // Before the start, or beyond WKZeitMax, gives WKZeitNone.
    return t < 0 || t > WKZeitMax ? WKZeitNone : TWKZeit(t);
}

// ---------------------------------------------------------------------------
// The reports

struct TZielReports::Teiln
{
    qint32 idNr = 0;
    // Text1 to Text3 of the participant.
    QString name, vorname, text[3];
    // jgg is -1 when empty; ncKen is the stage's status, 0 when none.
    int jgg = 0, clubNr = 0, katNr = 0, startNr = 0, siKartenNr = 0, ncKen = 0;
    // Num1 to Num3, -1 when empty.
    qint64 num[3] = {0, 0, 0};
    bool mldKen = false;
    TWKZeit start = WKZeitNone, ziel = WKZeitNone, zeit = WKZeitNone;
};

TZielReports::TZielReports(const QString &folder, const TZielReportSettings &settings) : m_s(settings)
{
    const int st = m_s.stage;
    // All four tables are read in one state of the database.
    ReadTransaction snapshot(Database::open(folder));
    Table teiln(folder, QStringLiteral("Teiln")), kat(folder, QStringLiteral("Kat")),
        bahnen(folder, QStringLiteral("Bahnen")), club(folder, QStringLiteral("Club"));
    for (Table *t : {&teiln, &kat, &bahnen, &club})
        t->open();
    const TStartTimeBook starts(kat, bahnen, st);
    const BatchRows b = teiln.readBatch(
        {QStringLiteral("IdNr"), QStringLiteral("StartNr"), QStringLiteral("Name"), QStringLiteral("Vorname"),
         QStringLiteral("Jgg"), QStringLiteral("ClubNr"), QStringLiteral("KatNr"), f("SIKartenNr", st),
         f("MldKen", st), f("Start", st), f("Ziel", st), f("Zeit", st), f("NCKen", st), QStringLiteral("Text1"),
         QStringLiteral("Text2"), QStringLiteral("Text3"), QStringLiteral("Num1"), QStringLiteral("Num2"),
         QStringLiteral("Num3")});
    m_teiln.reserve(b.size());
    for (int i = 0; i < b.size(); ++i) {
        const int clubNr = int(intOr(b, i, 5, 0));
        // Vacant places (club 0 or null) are left out, so Count and the summary counts exclude
        // them.
        if (clubNr == 0)
            continue;
        auto *t = new Teiln;
        t->idNr = qint32(b.integer(i, 0));
        t->startNr = int(intOr(b, i, 1, 0));
        t->name = b.text(i, 2);
        t->vorname = b.text(i, 3);
        t->jgg = int(intOr(b, i, 4, -1));
        t->clubNr = clubNr;
        t->katNr = int(intOr(b, i, 6, 0));
        t->siKartenNr = int(intOr(b, i, 7, 0));
        // A null MldKen counts as not entered.
        t->mldKen = !b.isNull(i, 8) && b.boolean(i, 8);
        t->start = starts.Of(b.isNull(i, 6) ? QVariant() : QVariant(t->katNr),
                             b.isNull(i, 9) ? QVariant() : QVariant(qint32(b.integer(i, 9))));
        t->ziel = TWKZeit(intOr(b, i, 10, WKZeitNone));
        t->zeit = TWKZeit(intOr(b, i, 11, WKZeitNone));
        t->ncKen = int(intOr(b, i, 12, 0));
        for (int k = 0; k < 3; ++k) {
            t->text[k] = b.text(i, 13 + k);
            t->num[k] = intOr(b, i, 16 + k, -1);
        }
        // A repeated IdNr replaces the earlier entry and frees it first; when the id is new,
        // value() gives nullptr and the delete does nothing.
        delete m_teiln.value(t->idNr);
        m_teiln.insert(t->idNr, t);
    }
    // Categories kept in table order, which is the order of the summary lines.
    for (kat.first(); !kat.eof(); kat.next())
        m_kats.append({FieldAsInt(kat.fieldByName(QStringLiteral("KatNr"))),
                       kat.fieldByName(QStringLiteral("KatKurz")).asString(),
                       kat.fieldByName(QStringLiteral("KatLang")).asString()});
    for (club.first(); !club.eof(); club.next()) {
        const int nr = FieldAsInt(club.fieldByName(QStringLiteral("ClubNr")));
        m_clubs.insert(nr, ClubNameAbkOrt(club));
        m_nats.insert(nr, club.fieldByName(QStringLiteral("Nat")).asString());
    }
}

// m_teiln owns its Teiln objects.
TZielReports::~TZielReports() { qDeleteAll(m_teiln); }

const TZielReports::Teiln *TZielReports::find(qint32 idNr) const { return m_teiln.value(idNr, nullptr); }

QString TZielReports::timeText(TWKZeit t) const
{
    // Anything neither a valid time nor WKZeitZeroText prints as an empty cell.
    if (!IsWKZeit(t) && t != WKZeitZeroText)
        return QString();
    return WKZeitToClockOrStr(t, m_s.timeFormat, m_s.clock, m_s.zeroTime);
}

void TZielReports::GetTeilnLine(TRptDocument &doc, qint32 idNr, QString &row, bool onCourse) const
{
    doc.NewLineRow(1, row);
    const Teiln *t = find(idNr);
    if (idNr > 0 && !t) {
        doc.SetLineCell(1, row, 1, 1, QStringLiteral("???"));
        return;
    }
    if (!t)
        return;
    // Every cell goes to column 1 of line layout 1, addressed by field id.
    const auto cell = [&](int id, const QString &text) { doc.SetLineCell(1, row, 1, id, text); };
    cell(1, PersonName(t->name, t->vorname, m_s.nameLayout));
    cell(2, m_clubs.value(t->clubNr, QStringLiteral("???")));
    cell(46, m_nats.value(t->clubNr));
    cell(4, timeText(t->start));
    cell(21, timeText(t->ziel));
    // Finish minus start, passed with the status; when this is empty and onCourse is set, the time
    // on course takes its place with status 0.
    QString result = ResultToStr(SubWKZeit(t->ziel, t->start), t->ncKen, m_s.timeFormat);
    if (onCourse && result.isEmpty())
        result = ResultToStr(TimeOnCourse(m_s.now, m_s.zeroDate, m_s.zeroTime, t->start), 0, m_s.timeFormat);
    cell(16, result);
    QString lang = QStringLiteral("???"), kurz = lang;
    for (const Kat &k : m_kats)
        if (k.nr == t->katNr) {
            lang = k.lang;
            kurz = k.kurz;
            break;
        }
    cell(3, lang);
    cell(15, kurz);
    cell(48, IntToRptStr(t->jgg, true));
    cell(5, IntToRptStr(t->startNr, false));
    cell(140, IntToRptStr(t->siKartenNr, false));
    for (int k = 0; k < 3; ++k) {
        cell(43 + k, t->text[k]);
        cell(40 + k, IntToRptStr(t->num[k], true));
    }
}

void TZielReports::countRow(TRptDocument &doc, const QList<TZielProtRow> &rows) const
{
    // The numerator counts the rows chosen, a deleted participant included; Count() counts all
    // participants with a club, e.g. "12/80".
    const auto chosen = std::count_if(rows.cbegin(), rows.cend(), [](const TZielProtRow &r) { return r.Selected; });
    doc.AddEmptyRow();
    doc.AddTextRow(MLTranslate(QStringLiteral("Anzahl ausgewählte Teilnehmer")) + QStringLiteral(":  ")
                       + QString::number(chosen) + QLatin1Char('/') + QString::number(Count()),
                   false);
}

QList<qint32> TZielReports::BuildProtocol(TRptDocument &doc, const QList<TZielProtRow> &rows) const
{
    QList<qint32> ids;
    for (const TZielProtRow &r : rows) {
        if (!r.Selected)
            continue;
        QString row;
        GetTeilnLine(doc, r.IdNr, row);
        doc.AddLineRow(1, row);
        ids.append(r.IdNr);
    }
    countRow(doc, rows);
    return ids;
}

QList<qint32> TZielReports::BuildMissingReport(TRptDocument &doc, const QList<TZielProtRow> &rows) const
{
    const auto missing = [](const Teiln &t) { return IsMissingAtFinish(t.clubNr, t.mldKen, t.zeit, t.ncKen); };
    doc.AddEmptyRow();
    QString header;
    doc.NewHeaderRow(header);
    doc.SetHeaderCell(header, MLTranslate(QStringLiteral("Zusammenfassung nach Kategorien")), 0, 1);
    doc.AddHeaderRow(header);
    doc.AddEmptyRow();
    const QString italic(QChar(2));
    QString captions;
    doc.NewLineRow(3, captions);
    doc.SetLineCell(3, captions, 1, 3, italic + MLTranslate(QStringLiteral("Kategorie")));
    doc.SetLineCell(3, captions, 1, 60, italic + MLTranslate(QStringLiteral("Anzahl")));
    doc.SetLineCell(3, captions, 2, 60, italic + MLTranslate(QStringLiteral("Fehlen")));
    doc.AddLineRow(3, captions);
    QHash<int, std::pair<int, int>> perKat;
    // Counts run over every participant read, not just the chosen.
    for (const Teiln *t : m_teiln) {
        auto &c = perKat[t->katNr];
        c.first += t->mldKen ? 1 : 0;
        c.second += missing(*t) ? 1 : 0;
    }
    int entered = 0, absent = 0;
    const auto countLine = [&](const QString &name, int a, int b) {
        QString row;
        doc.NewLineRow(3, row);
        doc.SetLineCell(3, row, 1, 3, name);
        doc.SetLineCell(3, row, 1, 60, QString::number(a));
        doc.SetLineCell(3, row, 2, 60, QString::number(b));
        doc.AddLineRow(3, row);
    };
    // Only categories in m_kats get a line and enter the totals, so a participant of an unknown
    // category is counted in perKat but not in Gesamt.
    for (const Kat &k : m_kats) {
        // A category with nobody gives {0, 0} and still gets a line of zeros.
        const auto c = perKat.value(k.nr);
        countLine(k.lang, c.first, c.second);
        entered += c.first;
        absent += c.second;
    }
    doc.AddEmptyRow();
    countLine(MLTranslate(QStringLiteral("Gesamt")), entered, absent);
    doc.AddEmptyRow();
    doc.AddEmptyRow();
    doc.NewHeaderRow(header);
    doc.SetHeaderCell(header, MLTranslate(QStringLiteral("Fehlende Teilnehmer")), 0, 1);
    doc.AddHeaderRow(header);
    doc.AddEmptyRow();
    QList<qint32> ids;
    for (const TZielProtRow &r : rows) {
        const Teiln *t = r.Selected ? find(r.IdNr) : nullptr;
        if (!t || !missing(*t))
            continue;
        QString row;
        // A runner without a result shows how long he has been out at m_s.now.
        GetTeilnLine(doc, r.IdNr, row, true);
        doc.AddLineRow(1, row);
        ids.append(r.IdNr);
    }
    doc.AddEmptyRow();
    doc.AddEmptyRow();
    return ids;
}

QList<qint32> TZielReports::BuildNotClassifiedReport(TRptDocument &doc, const QList<TZielProtRow> &rows) const
{
    QList<qint32> ids;
    for (const TZielProtRow &r : rows) {
        const Teiln *t = r.Selected ? find(r.IdNr) : nullptr;
        if (!t || !IsWithoutClassification(t->ncKen, t->mldKen))
            continue;
        QString row;
        GetTeilnLine(doc, r.IdNr, row);
        doc.AddLineRow(1, row);
        ids.append(r.IdNr);
    }
    countRow(doc, rows);
    // The notice follows the count line when no chosen participant has a status.
    if (ids.isEmpty()) {
        doc.AddEmptyRow();
        QString row;
        doc.NewLineRow(2, row);
        doc.SetLineCell(2, row, 1, 0, MLTranslate(QStringLiteral("+++ keine Läufer ohne Wertung gefunden")));
        doc.AddLineRow(2, row);
    }
    doc.AddEmptyRow();
    doc.AddEmptyRow();
    return ids;
}
