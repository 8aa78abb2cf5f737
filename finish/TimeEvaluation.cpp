/*
 * Loads, edits and saves one participant's times for the time evaluation, with helpers that lay
 * out and colour its time list. Load refreshes the six tables, reads the participant's stage
 * start, finish, run time and status, and fits the stored punches to the category's course. The
 * edit methods then change only Record. Save merges punches stored in the meantime into a copy and
 * writes it in one transaction. m_loaded holds the punches as last read, and Save tells new
 * punches from known ones against it, so Load must come before Save.
 */
#include "finish/TimeEvaluation.h"

#include "core/CourseInfo.h"
#include "core/MLTranslator.h"
#include "core/PXWKZeiten.h"
#include "core/TableHelpers.h"
#include "core/ZielQuelle.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"

#include <algorithm>
#include <cmath>

namespace {

// A null field yields the fallback, so an unset finish or status reads as WKZeitNone or 0.
int intOr(const Field &f, int fallback) { return f.isNull() ? fallback : FieldAsInt(f); }

// Any index is set before the table opens; BahnTeil and BahnPosten use this for TbNr and PNr.
std::unique_ptr<Table> openTable(const QString &folder, const char *name, const char *index = nullptr)
{
    auto t = std::make_unique<Table>(folder, QLatin1String(name));
    if (index)
        t->setIndexName(QLatin1String(index));
    t->open();
    return t;
}

} // namespace

int ZeitInputLength(int format)
{
    switch (format) {
    case MMMSS:
        return 8;
    case SSMMSS:
        return 9;
    case MMMSSZ:
        return 10;
    case SSMMSSZ:
        return 11;
    // MMM, SSMM and any format not listed here all take 5.
    default:
        return 5;
    }
}

QList<int> ZeitListEdges(int width, int length, int extra, const QList<int> &steps)
{
    // Example: width 200, length 8 and extra 2 give u = 20; steps {2, 0, 3} give edges 40, 200 and
    // 260, because 0 stands for the 8 units of length.
    const double u = double(width) / double(length + extra);
    QList<int> edges;
    int at = 0;
    for (int step : steps) {
        // nearbyint in the default rounding mode: halves go to the even neighbour.
        at += int(std::nearbyint((step == 0 ? length : step) * u));
        edges << at;
    }
    return edges;
}

TZeitLineKind ZeitLineKind(const QString &line, bool extra)
{
    const QStringList parts = line.split(QLatin1Char('\t'));
    // A time needs at least two tabs and text after the last one: "12\tA\t" counts as no time. The
    // extra flag only chooses between the two kinds that have a time, so an extra punch without
    // time still draws as NoTime.
    if (parts.size() < 3 || parts.back().isEmpty())
        return TZeitLineKind::NoTime;
    return extra ? TZeitLineKind::Extra : TZeitLineKind::Normal;
}

bool TimesAscending(const TTeilnZeitSatz &record, TWKZeit start)
{
    const auto &c = record.Controls;
    if (c.empty())
        return true;
    // A control without time (36000001) compares as later than every time.
    if (start < WKZeitNone && c.front().Zeit < start)
        return false;
    // Each control is compared only with the one before it. A predecessor without time is skipped
    // because it counts as later than anything, so 100, none, 90 is ascending while 100, 90 is
    // not.
    for (size_t k = 1; k < c.size(); ++k)
        if (c[k - 1].Zeit != WKZeitNone && c[k - 1].Zeit > c[k].Zeit)
            return false;
    return true;
}

// A stage below 1 is taken as 1, so stageField always names a real stage column. The tables stay
// open for every later Load and Save.
TTimeEvaluation::TTimeEvaluation(const QString &wkFolder, int stage) : m_stage(stage < 1 ? 1 : stage)
{
    m_teiln = openTable(wkFolder, "Teiln");
    m_kat = openTable(wkFolder, "Kat");
    m_bahnen = openTable(wkFolder, "Bahnen");
    m_bahnTeil = openTable(wkFolder, "BahnTeil", "TbNr");
    m_bahnPosten = openTable(wkFolder, "BahnPosten", "PNr");
    m_teilnZeit = openTable(wkFolder, "TeilnZeit");
}

TTimeEvaluation::~TTimeEvaluation() = default;

// Example: base "Ziel" at stage 2 gives "Ziel2".
QString TTimeEvaluation::stageField(const char *base) const { return QLatin1String(base) + QString::number(m_stage); }

