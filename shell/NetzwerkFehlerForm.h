#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

// "Netzwerk-Verbindung unterbrochen": the network folder can no longer be
// reached. The user either ends the program at once (recommended: nothing
// more is written to a folder that is gone) or stays and keeps trying.
class TNetzwerkFehlerForm : public QDialog
{
    Q_OBJECT
public:
    // window: the window the check ran for.
    TNetzwerkFehlerForm(QWidget *owner, QWidget *window);

    QGroupBox *GroupBox1 = nullptr;
    QPushButton *btn_Retry = nullptr;
    QPushButton *btn_Close = nullptr;

    // Ends this process at once with exit code 4: no settings written, no
    // window closed in order.
    [[noreturn]] void btn_CloseClick();
    void btn_RetryClick();

    QWidget *window() const { return m_window; }

private:
    QWidget *m_window;
};

// Shows the dialog modally for that window and frees it.
void ShowNetworkErrorDialog(QWidget *window);
