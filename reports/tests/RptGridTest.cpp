#include "reports/RptGrids.h"
#include "reports/tests/FixedMetrics.h"

#include <QImage>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

TEST(RptGrid, PreviewDrawsCaptionsRuleAndRows)
{
    FixedMetrics metrics;
    QWidget owner;
    TReportGrid grid(&owner);
    EXPECT_TRUE(grid.isHidden());
    EXPECT_EQ(grid.OwnerClassName, "QWidget");
    grid.SetMetrics(&metrics);
    TRptLabel col;
    col.FieldId = 1;
    col.Left = 0;
    col.Width = 500;
    grid.LineColumns(1).Add("Name", col);
    grid.UseLine(1);
    grid.PrepareLayout();
    grid.ClearRows();
    for (int i = 0; i < 100; ++i)
        grid.AddLineRow(1, QString(QChar(1)) + "Zeile " + QString::number(i) + '\t');
    grid.PrepareLayout();
    grid.ShowRows();
    grid.resize(400, 300);
    grid.show();

    const QImage image = grid.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 255, 192)); // caption row
    const int ruleY = grid.RowHeight(0);
    EXPECT_EQ(image.pixelColor(1, ruleY), QColor(Qt::black));
    EXPECT_GT(grid.verticalScrollBar()->maximum(), 0);

    // Appending with refresh scrolls the last row into view.
    grid.AppendLine1Row("Ende\t", true);
    EXPECT_EQ(grid.verticalScrollBar()->value(), grid.verticalScrollBar()->maximum());
}
