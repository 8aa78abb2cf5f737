#pragma once

#include "finish/LiveListForm.h"
#include "finish/SpeakerList.h"

class QCheckBox;
class QComboBox;
class TDWIntegerEdit;

// "Sprecher-Unterstützung": the live list of one category for the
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
class TPXZielSpeakerForm : public TLiveListFormOf<TSpeakerRow, TSpeakerReader, TSpeakerSource>
{
    Q_OBJECT
public:
    TPXZielSpeakerForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielSpeakerForm() override;

    void fld_KatFilterChange();
    void fld_ZielMonIndexChange();
    void miSelectControlsClick();
    void fld_ShowSelClick();
    void SearchStartNr();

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
    int KatNr = 0; // the category shown; 0 none
    bool m_rowsDue = false; // the category's rows could not be read as it was chosen
    QList<TSpeakerPoint> m_points;

    QComboBox *fld_KatFilter, *fld_ZielMonIndex;
    QAction *tbSelectControls, *miSelectControls, *miVmSelectControls;
    QCheckBox *fld_ShowSel;
    TDWIntegerEdit *fld_SuchStartnr;

    void InitForm() override;
    void UpdateActions() override;
    void RefreshData() override;

    void ReloadRunning();
    void LoadSpeakerControls();
    void SetupSplitColumns();
    void LoadSpeakerSettings();
    // One pass now without highlights, the list on its first row.
    void FirstPass();

    QString CaptionChoice() const override;
    void StoreListSettings() override;
    void StoreUpdateInterval() override;
    void ReadSource() override;
    void Pass(TWKZeit now, bool highlight) override;
    bool RowListed(size_t at) const override;
    QString CellText(const TSpeakerRow &row, int column) const override;
    bool RowHighlighted(size_t at, int column) const override;

private:
    void fillCategories();
};
