/*
 * The SportIdent driver's view stacks the trace group above a card-dump group in a vertical
 * splitter and wires the driver's signals to the lamp, the memos and the status label. Errors
 * reach the user through a queued slot. The window is shown only when the driver's debug-key check
 * passes.
 */
#include "deviceviews/SIDriverView.h"

#include "core/MLTranslator.h"
#include "deviceviews/PortLED.h"
#include "devices/AESDriv.h"

#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

TSIDriverView::TSIDriverView(TAESTreiber *driver, QWidget *owner)
    : TDriverView(driver, new TPortLED, owner)
    , m_driver(driver)
{
    setWindowTitle(driver->TraceTitle());
    COMPortLED->setToolTip(MLTranslate("Status der SI-Station"));
    // The lamp starts from the driver's current state, because LEDChanged only updates it after
    // the connection below.
    COMPortLED->SetState(driver->LEDState);
    GroupBox1->setTitle(QStringLiteral("Communication flow trace"));
    GroupBox2 = new QGroupBox(driver->DumpTitle());
    fld_Dump = new QPlainTextEdit;
    fld_Dump->setReadOnly(true);
    fld_Dump->setFont(QFont(QStringLiteral("monospace")));
    auto *dumpLayout = new QVBoxLayout(GroupBox2);
    dumpLayout->addWidget(fld_Dump);
    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->addWidget(GroupBox1);
    Splitter1->addWidget(GroupBox2);
    SetBody(Splitter1);
    PrintOnDoubleClick(fld_Dump);
    PlaceBesideOwner();

    connect(driver, &TAESTreiber::LEDChanged, COMPortLED, &TPortLED::SetState);
    connect(driver, &TAESTreiber::TraceLine, this, &TSIDriverView::AppendTrace);
    connect(driver, &TAESTreiber::DumpLine, this, &TSIDriverView::AppendDump);
    connect(driver, &TAESTreiber::CardPresenceChanged, this, [this](bool present) {
        if (StatusLabel)
            StatusLabel->setText(MLTranslate(present ? "Transponder im Feld" : "kein Transponder im Feld"));
    });
    // A message box waits for the user: never inside the driver's own call.
    connect(driver, &TAESTreiber::UserError, this, [this](const QString &text) {
            // The call is queued and runs later, so the weak driver pointer is checked again. Only
            // the not-ready error gets the port hint.
            const bool notReady = m_driver && m_driver->LastError == TAESTreiber::ErrNotReady;
            ShowDriverError(notReady ? text + PortNotReadyHint(Port()) : text, false);
        }, Qt::QueuedConnection);

    // Without the debug key the view stays hidden, but the lamp and error boxes still work.
    const bool trace = driver->CheckDebugKey();
    setVisible(trace);
    if (trace && Owner())
        Owner()->activateWindow();
}

TSIDriverView::~TSIDriverView() = default;

SerialPort *TSIDriverView::Port() const { return m_driver->ComPort; }

void TSIDriverView::ClosePort() { m_driver->ClosePort(); }

void TSIDriverView::SetLED(int state) { m_driver->SetLED(state); }

void TSIDriverView::SetTraceEnabled(bool on) { m_driver->TraceEnabled = on; }

void TSIDriverView::AppendDump(const QString &line)
{
    fld_Dump->appendPlainText(line);
    // The dump is trimmed only at an empty line, after a complete block, and only past 3000 lines.
    // A timestamp is appended, then the last 1000 lines are kept; the limit of 0 means the cut
    // always happens.
    if (line.isEmpty() && fld_Dump->blockCount() > 3000) {
        fld_Dump->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        CutMemo(fld_Dump, 0, 1000);
    }
}
