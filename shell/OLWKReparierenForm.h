#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

// "Daten reparieren": verifies and repairs the tables of the open competition
// and of the archive, then rebuilds them from the templates. Stays open.
class TOLWKReparierenForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOLWKReparierenForm(QWidget *owner);

    static constexpr int HelpContext = 1160;

    QCheckBox *fld_RepairWK = nullptr;
    QCheckBox *fld_RepairArchiv = nullptr;
    QPushButton *btn_OK = nullptr;
    QPushButton *btn_Close = nullptr;
    QPushButton *btn_Hilfe = nullptr;

    bool CheckRepair();
    void btn_OKClick();
};
