/*
 * Builds a small report document for the file-output tests, measured with FixedMetrics so column
 * widths come out as whole characters. The constructor hands over the metrics, adds one header
 * column and four line-1 columns with the third hidden, then calls UseLine and PrepareLayout, so
 * rows added later through addGroup and addRunner meet a layout that is already measured.
 */
#pragma once

#include "reports/RptDocument.h"
#include "reports/tests/FixedMetrics.h"

// A result list of a few groups on metrics that give whole character counts:
// at 96 dpi the default font is 7 pixels a character, so Width 93 is 5
// characters, 185 is 10 and 370 is 20.
struct ReportFixture
{
    FixedMetrics metrics;
    TRptDocument doc;

    // Key is the field id as text; alignment 2 is the one the tests use for the right-aligned
    // number and time columns.
    static TRptLabel col(int fieldId, int left, int width, int alignment = 0, bool visible = true)
    {
        TRptLabel l;
        l.Key = QString::number(fieldId);
        l.FieldId = fieldId;
        l.Left = left;
        l.Width = width;
        l.Alignment = quint8(alignment);
        l.Visible = visible;
        return l;
    }

    ReportFixture()
    {
        // The metrics are set before any column is added, so PrepareLayout measures with them.
        doc.SetMetrics(&metrics);
        doc.HeaderColumns.Add("Kategorie", col(10, 0, 370));
        TRptLabelListe &line = doc.LineColumns(1);
        line.Add("Nr", col(1, 0, 93, 2));
        line.Add("Name", col(2, 100, 370));
        line.Add("Verein", col(3, 480, 370, 0, false));
        line.Add("Zeit", col(4, 500, 185, 2));
        doc.UseLine(1);
        doc.PrepareLayout();
    }

    // Writes one header row with the title in the field-10 column, then the runners, numbered from
    // firstNumber upward and all timed 12:34.
    void addGroup(const QString &title, int runners, int firstNumber = 1)
    {
        QString h;
        doc.NewHeaderRow(h);
        doc.SetHeaderCell(h, title, 0, 10);
        doc.AddHeaderRow(h);
        for (int i = 0; i < runners; ++i)
            addRunner(firstNumber + i, QStringLiteral("Laeufer %1").arg(firstNumber + i), "12:34");
    }

    void addRunner(int nr, const QString &name, const QString &time)
    {
        QString r;
        doc.NewLineRow(1, r);
        doc.SetLineCell(1, r, 0, 1, QString::number(nr));
        doc.SetLineCell(1, r, 0, 2, name);
        doc.SetLineCell(1, r, 0, 3, "Verein");
        doc.SetLineCell(1, r, 0, 4, time);
        doc.AddLineRow(1, r);
    }
};
