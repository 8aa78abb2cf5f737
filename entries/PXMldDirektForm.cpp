/*
 * Takes entries of one runner at a time into the Teiln table through a form. Each posted entry
 * goes into a log grid and into the report memory, from which labels are printed. ChildDB is kept
 * in insert state: StartEntry goes through the base insert, and hooks chained on ChildDB remember
 * the last values, fill the new record, give it an IdNr, log it after the post and start the next
 * entry. The category and club pick lists mirror KatDB and ClubDB, and TMldArchivLink finds
 * runners in the archive, among them by card. The SPORTident subclass queues cards its station
 * reads and applies one to each entry that has no card yet.
 */
#include "entries/PXMldDirektForm.h"

#include "entries/ClubDialogs.h"
#include "entries/EntryFormats.h"
#include "entries/MldArchivLink.h"
#include "entries/OLArchivSuchenForm.h"
#include "entries/MldTeilnRules.h"
#include "deviceviews/DeviceStation.h"

#include "controls/DWCombo.h"
#include "controls/DWDBEdit.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWFieldEX.h"
#include "controls/DWPickListCombo.h"
#include "core/AppCfg.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "platform/widgets/Application.h"
#include "reports/DWLabelPrintDlg.h"
#include "reports/DWLabels.h"
#include "reports/RptGrids.h"
#include "reports/TeilnExport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString IdNrF = QStringLiteral("IdNr");
const QString KatNrF = QStringLiteral("KatNr");
const QString ClubNrF = QStringLiteral("ClubNr");
// Serves both as the help context and as the report number whose layout file the log loads and
// saves.
constexpr int LogReport = 2110;

// Runs f and swallows SilentAbort, so an Abort inside a slot ends only that action. Other
// exceptions still pass out.
template <typename F> void guarded(F &&f)
{
    try {
        f();
    } catch (const SilentAbort &) {
    }
}

} // namespace

