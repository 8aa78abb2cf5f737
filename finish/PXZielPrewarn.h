#pragma once

#include "finish/PrewarnList.h"
#include "shell/ChildForm.h"

#include <memory>

class QComboBox;
class QTimer;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;
class TLiveListGrid;

// "Ankündigung": everybody timed within the last minutes (the watch time) at
// a timing point with the chosen code, ordered by the time there, so the
// speaker announces them before they reach the finish. A timer runs a pass
// every few seconds (UpdateInterval): the TeilnZeit records holding the code
// are read again only when the database changed (TPrewarnReader, one short
// read transaction); rows older than the watch time leave, new arrivals and
// corrected times are highlighted cyan. The window only reads the
// competition, and a pass processes no events in its middle, so choosing
// another point never empties the list under a running pass.
class TPXZielPrewarnForm : public TChildForm
{
    Q_OBJECT
public:
    TPXZielPrewarnForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielPrewarnForm() override;

    void fld_PostenClick();
    void miClearSelTimeClick();
    void miSetupdateIntervallClick();
    void miSetWatchTimeClick();
    void fld_RptzeitFormatChange();
    void RunningTimerTimer();
    void RunningDBGridDblClick(int row);
    void RunningDBGridRightClick(int row);

    enum Column
    {
        ColSel,
        ColStartNr,
        ColText1,
        ColName,
        ColKat,
        ColClub,
        ColUhrzeit,
        ColZeit,
        ColBez,
        ColText2,
        ColText3,
        ColNum1,
        ColNum2,
        ColNum3,
        ColumnCount,
    };

protected:
    int Stage = 1;
    TWKZeit ZeroTime = 0;
    int Control = -1;       // code of the chosen point
    int UpdateInterval = 5000;
    int WatchTime = 30;     // minutes
    bool SuppressHighlights = true;
    std::unique_ptr<TPrewarnReader> Reader;
    TPrewarnSource Source;
    std::vector<TPrewarnRow> RunningDB;
    std::vector<int> Shown;
    QHash<int, QString> ClubTexts, KatTexts;

    QComboBox *fld_Posten;
    QAction *tbClearSelTime, *miClearSelTime, *miSetupdateIntervall, *miSetWatchTime;
    TDWWKZeitTypCombo *fld_RptzeitFormat;
    TDWWKZeitAbsCombo *fld_StartZeitAbs;
    TDWNameLayoutCombo *fld_NameLayout;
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

    // Reads the settings and fills the point choice; false when no course has a point.
    bool LoadPrewarnSettings();
    void StorePrewarnSettings();
    QString FormatZeit(TWKZeit t) const;
    QString CellText(const TPrewarnRow &row, int column) const;
    void ShowRows();
    // The list emptied and filled by one pass without highlights.
    void Rebuild();

private:
    QString settingsSection() const;
    QString lookup(QHash<int, QString> &cache, int nr, const QString &table) const;
    void applyColumnOptions();
};
