#include "shell/ChildForm.h"
#include "shell/Startup.h"

#include "core/AppCfg.h"
#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/StartOpening.h"
#include "core/TableHelpers.h"
#include "core/WarteBox.h"
#include "controls/WindowUtil.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "reports/DWLabels.h"
#include "reports/RptGrids.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include <memory>

namespace {

const QString kCannotOpen = QStringLiteral(
    "Diese Funktion kann nicht aufgerufen werden, weil die dafuer benoetigten Daten nicht vorhanden oder fehlerhaft sind.");

// How often a save is tried again while other workstations keep changing the record.
constexpr int kMaxRetries = 5;

QVariantList recordValues(const Table &table)
{
    QVariantList values;
    for (int i = 0; i < table.fieldCount(); ++i)
        values.append(table.field(i).value());
    return values;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || a.isNull() || !b.isValid() || b.isNull())
        return (!a.isValid() || a.isNull()) == (!b.isValid() || b.isNull());
    return a == b;
}

} // namespace

TChildForm::TChildForm(QWidget *owner, IMainFormUtil *mainFormUtil) : TChildFormAllg(owner, mainFormUtil)
{
    ChildDB = new Table(this);
    ChildDB->setObjectName(QStringLiteral("ChildDB"));
    RptDB = new Table(this);
    RptDB->setObjectName(QStringLiteral("RptDB"));
    ReportMemDB = new Table(this);
    ReportMemDB->setObjectName(QStringLiteral("ReportMemDB"));
    TableDef rows;
    rows.name = QStringLiteral("ReportMemDB");
    rows.integer(QStringLiteral("IdNr"));
    ReportMemDB->setMemoryTable(rows);

    fld_indexname = new TDWDBIndexCombobox(mntb_bearbeiten);
    fld_indexname->setObjectName(QStringLiteral("fld_indexname"));
    fld_indexname->setToolTip(QStringLiteral("Aktuelle Sortierreihenfolge"));
    fld_indexname->setMinimumWidth(140);
    fld_indexname->SetDataSet(ChildDB);
    mntb_bearbeiten->addSeparator();
    mntb_bearbeiten->addWidget(fld_indexname);
    connect(fld_indexname, &TDWDBIndexCombobox::IndexChanged, this, [this] { fld_indexnameChange(); });

    connect(miResetColumns, &QAction::triggered, this, &TChildForm::miResetColumnsClick);

    auto &h = ChildDB->hooks;
    h.beforeInsert = [this](Table &) { ChildDBBeforeInsert(); };
    h.onNewRecord = [this](Table &) { ChildDBNewRecord(); };
    h.beforePost = [this](Table &) {
        ChildSrcUpdateData();
        ChildDBBeforePost();
    };
    h.afterPost = [this](Table &) { ChildDBAfterPost(); };
    h.afterCancel = [this](Table &) { ChildDBAfterCancel(); };
    h.beforeDelete = [this](Table &) { ChildDBBeforeDelete(); };
    BindTableEvents(*ChildDB);
    connect(ChildDB, &Table::stateChanged, this, [this] { ChildSrcStateChange(); });
    connect(ChildDB, &Table::currentChanged, this, [this] { ChildSrcDataChange(); });
    connect(ChildDB, &Table::fieldChanged, this, [this] { ChildSrcDataChange(); });
    connect(ChildDB, &Table::dataChanged, this, [this] { ChildSrcDataChange(); });
    // Stepping through the rows is this layer's: the base has no table.
    connect(miFirst, &QAction::triggered, this, &TChildForm::miFirstClick);
    connect(miPrior, &QAction::triggered, this, &TChildForm::miPriorClick);
    connect(miNext, &QAction::triggered, this, &TChildForm::miNextClick);
    connect(miLAst, &QAction::triggered, this, &TChildForm::miLAstClick);
}

TChildForm::~TChildForm() { delete m_designColumns; }

void TChildForm::UseGridNavigation(const QString &searchTip, const QString &insertTip, const QString &deleteTip)
{
    for (QAction *a : {miFirst, miPrior, miNext, miLAst})
        a->setVisible(false);
    miOptions->menuAction()->setVisible(false);
    tbSuchen->setToolTip(searchTip);
    tbInsert->setToolTip(insertTip);
    tbDelete->setToolTip(deleteTip);
}

