/*
 * Provides the course window: a grid of courses (Bahnen) beside two detail grids, the disciplines
 * (BahnTeil) above the timing points (BahnPosten). ApplyCourseFilters narrows both detail grids to
 * the current course whenever the course cursor settles in Browse. The form takes its record
 * handling from TChildForm and plugs the rules of CourseRules.h into the table hooks: proposals
 * and defaults on insert, limits and checks before post and delete, and cascades that carry a
 * course's or discipline's number down to its details. Changing a discipline or point first puts
 * its course into edit, so the course's post stores pending details and its cancel drops them. The
 * layout of the extra grids and splitters is kept in two extra ini sections, and the report prints
 * the courses chosen in the range dialog.
 */
#include "startlists/PXBahnBAhnen.h"

#include "controls/DWDBGrid.h"
#include "controls/DWFieldEX.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/RptGrids.h"
#include "shell/BerAuswFrame.h"
#include "shell/ChildFormReports.h"
#include "startlists/CourseDialogs.h"
#include "startlists/CourseReport.h"
#include "startlists/CourseRules.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int kHelpContext = 3020;

// Builds one grid column; titles are UTF-8 literals because several of them hold umlauts.
TDWColumn Column(const char *field, const char *title, int width, bool readOnly = false)
{
    TDWColumn c;
    c.fieldName = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.width = width;
    c.readOnly = readOnly;
    return c;
}

// Four digits, no negatives, 0 shown empty.
void NumberField(Table &t, const char *name)
{
    // Attaches a TDWFieldEXInteger of at most 4 digits that refuses negatives; OpenTables calls
    // this after the tables are opened.
    auto *ext = new TDWFieldEXInteger(&t);
    ext->ValidLength = 4;
    ext->ShowNull = false;
    ext->SetNegativErlaubt(false);
    ext->SetField(&t.fieldByName(QString::fromLatin1(name)));
}

QPushButton *Button(QWidget *parent, const char *name, const char *text)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The designed columns serve both the first setup and the fallback of LoadGridColumns. The course
// column of the discipline grid and the discipline column of the point grid are read-only, because
// the Fill functions set them.
QList<TDWColumn> designedDisciplineColumns()
{
    return {Column("BahnNr", "Strecke", 50, true), Column("TbNr", "Nr", 40), Column("Bez", "Disziplin", 170),
            Column("BahnKm", "Länge", 60), Column("BahnHm", "Steigung", 70)};
}

QList<TDWColumn> designedPointColumns()
{
    return {Column("TbNr", "Disziplin", 60, true), Column("PNr", "Nr", 40), Column("CodeNr", "Codenr", 60),
            Column("Bez", "Bezeichnung", 200)};
}

// The designed sizes of the two splitters: course grid | details, disciplines / points.
const QList<int> kCourseSplit = {260, 500};
const QList<int> kDetailSplit = {170, 290};

// Gives the first pane of the splitter its stored size, keeping the total;
// a stored value of 0 or less keeps the size it has.
void RestorePane(QSplitter *splitter, int stored)
{
    if (stored <= 0)
        return;
    const QList<int> sizes = splitter->sizes();
    int total = 0;
    for (int size : sizes)
        total += size;
    // Example: sizes {260, 500} with a stored 300 give {300, 460}. A stored 900, larger than the
    // total of 760, gives {900, 1}, because the second pane gets at least 1.
    splitter->setSizes({stored, std::max(1, total - stored)});
}

} // namespace

// Colours repeat every 12 numbers: disciplines 1 and 13 both get (255, 0, 0), and discipline 12
// gets (0, 0, 255).
QColor DisciplineTextColor(int tbNr)
{
    static const QColor colors[12] = {
        QColor(0, 0, 255),   QColor(255, 0, 0),   QColor(0, 128, 0),   QColor(255, 0, 255),
        QColor(0, 0, 0),     QColor(0, 255, 255), QColor(128, 0, 128), QColor(0, 255, 0),
        QColor(128, 128, 0), QColor(128, 0, 0),   QColor(0, 0, 128),   QColor(0, 128, 128),
    };
    // A negative number ("not set") still picks a colour instead of reading before the list.
    return colors[((tbNr % 12) + 12) % 12];
}

// markFocus gives the headers of the focused grid this colour and those of the other grids
// UnfocusedFixedCellColor.
QColor FocusedFixedCellColor() { return QApplication::palette().color(QPalette::Button); }

// The caption colour of an inactive window on the classic desktop.
QColor UnfocusedFixedCellColor() { return QColor(191, 205, 219); }

