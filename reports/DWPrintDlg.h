#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class TDWIntegerEdit;
class TRptDocument;

// "Bericht drucken": the printer, copies, margins and the separate-pages
// switch of a report. Selects the layout's printer when made; the printer
// list offers the installed printers and "PDF-Datei". On "Drucken" (or
// "OK") the values go into the report's settings.
class TDWPrintDialog : public QDialog
{
    Q_OBJECT
public:
    TDWPrintDialog(QWidget *owner, TRptDocument &grid);

    static constexpr int HelpContext = 10120;

    void ShowPrinter();
    void ShowValues();
    // False (the dialog stays open, the focus on the field) when a value is refused.
    bool CheckValues();
    void btn_OKClick();
    void btn_DruckereinstellenClick();
    void fld_DruckernameChange();

    QComboBox *fld_Druckername;
    QLabel *fld_Size;
    QLabel *fld_Orientation;
    QToolButton *btn_Druckereinstellen;
    TDWIntegerEdit *fld_DrKopien;
    TDWIntegerEdit *fld_DrORand;
    TDWIntegerEdit *fld_DrURand;
    TDWIntegerEdit *fld_DrLRand;
    TDWIntegerEdit *fld_DrRRand;
    QCheckBox *fld_DrSeitenTrennen;
    QPushButton *btn_OK;
    QPushButton *btn_OK2;
    QPushButton *btn_Abbruch;
    QPushButton *btn_Hilfe;

private:
    TRptDocument &m_grid;
};
