#include "core/AppCfg.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"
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

TEST(DefaultLayouts, DefaultFolderComesFromTheProgramSettings)
{
    TempHome home;
    FreeAppCfg();
    const QStringList written = InstallDefaultLayouts();
    FreeAppCfg();
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(written.first().startsWith(QDir(home.path()).filePath("Report/Default/")));
}
