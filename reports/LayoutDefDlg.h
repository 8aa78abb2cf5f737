#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDWIntegerEdit;
class TLabelLayout;

// "Etiketten-Einstellungen": the sheet settings of a label layout (name,
// printer, default font, orientation, rows, columns, margins, file version).
// Works directly on the caller's layout: numbers typed go into it when the
// field is left, so the sizes shown follow at once; the caller reloads the
// file when the dialog is cancelled.
class TLayoutDefDialog : public QDialog
{
    Q_OBJECT
public:
    TLayoutDefDialog(QWidget *owner, TLabelLayout &layout);

    static constexpr int HelpContext = 10210;

    // Takes the number of a left field into the layout and shows the sizes.
    void NumberFieldExit(TDWIntegerEdit *field);
    void OrientationChange();
    void btn_DruckerClick();
    void btn_SchriftClick();
    void btn_OKClick();
    void reject() override; // modal result 2

    void ShowPrinter();
    void ShowFont();
    void ShowSizes();

    QLineEdit *fld_Name;
    QLineEdit *fld_Drucker;
    QLineEdit *fld_Schrift;
    QComboBox *cmb_Format;
    TDWIntegerEdit *fld_Reihen;
    TDWIntegerEdit *fld_Spalten;
    TDWIntegerEdit *fld_ORand;
    TDWIntegerEdit *fld_LRand;
    TDWIntegerEdit *fld_RRand;
    TDWIntegerEdit *fld_URand;
    QComboBox *cmb_Version;
    QLabel *fld_Blatt;
    QLabel *fld_Etikett;
    QPushButton *btn_Drucker;
    QPushButton *btn_Schrift;
    QPushButton *btn_OK;
    QPushButton *btn_Abbrechen;
    QPushButton *btn_Hilfe;

private:
    TLabelLayout &m_layout;
};
