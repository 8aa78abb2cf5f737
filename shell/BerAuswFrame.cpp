/*
 * Builds the report's record choice: a grid where several categories can be chosen, a button that
 * chooses all or none, a sort-order box and a label showing "chosen/all". The label is refreshed
 * after each mouse or key release in the grid through the event filter, and after the button, a
 * sort change or ChooseRecords. A change of sort order chooses all rows again. AllSelected and the
 * grid's SetAllRows flag are set together, so they stay in step.
 */
#include "shell/BerAuswFrame.h"

#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/MLFormTranslator.h"
#include "platform/Table.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TBerAuswFrame::TBerAuswFrame(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("BerAuswFrame"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    grp_Auswahl = new QGroupBox(QStringLiteral("Auswahl"), this);
    grp_Auswahl->setObjectName(QStringLiteral("grp_Auswahl"));
    outer->addWidget(grp_Auswahl);
    auto *layout = new QVBoxLayout(grp_Auswahl);

    fld_Ausw = new TDWDBAuswahlGrid(grp_Auswahl);
    fld_Ausw->setObjectName(QStringLiteral("fld_Ausw"));
    fld_Ausw->SetMultiSelect(true);
    TDWColumn katNr, katKurz;
    katNr.fieldName = katNr.title = QStringLiteral("KatNr");
    katNr.width = 50;
    katKurz.fieldName = katKurz.title = QStringLiteral("KatKurz");
    katKurz.width = 80;
    fld_Ausw->SetColumns({katNr, katKurz});
    // The filter goes on the viewport for mouse releases and on the grid for key releases.
    fld_Ausw->viewport()->installEventFilter(this);
    fld_Ausw->installEventFilter(this);
    layout->addWidget(fld_Ausw, 1);

    auto *row = new QHBoxLayout();
    btn_Alles = new QPushButton(QStringLiteral("Alles markieren/loeschen"), grp_Auswahl);
    btn_Alles->setObjectName(QStringLiteral("btn_Alles"));
    connect(btn_Alles, &QPushButton::clicked, this, &TBerAuswFrame::btn_AllesClick);
    fld_AuswIndex = new TDWDBIndexCombobox(grp_Auswahl);
    fld_AuswIndex->setObjectName(QStringLiteral("fld_AuswIndex"));
    fld_AuswIndex->setToolTip(QStringLiteral("Sortierreihenfolge fuer den Bericht"));
    connect(fld_AuswIndex, &TDWDBIndexCombobox::IndexChanged, this, &TBerAuswFrame::fld_AuswIndexChange);
    fld_Anz = new QLabel(grp_Auswahl);
    fld_Anz->setObjectName(QStringLiteral("fld_Anz"));
    fld_Anz->setFrameShape(QFrame::Panel);
    fld_Anz->setFrameShadow(QFrame::Sunken);
    fld_Anz->setMinimumWidth(70);
    fld_Anz->setAlignment(Qt::AlignCenter);
    row->addWidget(btn_Alles);
    row->addWidget(fld_AuswIndex, 1);
    row->addWidget(fld_Anz);
    layout->addLayout(row);
    MLTranslateForm(this);
}

bool TBerAuswFrame::dataSetOpen() const
{
    const Table *t = fld_Ausw->DataSet();
    // The grid may have no table bound yet, which also counts as closed.
    return t && t->active();
}

void TBerAuswFrame::UpdateCount(bool resync)
{
    if (!dataSetOpen()) {
        fld_Anz->clear();
        return;
    }
    if (resync)
        fld_Ausw->SelectAll();
    // For example, 3 chosen rows of 10 records show as "3/10".
    fld_Anz->setText(QStringLiteral("%1/%2").arg(fld_Ausw->SelectedCount()).arg(fld_Ausw->DataSet()->recordCount()));
}

void TBerAuswFrame::btn_AllesClick()
{
    // With a closed table the count is 0, so nothing chosen equals it and the click unselects.
    const int count = dataSetOpen() ? fld_Ausw->DataSet()->recordCount() : 0;
    // When all records are chosen, such as 10 of 10, the click clears the choice. Otherwise, such
    // as 4 of 10, it chooses every row.
    if (fld_Ausw->SelectedCount() == count) {
        fld_Ausw->UnselectAll();
    } else {
        fld_Ausw->SetAllRows(true);
        fld_Ausw->SelectAll();
    }
    // AllSelected is true only if the click left at least one row chosen.
    AllSelected = fld_Ausw->SelectedCount() > 0;
    fld_Ausw->SetAllRows(AllSelected);
    UpdateCount(false);
}

void TBerAuswFrame::fld_AuswIndexChange()
{
    if (!dataSetOpen())
        return;
    // The grid marks the new order's index columns before the choice is reset to every row.
    fld_Ausw->MarkIndexColumns();
    fld_Ausw->UnselectAll();
    fld_Ausw->SetAllRows(true);
    fld_Ausw->SelectAll();
    AllSelected = true;
    UpdateCount(false);
}

bool TBerAuswFrame::eventFilter(QObject *, QEvent *event)
{
    // After the grid has handled the click or key.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease)
        UpdateCount(false);
    // Returning false lets the grid still handle the event itself.
    return false;
}

void TBerAuswFrame::ChooseRecords(Table &table, const std::function<bool(const Table &)> &accept)
{
    if (!table.active())
        return;
    if (!accept) {
        fld_Ausw->SetAllRows(true);
        fld_Ausw->SelectAll();
    } else {
        fld_Ausw->UnselectAll();
        // The walk moves the table's cursor, which is why the table is set back to its first
        // record afterwards.
        for (table.first(); !table.eof(); table.next())
            if (accept(table))
                fld_Ausw->ChooseRecord(table.bookmark());
    }
    table.first();
    UpdateCount(false);
}

void TBerAuswFrame::ChooseCategoriesOfType(Table &kat, bool typ1, const QComboBox &choice)
{
    // An index of 0 (the first entry) or -1 (no entry) chooses all categories.
    if (choice.currentIndex() <= 0) {
        ChooseRecords(kat, {});
        return;
    }
    const QString field = typ1 ? QStringLiteral("KatTyp1") : QStringLiteral("KatTyp2");
    // Entry n of the box matches type value n-1; for example, index 2 selects categories whose
    // type field is 1.
    const int value = choice.currentIndex() - 1;
    ChooseRecords(kat, [&](const Table &t) {
        const Field &f = t.fieldByName(field);
        // A category with a null type field is never chosen.
        return !f.isNull() && f.asInteger() == value;
    });
}
