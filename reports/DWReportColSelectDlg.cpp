/*
 * Lets the user pick a column to add to a layout line. The list offers a new empty column first,
 * then each given column whose Visible flag is false. m_indexes maps each list row to that
 * column's index, with -1 for the empty column. btn_OKClick turns the current row into Chosen and
 * ChosenIndex before accepting.
 */
#include "reports/DWReportColSelectDlg.h"

#include "controls/DialogHelp.h"
#include "controls/MLFormTranslator.h"
#include "controls/WindowUtil.h"
#include "core/MLTranslator.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TRptLabel TDWReportColSelectForm::NewEmptyColumn()
{
    TRptLabel l;
    l.Key = MLTranslate("Leere Spalte");
    l.FieldId = 56;
    l.Left = 0;
    l.Width = 100;
    l.LeftPx = 0;
    l.WidthPx = 100;
    return l;
}

TDWReportColSelectForm::TDWReportColSelectForm(QWidget *owner, const TRptLabelListe &columns)
    : QDialog(owner), m_columns(columns)
{
    setObjectName("TDWReportColSelectForm");
    setWindowTitle(MLTranslate("Neue Spalte"));
    setProperty("HelpContext", HelpContext);
    auto *group = new QGroupBox(MLTranslate("Wählen Sie die Spalte"), this);
    fld_Spalten = new QListWidget(group);
    fld_Spalten->setObjectName("fld_Spalten");
    auto *gl = new QVBoxLayout(group);
    gl->addWidget(fld_Spalten);
    auto *buttons = MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe);
    btn_OK->setObjectName("btn_OK");
    btn_Abbrechen->setObjectName("btn_Abbrechen");
    btn_Hilfe->setObjectName("btn_Hilfe");
    auto *main = new QVBoxLayout(this);
    main->addWidget(group);
    main->addLayout(buttons);

    fld_Spalten->addItem(MLTranslate(NewEmptyColumn().Key));
    m_indexes.append(-1);
    // Visible columns are skipped, so with hidden columns at 2 and 5 the rows map to {-1, 2, 5},
    // and row 2 yields ChosenIndex 5.
    for (int i = 0; i < columns.Count(); ++i) {
        const TRptLabel &l = columns.Objects[i];
        if (l.Visible)
            continue;
        fld_Spalten->addItem(l.Key.isEmpty() ? l.GetTitle() : MLTranslate(l.Key));
        m_indexes.append(i);
    }
    fld_Spalten->setCurrentRow(0);

    connect(btn_OK, &QPushButton::clicked, this, &TDWReportColSelectForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(fld_Spalten, &QListWidget::itemDoubleClicked, this, &TDWReportColSelectForm::btn_OKClick);

    MLTranslateForm(this);
    adjustSize();
    CenterForm(this);
}

void TDWReportColSelectForm::btn_OKClick()
{
    const int row = fld_Spalten->currentRow();
    // Returns without closing when no row is current.
    if (row < 0 || row >= m_indexes.size())
        return;
    ChosenIndex = m_indexes[row];
    // Chosen is a copy of the listed column marked visible; the list passed in is not changed.
    Chosen = ChosenIndex < 0 ? NewEmptyColumn() : m_columns.Objects[ChosenIndex];
    Chosen.Visible = true;
    accept();
}

// The dialog lives only inside this call, so the referenced column list outlives it. chosen and
// chosenIndex are left untouched on cancel.
bool SelectReportColumn(QWidget *owner, const TRptLabelListe &columns, TRptLabel &chosen, int &chosenIndex)
{
    TDWReportColSelectForm dialog(owner, columns);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    chosen = dialog.Chosen;
    chosenIndex = dialog.ChosenIndex;
    return true;
}