TPXMldDirektForm::TPXMldDirektForm(QWidget *owner, IMainFormUtil *mainFormUtil) : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Direkt-Meldungen"));
    HelpContext = LogReport;
    WorkPanel->resize(820, 560);
    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);

    TopPanel = new QWidget(WorkPanel);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto *top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(4, 2, 4, 2);
    // The format boxes are later read and written through Formats: LoadOptions, StoreOptions and
    // ApplyTo.
    Formats = EntryFormatBoxes::Make(TopPanel);
    fld_StartzeitFormat = Formats.timeFormat;
    fld_StartZeitAbs = Formats.clockTime;
    fld_NameLayout = Formats.nameLayout;
    fld_AutoLabels = new QCheckBox(QStringLiteral("Automatische Etiketten"), TopPanel);
    fld_AutoLabels->setObjectName(QStringLiteral("fld_AutoLabels"));
    for (QWidget *w : std::initializer_list<QWidget *>{Formats.timeLabel, fld_StartzeitFormat, fld_StartZeitAbs,
                                                       Formats.nameLabel, fld_NameLayout, fld_AutoLabels})
        top->addWidget(w);
    top->addStretch(1);
    layout->addWidget(TopPanel);

    // The entry form.
    BottomPanel = new QWidget(WorkPanel);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto *form = new QGridLayout(BottomPanel);
    form->setContentsMargins(6, 4, 6, 4);
    int column = 0;
    // Puts the caption in grid row row*2 and the control in row*2+1 at the running column, then
    // moves the column on by span. For form row 1 with span 2, the caption goes in grid row 2 and
    // the control in row 3, over two columns.
    const auto place = [&](const QString &caption, QWidget *control, int row, int span = 1) {
        auto *label = new QLabel(caption, BottomPanel);
        label->setBuddy(control);
        form->addWidget(label, row * 2, column, 1, span);
        form->addWidget(control, row * 2 + 1, column, 1, span);
        column += span;
    };
    const auto edit = [this](const char *name, int width) {
        auto *e = new TDWDBEdit(BottomPanel);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(width);
        return e;
    };
    fld_StartNr = edit("fld_StartNr", 50);
    fld_Name = edit("fld_Name", 150);
    fld_Vorname = edit("fld_Vorname", 110);
    fld_Jgg = edit("fld_Jgg", 30);
    fld_Maennlich = edit("fld_Maennlich", 24);
    fld_KatNr = new TDWPickListCombo(BottomPanel);
    fld_KatNr->setObjectName(QStringLiteral("fld_KatNr"));
    fld_KatNr->setMaxVisibleItems(12);
    fld_KatAnz = new QLineEdit(BottomPanel);
    fld_KatAnz->setObjectName(QStringLiteral("fld_KatAnz"));
    fld_KatAnz->setReadOnly(true);
    fld_KatAnz->setFocusPolicy(Qt::NoFocus);
    fld_KatAnz->setMaximumWidth(40);
    fld_KatAnz->setToolTip(QStringLiteral("Anzahl Teilnehmer in dieser Kategorie"));
    fld_ClubNr = new TDWPickListCombo(BottomPanel);
    fld_ClubNr->setObjectName(QStringLiteral("fld_ClubNr"));
    fld_ClubNr->setMaxVisibleItems(15);
    fld_ClubNr->setMinimumWidth(170);
    fld_SIKartenNr = edit("fld_SIKartenNr", 70);
    fld_Start = edit("fld_Start", 70);
    fld_IstStartgeld = edit("fld_IstStartgeld", 60);
    fld_Startgeld2 = new QCheckBox(QStringLiteral("Startgeld 2 verwenden"), BottomPanel);
    fld_Startgeld2->setObjectName(QStringLiteral("fld_Startgeld2"));
    fld_bezahlt = new QCheckBox(QStringLiteral("Bezahlt"), BottomPanel);
    fld_bezahlt->setObjectName(QStringLiteral("fld_bezahlt"));
    // The card number comes before the name: a card typed first (or read by
    // the station) brings the runner from the archive, and Tab goes on to the
    // name fields.
    place(QStringLiteral("Startnummer"), fld_StartNr, 0);
    place(QStringLiteral("Chip-Nr"), fld_SIKartenNr, 0);
    place(QStringLiteral("Nachname"), fld_Name, 0);
    place(QStringLiteral("Vorname"), fld_Vorname, 0);
    place(QStringLiteral("Jg"), fld_Jgg, 0);
    place(MLTranslate(QStringLiteral("G_Sex")), fld_Maennlich, 0);
    place(QStringLiteral("Kategorie"), fld_KatNr, 0);
    // The count box goes beside the category in the control row of form row 0, without a caption;
    // the column then starts again for form row 1.
    form->addWidget(fld_KatAnz, 1, column++);
    column = 0;
    place(QStringLiteral("Verein"), fld_ClubNr, 1, 2);
    place(QStringLiteral("Startzeit"), fld_Start, 1);
    place(QStringLiteral("Startgeld"), fld_IstStartgeld, 1);
    // column is 4 here, since the club spans 0..1, the start time is 2 and the fee 3. "Bezahlt"
    // sits in grid row 2 and "Startgeld 2" below it in row 3.
    form->addWidget(fld_Startgeld2, 3, column, 1, 2);
    form->addWidget(fld_bezahlt, 2, column, 1, 2);
    QWidget *previous = fld_StartNr;
    // The Tab order follows this list. "Bezahlt" comes before "Startgeld 2", matching their
    // top-to-bottom places.
    for (QWidget *w : std::initializer_list<QWidget *>{fld_SIKartenNr, fld_Name, fld_Vorname, fld_Jgg, fld_Maennlich,
                                                       fld_KatNr, fld_ClubNr, fld_Start, fld_IstStartgeld,
                                                       fld_bezahlt, fld_Startgeld2}) {
        setTabOrder(previous, w);
        previous = w;
    }
    for (QWidget *panel : {TopPanel, BottomPanel})
        panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(BottomPanel);

    AdressPanel = new QWidget(WorkPanel);
    AdressPanel->setObjectName(QStringLiteral("AdressPanel"));
    auto *adress = new QHBoxLayout(AdressPanel);
    adress->setContentsMargins(6, 0, 6, 2);
    fld_Adresse = new QLineEdit(AdressPanel);
    fld_Adresse->setObjectName(QStringLiteral("fld_Adresse"));
    fld_Adresse->setReadOnly(true);
    btn_EditAdresse = new QPushButton(QStringLiteral("Adresse"), AdressPanel);
    btn_EditAdresse->setObjectName(QStringLiteral("btn_EditAdresse"));
    btn_EditAdresse->setToolTip(QStringLiteral("Adresse bearbeiten"));
    adress->addWidget(btn_EditAdresse);
    adress->addWidget(fld_Adresse, 1);
    AdressPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(AdressPanel);

    ExtraPanel = new QWidget(WorkPanel);
    ExtraPanel->setObjectName(QStringLiteral("ExtraPanel"));
    auto *extra = new QHBoxLayout(ExtraPanel);
    extra->setContentsMargins(6, 0, 6, 2);
    for (int i = 0; i < 3; ++i) {
        fld_Text[i] = new TDWDBEdit(ExtraPanel);
        fld_Text[i]->setObjectName(QStringLiteral("fld_Text%1").arg(i + 1));
        auto *l = new QLabel(QStringLiteral("Text%1").arg(i + 1), ExtraPanel);
        l->setBuddy(fld_Text[i]);
        extra->addWidget(l);
        extra->addWidget(fld_Text[i]);
    }
    for (int i = 0; i < 3; ++i) {
        fld_Num[i] = new TDWDBEdit(ExtraPanel);
        fld_Num[i]->setObjectName(QStringLiteral("fld_Num%1").arg(i + 1));
        fld_Num[i]->setMaximumWidth(60);
        auto *l = new QLabel(QStringLiteral("Num%1").arg(i + 1), ExtraPanel);
        l->setBuddy(fld_Num[i]);
        extra->addWidget(l);
        extra->addWidget(fld_Num[i]);
    }
    ExtraPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(ExtraPanel);

    LogGrid = new TReportGrid(WorkPanel);
    LogGrid->setObjectName(QStringLiteral("LogGrid"));
    layout->addWidget(LogGrid, 1);

    KatDB = NewTable("KatDB");
    ClubDB = NewTable("ClubDB");
    AdressDB = NewTable("AdressDB");
    BahnenDB = NewTable("BahnenDB");
    BahnTeilDB = NewTable("BahnTeilDB");

    // --- menus and tool bar ---
    const auto action = [this](QMenu *menu, const char *name, const QString &text, auto &&slot) {
        auto *a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [slot] { guarded(slot); });
        return a;
    };
    QMenu *clubMenu = mn_Bearbeiten->addMenu(QStringLiteral("Verein"));
    miMldClubNeu = action(clubMenu, "miMldClubNeu", QStringLiteral("Neuer Verein"), [this] { miMldClubNeuClick(); });
    tbMldClubNeu = AddMenuTool("tbMldClubNeu", QStringLiteral("Neuer Verein"), QStringLiteral("Neuen Verein eingeben"),
                               miMldClubNeu);
    const LogCommands log = AddLogCommands();
    tbLogReport = log.tbPrint;
    tbPublishLog = log.tbPublish;
    tbLogLayout = log.tbLayout;
    // Labels of the log, after its print in the menu.
    QAction *miLogLabelReport = action(log.menu, "miLogLabelReport", QStringLiteral("Etiketten"),
                                       [this] { miLogLabelReportClick(); });
    // The label print is placed before the publish command of the log menu.
    log.menu->insertAction(log.publish, miLogLabelReport);
    tbLogLabelReport = AddMenuTool("tbLogLabelReport", QStringLiteral("Etiketten (0)"),
                                   QStringLiteral("Etiketten drucken laut Log-Fenster"), miLogLabelReport);
    fld_LogZoomFaktor = new QSpinBox(this);
    fld_LogZoomFaktor->setObjectName(QStringLiteral("fld_LogZoomFaktor"));
    // Zoom in percent, from 0 to 150, starting at 100.
    fld_LogZoomFaktor->setRange(0, 150);
    fld_LogZoomFaktor->setValue(100);
    fld_LogZoomFaktor->setSuffix(QStringLiteral(" %"));
    mntb_bearbeiten->insertWidget(tbHilfeKontext, fld_LogZoomFaktor);
    miCancel->setText(QStringLiteral("Eingabe zurücksetzen"));
    tbCancel->setToolTip(QStringLiteral("Eingabe zurücksetzen"));

    QAction *before = miView->actions().value(0);
    const auto option = [&](const char *name, const QString &text) {
        auto *a = new QAction(text, miView);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        miView->insertAction(before, a);
        connect(a, &QAction::triggered, this, [this, a] { guarded([&] { ShowFieldClick(a); }); });
        return a;
    };
    miShowStno = option("miShowStno", QStringLiteral("Startnummer"));
    miShowStart = option("miShowStart", QStringLiteral("Startzeit"));
    miShowAddress = option("miShowAddress", QStringLiteral("Adresse"));
    for (int i = 0; i < 3; ++i)
        miShowT[i] = option(QStringLiteral("miShowT%1").arg(i + 1).toLatin1().constData(), QStringLiteral("Text%1").arg(i + 1));
    for (int i = 0; i < 3; ++i)
        miShowN[i] = option(QStringLiteral("miShowN%1").arg(i + 1).toLatin1().constData(), QStringLiteral("Num%1").arg(i + 1));
    miView->insertSeparator(before);
    // A form has no records to step through, search, sort, refresh or
    // delete, no grid columns to lay out, no options of a list and no report
    // mode of its own: the log has its own commands.
    for (QAction *a : {miSuchen, tbSuchen, miDelete, tbDelete, miFirst, miPrior, miNext, miLAst, miReport, tbReport,
                       miRefresh, tbReset, miResetColumns, miOptions->menuAction(), miLabelReport, tbLabelReport,
                       miInterfaceReport, tbInterfaceReport})
        a->setVisible(false);
    // A widget on a tool bar is hidden through its action, with the
    // separator before it.
    const QList<QAction *> bar = mntb_bearbeiten->actions();
    // Finds the tool bar action that holds the index combo, hides it, and hides the separator just
    // before it if there is one.
    for (qsizetype i = 0; i < bar.size(); ++i)
        if (mntb_bearbeiten->widgetForAction(bar[i]) == fld_indexname) {
            bar[i]->setVisible(false);
            if (i > 0 && bar[i - 1]->isSeparator())
                bar[i - 1]->setVisible(false);
        }

    // --- events of the entry ---
    auto &h = ChildDB->hooks;
    // Each hook keeps the one it replaces and calls it. This one first lets the old hook run, then
    // remembers values of the record being left, as EmptyDefaults decides, for the new entry.
    const Table::Hook baseBeforeInsert = h.beforeInsert;
    h.beforeInsert = [this, baseBeforeInsert](Table &t) {
        if (baseBeforeInsert)
            baseBeforeInsert(t);
        m_newValues = RememberDirektValues(*ChildDB, EmptyDefaults);
    };
    const Table::Hook baseNewRecord = h.onNewRecord;
    // Fills the new record from the remembered values, the stage and whether start numbers are
    // shown. It clears "Startgeld 2" and turns EmptyDefaults off so that later entries carry
    // values over. katNrChanged then sets fee, count and start time for the category.
    h.onNewRecord = [this, baseNewRecord](Table &t) {
        FillNewDirektRecord(*ChildDB, *BahnenDB, *KatDB, m_newValues, Stage, AppCfg().ShowStno);
        fld_Startgeld2->setChecked(false);
        EmptyDefaults = false;
        katNrChanged();
        if (baseNewRecord)
            baseNewRecord(t);
    };
    const Table::Hook baseBeforeWrite = h.beforeWrite;
    // A new record gets its IdNr just before it is written, after the older hook has run; edited
    // records keep theirs.
    h.beforeWrite = [this, baseBeforeWrite](Table &t) {
        if (baseBeforeWrite)
            baseBeforeWrite(t);
        if (t.state() == TableState::Insert)
            t.setValue(IdNrF, NextFreeNumber(t, QString(), 1));
    };
    const Table::Hook baseAfterPost = h.afterPost;
    // After a post, the club and address tables are refreshed and the entry is logged. If, after
    // the older hook, the table is in insert state again, EntryStarted tells the subclass a new
    // entry has begun.
    h.afterPost = [this, baseAfterPost](Table &t) {
        ClubDB->refresh();
        AdressDB->refresh();
        AddLogRow();
        if (baseAfterPost)
            baseAfterPost(t);
        if (ChildDB->state() == TableState::Insert)
            EntryStarted();
    };
    // A category change recomputes the entry's values, which katNrChanged does only for a new
    // record. Any field change redisplays the combos, the paid box and the address.
    connect(ChildDB, &Table::fieldChanged, this, [this](int index) {
        if (index >= 0 && index < ChildDB->fieldCount() && ChildDB->field(index).fieldName() == KatNrF)
            katNrChanged();
        ShowEntry();
    });
    connect(ChildDB, &Table::stateChanged, this, [this] { ShowEntry(); });
    connect(ChildDB, &Table::currentChanged, this, [this] { ShowEntry(); });

    // While a list is open, the post shortcuts are taken off miPost and kept in m_postKeys, only
    // if miPost still has them. The restore is queued, so the Enter that closed the list reaches
    // the shortcuts before they come back. It happens only once, and only when neither list is
    // open.
    for (TDWPickListCombo *box : {fld_KatNr, fld_ClubNr})
        connect(box, &TDWPickListCombo::DroppedDown, this, [this](bool open) {
            // While a list is open Enter picks its entry; closed, Enter stores again.
            if (open) {
                if (!miPost->shortcuts().isEmpty()) {
                    m_postKeys = miPost->shortcuts();
                    miPost->setShortcuts({});
                }
                return;
            }
            // The Enter that closed the list still goes on to the shortcuts:
            // the keys come back after it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_postKeys.isEmpty() || fld_KatNr->view()->isVisible() || fld_ClubNr->view()->isVisible())
                        return;
                    miPost->setShortcuts(m_postKeys);
                    m_postKeys.clear();
                },
                Qt::QueuedConnection);
        });
    // The chosen entry's data goes into KatNr, with -1 for the empty entry. A record in browse
    // state is put into edit first.
    connect(fld_KatNr, &QComboBox::activated, this, [this] {
        guarded([&] {
            if (ChildDB->state() == TableState::Browse)
                ChildDB->edit();
            ChildDB->setValue(KatNrF, fld_KatNr->currentData().toInt());
        });
    });
    connect(fld_ClubNr, &QComboBox::activated, this, [this] {
        guarded([&] {
            if (ChildDB->state() == TableState::Browse)
                ChildDB->edit();
            ChildDB->setValue(ClubNrF, fld_ClubNr->currentData().toInt());
        });
    });
    connect(fld_bezahlt, &QCheckBox::clicked, this, [this](bool on) {
        guarded([&] {
            if (ChildDB->state() == TableState::Browse)
                ChildDB->edit();
            ChildDB->setValue(QStringLiteral("Bezahlt"), on);
        });
    });
    connect(fld_Startgeld2, &QCheckBox::clicked, this, [this] { guarded([&] { fld_Startgeld2Click(); }); });
    connect(fld_AutoLabels, &QCheckBox::clicked, this, [this] { guarded([&] { fld_AutoLabelsClick(); }); });
    connect(fld_LogZoomFaktor, &QSpinBox::valueChanged, this, [this] { fld_LogZoomFaktorChange(); });
    connect(btn_EditAdresse, &QPushButton::clicked, this, [this] { guarded([&] { btn_EditAdresseClick(); }); });
    connect(fld_SIKartenNr, &TDWDBEdit::exited, this, [this] { guarded([&] { fld_SIKartenNrExit(); }); });
    connect(fld_StartzeitFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, [this] { fld_StartzeitFormatChange(); });
    connect(fld_StartZeitAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, [this] { fld_StartzeitFormatChange(); });

    // The archive link works through these callbacks. katByAge reads m_katByAge, which OpenTables
    // builds and CloseTables clears.
    TMldArchivLink::Host archiv;
    archiv.window = this;
    archiv.mainFormUtil = mainFormUtil;
    archiv.teiln = ChildDB;
    archiv.kat = KatDB;
    archiv.katByAge = [this](const QVariant &jgg, const QVariant &male) { return m_katByAge.Find(jgg, male); };
    archiv.startNewRow = [this] { StartEntry(false); };
    archiv.post = [this] { miPostClick(); };
    archiv.focusFirstField = [this] { fld_KatNr->setFocus(); };
    archiv.clubsChanged = [this] {
        ClubDB->refresh();
        AdressDB->refresh();
        fillPickLists();
        ShowEntry();
    };
    archiv.setStatusText = [this](const QString &text) { SetStatusText(text); };
    Archiv = new TMldArchivLink(archiv, mn_Bearbeiten, this);
    // The archive's quick mode and other-category commands are not offered in this window.
    Archiv->miQuickMode->setVisible(false);
    Archiv->miAltKat->setVisible(false);
    // The archive's club belongs with the other club commands only.
    miBearbeiten->removeAction(Archiv->miMldClubArchiv);
    clubMenu->addAction(Archiv->miMldClubArchiv);
    if (QAction *tb = Archiv->tbMldClubArchiv) {
        mntb_bearbeiten->removeAction(tb);
        mntb_bearbeiten->insertAction(tbLogReport, tb);
    }
}

