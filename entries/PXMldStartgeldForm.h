#pragma once

#include "entries/StartgeldRules.h"

#include "shell/ChildForm.h"

#include <map>

class QAction;
class TBereichClubForm;
class TBereichPXTeilnForm;

// The entry fees of the clubs: per club the special fees it ordered and
// what it paid as a whole, beside what its participants paid each. Reports
// the fee overview, the fee statements per club or per participant, the
// receipts (also empty ones to fill in by hand) and mails each club its
// statement. Only clubs numbered above 0 take part. The sums and report rows
// are in entries/StartgeldRules.h.
class TPXMldStartgeldForm : public TChildForm
{
    Q_OBJECT
public:
    TPXMldStartgeldForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXMldStartgeldForm() override;

    void miSuchenClick() override;
    void miAbrechnungClick();
    void miQuittungenClick();
    void miLeereQuittungenClick();
    void miEMailClick();
    void miEinstellungenClick();

protected:
    // The window's report settings, as its report choice left them.
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;
    Table *ClubRptDB; // the clubs of the report: RptDB
    Table *KatDB, *BahnenDB, *TeilnDB, *AdressDB;
    Table *MailListDB;
    TDWDBGrid *ChildDBGrid;
    TBereichClubForm *BereichClubForm = nullptr;
    TBereichPXTeilnForm *BereichTeilnForm = nullptr;
    QAction *miAbrechnung, *miQuittungen, *miLeereQuittungen, *miEMail, *miEinstellungen;
    QAction *tbAbrechnung, *tbQuittungen, *tbEMail;
    std::map<int, ClubFeeSums> PaidSums; // the paid-sum store
    FeeSettings Fees;
    int EmptyReceipts = 3;

    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void RefreshData() override;
    void UpdateActions() override;
    void CheckRecord() override;
    void CreateReportDialogs() override;
    bool SelectReport() override;
    void SetupReportGrid() override;
    void AdjustReportLayout() override;
    void BuildReport() override;
    void FillLabels() override;
    void GetInterfaceHeader(QString &line) override;
    void GetInterfaceLine(QString &line) override;

    // Rebuilds the paid-sum store.
    void BuildPaidSums();
    // The fee names as the titles of the count columns.
    void SetFeeTitles();
    FeeRowSettings RowSettings() const;
    // The participant report dialog; false when cancelled. Sets the variant 21 or 22.
    bool SelectStatement();
    QList<int> ChosenClubs(bool fromStatementDialog) const;
    QList<int> ChosenParticipants() const;
};
