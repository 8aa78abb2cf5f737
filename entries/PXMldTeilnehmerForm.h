#pragma once

#include "entries/EntryFormats.h"
#include "entries/MldTeilnRules.h"

#include "core/KatByAge.h"
#include "core/Money.h"
#include "core/WKZeit.h"
#include "platform/Table.h"
#include "shell/ChildForm.h"

#include <memory>

class QAction;
class QCheckBox;
class TBereichAdressForm;
class TBereichMeldungTzForm;
class TBereichPXTeilnForm;
class TDWFieldEXClub;
class TDWFieldEXKatKurz;
class TDWFieldEXWKZeit;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;
class TMldArchivLink;
class TTeilnLabelBook;
class TTeilnListLookups;
class TTeilnListRows;

// The entries of the open competition: one grid row per participant, filled
// with defaults when it is new (the category, club, block and sex of the row
// before, the next start number, the fee of the category, the start time of
// the course), checked before it is stored (entries/MldTeilnRules.h), with
// view options, layout presets and the step to the next participant without
// card. Report mode lists the entries by participants, categories or clubs,
// the rented cards, the counts per category or club and the addresses, on
// paper, labels, in interface files, as IOF XML entry list and by mail.
class TPXMldTeilnehmerForm : public TChildForm
{
    Q_OBJECT
public:
    TPXMldTeilnehmerForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXMldTeilnehmerForm() override;

    // The report variants and the menu command that asks for them.
    enum ReportKind { EntryReport = 1, CountReport = 2, AddressReport = 4 };

    void miSuchenClick() override;
    void miMldJumpSIClick();
    void miMldInsertFilterClick();
    void ShowFieldClick(QAction *item);
    // 0 "Voranmeldungen mit Archiv", 1 "Voranmeldungen ohne Archiv", 2 "Nachmeldungen".
    void LayoutPresetClick(int preset);
    void ReportCommandClick(ReportKind kind, bool rented);
    void miSendEMailsClick();
    void miMldClubNeuClick();
    void miMldClubEditClick();
    void miEditAdressClick();
    void fld_Startgeld2Click();
    void fld_StartzeitFormatChange();

    // The fee of the participant's category with the window's choice of the
    // second fee.
    Money GetKatStartgeld(const Table &teiln, Table &kat);
    // The category of the runner's age and sex (-1: none).
    int FindKatByAge(const QVariant &jgg, const QVariant &maennlich) const;
    virtual void ShowStageColumn(const QString &baseName, bool visible);

protected:
    // The window's report settings, as its report choice left them.
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;
    Table *m_idDB; // the participants in primary order, for the next IdNr
    int LastIdNr = 0;
    Table *KatDB, *ClubDB, *AdressDB, *RptAdressDB, *BahnenDB, *BahnTeilDB, *EMailMemDB;
    TDWDBGrid *ChildDBGrid;
    QWidget *FormatPanel; // the row of the name and time formats above the grid
    EntryFormatBoxes Formats;
    TDWNameLayoutCombo *fld_NameLayout;
    TDWWKZeitTypCombo *fld_StartzeitFormat;
    TDWWKZeitAbsCombo *fld_StartZeitAbs;
    QCheckBox *fld_Startgeld2;
    TBereichPXTeilnForm *m_bereichPXTeilnForm = nullptr;
    TBereichMeldungTzForm *m_bereichMeldungTzForm = nullptr;
    TBereichAdressForm *m_bereichAdressForm = nullptr;
    TDWFieldEXKatKurz *m_katKurzEX = nullptr;
    TDWFieldEXClub *m_clubEX = nullptr;
    TDWFieldEXWKZeit *m_startEX = nullptr;
    TMldArchivLink *Archiv = nullptr; // the archive window and the taking of runners

    QAction *miMldClubNeu, *tbMldClubNeu, *miMldClubEdit, *tbMldClubEdit, *miEditAdress;
    QAction *miMldJumpSI, *miMldInsertFilter, *miSetPreLayout, *miSetPreLayoutOhne, *miSetLateLayout;
    QAction *miReport2, *miRptRented, *miRptAdressen, *miMldTeilnehmerzahlen, *tbMldTeilnehmerzahlen,
        *miSendEMails, *tbSendEMails;
    QAction *miShowStno, *miShowStart, *miShowSICardno, *miShowSex, *miShowRented, *miShowPaid, *miShowBlock,
        *miShowAddress, *miShowStartgeld, *miShowDBId, *miShowClubTIdnr, *miShowAK, *miShowT[3], *miShowN[3];

    int Stage = 1;
    QString StageDigit = QStringLiteral("1");
    TeilnNewValues m_newValues;    // taken before an insert
    TeilnLastStored m_lastStored;  // for the insert filter
    TKatByAge m_katByAge;
    bool RentedOnly = false;
    ReportKind m_requestedReport = EntryReport;
    int m_deletedAdressIdNr = -1;

    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void LoadGridLayout() override;
    void InitWorkPanel() override;
    void UpdateActions() override;
    void RefreshData() override;
    void CheckRecord() override;
    void BeforeDeleteRecord() override;
    void CreateReportDialogs() override;
    bool SelectReport() override;
    bool AllowXMLInterface() override;
    void BuildReport() override;
    void AddReportRow() override;
    void FillLabels() override;
    void FillLabel() override;
    void WriteInterfaceFile() override;
    std::unique_ptr<TXMLListRecords> XMLListRecords() override;
    void GetInterfaceHeader(QString &line) override;
    void GetInterfaceLine(QString &line) override;

    // The builders of the report variants.
    virtual void BuildEntryReport();
    virtual void BuildEntryReportByGroup(bool byClub);
    virtual void BuildCountReportByClub();
    virtual void BuildCountReportByKat();
    virtual void BuildAddressReport();
    // The line of row r of the participants read for the list.
    void ReportLineOf(int r, QString &line);
    // The participant fields a list line shows.
    QStringList ReportLineFields() const;

    TeilnCheckSettings CheckSettings() const;
    // The report selection dialogs, made once when first needed.
    void EnsureReportDialogs();

private:
    // The view options of "Ansicht": each its item, its setting, the grid
    // column it shows (its stage columns for a stage field).
    struct ColumnOption
    {
        QAction *item;
        bool *option;
        QString field;
        bool perStage;
    };
    QList<ColumnOption> columnOptions();
    void bindFieldExtensions();
    void readListTables(Table::BatchOrder order);
    // While a list or labels are built: the records read once.
    std::unique_ptr<TTeilnListRows> m_listRows, m_labelRows;
    std::unique_ptr<TTeilnListLookups> m_listLookups;
    std::unique_ptr<TTeilnLabelBook> m_labelBook;
    void afterPost();
    void afterCancel();
    void katNrChanged();
    void reloadClubList();
    QString m_wkName;
    bool m_insertFiltered = false;
};