TPXMldDirektForm::~TPXMldDirektForm() = default;

// ---------------------------------------------------------------------------
// Opening and closing

void TPXMldDirektForm::AssignTables()
{
    // The current stage is limited to 1..MaxStages; a CurStage of 0 gives 1. The stage picks the
    // card and start fields, for example SIKartenNr2 and Start2 for stage 2.
    Stage = std::clamp(WKCfg().CurStage, 1, TPXWKCfg::MaxStages);
    Archiv->DirectStage = Stage;
    const QList<std::pair<Table *, const char *>> tables = {{ChildDB, "Teiln"},  {RptDB, "Teiln"},
                                                            {KatDB, "Kat"},      {ClubDB, "Club"},
                                                            {AdressDB, "Adress"}, {BahnenDB, "Bahnen"},
                                                            {BahnTeilDB, "BahnTeil"}};
    for (const auto &[t, name] : tables) {
        t->setTableName(QLatin1String(name));
        WKDaten().SetWKDatabase(*t);
    }
}

void TPXMldDirektForm::OpenTables()
{
    // ChildDB opens after the tables its hooks, checks and pick lists read.
    for (Table *t : {AdressDB, ClubDB, KatDB, BahnenDB, BahnTeilDB, RptDB})
        OpenTable(*t);
    OpenTable(*ChildDB);
    // Without any category, no entry can be made, so opening is aborted.
    if (KatDB->isEmpty()) {
        ShowError(QStringLiteral("Keine Kategorien definiert"));
        Abort();
    }
    m_katByAge.Build(*KatDB);
    // The pick lists are filled in these orders: clubs by OrtAbk, categories by KatKurz.
    ClubDB->setIndexName(QStringLiteral("OrtAbk"));
    KatDB->setIndexName(QStringLiteral("KatKurz"));

    const auto field = [this](const QString &name) { return &ChildDB->fieldByName(name); };
    const auto integer = [&](const QString &name, int length) {
        auto *ex = new TDWFieldEXInteger(this);
        ex->ValidLength = length;
        ex->SetField(field(name));
    };
    // Stage suffix of the card and start field names.
    const QString digit = QString::number(Stage);
    integer(QStringLiteral("StartNr"), 5);
    (new TDWFieldEXJgg(this))->SetField(field(QStringLiteral("Jgg")));
    integer(QStringLiteral("SIKartenNr") + digit, 8);
    for (int i = 1; i <= 3; ++i)
        integer(QStringLiteral("Num%1").arg(i), 5);
    auto *fee = new TDWFieldEXCurrency(this);
    fee->ValidLength = 9;
    fee->ValidDec = 2;
    fee->SetField(field(QStringLiteral("IstStartGeld")));
    auto *sex = new TDWFieldEXBoolean(this);
    sex->ValidLength = 1;
    sex->SetTxTrue(MLTranslate(QStringLiteral("M_Male")));
    sex->SetTxFalse(MLTranslate(QStringLiteral("W_Female")));
    sex->SetField(field(QStringLiteral("Maennlich")));
    m_startEX = new TDWFieldEXWKZeit(this);
    // Typed start times are read in the input format from AppCfg; fld_StartzeitFormatChange sets
    // how they are shown.
    m_startEX->SetWKZeitTyp(AppCfg().InpZFormat);
    m_startEX->SetField(field(QStringLiteral("Start") + digit));

    const QList<std::pair<TDWDBEdit *, QString>> edits = {
        {fld_StartNr, QStringLiteral("StartNr")},        {fld_Name, QStringLiteral("Name")},
        {fld_Vorname, QStringLiteral("Vorname")},        {fld_Jgg, QStringLiteral("Jgg")},
        {fld_Maennlich, QStringLiteral("Maennlich")},    {fld_SIKartenNr, QStringLiteral("SIKartenNr") + digit},
        {fld_Start, QStringLiteral("Start") + digit},    {fld_IstStartgeld, QStringLiteral("IstStartGeld")},
        {fld_Text[0], QStringLiteral("Text1")},          {fld_Text[1], QStringLiteral("Text2")},
        {fld_Text[2], QStringLiteral("Text3")},          {fld_Num[0], QStringLiteral("Num1")},
        {fld_Num[1], QStringLiteral("Num2")},            {fld_Num[2], QStringLiteral("Num3")}};
    for (const auto &[e, name] : edits)
        e->SetDataField(ChildDB, name);
    // Both steps need the fields and tables opened above.
    bindFocus();
    fillPickLists();
}

