#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class TDWIntegerEdit;

// Asks for one number. The caller may set MaxValue before showing it
// modally and reads Value() after OK.
class TNummernForm : public QDialog
{
    Q_OBJECT
public:
    // label and caption are German keys, translated here; a negative value shows as 0.
    TNummernForm(QWidget *owner, int value, const QString &labelText, const QString &caption);

    int MaxValue = 0;   // 0: no limit
    int Value() const;

    QGroupBox *groupBox = nullptr;
    QLabel *fld_Label = nullptr;
    TDWIntegerEdit *fld_Nummer = nullptr;
    QPushButton *btn_OK = nullptr;
    QPushButton *btn_Cancel = nullptr;

    void btn_OKClick();
};
