#pragma once

#include "finish/ResultList.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class QComboBox;
class QGroupBox;
class QPushButton;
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
class TBereichPXErgebnisForm : public QDialog
{
    Q_OBJECT
public:
    // Made for the stage; the tables open at once (a failure shows the error
    // and leaves the grids empty).
    static TBereichPXErgebnisForm *CreateForEtappe(QWidget *owner, int stage);
    ~TBereichPXErgebnisForm() override;

    void SetEtappe(int stage);
    void btn_OKClick();
    // The category types choose the categories again.
    void rb_KatTypClick();
    void SelectKatByTyp();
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

    // Set by the window before each showing: how the participant grid
    // writes names.
    int NameLayout = 0;

    Table *ClubDB, *RefClubDB, *KatDB, *TeilnDB, *SubTeilnDB, *BahnenDB, *MemNatDB;
    TBerAuswFrame *fr_Kat, *fr_Club, *fr_Nat, *fr_Teiln, *fr_Bahnen;
    QWidget *pn_Kat, *pn_Club, *pn_Nat, *pn_Bahnen;
    QGroupBox *grp_Typ;
    QRadioButton *rb_TypKat, *rb_TypClub, *rb_TypTeiln, *rb_TypBahn, *rb_TypClubExtEinzeln, *rb_TypClubExtZusammen,
        *rb_TypNat;
    // Category panel.
    QGroupBox *grp_KatTyp, *grp_KatAnz, *grp_KatTbNr;
    QRadioButton *rb_KatTyp1, *rb_KatTyp2;
    QComboBox *fld_KatTyp1, *fld_KatTyp2;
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
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

protected:
    TBereichPXErgebnisForm(QWidget *owner, int stage);
    void showEvent(QShowEvent *event) override;

private:
    void showPanel(QWidget *panel);
    void showClubPanel(bool sorted);
    void openTables();
    // The designed start: settings, all rows chosen, the nation list.
    void initialise();
    void fillNations();
    void takeSettings();
    // A refusal: the text in an error box, the focus on the field. False.
    bool refuse(const QString &text, QWidget *field = nullptr);
    bool checkCounts(QRadioButton *erste, TDWIntegerEdit *count, QGroupBox *tbNr, QRadioButton *tbNrAusw,
                     TDWIntegerEdit *discipline);
    QList<int> chosenNumbers(TBerAuswFrame *frame, Table &table, const QString &field) const;
    QList<std::pair<QRadioButton *, QWidget *>> typePanels() const;

    int m_stage = 1;
    QString m_stageDigit = QStringLiteral("1");
    bool m_creating = true;
};