void TPXMldDirektForm::bindFocus()
{
    const QString digit = QString::number(Stage);
    const QList<std::pair<QString, QWidget *>> controls = {
        {QStringLiteral("StartNr"), fld_StartNr},          {QStringLiteral("Name"), fld_Name},
        {QStringLiteral("Maennlich"), fld_Maennlich},      {KatNrF, fld_KatNr},
        {ClubNrF, fld_ClubNr},                             {QStringLiteral("SIKartenNr") + digit, fld_SIKartenNr},
        {QStringLiteral("Start") + digit, fld_Start},      {QStringLiteral("IstStartGeld"), fld_IstStartgeld}};
    for (const auto &[name, w] : controls) {
        QWidget *target = w;
        // focusControl on a field moves the focus to this widget. CheckRecord relies on that,
        // including for category and club, whose combos are not bound to fields.
        ChildDB->fieldByName(name).onFocusControl = [target](Field &) { target->setFocus(); };
    }
}

void TPXMldDirektForm::fillPickLists()
{
    // The list starts with an empty entry whose data is -1. ShowEntry falls back to index 0 for a
    // value that is not in the list.
    QList<PickListEntry> categories{{QString(), -1}};
    for (KatDB->first(); !KatDB->eof(); KatDB->next())
        categories.append({KatDB->fieldByName(QStringLiteral("KatKurz")).asString(),
                           KatDB->fieldByName(KatNrF).asInteger()});
    fld_KatNr->SetEntries(categories);
    // A club is found by its place and name or by its abbreviation.
    QList<PickListEntry> clubs{{QStringLiteral("---"), -1}};
    for (ClubDB->first(); !ClubDB->eof(); ClubDB->next()) {
        const int nr = ClubDB->fieldByName(ClubNrF).asInteger();
        if (nr == 0)
            continue; // the vacant club is no club to enter for
        const QString abk = ClubDB->fieldByName(QStringLiteral("Abk")).asString().trimmed();
        // The text is "Ort Abk" trimmed, and the trimmed abbreviation is also given for searching.
        // Ort "Bern" with Abk " OLG " gives "Bern OLG" and "OLG".
        clubs.append({(ClubDB->fieldByName(QStringLiteral("Ort")).asString() + QLatin1Char(' ') + abk).trimmed(), nr,
                      abk});
    }
    fld_ClubNr->SetEntries(clubs);
}

