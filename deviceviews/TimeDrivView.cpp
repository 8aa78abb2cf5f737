#include "deviceviews/TimeDrivView.h"

#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "devices/AESDriv.h"
#include "deviceviews/ComDrv32Cfg.h"
#include "devices/TimeDriv.h"
#include "platform/AppDir.h"
#include "platform/SerialPort.h"
#include "platform/Win1252.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QVBoxLayout>

QColor TTimePortLED::ColorOf(int state)
{
    return state == 3 ? QColor(0xFF, 0xFB, 0xF0) : TPortLED::ColorOf(state);
}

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
    : QWidget(owner, Qt::Window)
    , m_driver(driver)
    , m_owner(owner)
{
    setWindowTitle(driver->TraceCaption);
    COMPortLED = new TTimePortLED(this);
    COMPortLED->setToolTip(MLTranslate(driver->LEDHint));
    COMPortLED->SetState(driver->LEDState());
    GroupBox1 = new QGroupBox(this);
    Label1 = new QLabel(QStringLiteral("Please wait a moment..."));
    fld_Trace = new QPlainTextEdit;
    fld_Trace->setReadOnly(true);
    fld_Trace->setFont(QFont(QStringLiteral("monospace")));
    fld_Trace->viewport()->installEventFilter(this);
    auto *box = new QVBoxLayout(GroupBox1);
    box->addWidget(Label1);
    box->addWidget(fld_Trace, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(COMPortLED);
    layout->addWidget(GroupBox1, 1);
    resize(420, 300);

    connect(driver, &TTimeTreiber::LEDChanged, COMPortLED, &TPortLED::SetState);
    connect(driver, &TTimeTreiber::TraceLine, this, &TTimeTreiberView::addTraceLine);
    // The box waits for the user: it opens after the driver's pass has ended.
    connect(driver, &TTimeTreiber::ErrorMessage, this, &TTimeTreiberView::showError, Qt::QueuedConnection);
    CheckDebugKey();
}

void TTimeTreiberView::AttachLED(QWidget *panel)
{
    COMPortLED->setParent(panel);
    if (!panel->layout()) {
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(COMPortLED);
    COMPortLED->show();
}

void TTimeTreiberView::ConfigurePort()
{
    if (!m_driver)
        return;
    m_driver->ClosePort();
    m_driver->SetLED(1);
    QWidget *mainWindow = m_owner ? m_owner->window() : QApplication::activeWindow();
    TComDrv32CfgForm dialog(mainWindow, m_driver->ComPort, QString());
    if (mainWindow)
        dialog.move(mainWindow->geometry().center() - dialog.rect().center());
    if (dialog.exec() == QDialog::Accepted)
        m_driver->ComPort->SavePortSettings();
}

void TTimeTreiberView::CheckDebugKey()
{
    QFile file(AppFile(QStringLiteral("timedeb.cfg")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString key = Win1252::decode(file.readLine()).remove('\r').remove('\n');
    if (key != TAESTreiber::DebugKey()) {
        ShowError(QStringLiteral("No valid Debug Key"));
        return;
    }
    if (m_owner) {
        const QRect frame = m_owner->geometry();
        setGeometry(qMax(0, frame.left() - width()), frame.top(), width(), frame.height());
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + m_owner->windowTitle());
    }
    if (m_driver)
        m_driver->TraceEnabled = true;
    show();
    if (m_owner)
        m_owner->activateWindow();
}

void TTimeTreiberView::addTraceLine(const QString &line)
{
    if (fld_Trace->blockCount() > 500) {
        const QStringList lines = fld_Trace->toPlainText().split('\n');
        fld_Trace->setPlainText(lines.mid(lines.size() - 200).join('\n'));
    }
    fld_Trace->appendPlainText(line);
}

void TTimeTreiberView::showError(const QString &text)
{
    QApplication::beep();
    ShowError(text);
}

void TTimeTreiberView::closeEvent(QCloseEvent *event)
{
    if (m_driver)
        m_driver->TraceEnabled = false;
    QWidget::closeEvent(event);
}

bool TTimeTreiberView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fld_Trace->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        QPrinter printer;
        fld_Trace->print(&printer);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
