// The quick-result queue and label fields, and the card log report built
// from a card log file on disk through the shipped layout.
#include "finish/QuickResult.h"

#include "core/SIKartenTXT.h"
#include "core/TeilnZeitSatz.h"
#include "core/tests/PrintQt.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptDocument.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// AddUnique answers true when it takes a number and false for one already waiting; Items keeps the
// order of the first adds.
TEST(QuickResultQueue, EachParticipantWaitsOnceInTheOrderEntered)
{
    TSchnellwSortList queue;
    EXPECT_TRUE(queue.AddUnique(7));
    EXPECT_TRUE(queue.AddUnique(3));
    // The repeated 7 is refused and keeps its first place, so Items stays {7, 3} instead of moving
    // 7 to the end.
    EXPECT_FALSE(queue.AddUnique(7));
    EXPECT_EQ(queue.Items(), (QList<qint32>{7, 3}));
    queue.Clear();
    EXPECT_TRUE(queue.isEmpty());
}

// QuickResultModeAfterSettings falls back to None when a sheet holds zero labels;
// QuickResultSheetFull is expected true only in Automatic mode once the queue reaches the
// per-sheet count.
TEST(QuickResultQueue, ModeAndFullSheet)
{
    // Without a sheet nothing can wait for a label, whatever was chosen.
    EXPECT_EQ(QuickResultModeAfterSettings(QuickResultMode::Queue, 0), QuickResultMode::None);
    EXPECT_EQ(QuickResultModeAfterSettings(QuickResultMode::Automatic, 0), QuickResultMode::None);
    EXPECT_EQ(QuickResultModeAfterSettings(QuickResultMode::Automatic, 24), QuickResultMode::Automatic);
    struct Case
    {
        int mode, queued, perPage;
        bool full;
    };
    // Traced: Automatic with 23 of 24 is not full and 24 of 24 is; Queue mode is not full even at
    // 30 over 24, and a sheet of 0 labels is never full.
    for (const Case &c : {Case{QuickResultMode::Automatic, 23, 24, false}, Case{QuickResultMode::Automatic, 24, 24, true},
                          Case{QuickResultMode::Queue, 30, 24, false}, Case{QuickResultMode::Automatic, 5, 0, false}})
        EXPECT_EQ(QuickResultSheetFull(c.mode, c.queued, c.perPage), c.full) << c.mode << " " << c.queued;
}

TEST(QuickResultLabel, ControlsWithoutTimeAreMarked)
{
    TQuickResultData d;
    d.competition = "Stadtlauf";
    d.clubNr = 0;
    d.clubName = "Tannheim OLG";
    d.cardNr = 123456;
    d.courseLoaded = true;
    // Each control has a name and two times: K31 prints 3000 as 5:00 in fields 23 and 24, Ziel
    // prints 12900 as 21:30 and 9900 as 16:30. WKZeitNoPunch puts a '*' before the name and -----
    // in both time fields.
    d.controls = {{"K31", 3000, 3000}, {"K32", WKZeitNoPunch, WKZeitNone}, {"Ziel", 12900, 9900}};
    d.parts = {{"Teil 1", 12900}};
    // Each expected field is text, field number and row. The header fields are on row 0 and the
    // controls on rows 1 to 3. The part rows start again at row 1 with fields 137 and 38.
    const QList<TLabelText> expected = {
        {"Stadtlauf", 12, 0},  {"0", 6, 0},        {"Tannheim OLG", 2, 0}, {"123456", 140, 0},
        {"K31", 139, 1},       {"5:00", 23, 1},    {"5:00", 24, 1},        {"*K32", 139, 2},
        {"-----", 23, 2},      {"-----", 24, 2},   {"Ziel", 139, 3},       {"21:30", 23, 3},
        {"16:30", 24, 3},      {"Teil 1", 137, 1}, {"21:30", 38, 1}};
    const QList<TLabelText> fields = QuickResultLabelFields(d, SSMMSS);
    // Asserting the size first keeps the loop from indexing past the shorter list.
    ASSERT_EQ(fields.size(), expected.size());
    for (int i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i], expected[i]) << i << ": " << fields[i].text.toStdString() << " " << fields[i].field;

    // Without a course: competition and club only.
    d.courseLoaded = false;
    // Club number -1 prints an empty field 6 where 0 printed "0". With no course loaded, no
    // control or part rows are added.
    d.clubNr = -1;
    EXPECT_EQ(QuickResultLabelFields(d, SSMMSS),
              (QList<TLabelText>{{"Stadtlauf", 12, 0}, {"", 6, 0}, {"Tannheim OLG", 2, 0}}));
}

class LogReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reportDir = QDir(home.path()).filePath("Report");
        ASSERT_FALSE(InstallDefaultLayouts(reportDir).isEmpty());
        logFile = home.file("silog0001.sid");
    }
    // A card 6 log record with that many punches (codes 31.., a minute apart).
    void addRecord(QFile &file, qint32 card, int punches)
    {
        TTxtSITeilnSatz r(-1, SSMMSS, QDate(2026, 12, 13), 360000, false);
        r.CardType = 6;
        r.CardNumber = card;
        r.StartNumber = 0;
        r.FinishPunch = {0, 0, 30000};
        for (int i = 0; i < punches; ++i)
            r.Punches.Add(quint16(31 + i), 600 * (i + 1));
        WriteSILogRecord(r, file);
    }
    // One character per row kind: K keep-together, H group header, E empty, and a line row as its
    // kind minus 100, so kind 102 gives '2'.
    QString shape() const
    {
        QString s;
        for (quint8 k : doc.Rows.Kinds)
            s += k == rkKeepTogether ? 'K' : k == rkGroupHeader ? 'H' : k == rkEmpty ? 'E' : QChar('0' + k - 100);
        return s;
    }
    QString cell(int row, int occurrence) const
    {
        // Finds the occurrence-th line-2 column bound to field 23. QList::value gives an empty
        // string when the row has fewer tab-separated cells or the column is negative.
        const int column = doc.LineColumns(2).FindColumn(occurrence, 23);
        return doc.Rows.Strings[row].split('\t').value(column);
    }

    TempHome home;
    QString reportDir, logFile;
    TRptDocument doc;
};

TEST_F(LogReport, PunchesInPairsOfRowsAtMostFive)
{
    {
        // The inner block ends the QFile's life, which closes it before BuildLogReport reads the
        // log.
        QFile file(logFile);
        ASSERT_TRUE(OpenSILog(logFile, file));
        addRecord(file, 500001, 64);
        addRecord(file, 500002, 0);
    }
    ASSERT_TRUE(doc.LoadLayout(reportDir + "/Default/006110007.rpf"));
    ASSERT_EQ(doc.CountVisibleColumns(2, 23), 10);
    EXPECT_EQ(BuildLogReport(logFile, TQuickResultSettings{}, doc), 2);
    // Header; 64 punches: five pairs (50 punches); none: one empty pair.
    EXPECT_EQ(shape(), "EHE" "K1" "2222222222" "E" "K1" "22" "E");
    // The keep-together row holds the uncapped count, (63 div 10) * 2 + 3 = 15, although only five
    // pairs print.
    EXPECT_EQ(doc.Rows.Strings[3], "15");   // ((64 - 1) div 10) * 2 + 3
    EXPECT_EQ(cell(5, 1), "31");
    EXPECT_EQ(cell(6, 1), "10:01:00"); // the punch as a time of day
    EXPECT_EQ(cell(5, 10), "40");
    // Row 13 is the code row of the fifth pair; its tenth column is punch 50, code 31 + 49 = 80.
    EXPECT_EQ(cell(13, 10), "80");           // the 50th punch, last of the fifth pair
    EXPECT_EQ(cell(17, 1), "");
    // With no punches, (0 - 1) div 10 truncates to 0, so the count is 0 * 2 + 3 = 3.
    EXPECT_EQ(doc.Rows.Strings[16], "3");
}

TEST_F(LogReport, LayoutWithoutPunchColumnsListsTheCardsOnly)
{
    {
        QFile file(logFile);
        ASSERT_TRUE(OpenSILog(logFile, file));
        addRecord(file, 500001, 12);
    }
    ASSERT_TRUE(doc.LoadLayout(reportDir + "/Default/006110000.rpf"));
    // Without punch columns no pair rows are made, so each card is only its K and line-1 row.
    ASSERT_EQ(doc.CountVisibleColumns(2, 23), 0);
    EXPECT_EQ(BuildLogReport(logFile, TQuickResultSettings{}, doc), 1);
    EXPECT_EQ(shape(), "EHE" "K1" "E");

    // An empty log: only the header rows.
    TRptDocument empty;
    ASSERT_TRUE(empty.LoadLayout(reportDir + "/Default/006110007.rpf"));
    // Truncating the file to zero bytes leaves a log without records, so only the E, H, E header
    // rows remain.
    QFile::resize(logFile, 0);
    EXPECT_EQ(BuildLogReport(logFile, TQuickResultSettings{}, empty), 0);
    EXPECT_EQ(empty.Rows.Count(), 3);
}

} // namespace
