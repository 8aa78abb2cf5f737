#pragma once

#include "platform/TableSchema.h"
#include "shell/ChildFormAllg.h"

#include <QHash>
#include <QList>
#include <QVariant>

#include <functional>

class QAction;
class EngineError;
class Table;
class TDWDBGrid;
class TDWDBIndexCombobox;
struct TDWColumn;

// A work window on one table of the competition, ChildDB, shown in the data
// grid WorkGrid: navigate, edit, insert (continuously, until the user
// cancels) and delete, with the save question, the descendant's record check
// and the program's engine error handling. A record another workstation
// changed meanwhile is re-read and the user's changes are stored over it.
//
// The rows of a report are kept as record ids in ReportMemDB; the report is
// written as interface file from them. The grid's column layout and sort
// order live in the window's INI section.
class TChildForm : public TChildFormAllg
{
    Q_OBJECT
public:
    TChildForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TChildForm() override;

    Table *ChildDB;
    Table *RptDB;
    Table *ReportMemDB;
    TDWDBIndexCombobox *fld_indexname;
    TDWDBGrid *WorkGrid = nullptr;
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
    virtual void AfterLoadGridLayout();
    virtual void ToggleGridColumn(QAction *item, bool &option, const QString &fieldName);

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
    void FocusForm() override;
    bool HasPendingChanges() const override;

    void miFirstClick() override;
    void miPriorClick() override;
    void miNextClick() override;
    void miLAstClick() override;
    void miReportEndeClick() override;
    void miResetColumnsClick();
    void fld_indexnameChange();

    // Publishes the report as HTML, one page per club, and fills the mail
    // list with the clubs' addresses. reportNumber 2060 (fees per club): the
    // report rows carry club numbers; otherwise participant ids.
    void SendReportEmails(int reportNumber, Table &club, Table &mailList, Table &adress, Table &teiln);

    // Binds a further table of the window to the engine error handling of
    // ChildDB (a record changed elsewhere is re-read and stored again).
    void BindTableEvents(Table &table);

protected:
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
    // Runs a table operation; a record changed elsewhere (8708) is re-read and
    // the operation tried again, any other engine error is shown and aborts.
    void withRetry(Table &table, const std::function<void()> &operation);
    void storeOverChangedRecord(Table &table, const EngineError &error);
    void snapshotRecord(Table &table);

    QList<TDWColumn> *m_designColumns = nullptr;
    QHash<Table *, QVariantList> m_readValues; // field values as the edit began
    bool m_retrying = false;
};

// The shape of the mail list SendReportEmails fills.
TableDef MailListDef();

// Mail rows for a report grouped by club whose rows carry participant ids:
// one row per e-mail address of each club as it first appears (again after
// another club), with the page of that club from outputFiles (entry 1..).
void FillMailListFromParticipants(Table &reportRows, Table &teiln, Table &club, Table &adress, Table &mailList,
                                  const QStringList &outputFiles);
// The same for a report whose rows carry club numbers; the page names get the
// folder of the main page.
void FillMailListFromClubs(Table &reportRows, Table &club, Table &adress, Table &mailList,
                           const QStringList &outputFiles);

// Sends the mails of a filled mail list (the mail windows); without one the
// mails are not sent.
using ReportMailSender = std::function<void(QWidget *window, Table &mailList, TRptDocument &grid)>;
void SetReportMailSender(ReportMailSender sender);