void TPXMldDirektForm::InitForm()
{
    TChildForm::InitForm();
    HelpContext = LogReport;
    m_report.HeaderText = WKCfg().Name;
    m_report.LogGrid = LogGrid;
    Reports().CurrentGrid = LogGrid;
    m_report.ShowLabelDialog = true;
    const QString layout = ReportFileName(LogReport, 0);
    // Loads the saved layout, or else the standard one. If both fail, an error is shown and
    // opening is aborted.
    if (!LogGrid->LoadLayout(layout) && !LogGrid->LoadStandardLayout(layout)) {
        ShowError(QStringLiteral("Das Berichts-Layout ist beschaedigt oder nicht vorhanden.") + QLatin1Char('\n')
                  + MLTranslate(QStringLiteral("Bitte reparieren Sie Ihre Installation mit dem Setup-Programm.")));
        Abort();
    }
    LogGrid->UseLine(1);
    LogGrid->LogMode = true;
    fld_LogZoomFaktor->setValue(LogGrid->Zoom);
    LogGrid->PrepareLayout();
    LogGrid->ShowRows();
    LogGrid->show();
    FitMinimumHeight();
    // The saved formats are applied to the start-time display, then the archive link opens, and
    // the first entry starts with empty defaults.
    Formats.LoadOptions();
    fld_StartzeitFormatChange();
    Archiv->Open();
    StartEntry(true);
}

void TPXMldDirektForm::SetSizeLimits(bool workMode)
{
    TChildForm::SetSizeLimits(workMode);
    // The minimum height is recomputed only in work mode.
    if (workMode)
        FitMinimumHeight();
}

void TPXMldDirektForm::FitMinimumHeight()
{
    if (!InWorkMode())
        return;
    // The log keeps its titles and three rows in sight.
    int log = 2 * LogGrid->frameWidth() + 3 * std::max(LogGrid->DefaultRowHeight(), LogGrid->fontMetrics().height());
    for (int r = 0; r < LogGrid->FixedRows() && r < LogGrid->RowCount(); ++r)
        log += std::max(0, LogGrid->RowHeight(r));
    LogGrid->setMinimumHeight(log);
    // The panels just shown or hidden count now, not at the next layout pass.
    WorkPanel->layout()->invalidate();
    WorkPanel->layout()->activate();
    if (layout()) {
        layout()->invalidate();
        layout()->activate();
    }
    // Lower than that, the form or the log would be cut; a window lower than
    // the new limit grows to it.
    setMinimumHeight(minimumSizeHint().height());
}

void TPXMldDirektForm::InitWorkPanel()
{
    TChildForm::InitWorkPanel();
    applyViewOptions();
}

void TPXMldDirektForm::applyViewOptions()
{
    const TPXAppCfg &o = AppCfg();
    const QList<std::pair<QAction *, bool>> checks = {
        {miShowStno, o.ShowStno}, {miShowStart, o.ShowStart}, {miShowAddress, o.IndAddress},
        {miShowT[0], o.ShowT1},   {miShowT[1], o.ShowT2},     {miShowT[2], o.ShowT3},
        {miShowN[0], o.ShowN1},   {miShowN[1], o.ShowN2},     {miShowN[2], o.ShowN3}};
    for (const auto &[a, on] : checks)
        a->setChecked(on);
    const auto enable = [](QWidget *w, bool on) {
        w->setEnabled(on);
        QPalette p = w->palette();
        // A switched-off field is disabled and gets a grey base color.
        p.setColor(QPalette::Base, on ? Qt::white : QColor(0xd4, 0xd0, 0xc8));
        w->setPalette(p);
    };
    enable(fld_StartNr, o.ShowStno);
    enable(fld_Start, o.ShowStart);
    AdressPanel->setVisible(o.IndAddress);
    enable(fld_Adresse, o.IndAddress);
    // The extra panel shows only when at least one text or number field is on.
    const bool extra = o.ShowT1 || o.ShowT2 || o.ShowT3 || o.ShowN1 || o.ShowN2 || o.ShowN3;
    ExtraPanel->setVisible(extra);
    const bool texts[3] = {o.ShowT1, o.ShowT2, o.ShowT3}, nums[3] = {o.ShowN1, o.ShowN2, o.ShowN3};
    for (int i = 0; i < 3; ++i) {
        enable(fld_Text[i], texts[i]);
        enable(fld_Num[i], nums[i]);
    }
    FitMinimumHeight();
}

