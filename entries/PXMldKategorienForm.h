#pragma once

#include "shell/ChildForm.h"

class QAction;
class TBereichKatForm;

// The categories of the open competition: number, short and long name,
// fees, sex and lowest age, category types, start place and a text, edited
// in a grid. Besides it finds a category, merges two categories (moves the
// participants of one into the other), and reports the chosen categories as
// a list, an interface file and labels. The checks and the merge are in
// entries/KatRules.h.
class TPXMldKategorienForm : public TChildForm
{
    Q_OBJECT
public:
    TPXMldKategorienForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXMldKategorienForm() override;

    void miSuchenClick() override;
    void miMoveKatClick();

protected:
    // The window's report settings, as its report choice left them.
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;
    Table *TeilnDB;
    TDWDBGrid *ChildDBGrid;
    TBereichKatForm *m_bereichKatForm = nullptr;
    QAction *miMoveKat;
    QAction *miShowAlter, *miShowStartplatz, *miShowKatTx, *miShowCattype1, *miShowCattype2, *miShowSF2;
    int m_oldKatNr = -1; // the number the record had when its edit began, -1 for a new one

    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void InitWorkPanel() override;
    void UpdateActions() override;
    void CheckRecord() override;
    void BeforeDeleteRecord() override;
    void InsertRecord() override;
    void CreateReportDialogs() override;
    bool SelectReport() override;
    void BuildReport() override;
    void GetInterfaceHeader(QString &line) override;
    void GetInterfaceLine(QString &line) override;
    void FillLabel() override;

private:
    void bindFieldExtensions();
    QString m_wkName; // for the labels
};
