#pragma once

#include "finish/CardEntry.h"
#include "finish/QuickResult.h"
#include "finish/StationCards.h"

#include "shell/ChildForm.h"

#include <QFileDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class TCardReadout;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;
class TReportGrid;
class TSIStation;
class TSIV3LeseTreiber;

// The card readout at the finish: every card put into the station is
// entered into the competition (TCardEntry: owner, card log, card record,
// punches, finish and run time in one transaction), acknowledged once
// stored, and shown as a line in the log below, with what is missing, a
// rented or lost card and the last card in the bottom panel. The entered
// participants wait for their quick-result label; "Automatisch" prints a
// sheet as soon as it is full. "Log-Datei" > "Bericht" lists a card log.
// "Lese-Station auslesen" and "Log-Datei" > "Eintragen" enter the stored
// cards of a station or a card log at once, without questions, one report
// line per card; "Log-Datei" > "Löschen" empties the card log, keeping a copy.
class TPXZielSIKartenLesenForm : public TChildForm, public TStationCardsOwner
{
    Q_OBJECT
public:
    TPXZielSIKartenLesenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielSIKartenLesenForm() override;

    // Handlers of the window's messages and commands.
    void WMSIData();
    void WMSIError();
    void miSIrestartClick();
    void miCommCfgClick();
    void miSICfgClick();
    void miSILogReportClick();
    // The card log report of that file in report mode.
    void ShowLogReport(const QString &logFile);
    // The file the log commands work on and the report they make of it; a
    // file of an older version is refused.
    bool ChooseLogFile(const QString &logFile, int variant, const QString &caption);
    void miSIStationenAuslesenClick();
    void miSILogRestoreClick();
    void miSILogClearClick();
    // Enters every card of that log file and shows a line for each (report
    // variant 8); a file of an older version is refused.
    void EnterLogFile(const QString &logFile);
    // The station dialog's part: report mode for the lines of a station
    // memory (variant 9) with the reader's port closed, the dialog's cards
    // entered, then back to reading with the cards read before handled.
    void BeginStationEntry();
    void EnterStationCards(const TStationCards &station) override;
    void EndStationEntry();
    // The batches the report of variant 8 or 9 shows.
    const QList<TCardBatchBlock> &EntryBlocks() const { return m_entryBlocks; }
    void fld_SIQuickReadClick();
    void fld_RptzeitFormatChange();
    void fld_LogZoomFaktorChange();
    void miZielSchnellwertungClick();
    void fld_SchnellwModusClick();

    // The quick-result queue and the automatic label settings.
    void AutomaticLabelSettings();
    // The label layout of the automatic labels: a sheet's worth decides when they print.
    void UseAutoLabelLayout(const QString &layoutFile);
    void UpdateAutoCaption(bool showCount);
    void ClearQuickQueue();
    void PrintQuickQueue();
    const TSchnellwSortList &QuickQueue() const { return m_queue; }
    // The archive of lost cards on the server is not open yet: the cards'
    // lost-card check is not made.
    bool ArchivePending() const { return m_archivePending; }
    // The cards read and not handled yet: the one kept for the database
    // and those read after it, or those the reader still has to enter.
    int CardsWaiting() const;
    int m_labelsPerPage = 0;
    int QuickMode() const { return m_mode; }

protected:
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;

    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void UpdateActions() override;
    void RefreshData() override;
    void CreateReportDialogs() override {}
    bool SelectReport() override { return true; }
    void SetupReportGrid() override;
    void BuildReport() override;
    void FillLabels() override;
    void CloseTables() override;
    void closeEvent(QCloseEvent *event) override;

    // The close question while cards wait for the database.
    QString closeQuestion() const;
    // The chosen log file into the report's blocks.
    void EnterLogCards();
    void QueueLabels();
    // One participant's label into the current label of the print-out.
    void PrintQuickResult(qint32 idNr);
    void ShowReadResult(const TCardEntryResult &result);
    // The card in the bottom fields with its runner, no time.
    void ShowCardAndRunner(const TReadResult &read);
    // The settings the next cards are entered with, from the window's controls.
    TCardEntrySettings EntrySettings() const;
    TQuickResultSettings LabelSettings() const;
    void LoadLogLayout();

    int m_stage = 1;
    QString m_stageSuffix;
    TSIV3LeseTreiber *m_treiber = nullptr;
    TSIStation *m_station = nullptr;
    std::unique_ptr<TCardEntry> m_entry;
    TCardReadout *m_readout = nullptr;
    QString m_logFileName;

    Table *KatDB, *ClubDB, *BAhnenDB, *BahnTeilDB, *BahnPostenDB, *TeilnzeitDB, *SITeilnDB, *SILostDB;
    QWidget *m_formatPanel, *BottomPanel;
    TReportGrid *ReportGrid;
    QComboBox *fld_SchnellwModus;
    TDWWKZeitTypCombo *fld_RptzeitFormat;
    TDWWKZeitAbsCombo *fld_StartZeitAbs;
    TDWNameLayoutCombo *fld_NameLayout;
    QCheckBox *fld_SIQuickRead, *fld_SISilentMode;
    QLineEdit *fld_LesKartenNr, *fld_LesStartNr, *fld_Zeit, *fld_LesName;
    QSpinBox *fld_LogZoomFaktor;
    QAction *miZielSchnellwertung, *tbZielSchnellwertung, *miSICfg, *tbSICfg, *miLogReport, *miPublishLog,
        *miLogLayout1, *tbLogReport, *tbPublishLog, *tbLogLayout, *miSILogReport, *miSIStationenAuslesen,
        *tbSIStationenAusLesen, *miSILogRestore, *miSILogClear;
    QFileDialog *LogOpenDialog;

private:
    // An entry of its own for a batch: the reader's keeps its last card.
    std::unique_ptr<TCardEntry> batchEntry() const;
    // The cards the reader read while a batch ran, handled now.
    void afterBatch();

    QList<TCardBatchBlock> m_entryBlocks;
    QPointer<QWidget> m_stationDialog;
    bool m_batchBusy = false;
    bool m_cardWaitingShown = false; // the status bar tells of a card waiting for the database
    TSchnellwSortList m_queue;
    int m_mode = QuickResultMode::Queue;
    bool m_loading = true;
    // The status bar says the station is not ready: cleared once it is.
    bool m_stationNotReady = false;

    // The archive of lost cards: its name once it is open (empty before and
    // when there is none). One on the server is asked for from the looks'
    // thread, never by the window's: until it answered, each card's line says
    // its lost-card check was not made, and it is asked again every
    // ArchiveLookMs.
    void LookForArchive();
    void ArchiveAnswered(const QString &archive, bool found);
    QString m_archive;
    bool m_archivePending = false;
    bool m_archiveLookOut = false;
    QTimer *m_archiveTimer = nullptr;
    static constexpr int ArchiveLookMs = 3000;
};
