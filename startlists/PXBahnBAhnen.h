#pragma once

#include "shell/ChildForm.h"

#include <QColor>

#include <functional>
#include <memory>

class QPushButton;
class QSplitter;
class TBereichPXBahnForm;
class TDWDBGrid;
class Transaction;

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

    // Runs the course choice of the report and says whether to go on; unset,
    // the choice is shown modally. The window pictures and the tests choose
    // without a modal dialog.
    std::function<bool(TBereichPXBahnForm &choice)> RunReportChoice;

protected:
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
    void PostRecord() override;
    void DeleteRecord() override;
    void CreateReportDialogs() override;
    bool SelectReport() override;
    void SetupReportGrid() override;
    void BuildReport() override;
    void GetReportLine(QString &line) override;
    void SaveGridLayout() override;
    void LoadGridLayout() override;
    void ResetGridLayout() override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Discipline and point tables show the current course (none while it is new).
    void ApplyCourseFilters();

    Table *BahnTeilDB, *RptBahnteilDB, *BahnPostenDB, *RptBahnPostenDB, *KatDB, *TeilnDB;
    TDWDBGrid *ChildDBGrid, *BahnTeilDBGrid, *CodeNrDBGrid;
    QWidget *Rightpanel, *TeilbahnPanel;
    QSplitter *VSplitbar;
    QSplitter *HSplitbar; // between the discipline and the point grid
    QPushButton *btn_TbNeu, *btn_TbDelete, *btn_PostenNeu, *btn_PostenDelete;
    QAction *tbKatzuBahn, *tbDuplicate, *miDuplicate, *miKatzuBahn;
    TBereichPXBahnForm *m_bereich = nullptr;

private:
    void courseIntoEdit();
    void beginCascade(bool detail = false);
    void commitCascade();
    int currentCourse() const;
    int currentDiscipline() const;
    void bindDetailHooks();
    // The fixed cells of a grid show whether it has the focus.
    void markFocus(TDWDBGrid *grid, bool focus);

    int m_stage = 1;
    int m_editBahnNr = -1, m_editTbNr = -1;
    int m_proposedBahnNr = 1, m_proposedTbNr = 1, m_proposedPNr = 99;
    bool m_autoRecords = false;
    std::unique_ptr<Transaction> m_cascade;
    // The course report: the course being written.
    int m_reportCourse = -1;
    QString m_reportBez;
};

// The text colour of the discipline and point rows of discipline tbNr: one
// of twelve colours, so the disciplines of a course stand apart.
QColor DisciplineTextColor(int tbNr);
// The fixed cells of the course window's grids: the grid with the focus, the others.
QColor FocusedFixedCellColor();
QColor UnfocusedFixedCellColor();

void RegisterStartlistsWindows();
