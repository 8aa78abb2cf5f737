#pragma once

#include "shell/ChildFormAllg.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QVariant>

#include <functional>

class QAction;
class EngineError;
class IniFile;
class Table;
class TDWDBGrid;
class TDWDBIndexCombobox;
class TPXAppCfg;
struct TDWColumn;

// A work window on one table of the competition, ChildDB, shown in the data
// grid WorkGrid: navigate, edit, insert (continuously, until the user
// cancels) and delete, with the save question, the descendant's record check
// and the program's engine error handling. A record another workstation
// changed meanwhile is re-read and the user's changes are stored over it.
//
// The rows of a report are kept as record ids in ReportMemDB; the report is
// written as interface file and labels from them. The club mail lists are in
// reports/ClubMailList.h. The grid's column layout and sort
// order live in the window's INI section.
class TChildForm : public TChildFormAllg
{
    Q_OBJECT
public:
    TChildForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TChildForm() override;

    bool HasPendingChanges() const override;
    void FocusForm() override;

    void miFirstClick();
    void miPriorClick();
    void miNextClick();
    void miLAstClick();
    void miReportEndeClick() override;
    void miResetColumnsClick();
    void fld_indexnameChange();

    // Publishes the report as HTML, one page per club, and fills the mail
    // list with the clubs' addresses (TChildFormReports::SendReportEmails on
    // the rows of this report).
    void SendReportEmails(TReportRowKind rowKind, Table &club, Table &mailList, Table &adress, Table &teiln);

protected:
    Table *ChildDB;
    Table *RptDB;
    Table *ReportMemDB; // the rows of the report: IdNr of each source record
    TDWDBIndexCombobox *fld_indexname;
    TDWDBGrid *WorkGrid = nullptr; // set by the descendant in AssignTables
    bool ResetRequested = false;

    // --- hooks introduced here, in their order ---
    virtual void BeforeCreate();
    virtual void InitForm();
    virtual void AssignTables();
    virtual void OpenTables();
    virtual void AddReportRow();
    virtual void SaveGridLayout();
    virtual void LoadGridLayout();
    virtual void ResetGridLayout();
    // Whether storing a new record opens the next new one at once (true);
    // a window whose new record goes on in other tables says false and
    // stays on the record stored.
    virtual bool InsertsContinuously() const { return true; }
    void ToggleGridColumn(QAction *item, bool &option, const QString &fieldName);
    // One row of the report: the id of its source record (participant,
    // category, club, course, card: what the window's lines read), with
    // further values for a window whose row table has more fields.
    void appendReportRow(int idNr, const QList<std::pair<QString, QVariant>> &more = {});

    // The column order, widths and visibility of one grid in a section of the
    // program INI file; loading starts from the designed columns, so columns
    // the section does not know keep their designed place at the end.
    static void SaveGridColumns(IniFile &ini, const QString &section, const TDWDBGrid &grid);
    static void LoadGridColumns(const IniFile &ini, const QString &section, TDWDBGrid &grid,
                                const QList<TDWColumn> &design);

    // --- overrides ---
    void UpdateActions() override;
    void UpdateCaption() override;
    void RefreshData() override;
    bool CheckSaveChanges() override;
    void FocusFirstField() override;
    void CancelRecord() override;
    void PostRecord() override;
    void InsertRecord() override;
    void DeleteRecord() override;
    void SaveSettings() override;
    void BuildReport() override;
    void FillLabels() override;
    void WriteInterfaceFile() override;

    // For a window whose rows are reached through the grid and the search:
    // hides stepping from row to row and the options menu, and says on the
    // search, new and delete buttons what they work on.
    void UseGridNavigation(const QString &searchTip, const QString &insertTip, const QString &deleteTip);
    // A checkable item of the view menu, put above `before`; picking it hands
    // the item to `picked`.
    QAction *AddViewOption(QAction *before, const char *name, const QString &text,
                           const std::function<void(QAction *)> &picked);
    // A view-menu item that shows or hides grid columns and keeps the choice
    // in a program option: picking it turns the option, the columns and the
    // check mark over and saves the options. CheckColumnOptions sets every
    // such check mark from its option, when the work panel is set up; the
    // columns follow their options whatever a stored grid layout says.
    QAction *AddColumnOption(QAction *before, const char *name, const QString &text, bool TPXAppCfg::*option,
                             const QStringList &fields);
    void CheckColumnOptions();

    // A further table component of the window, named as the window calls it.
    Table *NewTable(const char *name);

    // The writes that go with storing or deleting a record of a table of the
    // window: the details of a master record (renumbered, copied, deleted
    // with it). Each runs inside the record's own write transaction, so the
    // record and its details change together or not at all. Checks and
    // questions come before, in CheckRecord / BeforeDeleteRecord (ChildDB)
    // or the table's beforePost / beforeDelete: here the write lock is held.
    // A delete of ChildDB goes through DeleteRecord; one of a detail table
    // through DeleteDetailRecord, which opens that transaction.
    struct TCascade
    {
        std::function<void(Table &record)> stored;  // inserted or changed (the record's state tells which)
        std::function<void(Table &record)> deleted; // about to be deleted
    };
    void BindCascade(Table &table, TCascade cascade);
    void DeleteDetailRecord(Table &detail);

    // Binds a further table of the window to the engine error handling of
    // ChildDB (a record changed elsewhere is re-read and stored again).
    void BindTableEvents(Table &table);

    void CreateSequence() override;

    // --- events of ChildDB ---
    void ChildDBBeforeInsert();
    void ChildDBNewRecord();
    void ChildDBBeforePost();
    void ChildDBAfterPost();
    void ChildDBAfterCancel();
    void ChildDBBeforeDelete();
    void ChildSrcStateChange();
    void ChildSrcDataChange();
    void ChildSrcUpdateData();

private:
    struct ColumnOption
    {
        QAction *item;
        bool TPXAppCfg::*option;
        QStringList fields;
    };
    QList<ColumnOption> m_columnOptions;
    // Runs a table operation; a record changed elsewhere (8708) is re-read and
    // the operation tried again, any other engine error is shown and aborts.
    void withRetry(Table &table, const std::function<void()> &operation);
    void storeOverChangedRecord(Table &table, const EngineError &error);
    void snapshotRecord(Table &table);

    QList<TDWColumn> *m_designColumns = nullptr;
    QHash<Table *, QVariantList> m_readValues; // field values as the edit began
    bool m_retrying = false;
    QSet<Table *> m_cascadeDeletes; // tables whose deletes carry writes (BindCascade)
};
