#pragma once

#include "core/WKZeit.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class Table;
class TDWDBEdit;

// "Startlisten-Organisation": the modal dialog that edits the start
// organisation of the category (or, in TPXStlOrgBahnForm, the course) on
// which the caller's table stands. Results: 1 stored, 4 removed ("Entfernen"),
// 2 cancelled; after 1 and 4 the caller's table stands on the edited record.
class TPXStlOrgKatForm : public QDialog
{
    Q_OBJECT
public:
    // presetChannel above 0: the caller dropped the unit on that channel at
    // presetFirstStart.
    static TPXStlOrgKatForm *CreateForKat(QWidget *owner, Table &table, int entryCount, int presetChannel,
                                          TWKZeit presetFirstStart, int stage, TWKZeit zeroTime, bool absolute,
                                          int timeFormat);
    ~TPXStlOrgKatForm() override;

    void btn_OKClick();
    void btn_resetClick();

    QGroupBox *grp_Unit, *grp_Org;
    QLineEdit *fld_Nr, *fld_Kurz, *fld_Lang, *fld_Anz;
    TDWDBEdit *fld_Startbox, *fld_Vakant, *fld_StartZ1, *fld_StartInt, *fld_Startplatz;
    QComboBox *fld_StartTyp;
    QPushButton *btn_OK, *btn_Cancel, *btn_reset, *btn_Hilfe;

protected:
    TPXStlOrgKatForm(QWidget *owner, Table &table, bool course, int entryCount, int presetChannel,
                     TWKZeit presetFirstStart, int stage, TWKZeit zeroTime, bool absolute, int timeFormat);
    void store(int result);
    void showStartType();

    Table &m_caller;
    Table *m_db;
    bool m_course;
    int m_stage;
};

// The same dialog on the course table Bahnen (no start place).
class TPXStlOrgBahnForm : public TPXStlOrgKatForm
{
    Q_OBJECT
public:
    static TPXStlOrgBahnForm *CreateForBahn(QWidget *owner, Table &table, int entryCount, int presetChannel,
                                            TWKZeit presetFirstStart, int stage, TWKZeit zeroTime, bool absolute,
                                            int timeFormat);

private:
    using TPXStlOrgKatForm::TPXStlOrgKatForm;
};
