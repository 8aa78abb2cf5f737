#pragma once

#include "entries/EntryFormats.h"
#include "entries/MldDirektRules.h"

#include "controls/DWPickListCombo.h"

#include "core/KatByAge.h"
#include "shell/ChildForm.h"

#include <QKeySequence>
#include <QList>

#include <deque>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TDWDBEdit;
class TDWFieldEXWKZeit;
class TDWNameLayoutCombo;

class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;
class TMldArchivLink;
class TReportGrid;
class TSIStation;
class TSIV3LeseTreiber;

// On-the-day entries at the event office: one participant at a time is
// typed into a form, stored, written as a row into the log below, and put on
// a label; with "Automatische Etiketten" a sheet is printed as soon as it is
// full. A new entry starts with the category, club and sex of the one before,
// paid and with the start time of the category's course; the checks are in
// entries/MldDirektRules.h. Runners can be taken from the archive window
// without questions.
class TPXMldDirektForm : public TChildForm
{
    Q_OBJECT
public:
    TPXMldDirektForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXMldDirektForm() override;

    void fld_AutoLabelsClick();
    // Asks for the label layout of the automatic labels (choose only).
    void ConfigureAutoLabels();
    // The layout of the automatic labels: a sheet's worth decides when they print.
    void UseAutoLabelLayout(const QString &layoutFile);
    void miLogLabelReportClick();
    void ShowFieldClick(QAction *item);
    void miMldClubNeuClick();
    void btn_EditAdresseClick();
    void fld_Startgeld2Click();
    void fld_StartzeitFormatChange();
    void fld_LogZoomFaktorChange();
    // Leaving the card number: a runner the archive knows by the card fills
    // an entry that has no name yet.
    void fld_SIKartenNrExit();

    int LabelsPerSheet = 0;
    int WaitingLabels() const;

protected:
    // The window's report settings, as its report choice left them.
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;
    Table *KatDB, *ClubDB, *AdressDB, *BahnenDB, *BahnTeilDB;
    TReportGrid *LogGrid;
    TMldArchivLink *Archiv = nullptr;
    EntryFormatBoxes Formats;
    TDWNameLayoutCombo *fld_NameLayout;
    TDWWKZeitTypCombo *fld_StartzeitFormat;
    TDWWKZeitAbsCombo *fld_StartZeitAbs;
    QCheckBox *fld_AutoLabels, *fld_Startgeld2, *fld_bezahlt;
    QSpinBox *fld_LogZoomFaktor;
    QWidget *BottomPanel, *AdressPanel, *ExtraPanel, *TopPanel;
    TDWDBEdit *fld_StartNr, *fld_Name, *fld_Vorname, *fld_Jgg, *fld_Maennlich, *fld_SIKartenNr, *fld_Start,
        *fld_IstStartgeld;
    TDWDBEdit *fld_Num[3], *fld_Text[3];
    TDWPickListCombo *fld_KatNr, *fld_ClubNr;
    QLineEdit *fld_KatAnz, *fld_Adresse;
    QPushButton *btn_EditAdresse;
    QAction *miMldClubNeu, *tbMldClubNeu, *tbLogReport, *tbPublishLog, *tbLogLayout, *tbLogLabelReport;
    QAction *miShowStno, *miShowStart, *miShowAddress, *miShowT[3], *miShowN[3];
    TDWFieldEXWKZeit *m_startEX = nullptr;

    int Stage = 1;
    TKatByAge m_katByAge;
    DirektNewValues m_newValues;
    bool EmptyDefaults = true;   // the next new entry takes no values of the one before
    bool PrintingLabels = false;
    QList<QKeySequence> m_postKeys; // the post command's keys while a pick list is open

    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void InitWorkPanel() override;
    void SetSizeLimits(bool workMode) override;
    // The lowest the window may be: its bars, the form, the panels shown and
    // a few rows of the log.
    void FitMinimumHeight();
    void CloseTables() override;
    void UpdateActions() override;
    void CheckRecord() override;
    void CancelRecord() override;
    bool CheckSaveChanges() override;
    void FocusFirstField() override;
    void AddReportRow() override;
    void FillLabels() override;
    void FillLabel() override;
    virtual void AddLogRow();
    // Starts the next new entry (the window always types one).
    void StartEntry(bool emptyDefaults);
    // The controls show the entry's values again.
    void ShowEntry();
    virtual void EntryStarted() {}

    void fillPickLists();

private:
    void katNrChanged();
    void applyViewOptions();
    void bindFocus();
};

// The same window with a SportIdent station at the desk: a card put into the
// station fills the card number of the entry and, with "Name von SI-Karte",
// the holder's name, year, sex, address and club from the card. Cards that
// come while an entry already has a card wait and fill the next entries in
// their order, so none is lost while the office types.
class TPXMldDirektSIForm : public TPXMldDirektForm
{
    Q_OBJECT
public:
    TPXMldDirektSIForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXMldDirektSIForm() override;

    TSIV3LeseTreiber *Treiber;
    QCheckBox *fld_NameVonSIKarte, *fld_MietSIKarte;
    qint32 LastCardNumber = -2;

    void miSIRestartClick();
    void miSICommCfgClick();
    void fld_NameVonSIKarteClick();
    void WMSIData();
    void ApplySICard(const TControlCard &card);
    int QueuedCards() const { return int(m_cards.size()); }

protected:
    void InitForm() override;
    void FocusFirstField() override;
    void EntryStarted() override;

private:
    void applyQueuedCards();
    TSIStation *Station;
    std::deque<TControlCard> m_cards;
};
