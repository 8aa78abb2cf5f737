#pragma once

#include "finish/FinishJournal.h"
#include "finish/FinishPunches.h"

#include "controls/DWDBGrid.h"
#include "platform/Table.h"
#include "shell/ChildForm.h"

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;
class TBereichPXZielFinishForm;
class TDWIntegerEdit;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;
class TFinishLookups;
class TPXStempelForm;

// The time-taking window with the PC clock ("Zeitnahme (PC-Uhr - ohne
// Chip-System)") and the base of every finish window: the operator presses
// the space bar when a runner crosses the line, and the time of the PC clock
// goes into the finish journal with the start number and code number typed
// beside it. The grid shows the journal; typing a start number there
// assigns the time, changing it moves the time. Up and Down give a time's
// runner to the previous or next time, Cancel takes the runner off, Delete
// removes a free time, Insert adds a time typed by hand; the report lists a
// part of the journal.
//
// Every write is one call of the journal service (finish/FinishJournal.h),
// one transaction each; a write that fails says so in the status bar with
// the error sound. The grid reads only the rows it shows, so a journal of
// 100,000 times scrolls as fast as a short one.
class TPXZielFinishPCForm : public TChildForm
{
    Q_OBJECT
public:
    TPXZielFinishPCForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielFinishPCForm() override;

    // The space bar: a PC-clock time into the journal.
    void RecordPCZeit();
    void btn_ZeitUpClick();
    void btn_ZeitDownClick();
    void btn_CancelTimeClick();
    void btn_DeleteTimeClick();
    void btn_InsertTimeClick();
    void btn_FirstClick();
    void btn_LastClick();
    void cb_FilterCodeNrClick();
    void fld_RptzeitFormatChange();
    void fld_NameLayoutChange();
    void ZielzeitTimerTimer();
    // A control at the end of a row that ends with a stretch.
    static void AddToRow(QWidget *row, QWidget *control);

protected:
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;

    // --- state ---
    int Stage = 1;
    TWKZeit ZeroTime = 0;      // the stage's zero time
    bool Initialising = true;  // the display handlers do nothing while the window is made
    bool Appending = false;    // a PC-clock or hand-inserted time is being written
    bool Busy = false;         // a device window works through its queue
    std::unique_ptr<TFinishJournal> Journal;
    std::unique_ptr<TFinishLookups> Lookups;

    // --- controls ---
    TDWWKZeitTypCombo *fld_RptzeitFormat;
    TDWWKZeitAbsCombo *fld_StartZeitAbs;
    TDWNameLayoutCombo *fld_NameLayout;
    QCheckBox *cb_FilterCodeNr;
    TDWIntegerEdit *fld_FilterCodeNr;
    TDWDBGrid *ChildDBGrid;
    TDWIntegerEdit *fld_CodeNr, *fld_StartNr;
    QLabel *lbl_CodeNr, *lbl_StartNr;
    QLineEdit *fld_Ziel;
    QToolButton *btn_ZeitUp, *btn_ZeitDown, *btn_CancelTime, *btn_DeleteTime, *btn_InsertTime, *btn_Last,
        *btn_First;
    QWidget *FilterPanel, *BottomPanel, *LeftPanel;
    QTimer *ZielzeitTimer;
    TPXStempelForm *PXStempelForm = nullptr;
    TBereichPXZielFinishForm *BereichPXZielFinishForm = nullptr;

    // --- hooks ---
    void AssignTables() override;
    // Between the base's tables and the window's own: the device windows
    // bind their drivers' settings here.
    virtual void BeforeAttachTables() {}
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void RefreshData() override;
    void PostRecord() override;
    void UpdateActions() override;
    void CreateReportDialogs() override;
    bool SelectReport() override;
    void BuildReport() override;

    // --- operations of the finish windows ---
    virtual TWKZeit GetStartZeit(int startNr);
    bool HasCourse(int startNr);
    // Takes the PC clock's time with the typed start number and code and
    // stores it; a time whose check fails is kept unassigned. Returns the
    // record stored (idNr -1 when nothing could be stored).
    virtual TFinishRecord AppendPCZeit();
    // The space bar in one of the window's controls; the device windows take
    // their times from the device and replace it.
    virtual void SpaceKeyDown(QWidget *control);
    // A PC-clock or hand-inserted time is written: the device windows work
    // through what their devices delivered meanwhile.
    virtual void AppendingEnded() {}
    void LoadControlCode();
    void SaveControlCode();
    void ShowLastZeit(TWKZeit time);
    // Panel 0 the time of day, panel 1 the text; empty clears both.
    void ShowStatus(const QString &text);
    QString ZeitToText(TWKZeit time) const;
    // A write that failed: the status bar says what and why, with the error sound.
    void ReportFailure(const QString &what, const std::exception &error);
    // The journal's columns; the windows with chips add the punch and card.
    virtual QList<TDWColumn> JournalColumns() const;
    // Where the grid stands, to come back to after the journal was written.
    struct TGridPlace
    {
        Bookmark bookmark = 0;
        int recNo = 0;
        int rowsAbove = 1;
    };
    TGridPlace RememberGridPlace() const;
    void RestoreGridPlace(const TGridPlace &place);
    void SetGridControlsEnabled(bool enabled);
    // The controls of the top row keep their whole width: the device windows
    // fill it with their station and device, and the window widens instead.
    void KeepTopRowWhole();
    // A row below the top row for a device's fields and lamps (it ends with a
    // stretch); AddToRow puts a control at its end.
    QWidget *AddDeviceRow(const QString &name);
    // The device windows: what became of a punch or device record (what
    // names it): the beep, the preset start number used up, a failure in the
    // status bar with the error sound.
    void ShowDeviceOutcome(const TPunchOutcome &outcome, const QString &what);
    // Works through the first count records of a device queue in arrival
    // order, one write each, busy meanwhile; stops at one that could not be
    // written at all. Returns how many are done (the caller removes them).
    int WorkThroughQueue(int count, const std::function<TPunchOutcome(int index, QString &what)> &process);
    // The journal record the grid stands on; idNr -1 when none.
    TFinishRecord CurrentRecord() const;
    // The grid anew from the journal, on the record (the last one when gone).
    void ShowJournalAt(int idNr);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void bindGrid();
    void bindFieldExtensions();
    bool storeGridEdit();
    void zeitUpDown(bool up);
    void warnStartLeft(const TFinishRecord &before, const QList<TFinishRecord> &after);
    QString settingsSection() const;
    int rowInt(int row, const QString &field) const;
    // The shown text of a calculated or looked-up column.
    QString columnText(int row, const QString &field);
    bool m_applyingFormat = false;
    bool m_failed = false; // a write reported its failure since the last space press
};
