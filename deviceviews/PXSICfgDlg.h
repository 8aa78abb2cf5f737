#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TDWEdit;
class TDWWKZeitEdit;

// "SPORTident Einstellungen": for one stage, the zero time and date against
// which card times are placed, how long the competition lasts (which decides
// how 12-hour and weekday chip times unwrap) and which card times are taken
// over. Confirming marks the competition's SportIdent settings as checked;
// when a setting that affects stored times changed, every participant's
// times are checked against the stored cards and recomputed.
class TPXSICfgForm : public QDialog
{
    Q_OBJECT
public:
    TPXSICfgForm(QWidget *owner, int stage);

    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label2 = nullptr;
    TDWWKZeitEdit *fld_Nullzeit = nullptr;
    QLabel *Label4 = nullptr;
    TDWEdit *fld_NzDatum = nullptr;
    QGroupBox *gb_SITimeFormat = nullptr;
    QLabel *lbl_BahnIndividuell = nullptr;
    QRadioButton *rb_SINormal = nullptr;
    QRadioButton *rb_SISC5Use12H = nullptr;
    QRadioButton *rb_SISC6UseWeekday = nullptr;
    QGroupBox *gb_SIReadTimes = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *fld_SIReadStartTime = nullptr;
    QCheckBox *fld_SIReadSplitTimes = nullptr;
    QCheckBox *fld_SIReadFinishTime = nullptr;
    QPushButton *btn_OK = nullptr;
    QPushButton *btn_Abbruch = nullptr;
    QPushButton *btn_Hilfe = nullptr;

    static constexpr int HelpContext = 6010;

    void LoadValues();
    bool Validate();
    bool SettingsChanged() const;
    void Recalculate();
    void btn_OKClick();

private:
    QDate enteredDate() const;
    int m_stage;
};