void TPXMldDirektForm::ShowFieldClick(QAction *item)
{
    TPXAppCfg &o = AppCfg();
    const QList<std::pair<QAction *, bool *>> options = {
        {miShowStno, &o.ShowStno}, {miShowStart, &o.ShowStart}, {miShowAddress, &o.IndAddress},
        {miShowT[0], &o.ShowT1},   {miShowT[1], &o.ShowT2},     {miShowT[2], &o.ShowT3},
        {miShowN[0], &o.ShowN1},   {miShowN[1], &o.ShowN2},     {miShowN[2], &o.ShowN3}};
    for (const auto &[a, option] : options)
        if (a == item)
            *option = item->isChecked();
    applyViewOptions();
    // The defaults of a new entry depend on start numbers and times being shown.
    if (!Creating && (item == miShowStno || item == miShowStart)) {
        ChildDB->cancel();
        StartEntry(false);
    }
}

void TPXMldDirektForm::CloseTables()
{
    // A window that did not open never loaded its layout and options (nor
    // whether the archive shows): it saves none.
    if (Opened)
        LogGrid->SaveLayout(ReportFileName(LogReport, 0)); // a layout that cannot be written is kept as it was
    else
        Archiv->PresetClosing = true;
    Archiv->Close();
    if (Opened) {
        Formats.StoreOptions();
        AppCfg().Save();
    }
    // An unfinished entry is cancelled before the tables close, so it is not posted.
    if (ChildDB->active() && ChildDB->state() != TableState::Browse)
        ChildDB->cancel();
    for (Table *t : {ChildDB, RptDB, KatDB, ClubDB, AdressDB, BahnenDB, BahnTeilDB})
        CloseTable(*t);
    m_katByAge.Clear();
    TChildForm::CloseTables();
}

// ---------------------------------------------------------------------------
// The entry

void TPXMldDirektForm::StartEntry(bool emptyDefaults)
{
    // EmptyDefaults is read by the beforeInsert hook during miInsertClick. If the insert began,
    // EntryStarted lets the subclass apply a queued card.
    EmptyDefaults = emptyDefaults;
    InsertMode = false;
    miInsertClick();
    if (ChildDB->state() == TableState::Insert)
        EntryStarted();
}

void TPXMldDirektForm::CancelRecord()
{
    TChildForm::CancelRecord();
    // Cancelling does not return to browsing: a fresh entry with empty defaults begins at once.
    StartEntry(true);
}

bool TPXMldDirektForm::CheckSaveChanges()
{
    // An unfinished entry is dropped when the window closes or labels print.
    if (Closing || PrintingLabels)
        return true;
    return TChildForm::CheckSaveChanges();
}

void TPXMldDirektForm::FocusFirstField()
{
    if (isVisible())
        fld_Name->setFocus();
}

void TPXMldDirektForm::CheckRecord()
{
    // Which checks apply depends on whether start numbers and times are shown, and on the stage.
    const QString field = CheckDirektRecord(*ChildDB, *KatDB, *ClubDB,
                                            DirektCheckSettings{AppCfg().ShowStno, AppCfg().ShowStart, Stage});
    if (!field.isEmpty()) {
        ChildDB->fieldByName(field).focusControl();
        Abort();
    }
}

void TPXMldDirektForm::katNrChanged()
{
    // Only a new entry takes fee, count and start time from its category; an existing record keeps
    // its values.
    if (ChildDB->state() != TableState::Insert)
        return;
    // "Startgeld 2" makes GetKatStartgeld use the category's second fee.
    ChildDB->setValue(QStringLiteral("IstStartGeld"),
                      GetKatStartgeld(*ChildDB, *KatDB, fld_Startgeld2->isChecked()).toDouble());
    const int katNr = FieldAsInt(ChildDB->fieldByName(KatNrF));
    // RptDB is filtered to the category to count its runners, and the count is blank for no
    // category. The filter stays until FillLabels clears it.
    RptDB->setFilter({FilterCondition{KatNrF, katNr}});
    RptDB->refresh();
    fld_KatAnz->setText(katNr > 0 ? QString::number(RptDB->recordCount()) : QString());
    const int start = TeilnStartTime(*ChildDB, *BahnenDB, *KatDB, Stage);
    // The category's start time is written only when IsWKZeit accepts it.
    if (IsWKZeit(start))
        ChildDB->setValue(QStringLiteral("Start") + QString::number(Stage), start);
}

void TPXMldDirektForm::fld_Startgeld2Click()
{
    if (ChildDB->state() == TableState::Insert)
        ChildDB->setValue(QStringLiteral("IstStartGeld"),
                          GetKatStartgeld(*ChildDB, *KatDB, fld_Startgeld2->isChecked()).toDouble());
}

void TPXMldDirektForm::ShowEntry()
{
    if (!ChildDB->active() || ChildDB->state() == TableState::Inactive)
        return;
    // A value not found in the list selects index 0, the empty or "---" entry.
    const auto select = [](QComboBox *box, int value) {
        const int i = box->findData(value);
        box->setCurrentIndex(i < 0 ? 0 : i);
    };
    select(fld_KatNr, FieldAsInt(ChildDB->fieldByName(KatNrF)));
    select(fld_ClubNr, FieldAsInt(ChildDB->fieldByName(ClubNrF)));
    const Field &paid = ChildDB->fieldByName(QStringLiteral("Bezahlt"));
    fld_bezahlt->setChecked(!paid.isNull() && paid.asBoolean());
    const int adress = FieldAsInt(ChildDB->fieldByName(QStringLiteral("AdressIdNr")));
    // Shows the address text when the id is 0 or more and AdressDB is open, and empty text
    // otherwise.
    fld_Adresse->setText(adress >= 0 && AdressDB->active() ? AddressTextById(adress, *AdressDB, true) : QString());
}

