/*
 * A window that shows one device driver: it holds the port lamp, the trace memo and the
 * print-on-double-click memos. Subclasses give access to the driver through the four pure virtuals
 * and build the body with SetBody, PrintOnDoubleClick and PlaceBesideOwner. The driver and owner
 * are held weakly, so every step that reaches the driver first checks DriverAlive. Double-click
 * printing runs through this window's event filter on each registered memo's viewport.
 */
#include "deviceviews/DriverView.h"

#include "devices/PortLock.h"

#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "deviceviews/ComDrv32Cfg.h"
#include "deviceviews/PortLED.h"
#include "devices/PortLock.h"
#include "platform/SerialPort.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QVBoxLayout>

void CutMemo(QPlainTextEdit *memo, int above, int keep)
{
    if (memo->blockCount() <= above)
        return;
    // Drawn once, after it is refilled.
    memo->setUpdatesEnabled(false);
    const QStringList lines = memo->toPlainText().split('\n');
    memo->setPlainText(lines.mid(lines.size() - keep).join('\n'));
    memo->setUpdatesEnabled(true);
}

TDriverView::TDriverView(QObject *driver, TPortLED *led, QWidget *owner)
    : QWidget(owner, Qt::Window)
    , COMPortLED(led)
    , m_driver(driver)
    , m_owner(owner)
{
    // Only the lamp is put in the layout here; GroupBox1 waits until a subclass passes it, or a
    // widget holding it, to SetBody.
    COMPortLED->setParent(this);
    GroupBox1 = new QGroupBox(this);
    Label1 = new QLabel(QStringLiteral("Please wait a moment..."));
    fld_Trace = new QPlainTextEdit;
    fld_Trace->setReadOnly(true);
    auto *box = new QVBoxLayout(GroupBox1);
    box->addWidget(Label1);
    box->addWidget(fld_Trace, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(COMPortLED);
    PrintOnDoubleClick(fld_Trace);
}

void TDriverView::SetBody(QWidget *body)
{
    // This relies on the layout made in the constructor being a box layout. Stretch 1 lets the
    // body take the height below the lamp.
    static_cast<QBoxLayout *>(layout())->addWidget(body, 1);
}

void TDriverView::AttachLED(QWidget *panel)
{
    // Reparenting takes the lamp out of this window's layout, so the trace window no longer shows
    // it.
    COMPortLED->setParent(panel);
    if (!panel->layout()) {
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(COMPortLED);
    COMPortLED->show();
}

void TDriverView::ConfigurePort()
{
    if (!DriverAlive())
        return;
    // The port is closed before the dialog opens, and the lamp is set to state 1 to show that.
    ClosePort();
    SetLED(1);
    // With no owner, or once the owner is gone, the dialog centres over whichever window is
    // active.
    QWidget *mainWindow = m_owner ? m_owner->window() : QApplication::activeWindow();
    TComDrv32CfgForm dialog(mainWindow, Port(), QString());
    if (mainWindow)
        dialog.move(mainWindow->geometry().center() - dialog.rect().center());
    // exec runs an event loop, so the driver may have been destroyed while the dialog was up; the
    // check is repeated before saving.
    if (dialog.exec() == QDialog::Accepted && DriverAlive())
        Port()->SavePortSettings();
}

void TDriverView::AppendTrace(const QString &line)
{
    CutMemo(fld_Trace, 500, 200);
    fld_Trace->appendPlainText(line);
}

void TDriverView::PrintOnDoubleClick(QPlainTextEdit *memo)
{
    m_printable << memo;
    memo->viewport()->installEventFilter(this);
}

void TDriverView::PlaceBesideOwner()
{
    if (!m_owner)
        return;
    const QRect frame = m_owner->geometry();
    // The x position is clamped at the screen's left edge. For example, an owner at left 100 and a
    // trace window 300 wide gives x = max(0, -200) = 0.
    setGeometry(qMax(0, frame.left() - width()), frame.top(), width(), frame.height());
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + m_owner->windowTitle());
}

QString PortNotReadyHint(const SerialPort *port, const QString &menuTitle)
{
    // An empty name is shown as "keiner eingestellt". A non-empty way-on text replaces the hint
    // pointing to the menu, whose title fills %1.
    const QString name = port ? port->PortName() : QString();
    // A port the user may not open is no wrong choice: what lets him open it.
    const QString wayOn = port ? PortOpenFailureWayOn(*port) : QString();
    return QStringLiteral("\r\n\r\n") + MLTranslate(QStringLiteral("Versuchter Anschluss")) + QStringLiteral(": ")
           + (name.isEmpty() ? MLTranslate(QStringLiteral("keiner eingestellt")) : name) + QStringLiteral("\r\n")
           + (!wayOn.isEmpty() ? wayOn
                               : MLTranslate(QStringLiteral("Den Anschluss der Station wählen Sie unter „%1 / "
                                                            "Einstellen“, dann „Starten“."))
                                     .arg(menuTitle));
}

void TDriverView::ShowDriverError(const QString &text, bool beep)
{
    if (beep)
        QApplication::beep();
    ShowError(text);
    if (m_owner && m_owner->window()->isVisible()) {
        m_owner->window()->raise();
        m_owner->window()->activateWindow();
    }
}

void TDriverView::closeEvent(QCloseEvent *event)
{
    // Tracing stops when the window closes, but only while the driver still exists.
    if (DriverAlive())
        SetTraceEnabled(false);
    QWidget::closeEvent(event);
}

bool TDriverView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (QPlainTextEdit *memo : std::as_const(m_printable)) {
            if (watched == memo->viewport()) {
                QPrinter printer;
                memo->print(&printer);
                // Returning true consumes the double click, so the memo does not also select a
                // word.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
