#pragma once

#include "finish/CardMove.h"
#include "finish/PXZielZeitenAuswerten.h"

#include <memory>

class QPushButton;
class QToolButton;
class TDBSITeilnSatz;

// Zeiten auswerten (SPORTident): the time evaluation with the group "Chip"
// beside the times. It shows the stored card of the chosen participant (read
// time, card number, the special punches and the punch list), or of any
// card the office browses to or searches by number, with its owner in black
// (the chosen participant or nobody), green (a reserve place) or red
// (another runner). The shown card is given to the chosen participant, or
// the participant's card taken away, each in one transaction (TCardMove).
class TPXZielZeitenAuswertenSIForm : public TPXZielZeitenAuswertenForm
{
    Q_OBJECT
public:
    TPXZielZeitenAuswertenSIForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielZeitenAuswertenSIForm() override;

    void RefSITeilnDBAfterScroll();
    void tbRefSIKarteSuchenClick();
    void btn_AssignSIKarteClick();
    void btn_DeleteSIKarteClick();
    void miSICfgClick();
    // The owner of the shown card as the panel colours it.
    enum class Owner { Self, Reserve, Other };
    Owner ShownOwner() const { return m_owner; }
    QStringList StempelLines() const;

protected:
    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void RefreshData() override;
    void ShowTeilnZeiten() override;
    void SetupZeitEdits() override;
    void FollowZeroTime() override;

    void ShowCard();
    TCardEntrySettings MoveSettings() const;

    std::unique_ptr<TDBSITeilnSatz> m_card;
    Table *SITeilnDB, *RefSITeilnDB, *RefTeilnDB;
    QGroupBox *grp_Chip;
    QLineEdit *fld_SIKartenNr, *fld_Lesezeit, *fld_aktStartNr, *fld_aktName;
    QToolButton *nav_SITeilnPrior, *nav_SITeilnNext, *tbRefSIKarteSuchen;
    QLineEdit *fld_StartCodenr, *fld_ZielCodenr, *fld_CheckCodeNr, *fld_ClearCodeNr;
    TDWWKZeitEdit *fld_StartStempel, *fld_ZielStempel, *fld_CheckStempel, *fld_ClearStempel;
    QListView *fld_Stempel;
    QStringListModel *m_stempelModel;
    TZeitListDelegate *m_stempelDelegate;
    QPushButton *btn_AssignSIKarte, *btn_DeleteSIKarte;
    QAction *miSICfg, *tbSICfg;

private:
    void stepCards(bool forward);
    Owner m_owner = Owner::Self;
};
