#pragma once

#include "core/SILostList.h"
#include "shell/ChildForm.h"

#include <QDialog>

#include <memory>

class QAction;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TBerAuswFrame;
class TDWIntegerEdit;

// The lost and stolen SportIdent cards, kept once for all competitions in the
// archive: the list edited in a grid, its report and list file, the check
// whether a participant of the open competition uses a lost card, and the
// import of a list file. The rules are in core/SILostList.h.
class TPXSILostForm : public TChildForm
{
    Q_OBJECT
public:
    TPXSILostForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXSILostForm() override;

    void miSuchenClick() override;
    void miRptCheckClick();
    void miImportClick();

protected:
    // The window's report settings, as its report choice left them.
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;
    TDWDBGrid *ChildDBGrid;
    Table *TeilnDB, *KatDB, *BahnenDB, *ClubDB;
    class TBereichSILostForm *m_bereichSILostForm = nullptr;
    QAction *miRptCheck, *miImport;
    int Stage = 1;
    bool CheckRequested = false;

    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void UpdateActions() override;
    void CheckRecord() override;
    void InsertRecord() override;
    void CreateReportDialogs() override;
    bool SelectReport() override;
    void BuildReport() override;
    void GetReportLine(QString &line); // one row of the report, from RptDB
    void GetInterfaceHeader(QString &line) override;
    void GetInterfaceLine(QString &line) override;

private:
    void bindFieldExtensions();
    void buildCheckReport();
};

// Finds an entry of the lost-card list: by card number on the primary
// order, by date on the order "Datum".
class TSuchSILostForm : public QDialog
{
    Q_OBJECT
public:
    TSuchSILostForm(QWidget *owner, Table &table);
    bool ByDate() const { return m_byDate; }
    void btn_OKClick();

    TDWIntegerEdit *fld_SIKartenNr;
    QLineEdit *fld_Datum;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

private:
    Table &m_table;
    bool m_byDate;
};

// Chooses the entries of the lost-card list report.
class TBereichSILostForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBereichSILostForm(QWidget *owner);
    ~TBereichSILostForm() override;
    void btn_OKClick();
    Table &SILostDB() { return *m_silost; }

    TBerAuswFrame *fr_SILost;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Table> m_silost;
};

// Imports a lost-card list file: the file, its format and whether the list
// is replaced or added to. The log of refused lines and the counts show in
// report mode.
class TOLSILostImportForm : public TChildFormAllg
{
    Q_OBJECT
public:
    TOLSILostImportForm(QWidget *owner, IMainFormUtil *mainFormUtil);

    // Runs the import; false when it was refused before it began (the
    // refusal has been shown).
    bool miImportClick();
    void btn_DateiClick();
    const SILostImportLog &Log() const { return m_log; }

    QLineEdit *fld_Datei;
    QToolButton *btn_Datei;
    QRadioButton *rb_CSV, *rb_SSD, *rb_Loeschen, *rb_Hinzufuegen;
    QComboBox *fld_Trennzeichen, *fld_Textbegrenzer;
    QLineEdit *fld_Anderes;
    QAction *miImport;

protected:
    void InitWindowBounds() override;
    void InitWorkPanel() override;
    void UpdateActions() override;
    void BuildReport() override;

private:
    void formatChanged();
    SILostImportLog m_log;
    bool m_imported = false;
};
