#pragma once

#include "finish/ZielProt.h"

#include "shell/ChildForm.h"

class QAction;
class QGroupBox;
class QPushButton;
class TBereichPXZielProtForm;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;

// "Ziel: Weitere Berichte": before the prize-giving the office asks who is
// still out on the course and who has no result. The window prints, over the
// participants chosen in "Bericht auswählen", the finish protocol (start,
// finish and result of each), the check for participants still missing
// (entered and missing per category, then who is missing with his time on
// course) and the participants without classification. Work mode shows the
// output options only; the rows come from TZielReports.
class TPXZielReportsForm : public TChildForm
{
    Q_OBJECT
public:
    TPXZielReportsForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielReportsForm() override;

    // The three reports.
    void miProtokollClick();
    void miZielPruefenClick();
    void miRptNCClick();
    void fld_RptzeitFormatChange();

    TBereichPXZielProtForm *Dialog() const { return m_bereichPXZielProtForm; }
    // How the reports show times and names now (the clock's time for the time on course).
    TZielReportSettings Settings() const;

protected:
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;

    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void InitWindowBounds() override;
    void CloseTables() override;
    void UpdateActions() override;
    void CreateReportDialogs() override;
    bool SelectReport() override;
    void SetupReportGrid() override;
    void BuildReport() override;

    // An empty step before the tables are attached; the participant line
    // of IdNr into row.
    void BeforeAttachTables() {}
    void GetTeilnLine(qint32 idNr, QString &row);

    int Stage = 1;
    Table *ClubDB, *KatDB, *AdressDB, *BahnenDB, *BahnTeilDB, *BahnPostenDB, *TeilnzeitDB;
    QGroupBox *grp_Ausgabe;
    TDWWKZeitTypCombo *fld_RptzeitFormat;
    TDWWKZeitAbsCombo *fld_StartZeitAbs;
    TDWNameLayoutCombo *fld_NameLayout;
    QPushButton *btn_Protokoll, *btn_ZielPruefen, *btn_RptNC;
    QAction *miProtokoll, *miZielPruefen, *miRptNC;
    TBereichPXZielProtForm *m_bereichPXZielProtForm = nullptr;

private:
    void run(int variant, const char *title);
    std::unique_ptr<TZielReports> m_reports;
};
