// Printing from a card handler, as an entry desk or a finish prints a receipt
// or a sheet of labels for the card just read: while it prints, the next
// cards wait in the queue, and their handler runs after the print, never
// inside it (the widget test main notices nested delivery).
#include "core/SIControlCard.h"
#include "core/tests/PrintQt.h"
#include "deviceviews/DeviceStation.h"
#include "devices/SIV3ReadDriv.h"
#include "reports/DWLabels.h"
#include "reports/Printers.h"
#include "reports/RptDocument.h"
#include "reports/RptPrintOut.h"
#include "testing/LoopNesting.h"
#include "testing/TestSupport.h"

#include <QHBoxLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {
constexpr int kPatience = 15000;

// The text pdftotext reads from a PDF.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start("pdftotext", {"-layout", file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A receipt of one line: the card and its holder.
void printReceipt(const QString &text)
{
    TRptDocument doc;
    TRptLabel column;
    column.FieldId = 1;
    column.Width = 1200;
    doc.LineColumns(1).Add("Karte", column);
    doc.UseLine(1);
    doc.PrepareLayout();
    QString row;
    doc.NewLineRow(1, row);
    doc.SetLineCell(1, row, 0, 1, text);
    doc.AddLineRow(1, row);
    TRptPrintOut out(QStringLiteral("Quittung"), QStringLiteral("Lauf"), doc);
    out.Print();
}

// One label with the same text.
void printLabel(const QString &text)
{
    TLabelLayout layout;
    layout.Rows = 8;
    layout.Cols = 3;
    auto field = std::make_unique<TLabelFeld>();
    field->FieldNr = 1;
    field->X = 5;
    field->Y = 10;
    field->Width = 60;
    layout.Fields.push_back(std::move(field));
    TLabelPrintOut out(QStringLiteral("Etiketten"), layout);
    out.NewLabel();
    out.SetField(text, 1);
    out.Print();
}

TEST(CardHandlerPrint, TheNextCardWaitsUntilThePrintHasEnded)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> print;
    };
    const std::vector<Case> cases = {{"receipt", printReceipt}, {"label", printLabel}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        ScriptedMessages messages;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        SetReportPrinter(&printer);

        QWidget window;
        auto *top = new QWidget(&window);
        new QHBoxLayout(top);
        TSIStation station(&window, top);
        station.Attach();
        TSIV3LeseTreiber *driver = station.Treiber;

        // The handler of the window: each card read prints its own file.
        QStringList steps;
        QObject::connect(&station, &TSIStation::cardsRead, [&] {
            for (const TControlCard &card : station.TakeCards()) {
                const QString number = QString::number(card.CardNumber);
                steps << "begin " + number;
                printer.setOutputFileName(home.file(number + ".pdf"));
                c.print("Karte " + number);
                steps << "end " + number;
            }
        });

        // Four cards, each posted as the driver posts a card it has read: the
        // first one's handler prints while the other three are queued.
        LoopNesting::Reset();
        for (int number = 1201; number <= 1204; ++number) {
            QMetaObject::invokeMethod(
                driver,
                [driver, number] {
                    auto card = std::make_unique<TControlCard>();
                    card->CardNumber = number;
                    driver->CardList.Add(std::move(card));
                    emit driver->WM_SIDATA();
                },
                Qt::QueuedConnection);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return steps.size() == 8; }, kPatience));
        SetReportPrinter(nullptr);

        EXPECT_EQ(steps, (QStringList{"begin 1201", "end 1201", "begin 1202", "end 1202", "begin 1203", "end 1203",
                                      "begin 1204", "end 1204"}));
        EXPECT_EQ(LoopNesting::DeepestDelivery(), 1);
        EXPECT_EQ(LoopNesting::NestedDeliveries(), 0);
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
        for (int number = 1201; number <= 1204; ++number)
            EXPECT_TRUE(pdfText(home.file(QString::number(number) + ".pdf")).contains("Karte " + QString::number(number)))
                << number;
    }
}
} // namespace
