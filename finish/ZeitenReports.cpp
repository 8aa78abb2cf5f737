/*
 * Builds the split and missing-times reports. For each chosen participant it finds his row and his
 * stored punches, works out his start and his category's course for the stage, and loads the
 * punches into one reused TTeilnZeitSatz. It then writes the participant line from TZielReports,
 * followed by pairs of code and time rows made by GetCodeRow and GetTimeRow. Both helpers walk the
 * same entry list from the same 1-based position, so each time cell sits under its code; only
 * GetCodeRow moves the position on.
 */
#include "finish/ZeitenReports.h"

#include "core/PXWKZeiten.h"
#include "core/TableHelpers.h"
#include "platform/Database.h"
#include "platform/ReadTransaction.h"
#include "platform/Table.h"
#include "reports/RptDocument.h"

#include <algorithm>

namespace {

constexpr int MaxRowPairs = 5;

// Any value above WKZeitMax counts as no time.
bool noTime(TWKZeit t) { return t > WKZeitMax; }

} // namespace

void GetCodeRow(const TRptDocument &doc, const TBahnZeitList &entries, int columns, int &p, QString &row)
{
    doc.NewLineRow(2, row);
    const int n = int(entries.size());
    int written = 0;
    // Stops after `columns` cells or at the last entry. With 7 entries, 5 columns and p = 1 it
    // writes entries 1 to 5 and leaves p at 6; the next call writes 6 and 7 and leaves p at 8,
    // past the end.
    for (int j = 1; j <= columns && p + written <= n; ++j, ++written) {
        const TBahnZeit &e = entries[size_t(p + written - 1)];
        const bool marked = e.TbNr < 0 || noTime(e.Zeit);
        doc.SetLineCell(2, row, j, 23, (marked ? QStringLiteral("*") : QString()) + QString::number(e.CodeNr));
    }
    p += written;
}

void GetTimeRow(const TRptDocument &doc, const TBahnZeitList &entries, int columns, int p, QString &row,
                const std::function<QString(TWKZeit)> &timeText)
{
    doc.NewLineRow(2, row);
    const int n = int(entries.size());
    // p is a copy here, so the caller must pass the position GetCodeRow started from, not the one
    // it left behind.
    for (int j = 1; j <= columns && p <= n; ++j, ++p) {
        const TWKZeit t = entries[size_t(p - 1)].Zeit;
        doc.SetLineCell(2, row, j, 23, noTime(t) ? QStringLiteral("-----") : timeText(t));
    }
}

TZeitenReports::TZeitenReports(const QString &folder, const TZielReportSettings &settings)
    : m_folder(folder), m_s(settings)
{
}

TZeitenReports::~TZeitenReports() = default;

QList<qint32> TZeitenReports::BuildSplitReport(TRptDocument &doc, const QList<TZielProtRow> &rows) const
{
    return build(doc, rows, false);
}

QList<qint32> TZeitenReports::BuildMissingTimesReport(TRptDocument &doc, const QList<TZielProtRow> &rows) const
{
    return build(doc, rows, true);
}

QList<qint32> TZeitenReports::build(TRptDocument &doc, const QList<TZielProtRow> &rows, bool missingOnly) const
{
    // Appended to "BahnNr" to pick the category's course of this stage, e.g. stage 2 reads
    // BahnNr2.
    const QString digit = QString::number(m_s.stage);
    // The participants, their punches and courses of one state of the
    // database, whatever another workstation stores meanwhile.
    ReadTransaction snapshot(Database::open(m_folder));
    const TZielReports lines(m_folder, m_s);
    Table teiln(m_folder, QStringLiteral("Teiln")), kat(m_folder, QStringLiteral("Kat")),
        bahnen(m_folder, QStringLiteral("Bahnen")), bahnTeil(m_folder, QStringLiteral("BahnTeil")),
        bahnPosten(m_folder, QStringLiteral("BahnPosten")), teilnZeit(m_folder, QStringLiteral("TeilnZeit"));
    bahnTeil.setIndexName(QStringLiteral("TbNr"));
    bahnPosten.setIndexName(QStringLiteral("PNr"));
    for (Table *t : {&teiln, &kat, &bahnen, &bahnTeil, &bahnPosten, &teilnZeit})
        t->open();
    // No column for the times: the participant lines alone, never a split by nothing.
    const int columns = doc.CountVisibleColumns(2, 23);
    const auto timeText = [this](TWKZeit t) {
        return WKZeitToClockOrStr(t, m_s.timeFormat, m_s.clock, m_s.zeroTime);
    };
    QList<qint32> ids;
    // One record for all participants, reset to the current IdNr before each Load.
    TTeilnZeitSatz record;
    doc.AddEmptyRow();
    for (const TZielProtRow &r : rows) {
        // A row not chosen, a participant no longer in Teiln, or one without a TeilnZeit record
        // gives no line and no id.
        if (!r.Selected || !teiln.locate(QStringLiteral("IdNr"), r.IdNr)
            || !teilnZeit.locate(QStringLiteral("TeilnIdNr"), r.IdNr))
            continue;
        bool mass = false;
        const TWKZeit start = GetStartTime(teiln, bahnen, mass, m_s.stage, kat);
        // Stays -1 when the participant's category is not found, and is passed to Load as it is.
        int course = -1;
        if (kat.locate(QStringLiteral("KatNr"), FieldAsInt(teiln.fieldByName(QStringLiteral("KatNr")))))
            course = FieldAsInt(kat.fieldByName(QStringLiteral("BahnNr") + digit));
        record.Reset(r.IdNr);
        const bool loaded = record.Load(r.IdNr, teilnZeit, bahnPosten, bahnTeil, bahnen, course);
        // n counts course controls and extras together, taken before AppendExtraPunches; it stays
        // 0 when nothing loaded.
        int n = 0;
        if (loaded) {
            record.SetStartFinish(start, WKZeitNone);
            n = int(record.Controls.size() + record.Extras.size());
        }
        // Kept only if the punches loaded and there is an extra punch or a control without time.
        if (missingOnly) {
            const bool gap = std::any_of(record.Controls.cbegin(), record.Controls.cend(),
                                         [](const TBahnZeit &c) { return noTime(c.Zeit); });
            if (!loaded || (record.Extras.empty() && !gap))
                continue;
        }
        record.AppendExtraPunches();
        // The participant line plus two rows per block of `columns` entries: for n = 7 and 5
        // columns, (6 / 5) * 2 + 3 = 5; for n = 0 the integer division gives 0, so 3.
        if (columns > 0)
            doc.AddKeepTogether(((n - 1) / columns) * 2 + 3);
        QString row;
        lines.GetTeilnLine(doc, r.IdNr, row);
        doc.AddLineRow(1, row);
        ids.append(r.IdNr);
        if (loaded && columns > 0) {
            int p = 1;
            // At most MaxRowPairs blocks, so entries beyond 5 * columns are not shown; the break
            // ends sooner once p has passed n.
            for (int k = 0; k < MaxRowPairs; ++k) {
                const int from = p;
                QString codes, times;
                GetCodeRow(doc, record.Controls, columns, p, codes);
                doc.AddLineRow(2, codes);
                GetTimeRow(doc, record.Controls, columns, from, times, timeText);
                doc.AddLineRow(2, times);
                if (p > n)
                    break;
            }
        }
        doc.AddEmptyRow();
    }
    // One id per participant line, in document order.
    return ids;
}
