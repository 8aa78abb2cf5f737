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
#include "shell/FormRegistry.h"
#include "startlists/CourseDialogs.h"
#include "startlists/CourseRules.h"
#include "startlists/PXStlOrganisation.h"
#include "startlists/PXStlErstellen.h"
#include "startlists/PXStlListen.h"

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
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int kHelpContext = 3020;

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
    splitter->setSizes({stored, std::max(1, total - stored)});
}

} // namespace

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

QColor FocusedFixedCellColor() { return QApplication::palette().color(QPalette::Button); }

// The caption colour of an inactive window on the classic desktop.
QColor UnfocusedFixedCellColor() { return QColor(191, 205, 219); }

TPXBahnBahnenForm::TPXBahnBahnenForm(QWidget *owner, IMainFormUtil *util) : TChildForm(owner, util)
{
    setObjectName(QStringLiteral("TPXBahnBahnenForm"));
    setWindowTitle(QStringLiteral("Strecken"));
    HelpContext = kHelpContext;
    WorkPanel->resize(760, 460);

    BahnTeilDB = new Table(this);
    RptBahnteilDB = new Table(this);
    BahnPostenDB = new Table(this);
    RptBahnPostenDB = new Table(this);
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
    VSplitbar->setSizes(kCourseSplit);

    auto *right = new QVBoxLayout(Rightpanel);
    right->setContentsMargins(0, 0, 0, 0);
    HSplitbar = new QSplitter(Qt::Vertical, Rightpanel);
    HSplitbar->setObjectName(QStringLiteral("HSplitbar"));
    auto *hsplit = HSplitbar;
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
    for (QSplitter *split : {VSplitbar, HSplitbar}) {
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
    for (QAction *a : {tbKatzuBahn, miKatzuBahn})
        connect(a, &QAction::triggered, this, [this] { miKatzuBahnClick(); });
    for (QAction *a : {tbDuplicate, miDuplicate})
        connect(a, &QAction::triggered, this, [this] { miDuplicateClick(); });
    // Courses are few: stepping through them and the view and option menus add nothing here.
    for (QAction *a : {miFirst, miPrior, miNext, miLAst})
        a->setVisible(false);
    miView->menuAction()->setVisible(false);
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
    bindDetailHooks();
}

TPXBahnBahnenForm::~TPXBahnBahnenForm() = default;

// ---------------------------------------------------------------------------

void TPXBahnBahnenForm::AssignTables()
{
    m_stage = 1;
    WorkGrid = ChildDBGrid;
    const QString folder = WKDaten().WKFolder;
    auto bind = [&](Table *t, const char *name, const char *index) {
        t->setDatabaseName(folder);
        t->setTableName(QString::fromLatin1(name));
        t->setIndexName(QString::fromLatin1(index));
        t->clearFilter();
    };
    bind(ChildDB, "Bahnen", "");
    bind(RptDB, "Bahnen", "");
    bind(BahnTeilDB, "BahnTeil", "TbNr");
    bind(RptBahnteilDB, "BahnTeil", "TbNr");
    bind(BahnPostenDB, "BahnPosten", "PNr");
    bind(RptBahnPostenDB, "BahnPosten", "PNr");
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
    for (Table *t : {ChildDB, RptDB, BahnTeilDB, RptBahnteilDB, BahnPostenDB, RptBahnPostenDB, KatDB, TeilnDB})
        OpenTable(*t);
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
    ApplyCourseFilters();
}

void TPXBahnBahnenForm::InitForm()
{
    HelpContext = kHelpContext;
    DeletePrompt = QStringLiteral("Strecke wirklich loeschen?");
    Reports().HeaderText = WKCfg().Name;
    TChildForm::InitForm();
    connect(ChildDB, &Table::currentChanged, this, [this] {
        if (ChildDB->state() == TableState::Browse)
            ApplyCourseFilters();
    });
    connect(BahnTeilDB, &Table::currentChanged, this, [this] {
        // The points follow the discipline chosen in its grid.
        if (BahnTeilDBGrid->hasFocus() && BahnTeilDB->state() == TableState::Browse && !m_autoRecords
            && BahnPostenDB->state() == TableState::Browse && !BahnTeilDB->isEmpty())
            (void)BahnPostenDB->locate(QStringLiteral("TbNr"), BahnTeilDB->value(QStringLiteral("TbNr")));
    });
    connect(BahnPostenDB, &Table::currentChanged, this, [this] {
        if (CodeNrDBGrid->hasFocus() && BahnPostenDB->state() == TableState::Browse && !m_autoRecords
            && BahnTeilDB->state() == TableState::Browse && !BahnPostenDB->isEmpty())
            (void)BahnTeilDB->locate(QStringLiteral("TbNr"), BahnPostenDB->value(QStringLiteral("TbNr")));
    });
    FocusFirstField();
    SetStatusText(QStringLiteral("<F8>: Tabelle wechseln"));
}

void TPXBahnBahnenForm::CloseTables()
{
    m_cascade.reset();
    for (Table *t : {BahnTeilDB, RptBahnteilDB, BahnPostenDB, RptBahnPostenDB, KatDB, TeilnDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

void TPXBahnBahnenForm::UpdateActions()
{
    TChildForm::UpdateActions();
    const bool inserting = ChildDB->state() == TableState::Insert;
    if (inserting && Rightpanel->isVisible()) {
        Rightpanel->hide();
        setFocus();
    } else if (!inserting && Rightpanel->isHidden()) {
        Rightpanel->show();
    }
    const bool open = ChildDB->active() && !ChildDB->isEmpty() && !inserting;
    for (QAction *a : {tbDuplicate, miDuplicate, tbKatzuBahn, miKatzuBahn})
        a->setEnabled(open && ChildDB->state() == TableState::Browse);
}

void TPXBahnBahnenForm::RefreshData()
{
    TChildForm::RefreshData();
    for (Table *t : {RptDB, BahnTeilDB, RptBahnteilDB, BahnPostenDB, RptBahnPostenDB, KatDB, TeilnDB})
        if (t->active() && t->state() == TableState::Browse)
            t->refresh();
    ApplyCourseFilters();
}

void TPXBahnBahnenForm::FocusFirstField()
{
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
    return ChildDB->active() && (!ChildDB->isEmpty() || ChildDB->state() == TableState::Insert)
               ? FieldAsInt(ChildDB->fieldByName(QStringLiteral("BahnNr")))
               : -1;
}

int TPXBahnBahnenForm::currentDiscipline() const
{
    return BahnTeilDB->active() && !BahnTeilDB->isEmpty() ? FieldAsInt(BahnTeilDB->fieldByName(QStringLiteral("TbNr")))
                                                          : -1;
}

void TPXBahnBahnenForm::ApplyCourseFilters()
{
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
    if (ChildDB->state() == TableState::Browse && !ChildDB->isEmpty())
        ChildDB->edit();
}

void TPXBahnBahnenForm::beginCascade(bool detail)
{
    m_cascade.reset();   // a cascade left by a failed write is rolled back
    m_cascade = std::make_unique<Transaction>(WKDaten().WKFolder);
    if (detail) {
        // A discipline's write that fails leaves no hook behind: once control is
        // back in the event loop an uncommitted cascade is rolled back.
        Transaction *mine = m_cascade.get();
        QTimer::singleShot(0, this, [this, mine] {
            if (m_cascade.get() == mine)
                m_cascade.reset();
        });
    }
}

void TPXBahnBahnenForm::commitCascade()
{
    if (m_cascade) {
        m_cascade->commit();
        m_cascade.reset();
    }
}

void TPXBahnBahnenForm::CheckRecord()
{
    m_cascade.reset();
    CheckRequired(ChildDB->fieldByName(QStringLiteral("BahnNr")));
    CheckRequired(ChildDB->fieldByName(QStringLiteral("Bez")));
    CheckUniqueValue(ChildDB->fieldByName(QStringLiteral("BahnNr")), QString(), {},
                     MLTranslate(QStringLiteral("Strecken-Nr. schon vorhanden")));
    const bool inserting = ChildDB->state() == TableState::Insert;
    const int newNr = currentCourse();
    if (!inserting) {
        for (Table *t : {BahnTeilDB, BahnPostenDB})
            if (t->state() == TableState::Edit || t->state() == TableState::Insert)
                t->post();
    }
    // From here on the details change together with the course record: the
    // course's own write joins this transaction, its afterPost commits it.
    beginCascade();
    if (inserting) {
        m_autoRecords = true;
        struct Reset
        {
            bool &flag;
            ~Reset() { flag = false; }
        } reset{m_autoRecords};
        AddCourseDetails(WKDaten().WKFolder, newNr);
    } else if (newNr != m_editBahnNr) {
        RenumberCourseDetails(WKDaten().WKFolder, m_editBahnNr, newNr, m_stage);
    }
}

void TPXBahnBahnenForm::PostRecord()
{
    try {
        TChildForm::PostRecord();
    } catch (...) {
        m_cascade.reset();
        ApplyCourseFilters();
        throw;
    }
    commitCascade();
    ApplyCourseFilters();
}

void TPXBahnBahnenForm::BeforeDeleteRecord()
{
    m_cascade.reset();
    const int nr = currentCourse();
    if (CourseUsedByCategory(WKDaten().WKFolder, nr, m_stage)) {
        ShowError(QStringLiteral("Strecke wird noch verwendet"));
        Abort();
    }
    beginCascade();
    DeleteCourseDetails(WKDaten().WKFolder, nr);
}

void TPXBahnBahnenForm::DeleteRecord()
{
    try {
        TChildForm::DeleteRecord();
    } catch (...) {
        m_cascade.reset();
        RefreshData();
        throw;
    }
    commitCascade();
    RefreshData();
}

void TPXBahnBahnenForm::CancelRecord()
{
    for (Table *t : {BahnPostenDB, BahnTeilDB})
        if (t->state() == TableState::Edit || t->state() == TableState::Insert)
            t->cancel();
    m_cascade.reset();
    TChildForm::CancelRecord();
    ApplyCourseFilters();
}

// ---------------------------------------------------------------------------
// Disciplines and points

void TPXBahnBahnenForm::bindDetailHooks()
{
    auto chain = [](Table::Hook &slot, Table::Hook extra) {
        Table::Hook before = slot;
        slot = [before, extra](Table &t) {
            extra(t);
            if (before)
                before(t);
        };
    };
    // Store the course first when a new one is still being entered: its details come after.
    auto &ch = ChildDB->hooks;
    chain(ch.beforeInsert, [this](Table &) { m_proposedBahnNr = NextCourseNumber(WKDaten().WKFolder); });
    {
        Table::Hook base = ch.onNewRecord;
        ch.onNewRecord = [this, base](Table &t) {
            WKDaten().InitBahnenRecord(t);
            t.setValue(QStringLiteral("BahnNr"), m_proposedBahnNr);
            t.setValue(QStringLiteral("Bez"),
                       MLTranslate(QStringLiteral("Strecke_PX")) + QLatin1Char(' ') + QString::number(m_proposedBahnNr));
            ApplyCourseFilters();
            if (base)
                base(t);
        };
    }
    chain(ch.beforeEdit, [this](Table &t) { m_editBahnNr = FieldAsInt(t.fieldByName(QStringLiteral("BahnNr"))); });
    {
        Table::Hook base = ch.afterPost;
        ch.afterPost = [this, base](Table &t) {
            commitCascade();
            if (base)
                base(t);
        };
    }
    chain(ch.afterDelete, [this](Table &) { commitCascade(); });

    auto &th = BahnTeilDB->hooks;
    th.beforeInsert = [this](Table &) {
        if (m_autoRecords)
            return;
        if (ChildDB->state() == TableState::Insert)
            Abort();
        const QList<int> numbers = DisciplineNumbers(WKDaten().WKFolder, currentCourse());
        const QString problem = DisciplineInsertProblem(int(numbers.size()));
        if (!problem.isEmpty()) {
            ShowError(problem);
            Abort();
        }
        m_proposedTbNr = ProposeDisciplineNumber(numbers);
        courseIntoEdit();
    };
    th.onNewRecord = [this](Table &t) {
        WKDaten().InitBahnTeilRecord(t);
        t.setValue(QStringLiteral("BahnNr"), currentCourse());
        t.setValue(QStringLiteral("TbNr"), m_proposedTbNr);
        t.setValue(QStringLiteral("Bez"), MLTranslate(QStringLiteral("Disziplin")) + QLatin1Char(' ')
                                              + QString::number(m_proposedTbNr));
    };
    th.beforeEdit = [this](Table &t) {
        m_editTbNr = FieldAsInt(t.fieldByName(QStringLiteral("TbNr")));
        courseIntoEdit();
    };
    th.beforePost = [this](Table &t) {
        if (m_autoRecords)
            return;
        CheckRequired(t.fieldByName(QStringLiteral("TbNr")));
        CheckRequired(t.fieldByName(QStringLiteral("Bez")));
        CheckUniqueValue(t.fieldByName(QStringLiteral("TbNr")), QStringLiteral("BahnNr;TbNr"), {},
                         MLTranslate(QStringLiteral("Nummer der Disziplin wird bereits benutzt")));
        const int bahnNr = FieldAsInt(t.fieldByName(QStringLiteral("BahnNr")));
        const int tbNr = FieldAsInt(t.fieldByName(QStringLiteral("TbNr")));
        beginCascade(true);
        if (t.state() == TableState::Insert)
            AddFinishPoint(WKDaten().WKFolder, bahnNr, tbNr);
        else if (tbNr != m_editTbNr)
            RenumberDisciplinePoints(WKDaten().WKFolder, bahnNr, m_editTbNr, tbNr);
    };
    th.afterPost = [this](Table &) {
        commitCascade();
        if (BahnPostenDB->state() == TableState::Browse)
            BahnPostenDB->refresh();
    };
    th.beforeDelete = [this](Table &t) {
        const QString problem = DisciplineDeleteProblem(int(DisciplineNumbers(WKDaten().WKFolder, currentCourse()).size()));
        if (!problem.isEmpty()) {
            ShowError(problem);
            Abort();
        }
        beginCascade(true);
        DeleteDisciplinePoints(WKDaten().WKFolder, FieldAsInt(t.fieldByName(QStringLiteral("BahnNr"))),
                               FieldAsInt(t.fieldByName(QStringLiteral("TbNr"))));
    };
    th.afterDelete = [this](Table &) {
        commitCascade();
        if (BahnPostenDB->state() == TableState::Browse)
            BahnPostenDB->refresh();
    };
    BindTableEvents(*BahnTeilDB);

    auto &ph = BahnPostenDB->hooks;
    ph.beforeInsert = [this](Table &) {
        if (m_autoRecords)
            return;
        if (ChildDB->state() == TableState::Insert || currentDiscipline() < 0)
            Abort();
        const QString folder = WKDaten().WKFolder;
        const QList<int> own = PointNumbers(folder, currentCourse(), currentDiscipline());
        const QString problem = PointInsertProblem(int(PointNumbers(folder, currentCourse()).size()), int(own.size()));
        if (!problem.isEmpty()) {
            ShowError(problem);
            Abort();
        }
        m_proposedPNr = ProposePointNumber(own);
        courseIntoEdit();
    };
    ph.onNewRecord = [this](Table &t) {
        WKDaten().InitBahnPostenRecord(t);
        t.setValue(QStringLiteral("BahnNr"), currentCourse());
        t.setValue(QStringLiteral("TbNr"), currentDiscipline());
        t.setValue(QStringLiteral("PNr"), m_proposedPNr);
        t.setValue(QStringLiteral("Bez"),
                   MLTranslate(QStringLiteral("Zeit")) + QLatin1Char(' ') + QString::number(m_proposedPNr));
    };
    ph.beforeEdit = [this](Table &) { courseIntoEdit(); };
    ph.beforePost = [this](Table &t) {
        if (m_autoRecords)
            return;
        CheckRequired(t.fieldByName(QStringLiteral("CodeNr")));
        CheckRequired(t.fieldByName(QStringLiteral("PNr")));
        CheckRequired(t.fieldByName(QStringLiteral("Bez")));
        CheckUniqueValue(t.fieldByName(QStringLiteral("PNr")), QStringLiteral("BahnNr;TbNr;PNr"), {},
                         MLTranslate(QStringLiteral("Nummer des Punktes wird bereits benutzt")));
    };
    ph.beforeDelete = [this](Table &t) {
        const QString problem = PointDeleteProblem(int(
            PointNumbers(WKDaten().WKFolder, currentCourse(), FieldAsInt(t.fieldByName(QStringLiteral("TbNr")))).size()));
        if (!problem.isEmpty()) {
            ShowError(problem);
            Abort();
        }
    };
    BindTableEvents(*BahnPostenDB);
}

void TPXBahnBahnenForm::btn_TbNeuClick()
{
    BahnTeilDB->append();
    BahnTeilDBGrid->setFocus();
    const int col = 2;   // Bez
    if (BahnTeilDBGrid->tableModel()->rowCount() > 0)
        BahnTeilDBGrid->setCurrentIndex(
            BahnTeilDBGrid->tableModel()->index(BahnTeilDBGrid->tableModel()->rowCount() - 1, col));
}

void TPXBahnBahnenForm::btn_TbDeleteClick()
{
    if (BahnTeilDB->isEmpty())
        return;
    BahnTeilDB->deleteRecord();
}

void TPXBahnBahnenForm::btn_PostenNeuClick()
{
    BahnPostenDB->append();
    CodeNrDBGrid->setFocus();
    const int col = 2;   // CodeNr
    if (CodeNrDBGrid->tableModel()->rowCount() > 0)
        CodeNrDBGrid->setCurrentIndex(CodeNrDBGrid->tableModel()->index(CodeNrDBGrid->tableModel()->rowCount() - 1, col));
}

void TPXBahnBahnenForm::btn_PostenDeleteClick()
{
    if (BahnPostenDB->isEmpty())
        return;
    BahnPostenDB->deleteRecord();
}

// ---------------------------------------------------------------------------

void TPXBahnBahnenForm::miSuchenClick()
{
    TSuchBahnForm dialog(this, *ChildDB);
    dialog.setWindowTitle(MLTranslate(QStringLiteral("Suche Strecke")));
    dialog.exec();
    FocusForm();
}

void TPXBahnBahnenForm::miKatzuBahnClick()
{
    RptDB->clearFilter();
    RptDB->refresh();
    (void)RptDB->locate(QStringLiteral("BahnNr"), currentCourse());
    ShowBahnZuKatDialog(m_stage, *RptDB, this);
    KatDB->refresh();
}

void TPXBahnBahnenForm::miDuplicateClick()
{
    if (!CheckSaveChanges() || ChildDB->isEmpty())
        return;
    int newNr = -1;
    ChildDB->disableControls();
    struct After
    {
        TPXBahnBahnenForm *f;
        int &nr;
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
    newNr = DuplicateCourse(WKDaten().WKFolder, currentCourse());
}

void TPXBahnBahnenForm::keyPressEvent(QKeyEvent *event)
{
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
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        for (TDWDBGrid *g : {ChildDBGrid, BahnTeilDBGrid, CodeNrDBGrid})
            if (watched == g)
                markFocus(g, event->type() == QEvent::FocusIn);
    return TChildForm::eventFilter(watched, event);
}

void TPXBahnBahnenForm::markFocus(TDWDBGrid *grid, bool focus)
{
    const QColor color = focus ? FocusedFixedCellColor() : UnfocusedFixedCellColor();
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
    ini.WriteInteger(three, QStringLiteral("TeilbahnPanel.Height"), HSplitbar->sizes().value(0));
    ini.UpdateFile();
}

void TPXBahnBahnenForm::LoadGridLayout()
{
    TChildForm::LoadGridLayout();
    const IniFile ini(AppCfg().IniName);
    const QString two = SectionName() + QLatin1Char('2'), three = SectionName() + QLatin1Char('3');
    LoadGridColumns(ini, two, *BahnTeilDBGrid, designedDisciplineColumns());
    LoadGridColumns(ini, three, *CodeNrDBGrid, designedPointColumns());
    RestorePane(VSplitbar, ini.ReadInteger(two, QStringLiteral("ChildDBGrid.Width"), -1));
    RestorePane(HSplitbar, ini.ReadInteger(three, QStringLiteral("TeilbahnPanel.Height"), -1));
}

void TPXBahnBahnenForm::ResetGridLayout()
{
    {
        IniFile ini(AppCfg().IniName);
        ini.EraseSection(SectionName() + QLatin1Char('2'));
        ini.EraseSection(SectionName() + QLatin1Char('3'));
        ini.UpdateFile();
    }
    VSplitbar->setSizes(kCourseSplit);
    HSplitbar->setSizes(kDetailSplit);
    TChildForm::ResetGridLayout();
}

void TPXBahnBahnenForm::closeEvent(QCloseEvent *event)
{
    if (!Closing && ChildDB->active() && CategoryWithoutCourse(WKDaten().WKFolder, m_stage)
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
    Reports().ReportVariant = 1;
    Reports().ReportCaption = windowTitle();
    m_bereich->SetRunNumber(m_stage);
    if (RunReportChoice)
        return RunReportChoice(*m_bereich);
    return m_bereich->exec() == 1;
}

void TPXBahnBahnenForm::SetupReportGrid() { ChildDBReport->UseLine(1); }

void TPXBahnBahnenForm::GetReportLine(QString &line)
{
    ChildDBReport->NewLineRow(1, line);
    ChildDBReport->SetLineCell(1, line, 1, 10, m_reportCourse > 0 ? QString::number(m_reportCourse) : QString());
    ChildDBReport->SetLineCell(1, line, 1, 27, m_reportBez);
}

void TPXBahnBahnenForm::BuildReport()
{
    TChildForm::BuildReport();
    for (Table *t : {RptBahnteilDB, RptBahnPostenDB}) {
        t->clearFilter();
        t->refresh();
    }
    const int katColumns = ChildDBReport->CountVisibleColumns(2, 3);
    const int pointColumns = ChildDBReport->CountVisibleColumns(4, 139);
    const QString folder = WKDaten().WKFolder;
    ChildDBReport->AddEmptyRow();

    const QList<Bookmark> chosen = m_bereich->fr_Bahn->fld_Ausw->SelectedRows();
    Table *bahnen = m_bereich->BAhnenDB;
    for (Bookmark b : chosen) {
        if (!bahnen->gotoBookmark(b))
            continue;
        m_reportCourse = FieldAsInt(bahnen->fieldByName(QStringLiteral("BahnNr")));
        m_reportBez = bahnen->fieldByName(QStringLiteral("Bez")).asString();
        RptBahnteilDB->setFilter({{QStringLiteral("BahnNr"), m_reportCourse}});
        RptBahnteilDB->refresh();
        ChildDBReport->AddKeepTogether(RptBahnteilDB->recordCount() + 3);
        QString line;
        GetReportLine(line);
        ChildDBReport->AddLineRow(1, line);
        ReportMemDB->append();
        ReportMemDB->setValue(QStringLiteral("IdNr"), m_reportCourse);
        ReportMemDB->post();

        // The categories that run the course, spread over the category columns.
        if (katColumns > 0) {
            const BatchRows kat = KatDB->readBatch({CategoryCourseField(m_stage), QStringLiteral("KatLang")});
            QString row;
            int used = 0;
            for (int i = 0; i < kat.size(); ++i) {
                if (kat.isNull(i, 0) || kat.integer(i, 0) != m_reportCourse)
                    continue;
                if (used == 0)
                    ChildDBReport->NewLineRow(2, row);
                ChildDBReport->SetLineCell(2, row, ++used, 3, kat.text(i, 1));
                if (used == katColumns) {
                    ChildDBReport->AddLineRow(2, row);
                    used = 0;
                }
            }
            if (used > 0)
                ChildDBReport->AddLineRow(2, row);
        }

        const BatchRows parts = RptBahnteilDB->readBatch(
            {QStringLiteral("TbNr"), QStringLiteral("Bez"), QStringLiteral("BahnKm"), QStringLiteral("BahnHm")});
        for (int p = 0; p < parts.size(); ++p) {
            const int tbNr = int(parts.integer(p, 0));
            RptBahnPostenDB->setFilter({{QStringLiteral("BahnNr"), m_reportCourse}, {QStringLiteral("TbNr"), tbNr}});
            RptBahnPostenDB->refresh();
            const BatchRows points = RptBahnPostenDB->readBatch({QStringLiteral("CodeNr"), QStringLiteral("Bez")});
            ChildDBReport->AddKeepTogether(int(points.size()) + 1);
            QString row;
            ChildDBReport->NewLineRow(3, row);
            ChildDBReport->SetLineCell(3, row, 1, 61, QString::number(tbNr));
            ChildDBReport->SetLineCell(3, row, 1, 0, parts.text(p, 1));
            QString length = QString::number(parts.real(p, 2), 'f', 1) + QLatin1Char(' ')
                           + MLTranslate(QStringLiteral("km_Kilometer"));
            if (!parts.isNull(p, 3) && parts.integer(p, 3) > 0)
                length += QStringLiteral("  ") + QString::number(parts.integer(p, 3)) + QLatin1Char(' ')
                        + MLTranslate(QStringLiteral("Hm_Climbmeter"));
            ChildDBReport->SetLineCell(3, row, 1, 68, length);
            ChildDBReport->AddLineRow(3, row);
            // Points over the point columns; a layout without one still gets one row per discipline.
            const int perRow = std::max(pointColumns, 1);
            int i = 0;
            do {
                ChildDBReport->NewLineRow(4, row);
                for (int c = 1; c <= perRow && i < points.size(); ++c, ++i) {
                    ChildDBReport->SetLineCell(4, row, c, 138,
                                               points.isNull(i, 0) ? QString() : QString::number(points.integer(i, 0)));
                    ChildDBReport->SetLineCell(4, row, c, 139, points.text(i, 1));
                }
                ChildDBReport->AddLineRow(4, row);
            } while (i < points.size());
        }
        ChildDBReport->AddEmptyRow();
    }
    RptBahnteilDB->clearFilter();
    RptBahnPostenDB->clearFilter();
    ChildDBReport->AddEmptyRow();
    RptDB->refresh();
    ChildDBReport->AddTextRow(MLTranslate(QStringLiteral("Anzahl Strecken gesamt:")) + QStringLiteral("  ")
                                  + QString::number(chosen.size()) + QLatin1Char('/')
                                  + QString::number(RptDB->recordCount()),
                              false);
    ChildDBReport->AddEmptyRow();
}

// ---------------------------------------------------------------------------

void RegisterStartlistsWindows()
{
    RegisterChildForm<TPXBahnBahnenForm>();
    RegisterChildForm<TPXStlOrganisationKatForm>();
    RegisterChildForm<TPXStlOrganisationBahnForm>();
    RegisterChildForm<TPXStlErstellenForm>();
    RegisterChildForm<TPXStlErstellenBahnForm>();
    RegisterChildForm<TPXStlListenForm>();
}
