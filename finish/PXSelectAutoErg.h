#pragma once

#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;
class TDWIntegerEdit;

// "Bericht auswählen" of the automatic preliminary result: with or without
// discipline columns, and the standing at the finish or after a discipline.
// OK refuses an empty number and one above 10 and writes the choice into
// SelDiscipline of the program settings.
class TPXSelectAutoErgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPXSelectAutoErgForm(QWidget *owner);

    void btn_OKClick();
    void rb_PXTbNrClick();
    bool WithDisciplines() const;

    QGroupBox *grp_Layout, *grp_TbNr;
    QRadioButton *rb_LayoutEinfach, *rb_LayoutDisziplinen, *rb_PXTbNrAlle, *rb_PXTbNrAusw;
    TDWIntegerEdit *fld_PXTbNrAusw;
    QPushButton *btn_OK, *btn_Abbrechen;

protected:
    void showEvent(QShowEvent *event) override;
};
