/*
 * Tests the window and drawing helpers: plain position arithmetic on given rectangles and screen
 * sizes, then helpers that act on live widgets, the application's override cursor, painted images,
 * font metrics and a printer. The main-form test registers a window from its own stack with
 * SetMainForm and clears it again at its end.
 */
#include "controls/DrawUtil.h"
#include "controls/WindowUtil.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPalette>
#include <QPrinter>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(WindowUtil, KeepOnScreenPosition)
{
    struct Case { QRect window; QPoint expected; };
    const QSize screen(1024, 768);
    // Each case keeps at least 20 pixels of the 300 by 200 window on the 1024 by 768 screen: x =
    // -500 rises to 20 - 300 = -280, x = 1010 drops to 1024 - 20 = 1004, y = 760 to 768 - 20 = 748
    // and y = -300 to 20 - 200 = -180; positions within those bounds stay as they are.
    const Case cases[] = {
        {{-500, 100, 300, 200}, {-280, 100}},
        {{100, 100, 300, 200}, {100, 100}},
        {{1010, 100, 300, 200}, {1004, 100}},
        {{100, 760, 300, 200}, {100, 748}},
        {{100, -300, 300, 200}, {100, -180}},
        {{-281, -181, 300, 200}, {-280, -180}},
        {{-280, 0, 300, 200}, {-280, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeepOnScreenPosition(c.window, screen), c.expected)
            << c.window.x() << ',' << c.window.y();
}

TEST(WindowUtil, CenteredPosition)
{
    // The frame's left edge plus half the spare width: 100 + (800 - 200) / 2 = 400, and 50 + (600
    // - 100) / 2 = 300.
    EXPECT_EQ(CenteredPosition({100, 50, 800, 600}, {200, 100}), QPoint(400, 300));
    // Odd differences round towards zero, also when negative.
    EXPECT_EQ(CenteredPosition({10, 10, 101, 101}, {100, 100}), QPoint(10, 10));
    // Here the window is larger than the frame: 100 + (100 - 301) / 2 = 100 - 100 = 0, where
    // rounding down would give -1; likewise 300 - 100 = 200 below.
    EXPECT_EQ(CenteredPosition({100, 100, 100, 100}, {301, 301}), QPoint(0, 0));
    EXPECT_EQ(CenteredPosition({300, 300, 100, 100}, {301, 301}), QPoint(200, 200));
}

// Q_OBJECT gives the class its own meta-object, so its class name is TWorkForm and the lookups by
// that name can find it.
class TWorkForm : public QWidget
{
    Q_OBJECT
};

TEST(WindowUtil, CenterOnMainFormAndFindByClass)
{
    QMainWindow main;
    main.setGeometry(100, 100, 800, 600);
    SetMainForm(&main);
    QDialog dialog(&main);
    dialog.resize(200, 100);
    CenterOnMainForm(&dialog);
    const QRect mainFrame = main.frameGeometry();
    EXPECT_EQ(dialog.frameGeometry().topLeft(),
              CenteredPosition(mainFrame, dialog.frameGeometry().size()));

    EXPECT_EQ(FindFormOfClass("TWorkForm"), nullptr);
    EXPECT_FALSE(ActivateFormOfClass("TWorkForm"));
    auto form = std::make_unique<TWorkForm>();
    // Minimized on purpose: the activation below must also restore it.
    form->showMinimized();
    EXPECT_EQ(FindFormOfClass("TWorkForm"), form.get());
    EXPECT_EQ(FindFormOfClass<TWorkForm>(), form.get());
    EXPECT_TRUE(ActivateFormOfClass("TWorkForm"));
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
    form.reset();
    EXPECT_EQ(FindFormOfClass("TWorkForm"), nullptr);
    // main lives on this test's stack, so its registration must not outlast the test.
    SetMainForm(nullptr);
}

TEST(WindowUtil, HourglassDoesNotNest)
{
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    // The second call must not push a second override cursor: a single RestoreCursor below already
    // clears it, and a further call has nothing left to undo.
    SetHourglass();
    SetHourglass();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    RestoreCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    RestoreCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(DrawUtil, Draw3DFrame)
{
    QPalette palette;
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Dark, Qt::darkGray);
    for (const int raised : {1, 0}) {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            // The rectangle covers x 2 to 11 and y 2 to 9, so its right and bottom lines fall on x
            // = 11 and y = 9, inside it; x = 12 stays black and the inside is not filled.
            Draw3DFrame(painter, QRect(2, 2, 10, 8), raised, palette);
        }
        const QColor topLeft = raised ? Qt::white : Qt::darkGray;
        const QColor bottomRight = raised ? Qt::darkGray : Qt::white;
        EXPECT_EQ(image.pixelColor(5, 2), topLeft) << raised;   // top edge
        EXPECT_EQ(image.pixelColor(2, 5), topLeft) << raised;   // left edge
        EXPECT_EQ(image.pixelColor(11, 5), bottomRight) << raised; // right edge, inside the rectangle
        EXPECT_EQ(image.pixelColor(5, 9), bottomRight) << raised;  // bottom edge, inside the rectangle
        EXPECT_EQ(image.pixelColor(12, 5), QColor(Qt::black)) << raised;
        EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black)) << raised; // no fill
    }
}

TEST(DrawUtil, GetCharMetrics)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(32);
    const QFontMetrics fm(font);
    const TCharMetrics m = GetCharMetrics(fm);
    EXPECT_EQ(m.AvgWidth, fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52);
    EXPECT_EQ(m.Height, fm.height());
    EXPECT_EQ(m.Descent, fm.descent());
    EXPECT_EQ(m.ExternalLeading, fm.leading());
    // A sixteenth of the height, rounded, with a floor of 1; the 4-pixel font below checks that
    // floor.
    EXPECT_EQ(m.Height16, qMax(1, qRound(fm.height() / 16.0)));

    QFont tiny = font;
    tiny.setPixelSize(4);
    EXPECT_EQ(GetCharMetrics(QFontMetrics(tiny)).Height16, 1);
}

TEST(DrawUtil, SelectPrinterFallsBackAndSetsOrientation)
{
    QPrinter printer;
    SelectPrinter(printer, "no such printer here", 1);
    EXPECT_NE(printer.printerName(), "no such printer here");
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    SelectPrinter(printer, QString(), 0);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
}

} // namespace

#include "WindowUtilTest.moc"
