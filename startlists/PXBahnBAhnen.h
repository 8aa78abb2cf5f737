#pragma once

#include "shell/ChildForm.h"

#include <QColor>

#include <functional>
#include <memory>

class QPushButton;
class QSplitter;
class TBereichPXBahnForm;
class TDWDBGrid;

// The work window "Strecken": courses on the left; the disciplines of the
// current course and their timing points on the right.
class TPXBahnBahnenForm : public TChildForm
{
    Q_OBJECT
public:
    TPXBahnBahnenForm(QWidget *owner, IMainFormUtil *util);
    ~TPXBahnBahnenForm() override;

    void btn_TbNeuClick();
    void btn_TbDeleteClick();
    void btn_PostenNeuClick();
    void btn_PostenDeleteClick();
    void miSuchenClick() override;
    void miKatzuBahnClick();
    void miDuplicateClick();


protected:
    // The window's report settings, as its report choice left them.
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;
    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void UpdateActions() override;
    void RefreshData() override;
    void FocusFirstField() override;
    void CheckRecord() override;
    void BeforeDeleteRecord() override;
    void CancelRecord() override;
    // A new course goes on with its timing points, not with the next course.
    bool InsertsContinuously() const override { return false; }
    void PostRecord() override;
    void DeleteRecord() override;
    void CreateReportDialogs() override;
    bool SelectReport() override;
    void SetupReportGrid() override;
    void BuildReport() override;
    void SaveGridLayout() override;
    void LoadGridLayout() override;
    void ResetGridLayout() override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Discipline and point tables show the current course (none while it is new).
    void ApplyCourseFilters();

    Table *BahnTeilDB, *BahnPostenDB, *KatDB, *TeilnDB;
    TDWDBGrid *ChildDBGrid, *BahnTeilDBGrid, *CodeNrDBGrid;
    QWidget *Rightpanel, *TeilbahnPanel;
    QSplitter *VSplitbar;
    QSplitter *m_hSplitbar; // between the discipline and the point grid
    QPushButton *btn_TbNeu, *btn_TbDelete, *btn_PostenNeu, *btn_PostenDelete;
    QAction *tbKatzuBahn, *tbDuplicate, *miDuplicate, *miKatzuBahn;
    TBereichPXBahnForm *m_bereich = nullptr;

private:
    void courseIntoEdit();
    int currentCourse() const;
    int currentDiscipline() const;
    void bindCourseHooks();
    void bindDisciplineHooks();
    void bindPointHooks();
    void refreshPoints();
    // A rule's answer: the field to focus (the refusal is shown), or a
    // refusal text to show; empty lets the write go on.
    static void refuseAt(Table &table, const QString &field);
    static void refuseIf(const QString &problem);
    // The fixed cells of a grid show whether it has the focus.
    void markFocus(TDWDBGrid *grid, bool focus);

    int m_stage = 1;
    int m_editBahnNr = -1, m_editTbNr = -1;
    int m_proposedBahnNr = 1, m_proposedTbNr = 1, m_proposedPNr = 99;
};

// The text colour of the discipline and point rows of discipline tbNr: one
// of twelve colours, so the disciplines of a course stand apart.
QColor DisciplineTextColor(int tbNr);
// The fixed cells of the course window's grids: the grid with the focus, the others.
QColor FocusedFixedCellColor();
QColor UnfocusedFixedCellColor();