QAction *TChildForm::AddViewOption(QAction *before, const char *name, const QString &text,
                                   const std::function<void(QAction *)> &picked)
{
    auto *a = new QAction(text, miView);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(true);
    miView->insertAction(before, a);
    connect(a, &QAction::triggered, this, [a, picked] { picked(a); });
    return a;
}

QAction *TChildForm::AddColumnOption(QAction *before, const char *name, const QString &text,
                                     bool TPXAppCfg::*option, const QStringList &fields)
{
    QAction *a = AddViewOption(before, name, text, [this, option, fields](QAction *item) {
        ToggleGridColumn(item, AppCfg().*option, fields.value(0));
        for (qsizetype i = 1; i < fields.size(); ++i)
            if (WorkGrid)
                WorkGrid->SetColumnVisible(fields[i], AppCfg().*option);
        AppCfg().Save();
    });
    m_columnOptions.append({a, option, fields});
    return a;
}

Table *TChildForm::NewTable(const char *name)
{
    auto *t = new Table(this);
    t->setObjectName(QLatin1String(name));
    return t;
}

void TChildForm::CheckColumnOptions()
{
    for (const ColumnOption &c : std::as_const(m_columnOptions))
        c.item->setChecked(AppCfg().*c.option);
}

void TChildForm::BindCascade(Table &table, TCascade cascade)
{
    const auto chain = [](Table::Hook &slot, const std::function<void(Table &)> &writes) {
        if (!writes)
            return;
        slot = [earlier = slot, writes](Table &t) {
            if (earlier)
                earlier(t);
            writes(t);
        };
    };
    // The record's own write opens the transaction of a post (beforeWrite runs inside it).
    chain(table.hooks.beforeWrite, cascade.stored);
    // A delete has no such hook: the checks of beforeDelete come first, the
    // writes after them, inside the transaction DeleteRecord and
    // DeleteDetailRecord open around the delete.
    chain(table.hooks.beforeDelete, cascade.deleted);
    if (cascade.deleted)
        m_cascadeDeletes.insert(&table);
}

void TChildForm::DeleteDetailRecord(Table &detail)
{
    if (!m_cascadeDeletes.contains(&detail)) {
        detail.deleteRecord();
        return;
    }
    Transaction cascade(detail);
    detail.deleteRecord();
    cascade.commit();
}

void TChildForm::BindTableEvents(Table &table)
{
    table.hooks.afterEdit = [this](Table &t) { snapshotRecord(t); };
}

void TChildForm::snapshotRecord(Table &table) { m_readValues[&table] = recordValues(table); }

// ---------------------------------------------------------------------------
// Creation

void TChildForm::CreateSequence()
{
    BeforeCreate();
    TChildFormAllg::CreateSequence();
    Creating = true;
    AssignTables();
    if (WorkGrid) {
        // A record the grid stores on leaving it goes through the window's
        // rules too: the save question, and storing over a record another
        // workstation changed meanwhile.
        WorkGrid->PostPending = [this] {
            try {
                withRetry(*ChildDB, [this] { ChildDB->post(); });
                return true;
            } catch (const SilentAbort &) {
                return false;
            }
        };
    }
    SetHourglass();
    repaint();
    // In the network mode the data may not answer while the window opens:
    // that is no fault of the window, and it is said as such.
    TOpeningWhileAway away(HasWKDaten() ? &WKDaten() : nullptr);
    try {
        OpenTables();
        CreateReportDialogs();
        Creating = false;
        InitForm();
        if (WorkGrid)
            WorkGrid->MarkIndexColumns();
        UpdateCaption();
        // A step that said its own failure and went on (a report dialog whose
        // tables did not open) leaves the window without its data when the
        // data went away meanwhile: it did not open either, and its opener
        // waits for them.
        if (away.WentAway())
            throw SilentAbort();
    } catch (...) {
        Creating = false;
        RestoreCursor();
        // The opener waits for the data and opens the window anew
        // (WaitForDataToOpen); any other failure is said here.
        const bool dataAway = away.DataAway();
        if (!dataAway)
            ShowError(kCannotOpen);
        try {
            CloseNotOpened(dataAway);
        } catch (...) {
        }
    }
    RestoreCursor();
}

