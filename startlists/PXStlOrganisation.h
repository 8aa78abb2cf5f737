#pragma once

#include "core/WKZeit.h"
#include "shell/ChildForm.h"
#include "startlists/StlDraw.h"
#include "startlists/StlOrgGrid.h"
#include "startlists/StlOrgReport.h"

#include <QPoint>

#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;
class TPXStlOrgKatForm;

// The work window "Startlisten-Organisation Kategorien": the start channels
// as columns and the start times as rows; every organised category shows one
// label per start slot in its channel. Categories without a first start wait
// in the side list and are dragged into the grid; a placed one is dragged to
// move it and double-clicked to edit it. "Anpassen" closes up each channel,
// "Pruefen" reports what is missing and what overlaps.
class TPXStlOrganisationKatForm : public TChildForm
{
    Q_OBJECT
public:
    TPXStlOrganisationKatForm(QWidget *owner, IMainFormUtil *util);
    ~TPXStlOrganisationKatForm() override;

    void miStlAnpassenClick();
    void miStlPruefenClick();
    void miSuchenClick() override;

    // A unit dropped on grid cell (col, row) of the organisation grid
    // (channel col, time of row); col or row 0 is outside the data cells.
    void DropUnit(int key, int col, int row);
    // Double-click on a side item / on an organisation cell.
    void EditSideUnit(int key);
    void EditOrgCell(int col, int row);

    const TOrgGrid &Grid() const { return m_grid; }

    // Runs the organisation dialog and answers its result; unset, the dialog
    // is shown modally. Tests and the window pictures answer it themselves.
    std::function<int(TPXStlOrgKatForm &dialog)> RunOrgDialog;
    // The search dialog of the window (unset: modal) answers the unit found, -1 none.
    std::function<int()> RunSearch;

protected:
    // The window's report settings, as its report choice left them.
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;
    void BeforeCreate() override;
    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void UpdateActions() override;
    void RefreshData() override;
    bool SelectReport() override;
    void SetupReportGrid() override;
    void BuildReport() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The variant's own parts.
    virtual void CountTeilnPerKat();
    virtual void FillOrgGrids();
    virtual int EditKatOrg(int count, int channel, TWKZeit time);
    virtual void BuildOrgReport();
    virtual void BuildOrgCheckReport();
    virtual bool AskOpenQuestion() { return true; }
    virtual int SearchUnit();

    QString FormatStartZeit(TWKZeit t) const;
    TStlOrgReportSettings OrgReportSettings() const;
    // The record of the unit, located by its number; false after "Datenbank inkonsistent".
    bool LocateUnit(int key);
    const TStlOrg *Unit(int key) const;
    int EntryCount(int key) const { return m_counts.Count(key); }
    // Reads the units again and repaints the channel (and the unit's new one).
    void AfterUnitChanged(int key, int oldChannel, bool repaintUnit);
    void ShowGrids();
    void ReadUnits();
    TDrawSettings UnitSettings() const;

    Table *TeilnDB, *BahnenDB, *m_orgDB;
    QTableWidget *tbl_Org, *tbl_Kat;
    QSpinBox *fld_StlDefStartboxen, *fld_StlDefVakant;
    QLineEdit *fld_StlDefStartInt;
    QComboBox *fld_StlDefStartTyp;
    TDWWKZeitTypCombo *fld_StartzeitFormat;
    TDWWKZeitAbsCombo *fld_StartZeitAbs;
    QAction *miStlAnpassen, *miStlPruefen, *tbStlAnpassen, *tbStlPruefen;

    bool m_course = false;
    QString m_tableName = QStringLiteral("Kat");
    QString m_keyField = QStringLiteral("KatNr");
    QString m_labelField = QStringLiteral("KatKurz");
    QString m_sideTitle = QStringLiteral("Übrige Kat.");
    int m_sideWidth = 50;
    int m_stage = 1;
    int m_timeFormat = 1;
    bool m_absolute = true;
    bool m_loading = true;
    bool m_checkReport = false;
    TOrgGrid m_grid;
    std::vector<TStlOrg> m_units;
    TKatAnzList m_counts;

private:
    void startDrag(QObject *source, const QPoint &local);
    void dragMove(const QPoint &global);
    void dragEnd(const QPoint &global);
    void settingsChanged();

    // The drag: pressed on which grid, where, and the unit being dragged.
    QObject *m_pressSource = nullptr;
    QPoint m_pressPos;
    bool m_dragging = false;
    bool m_doubleClicked = false;
    int m_dragKey = -1;
};

// "Startlisten-Organisation Strecken": the same on the courses.
class TPXStlOrganisationBahnForm : public TPXStlOrganisationKatForm
{
    Q_OBJECT
public:
    TPXStlOrganisationBahnForm(QWidget *owner, IMainFormUtil *util);

protected:
    void AssignTables() override;
    void CountTeilnPerKat() override;
    int EditKatOrg(int count, int channel, TWKZeit time) override;
    bool AskOpenQuestion() override;
    int SearchUnit() override;
};