void TPXMldDirektForm::fld_StartzeitFormatChange()
{
    Formats.ApplyTo(m_startEX, Stage);
    // m_startEX exists only once OpenTables has run.
    if (!m_startEX)
        return;
    fld_Start->setText(m_startEX->GetText(ChildDB->value(QStringLiteral("Start") + QString::number(Stage)), false));
}

void TPXMldDirektForm::fld_SIKartenNrExit()
{
    // Only an entry being typed or edited looks up its card.
    if (ChildDB->state() == TableState::Browse)
        return;
    const TOLArchivSuchenForm *window = Archiv->ArchiveWindow();
    // Whether to look up depends, among other things, on the archive window being visible.
    if (!DirektLooksUpCard(window && window->isVisible(), *ChildDB, Stage))
        return;
    // When a runner was copied from the archive, entry goes on at the category.
    if (Archiv->CopyRunnerWithCard(FieldAsInt(ChildDB->fieldByName(StageField("SIKartenNr", Stage)))))
        fld_KatNr->setFocus();
}

void TPXMldDirektForm::fld_LogZoomFaktorChange()
{
    // Changes made while the window is being built are ignored.
    if (Creating)
        return;
    LogGrid->Zoom = fld_LogZoomFaktor->value();
    LogGrid->PrepareLayout();
    LogGrid->ShowRows();
    FitMinimumHeight(); // taller rows need more room for the log's few rows
}

void TPXMldDirektForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // The base ties the view menu to the report; this window shows no report
    // and its view menu switches the form's fields on and off.
    miView->setEnabled(true);
    const bool waiting = WaitingLabels() > 0;
    tbLogLabelReport->setEnabled(waiting);
    // The button is enabled only with labels waiting, and its text shows their count, for example
    // "Etiketten (3)".
    tbLogLabelReport->setText(MLTranslate(QStringLiteral("Etiketten")) + QStringLiteral(" (%1)").arg(WaitingLabels()));
}

// ---------------------------------------------------------------------------
// Log and labels

int TPXMldDirektForm::WaitingLabels() const
{
    // Waiting labels are the rows in the report memory, or 0 while it is closed.
    return ReportMemDB->active() ? ReportMemDB->recordCount() : 0;
}

void TPXMldDirektForm::AddLogRow()
{
    DirektLogSettings s;
    s.stage = Stage;
    s.nameLayout = fld_NameLayout->NameLayout();
    s.timeFormat = fld_StartzeitFormat->WKZeitTyp();
    s.clockTime = fld_StartZeitAbs->ZeitAbsolut();
    // The zero time of the current stage.
    s.zeroTime = WKCfg().StZT[size_t(Stage)];
    const QMap<int, QString> cells = DirektLogCells(*ChildDB, *KatDB, *ClubDB, *AdressDB, s);
    QString row;
    LogGrid->NewLineRow(1, row);
    for (auto it = cells.begin(); it != cells.end(); ++it)
        LogGrid->SetLineCell(1, row, 0, it.key(), it.value());
    LogGrid->AppendLine1Row(row, true);
    AddReportRow();
    UpdateActions();
    // Automatic printing runs when DirektLabelsDue says so, with the label dialog switched off for
    // it and the flag restored afterwards.
    if (DirektLabelsDue(fld_AutoLabels->isChecked(), WaitingLabels(), LabelsPerSheet)) {
        const bool dialog = m_report.ShowLabelDialog;
        m_report.ShowLabelDialog = false;
        miLogLabelReportClick();
        m_report.ShowLabelDialog = dialog;
    }
}

void TPXMldDirektForm::AddReportRow()
{
    appendReportRow(ChildDB->fieldByName(IdNrF).asInteger());
}

void TPXMldDirektForm::fld_AutoLabelsClick()
{
    // Allows the dialog only while it is set up; afterwards the flag is always false, whatever it
    // was before.
    m_report.ShowLabelDialog = true;
    if (fld_AutoLabels->isChecked())
        ConfigureAutoLabels();
    m_report.ShowLabelDialog = false;
}

void TPXMldDirektForm::ConfigureAutoLabels()
{
    TDWLabelPrintDialog dialog(this, Reports().LabelLayoutFile);
    dialog.setWindowTitle(MLTranslate(QStringLiteral("Einstellungen für Automatik")));
    dialog.SetupMode();
    if (dialog.exec() == QDialog::Accepted)
        UseAutoLabelLayout(dialog.LayoutFile);
}

void TPXMldDirektForm::UseAutoLabelLayout(const QString &layoutFile)
{
    Reports().LabelLayoutFile = layoutFile;
    TLabelLayout layout;
    // Labels per sheet are columns times rows, for example 3 × 8 = 24, or 0 when the layout cannot
    // be loaded.
    LabelsPerSheet = layout.Load(layoutFile) ? layout.Cols * layout.Rows : 0;
    m_report.ShowLabelDialog = false;
}

void TPXMldDirektForm::miLogLabelReportClick()
{
    PrintingLabels = true;
    // PrintingLabels is cleared by the destructor even if printing throws. While it is set,
    // CheckSaveChanges does not hold up printing for the unfinished entry.
    struct Done
    {
        TPXMldDirektForm *f;
        ~Done() { f->PrintingLabels = false; }
    } done{this};
    PrintLabels();
}

void TPXMldDirektForm::FillLabels()
{
    // katNrChanged leaves RptDB filtered to one category, but labels may be for runners of any
    // category.
    RptDB->clearFilter();
    RptDB->refresh();
    // Afterwards the report memory is reopened empty, which sets the waiting count to 0, even if
    // filling throws.
    struct Emptied
    {
        TPXMldDirektForm *f;
        ~Emptied()
        {
            f->ReportMemDB->close();
            f->ReportMemDB->open();
            f->UpdateActions();
        }
    } emptied{this};
    TChildForm::FillLabels();
}

void TPXMldDirektForm::FillLabel()
{
    // A report row whose runner is gone is skipped.
    if (!RptDB->locate(IdNrF, ReportMemDB->fieldByName(IdNrF).asInteger()))
        return;
    PrintTeilnLabel(*Reports().LabelPrintOut(),
                    TeilnLabelSettings{m_report.HeaderText, Stage, fld_StartZeitAbs->ZeitAbsolut(),
                                       fld_NameLayout->NameLayout(), fld_StartzeitFormat->WKZeitTyp()},
                    *RptDB, *AdressDB, *KatDB, *BahnenDB, *BahnTeilDB, *ClubDB);
}

// ---------------------------------------------------------------------------
// Clubs and address

