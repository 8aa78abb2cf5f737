// Report layout files (.rpf) as users copy them between installations and
// edit them by hand: loaded into a report, saved and loaded again, and a few
// rows written as a text list. Loading never crashes, a saved layout loads
// into the same layout (the second save writes the same bytes), and the text
// list stays within a bound of its rows.
#include "fuzz/FuzzSupport.h"

#include "reports/RptDocument.h"
#include "reports/RptFileOut.h"
#include "reports/tests/FixedMetrics.h"
#include "platform/Win1252.h"

#include <QFile>

namespace {

constexpr qint64 kBytesPerRow = 64 * 1024;

void addRows(TRptDocument &doc)
{
    QString header;
    doc.NewHeaderRow(header);
    for (const TRptLabel &column : doc.HeaderColumns.Objects)
        doc.SetHeaderCell(header, QStringLiteral("Kopf ÄÖÜ"), 0, column.FieldId);
    doc.AddHeaderRow(header);
    for (int line : doc.UsedLines()) {
        for (int i = 0; i < 2; ++i) {
            QString row;
            doc.NewLineRow(line, row);
            for (const TRptLabel &column : doc.LineColumns(line).Objects)
                doc.SetLineCell(line, row, 0, column.FieldId, QStringLiteral("Zelle %1 ß").arg(i));
            doc.AddLineRow(line, row);
        }
    }
    doc.AddTextRow(QStringLiteral("Text"), false);
    doc.AddEmptyRow();
    doc.AddPageBreak();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = fuzz::TempFile(QStringLiteral("input.rpf"));
    const QString first = fuzz::TempFile(QStringLiteral("first.rpf"));
    const QString second = fuzz::TempFile(QStringLiteral("second.rpf"));
    const QString text = fuzz::TempFile(QStringLiteral("list.txt"));
    for (const QString &name : {first, second, text})
        QFile::remove(name);
    fuzz::WriteFile(input, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    // Character widths that depend only on the font size: a layout may name
    // any font, and asking the system's font matching for each made-up name
    // would measure the font service instead of the layout reader.
    static const FixedMetrics metrics;
    TRptDocument doc;
    doc.SetMetrics(&metrics);
    if (!doc.LoadLayout(input))
        return 0;
    doc.SaveLayout(first);
    {
        TRptDocument again;
        FUZZ_CHECK(again.LoadLayout(first), first);
        again.SaveLayout(second);
    }
    const QByteArray a = fuzz::ReadFile(first), b = fuzz::ReadFile(second);
    FUZZ_CHECK(a == b, "first save\n" + Win1252::decode(a) + "\nsecond save\n" + Win1252::decode(b));

    doc.PrepareLayout();
    addRows(doc);
    FUZZ_CHECK(doc.RowCount() >= 0, QString::number(doc.RowCount()));
    for (int row = 0; row < doc.RowCount() + 3; ++row)
        (void)doc.RowHeight(row);
    TRptTXTFileout out(QStringLiteral("Liste"), text, QStringLiteral("Fuzz"), doc);
    try {
        out.Execute();
    } catch (const std::exception &) {
        return 0; // a file that cannot be written is reported to the user
    }
    const qint64 written = fuzz::FileSize(text);
    const qint64 rows = 16 + 2 * 5 + 3;
    FUZZ_CHECK(written <= rows * kBytesPerRow, QStringLiteral("%1 bytes").arg(written));
    return 0;
}
