/*
 * Turns the cards entered in batches into report rows. BuildCardBatchReport writes, for each
 * block, a header framed by empty rows and then one row per card from LogLine. LogLine fills line
 * layout 1 by report field id. A card that was not entered shows only its read time, card number,
 * translated text and start number; an entered card adds its owner's club, name, category and
 * numbers.
 */
#include "finish/CardBatchReport.h"

#include "core/MLTranslator.h"
#include "core/SIKarten.h"
#include "reports/RptDocument.h"
#include "reports/RptValues.h"

#include <QDateTime>

namespace {

// A value of zero or less gives an empty cell rather than a date; an invalid converted time does
// too.
QString rptDateTime(double value)
{
    const QDateTime t = value > 0 ? ValueToQDateTime(value) : QDateTime();
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString();
}

} // namespace

QString LogLine(const TCardBatchLine &line, TRptDocument &doc)
{
    QString row;
    // The row is started for layout 1, and each cell call writes one field of it by id.
    doc.NewLineRow(1, row);
    const auto cell = [&](int fieldId, const QString &text) { doc.SetLineCell(1, row, 0, fieldId, text); };
    cell(76, rptDateTime(line.readTime));
    // For an entered card, field 140 is written again further down with the card number stored for
    // the owner.
    cell(140, IntToRptStr(line.cardNumber, true));
    cell(0, MLTranslate(line.text));
    // A card that was not entered has no owner to show, so only the start number it carried is
    // added.
    if (!line.ok) {
        cell(5, IntToRptStr(line.startNumber, true));
        return row;
    }
    const TReadResult &o = line.owner;
    cell(2, o.ClubName);
    cell(46, o.ClubNat);
    cell(1, o.Name);
    cell(3, o.KatLang);
    cell(15, o.KatKurz);
    cell(48, IntToRptStr(o.Jgg, true));
    cell(5, IntToRptStr(o.StartNr, false));
    cell(140, IntToRptStr(o.SIKartenNr, false));
    cell(43, o.Text1);
    cell(44, o.Text2);
    cell(45, o.Text3);
    cell(40, IntToRptStr(o.Num1, true));
    cell(41, IntToRptStr(o.Num2, true));
    cell(42, IntToRptStr(o.Num3, true));
    return row;
}

void BuildCardBatchReport(const QList<TCardBatchBlock> &blocks, TRptDocument &doc)
{
    for (const TCardBatchBlock &block : blocks) {
        doc.AddEmptyRow();
        QString header;
        doc.NewHeaderRow(header);
        doc.SetHeaderCell(header, block.header, 0, 0);
        doc.AddHeaderRow(header);
        doc.AddEmptyRow();
        for (const TCardBatchLine &line : block.lines)
            doc.AddLineRow(1, LogLine(line, doc));
        // Only a station's block ends with an extra empty row; a log file's block does not.
        if (block.station)
            doc.AddEmptyRow();
    }
}
