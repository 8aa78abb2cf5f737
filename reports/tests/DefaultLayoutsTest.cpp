#include "core/AppCfg.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"
#include "reports/RptMetrics.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(DefaultLayouts, WrittenWhenMissingAndLoadable)
{
    TempHome home;
    const QString reportDir = home.file("Report");
    const QString layout = reportDir + "/Default/001110001.rpf";

    const QStringList written = InstallDefaultLayouts(reportDir);
    EXPECT_TRUE(written.contains(layout));
    ASSERT_TRUE(QFileInfo::exists(layout));
    EXPECT_TRUE(QFileInfo(layout).isWritable());

    // Every shipped layout reads without a bad column.
    for (const QString &file : QDir(reportDir + "/Default").entryList({"*.rpf"}, QDir::Files)) {
        TRptDocument doc;
        EXPECT_TRUE(doc.LoadLayout(reportDir + "/Default/" + file)) << file.toStdString();
    }
    // The window finds it as its standard layout.
    TRptDocument doc;
    EXPECT_TRUE(doc.LoadStandardLayout(reportDir + "/001110001.rpf"));
    EXPECT_EQ(doc.LineColumns(1).Count(), 2);

    // A file the user changed stays as it is.
    writeFileBytes(layout, "[General]\r\nTitle=Eigenes\r\n");
    EXPECT_TRUE(InstallDefaultLayouts(reportDir).isEmpty());
    EXPECT_EQ(readFileBytes(layout), "[General]\r\nTitle=Eigenes\r\n");
}

// Cards are numbered up to 16,777,215: every shipped column that shows a card
// number holds all eight digits, printed (0.1 mm, 254 units per inch, the
// default font's average character kept free) and on the screen's report grid.
TEST(DefaultLayouts, CardNumberColumnsHoldEightDigits)
{
    TempHome home;
    const QString reportDir = home.file("Report");
    InstallDefaultLayouts(reportDir);
    const QString digits = QStringLiteral("16777215");
    QStringList withCards;
    for (const QString &file : QDir(reportDir + "/Default").entryList({"*.rpf"}, QDir::Files)) {
        TRptDocument doc;
        ASSERT_TRUE(doc.LoadLayout(reportDir + "/Default/" + file));
        doc.PrepareLayout();
        const RptMetricsProvider &m = doc.Metrics();
        const int printMargin = m.measure(doc.DefaultFont, 254).averageCharWidth;
        for (int line = 1; line <= 5; ++line)
            for (const TRptLabel &col : doc.LineColumns(line).Objects) {
                if (!col.Visible || (col.Key != "Chip" && col.Key != "SIKarte"))
                    continue;
                SCOPED_TRACE(file.toStdString() + " line " + std::to_string(line));
                withCards << file;
                const RptFont font = col.Font.value_or(doc.DefaultFont);
                EXPECT_GE(col.Width - printMargin, m.textWidth(font, 254, digits)) << "printed";
                EXPECT_GE(col.WidthPx - doc.CellMargin(), m.textWidth(font, doc.PreviewUnitsPerInch(), digits))
                    << "on screen";
            }
    }
    // The start lists, the entry lists and the lost cards are among them.
    for (const char *file : {"004090001.rpf", "004090005.rpf", "002010001.rpf", "006300002.rpf"})
        EXPECT_TRUE(withCards.contains(file)) << file;
}

TEST(DefaultLayouts, DefaultFolderComesFromTheProgramSettings)
{
    TempHome home;
    FreeAppCfg();
    const QStringList written = InstallDefaultLayouts();
    FreeAppCfg();
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(written.first().startsWith(QDir(home.path()).filePath("Report/Default/")));
}
