#pragma once

#include "reports/RptLabel.h"

#include <QDialog>

class QListWidget;
class QPushButton;
class TRptLabelListe;

// "Neue Spalte": a new empty column or one of the hidden columns of a layout line.
class TDWReportColSelectForm : public QDialog
{
    Q_OBJECT
public:
    TDWReportColSelectForm(QWidget *owner, const TRptLabelListe &columns);

    static constexpr int HelpContext = 10115;

    // The new empty column the list offers first.
    static TRptLabel NewEmptyColumn();
    // After OK: the chosen column, made visible, and its index in the layout
    // line (-1 for the new empty column).
    TRptLabel Chosen;
    int ChosenIndex = -1;
    void btn_OKClick();

    QListWidget *fld_Spalten;
    QPushButton *btn_OK;
    QPushButton *btn_Abbrechen;
    QPushButton *btn_Hilfe;

private:
    const TRptLabelListe &m_columns;
    QList<int> m_indexes; // per list entry; -1 the new empty column
};

// Shows the choice modally; true with the chosen column on OK.
bool SelectReportColumn(QWidget *owner, const TRptLabelListe &columns, TRptLabel &chosen, int &chosenIndex);
