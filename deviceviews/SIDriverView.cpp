#include "deviceviews/SIDriverView.h"

#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "devices/AESDriv.h"
#include "deviceviews/ComDrv32Cfg.h"
#include "deviceviews/PortLED.h"
#include "platform/SerialPort.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
// Keeps the last lines of a memo once it holds more than the limit.
void cutMemo(QPlainTextEdit *memo, int above, int keep)
{
    if (memo->blockCount() <= above)
        return;
    memo->hide();
    const QStringList lines = memo->toPlainText().split('\n');
    memo->setPlainText(lines.mid(lines.size() - keep).join('\n'));
    memo->show();
}
} // namespace

TSIDriverView::TSIDriverView(TAESTreiber *driver, QWidget *owner)
    : QWidget(owner, Qt::Window)
    , m_driver(driver)
    , m_owner(owner)
{
    setWindowTitle(driver->TraceTitle());
    COMPortLED = new TPortLED(this);
    COMPortLED->setToolTip(MLTranslate("Status der SI-Station"));
    COMPortLED->SetState(driver->LEDState);
    GroupBox1 = new QGroupBox(QStringLiteral("Communication flow trace"));
    Label1 = new QLabel(QStringLiteral("Please wait a moment..."));
    fld_Trace = new QPlainTextEdit;
    fld_Trace->setReadOnly(true);
    auto *traceLayout = new QVBoxLayout(GroupBox1);
    traceLayout->addWidget(Label1);
    traceLayout->addWidget(fld_Trace);
    GroupBox2 = new QGroupBox(driver->DumpTitle());
    fld_Dump = new QPlainTextEdit;
    fld_Dump->setReadOnly(true);
    fld_Dump->setFont(QFont(QStringLiteral("monospace")));
    auto *dumpLayout = new QVBoxLayout(GroupBox2);
    dumpLayout->addWidget(fld_Dump);
    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->addWidget(GroupBox1);
    Splitter1->addWidget(GroupBox2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(COMPortLED);
    layout->addWidget(Splitter1, 1);
    fld_Trace->viewport()->installEventFilter(this);
    fld_Dump->viewport()->installEventFilter(this);

    if (owner) {
        const QRect frame = owner->geometry();
        setGeometry(qMax(0, frame.left() - width()), frame.top(), width(), frame.height());
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + owner->windowTitle());
    }

    connect(driver, &TAESTreiber::LEDChanged, COMPortLED, &TPortLED::SetState);
    connect(driver, &TAESTreiber::TraceLine, this, &TSIDriverView::AppendTrace);
    connect(driver, &TAESTreiber::DumpLine, this, &TSIDriverView::AppendDump);
    connect(driver, &TAESTreiber::CardPresenceChanged, this, [this](bool present) {
        if (StatusLabel)
            StatusLabel->setText(MLTranslate(present ? "Transponder im Feld" : "kein Transponder im Feld"));
    });
    // A message box waits for the user: never inside the driver's own call.
    connect(driver, &TAESTreiber::UserError, this, [](const QString &text) { ShowError(text); }, Qt::QueuedConnection);

    const bool trace = driver->CheckDebugKey();
    setVisible(trace);
    if (trace && m_owner)
        m_owner->activateWindow();
}

TSIDriverView::~TSIDriverView() = default;

void TSIDriverView::AttachLED(QWidget *panel)
{
    COMPortLED->setParent(panel);
    if (!panel->layout()) {
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(COMPortLED);
    COMPortLED->show();
}

void TSIDriverView::ConfigurePort()
{
    if (!m_driver)
        return;
    m_driver->ClosePort();
    m_driver->SetLED(1);
    QWidget *mainWindow = m_owner ? m_owner->window() : QApplication::activeWindow();
    TComDrv32CfgForm dialog(mainWindow, m_driver->ComPort, QString());
    if (dialog.exec() == QDialog::Accepted)
        m_driver->ComPort->SavePortSettings();
}

void TSIDriverView::AppendTrace(const QString &line)
{
    cutMemo(fld_Trace, 500, 200);
    fld_Trace->appendPlainText(line);
}

void TSIDriverView::AppendDump(const QString &line)
{
    fld_Dump->appendPlainText(line);
    if (line.isEmpty() && fld_Dump->blockCount() > 3000) {
        fld_Dump->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        cutMemo(fld_Dump, 0, 1000);
    }
}

void TSIDriverView::PrintMemo(QPlainTextEdit *memo)
{
    QPrinter printer;
    memo->print(&printer);
}

bool TSIDriverView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == fld_Trace->viewport()) {
            PrintMemo(fld_Trace);
            return true;
        }
        if (watched == fld_Dump->viewport()) {
            PrintMemo(fld_Dump);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSIDriverView::closeEvent(QCloseEvent *event)
{
    if (m_driver)
        m_driver->TraceEnabled = false;
    QWidget::closeEvent(event);
}
