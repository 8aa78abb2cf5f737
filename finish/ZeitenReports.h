#pragma once

#include "core/TeilnZeitSatz.h"
#include "finish/ZielProt.h"

#include <QList>
#include <QString>

#include <memory>

class TRptDocument;

// The code row and the time row of a participant's entries (his course
// controls, then his extra punches) in line layout 2: up to `columns` cells
// of field 23 from entry p (1-based) on. The code row marks an extra punch
// and a control without time with "*" and advances p past what it wrote; the
// time row shows "-----" for a control without time.
void GetCodeRow(const TRptDocument &doc, const TBahnZeitList &entries, int columns, int &p, QString &row);
void GetTimeRow(const TRptDocument &doc, const TBahnZeitList &entries, int columns, int p, QString &row,
                const std::function<QString(TWKZeit)> &timeText);

// The split reports of the time evaluation over the participants chosen in
// "Bericht auswählen": each one's participant line, then his codes and
// times, as many to a row as line layout 2 has visible columns of field 23,
// at most five pairs of rows. A participant no longer there, or without
// stored punches, is left out. The missing-times report takes only those
// with a control without time or an extra punch. A layout without such a
// column gives the participant lines alone.
class TZeitenReports
{
public:
    TZeitenReports(const QString &folder, const TZielReportSettings &settings);
    ~TZeitenReports();

    QList<qint32> BuildSplitReport(TRptDocument &doc, const QList<TZielProtRow> &rows) const;
    QList<qint32> BuildMissingTimesReport(TRptDocument &doc, const QList<TZielProtRow> &rows) const;

private:
    QList<qint32> build(TRptDocument &doc, const QList<TZielProtRow> &rows, bool missingOnly) const;
    QString m_folder;
    TZielReportSettings m_s;
};