// Builds the widgets, adds the duplicate and category actions, and hides the navigation and unused
// report actions. It installs the focus and Insert handling on the three grids and binds the table
// hooks last, once every grid the hooks read exists.
TPXBahnBahnenForm::TPXBahnBahnenForm(QWidget *owner, IMainFormUtil *util) : TChildForm(owner, util)
{
    setObjectName(QStringLiteral("TPXBahnBahnenForm"));
    setWindowTitle(QStringLiteral("Strecken"));
    HelpContext = kHelpContext;
    WorkPanel->resize(760, 460);

    BahnTeilDB = new Table(this);
    BahnPostenDB = new Table(this);
    KatDB = new Table(this);
    TeilnDB = new Table(this);

    auto *layout = new QHBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    VSplitbar = new QSplitter(Qt::Horizontal, WorkPanel);
    VSplitbar->setObjectName(QStringLiteral("VSplitbar"));
    layout->addWidget(VSplitbar);
    ChildDBGrid = new TDWDBGrid(VSplitbar);
    ChildDBGrid->setObjectName(QStringLiteral("ChildDBGrid"));
    Rightpanel = new QWidget(VSplitbar);
    Rightpanel->setObjectName(QStringLiteral("Rightpanel"));
    VSplitbar->addWidget(ChildDBGrid);
    VSplitbar->addWidget(Rightpanel);
    // The designed sizes are set here and again by ResetGridLayout; LoadGridLayout may replace
    // them with the stored ones.
    VSplitbar->setSizes(kCourseSplit);

    auto *right = new QVBoxLayout(Rightpanel);
    right->setContentsMargins(0, 0, 0, 0);
    m_hSplitbar = new QSplitter(Qt::Vertical, Rightpanel);
    m_hSplitbar->setObjectName(QStringLiteral("HSplitbar"));
    auto *hsplit = m_hSplitbar;
    right->addWidget(hsplit);
    TeilbahnPanel = new QWidget(hsplit);
    TeilbahnPanel->setObjectName(QStringLiteral("TeilbahnPanel"));
    auto *top = new QVBoxLayout(TeilbahnPanel);
    top->setContentsMargins(0, 0, 0, 0);
    BahnTeilDBGrid = new TDWDBGrid(TeilbahnPanel);
    BahnTeilDBGrid->setObjectName(QStringLiteral("BahnTeilDBGrid"));
    BahnTeilDBGrid->setToolTip(QStringLiteral("Disziplinen dieser Strecke"));
    top->addWidget(BahnTeilDBGrid, 1);
    auto *topButtons = new QHBoxLayout;
    btn_TbNeu = Button(TeilbahnPanel, "btn_TbNeu", "Neue Disziplin hinzufügen");
    btn_TbDelete = Button(TeilbahnPanel, "btn_TbDelete", "Disziplin löschen");
    topButtons->addWidget(btn_TbNeu);
    topButtons->addWidget(btn_TbDelete);
    topButtons->addStretch();
    top->addLayout(topButtons);

    auto *pointsPanel = new QWidget(hsplit);
    auto *bottom = new QVBoxLayout(pointsPanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    CodeNrDBGrid = new TDWDBGrid(pointsPanel);
    CodeNrDBGrid->setObjectName(QStringLiteral("CodeNrDBGrid"));
    CodeNrDBGrid->setToolTip(QStringLiteral("Zeitnahmepunkte dieser Strecke"));
    bottom->addWidget(CodeNrDBGrid, 1);
    auto *bottomButtons = new QHBoxLayout;
    btn_PostenNeu = Button(pointsPanel, "btn_PostenNeu", "Neuen Zeitnahmepunkt hinzufügen");
    btn_PostenDelete = Button(pointsPanel, "btn_PostenDelete", "Zeitnahmepunkt löschen");
    bottomButtons->addWidget(btn_PostenNeu);
    bottomButtons->addWidget(btn_PostenDelete);
    bottomButtons->addStretch();
    bottom->addLayout(bottomButtons);
    hsplit->setSizes(kDetailSplit);
    // The course grid and the discipline pane keep their size; the window's
    // growth goes to the details and to the points.
    for (QSplitter *split : {VSplitbar, m_hSplitbar}) {
        split->setStretchFactor(0, 0);
        split->setStretchFactor(1, 1);
    }

    connect(btn_TbNeu, &QPushButton::clicked, this, [this] { btn_TbNeuClick(); });
    connect(btn_TbDelete, &QPushButton::clicked, this, [this] { btn_TbDeleteClick(); });
    connect(btn_PostenNeu, &QPushButton::clicked, this, [this] { btn_PostenNeuClick(); });
    connect(btn_PostenDelete, &QPushButton::clicked, this,
            [this] { btn_PostenDeleteClick(); });

    tbSuchen->setToolTip(QStringLiteral("Strecke suchen"));
    tbInsert->setToolTip(QStringLiteral("Neue Strecke"));
    tbDelete->setToolTip(QStringLiteral("Strecke löschen"));
    tbKatzuBahn = mntb_bearbeiten->addAction(QStringLiteral("Kategorien"));
    tbKatzuBahn->setObjectName(QStringLiteral("tbKatzuBahn"));
    tbKatzuBahn->setToolTip(QStringLiteral("Kategorien den Strecken zuordnen"));
    tbDuplicate = mntb_bearbeiten->addAction(QStringLiteral("Duplizieren"));
    tbDuplicate->setObjectName(QStringLiteral("tbDuplicate"));
    tbDuplicate->setToolTip(QStringLiteral("Strecke duplizieren"));
    miDuplicate = miBearbeiten->addAction(QStringLiteral("Duplizieren"));
    miDuplicate->setObjectName(QStringLiteral("miDuplicate"));
    miKatzuBahn = miBearbeiten->addAction(QStringLiteral("Kategorien zuordnen"));
    miKatzuBahn->setObjectName(QStringLiteral("miKatzuBahn"));
    // The toolbar and menu entries share one handler each, and UpdateActions enables all four
    // together.
    for (QAction *a : {tbKatzuBahn, miKatzuBahn})
        connect(a, &QAction::triggered, this, [this] { miKatzuBahnClick(); });
    for (QAction *a : {tbDuplicate, miDuplicate})
        connect(a, &QAction::triggered, this, [this] { miDuplicateClick(); });
    // Courses are few: stepping through them and the option menu add nothing
    // here. The view menu keeps only "Standard-Layout", which puts all three
    // grids and the panes back as designed.
    for (QAction *a : {miFirst, miPrior, miNext, miLAst})
        a->setVisible(false);
    miOptions->menuAction()->setVisible(false);
    miLabelReport->setVisible(false);
    tbLabelReport->setVisible(false);
    miInterfaceReport->setVisible(false);
    tbInterfaceReport->setVisible(false);

    for (TDWDBGrid *g : {ChildDBGrid, BahnTeilDBGrid, CodeNrDBGrid}) {
        g->installEventFilter(this);
        markFocus(g, false);
    }
    for (TDWDBGrid *g : {BahnTeilDBGrid, CodeNrDBGrid}) {
        // The colour function finds the TbNr column by field name on every call: it is column 1 in
        // the discipline grid and column 0 in the point grid, and a loaded layout may reorder
        // columns. A value that is not a number gets the default colour.
        TDWTableModel *model = g->tableModel();
        model->textColor = [model](int row, int) {
            const QList<TDWColumn> &columns = model->columns();
            for (int c = 0; c < columns.size(); ++c)
                if (columns[c].fieldName == QLatin1String("TbNr")) {
                    bool ok = false;
                    const int tbNr = model->valueAt(row, c).toInt(&ok);
                    return ok ? DisciplineTextColor(tbNr) : QColor();
                }
            return QColor();
        };
    }
    bindCourseHooks();
    bindDisciplineHooks();
    bindPointHooks();
}

TPXBahnBahnenForm::~TPXBahnBahnenForm() = default;

// ---------------------------------------------------------------------------

void TPXBahnBahnenForm::AssignTables()
{
    // The stage is fixed at 1; it picks the category course field for the closing question and is
    // handed to the range dialog and the category dialog.
    m_stage = 1;
    WorkGrid = ChildDBGrid;
    const QString folder = WKDaten().WKDatabase();
    // Each cursor gets the folder, its table, an index (TbNr orders the disciplines, PNr the
    // points) and no filter; ApplyCourseFilters sets the filters later.
    auto bind = [&](Table *t, const char *name, const char *index) {
        t->setDatabaseName(folder);
        t->setTableName(QString::fromLatin1(name));
        t->setIndexName(QString::fromLatin1(index));
        t->clearFilter();
    };
    // RptDB reads Bahnen too, separately from ChildDB, for the category dialog.
    bind(ChildDB, "Bahnen", "");
    bind(RptDB, "Bahnen", "");
    bind(BahnTeilDB, "BahnTeil", "TbNr");
    bind(BahnPostenDB, "BahnPosten", "PNr");
    bind(KatDB, "Kat", "");
    bind(TeilnDB, "Teiln", "");

    ChildDBGrid->SetDataSet(ChildDB);
    ChildDBGrid->SetColumns({Column("BahnNr", "Nr", 50), Column("Bez", "Bezeichnung", 180)});
    BahnTeilDBGrid->SetDataSet(BahnTeilDB);
    BahnTeilDBGrid->SetColumns(designedDisciplineColumns());
    CodeNrDBGrid->SetDataSet(BahnPostenDB);
    CodeNrDBGrid->SetColumns(designedPointColumns());
}

void TPXBahnBahnenForm::OpenTables()
{
    for (Table *t : {ChildDB, RptDB, BahnTeilDB, BahnPostenDB, KatDB, TeilnDB})
        OpenTable(*t);
    // Number formats for the values typed into the three grids. BahnKm takes up to 6 characters
    // with one decimal; BahnHm takes 4 digits without NumberField's rule against negatives.
    NumberField(*ChildDB, "BahnNr");
    NumberField(*BahnTeilDB, "TbNr");
    NumberField(*BahnPostenDB, "PNr");
    NumberField(*BahnPostenDB, "CodeNr");
    auto *km = new TDWFieldEX(BahnTeilDB);
    km->ValidLength = 6;
    km->ValidDec = 1;
    km->SetField(&BahnTeilDB->fieldByName(QStringLiteral("BahnKm")));
    auto *hm = new TDWFieldEXInteger(BahnTeilDB);
    hm->ValidLength = 4;
    hm->ShowNull = false;
    hm->SetField(&BahnTeilDB->fieldByName(QStringLiteral("BahnHm")));
    // From the start, the detail grids show only the current course.
    ApplyCourseFilters();
}

void TPXBahnBahnenForm::InitForm()
{
    HelpContext = kHelpContext;
    DeletePrompt = QStringLiteral("Strecke wirklich loeschen?");
    m_report.HeaderText = WKCfg().Name;
    TChildForm::InitForm();
    // Filtering again only in Browse keeps the details of a course being inserted or edited from
    // reloading in the middle of an entry.
    connect(ChildDB, &Table::currentChanged, this, [this] {
        if (ChildDB->state() == TableState::Browse)
            ApplyCourseFilters();
    });
    connect(BahnTeilDB, &Table::currentChanged, this, [this] {
        // The points follow the discipline chosen in its grid.
        if (BahnTeilDBGrid->hasFocus() && BahnTeilDB->state() == TableState::Browse
            && BahnPostenDB->state() == TableState::Browse && !BahnTeilDB->isEmpty())
            (void)BahnPostenDB->locate(QStringLiteral("TbNr"), BahnTeilDB->value(QStringLiteral("TbNr")));
    });
    // Each sync runs only for the grid that has the focus. The locate it performs therefore does
    // not set off the other handler in return, because the grid of the moved table has no focus.
    connect(BahnPostenDB, &Table::currentChanged, this, [this] {
        if (CodeNrDBGrid->hasFocus() && BahnPostenDB->state() == TableState::Browse
            && BahnTeilDB->state() == TableState::Browse && !BahnPostenDB->isEmpty())
            (void)BahnTeilDB->locate(QStringLiteral("TbNr"), BahnPostenDB->value(QStringLiteral("TbNr")));
    });
    FocusFirstField();
    SetStatusText(QStringLiteral("<F8>: Tabelle wechseln"));
}

void TPXBahnBahnenForm::CloseTables()
{
    // Closes the four tables this form adds, then leaves the rest to the base.
    for (Table *t : {BahnTeilDB, BahnPostenDB, KatDB, TeilnDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

void TPXBahnBahnenForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // While a course is being inserted its details cannot exist yet, so the right panel is hidden
    // and the focus taken off its grids; the panel comes back once the insert ends, whether stored
    // or cancelled.
    const bool inserting = ChildDB->state() == TableState::Insert;
    if (inserting && Rightpanel->isVisible()) {
        Rightpanel->hide();
        setFocus();
    } else if (!inserting && Rightpanel->isHidden()) {
        Rightpanel->show();
    }
    // Duplicating and category assignment need a stored course and a course table in Browse.
    const bool open = ChildDB->active() && !ChildDB->isEmpty() && !inserting;
    for (QAction *a : {tbDuplicate, miDuplicate, tbKatzuBahn, miKatzuBahn})
        a->setEnabled(open && ChildDB->state() == TableState::Browse);
}

void TPXBahnBahnenForm::RefreshData()
{
    TChildForm::RefreshData();
    // Tables in edit or insert are not refreshed, so a detail entry in progress is kept.
    for (Table *t : {RptDB, BahnTeilDB, BahnPostenDB, KatDB, TeilnDB})
        if (t->active() && t->state() == TableState::Browse)
            t->refresh();
    ApplyCourseFilters();
}

void TPXBahnBahnenForm::FocusFirstField()
{
    // Outside a course insert, both detail cursors and grids go to their first row, column 1 (the
    // discipline or point number).
    if (ChildDB->state() != TableState::Insert) {
        if (BahnTeilDB->active() && BahnTeilDB->state() == TableState::Browse)
            BahnTeilDB->first();
        if (BahnPostenDB->active() && BahnPostenDB->state() == TableState::Browse)
            BahnPostenDB->first();
        for (TDWDBGrid *g : {BahnTeilDBGrid, CodeNrDBGrid})
            if (g->tableModel()->rowCount() > 0)
                g->setCurrentIndex(g->tableModel()->index(0, 1));
    }
    TChildForm::FocusFirstField();
}

// ---------------------------------------------------------------------------
// Courses

int TPXBahnBahnenForm::currentCourse() const
{
    // During an insert the new record's BahnNr counts, even while the table may still be empty;
    // otherwise an inactive or empty table gives -1.
    return ChildDB->active() && (!ChildDB->isEmpty() || ChildDB->state() == TableState::Insert)
               ? FieldAsInt(ChildDB->fieldByName(QStringLiteral("BahnNr")))
               : -1;
}

int TPXBahnBahnenForm::currentDiscipline() const
{
    // -1 when there is no discipline; bindPointHooks then aborts the insert of a point.
    return BahnTeilDB->active() && !BahnTeilDB->isEmpty() ? FieldAsInt(BahnTeilDB->fieldByName(QStringLiteral("TbNr")))
                                                          : -1;
}

void TPXBahnBahnenForm::ApplyCourseFilters()
{
    // While a course is being inserted the details are unfiltered; otherwise both show only
    // currentCourse(). A detail table that is not in Browse keeps its view, so an entry in
    // progress stays put.
    if (!ChildDB->active())
        return;
    for (Table *t : {BahnTeilDB, BahnPostenDB}) {
        if (!t->active() || t->state() != TableState::Browse)
            continue;
        if (ChildDB->state() == TableState::Insert)
            t->clearFilter();
        else
            t->setFilter({{QStringLiteral("BahnNr"), currentCourse()}});
        t->refresh();
    }
}

void TPXBahnBahnenForm::courseIntoEdit()
{
    // Putting the course into edit as soon as a detail starts changing lets the course's Post and
    // Cancel cover that detail (see PostRecord and CancelRecord).
    if (ChildDB->state() == TableState::Browse && !ChildDB->isEmpty())
        ChildDB->edit();
}

// Shows nothing itself: the rule has shown its refusal.
void TPXBahnBahnenForm::refuseAt(Table &table, const QString &field)
{
    // An empty field name means the check accepted the record.
    if (field.isEmpty())
        return;
    table.fieldByName(field).focusControl();
    Abort();
}

// Unlike refuseAt, this shows the text itself, because the limit functions only return it.
void TPXBahnBahnenForm::refuseIf(const QString &problem)
{
    if (problem.isEmpty())
        return;
    ShowError(problem);
    Abort();
}

void TPXBahnBahnenForm::CheckRecord()
{
    // m_editBahnNr was stored when the edit began (beforeEdit), so renumbering a course that a
    // category runs is caught; a new course passes -1 and skips that test.
    const int earlier = ChildDB->state() == TableState::Insert ? -1 : m_editBahnNr;
    refuseAt(*ChildDB, CheckCourseRecord(*ChildDB, earlier));
}

void TPXBahnBahnenForm::PostRecord()
{
    // Enter stores before the cell being typed has handed over its text:
    // the cell goes into its record first ("31" typed as a new point's code).
    for (TDWDBGrid *g : {BahnTeilDBGrid, CodeNrDBGrid})
        if (!g->commitCellEditor())
            Abort();
    // A discipline or point still in edit is stored before its course: a
    // renumbered course then takes it along.
    for (Table *t : {BahnTeilDB, BahnPostenDB})
        if (t->state() == TableState::Edit || t->state() == TableState::Insert)
            t->post();
    // Read before posting, because a successful post returns the table to Browse.
    const bool newCourse = ChildDB->state() == TableState::Insert;
    try {
        TChildForm::PostRecord();
    } catch (...) {
        // The filters are applied again on a refusal too, then the exception is passed on so the
        // caller still sees the abort.
        ApplyCourseFilters();
        throw;
    }
    ApplyCourseFilters();
    // The new course is there with its discipline and finish: its timing
    // points come next, in the point table (Insert adds one).
    if (newCourse && ChildDB->state() == TableState::Browse) {
        UpdateActions();
        CodeNrDBGrid->setFocus();
        if (CodeNrDBGrid->tableModel()->rowCount() > 0)
            CodeNrDBGrid->setCurrentIndex(CodeNrDBGrid->tableModel()->index(0, 2));
    }
}

void TPXBahnBahnenForm::BeforeDeleteRecord()
{
    // A course that a category runs in any stage is not deleted.
    if (CourseUsedByCategory(WKDaten().WKDatabase(), currentCourse())) {
        ShowError(QStringLiteral("Strecke wird noch verwendet"));
        Abort();
    }
}

void TPXBahnBahnenForm::DeleteRecord()
{
    // The cascade deleted the details through other cursors, so every table is refreshed, whether
    // the delete succeeded or failed.
    try {
        TChildForm::DeleteRecord();
    } catch (...) {
        RefreshData();
        throw;
    }
    RefreshData();
}

void TPXBahnBahnenForm::CancelRecord()
{
    // Cancels points before disciplines, then the course itself. The filters are applied
    // afterwards because a cancelled course insert leaves them cleared.
    for (Table *t : {BahnPostenDB, BahnTeilDB})
        if (t->state() == TableState::Edit || t->state() == TableState::Insert)
            t->cancel();
    TChildForm::CancelRecord();
    ApplyCourseFilters();
}

// ---------------------------------------------------------------------------
// The hooks of the three tables: each calls a rule of CourseRules.h; the
// details' writes run in the record's own transaction (BindCascade).

void TPXBahnBahnenForm::bindCourseHooks()
{
    auto &h = ChildDB->hooks;
    // Each course hook keeps the hook installed before it as base and calls it after its own work.
    // The number is proposed before the record exists and held in m_proposedBahnNr for
    // onNewRecord.
    h.beforeInsert = [this, base = h.beforeInsert](Table &t) {
        m_proposedBahnNr = NextCourseNumber(WKDaten().WKDatabase());
        base(t);
    };
    h.onNewRecord = [this, base = h.onNewRecord](Table &t) {
        FillNewCourse(t, m_proposedBahnNr);
        // The table is in Insert here, so ApplyCourseFilters clears the detail filters.
        ApplyCourseFilters();
        base(t);
    };
    h.beforeEdit = [this, base = h.beforeEdit](Table &t) {
        // The number before the edit, needed by CheckRecord and by the renumbering cascade.
        m_editBahnNr = FieldAsInt(t.fieldByName(QStringLiteral("BahnNr")));
        if (base)
            base(t);
    };
    // On post, a new course gets discipline 1 and its finish, and an edited course carries its
    // number to the details (nothing happens if the number is unchanged). On delete, the details
    // go too.
    BindCascade(*ChildDB, {[this](Table &t) {
                               const int nr = FieldAsInt(t.fieldByName(QStringLiteral("BahnNr")));
                               if (t.state() == TableState::Insert)
                                   AddCourseDetails(t.databaseName(), nr);
                               else
                                   RenumberCourseDetails(t.databaseName(), m_editBahnNr, nr);
                           },
                           [](Table &t) {
                               DeleteCourseDetails(t.databaseName(), FieldAsInt(t.fieldByName(QStringLiteral("BahnNr"))));
                           }});
}

void TPXBahnBahnenForm::bindDisciplineHooks()
{
    auto &h = BahnTeilDB->hooks;
    h.beforeInsert = [this](Table &) {
        // No discipline can be added while the course itself is still being inserted and not yet
        // posted.
        if (ChildDB->state() == TableState::Insert)
            Abort();
        // Counts the stored disciplines: with 10 already, DisciplineInsertProblem refuses.
        // Otherwise the proposal is the highest plus one, so {1, 2, 4} gives 5.
        const QList<int> numbers = DisciplineNumbers(WKDaten().WKDatabase(), currentCourse());
        refuseIf(DisciplineInsertProblem(int(numbers.size())));
        m_proposedTbNr = ProposeDisciplineNumber(numbers);
        courseIntoEdit();
    };
    h.onNewRecord = [this](Table &t) { FillNewDiscipline(t, currentCourse(), m_proposedTbNr); };
    h.beforeEdit = [this](Table &t) {
        m_editTbNr = FieldAsInt(t.fieldByName(QStringLiteral("TbNr")));
        courseIntoEdit();
    };
    h.beforePost = [this](Table &t) { refuseAt(t, CheckDisciplineRecord(t)); };
    // The post and delete cascades change points through other cursors, so the point grid is
    // reloaded.
    h.afterPost = h.afterDelete = [this](Table &) { refreshPoints(); };
    // Refused while the course has only one stored discipline.
    h.beforeDelete = [this](Table &) {
        refuseIf(DisciplineDeleteProblem(int(DisciplineNumbers(WKDaten().WKDatabase(), currentCourse()).size())));
    };
    // A new discipline gets its finish point 99/99; a renumbered one takes its points along from
    // m_editTbNr.
    BindCascade(*BahnTeilDB, {[this](Table &t) {
                                  const int bahnNr = FieldAsInt(t.fieldByName(QStringLiteral("BahnNr")));
                                  const int tbNr = FieldAsInt(t.fieldByName(QStringLiteral("TbNr")));
                                  if (t.state() == TableState::Insert)
                                      AddFinishPoint(t.databaseName(), bahnNr, tbNr);
                                  else
                                      RenumberDisciplinePoints(t.databaseName(), bahnNr, m_editTbNr, tbNr);
                              },
                              [](Table &t) {
                                  DeleteDisciplinePoints(t.databaseName(),
                                                         FieldAsInt(t.fieldByName(QStringLiteral("BahnNr"))),
                                                         FieldAsInt(t.fieldByName(QStringLiteral("TbNr"))));
                              }});
    BindTableEvents(*BahnTeilDB);
}

void TPXBahnBahnenForm::bindPointHooks()
{
    auto &h = BahnPostenDB->hooks;
    h.beforeInsert = [this](Table &) {
        // A point needs a stored course and a chosen discipline.
        if (ChildDB->state() == TableState::Insert || currentDiscipline() < 0)
            Abort();
        const QString folder = WKDaten().WKDatabase();
        const QList<int> own = PointNumbers(folder, currentCourse(), currentDiscipline());
        // Two counts are checked: all points of the course (tbNr -1) against 50, and those of the
        // current discipline against 20. The proposal comes from the discipline's own numbers, so
        // {1, 99} gives 2.
        refuseIf(PointInsertProblem(int(PointNumbers(folder, currentCourse()).size()), int(own.size())));
        m_proposedPNr = ProposePointNumber(own);
        courseIntoEdit();
    };
    h.onNewRecord = [this](Table &t) { FillNewPoint(t, currentCourse(), currentDiscipline(), m_proposedPNr); };
    h.beforeEdit = [this](Table &) { courseIntoEdit(); };
    h.beforePost = [this](Table &t) { refuseAt(t, CheckPointRecord(t)); };
    h.beforeDelete = [this](Table &t) {
        // Counts the points of the deleted record's own discipline, which need not be the one
        // chosen in the discipline grid.
        const int tbNr = FieldAsInt(t.fieldByName(QStringLiteral("TbNr")));
        refuseIf(PointDeleteProblem(int(PointNumbers(WKDaten().WKDatabase(), currentCourse(), tbNr).size())));
    };
    BindTableEvents(*BahnPostenDB);
}

void TPXBahnBahnenForm::refreshPoints()
{
    // Only in Browse, so a point being entered is kept.
    if (BahnPostenDB->state() == TableState::Browse)
        BahnPostenDB->refresh();
}

void TPXBahnBahnenForm::btn_TbNeuClick()
{
    // append runs the hooks, which may abort before the focus moves; otherwise the cell goes to
    // the last row's name column, where typing starts.
    BahnTeilDB->append();
    BahnTeilDBGrid->setFocus();
    const int col = 2;   // Bez
    if (BahnTeilDBGrid->tableModel()->rowCount() > 0)
        BahnTeilDBGrid->setCurrentIndex(
            BahnTeilDBGrid->tableModel()->index(BahnTeilDBGrid->tableModel()->rowCount() - 1, col));
}

void TPXBahnBahnenForm::btn_TbDeleteClick()
{
    // An empty grid has nothing to delete.
    if (BahnTeilDB->isEmpty())
        return;
    DeleteDetailRecord(*BahnTeilDB);
}

void TPXBahnBahnenForm::btn_PostenNeuClick()
{
    BahnPostenDB->append();
    CodeNrDBGrid->setFocus();
    // Starts in the code column: the point number is already proposed, and the code is what still
    // has to be typed.
    const int col = 2;   // CodeNr
    if (CodeNrDBGrid->tableModel()->rowCount() > 0)
        CodeNrDBGrid->setCurrentIndex(CodeNrDBGrid->tableModel()->index(CodeNrDBGrid->tableModel()->rowCount() - 1, col));
}

void TPXBahnBahnenForm::btn_PostenDeleteClick()
{
    if (BahnPostenDB->isEmpty())
        return;
    DeleteDetailRecord(*BahnPostenDB);
}

// ---------------------------------------------------------------------------

void TPXBahnBahnenForm::miSuchenClick()
{
    // The search dialog works directly on ChildDB; the focus returns to the form afterwards.
    TSuchBahnForm dialog(this, *ChildDB);
    dialog.setWindowTitle(MLTranslate(QStringLiteral("Suche Strecke")));
    dialog.exec();
    FocusForm();
}

void TPXBahnBahnenForm::miKatzuBahnClick()
{
    // RptDB is unfiltered and placed on the current course so the dialog starts there; KatDB is
    // reloaded afterwards to show what the dialog stored.
    RptDB->clearFilter();
    RptDB->refresh();
    (void)RptDB->locate(QStringLiteral("BahnNr"), currentCourse());
    ShowBahnZuKatDialog(m_stage, *RptDB, this);
    KatDB->refresh();
}

void TPXBahnBahnenForm::miDuplicateClick()
{
    // Unsaved changes are settled first; an empty table has nothing to copy.
    if (!CheckSaveChanges() || ChildDB->isEmpty())
        return;
    int newNr = -1;
    ChildDB->disableControls();
    struct After
    {
        TPXBahnBahnenForm *f;
        int &nr;
        // The destructor also runs when DuplicateCourse throws. Controls come back, the data is
        // refreshed and, if a copy was made (nr > 0), the copy becomes current. Its own exceptions
        // are swallowed, because an exception leaving a destructor during unwinding terminates the
        // program.
        ~After()
        {
            f->ChildDB->enableControls();
            try {
                f->RefreshData();
                if (nr > 0)
                    (void)f->ChildDB->locate(QStringLiteral("BahnNr"), nr);
                f->ApplyCourseFilters();
            } catch (...) {
            }
        }
    } after{this, newNr};
    newNr = DuplicateCourse(WKDaten().WKDatabase(), currentCourse());
}

void TPXBahnBahnenForm::keyPressEvent(QKeyEvent *event)
{
    // F8 cycles courses, disciplines, points, then courses again; the discipline grid is skipped
    // while the details are hidden for a new course.
    if (event->key() == Qt::Key_F8) {
        if (ChildDBGrid->hasFocus() && Rightpanel->isVisible())
            BahnTeilDBGrid->setFocus();
        else if (BahnTeilDBGrid->hasFocus())
            CodeNrDBGrid->setFocus();
        else
            ChildDBGrid->setFocus();
        event->accept();
        return;
    }
    TChildForm::keyPressEvent(event);
}

bool TPXBahnBahnenForm::eventFilter(QObject *watched, QEvent *event)
{
    // Insert works on the table that has the focus: in the discipline or
    // point grid it adds a discipline or a point, never a course.
    const bool detailGrid = watched == BahnTeilDBGrid || watched == CodeNrDBGrid;
    // Accepting ShortcutOverride keeps a window-wide Insert shortcut from firing, so only the
    // following KeyPress adds the record. Insert with a modifier passes through.
    if (detailGrid && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Insert
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            // A refusal by the insert hooks ends as SilentAbort and is caught here, so it does not
            // leave the event handler.
            try {
                if (watched == CodeNrDBGrid)
                    btn_PostenNeuClick();
                else
                    btn_TbNeuClick();
            } catch (const SilentAbort &) {
            }
        }
        return true;
    }
    // Focus changes recolour the headers of the three grids.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        for (TDWDBGrid *g : {ChildDBGrid, BahnTeilDBGrid, CodeNrDBGrid})
            if (watched == g)
                markFocus(g, event->type() == QEvent::FocusIn);
    return TChildForm::eventFilter(watched, event);
}

void TPXBahnBahnenForm::markFocus(TDWDBGrid *grid, bool focus)
{
    const QColor color = focus ? FocusedFixedCellColor() : UnfocusedFixedCellColor();
    // Both header widgets get the colour in their Button role.
    for (QWidget *fixed : {static_cast<QWidget *>(grid->horizontalHeader()),
                           static_cast<QWidget *>(grid->verticalHeader())}) {
        QPalette palette = fixed->palette();
        palette.setColor(QPalette::Button, color);
        fixed->setPalette(palette);
    }
}

// Besides the course grid: the discipline grid in the section "<class>2"
// with the width of the course grid, the point grid in "<class>3" with the
// height of the discipline pane.
void TPXBahnBahnenForm::SaveGridLayout()
{
    TChildForm::SaveGridLayout();
    IniFile ini(AppCfg().IniName);
    const QString two = SectionName() + QLatin1Char('2'), three = SectionName() + QLatin1Char('3');
    SaveGridColumns(ini, two, *BahnTeilDBGrid);
    // While a new course hides the details the course grid fills the window: that width is not the user's.
    if (!Rightpanel->isHidden())
        ini.WriteInteger(two, QStringLiteral("ChildDBGrid.Width"), VSplitbar->sizes().value(0));
    SaveGridColumns(ini, three, *CodeNrDBGrid);
    // Unlike the width, the discipline pane's height is saved whatever the right panel's state.
    ini.WriteInteger(three, QStringLiteral("TeilbahnPanel.Height"), m_hSplitbar->sizes().value(0));
    ini.UpdateFile();
}

void TPXBahnBahnenForm::LoadGridLayout()
{
    TChildForm::LoadGridLayout();
    const IniFile ini(AppCfg().IniName);
    const QString two = SectionName() + QLatin1Char('2'), three = SectionName() + QLatin1Char('3');
    LoadGridColumns(ini, two, *BahnTeilDBGrid, designedDisciplineColumns());
    LoadGridColumns(ini, three, *CodeNrDBGrid, designedPointColumns());
    // -1 when nothing is stored, which RestorePane leaves alone; the panes are restored after the
    // columns.
    RestorePane(VSplitbar, ini.ReadInteger(two, QStringLiteral("ChildDBGrid.Width"), -1));
    RestorePane(m_hSplitbar, ini.ReadInteger(three, QStringLiteral("TeilbahnPanel.Height"), -1));
}

// Erases both extra sections and writes the file, puts the splitters back to the designed sizes,
// then lets the base reset its own layout.
void TPXBahnBahnenForm::ResetGridLayout()
{
    {
        IniFile ini(AppCfg().IniName);
        ini.EraseSection(SectionName() + QLatin1Char('2'));
        ini.EraseSection(SectionName() + QLatin1Char('3'));
        ini.UpdateFile();
    }
    VSplitbar->setSizes(kCourseSplit);
    m_hSplitbar->setSizes(kDetailSplit);
    TChildForm::ResetGridLayout();
}

void TPXBahnBahnenForm::closeEvent(QCloseEvent *event)
{
    // Skipped while Closing is set or the course table is not open. Otherwise, if a category of
    // the stage has no course, the user is asked with No as the default, and No keeps the window
    // open.
    if (!Closing && ChildDB->active() && CategoryWithoutCourse(WKDaten().WKDatabase(), m_stage)
        && !AskYesNoDefaultNo(windowTitle(),
                              QStringLiteral("Einigen Kategorien ist noch keine Strecke zugeordnet.\\nWeiter?"))) {
        event->ignore();
        return;
    }
    TChildForm::closeEvent(event);
}

// ---------------------------------------------------------------------------
// Report

void TPXBahnBahnenForm::CreateReportDialogs() { m_bereich = new TBereichPXBahnForm(this, m_stage); }

bool TPXBahnBahnenForm::SelectReport()
{
    m_report.ReportVariant = 1;
    m_report.ReportCaption = windowTitle();
    // The range dialog is told the stage before it is shown.
    m_bereich->SetRunNumber(m_stage);
    return m_bereich->exec() == QDialog::Accepted;
}

void TPXBahnBahnenForm::SetupReportGrid() { ChildDBReport->UseLine(1); }

void TPXBahnBahnenForm::BuildReport()
{
    TChildForm::BuildReport();
    QList<int> courses;
    Table *bahnen = m_bereich->BAhnenDB;
    // Takes only the courses selected in the dialog's list, read through their bookmarks; a
    // bookmark that no longer leads to a record is skipped.
    for (Bookmark b : m_bereich->fr_Bahn->fld_Ausw->SelectedRows())
        if (bahnen->gotoBookmark(b))
            courses << FieldAsInt(bahnen->fieldByName(QStringLiteral("BahnNr")));
    // Each course number returned becomes one report row.
    for (int nr : BuildCourseReport(WKDaten().WKDatabase(), courses, m_stage, *ChildDBReport))
        appendReportRow(nr);
}
