#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;
class SerialPort;

// The settings of one serial port. On OK the values are in the port; the
// caller saves them (SavePortSettings). Opening the dialog closes the port.
class TComDrv32CfgForm : public QDialog
{
    Q_OBJECT
public:
    TComDrv32CfgForm(QWidget *owner, SerialPort *port, const QString &caption);

    static constexpr int HelpContext = 10240;

    QTabWidget *Pages;
    QWidget *tb_Grund;
    QComboBox *cboPort;
    // The device paths the system has; a path typed here wins over cboPort.
    QComboBox *cboDevice;
    QComboBox *cboBaud;
    QComboBox *cboData;
    QComboBox *cboParity;
    QComboBox *cboStop;
    QWidget *tb_Flow;
    QComboBox *cboHwFlow;
    QComboBox *cboSwFlow;
    QComboBox *cboDTR;
    QComboBox *cboDevCheck;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btn_Hilfe;

    void btnOKClick();

private:
    SerialPort *m_port;
};
