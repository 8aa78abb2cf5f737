/*
 * Shows a two-page dialog that edits one SerialPort's Settings through combo boxes. The
 * constructor builds the pages, closes the port and copies each setting into its box. btnOKClick
 * copies the boxes back into the same Settings and accepts; Cancel rejects and leaves the Settings
 * as they were. Most settings are stored as a combo index, so the order of each item list is what
 * the stored number means and must not change.
 */
#include "deviceviews/ComDrv32Cfg.h"

#include "controls/HelpContext.h"
#include "core/MLTranslator.h"
#include "platform/SerialPort.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The box has no parent until a form layout places it on a page, which then owns it.
QComboBox *combo(const QStringList &items)
{
    auto *box = new QComboBox;
    box->addItems(items);
    return box;
}

// Keeps the keys' order, because the stored value is the box index, not the text.
QStringList translated(const QStringList &keys)
{
    QStringList out;
    for (const QString &key : keys)
        out << MLTranslate(key);
    return out;
}
} // namespace

TComDrv32CfgForm::TComDrv32CfgForm(QWidget *owner, SerialPort *port, const QString &caption)
    : QDialog(owner)
    , m_port(port)
{
    setWindowTitle(MLTranslate(caption.isEmpty() ? QStringLiteral("Port Einstellungen") : caption));

    QStringList ports;
    // Port numbers 1 to 16; Settings.Port is one more than the box index.
    for (int i = 1; i <= 16; ++i)
        ports << QString::number(i);
    cboPort = combo(ports);
    cboDevice = new QComboBox;
    cboDevice->setEditable(true);
    // An empty first entry lets the user choose no device path at all.
    cboDevice->addItem(QString());
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        cboDevice->addItem(info.systemLocation());
    // Settings.BaudRate is a 1-based position in this list, not a rate: a stored 7 selects index
    // 6, which is 9600.
    cboBaud = combo({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000",
                     "57600", "115200", "128000", "256000"});
    // DataBits is the plain index, so 0 means 5 bits and 3 means 8.
    cboData = combo({"5", "6", "7", "8"});
    cboParity = combo(translated({"cp_None", "cp_Odd", "cp_Even", "cp_Mark", "cp_Space"}));
    cboStop = combo({"1", "1.5", "2"});
    cboHwFlow = combo(translated({"cp_None", "cp_RTS on", "cp_RTS/CTS"}));
    cboSwFlow = combo(translated({"cp_None", "cp_XON/XOFF"}));
    cboDTR = combo(translated({"cp_OFF", "cp_Standard"}));
    cboDevCheck = combo(translated({"Nein", "Ja"}));

    tb_Grund = new QWidget;
    auto *basic = new QFormLayout(tb_Grund);
    basic->addRow(MLTranslate("Schnittstelle"), cboPort);
    basic->addRow(MLTranslate("Gerätepfad"), cboDevice);
    basic->addRow(MLTranslate("Baudrate"), cboBaud);
    basic->addRow(MLTranslate("Datenbits"), cboData);
    basic->addRow(MLTranslate("Parität"), cboParity);
    basic->addRow(MLTranslate("Stopbits"), cboStop);

    tb_Flow = new QWidget;
    auto *flow = new QFormLayout(tb_Flow);
    flow->addRow(MLTranslate("Hardware-Protokoll"), cboHwFlow);
    flow->addRow(MLTranslate("Software-Protokoll"), cboSwFlow);
    flow->addRow(MLTranslate("DTR-Kontrolle"), cboDTR);
    flow->addRow(MLTranslate("Hardware-Erkennung"), cboDevCheck);
    auto *note = new QLabel(MLTranslate("Die SPORTident Hardware unterstützt z. Zt. keine Flusskontrolle. "
                                        "Beachten Sie die Kontexthilfe!"));
    note->setWordWrap(true);
    flow->addRow(MLTranslate("Beachten Sie:"), note);

    Pages = new QTabWidget;
    Pages->addTab(tb_Grund, MLTranslate("Grundeinstellungen"));
    Pages->addTab(tb_Flow, MLTranslate("Flusskontrolle"));

    btnOK = new QPushButton(MLTranslate("OK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(MLTranslate("Abbruch"));
    btn_Hilfe = new QPushButton(MLTranslate("Hilfe"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btn_Hilfe);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TComDrv32CfgForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog property and the help button use the same context number, so both lead to the
    // same help page.
    setProperty("HelpContext", HelpContext);
    ConnectHelpButton(btn_Hilfe, HelpContext);

    // The settings change only on a closed port.
    m_port->Disconnect();

    const SerialPortSettings &s = m_port->Settings;
    cboPort->setCurrentIndex(s.Port - 1);
    // The box is editable, so a stored path that is not among the system's ports still shows as
    // typed text.
    cboDevice->setCurrentText(s.Device);
    cboBaud->setCurrentIndex(s.BaudRate - 1);
    cboData->setCurrentIndex(s.DataBits);
    cboParity->setCurrentIndex(s.Parity);
    cboStop->setCurrentIndex(s.StopBits);
    cboHwFlow->setCurrentIndex(s.HwFlow);
    cboSwFlow->setCurrentIndex(s.SwFlow);
    cboDTR->setCurrentIndex(s.EnableDTROnOpen ? 1 : 0);
    cboDevCheck->setCurrentIndex(s.CheckLineStatus ? 1 : 0);
}

void TComDrv32CfgForm::btnOKClick()
{
    SerialPortSettings &s = m_port->Settings;
    s.Port = cboPort->currentIndex() + 1;
    // Trimmed, so a path typed with stray blanks is stored without them; an empty box stores an
    // empty path.
    s.Device = cboDevice->currentText().trimmed();
    s.BaudRate = cboBaud->currentIndex() + 1;
    s.DataBits = cboData->currentIndex();
    s.Parity = cboParity->currentIndex();
    s.StopBits = cboStop->currentIndex();
    s.HwFlow = cboHwFlow->currentIndex();
    s.SwFlow = cboSwFlow->currentIndex();
    s.EnableDTROnOpen = cboDTR->currentIndex() != 0;
    s.CheckLineStatus = cboDevCheck->currentIndex() != 0;
    accept();
}
