#pragma once

#include "finish/SpeakerList.h"
#include "shell/ChildForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QTimer;
class TDWIntegerEdit;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;
class TLiveListGrid;

// "Speaker Unterstützung": the live list of one category for the
// commentator at the finish: start and finish, the running time of everybody
// on the course, places and gaps of the finishers, and the times, places
// and gaps at up to five chosen timing points. A timer runs a pass every few
// seconds (SpUpdateInterval): the tables are read again only when the
// database changed (TSpeakerReader, one short read transaction), the running
// times move with the clock, and what changed is highlighted cyan. The
// window only reads the competition, apart from its choice of points
// (SpKat); it never holds a lock a time-taking workstation waits for, and a
// pass processes no events in its middle, so a user action always sees a
// whole list.
class TPXZielSpeakerForm : public TChildForm
{
    Q_OBJECT
public:
    TPXZielSpeakerForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielSpeakerForm() override;

    void fld_KatFilterChange();
    void fld_ZielMonIndexChange();
    void miSelectControlsClick();
    void miClearSelTimeClick();
    void miSetupdateIntervallClick();
    void fld_ShowSelClick();
    void fld_RptzeitFormatChange();
    void SearchStartNr();
    void RunningTimerTimer();
    // A double click on a shown row; a right click on a shown row.
    void RunningDBGridDblClick(int row);
    void RunningDBGridRightClick(int row);

    // The list's columns.
    enum Column
    {
        ColSel,
        ColStartNr,
        ColText1,
        ColPl,
        ColZeit,
        ColDiff,
        ColName,
        ColClub,
        ColStart,
        ColZiel,
        ColP1,
        ColText2 = ColP1 + MaxSpeakerControls,
        ColText3,
        ColNum1,
        ColNum2,
        ColNum3,
        ColumnCount,
    };

protected:
    int Stage = 1;
    TWKZeit ZeroTime = 0;
    int KatNr = 0; // the category shown; 0 none
    bool SuppressHighlights = true; // the next pass marks nothing
    std::unique_ptr<TSpeakerReader> Reader;
    TSpeakerSource Source;
    std::vector<TSpeakerRow> RunningDB;
    std::vector<int> Shown; // the rows the list shows, by position in RunningDB
    QList<TSpeakerPoint> Points;
    QHash<int, QString> ClubTexts;

    QComboBox *fld_KatFilter, *fld_ZielMonIndex;
    QAction *tbSelectControls, *tbClearSelTime;
    QAction *miSelectControls, *miVmSelectControls, *miClearSelTime, *miSetupdateIntervall;
    TDWWKZeitTypCombo *fld_RptzeitFormat;
    TDWWKZeitAbsCombo *fld_StartZeitAbs;
    TDWNameLayoutCombo *fld_NameLayout;
    QCheckBox *fld_ShowSel;
    TDWIntegerEdit *fld_SuchStartnr;
    TLiveListGrid *RunningDBGrid;
    QTimer *RunningTimer;

    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void InitWorkPanel() override;
    void UpdateActions() override;
    void UpdateCaption() override;
    void RefreshData() override;
    void CloseTables() override;
    void ResetGridLayout() override;
    // The window has no report mode.
    bool SelectReport() override { return false; }

    void ReloadRunning();
    void LoadSpeakerControls();
    void SetupSplitColumns();
    void LoadSpeakerSettings();
    void StoreSpeakerSettings();
    QString FormatZeit(TWKZeit t) const;
    QString CellText(const TSpeakerRow &row, int column) const;
    // The rows shown anew from RunningDB after its order or marks changed,
    // on the same participant and scroll position.
    void ShowRows();
    // One pass now without highlights, the list on its first row.
    void FirstPass();

private:
    QString settingsSection() const;
    void fillCategories();
    void applyColumnOptions();
    template <class F> void withTimerStopped(F f);
};