bool TTimeEvaluation::Load(qint32 idNr)
{
    IdNr = idNr;
    Record.Reset(idNr);
    Record.TeilnIdNr = idNr;
    ControlNames.clear();
    HasCourse = false;
    CourseNr = -1;
    CourseName.clear();
    Length = 0;
    Climb = 0;
    Start = WKZeitNone;
    Mass = false;
    Ziel = WKZeitNone;
    Zeit = WKZeitNone;
    Status = 0;
    // Every table is refreshed so that the load sees what other workstations have written since
    // the last one.
    for (Table *t : {m_teiln.get(), m_kat.get(), m_bahnen.get(), m_bahnTeil.get(), m_bahnPosten.get(),
                     m_teilnZeit.get()})
        t->refresh();
    // Cleared before the locate, so a missing participant leaves Save no stale punches to compare.
    // storedPairs gets false because TeilnZeit was just refreshed.
    m_loaded.clear();
    if (!m_teiln->locate(QStringLiteral("IdNr"), idNr))
        return false;
    m_loaded = storedPairs(false);

    Start = GetStartTime(*m_teiln, *m_bahnen, Mass, m_stage, *m_kat);
    Ziel = intOr(m_teiln->fieldByName(stageField("Ziel")), WKZeitNone);
    Zeit = intOr(m_teiln->fieldByName(stageField("Zeit")), WKZeitNone);
    Status = intOr(m_teiln->fieldByName(stageField("NCKen")), 0);

    int course = -1;
    // An unknown category leaves course at -1. Short-circuiting means Record.Load runs with the
    // course only when the course number is positive and its Bahnen row exists.
    if (m_kat->locate(QStringLiteral("KatNr"), FieldAsInt(m_teiln->fieldByName(QStringLiteral("KatNr")))))
        course = FieldAsInt(m_kat->fieldByName(stageField("BahnNr")));
    HasCourse = course > 0 && m_bahnen->locate(QStringLiteral("BahnNr"), course)
                && Record.Load(idNr, *m_teilnZeit, *m_bahnPosten, *m_bahnTeil, *m_bahnen, course);
    if (!HasCourse) {
        // No course, or one that is gone: every punch is an extra punch, so
        // that saving keeps them all.
        Record.Load(idNr, *m_teilnZeit, *m_bahnPosten, *m_bahnTeil, *m_bahnen, -1);
        Record.TeilnIdNr = idNr;
        return true;
    }
    CourseNr = course;
    // Only the course branch gets here, so Length, Climb and CourseName stay at their reset values
    // when there is no course.
    SumCourseLength(course, *m_bahnTeil, Climb, Length);
    CourseName = QString::number(course) + QLatin1Char(' ') + m_bahnen->fieldByName(QStringLiteral("Bez")).asString();
    // BahnPosten is filtered to the course by the load, in PNr order as the controls.
    for (m_bahnPosten->first(); !m_bahnPosten->eof(); m_bahnPosten->next())
        ControlNames << m_bahnPosten->fieldByName(QStringLiteral("Bez")).asString();
    return true;
}

QStringList TTimeEvaluation::Lines(const std::function<QString(TWKZeit)> &timeText) const
{
    QStringList lines;
    const QChar tab(QLatin1Char('\t'));
    for (size_t i = 0; i < Record.Controls.size(); ++i) {
        const TBahnZeit &c = Record.Controls[i];
        // ControlNames comes from BahnPosten and can be shorter than Controls; a control without a
        // name gets an empty field instead of an out-of-range read.
        const QString name = int(i) < ControlNames.size() ? ControlNames[int(i)] : QString();
        lines << QString::number(c.CodeNr) + tab + name + tab + timeText(c.Zeit);
    }
    for (const TTeilnZeit &e : Record.Extras)
        lines << QString::number(e.CodeNr) + tab + tab + timeText(e.Zeit);
    return lines;
}

bool TTimeEvaluation::EditControl(int line, TWKZeit time)
{
    if (line < 0 || line >= ControlCount())
        return false;
    Record.Controls[size_t(line)].Zeit = time;
    return true;
}

bool TTimeEvaluation::InsertPunch(int line, TWKZeit time)
{
    if (line < 0 || line >= ControlCount())
        return false;
    const qint32 code = Record.Controls[size_t(line)].CodeNr;
    // Every assigned time moves to Extras and every control is cleared. The new punch, carrying
    // the code of the chosen line's control, joins them, and AssignPunches redistributes them all.
    for (TBahnZeit &c : Record.Controls) {
        if (c.Zeit < WKZeitNone)
            Record.Extras.AddZeit(c.CodeNr, c.Zeit);
        c.Zeit = WKZeitNone;
    }
    Record.Extras.AddZeit(code, time);
    Record.AssignPunches();
    return true;
}

bool TTimeEvaluation::DeleteExtra(int line)
{
    const int k = line - ControlCount();
    if (k < 0 || k >= int(Record.Extras.size()))
        return false;
    Record.Extras.erase(Record.Extras.begin() + k);
    return true;
}