void TPXMldDirektForm::miMldClubNeuClick()
{
    // -1 asks for a new club. A returned number of 1 or more goes into the entry, and the lists
    // are rebuilt either way.
    const int nr = EditClub(-1, *ClubDB, *AdressDB);
    ClubDB->refresh();
    fillPickLists();
    if (nr >= 1) {
        if (ChildDB->state() == TableState::Browse)
            ChildDB->edit();
        ChildDB->setValue(ClubNrF, nr);
    }
    ShowEntry();
}

void TPXMldDirektForm::btn_EditAdresseClick()
{
    // The id returned is always written back to the entry, even when unchanged.
    const int id = EditAdress(FieldAsInt(ChildDB->fieldByName(QStringLiteral("AdressIdNr"))),
                              GetPersonName(*ChildDB, 0, QString()), *AdressDB);
    AdressDB->refresh();
    if (ChildDB->state() == TableState::Browse)
        ChildDB->edit();
    ChildDB->setValue(QStringLiteral("AdressIdNr"), id);
    ShowEntry();
}

// ---------------------------------------------------------------------------
// With a SportIdent station

TPXMldDirektSIForm::TPXMldDirektSIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXMldDirektForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Direkt-Meldungen (SPORTident)"));
    WorkPanel->resize(980, WorkPanel->height());
    fld_NameVonSIKarte = new QCheckBox(QStringLiteral("Name von SI-Karte"), TopPanel);
    fld_NameVonSIKarte->setObjectName(QStringLiteral("fld_NameVonSIKarte"));
    fld_NameVonSIKarte->setToolTip(QStringLiteral("Lese Name, Verein, etc. von SICard6/7"));
    auto *top = static_cast<QHBoxLayout *>(TopPanel->layout());
    // Goes before the stretch at the end of the top row.
    top->insertWidget(top->count() - 1, fld_NameVonSIKarte);
    fld_MietSIKarte = new QCheckBox(QStringLiteral("Gemietet"), BottomPanel);
    fld_MietSIKarte->setObjectName(QStringLiteral("fld_MietSIKarte"));
    // Below "Bezahlt" and "Startgeld 2 verwenden", and after them for Tab.
    static_cast<QGridLayout *>(BottomPanel->layout())->addWidget(fld_MietSIKarte, 4, 4, 1, 2);
    setTabOrder(fld_Startgeld2, fld_MietSIKarte);
    connect(fld_MietSIKarte, &QCheckBox::clicked, this, [this](bool on) {
        guarded([&] {
            if (ChildDB->state() == TableState::Browse)
                ChildDB->edit();
            ChildDB->setValue(QStringLiteral("MietSIKarte"), on);
        });
    });
    // Any field change, such as a card applied or a new record, updates the rented box.
    connect(ChildDB, &Table::fieldChanged, this, [this] {
        const Field &rented = ChildDB->fieldByName(QStringLiteral("MietSIKarte"));
        fld_MietSIKarte->setChecked(!rented.isNull() && rented.asBoolean());
    });

    connect(fld_NameVonSIKarte, &QCheckBox::clicked, this, [this] { fld_NameVonSIKarteClick(); });

    Station = new TSIStation(this, TopPanel);
    Station->AddCommands(mn_Bearbeiten, QStringLiteral("SPORTident"), mntb_bearbeiten, tbHilfeKontext,
                         QStringLiteral("SI-Lesestation starten"));
    Treiber = Station->Treiber;
    connect(Station, &TSIStation::cardsRead, this, [this] { WMSIData(); });
}

TPXMldDirektSIForm::~TPXMldDirektSIForm() { delete Station; }

void TPXMldDirektSIForm::InitForm()
{
    TPXMldDirektForm::InitForm();
    Station->Attach();
    // Only card numbers are read: a card 6 is queued without reading its blocks.
    Treiber->BlockSet.clear();
    // Card reading starts with an empty block set and -2 as the last card number.
    LastCardNumber = -2;
}

void TPXMldDirektSIForm::FocusFirstField()
{
    if (isVisible())
        fld_SIKartenNr->setFocus();
}

void TPXMldDirektSIForm::miSIRestartClick() { Station->Start(); }

void TPXMldDirektSIForm::miSICommCfgClick() { Station->ConfigurePort(); }

void TPXMldDirektSIForm::fld_NameVonSIKarteClick()
{
    // Checked, a block set is given so the driver also reads the blocks; unchecked, only numbers
    // are read.
    Treiber->BlockSet = fld_NameVonSIKarte->isChecked() ? QStringLiteral("01") : QString();
}

void TPXMldDirektSIForm::WMSIData()
{
    // Every card read goes into an entry of its own, in the order read.
    for (const TControlCard &card : Station->TakeCards()) {
        LastCardNumber = card.CardNumber;
        m_cards.push_back(card);
        Treiber->Acknowledge(true);
    }
    applyQueuedCards();
}

// Each new entry takes the next queued card, if any.
void TPXMldDirektSIForm::EntryStarted() { applyQueuedCards(); }

void TPXMldDirektSIForm::applyQueuedCards()
{
    if (m_cards.empty() || !ChildDB->active())
        return;
    // A card waits while the entry being typed already has one.
    const QString cardField = StageField("SIKartenNr", Stage);
    // While the entry has a card number above 0, the queue waits; an entry in browse state takes
    // the card.
    if (ChildDB->state() != TableState::Browse && FieldAsInt(ChildDB->fieldByName(cardField)) > 0)
        return;
    // Cards are applied in the order read.
    const TControlCard card = m_cards.front();
    m_cards.pop_front();
    ApplySICard(card);
}

void TPXMldDirektSIForm::ApplySICard(const TControlCard &card)
{
    // The Restore destructor gives the cursor back on any way out.
    SetHourglass();
    struct Restore
    {
        ~Restore() { RestoreCursor(); }
    } restore;
    QString focus;
    try {
        focus = ApplySICardToEntry(*ChildDB, *ClubDB, *AdressDB, card,
                                   DirektCardSettings{Stage, fld_NameVonSIKarte->isChecked(),
                                                      AppCfg().ArchiveCopyClubno});
    } catch (const std::exception &) {
        // What was filled stays; the office completes the entry.
    }
    // Applying a card may add a club or an address, so the tables and pick lists are read again.
    ClubDB->refresh();
    AdressDB->refresh();
    fillPickLists();
    ShowEntry();
    // Focus goes to the field the card handling named, if any.
    if (!focus.isEmpty())
        ChildDB->fieldByName(focus).focusControl();
}
