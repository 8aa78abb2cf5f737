#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class Table;
class TBerAuswFrame;
class TDWDBEdit;
class TDWIntegerEdit;

// The dialogs around clubs and addresses: the club search, the choice of
// clubs for a report, the club dialog (a club with its first address) and
// the address dialog. Their rules are in entries/ClubRules.h.

// Finds a club in the caller's open Club or ArClub table: by place when the
// table's order is the index "OrtAbk", else by number. OK moves the caller's
// table to the nearest club at or after the entry; Abbrechen leaves it.
class TSuchClubForm : public QDialog
{
    Q_OBJECT
public:
    TSuchClubForm(QWidget *owner, Table &table);
    ~TSuchClubForm() override;

    bool ByPlace() const { return m_byPlace; }
    void btn_OKClick();

    TDWIntegerEdit *fld_ClubNr;
    QLineEdit *fld_Club;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

private:
    Table &m_table;
    bool m_byPlace;
};

// Chooses the clubs of a club report with their order, and which of the
// three addresses go with them. On Club of the competition, or ArClub of the
// archive. OK with no club chosen is refused.
class TBereichClubForm : public QDialog
{
    Q_OBJECT
public:
    TBereichClubForm(QWidget *owner, bool archive);
    ~TBereichClubForm() override;

    void btn_OKClick();
    Table &ClubDB() { return *m_club; }
    // Only clubs above 0 (the vacant club left out), for the windows that
    // have no use for it; off unless switched on.
    void SetFiltered(bool on);
    bool Filtered() const { return m_filtered; }
    // Hides the group "Adressen mit ausgeben"; the selection takes its room.
    void HideAdressOptions();
    // The checked address boxes, as 1..3.
    QList<int> CheckedAddresses() const;

    TBerAuswFrame *fr_Club;
    QGroupBox *grp_Adressen;
    QCheckBox *fld_ShowAdresse1, *fld_ShowAdresse2, *fld_ShowAdresse3;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Table> m_club;
    bool m_filtered = false;
};

// A club with its first address, edited together. A new club (number below
// 0 or not found) is stored at once as "Verein <nr>" with an empty address,
// so other windows see it meanwhile; Abbrechen, Escape and the close box
// remove both again. OK checks the club and stores club and address in one
// transaction.
class TClubForm : public QDialog
{
    Q_OBJECT
public:
    // club and adress: the caller's tables; the dialog works on its own
    // cursors on the same tables.
    TClubForm(QWidget *owner, int clubNr, const Table &club, const Table &adress);
    ~TClubForm() override;

    // False when the club could not be prepared (the failure has been shown).
    bool Prepared() const { return m_prepared; }
    bool IsNew() const { return m_new; }
    // The club's number after OK, -1 otherwise.
    int Result() const { return m_result; }
    void btn_OKClick();
    void reject() override;

    Table &ClubDB() { return *m_club; }
    Table &AdressDB() { return *m_adress; }

    TDWDBEdit *fld_ClubNr, *fld_Abk, *fld_Ort, *fld_Nat;
    TDWDBEdit *fld_Name, *fld_Strasse, *fld_Zus, *fld_PLZ, *fld_AdrOrt, *fld_Tel, *fld_Fax, *fld_EMail;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

private:
    void prepare(int clubNr);
    // Cancel: pending edits dropped, a new club removed again.
    void discard();
    bool storeTypedTexts();
    std::unique_ptr<Table> m_club, m_adress;
    bool m_prepared = false;
    bool m_new = false;
    bool m_finished = false;
    int m_result = -1;
    int m_earlierNr = -1;
};

// Runs the club dialog modally (owner: the main window when there is one).
// Returns the club's number after OK, -1 after cancel or failure. The caller
// reloads its club list when the result is above 0.
int EditClub(int clubNr, const Table &club, const Table &adress);

// An address, new (IdNr below 0 or not found; stored at once) or existing.
// OK stores it, "Löschen" deletes it, Abbrechen (Escape, the close box)
// removes a new one again.
class TAdressForm : public QDialog
{
    Q_OBJECT
public:
    TAdressForm(QWidget *owner, int idNr, const QString &ownerName, const Table &adress);
    ~TAdressForm() override;

    bool Prepared() const { return m_prepared; }
    bool IsNew() const { return m_new; }
    // After OK the address's IdNr, after "Löschen" -1, else the IdNr given.
    int Result() const { return m_result; }
    void btn_OKClick();
    void btn_LoeschenClick();
    void reject() override;

    Table &AdressDB() { return *m_adress; }

    TDWDBEdit *fld_Name, *fld_Strasse, *fld_Zus, *fld_PLZ, *fld_Ort, *fld_Tel, *fld_Fax, *fld_EMail;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe, *btn_Loeschen;

private:
    void prepare(int idNr);
    // Cancel: the pending edit dropped, a new address removed again.
    void discard();
    std::unique_ptr<Table> m_adress;
    bool m_prepared = false;
    bool m_new = false;
    bool m_finished = false;
    int m_given;
    int m_result;
};

// Runs the address dialog modally; the result as TAdressForm::Result.
int EditAdress(int idNr, const QString &ownerName, const Table &adress);
