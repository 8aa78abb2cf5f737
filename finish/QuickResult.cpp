/*
 * Builds the quick-result label of one participant and a printable report of a SportIdent log
 * file. PrintQuickResult finds the participant, prints the participant, category and course
 * blocks, then loads the punch record on the category's course and collects control names, times,
 * legs and part times into a TQuickResultData. QuickResultLabelFields turns that data into label
 * field texts. BuildLogReport reads the log file record by record and lays out one header row per
 * card, followed by pairs of code and time rows. TSchnellwSortList keeps participant ids without
 * duplicates, and the two mode helpers decide whether quick results print at all and when an
 * automatic sheet is full.
 */
#include "finish/QuickResult.h"

#include "finish/CardEntry.h"

#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/PXWKZeiten.h"
#include "core/SIKartenTXT.h"
#include "core/TableHelpers.h"
#include "core/TeilnZeitSatz.h"
#include "platform/Table.h"
#include "reports/DWLabels.h"
#include "reports/RptDocument.h"
#include "reports/TeilnExport.h"

#include <QDateTime>
#include <QFile>

// A duplicate id returns false and leaves the list unchanged, so the ids stay in the order they
// were first added.
bool TSchnellwSortList::AddUnique(qint32 idNr)
{
    if (m_ids.contains(idNr))
        return false;
    m_ids.append(idNr);
    return true;
}

// Zero or negative labels per page force None, whatever was chosen; for example, Automatic with 0
// labels gives None.
int QuickResultModeAfterSettings(int chosen, int labelsPerPage)
{
    return labelsPerPage <= 0 ? QuickResultMode::None : chosen;
}

// The sheet is full only in automatic mode, once the queue reaches the page's label count: with 8
// labels, 8 queued gives true and 7 gives false.
bool QuickResultSheetFull(int mode, int queued, int labelsPerPage)
{
    return mode == QuickResultMode::Automatic && labelsPerPage > 0 && queued >= labelsPerPage;
}

namespace {

const QString NoTime = QStringLiteral("-----");

// Zero, negative and WKZeitNone-or-later times all print as dashes.
QString labelTime(TWKZeit t, int format)
{
    return t <= 0 || t >= WKZeitNone ? NoTime : WKZeitToStr(t, format);
}

// Negative numbers give empty text, and zero prints only when zeroShown is set: a card number 0
// stays blank, while a club number 0 prints as "0".
QString rptInt(qint32 n, bool zeroShown) { return n < 0 || (n == 0 && !zeroShown) ? QString() : QString::number(n); }

QString stageField(const char *base, int stage) { return QLatin1String(base) + QString::number(stage); }

} // namespace

QList<TLabelText> QuickResultLabelFields(const TQuickResultData &d, int timeFormat)
{
    // Competition, club number and club name are always filled; the card and control fields only
    // when the course was loaded.
    QList<TLabelText> fields = {{d.competition, 12, 0}, {rptInt(d.clubNr, true), 6, 0}, {d.clubName, 2, 0}};
    if (!d.courseLoaded)
        return fields;
    fields.append({rptInt(d.cardNr, false), 140, 0});
    for (int i = 0; i < d.controls.size(); ++i) {
        const TQuickResultControl &c = d.controls[i];
        // A control without a time gets "*" before its name; the occurrence i + 1 numbers the
        // controls from 1.
        const QString name = c.time >= WKZeitNone ? QStringLiteral("*") + c.name : c.name;
        fields.append({name, 139, i + 1});
        fields.append({labelTime(c.time, timeFormat), 23, i + 1});
        fields.append({labelTime(c.leg, timeFormat), 24, i + 1});
    }
    for (int i = 0; i < d.parts.size(); ++i) {
        fields.append({d.parts[i].name, 137, i + 1});
        // Part times go through WKZeitToStr directly, so unlike control times they are not
        // replaced by dashes.
        fields.append({WKZeitToStr(d.parts[i].time, timeFormat), 38, i + 1});
    }
    return fields;
}

