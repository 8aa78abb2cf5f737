#pragma once

#include "entries/BerGruppenForm.h"
#include "finish/ResultList.h"

#include <QList>
#include <QStringList>

class QGroupBox;
class QRadioButton;
class Table;
class TBerAuswFrame;
class TDWDBIndexCombobox;
class TDWIntegerEdit;

// Chooses what a list of the results window covers: the grouping (categories,
// clubs, clubs with the leaders, press, press by nations, single
// participants, courses), the groups, how many participants a group shows,
// the standing after a discipline and the layout with or without discipline
// columns. The window makes the dialog once and shows it before each list,
// so the choice stays while the window is open; it hides the groupings that
// do not fit the list and reads the choice after OK. OK writes ResultType,
// ResultNum and SelDiscipline into the program settings.
//
// The reserve category, its participants and the vacant places are never
// offered.
class TBereichPXErgebnisForm : public TBereichGruppenForm
{
    Q_OBJECT
public:
    // Made for the stage; the tables open at once (a failure shows the error
    // and leaves the grids empty).
    static TBereichPXErgebnisForm *CreateForEtappe(QWidget *owner, int stage);

    void btn_OKClick();
    void rb_TypKatClick();
    void rb_TypClubClick();
    void rb_TypClubExtEinzelnClick();
    void rb_TypClubExtZusammenClick();
    void rb_TypNatClick();
    void rb_TypTeilnClick();
    void rb_TypBahnClick();
    // "Wieviele Teilnehmer?" and "Welcher Zwischenstand?" of both panels.
    void rb_AnzahlClick();
    void rb_TbNrClick();

    // What the window reads after OK.
    TResultGroup Group() const;
    QList<int> SelectedKats() const;    // in the grid's order
    QList<int> SelectedClubs() const;
    QList<int> SelectedCourses() const;
    QList<int> SelectedTeiln() const;
    QStringList SelectedNations() const;
    // The leaders per category of the extended club, press and nations lists.
    int LeadersPerKat() const;
    // The order of the club list's participants: the participant table's
    // index chosen under "Teilnehmer sortiert nach" (empty: order of entry).
    QString ParticipantOrder() const;
    // "Mit Disziplinen" chosen while the layout group shows.
    bool WithDisciplines() const;

    Table *RefClubDB, *MemNatDB;
    TBerAuswFrame *fr_Nat;
    QWidget *pn_Kat, *pn_Club, *pn_Nat, *pn_Bahnen;
    QGroupBox *grp_Typ;
    QRadioButton *rb_TypKat, *rb_TypClub, *rb_TypTeiln, *rb_TypBahn, *rb_TypClubExtEinzeln, *rb_TypClubExtZusammen,
        *rb_TypNat;
    // Category panel.
    QGroupBox *grp_KatTyp, *grp_KatAnz, *grp_KatTbNr;
    QRadioButton *rb_KatAlle, *rb_KatGewertet, *rb_KatErste;
    TDWIntegerEdit *fld_DrErgAnzKat;
    QRadioButton *rb_KatTbNrAlle, *rb_KatTbNrAusw;
    TDWIntegerEdit *fld_PXTbNrAusw;
    // Course panel.
    QGroupBox *grp_BahnAnz, *grp_BahnTbNr;
    QRadioButton *rb_BahnAlle, *rb_BahnGewertet, *rb_BahnErste;
    TDWIntegerEdit *fld_DrERgAnzBahn;
    QRadioButton *rb_BahnTbNrAlle, *rb_BahnTbNrAusw;
    TDWIntegerEdit *fld_PXTbNrAuswBAhn;
    // Club panel.
    QGroupBox *grp_ClubSort, *grp_ClubExt;
    TDWDBIndexCombobox *fld_RptSubIndex;
    TDWIntegerEdit *fld_ClubExtAnzKat;
    // Nation panel.
    TDWIntegerEdit *fld_NatAnzKat;
    QGroupBox *grp_Layout;
    QRadioButton *rb_LayoutEinfach, *rb_LayoutDisziplinen;

protected:
    TBereichPXErgebnisForm(QWidget *owner, int stage);
    void showEvent(QShowEvent *event) override;

private:
    void showClubPanel(bool sorted);
    // The designed start: settings, all rows chosen, the nation list.
    void initialise();
    void fillNations();
    void takeSettings();
    // A refusal: the text in an error box, the focus on the field. False.
    bool refuse(const QString &text, QWidget *field = nullptr);
    bool checkCounts(QRadioButton *erste, TDWIntegerEdit *count, QGroupBox *tbNr, QRadioButton *tbNrAusw,
                     TDWIntegerEdit *discipline);
    QList<std::pair<QRadioButton *, QWidget *>> typePanels() const;
};