void TChildForm::BeforeCreate() {}

void TChildForm::InitForm()
{
    ResetRequested = false;
    if (WorkGrid && !m_designColumns)
        m_designColumns = new QList<TDWColumn>(WorkGrid->tableModel()->columns());
    LoadGridLayout();
}

void TChildForm::AssignTables() {}
void TChildForm::OpenTables() {}

void TChildForm::AddReportRow() { appendReportRow(RptDB->field(0).asInteger()); }

void TChildForm::appendReportRow(int idNr, const QList<std::pair<QString, QVariant>> &more)
{
    // A window may add rows in work mode too (a log of entries), before any
    // report opened the rows.
    if (!ReportMemDB->active())
        ReportMemDB->open();
    ReportMemDB->append();
    try {
        ReportMemDB->setValue(QStringLiteral("IdNr"), idNr);
        for (const auto &[field, value] : more)
            ReportMemDB->setValue(field, value);
        ReportMemDB->post();
    } catch (...) {
        // The row is dropped; the report goes on with the others.
        ReportMemDB->cancel();
    }
}

// The column layout: Columns = count, then ColumnN = field name, width,
// visible (1/0) in the order the columns are shown.
void TChildForm::SaveGridColumns(IniFile &ini, const QString &section, const TDWDBGrid &grid)
{
    const QList<TDWColumn> &columns = grid.tableModel()->columns();
    QHeaderView *header = grid.horizontalHeader();
    ini.WriteInteger(section, QStringLiteral("Columns"), int(columns.size()));
    for (int visual = 0; visual < columns.size(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const TDWColumn &c = columns[logical];
        ini.WriteString(section, QStringLiteral("Column%1").arg(visual + 1),
                        QStringLiteral("%1,%2,%3")
                            .arg(c.fieldName)
                            .arg(grid.columnWidth(logical))
                            .arg(grid.isColumnHidden(logical) ? 0 : 1));
    }
}

void TChildForm::LoadGridColumns(const IniFile &ini, const QString &section, TDWDBGrid &grid,
                                 const QList<TDWColumn> &designed)
{
    QList<TDWColumn> design = designed;
    QList<TDWColumn> columns;
    const int count = ini.ReadInteger(section, QStringLiteral("Columns"), 0);
    for (int i = 1; i <= count; ++i) {
        const QStringList parts = ini.ReadString(section, QStringLiteral("Column%1").arg(i), QString()).split(',');
        if (parts.size() < 3)
            continue;
        for (int d = 0; d < design.size(); ++d) {
            if (design[d].fieldName.compare(parts[0].trimmed(), Qt::CaseInsensitive) != 0)
                continue;
            TDWColumn c = design.takeAt(d);
            bool ok = false;
            const int w = parts[1].trimmed().toInt(&ok);
            if (ok && w > 0)
                c.width = w;
            c.visible = parts[2].trimmed() != QLatin1String("0");
            columns.append(c);
            break;
        }
    }
    columns.append(design); // columns the stored layout does not know keep their designed place at the end
    // Undo any moves of the header: the column list is the order now.
    QHeaderView *header = grid.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual)
        if (header->logicalIndex(visual) != visual)
            header->moveSection(header->visualIndex(visual), visual);
    grid.SetColumns(columns);
}

void TChildForm::SaveGridLayout()
{
    if (!WorkGrid)
        return;
    IniFile ini(AppCfg().IniName);
    const QString section = SectionName();
    SaveGridColumns(ini, section, *WorkGrid);
    fld_indexname->SaveLastIndex(ini, section);
    ini.UpdateFile();
}