void PrintQuickResult(TLabelPrintOut &out, qint32 idNr, const TQuickResultSettings &s, Table &teiln, Table &kat,
                      Table &bahnen, Table &bahnTeil, Table &bahnPosten, Table &teilnZeit, Table &club)
{
    // Nothing at all is printed when the participant is not found.
    if (!teiln.locate(QStringLiteral("IdNr"), idNr))
        return;
    PrintTeiln(s.stage, s.clockTime, bahnen, kat, s.nameLayout, teiln, out, s.timeFormat);
    int courseNr = -1;
    if (kat.locate(QStringLiteral("KatNr"), FieldAsInt(teiln.fieldByName(QStringLiteral("KatNr"))))) {
        PrintKat(out, kat, true);
        courseNr = FieldAsInt(kat.fieldByName(stageField("BahnNr", s.stage)));
        if (courseNr > 0 && bahnen.locate(QStringLiteral("BahnNr"), courseNr))
            PrintCourse(out, bahnen, bahnTeil);
    }
    TQuickResultData d;
    d.competition = s.competition;
    d.clubNr = FieldAsInt(teiln.fieldByName(QStringLiteral("ClubNr")));
    d.clubName = ClubNameByNr(d.clubNr, club);
    d.cardNr = FieldAsInt(teiln.fieldByName(stageField("SIKartenNr", s.stage)));

    // GetStartTime takes mass by reference; its value afterwards is not used here.
    bool mass = true;
    const TWKZeit start = GetStartTime(teiln, bahnen, mass, s.stage, kat);
    TTeilnZeitSatz times(idNr);
    d.courseLoaded = times.Load(idNr, teilnZeit, bahnPosten, bahnTeil, bahnen, courseNr);
    if (d.courseLoaded) {
        times.SetStartFinish(start, WKZeitNone);
        times.MakeRelative();
        // Load has narrowed both course tables to the course, in course order.
        QStringList names;
        for (bahnPosten.first(); !bahnPosten.eof(); bahnPosten.next())
            names << bahnPosten.fieldByName(QStringLiteral("Bez")).asString();
        // Names are matched to controls by position; a control beyond the read names gets an empty
        // name through value().
        for (size_t i = 0; i < times.Controls.size(); ++i)
            d.controls.append({names.value(int(i)), times.Controls[i].Zeit, times.Controls[i].LegZeit});
        int part = 0;
        // ++part makes the first part read PartTime[1]; at most MaxParts parts are taken.
        for (bahnTeil.first(); !bahnTeil.eof() && part < TTeilnZeitSatz::MaxParts; bahnTeil.next())
            d.parts.append({bahnTeil.fieldByName(QStringLiteral("Bez")).asString(), times.PartTime[size_t(++part)]});
    }
    for (const TLabelText &f : QuickResultLabelFields(d, s.timeFormat))
        out.SetField(f.text, f.field, f.occurrence);
}

int BuildLogReport(const QString &logFile, const TQuickResultSettings &s, TRptDocument &doc)
{
    // No column for the punches: only the records' rows, never a split by nothing.
    const int perRow = doc.CountVisibleColumns(2, 23);
    const TReadResultFormat format{s.timeFormat, s.clockTime, s.zeroTime, {}};

    doc.AddEmptyRow();
    QString header;
    doc.NewHeaderRow(header);
    doc.SetHeaderCell(header, MLTranslate(QStringLiteral("Datei")) + QStringLiteral(": ") + logFile, 0, 0);
    doc.AddHeaderRow(header);
    doc.AddEmptyRow();

    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // A trailing partial record is ignored by the integer division.
    const int records = int(file.size() / SILogRecordSize);
    TTxtSITeilnSatz record(-1, s.timeFormat, s.zeroDate, s.zeroTime, s.clockTime, s.card);
    for (int n = 0; n < records; ++n) {
        record.RecNr = n;
        ReadSILogRecord(record, file);
        record.SetStartFinish(WKZeitNone, WKZeitNone);
        const int punches = record.Punches.Count();
        // Keeps a card's rows on one page: with 10 per row and 25 punches, (24 / 10) * 2 + 3 = 7
        // rows, the header plus three pairs. With no punches, -1 / 10 truncates to 0, giving 3.
        doc.AddKeepTogether(perRow > 0 ? ((punches - 1) / perRow) * 2 + 3 : 2);

        QString row;
        doc.NewLineRow(1, row);
        // A read time of zero or less leaves the date cell empty.
        const QDateTime read = record.ReadTime > 0 ? ValueToQDateTime(record.ReadTime) : QDateTime();
        doc.SetLineCell(1, row, 0, 76, read.isValid() ? read.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString());
        doc.SetLineCell(1, row, 0, 140, rptInt(record.CardNumber, true));
        doc.SetLineCell(1, row, 0, 5, rptInt(record.StartNumber, true));
        doc.SetLineCell(1, row, 0, 77, FinishTimeText(record.CheckPunch.Time, format));
        doc.SetLineCell(1, row, 0, 117, FinishTimeText(record.ClearPunch.Time, format));
        doc.SetLineCell(1, row, 0, 79, FinishTimeText(record.FinishPunch.Time, format));
        doc.SetLineCell(1, row, 0, 78, FinishTimeText(record.StartPunch.Time, format));
        doc.AddLineRow(1, row);

        if (perRow > 0) {
            int first = 1;
            // The first pair is always written, even with no punches, and at most five pairs are
            // written, so punches beyond 5 * perRow are not shown.
            for (int pair = 0; pair < 5 && (pair == 0 || first <= punches); ++pair) {
                QString codes, times;
                doc.NewLineRow(2, codes);
                doc.NewLineRow(2, times);
                int cell = 0;
                for (; cell < perRow && first + cell <= punches; ++cell) {
                    doc.SetLineCell(2, codes, cell + 1, 23, record.PunchCodeText(first + cell - 1));
                    doc.SetLineCell(2, times, cell + 1, 23, record.PunchZeitText(first + cell - 1));
                }
                first += cell;
                doc.AddLineRow(2, codes);
                doc.AddLineRow(2, times);
            }
        }
        doc.AddEmptyRow();
    }
    return records;
}
