/*
 * The timing driver's view and its lamp. The view shows only the trace group, wires the lamp,
 * trace and queued error box to the driver, and opens the trace window only when timedeb.cfg holds
 * the debug key.
 */
#include "deviceviews/TimeDrivView.h"

#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "devices/AESDriv.h"
#include "devices/TimeDriv.h"
#include "platform/AppDir.h"
#include "platform/Win1252.h"

#include <QFile>
#include <QGroupBox>
#include <QPainter>
#include <QPlainTextEdit>

QColor TTimePortLED::ColorOf(int state)
{
    return state == 3 ? QColor(0xFF, 0xFB, 0xF0) : TPortLED::ColorOf(state);
}

// ColorOf is static, not virtual, so SetState stores the base class's colour for state 3. This
// paint override is what draws this lamp's own shade.
void TTimePortLED::paintEvent(QPaintEvent *event)
{
    if (State() != 3) {
        TPortLED::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(ColorOf(3));
    const int side = qMin(width(), height()) - 2;
    painter.drawEllipse(QRect((width() - side) / 2, (height() - side) / 2, side, side));
}

TTimeTreiberView::TTimeTreiberView(TTimeTreiber *driver, QWidget *owner)
    : TDriverView(driver, new TTimePortLED, owner)
    , m_driver(driver)
{
    setWindowTitle(driver->TraceCaption);
    COMPortLED->setToolTip(MLTranslate(driver->LEDHint));
    COMPortLED->SetState(driver->LEDState());
    fld_Trace->setFont(QFont(QStringLiteral("monospace")));
    // There is no dump here, so the trace group itself is the body.
    SetBody(GroupBox1);
    resize(420, 300);

    connect(driver, &TTimeTreiber::LEDChanged, COMPortLED, &TPortLED::SetState);
    connect(driver, &TTimeTreiber::TraceLine, this, &TTimeTreiberView::AppendTrace);
    // The box waits for the user: it opens after the driver's pass has ended.
    connect(driver, &TTimeTreiber::ErrorMessage, this, [this](const QString &text) { ShowDriverError(text, true); },
            Qt::QueuedConnection);
    CheckDebugKey();
}

SerialPort *TTimeTreiberView::Port() const { return m_driver->ComPort; }

void TTimeTreiberView::ClosePort() { m_driver->ClosePort(); }

void TTimeTreiberView::SetLED(int state) { m_driver->SetLED(state); }

void TTimeTreiberView::SetTraceEnabled(bool on) { m_driver->TraceEnabled = on; }

void TTimeTreiberView::CheckDebugKey()
{
    QFile file(AppFile(QStringLiteral("timedeb.cfg")));
    // Without the file, nothing is shown and tracing stays off.
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Only the first line counts, with its CR and LF removed.
    const QString key = Win1252::decode(file.readLine()).remove('\r').remove('\n');
    // A file with a wrong key gets an error box and leaves the window hidden.
    if (key != TAESTreiber::DebugKey()) {
        ShowError(QStringLiteral("No valid Debug Key"));
        return;
    }
    PlaceBesideOwner();
    if (m_driver)
        m_driver->TraceEnabled = true;
    show();
    // Showing the trace window takes the focus, so the owner is activated again.
    if (Owner())
        Owner()->activateWindow();
}
