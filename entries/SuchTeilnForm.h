#pragma once

#include "entries/TeilnSearch.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class Table;
class TDWIntegerEdit;

// Finds a participant by the key of the caller's current sort order
// (category, club, start number, card, database id or name) and moves the
// caller's participant table there. stage: the current stage, or -1 for the
// archive runners (card field SIKartenNr). Only the participant table's
// cursor moves; kat and club serve the choice lists.
class TSuchTeilnForm : public QDialog
{
    Q_OBJECT
public:
    TSuchTeilnForm(QWidget *owner, int stage, Table &kat, Table &club, Table &teiln);
    ~TSuchTeilnForm() override;

    SuchTeilnMode Mode() const { return m_mode; }
    void btn_OKClick();

    QGroupBox *grp_Suche;
    QComboBox *fld_KatKurz, *fld_Club;
    TDWIntegerEdit *fld_StartNr;
    QLineEdit *fld_Name;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

private:
    Table &m_teiln;
    QString m_cardField;
    SuchTeilnMode m_mode;
};