void TChildForm::LoadGridLayout()
{
    if (!WorkGrid)
        return;
    const IniFile ini(AppCfg().IniName);
    const QString section = SectionName();
    LoadGridColumns(ini, section, *WorkGrid, m_designColumns ? *m_designColumns : WorkGrid->tableModel()->columns());
    // The stored layout keeps order and widths; whether a column of a view
    // option shows is the option's, as "Ansicht" ticks it.
    for (const ColumnOption &c : std::as_const(m_columnOptions))
        for (const QString &field : c.fields)
            WorkGrid->SetColumnVisible(field, AppCfg().*c.option);
    fld_indexname->LoadLastIndex(ini, section);
    if (fld_indexname->IndexNames().contains(fld_indexname->LastIndex))
        fld_indexname->SelectIndex(fld_indexname->LastIndex);
}

void TChildForm::ResetGridLayout()
{
    if (!WorkGrid)
        return;
    {
        IniFile ini(AppCfg().IniName);
        ini.EraseSection(SectionName());
        ini.UpdateFile();
    }
    SaveWindowState();
    LoadGridLayout();
}

void TChildForm::ToggleGridColumn(QAction *item, bool &option, const QString &fieldName)
{
    option = !option;
    item->setCheckable(true);
    item->setChecked(option);
    if (WorkGrid)
        WorkGrid->SetColumnVisible(fieldName, option);
}

// ---------------------------------------------------------------------------
// Overrides

void TChildForm::UpdateActions()
{
    const bool active = ChildDB->active();
    const TableState state = ChildDB->state();
    const bool browse = state == TableState::Browse;
    const bool editing = state == TableState::Edit || state == TableState::Insert;
    const int recNo = active && browse ? ChildDB->recNo() : 0;
    const int count = active ? ChildDB->recordCount() : 0;

    for (QAction *a : {miReport, tbReport, miSuchen, tbSuchen, miInsert, tbInsert, miDelete, tbDelete})
        a->setEnabled(browse);
    fld_indexname->setEnabled(browse);
    miFirst->setEnabled(browse && recNo > 1);
    miPrior->setEnabled(browse && recNo > 1);
    miNext->setEnabled(browse && recNo > 0 && recNo < count);
    miLAst->setEnabled(browse && recNo > 0 && recNo < count);
    for (QAction *a : {miCancel, tbCancel, miPost, tbPost})
        a->setEnabled(editing);
    miView->setEnabled(miReport->isEnabled());
    miOptions->setEnabled(miReport->isEnabled());
    SetModified(editing || (active && ChildDB->modified()));
    for (QAction *a : {miReportEnde, tbReportEnde})
        a->setEnabled(true);
    // A list that could not be made whole goes out in no form.
    for (QAction *a : {miDruckerReport, tbDruckerReport, miPublishReport, tbPublishReport, miLabelReport,
                       tbLabelReport, miInterfaceReport, tbInterfaceReport})
        a->setEnabled(ReportWhole());
    UpdateCaption();
    UpdateEnterHint();
}

void TChildForm::UpdateCaption()
{
    TChildFormAllg::UpdateCaption();
    if (InWorkMode() && ChildDB->state() == TableState::Insert)
        setWindowTitle(windowTitle() + QLatin1Char(' ') + MLTranslate(QStringLiteral(" [Neueingabe]")));
}

void TChildForm::RefreshData()
{
    TChildFormAllg::RefreshData();
    if (ChildDB->active())
        withRetry(*ChildDB, [this] { ChildDB->refresh(); });
}

bool TChildForm::CheckSaveChanges()
{
    // Text typed into the grid's cell is part of the change: store it in the
    // record first, so the question sees it and no keystroke is lost.
    if (WorkGrid && WorkGrid->cellEditor()) {
        // Ending on a signal, a cell that cannot be taken is part of the
        // edit the base drops.
        if (!WorkGrid->commitCellEditor() && !EndingOnSignal())
            return false;
        const TableState state = ChildDB->state();
        if (state == TableState::Edit || state == TableState::Insert)
            SetModified(true);
    }
    return TChildFormAllg::CheckSaveChanges();
}

bool TChildForm::HasPendingChanges() const
{
    return Modified || (ChildDB->active() && ChildDB->state() != TableState::Browse && ChildDB->modified());
}

