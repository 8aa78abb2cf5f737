#pragma once

#include "core/WKZeit.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TDWIntegerEdit;
class TDWWKZeitEdit;

// Shows the code number of a timing point and takes one time: the finish
// window inserts a time by hand with it. The code cannot be changed here;
// it is the one handed to SetStempel. The owner makes the dialog once, sets
// its caption and the time edit's format, clock-time display and zero time,
// and shows it as often as needed.
class TPXStempelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPXStempelForm(QWidget *owner);

    // The code (empty when 0 or below) and the time shown; 36000100, an
    // empty punch time, shows as no time.
    void SetStempel(int code, TWKZeit time);
    void btn_OKClick();

    // The runner's start and the competition's span: a time outside the
    // competition is taken only after "Ja", as "Zeiten eingeben" asks it.
    // No start (36000001): no question.
    TWKZeit Start = WKZeitNone;
    TWKZeit Span = WKZeitMax;

    int StempelCode = -1;
    TWKZeit StempelZeit = WKZeitNone; // no time when the field was left empty

    TDWIntegerEdit *fld_CodeNr;
    TDWWKZeitEdit *fld_CodeZeit;
    QPushButton *btn_OK, *btn_Cancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ReadStempel();
};
