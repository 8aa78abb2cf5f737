#pragma once

#include "core/WKZeit.h"
#include "shell/ChildForm.h"
#include "startlists/StlDraw.h"
#include "startlists/StlPlacingGrid.h"

#include <QPoint>

#include <functional>

class QCloseEvent;
class QComboBox;
class QTableWidget;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;

// The work window "Startliste erstellen - Kategorien": one category at a
// time, its start slots with the participants drawn into them and, in red
// below, those whose start time fits no slot. Names are dragged to other
// slots and the new times stored at once. From here the categories are
// drawn, their start numbers given and clubs separated; the report is the
// check of the draw. Needs the competition to itself.
class TPXStlErstellenForm : public TChildForm
{
    Q_OBJECT
public:
    TPXStlErstellenForm(QWidget *owner, IMainFormUtil *util);
    ~TPXStlErstellenForm() override;

    // The menu actions.
    void miStlZeitenKatClick();
    void miStlZeitenAllesClick();
    void miStlZeitenVerschiebenClick();
    void miStlStartNraktKatClick();
    void miStlStartNrKatClick();
    void miStlStartNrClubClick();
    void miStlClubTrennenKatClick();
    void miStlClubTrennenAllesClick();
    void miSuchenClick() override;
    void miReportEndeClick() override;

    // Builds the grid of the unit on which the window stands.
    void ShowKat();
    // The participant of grid row `from` dropped on row `to` (rows from 1);
    // the moved rows are stored at once. False when the drop is refused.
    bool DropRow(int from, int to);

    const TPlacingGrid &Grid() const { return m_grid; }
    bool StlChanged() const { return m_stlChanged; }
    // The text of a start time as the grid shows it.
    QString FormatStartZeit(TWKZeit t) const;

    // The search dialog (unset: modal) answers whether the window's unit
    // table was moved. Tests and the window pictures answer it themselves.
    std::function<bool()> RunSearch;

protected:
    // The window's report settings, as its report choice left them.
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;
    void BeforeCreate() override;
    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void UpdateCaption() override;
    void UpdateActions() override;
    void RefreshData() override;
    bool SelectReport() override;
    void SetupReportGrid() override;
    void BuildReport() override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The check report of the draw, built into ChildDBReport.
    virtual void BuildCheckReport();
    // Asked before anything opens; false abandons the opening.
    virtual bool AskOpenQuestion() { return true; }
    // The unit search dialog on ChildDB; true when a unit was chosen.
    virtual bool SearchUnit();

    // The draw settings of the window's kind of unit.
    TDrawSettings Settings() const;
    // The number of the unit shown, -1 when the table is empty.
    int CurrentKey() const;
    const TKatAnzList &EntryCounts() const { return m_counts; }

    QTableWidget *tbl_Kat;
    QComboBox *fld_StlVakant;
    TDWWKZeitTypCombo *fld_StartzeitFormat;
    TDWWKZeitAbsCombo *fld_StartZeitAbs;
    QAction *miStlZeitenKat, *miStlZeitenAlles, *miStlZeitenVerschieben, *miStlStartNraktKat, *miStlStartNrKat,
        *miStlStartNrClub, *miStlClubTrennenKat, *miStlClubTrennenAlles;
    QAction *tbStlZeitenKat, *tbStlZeitenAlles, *tbStlStartNraktKat, *tbStlStartNrKat, *tbStlStartNrClub,
        *tbStlClubTrennenKat, *tbStlClubTrennenAlles;
    QAction *tbFirst, *tbPrior, *tbNext, *tbLast;

    // What differs between the category and the course window.
    bool m_course = false;
    QString m_tableName = QStringLiteral("Kat");
    QString KeyField = QStringLiteral("KatNr");
    QString ShortField = QStringLiteral("KatKurz");
    QString KatWord = QStringLiteral("Kategorie");
    QString m_clubQuestion;
    QString m_stateHint[6], m_stateMessage[6];

    int m_stage = 1;
    int m_timeFormat = 1;
    bool m_absolute = true;
    bool m_loading = true;
    // While the window opens the grid only shows its state (in the hint):
    // nothing was drawn or moved yet that a box would have to warn of.
    bool m_opening = false;
    bool m_stlChanged = false;
    bool m_orgOK = true;
    QString m_orgFault; // what is wrong with the organisation, and where it is mended
    bool m_hasFinishTimes = false;
    int m_shownKey = -2;
    TKatAnzList m_counts;
    TPlacingGrid m_grid;

private:
    void fillTable();
    void updateGridHint();
    void settingsChanged();
    bool unitActionsAllowed() const;
    // Runs an action that changes the start lists, then shows the unit again
    // (also when the action ends in an error).
    void runAndShow(const std::function<bool()> &action);
    void dragMove(const QPoint &local);
    void dragEnd(const QPoint &local);

    // The drag: pressed where, the row being dragged.
    bool m_pressed = false;
    QPoint m_pressPos;
    int m_pressRow = 0;
    bool m_dragging = false;
};

// "Startliste erstellen - Strecken": the same with the course as the unit;
// its start list holds the participants of every category that runs it.
class TPXStlErstellenBahnForm : public TPXStlErstellenForm
{
    Q_OBJECT
public:
    TPXStlErstellenBahnForm(QWidget *owner, IMainFormUtil *util);

protected:
    bool AskOpenQuestion() override;
    bool SearchUnit() override;
};