void TChildForm::FocusFirstField()
{
    if (!WorkGrid)
        return;
    TDWTableModel *model = WorkGrid->tableModel();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (WorkGrid->isColumnHidden(c) || model->isReadOnly(c))
            continue;
        const int row = qMax(0, model->currentRow());
        if (model->rowCount() > 0)
            WorkGrid->setCurrentIndex(model->index(row, c));
        break;
    }
    WorkGrid->FocusEditor();
}

void TChildForm::FocusForm()
{
    activateWindow();
    if (WorkGrid)
        WorkGrid->FocusEditor();
    else
        setFocus();
}

void TChildForm::CancelRecord()
{
    if (WorkGrid && WorkGrid->cellEditor())
        WorkGrid->closePersistentEditor(WorkGrid->currentIndex());
    ChildDB->cancel();
}

void TChildForm::PostRecord()
{
    if (WorkGrid && WorkGrid->cellEditor() && !WorkGrid->commitCellEditor())
        Abort();
    withRetry(*ChildDB, [this] { ChildDB->post(); });
}

void TChildForm::InsertRecord() { ChildDB->append(); }

void TChildForm::DeleteRecord()
{
    withRetry(*ChildDB, [this] { DeleteDetailRecord(*ChildDB); });
}

void TChildForm::SaveSettings()
{
    // A grid whose columns cannot be resized has no layout of its own to keep.
    const bool resizable = WorkGrid && (WorkGrid->horizontalHeader()->count() == 0
                                        || WorkGrid->horizontalHeader()->sectionResizeMode(0) != QHeaderView::Fixed);
    if (!ResetRequested && WorkGrid && resizable)
        SaveGridLayout();
    else
        ResetGridLayout();
    TChildFormAllg::SaveSettings();
}

void TChildForm::BuildReport()
{
    ReportMemDB->close();
    ReportMemDB->open();
}

void TChildForm::FillLabels()
{
    for (ReportMemDB->first(); !ReportMemDB->eof(); ReportMemDB->next()) {
        Reports().LabelPrintOut()->NewLabel();
        FillLabel();
    }
}

void TChildForm::WriteInterfaceFile() { Reports().WriteInterfaceRows(*ReportMemDB); }

// ---------------------------------------------------------------------------
// Handlers

namespace {
template <class F>
void moveOrShow(Table &table, F &&move)
{
    try {
        move();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, table.tableName());
        Abort();
    }
}
} // namespace

void TChildForm::miFirstClick() { moveOrShow(*ChildDB, [this] { ChildDB->first(); }); }
void TChildForm::miPriorClick() { moveOrShow(*ChildDB, [this] { ChildDB->prior(); }); }
void TChildForm::miNextClick() { moveOrShow(*ChildDB, [this] { ChildDB->next(); }); }
void TChildForm::miLAstClick() { moveOrShow(*ChildDB, [this] { ChildDB->last(); }); }

void TChildForm::miReportEndeClick()
{
    try {
        ReportMemDB->close();
    } catch (...) {
        TChildFormAllg::miReportEndeClick();
        return;
    }
    try {
        ChildDB->refresh();
    } catch (...) {
    }
    TChildFormAllg::miReportEndeClick();
}

void TChildForm::miResetColumnsClick()
{
    ResetRequested = AskOkCancel(windowTitle(),
                                 QStringLiteral("Zum Zuruecksetzen auf das Standard-Layout wird die Maske geschlossen."));
    if (ResetRequested)
        close();
}

void TChildForm::fld_indexnameChange()
{
    if (!Creating && WorkGrid)
        WorkGrid->MarkIndexColumns();
}

// ---------------------------------------------------------------------------
// Table events

void TChildForm::ChildDBBeforeInsert()
{
    if (!InsertMode) {
        if (!tbInsert->isVisible() || !tbInsert->isEnabled())
            Abort();
        InsertMode = true;
    }
}

void TChildForm::ChildDBNewRecord()
{
    UpdateActions();
    FocusFirstField();
}

void TChildForm::ChildDBBeforePost()
{
    InsertMode = ChildDB->state() == TableState::Insert;
    CheckRecord();
}

