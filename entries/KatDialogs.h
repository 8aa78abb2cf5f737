#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class Table;
class TBerAuswFrame;
class TDWIntegerEdit;

// Finds a category in the caller's open Kat or ArKat table: by short name
// when the table's order is the index "KatKurz", else by number. OK moves
// the caller's table to the nearest category at or after the entry and
// returns 1; Abbrechen leaves it where it was. The start-list windows use it
// too.
class TSuchKatForm : public QDialog
{
    Q_OBJECT
public:
    TSuchKatForm(QWidget *owner, Table &table);
    ~TSuchKatForm() override;

    bool ByShortName() const { return m_byShortName; }
    void btn_OKClick();

    TDWIntegerEdit *fld_KatNr;
    QComboBox *fld_KatKurz;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

private:
    Table &m_table;
    std::unique_ptr<Table> m_list; // the second cursor the short names are read through
    bool m_byShortName;
    bool m_listOpen = true;
};

// Chooses the categories of the category report, with their sort order.
// OK with no category chosen is refused.
class TBereichKatForm : public QDialog
{
    Q_OBJECT
public:
    TBereichKatForm(QWidget *owner, bool archive);
    ~TBereichKatForm() override;

    void btn_OKClick();
    Table &KatDB() { return *m_kat; }

    TBerAuswFrame *fr_Kat;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Table> m_kat;
};

// Merge: the categories "Von" and "Nach", each chosen by short name.
class TMoveKatForm : public QDialog
{
    Q_OBJECT
public:
    TMoveKatForm(QWidget *owner, Table &kat);
    ~TMoveKatForm() override;

    // The chosen numbers; -1 when none.
    int VonKatNr() const;
    int NachKatNr() const;
    void btn_OKClick();

    QComboBox *fld_Von, *fld_Nach;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;
};
