#pragma once

#include "core/WKZeit.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QPushButton;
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
class TBereichPXStartlistenForm : public QDialog
{
    Q_OBJECT
public:
    // Made for the stage; the tables open at once (a failure shows the error
    // and leaves the grid empty).
    static TBereichPXStartlistenForm *CreateForEtappe(QWidget *owner, int stage);
    ~TBereichPXStartlistenForm() override;

    void SetEtappe(int stage);
    // The channels 1..DefStartboxes, the start places and the category types
    // of the competition; every row of every grid chosen.
    void FillSelections();
    // False after showing why the visible panel's choice is empty.
    bool CheckSelection();
    void btn_OKClick();
    void SelectKatByTyp();
    void fld_KatStartPlatzChange();
    void rb_KatTypClick();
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
    int NameLayout = 0;
    void SetTimeFormat(int format, bool clockTime, TWKZeit zeroTime);
    // The start place of the starter list: -1 for "Alle".
    int StartPlace = -1;

    Table *KatDB, *ClubDB, *BahnenDB, *TeilnDB, *SubTeilnDB, *StartboxDB;
    TBerAuswFrame *fr_Kat, *fr_Club, *fr_Bahnen, *fr_Teiln, *fr_STartZ;
    QRadioButton *rb_TypKat, *rb_TypClub, *rb_TypTeiln, *rb_TypStartZ, *rb_TypBahn;
    QWidget *pnl_Kat, *pnl_Club, *pnl_Teiln, *pnl_StartZ, *pnl_Bahn;
    QRadioButton *rb_RptKatNormal, *rb_RptKatIndex, *rb_RptBahnenNormal, *rb_RptBahnenIndex;
    TDWDBIndexCombobox *fld_RptSubIndex, *fld_RptSubIndexKat, *fld_RptSubIndexBahnen;
    QRadioButton *rb_KatTyp1, *rb_Kattyp2;
    QComboBox *fld_KatTyp1, *fld_KatTyp2, *fld_KatStartPlatz, *fld_StartZStartPlatz;
    TDWWKZeitEdit *fld_StartZVon, *fld_StartZBis;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

protected:
    TBereichPXStartlistenForm(QWidget *owner, int stage);
    void showEvent(QShowEvent *event) override;

private:
    void showPanel(QWidget *panel);
    void bindStageFields();
    void openTables();
    QList<int> chosenNumbers(TBerAuswFrame *frame, Table &table, const QString &field) const;
    int m_timeFormat = 0;
    bool m_clockTime = false;
    TWKZeit m_zeroTime = 0;
    int m_stage = 1;
    QString m_stageDigit = QStringLiteral("1");
    bool m_creating = true;
};
