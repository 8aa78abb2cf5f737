#pragma once

#include "core/WKZeit.h"
#include "entries/BerGruppenForm.h"

class QComboBox;
class QRadioButton;
class Table;
class TBerAuswFrame;
class TDWDBIndexCombobox;
class TDWWKZeitEdit;

struct TStlListSelection;

// Chooses the start list the start-list window builds: by categories, clubs,
// single participants, courses, or the starter's list of chosen start
// channels within a start-time window. The window makes the dialog once when
// its tables are open and shows it again for every report, so the choice
// stays while the window is open. Every row is chosen at first; the reserve
// category and its participants are never offered.
class TBereichPXStartlistenForm : public TBereichGruppenForm
{
    Q_OBJECT
public:
    // Made for the stage; the tables open at once (a failure shows the error
    // and leaves the grid empty).
    static TBereichPXStartlistenForm *CreateForEtappe(QWidget *owner, int stage);

    // The channels 1..DefStartboxes, the start places and the category types
    // of the competition; every row of every grid chosen.
    void FillSelections();
    // False after showing why the visible panel's choice is empty.
    bool CheckSelection();
    void btn_OKClick();
    void fld_KatStartPlatzChange();
    void rb_RptKatNormalClick();
    void rb_RptBahnenNormalClick();
    void rb_TypKatClick();
    void rb_TypClubClick();
    void rb_TypTeilnClick();
    void rb_TypStartZClick();
    void rb_TypBahnClick();

    // What the report window reads after OK, as the builder takes it.
    TStlListSelection Selection() const;
    // The report variant of the checked type.
    int ReportVariant() const;

    // Set by the report window before each showing: the start times and the
    // "von"/"bis" edits then read and show in its format.
    void SetTimeFormat(int format, bool clockTime, TWKZeit zeroTime);

    Table *StartboxDB;
    TBerAuswFrame *fr_STartZ;
    QRadioButton *rb_TypKat, *rb_TypClub, *rb_TypTeiln, *rb_TypStartZ, *rb_TypBahn;
    QWidget *pnl_Kat, *pnl_Club, *pnl_Teiln, *pnl_StartZ, *pnl_Bahn;
    QRadioButton *rb_RptKatNormal, *rb_RptKatIndex, *rb_RptBahnenNormal, *rb_RptBahnenIndex;
    TDWDBIndexCombobox *fld_RptSubIndex, *fld_RptSubIndexKat, *fld_RptSubIndexBahnen;
    QRadioButton *rb_Kattyp2; // the second category type (rb_KatTyp2)
    QComboBox *fld_KatStartPlatz, *fld_StartZStartPlatz;
    TDWWKZeitEdit *fld_StartZVon, *fld_StartZBis;

protected:
    TBereichPXStartlistenForm(QWidget *owner, int stage);
    void showEvent(QShowEvent *event) override;

private:
    void bindStageFields();
    void bindStageNumbers();
    int m_timeFormat = 0;
    bool m_clockTime = false;
    TWKZeit m_zeroTime = 0;
    // The start place of the starter list: -1 for "Alle".
    int m_startPlace = -1;
};
