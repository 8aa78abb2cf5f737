#pragma once

#include "shell/ChildForm.h"

class QAction;
class TBereichClubForm;

// The clubs of the open competition with up to three postal addresses each,
// edited in a grid; an address is edited in the address dialog from the
// ellipsis of its column. Besides it finds a club and reports the chosen
// clubs, with the addresses asked for, as a list, an interface file and
// address labels. The rules are in entries/ClubRules.h.
class TOLMldClubForm : public TChildForm
{
    Q_OBJECT
public:
    TOLMldClubForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TOLMldClubForm() override;

    void miSuchenClick() override;
    // The ellipsis of address column 1..3 on the current club.
    void EditAddressClick(int i);

protected:
    // The window's report settings, as its report choice left them.
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;
    Table *TeilnDB;
    Table *AdressDB;
    Table *AdressLookupDB; // the address texts of the grid, apart from AdressDB's cursor
    TDWDBGrid *ChildDBGrid;
    TBereichClubForm *BereichClubForm = nullptr;
    QAction *miShowAddress1, *miShowAddress2, *miShowAddress3, *miShowN1, *miShowN2, *miShowT1, *miShowT2;
    int OldClubNr = -1; // the number the record had when its edit began, -1 for a new one
    QList<int> ReportAddresses; // the address boxes checked for the current report

    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void InitWorkPanel() override;
    void CheckRecord() override;
    void BeforeDeleteRecord() override;
    void DeleteRecord() override;
    void InsertRecord() override;
    void CreateReportDialogs() override;
    bool SelectReport() override;
    void SetupReportGrid() override;
    void BuildReport() override;
    void GetReportLine(QString &line); // one row of the report, from RptDB
    void FillLabels() override;
    void GetInterfaceHeader(QString &line) override;
    void GetInterfaceLine(QString &line) override;
    virtual void FillClubLabel(int i);

private:
    void bindFieldExtensions();
    int addressColumn(int gridColumn) const;
};
