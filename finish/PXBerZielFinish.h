#pragma once

#include "core/WKZeit.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class TDWIntegerEdit;
class TDWWKZeitEdit;

// Chooses the part of the finish journal the finish window's report lists:
// all times or those from "von" to "bis", of all timing points or of one
// code number. The owner makes it once and shows it before each report.
class TBereichPXZielFinishForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBereichPXZielFinishForm(QWidget *owner);

    // Format, clock-time display and zero time of both time edits; their
    // values are shown anew.
    void SetZeitFormat(int format, bool absolute, TWKZeit zeroTime);
    void fld_AllesClick();
    void cb_CodeNrClick();
    void btn_OKClick();

    // The choice, read when OK is pressed: the times from ZeitVon to ZeitBis
    // (0 to 36000100 for all, which takes in the records without a time) and
    // the code number, -1 for every timing point.
    TWKZeit ZeitVon = 0;
    TWKZeit ZeitBis = WKZeitZeroText;
    int SelCodeNr = -1;

    QCheckBox *fld_Alles, *cb_CodeNr;
    QLabel *lbl_Von, *lbl_Bis;
    TDWWKZeitEdit *fld_ZeitVon, *fld_ZeitBis;
    TDWIntegerEdit *fld_CodeNr;
    QPushButton *btn_OK, *btn_Cancel;
};
