#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class Table;
class TBerAuswFrame;
class TDWIntegerEdit;

// Finds a course by number in the caller's Bahnen table: on OK the table
// stands on that course, or on the next higher one.
class TSuchBahnForm : public QDialog
{
    Q_OBJECT
public:
    TSuchBahnForm(QWidget *owner, Table &bahnen);
    void btn_OKClick();

    TDWIntegerEdit *fld_BahnNr;
    QPushButton *btn_OK, *btn_Cancel;

private:
    Table &m_bahnen;
};

// The courses of the course report.
class TBereichPXBahnForm : public QDialog
{
    Q_OBJECT
public:
    TBereichPXBahnForm(QWidget *owner, int stage);
    ~TBereichPXBahnForm() override;
    void SetRunNumber(int stage) { m_stage = stage; }
    void btn_OKClick();

    Table *BAhnenDB;
    TBerAuswFrame *fr_Bahn;
    QPushButton *btn_OK, *btn_Cancel, *btn_Hilfe;

protected:
    void showEvent(QShowEvent *event) override;

private:
    int m_stage;
};

// Gives selected categories the course shown, or takes their course away.
// Stays open for the next course.
class TPXBAhnZuKatForm : public QDialog
{
    Q_OBJECT
public:
    TPXBAhnZuKatForm(QWidget *owner, int stage, const Table &bahnen);
    ~TPXBAhnZuKatForm() override;
    void btn_OKClick();
    void btn_CancelClick();

    Table *KatDB, *BAhnenDB, *LookupBahnenDB;
    TBerAuswFrame *fr_Kat;
    QLineEdit *fld_BahnNr, *fld_Bez;
    QPushButton *nav_Prior, *nav_Next;
    QPushButton *btn_OK, *btn_Cancel, *btn_Close, *btn_Hilfe;

private:
    void assign(int course);
    void showCourse();
    QString m_courseField;
};

// Runs the category assignment for the course the table stands on.
void ShowBahnZuKatDialog(int stage, const Table &bahnen, QWidget *owner = nullptr);
