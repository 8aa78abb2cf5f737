/*
 * Lays out the lines of the station dialog's card list in columns, and builds those lines from a
 * station's cards. Each readable card is made into a card record, which gives its start and card
 * number. A line's number is the count of lines made so far, so a faulty card, or one that throws,
 * leaves no gap in the numbering.
 */
#include "finish/StationCardLines.h"

#include "core/SIKarten.h"
#include "devices/SIDecode.h"
#include "reports/RptValues.h"

#include <QChar>

#include <exception>

std::array<TStationLineColumn, 4> StationLineColumns(int itemWidth, const QString &line)
{
    // Integer division: a width of 290 gives u = 10 and columns 10–60, 70–150, 160–180 and
    // 190–280.
    const int u = itemWidth / 29;
    std::array<TStationLineColumn, 4> columns{{{u, 6 * u, {}}, {7 * u, 15 * u, {}}, {16 * u, 18 * u, {}},
                                               {19 * u, 28 * u, {}}}};
    QString rest = line;
    for (int i = 0; i < 3; ++i) {
        const qsizetype tab = rest.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            break;
        columns[size_t(i)].text = rest.left(tab);
        rest = rest.mid(tab + 1);
    }
    // With fewer than three tabs, the remainder (possibly the whole line) lands in the fourth
    // column, and the unfilled columns keep empty text.
    columns[3].text = rest.trimmed();
    return columns;
}

TStationCardLines StationCardLines(const QList<TControlCard> &cards, const TStationCardSettings &settings)
{
    TStationCardLines out;
    for (const TControlCard &card : cards) {
        if (!CardReadOK(card)) {
            ++out.faulty;
            continue;
        }
        try {
            TSITeilnSatz record(-1, settings.timeFormat, settings.zeroDate, settings.zeroTime, settings.clockTime,
                                settings.card);
            // A throw while building or assigning the record skips to the catch before any line is
            // added, so lines and trace stay paired card for card.
            record.AssignCard(card);
            const QString n = QString::number(out.lines.size() + 1);
            out.lines << n + QLatin1Char('\t') + IntToRptStr(record.StartNumber, false) + QLatin1Char('\t')
                             + IntToRptStr(record.CardNumber, false);
            out.trace << record.TraceLines();
        } catch (const std::exception &) {
            // The card stays in the station's list; its owner reports it.
        }
    }
    return out;
}
