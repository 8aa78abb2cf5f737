// The driver's view: the trace window behind the switch file, the port lamp,
// the card-presence text and the error boxes.
#include "core/MLTranslator.h"
#include "core/SIKarten.h"
#include "deviceviews/PortLED.h"
#include "deviceviews/SIDriverView.h"
#include "devices/SIV3ReadDriv.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {
TEST(SITrace, StaysClosedWithoutTheSwitchFile)
{
    TempHome home;
    TSIV3LeseTreiber driver;
    TSIDriverView view(&driver, nullptr);
    EXPECT_FALSE(driver.TraceEnabled);
    EXPECT_FALSE(driver.DebugKeyOK);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(driver.DeviceName, "SI-Station");
    // Each driver keeps its own name: a second one renames nobody.
    TAESTreiber base;
    EXPECT_EQ(base.DeviceName, "BSM");
    EXPECT_EQ(driver.DeviceName, "SI-Station");
}

TEST(SITrace, WrongKeyIsReported)
{
    TempHome home;
    writeFileBytes(home.file("SIDEB.CFG"), "NOT THE KEY\r\n");
    ScriptedMessages boxes;
    TSIV3LeseTreiber driver;
    TSIDriverView view(&driver, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(driver.TraceEnabled);
    EXPECT_FALSE(view.isVisible());
    ASSERT_EQ(boxes.texts().size(), 1);
    // The line-break mark is the translator's to expand.
    EXPECT_EQ(ExpandLineBreaks(boxes.texts().at(0)).toStdString(), "Der Debug-Schlüssel ist falsch.\r\nMelden Sie sich bitte beim Autor!");
}

// An error the window does not handle itself becomes a box, after the
// driver's own call has returned; a suppressed one does not.
TEST(SITrace, ErrorsTheOwnerDoesNotHandleBecomeBoxes)
{
    TempHome home;
    ScriptedMessages boxes;
    TSIV3LeseTreiber driver;
    TSIDriverView view(&driver, nullptr);
    driver.ReportError(1);
    EXPECT_TRUE(boxes.texts().isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts().at(0), "SI-Station : Lesefehler");
    EXPECT_EQ(boxes.captions().at(0), "Fehler");
    driver.SuppressErrors = true;
    driver.ReportError(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.texts().size(), 1);
}

TEST(SITrace, KeyOpensTheTraceAndDump)
{
    TempHome home;
    writeFileBytes(home.file("SIDEB.CFG"), (TAESTreiber::DebugKey() + "\r\nsecond line\r\n").toLatin1());
    TSIV3LeseTreiber driver;
    TSIDriverView view(&driver, nullptr);
    EXPECT_TRUE(driver.TraceEnabled);
    EXPECT_TRUE(driver.DebugKeyOK);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(TAESTreiber::DebugKey().size(), 38);

    // The empty card dump: eight block lines and an empty one.
    const QStringList dump = view.fld_Dump->toPlainText().split('\n');
    ASSERT_GE(dump.size(), 9);
    EXPECT_EQ(dump.at(0), "Block 0   00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_TRUE(dump.at(7).startsWith("Block 7  "));
    EXPECT_EQ(dump.at(8), "");

    view.fld_Trace->clear();
    QByteArray block;
    for (int i = 0; i < 90; ++i)
        block.append(char(i));
    driver.TraceData(true, block);
    driver.TraceData(false, "\x02\x02q\x03");
    const QStringList trace = view.fld_Trace->toPlainText().split('\n');
    ASSERT_EQ(trace.size(), 3);
    EXPECT_TRUE(trace.at(0).startsWith("L 00 01 02 03"));
    EXPECT_EQ(trace.at(0).split(' ').size(), 85);   // "L" and 84 bytes
    EXPECT_EQ(trace.at(1), "54 55 56 57 58 59");
    EXPECT_EQ(trace.at(2), "S 02 02 71 03");

    driver.OwnerHandlesErrors = true;
    driver.ReportError(4);
    EXPECT_TRUE(view.fld_Trace->toPlainText().endsWith("*** Fehler: SI-Station nicht bereit"));

    // The trace keeps its last lines.
    for (int i = 0; i < 520; ++i)
        driver.TraceData(true, "\x06");
    EXPECT_LE(view.fld_Trace->blockCount(), 501);

    // A card's punches go to the trace as the record cuts them.
    TSITeilnSatz card(-1, SSMMSS, QDate(2026, 12, 13), 0, false);
    card.Punches.Add(31, 36000);
    for (const QString &line : card.TraceLines())
        driver.TraceText(line);
    EXPECT_TRUE(view.fld_Trace->toPlainText().endsWith(" 31 1:00:00"));

    view.close();
    EXPECT_FALSE(driver.TraceEnabled);
}

TEST(SITrace, CardPresenceLabelAndLamp)
{
    TempHome home;
    TSIV3LeseTreiber driver;
    TSIDriverView view(&driver, nullptr);
    QLabel label;
    view.StatusLabel = &label;
    driver.CardType = 6;
    driver.CardNumber = 99;
    driver.SetCardPresent(false);
    EXPECT_EQ(label.text(), "kein Transponder im Feld");
    EXPECT_EQ(driver.CardNumber, -1);
    EXPECT_EQ(driver.CardType, 0);

    QWidget panel;
    view.AttachLED(&panel);
    EXPECT_EQ(view.COMPortLED->parentWidget(), &panel);
    EXPECT_EQ(view.COMPortLED->toolTip(), "Status der SI-Station");
    struct Lamp
    {
        int state;
        QColor color;
    };
    for (const Lamp &l : std::vector<Lamp>{{0, QColor(0, 255, 0)}, {1, QColor(255, 0, 0)}, {2, QColor(255, 0, 255)},
                                           {3, QColor(0xF0, 0xCA, 0xA6)}, {7, QColor(0, 0, 0)}}) {
        driver.SetLED(l.state);
        EXPECT_EQ(view.COMPortLED->Color(), l.color) << l.state;
        EXPECT_EQ(driver.LEDState, l.state);
    }
}
} // namespace

namespace {
// The hidden driver window stands left of its owner, as tall as the owner.
TEST(SITrace, WindowSitsBesideItsOwner)
{
    TempHome home;
    QWidget owner;
    owner.setWindowTitle("SI-Karten lesen");
    owner.setGeometry(900, 120, 500, 400);
    TSIV3LeseTreiber driver;
    TSIDriverView view(&driver, &owner);
    EXPECT_EQ(view.windowTitle(), "SIReadV3 Trace - SI-Karten lesen");
    EXPECT_EQ(view.geometry().right() + 1, 900);
    EXPECT_EQ(view.geometry().top(), 120);
    EXPECT_EQ(view.geometry().height(), 400);
    EXPECT_FALSE(view.isVisible());

    QWidget narrow;
    narrow.setGeometry(10, 20, 300, 200);
    TSIDriverView left(&driver, &narrow);
    EXPECT_EQ(left.geometry().left(), 0);
}
} // namespace
