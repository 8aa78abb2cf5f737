#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// "Netzwerk-Betrieb": local data, or the data of a network installation in
// a shared folder. Changing either closes the open competition, since its
// folder belongs to the other data root.
class TNetzwerkForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNetzwerkForm(QWidget *owner);

    static constexpr int HelpContext = 10250;

    QCheckBox *fld_DatenaufServer = nullptr;
    QLabel *lbl_ServerVerz = nullptr;
    QLineEdit *fld_ServerVerz = nullptr;
    QToolButton *btn_ServerVerz = nullptr;
    QPushButton *btn_OK = nullptr;
    QPushButton *btn_Abbruch = nullptr;
    QPushButton *btn_Hilfe = nullptr;

    void ShowSettings();
    bool CheckInput();
    void btn_OKClick();
    void fld_DatenaufServerClick();

private:
    void browse();
};