std::vector<TTeilnZeit> TTimeEvaluation::storedPairs(bool refresh)
{
    if (refresh)
        m_teilnZeit->refresh();
    // A participant without a TeilnZeit row has no stored punches.
    if (!m_teilnZeit->locate(QStringLiteral("TeilnIdNr"), IdNr))
        return {};
    return TTeilnZeitSatz::ReadStoredPunches(*m_teilnZeit);
}

void TTimeEvaluation::Save(TWKZeit start, int status)
{
    Record.TeilnIdNr = IdNr;
    ZielQuelle::Kept kept;
    {
        Transaction transaction(*m_teiln);
        // A copy: a save that fails leaves the work copy as the user made it.
        TTeilnZeitSatz work = Record;
        // Read under the write lock: what arrived since the load (a card,
        // a time of another workstation) joins the work copy instead of
        // being written over.
        std::vector<TTeilnZeit> seen = m_loaded;
        // storedPairs refreshes TeilnZeit here, inside the transaction. Each stored pair matching
        // a loaded pair by code and time strikes that one from the copy, so duplicates are matched
        // one to one. Example: loaded {31 at 100}, stored {31 at 100, 31 at 100}: the second is
        // new and is assigned into work.
        for (const TTeilnZeit &p : storedPairs()) {
            const auto known = std::find_if(seen.begin(), seen.end(), [&](const TTeilnZeit &q) {
                return q.CodeNr == p.CodeNr && q.Zeit == p.Zeit;
            });
            if (known != seen.end()) {
                seen.erase(known);
                continue;
            }
            // previous, position and part are passed to AssignPunch and not read afterwards.
            TWKZeit previous;
            qint32 position, part;
            work.AssignPunch(p.CodeNr, p.Zeit, true, previous, position, part);
        }
        work.SetStartFinish(start, WKZeitNone);
        work.Save(*m_teilnZeit);
        // A participant deleted meanwhile throws here, before the Teiln edit and before the
        // commit.
        if (!m_teiln->locate(QStringLiteral("IdNr"), IdNr))
            throw EngineError(EngineCode::RecordChanged, m_teiln->tableName(), QStringLiteral("participant gone"));
        // Punches that give no finish leave one typed or imported in place,
        // as the recalculation of the times does.
        const Field &storedZiel = m_teiln->fieldByName(stageField("Ziel"));
        const Field &storedQuelle = m_teiln->fieldByName(stageField("ZielQuelle"));
        // A null stored finish becomes nullopt and a null source Unbekannt, so FinishOfPunches can
        // tell a missing finish from a stored one.
        kept = ZielQuelle::FinishOfPunches(
            work, storedZiel.isNull() ? std::nullopt : std::optional<TWKZeit>(storedZiel.asInteger()),
            intOr(storedQuelle, ZielQuelle::Unbekannt));
        try {
            m_teiln->edit();
            m_teiln->setValue(stageField("Start"), start);
            m_teiln->setValue(stageField("Ziel"), kept.finish);
            m_teiln->setValue(stageField("ZielQuelle"), kept.source);
            m_teiln->setValue(stageField("Zeit"), SubWKZeit(kept.finish, start));
            if (status >= 0)
                m_teiln->setValue(stageField("NCKen"), status);
            m_teiln->post();
        } catch (...) {
            // An open edit is cancelled so the table is back in browse state before the error
            // leaves without the commit.
            if (m_teiln->state() != TableState::Browse)
                m_teiln->cancel();
            throw;
        }
        transaction.commit();
    }
    // The work copy as it now is in the tables: a save keeps only 50 punches.
    m_loaded = storedPairs();
    Record.LoadPunches(*m_teilnZeit);
    Record.TeilnIdNr = IdNr;
    // The reloaded punches are re-fitted to the cleared controls, so Record and m_loaded match
    // what the next Save will compare against.
    for (TBahnZeit &c : Record.Controls)
        c.Zeit = WKZeitNone;
    Record.AssignPunches();
    Record.SetStartFinish(start, WKZeitNone);
    Start = start;
    Ziel = kept.finish;
    // Computed the same way as the stored run time, so the fields agree with Teiln.
    Zeit = SubWKZeit(kept.finish, start);
    if (status >= 0)
        Status = status;
}

QString TTimeEvaluation::SaveFailureText(const std::exception &error)
{
    // The reason is capitalised to read as a sentence of its own after the translated lead; an
    // empty reason leaves the lead and a trailing space.
    QString reason = WriteFailureReason(error);
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    return MLTranslate(QStringLiteral("Die Zeiten wurden nicht gespeichert.")) + QLatin1Char(' ') + reason;
}