void TChildForm::ChildDBAfterPost()
{
    // The layer writes each post through to the file (synchronous), so
    // nothing is left to flush here.
    ChildDB->refresh();
    // The next row of a continuous insert is made as Insert makes one, with
    // the window's proposals (the next free number and the like).
    if (InsertMode && InsertsContinuously())
        InsertRecord();
    else
        InsertMode = false;
    UpdateActions();
}

void TChildForm::ChildDBAfterCancel()
{
    if (m_retrying)
        return;
    SetModified(false);
    if (InsertMode) {
        InsertMode = false;
        CancelledInsert = true;
        UpdateCaption();
        UpdateActions();
    }
}

void TChildForm::ChildDBBeforeDelete()
{
    if (tbDelete->isVisible() && tbDelete->isEnabled())
        BeforeDeleteRecord();
    else
        Abort();
}

void TChildForm::ChildSrcStateChange()
{
    if (!InsertMode)
        UpdateActions();
}

void TChildForm::ChildSrcDataChange()
{
    if (!InsertMode)
        UpdateActions();
    if (CancelledInsert && ChildDB->state() == TableState::Browse) {
        CancelledInsert = false;
        if (ChildDB->recNo() < ChildDB->recordCount())
            ChildDB->next();
    }
}

void TChildForm::ChildSrcUpdateData()
{
    if (m_retrying)
        return;
    if (Posting) {
        Posting = false;
        return;
    }
    // A save the user did not ask for (the grid leaves the record): the save
    // question decides; "no" puts the old contents back.
    if (!Modified)
        return;
    if (AskYesNo(windowTitle(), QStringLiteral("Aenderungen speichern?")))
        return;
    QTimer::singleShot(0, this, [this] {
        if (ChildDB->state() != TableState::Browse)
            ChildDB->cancel();
    });
    Abort();
}

// ---------------------------------------------------------------------------
// Record changed by another workstation

void TChildForm::withRetry(Table &table, const std::function<void()> &operation)
{
    // While a change is stored again, the table's events belong to the retry:
    // no save question, no end of the insert mode.
    const bool outer = !m_retrying;
    struct Done
    {
        bool &flag;
        bool outer;
        ~Done()
        {
            if (outer)
                flag = false;
        }
    } done{m_retrying, outer};
    for (int attempt = 0;; ++attempt) {
        try {
            operation();
            return;
        } catch (const EngineError &e) {
            if (e.code() != EngineCode::RecordChanged || attempt >= kMaxRetries) {
                ShowDBISAMError(e, table.tableName());
                Abort();
            }
            m_retrying = true;
            if (table.state() == TableState::Edit) {
                storeOverChangedRecord(table, e);
                continue;
            }
            const Bookmark bm = table.bookmark();
            try {
                table.refresh();
            } catch (const EngineError &refreshError) {
                ShowDBISAMError(refreshError, table.tableName());
                Abort();
            }
            // The record is gone: doing the action again would hit another one.
            if (bm != 0 && !table.gotoBookmark(bm)) {
                ShowDBISAMError(e, table.tableName());
                Abort();
            }
        }
    }
}

void TChildForm::storeOverChangedRecord(Table &table, const EngineError &error)
{
    const QVariantList edited = recordValues(table);
    const QVariantList read = m_readValues.value(&table);
    const Bookmark bm = table.bookmark();
    table.cancel();
    try {
        table.refresh();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, table.tableName());
        Abort();
    }
    if (!table.gotoBookmark(bm)) {
        // Deleted by the other workstation: there is nothing to store the change in.
        ShowDBISAMError(error, table.tableName());
        Abort();
    }
    table.edit();
    // Only what the user changed goes over the other workstation's record.
    for (int i = 0; i < edited.size() && i < table.fieldCount(); ++i) {
        if (i < read.size() && sameValue(read[i], edited[i]))
            continue;
        table.field(i).setValue(edited[i]);
    }
}

// ---------------------------------------------------------------------------
// Mail per club

void TChildForm::SendReportEmails(TReportRowKind rowKind, Table &club, Table &mailList, Table &adress, Table &teiln)
{
    Reports().SendReportEmails(rowKind, *ReportMemDB, club, mailList, adress, teiln);
}
