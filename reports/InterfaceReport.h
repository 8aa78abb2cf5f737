#pragma once

#include "reports/PublishReport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TDWEdit;
class TRptDocument;

// "Bericht in ASCII-Schnittstellen-Datei schreiben": the kind of interface
// file a window writes (delimited, fixed width, IOF XML), its delimiters and
// name, and whether it is uploaded. On OK the choices go into the report's
// settings and the delimiters into the program settings, which are saved; a
// cancelled dialog changes nothing.
class TInterfaceReportForm : public QDialog
{
    Q_OBJECT
public:
    TInterfaceReportForm(QWidget *owner, bool xmlAllowed, TRptDocument &grid);

    static constexpr int HelpContext = 10135;

    bool DelimitedMode() const { return m_delimited; }
    // Enables the delimiter controls and shows the stored name of the checked kind.
    void ShowFormat();
    // The own delimiter character is open only for "Anderes" in delimited mode.
    void EnableDelimiterChar();
    OutputFileChoice FileChoice() const;
    void FormatClick();
    void btn_DateinameClick();
    void btn_OKClick();

    QGroupBox *grp_Format;
    QRadioButton *rb_CSV;
    QRadioButton *rb_SSD;
    QRadioButton *rb_XML;
    QLabel *lbl_CSVDelimiter;
    QComboBox *fld_CSVDelimiter;
    QLineEdit *fld_CSVDelimiterChar;
    QLabel *lbl_CSVStringDelimiter;
    QComboBox *fld_CSVStringDelimiter;
    QCheckBox *fld_ExcelFormat;
    QGroupBox *grp_Datei;
    TDWEdit *fld_Dateiname;
    QToolButton *btn_Dateiname;
    QCheckBox *fld_InterfaceToWeb;
    QPushButton *btn_OK;
    QPushButton *btn_Abbrechen;
    QPushButton *btn_Hilfe;

private:
    int checkedType() const;

    TRptDocument &m_grid;
    bool m_delimited = true;
};
