/*
 * Builds the small choice dialog for the automatic preliminary result: the layout with or without
 * discipline columns, and the standing at the finish or after one discipline. The stored
 * SelDiscipline decides the starting choice; 0 means the overall result. OK checks the discipline
 * number and stores it, or 0, back into the program settings. The caller asks WithDisciplines for
 * the layout.
 */
#include "finish/PXSelectAutoErg.h"

#include "controls/DWEdit.h"
#include "core/AppCfg.h"
#include "controls/MLFormTranslator.h"
#include "core/MsgBox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TPXSelectAutoErgForm::TPXSelectAutoErgForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TPXSelectAutoErgForm"));
    setWindowTitle(QStringLiteral("Bericht auswählen"));
    // The dialog stays above other windows.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);

    grp_Layout = new QGroupBox(QStringLiteral("Layout"), this);
    grp_Layout->setObjectName(QStringLiteral("grp_Layout"));
    {
        auto *box = new QVBoxLayout(grp_Layout);
        rb_LayoutEinfach = new QRadioButton(QStringLiteral("Einfach"), grp_Layout);
        rb_LayoutEinfach->setObjectName(QStringLiteral("rb_LayoutEinfach"));
        rb_LayoutDisziplinen = new QRadioButton(QStringLiteral("Mit Disziplinen"), grp_Layout);
        rb_LayoutDisziplinen->setObjectName(QStringLiteral("rb_LayoutDisziplinen"));
        box->addWidget(rb_LayoutEinfach);
        box->addWidget(rb_LayoutDisziplinen);
    }
    layout->addWidget(grp_Layout);

    grp_TbNr = new QGroupBox(QStringLiteral("Welcher Zwischenstand?"), this);
    grp_TbNr->setObjectName(QStringLiteral("grp_TbNr"));
    {
        auto *box = new QVBoxLayout(grp_TbNr);
        rb_PXTbNrAlle = new QRadioButton(QStringLiteral("Gesamtergebnis"), grp_TbNr);
        rb_PXTbNrAlle->setObjectName(QStringLiteral("rb_PXTbNrAlle"));
        box->addWidget(rb_PXTbNrAlle);
        auto *row = new QHBoxLayout;
        rb_PXTbNrAusw = new QRadioButton(QStringLiteral("nach Disziplin Nr."), grp_TbNr);
        rb_PXTbNrAusw->setObjectName(QStringLiteral("rb_PXTbNrAusw"));
        fld_PXTbNrAusw = new TDWIntegerEdit(grp_TbNr);
        fld_PXTbNrAusw->setObjectName(QStringLiteral("fld_PXTbNrAusw"));
        // The discipline number takes at most two characters.
        fld_PXTbNrAusw->setMaxLength(2);
        fld_PXTbNrAusw->setFixedWidth(40);
        row->addWidget(rb_PXTbNrAusw);
        row->addWidget(fld_PXTbNrAusw);
        row->addStretch(1);
        box->addLayout(row);
    }
    layout->addWidget(grp_TbNr);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btn_OK = new QPushButton(QStringLiteral("OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    btn_Abbrechen->setObjectName(QStringLiteral("btn_Abbrechen"));
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Abbrechen);
    layout->addLayout(buttons);

    connect(btn_OK, &QPushButton::clicked, this, &TPXSelectAutoErgForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    for (QRadioButton *rb : {rb_PXTbNrAlle, rb_PXTbNrAusw})
        connect(rb, &QRadioButton::clicked, this, &TPXSelectAutoErgForm::rb_PXTbNrClick);

    rb_LayoutEinfach->setChecked(true);
    // A stored 0 selects "Gesamtergebnis"; any other value selects "nach Disziplin Nr." with that
    // number in the edit.
    const int d = AppCfg().SelDiscipline;
    (d == 0 ? rb_PXTbNrAlle : rb_PXTbNrAusw)->setChecked(true);
    fld_PXTbNrAusw->SetValue(d);
    // Enables the number edit to match the radio that was just set.
    rb_PXTbNrClick();
    MLTranslateForm(this);
}

void TPXSelectAutoErgForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each showing centres the dialog over its parent; without a parent it stays where it is.
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
}

void TPXSelectAutoErgForm::rb_PXTbNrClick() { fld_PXTbNrAusw->setEnabled(rb_PXTbNrAusw->isChecked()); }

bool TPXSelectAutoErgForm::WithDisciplines() const { return rb_LayoutDisziplinen->isChecked(); }

void TPXSelectAutoErgForm::btn_OKClick()
{
    // The result is reset first, so a refused OK leaves no accepted result behind.
    setResult(0);
    btn_OK->setFocus();
    // A typed number that the edit itself rejects keeps the dialog open with the focus on it.
    if (fld_PXTbNrAusw->isEnabled() && !fld_PXTbNrAusw->text().trimmed().isEmpty() && !fld_PXTbNrAusw->Validate()) {
        fld_PXTbNrAusw->setFocus();
        return;
    }
    if (rb_PXTbNrAusw->isChecked()) {
        const auto refuse = [this](const QString &text) {
            ShowError(text);
            fld_PXTbNrAusw->setFocus();
        };
        // With a discipline chosen, an empty edit and any number above 10 are refused, e.g. 12 is
        // refused while 3 stores 3.
        if (fld_PXTbNrAusw->text().trimmed().isEmpty())
            return refuse(QStringLiteral("unvollstaendige Eingabe"));
        if (fld_PXTbNrAusw->Value() > 10)
            return refuse(QStringLiteral("Es sind max. 10 Disziplinen erlaubt."));
    }
    // Only the chosen discipline is stored; "Gesamtergebnis" stores 0.
    AppCfg().SelDiscipline = std::uint8_t(rb_PXTbNrAusw->isChecked() ? fld_PXTbNrAusw->Value() : 0);
    accept();
}
