#pragma once

#include "startlists/StlListen.h"

#include "shell/ChildForm.h"

#include <functional>

class QAction;
class QGroupBox;
class TBereichPXStartlistenForm;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;

// "Startlisten ausgeben": prints and exports the start lists. Work mode only
// shows the output options (time format, clock or relative times, name
// layout); "Bericht" asks the selection dialog which list to build and the
// rows come from TStlListBuilder (startlists/StlListen.h). From the report
// the base prints, publishes, writes the interface file and the labels.
class TPXStlListenForm : public TChildForm
{
    Q_OBJECT
public:
    TPXStlListenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXStlListenForm() override;

    void fld_StartzeitFormatChange();
    // Sends each club its start list (club lists only).
    void miSendEMailsClick();

    // Runs the selection dialog; the default shows it modally. Tests and the
    // window pictures choose without a modal loop.
    std::function<bool(TBereichPXStartlistenForm &)> RunReportChoice;

protected:
    // The window's report settings, as its report choice left them.
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;
    Table *KatDB, *ClubDB, *AdressDB, *BahnenDB, *BahnTeilDB, *EMailMemDB;
    QGroupBox *grp_Ausgabe;
    TDWNameLayoutCombo *fld_NameLayout;
    TDWWKZeitTypCombo *fld_StartzeitFormat;
    TDWWKZeitAbsCombo *fld_StartZeitAbs;
    QAction *miSendEMails, *tbSendEMails;
    TBereichPXStartlistenForm *m_bereichPXStartlistenForm = nullptr;

    int Stage = 1;
    QString StageDigit = QStringLiteral("1");
    QString m_wkName;

    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void InitWindowBounds() override;
    void UpdateActions() override;
    void CloseTables() override;
    void CreateReportDialogs() override;
    bool SelectReport() override;
    bool AllowXMLInterface() override;
    void SetupReportGrid() override;
    void BuildReport() override;
    void GetInterfaceHeader(QString &line) override;
    void GetInterfaceLine(QString &line) override;
    void FillLabels() override;
    void FillLabel() override;
    void WriteInterfaceFile() override;
    std::unique_ptr<TXMLListRecords> XMLListRecords() override;

    // The output options as the list builder takes them.
    TStlListSettings ListSettings() const;
};
