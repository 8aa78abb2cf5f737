#pragma once

#include <QDialog>

#include <memory>

class QGroupBox;
class QPushButton;
class QRadioButton;
class Table;
class TBerAuswFrame;
class TDWDBIndexCombobox;

// The report selection dialogs of the participant windows: which
// categories, clubs, participants or addresses a report covers. Each frame
// starts with every row chosen; OK with nothing chosen in the visible frame
// is refused with its message. The owner makes a dialog once when its tables
// are open and shows it again for each report.

// The participant report: by categories, by clubs (both with a sort order of
// the participants within the group) or by single participants.
class TBereichPXTeilnForm : public QDialog
{
    Q_OBJECT
public:
    TBereichPXTeilnForm(QWidget *owner, int stage);
    ~TBereichPXTeilnForm() override;

    void rb_TypKatClick();
    void rb_TypClubClick();
    void rb_TypTeilnClick();
    void btn_OKClick();
    // Only participants with a rented card (the rented-card report).
    void SetRentedCardsOnly(bool on);
    // Only clubs with a number above 0, and their participants (the fee window).
    void SetNumberedClubsOnly(bool on);

    int NameLayout = 0;
    Table *KatDB, *ClubDB, *TeilnDB, *SubTeilnDB;
    TBerAuswFrame *fr_Kat, *fr_Club, *fr_Teiln;
    QRadioButton *rb_TypKat, *rb_TypClub, *rb_TypTeiln;
    QGroupBox *grp_SubIndex;
    TDWDBIndexCombobox *fld_RptSubIndex;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyTeilnFilter();
    int m_stage;
    bool m_rentedOnly = false, m_numberedClubsOnly = false;
};

// The participant-count report: by categories or by clubs.
class TBereichMeldungTzForm : public QDialog
{
    Q_OBJECT
public:
    TBereichMeldungTzForm(QWidget *owner, bool archive);
    ~TBereichMeldungTzForm() override;

    void rb_TypKatClick();
    void rb_TypClubClick();
    void btn_OKClick();

    Table *KatDB, *ClubDB;
    TBerAuswFrame *fr_Kat, *fr_Club;
    QRadioButton *rb_TypKat, *rb_TypClub;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

protected:
    void showEvent(QShowEvent *event) override;
};

// The address report: the addresses of clubs (each club's first address) or
// of participants.
class TBereichAdressForm : public QDialog
{
    Q_OBJECT
public:
    TBereichAdressForm(QWidget *owner, bool archive);
    ~TBereichAdressForm() override;

    void rb_TypClick();
    void btn_OKClick();

    // The offered addresses: a copy of the address records that pass the type.
    Table *AdressDB;
    TBerAuswFrame *fr_Adressen;
    QRadioButton *rb_TypClub, *rb_TypTeiln;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillAddresses();
    bool m_archive;
    QString m_adress, m_club, m_teiln; // table names
};
