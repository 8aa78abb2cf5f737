/*
 * Provides the base work window: a fixed stack of two menu bars, two tool bars, a work panel, a
 * hidden report grid and a two-panel status bar, plus the steps for creating, switching and
 * closing the window. The constructor builds the widgets, and initialize() then runs the virtual
 * CreateSequence, whose Loaded step reads the design size, translates the window, places it from
 * its INI section and shows work mode. ShowReportMode and ShowWorkMode swap the bars and panels
 * and keep separate bounds for each mode; RefreshReport fills the grid through the BuildReport
 * hook, and m_reports does the printing, publishing, labels and layout editing. The flags
 * Creating, Switching, Closing, Posting and Modified are shared by these steps and tell handlers
 * when to ignore a signal or skip a question. A close goes closeEvent → FormCloseQuery →
 * CheckSaveChanges → FormClose → SaveSettings and CloseTables, and AskToEnd runs the same
 * questions without closing.
 */
#include "shell/ChildFormAllg.h"

#include "shell/ChildFormReports.h"

#include "core/AppCfg.h"
#include "controls/MLFormTranslator.h"
#include "core/MsgBox.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "core/XMLList.h"
#include "controls/WindowFit.h"
#include "controls/WindowUtil.h"
#include "platform/OutsideSignals.h"
#include "platform/widgets/HelpViewer.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/RptGrids.h"
#include "shell/FormRegistry.h"
#include "shell/MainFormUtil.h"
#include "shell/ProgramIcons.h"
#include "shell/Startup.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLoggingCategory>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// What happens to unsaved edits when the program ends on a signal.
Q_LOGGING_CATEGORY(lcEnding, "pendrix.ending", QtInfoMsg)

// Runs the action; any failure counts as "did not work".
template <class F>
bool succeeded(F &&action)
{
    // Catches every exception type, not only std::exception, so an abort thrown from a hook also
    // counts as failure; CheckSaveChanges relies on this to turn a failed post or cancel into a
    // false answer instead of an exception on the close path.
    try {
        action();
        return true;
    } catch (...) {
        return false;
    }
}

template <class F>
void ignoringErrors(F &&action)
{
    // Used for steps whose failure must not stop the sequence around them: loading or saving the
    // configurations, translating and placing the window, and the steps of FormClose.
    try {
        action();
    } catch (...) {
    }
}

// ShowReportMode and RefreshReport both show this text; RefreshReport runs it through MLTranslate
// before it appends the reason the data could not be reached.
const QString kReportFailed = QStringLiteral("Bericht konnte nicht vollstaendig erzeugt werden");


} // namespace

// Only builds the widgets. The descendant's creation steps are not run here but in initialize(),
// and the report grid and report bars start hidden, so a new window is in work mode until
// ShowReportMode swaps them.
TChildFormAllg::TChildFormAllg(QWidget *owner, IMainFormUtil *mainFormUtil)
    : QWidget(owner, Qt::Dialog), MainFormUtil(mainFormUtil)
{
    // A window the desktop keeps above its owner, the main window: a click
    // on the main window's background or menu bar (to open the next window)
    // does not bury it. Modeless all the same, with the buttons of a window.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // An accepted close frees the window; initialize turns this off when creation fails and uses
    // deleteLater instead.
    setAttribute(Qt::WA_DeleteOnClose);
    // A placeholder title: Loaded and TranslateForm copy windowTitle() into WorkCaption, so a
    // descendant sets its real title before those steps run.
    setWindowTitle(QStringLiteral("ChildformAllg"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Not native, so each window keeps its own menu bar inside its layout; mn_Report stays hidden
    // until report mode.
    mn_Bearbeiten = new QMenuBar(this);
    mn_Bearbeiten->setObjectName(QStringLiteral("mn_Bearbeiten"));
    mn_Bearbeiten->setNativeMenuBar(false);
    mn_Report = new QMenuBar(this);
    mn_Report->setObjectName(QStringLiteral("mn_Report"));
    mn_Report->setNativeMenuBar(false);
    mn_Report->hide();

    // Holds both tool bars; ShowWorkMode and ShowReportMode each show only one of them.
    ControlBar1 = new QWidget(this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    ControlBar1->setAutoFillBackground(true);
    auto *barLayout = new QVBoxLayout(ControlBar1);
    barLayout->setContentsMargins(2, 1, 2, 1);
    barLayout->setSpacing(0);
    mntb_bearbeiten = new QToolBar(ControlBar1);
    mntb_bearbeiten->setObjectName(QStringLiteral("mntb_bearbeiten"));
    mntb_Report = new QToolBar(ControlBar1);
    mntb_Report->setObjectName(QStringLiteral("mntb_Report"));
    for (QToolBar *bar : {mntb_bearbeiten, mntb_Report}) {
        bar->setIconSize(QSize(20, 20));
        // At least the designed height; taller when a field on it needs it.
        bar->setMinimumHeight(28);
        barLayout->addWidget(bar);
    }
    mntb_Report->hide();

    WorkPanel = new QWidget(this);
    WorkPanel->setObjectName(QStringLiteral("WorkPanel"));
    // The designed size of the work panel. InitWorkPanel reads it into
    // DesignWorkWidth/DesignWorkHeight, so a descendant has to size WorkPanel before Loaded runs
    // for its own design to count.
    WorkPanel->resize(400, 250);
    TopPanel = new QWidget(WorkPanel);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    // A strip of fixed height at the top of the work panel; it stays hidden unless a descendant
    // shows it.
    TopPanel->setFixedHeight(27);
    TopPanel->hide();

    ChildDBReport = new TReportGrid(this);
    ChildDBReport->setObjectName(QStringLiteral("ChildDBReport"));
    ChildDBReport->setFocusPolicy(Qt::ClickFocus);
    ChildDBReport->hide();
    ChildDBReport->OwnerClassName = QString::fromLatin1(metaObject()->className());
    // m_reports holds this window and the report grid and carries out printing, labels,
    // publishing, interface output and layout editing for the report-menu handlers.
    m_reports = std::make_unique<TChildFormReports>(*this, *ChildDBReport);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    // Panel 0 shows the state text (SetStateText, "Geaendert" while modified) and panel 1 the
    // status text (SetStatusText); SaveStatusPanels and RestoreStatusPanels handle exactly these
    // two.
    for (int i = 0; i < 2; ++i) {
        m_statusPanels[i] = new QLabel(StatusBar);
        m_statusPanels[i]->setMinimumWidth(i == 0 ? 60 : 50);
        StatusBar->addWidget(m_statusPanels[i], i);
    }

    layout->addWidget(mn_Bearbeiten);
    layout->addWidget(mn_Report);
    layout->addWidget(ControlBar1);
    // The work panel and the report grid both take the stretch, and only one of them is visible at
    // a time.
    layout->addWidget(WorkPanel, 1);
    layout->addWidget(ChildDBReport, 1);
    layout->addWidget(StatusBar);

    // The menus come first because every tool bar button is wired to a menu item built here.
    buildMenus();
    buildToolBars();
    // CreateSequence sets the same prompt again; a descendant may replace it for the question in
    // miDeleteClick.
    DeletePrompt = QStringLiteral("Datensatz wirklich loeschen?");
}

TChildFormAllg::~TChildFormAllg()
{
    // A window whose own destructor did not drop them (nothing of its own
    // closes there): before the tables below.
    DropOutsideConnections(this);
    // The window's tables close as its children go; by then the controls
    // that listen to them are half gone, so nothing may hear them close.
    for (Table *table : findChildren<Table *>()) {
        // Cuts every signal of the table to any receiver, so closing tables during child deletion
        // reach no control.
        QObject::disconnect(table, nullptr, nullptr, nullptr);
        // Clears the table's hook callbacks as well, since they are not signals and the disconnect
        // above does not reach them.
        table->hooks = {};
    }
}

void TChildFormAllg::buildMenus()
{
    // Items given a null handler stay unconnected here. These are miFirst, miPrior, miNext, miLAst
    // and miResetColumns, which the descendant TChildForm serves with miFirstClick and the like.
    const auto act = [this](QWidget *menu, const char *name, const QString &caption, void (TChildFormAllg::*handler)()) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        menu->addAction(a);
        if (handler)
            connect(a, &QAction::triggered, this, handler);
        return a;
    };
    miReport = act(mn_Bearbeiten, "miReport", QStringLiteral("Bericht"), &TChildFormAllg::miReportClick);
    miBearbeiten = mn_Bearbeiten->addMenu(QStringLiteral("Bearbeiten"));
    miBearbeiten->setObjectName(QStringLiteral("miBearbeiten"));
    miRefresh = act(miBearbeiten, "miRefresh", QStringLiteral("Aktualisieren"), &TChildFormAllg::miRefreshClick);
    // miReportRefresh on mn_Report also takes F5; the two menu bars are never shown together.
    miRefresh->setShortcut(Qt::Key_F5);
    miSuchen = act(miBearbeiten, "miSuchen", QStringLiteral("Suchen nach ..."), &TChildFormAllg::miSuchenClick);
    miBearbeiten->addSeparator();
    miFirst = act(miBearbeiten, "miFirst", QStringLiteral("Anfang"), nullptr);
    miPrior = act(miBearbeiten, "miPrior", QStringLiteral("Zurück"), nullptr);
    miNext = act(miBearbeiten, "miNext", QStringLiteral("Vorwaerts"), nullptr);
    miLAst = act(miBearbeiten, "miLAst", QStringLiteral("Ende"), nullptr);
    miBearbeiten->addSeparator();
    miInsert = act(miBearbeiten, "miInsert", QStringLiteral("Neu"), &TChildFormAllg::miInsertClick);
    // Insert starts a new record; Return and Enter are given to miPost later, in CreateSequence.
    miInsert->setShortcut(Qt::Key_Insert);
    miDelete = act(miBearbeiten, "miDelete", QStringLiteral("LoeschenDel"), &TChildFormAllg::miDeleteClick);
    miPost = act(miBearbeiten, "miPost", QStringLiteral("Speichern"), &TChildFormAllg::miPostClick);
    miCancel = act(miBearbeiten, "miCancel", QStringLiteral("Zuruecksetzen"), &TChildFormAllg::miCancelClick);
    miView = mn_Bearbeiten->addMenu(QStringLiteral("Ansicht"));
    miView->setObjectName(QStringLiteral("miView"));
    miView->addSeparator();
    miResetColumns = act(miView, "miResetColumns", QStringLiteral("Standard-Layout"), nullptr);
    miOptions = mn_Bearbeiten->addMenu(QStringLiteral("Einstellungen"));
    miOptions->setObjectName(QStringLiteral("miOptions"));
    miHIlfeKontext = act(mn_Bearbeiten, "miHIlfeKontext", QStringLiteral("Hilfe"), &TChildFormAllg::miHIlfeKontextClick);
    miClose = act(mn_Bearbeiten, "miClose", QStringLiteral("Schliessen"), &TChildFormAllg::miCloseClick);

    miReportRefresh = act(mn_Report, "miReportRefresh", QStringLiteral("Aktualisieren"),
                          &TChildFormAllg::miReportRefreshClick);
    miReportRefresh->setShortcut(Qt::Key_F5);
    miDruckerReport = act(mn_Report, "miDruckerReport", QStringLiteral("Drucken"), &TChildFormAllg::miDruckerReportClick);
    miLabelReport = act(mn_Report, "miLabelReport", QStringLiteral("Etiketten"), &TChildFormAllg::miLabelReportClick);
    miPublishReport = act(mn_Report, "miPublishReport", QStringLiteral("Publizieren"),
                          &TChildFormAllg::miPublishReportClick);
    miInterfaceReport = act(mn_Report, "miInterfaceReport", QStringLiteral("ASCII-Schnittstelle"),
                            &TChildFormAllg::miInterfaceReportClick);
    miReportLayout = act(mn_Report, "miReportLayout", QStringLiteral("Layout"), &TChildFormAllg::miReportLayoutClick);
    miReportEnde = act(mn_Report, "miReportEnde", QStringLiteral("Schliessen"), &TChildFormAllg::miReportEndeClick);
}

namespace {
// The tool bars' icons, made once per style: an icon made anew reads and
// decodes its image files again in every window that opens.
QIcon ToolIcon(QStyle *style, QStyle::StandardPixmap which)
{
    // A cache kept for the whole program, keyed by the pixmap enum value. It is emptied whenever a
    // different style asks for an icon.
    static QHash<int, QIcon> made;
    // A QPointer becomes null once the style is deleted, so a new style created at the same
    // address still differs from madeFor and does not get the old icons.
    static QPointer<QStyle> madeFor;
    if (madeFor != style) {
        made.clear();
        madeFor = style;
    }
    auto found = made.constFind(int(which));
    if (found == made.cend())
        found = made.insert(int(which), style->standardIcon(which));
    return *found;
}
} // namespace

void TChildFormAllg::buildToolBars()
{
    const auto button = [this](QToolBar *bar, const char *name, QStyle::StandardPixmap icon, const QString &hint,
                               QAction *menuItem) {
        // The buttons trigger their menu item, so each handler is written once; UpdateActions
        // copies the item's enabled state onto most of the buttons.
        QAction *a = bar->addAction(ToolIcon(style(), icon), hint);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, menuItem, &QAction::trigger);
        return a;
    };
    QToolBar *w = mntb_bearbeiten;
    tbReset = button(w, "tbReset", QStyle::SP_BrowserReload, QStringLiteral("Tabelle aktualisieren"), miRefresh);
    tbReport = button(w, "tbReport", QStyle::SP_FileDialogContentsView, QStringLiteral("Bericht ausgeben"), miReport);
    tbSuchen = button(w, "tbSuchen", QStyle::SP_FileDialogStart, QStringLiteral("Satz suchen"), miSuchen);
    w->addSeparator();
    tbInsert = button(w, "tbInsert", QStyle::SP_FileIcon, QStringLiteral("Neueingabe"), miInsert);
    tbDelete = button(w, "tbDelete", QStyle::SP_TrashIcon, QStringLiteral("Satz loeschen"), miDelete);
    tbPost = button(w, "tbPost", QStyle::SP_DialogSaveButton, QStringLiteral("Eingabe pruefen und speichern"), miPost);
    tbCancel = button(w, "tbCancel", QStyle::SP_DialogResetButton, QStringLiteral("Alten Inhalt wiederherstellen"),
                      miCancel);
    w->addSeparator();
    tbHilfeKontext = button(w, "tbHilfeKontext", QStyle::SP_DialogHelpButton, QStringLiteral("Hilfe zu dieser Funktion"),
                            miHIlfeKontext);
    tbClose = button(w, "tbClose", QStyle::SP_DialogCloseButton, QStringLiteral("Maske schliessen"), miClose);

    QToolBar *r = mntb_Report;
    tbReportRefresh = button(r, "tbReportRefresh", QStyle::SP_BrowserReload, QStringLiteral("Bericht aktualisieren"),
                             miReportRefresh);
    r->addSeparator();
    tbDruckerReport = button(r, "tbDruckerReport", QStyle::SP_DialogApplyButton,
                             QStringLiteral("Diesen Bericht ausdrucken"), miDruckerReport);
    tbLabelReport = button(r, "tbLabelReport", QStyle::SP_FileDialogListView,
                           QStringLiteral("Diesen Bericht auf Etiketten drucken"), miLabelReport);
    tbPublishReport = button(r, "tbPublishReport", QStyle::SP_DriveNetIcon,
                             QStringLiteral("Diesen Bericht publizieren (html, txt)"), miPublishReport);
    tbInterfaceReport = button(r, "tbInterfaceReport", QStyle::SP_DriveHDIcon,
                               QStringLiteral("Diesen Bericht in eine ASCII-Schnittstellen-Datei ausgeben"),
                               miInterfaceReport);
    tbReportLayout = button(r, "tbReportLayout", QStyle::SP_FileDialogDetailedView,
                            QStringLiteral("Berichtslayout anpassen"), miReportLayout);
    r->addSeparator();
    fld_ZoomFaktor = new QSpinBox(r);
    fld_ZoomFaktor->setObjectName(QStringLiteral("fld_ZoomFaktor"));
    // Zoom in percent, from 0 to 150, starting at 100. fld_ZoomFaktorChange ignores changes while
    // Creating or Switching, and code that sets the value itself blocks the signal with
    // QSignalBlocker.
    fld_ZoomFaktor->setRange(0, 150);
    fld_ZoomFaktor->setValue(100);
    fld_ZoomFaktor->setWrapping(false);
    fld_ZoomFaktor->setToolTip(QStringLiteral("Zoom in %"));
    r->addWidget(fld_ZoomFaktor);
    connect(fld_ZoomFaktor, &QSpinBox::valueChanged, this, [this] { fld_ZoomFaktorChange(); });
    r->addSeparator();
    tbReportEnde = button(r, "tbReportEnde", QStyle::SP_DialogCloseButton, QStringLiteral("Diesen Bericht schliessen"),
                          miReportEnde);
    // Printing and help get pictures of what they do, not a tick or a warning sign.
    tbDruckerReport->setIcon(ProgramIcon(ProgramIconKind::Print));
    tbHilfeKontext->setIcon(ProgramIcon(ProgramIconKind::Help));
}

// ---------------------------------------------------------------------------
// Creation

void TChildFormAllg::initialize()
{
    // Resets the flags and the design width before each creation; DesignWorkWidth at 0 makes
    // Loaded read the work panel's design size again.
    Closing = false;
    Creating = true;
    Switching = false;
    DesignWorkWidth = 0;
    StatusTexts.clear();
    // F1 finds the window's help section through this property.
    setProperty("HelpContext", HelpContext);
    // The layout editor is a window of its own; until the program has it
    // its action stays off.
    const bool editor = IsReportDialogRegistered(QStringLiteral("TReportEditorForm"));
    // Set again by every UpdateActions call, so the action turns on once the editor dialog is
    // registered.
    miReportLayout->setEnabled(editor);
    tbReportLayout->setEnabled(editor);
    // Whether a Work rectangle exists in the window's INI section (SaveWindowState writes it on
    // close). Without one, the window grows below to fit what its creation steps added.
    const bool boundsStored = IniFile(AppCfg().IniName).ValueExists(SectionName(), QStringLiteral("Work"));
    try {
        // The descendant builds and opens its tables here; an exception leads to the catch below.
        CreateSequence();
        // CloseNotOpened, called during creation, sets m_notOpened, so the window counts as not
        // opened and its close saves no settings.
        Opened = !m_notOpened;
        // A window that gave its settings menu no item does not show it empty.
        if (miOptions->isEmpty())
            miOptions->menuAction()->setVisible(false);
        // The window's own steps put fields, lamps and items on its bars and
        // panel after it was placed; opened for the first time, it makes
        // room for them too.
        if (!boundsStored) {
            // The window only grows. For example, with a 500x300 window, minimumSizeHint 520x280,
            // a menu bar 610 wide and a control bar 580 wide, need becomes 610x300; after the
            // screen bound it is raised back to at least the current size, and the design size and
            // limits follow before the resize.
            const auto fit = [this] {
                // Not while a report is shown, during a close, or while the window is hidden.
                if (!InWorkMode() || Closing || isHidden())
                    return;
                QSize need = size().expandedTo(minimumSizeHint())
                                 .expandedTo(QSize(std::max(mn_Bearbeiten->sizeHint().width(),
                                                            ControlBar1->sizeHint().width()),
                                                   0));
                if (const QScreen *screen = QGuiApplication::primaryScreen())
                    need = need.boundedTo(screen->availableGeometry().size()).expandedTo(size());
                if (need == size())
                    return;
                DesignWidth = std::max(DesignWidth, need.width());
                DesignHeight = std::max(DesignHeight, need.height());
                SetSizeLimits(true);
                resize(need);
                KeepOnScreen(this);
                // WorkRect takes the grown bounds, so SaveSettings stores them at the close.
                WorkRect = Bounds();
            };
            fit();
            // Once more when the window has filled its grids from the loop.
            QTimer::singleShot(0, this, fit);
        }
    } catch (...) {
        // A window that could not be made goes again, out of the window list too.
        if (MainFormUtil) {
            try {
                // The window was added to the main window's list in CreateSequence; any error
                // while removing it is ignored, so that the original exception is the one that
                // goes on.
                MainFormUtil->RemoveWindow(WorkCaption, this);
            } catch (...) {
            }
        }
        // The window is hidden and scheduled for deletion instead of closed, so no close event
        // runs FormCloseQuery or FormClose on a window that was only partly built; the exception
        // then goes to the caller.
        setAttribute(Qt::WA_DeleteOnClose, false);
        hide();
        deleteLater();
        throw;
    }
    // A new window stands in front and takes the keyboard, as a window just
    // shown does, also when a box or a progress box it showed while it was
    // made (a question before it opens, "Bitte warten" while it reads) gave
    // the focus back to the window the box came from, the main window.
    if (isVisible() && !Closing) {
        // Skipped when the window was closed during creation or is not shown.
        raise();
        activateWindow();
    }
}

void TChildFormAllg::CreateSequence()
{
    // Loaded reads the design size, translates, places the window and shows work mode before the
    // flags below are reset.
    Loaded();
    Modified = false;
    Posting = false;
    DeletePrompt = QStringLiteral("Datensatz wirklich loeschen?");
    InsertMode = CancelledInsert = false;
    // Return and Enter both store the record; UpdateEnterHint mentions this in the work panel's
    // tooltip.
    miPost->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    if (MainFormUtil) {
        MainFormUtil->RefreshMainMenus();
        // The window is registered in the main window's list under its translated WorkCaption,
        // which SaveSettings and FormClose use again to remove it.
        MainFormUtil->AddWindow(WorkCaption, this);
    }
    // The competition configuration is reloaded only while a competition is open (WKNr not 0); a
    // failed load is ignored.
    if (WKCfg().WKNr != 0)
        ignoringErrors([] { WKCfg().Load(); });
    // Until this point ShowWorkMode shows the window only when MainFormUtil is set, and zoom
    // changes are ignored.
    Creating = false;
}

void TChildFormAllg::Loaded()
{
    // True only on the first Loaded after initialize, which reset DesignWorkWidth to 0;
    // InitWorkPanel then makes it the panel's width.
    if (DesignWorkWidth == 0) {
        InitWorkPanel();
        WorkCaption = windowTitle();
    }
    // Every window is sizeable here; InitWindowBounds and SetSizeLimits consult this flag.
    Sizeable = true;
    // One block for the three steps: an exception in one of them skips the steps after it.
    ignoringErrors([this] {
        TranslateForm();
        InitWindowBounds();
        ShowWorkMode();
    });
}

// ---------------------------------------------------------------------------
// Hooks

QRect TChildFormAllg::Bounds() const { return QRect(pos(), size()); }

void TChildFormAllg::SetBounds(const QRect &r)
{
    move(r.x(), r.y());
    // A negative width or height keeps the current one, while the position is always applied. For
    // example, ReportRect (100, 50, -1, 400) moves the window to 100,50, keeps its width and makes
    // it 400 high.
    resize(r.width() < 0 ? width() : r.width(), r.height() < 0 ? height() : r.height());
}

void TChildFormAllg::SetMaximizeButton(bool on)
{
    // Returns early because changing window flags hides a shown top-level window in Qt; the show()
    // below brings it back only when the flag really changed.
    if (windowFlags().testFlag(Qt::WindowMaximizeButtonHint) == on)
        return;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowMaximizeButtonHint, on);
    if (wasVisible)
        show();
}

// The dynamic class name, so each window class has its own INI section and all windows of one
// class share it.
QString TChildFormAllg::SectionName() const { return QString::fromLatin1(metaObject()->className()); }
// isHidden reports the widget's own hidden flag, so the mode stays known even while the whole
// window is hidden during a switch.
bool TChildFormAllg::InWorkMode() const { return !WorkPanel->isHidden(); }
bool TChildFormAllg::InReportMode() const { return !ChildDBReport->isHidden(); }

QAction *TChildFormAllg::AddMenuTool(const char *name, const QString &text, const QString &hint, QAction *menuItem,
                                     QAction *before)
{
    // A text-only action on the edit tool bar, before `before` or by default before the help
    // button; it triggers the given menu item.
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    connect(a, &QAction::triggered, menuItem, &QAction::trigger);
    mntb_bearbeiten->insertAction(before ? before : tbHilfeKontext, a);
    return a;
}

TChildFormAllg::LogCommands TChildFormAllg::AddLogCommands(const char *layoutName)
{
    const auto item = [this](QMenu *menu, const char *name, const QString &text, void (TChildFormAllg::*handler)()) {
        auto *a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        // A SilentAbort from these report handlers ends the command quietly; any other exception
        // goes on.
        connect(a, &QAction::triggered, this, [this, handler] {
            try {
                (this->*handler)();
            } catch (const SilentAbort &) {
            }
        });
        return a;
    };
    // The menu items and tool buttons come back together, so the descendant can enable or hide
    // them. While in work mode, ShowWorkMode makes the settings' LogGrid, when there is one, the
    // current grid of m_reports.
    LogCommands c{};
    c.menu = mn_Bearbeiten->addMenu(QStringLiteral("Log-Fenster"));
    c.print = item(c.menu, "miLogReport", QStringLiteral("Drucken"), &TChildFormAllg::miDruckerReportClick);
    c.publish = item(c.menu, "miPublishLog", QStringLiteral("Publizieren"), &TChildFormAllg::miPublishReportClick);
    c.layout = item(c.menu, layoutName, QStringLiteral("Layout"), &TChildFormAllg::miReportLayoutClick);
    c.tbPrint = AddMenuTool("tbLogReport", QStringLiteral("Drucken"), QStringLiteral("Das Log-Fenster ausdrucken"),
                            c.print);
    c.tbPublish = AddMenuTool("tbPublishLog", QStringLiteral("Publizieren"),
                              QStringLiteral("Das Log-Fenster publizieren (html, txt)"), c.publish);
    c.tbLayout = AddMenuTool("tbLogLayout", QStringLiteral("Layout"), QStringLiteral("Layout des Log-Fensters anpassen"),
                             c.layout);
    return c;
}

void TChildFormAllg::HideRecordAndReportCommands()
{
    // For a window without records: the record commands, report entry, refresh and the report's
    // label and interface output disappear. Print, publish, layout, close and help remain, and
    // AddLogCommands reuses the handlers of the first three.
    for (QAction *a : {miReport, miRefresh, miSuchen, miFirst, miPrior, miNext, miLAst, miInsert, miDelete, miPost,
                       miCancel, miResetColumns, tbReset, tbReport, tbSuchen, tbInsert, tbDelete, tbPost, tbCancel,
                       miReportRefresh, tbReportRefresh, miLabelReport, tbLabelReport, miInterfaceReport,
                       tbInterfaceReport})
        a->setVisible(false);
    for (QMenu *m : {miBearbeiten, miView, miOptions})
        m->menuAction()->setVisible(false);
}

namespace {

// Whether another shown window of window's class has its corner at at.
bool otherOfKindAt(const QWidget *window, const QPoint &at)
{
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (w != window && w->isVisible() && w->pos() == at
            && qstrcmp(w->metaObject()->className(), window->metaObject()->className()) == 0)
            return true;
    return false;
}

} // namespace

void TChildFormAllg::InitWindowBounds()
{
    LoadWindowState();
    QPoint origin;
    // A stored corner is used as it is; if nothing was stored (-1), the main window supplies a
    // child origin, or 0,0 when there is none.
    if (WorkRect.y() < 0 || WorkRect.x() < 0)
        origin = MainFormUtil ? MainFormUtil->GetChildOrigin() : QPoint(0, 0);
    else
        origin = WorkRect.topLeft();
    // Another window of the kind that stands there already (a second one
    // opened, a window of the kind that takes times at several points): the
    // new one steps down and to the right past its title bar, so that
    // neither hides the other exactly.
    const int step = std::max(24, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
    for (int tries = 0; tries < 32 && otherOfKindAt(this, origin); ++tries)
        origin += QPoint(step, step);
    move(origin);

    // The window opens with the whole designed work panel between its bars,
    // and never smaller than its controls, its menu and tool bars and its
    // caption need (German texts and the desktop's font are wider than a
    // design). It fits on the screen.
    const int bars = mn_Bearbeiten->sizeHint().height()
                     + (StatusBar->isHidden() ? 0 : StatusBar->sizeHint().height())
                     + (mntb_bearbeiten->isHidden() ? 0 : ControlBar1->sizeHint().height());
    const QSize need = minimumSizeHint();
    // For example, a design width of 400, minimumSizeHint 380x200, menu bar 450, tool bar strip
    // 520 and caption 300 give 520; with a design height of 250 and 76 for the bars the height is
    // max(326, 200) = 326.
    const int width = std::max({DesignWorkWidth, need.width(), mn_Bearbeiten->sizeHint().width(),
                                ControlBar1->sizeHint().width(),
                                CaptionWidth(this)});
    QSize design(width, std::max(DesignWorkHeight + bars, need.height()));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        design = design.boundedTo(screen->availableGeometry().size());
    resize(design);
    // The design size after the screen bound; SetSizeLimits fixes a non-sizeable window to it.
    DesignWidth = this->width();
    DesignHeight = this->height();

    // The size the user gave the window last time.
    if (Sizeable && WorkRect.x() >= 0 && WorkRect.y() >= 0)
        resize(WorkRect.width() > 0 ? WorkRect.width() : DesignWidth,
               WorkRect.height() > 0 ? WorkRect.height() : DesignHeight);
    KeepOnScreen(this);
    WorkRect = Bounds();
    // A report window opens at least 400 high and, when nothing was stored, at the work window's
    // corner. A missing width stays -1, which ShowReportMode checks.
    if (ReportRect.height() < 400)
        ReportRect.setHeight(400);
    if (ReportRect.y() < 0)
        ReportRect.moveTop(y());
    if (ReportRect.x() < 0)
        ReportRect.moveLeft(x());
}

void TChildFormAllg::SetWorkWidth(int w)
{
    // The frame around the work panel is kept: with a window 600 wide and a panel 560 wide, w =
    // 500 makes the window 540 wide.
    resize(w + width() - WorkPanel->width(), height());
    repaint();
}

void TChildFormAllg::SetSizeLimits(bool workMode)
{
    // Report mode only has a small minimum. A sizeable work mode cannot become smaller than its
    // controls, and a fixed one keeps exactly the design size.
    if (!workMode) {
        setMinimumSize(60, 60);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else if (Sizeable) {
        // Smaller than its controls need, the work mode would cut them.
        setMinimumSize(minimumSizeHint().expandedTo(QSize(60, 60)));
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setMinimumSize(DesignWidth, DesignHeight);
        setMaximumSize(DesignWidth, DesignHeight);
    }
}

void TChildFormAllg::InitWorkPanel()
{
    DesignWorkWidth = WorkPanel->width();
    DesignWorkHeight = WorkPanel->height();
}

void TChildFormAllg::UpdateEnterHint()
{
    // The hint shows only while storing is possible, so it has to be updated after every change to
    // miPost's enabled state, as UpdateActions does.
    WorkPanel->setToolTip(miPost->isEnabled() ? MLTranslate(QStringLiteral("Speichern mit <Enter>")) : QString());
}

void TChildFormAllg::LoadWindowState()
{
    const IniFile ini(AppCfg().IniName);
    const QString section = SectionName();
    // -1 stands for "never stored"; InitWindowBounds and ShowReportMode test for negative values.
    WorkRect = ini.ReadRect(section, QStringLiteral("Work"), QRect(-1, -1, -1, -1));
    ReportRect = ini.ReadRect(section, QStringLiteral("Report"), QRect(-1, -1, -1, -1));
    m_reports->LabelLayoutFile = ini.ReadString(section, QStringLiteral("LayoutFile"), QString());
}

void TChildFormAllg::SaveWindowState()
{
    IniFile ini(AppCfg().IniName);
    const QString section = SectionName();
    ini.WriteRect(section, QStringLiteral("Work"), WorkRect);
    ini.WriteRect(section, QStringLiteral("Report"), ReportRect);
    ini.WriteString(section, QStringLiteral("LayoutFile"), m_reports->LabelLayoutFile);
    // A write that fails to reach the file throws IniWriteError; FormClose calls SaveSettings
    // inside ignoringErrors, so a close still goes on.
    if (!ini.UpdateFile())
        throw IniWriteError(ini.FileName());
}

void TChildFormAllg::TranslateForm()
{
    MLTranslateForm(this);
    // WorkCaption takes the translated title, which UpdateCaption restores when the window leaves
    // report mode.
    WorkCaption = windowTitle();
}

void TChildFormAllg::UpdateActions()
{
    for (QAction *a : {miReport, miSuchen, miFirst, miPrior, miNext, miLAst, miInsert, miDelete, miCancel, miPost,
                       miReportEnde})
        a->setEnabled(true);
    // The four output actions follow ReportWhole(); RefreshReport clears m_reportWhole before
    // BuildReport and sets it again only when BuildReport returns.
    for (QAction *a : {miDruckerReport, miLabelReport, miPublishReport, miInterfaceReport})
        a->setEnabled(ReportWhole());
    // The layout editor is there only once the program has it.
    miReportLayout->setEnabled(IsReportDialogRegistered(QStringLiteral("TReportEditorForm")));
    tbReportLayout->setEnabled(miReportLayout->isEnabled());
    const std::pair<QAction *, QAction *> pairs[] = {
        {tbReport, miReport},   {tbSuchen, miSuchen},       {tbInsert, miInsert},
        {tbDelete, miDelete},   {tbCancel, miCancel},       {tbPost, miPost},
        {tbDruckerReport, miDruckerReport}, {tbLabelReport, miLabelReport},
        {tbPublishReport, miPublishReport}, {tbInterfaceReport, miInterfaceReport},
        {tbReportEnde, miReportEnde}};
    // The tool buttons copy their menu items' state; tbReset, tbHilfeKontext, tbClose and
    // tbReportRefresh are not in the list and keep their own state.
    for (const auto &[tb, mi] : pairs)
        tb->setEnabled(mi->isEnabled());
    UpdateCaption();
    UpdateEnterHint();
}

void TChildFormAllg::UpdateCaption()
{
    // The report caption from the settings in report mode, otherwise the translated work caption.
    setWindowTitle(InReportMode() ? m_reports->Settings().ReportCaption : WorkCaption);
}

void TChildFormAllg::RefreshData()
{
    // The base refresh only reloads the competition configuration; failures are ignored.
    if (WKCfg().WKNr != 0)
        ignoringErrors([] { WKCfg().Load(); });
}

bool TChildFormAllg::CheckSaveChanges()
{
    // true means the caller may go on; with no change pending nothing is asked.
    if (!Modified)
        return true;
    // When the program ends on a signal no question is asked, and the result is always true.
    if (EndingOnSignal()) {
        // Nobody is there to answer: a valid edit is stored, an invalid one
        // is dropped (its refusal went to the log as a box), and the window
        // closes either way.
        if (succeeded([this] { miPostClick(); }) && !Modified) {
            qCInfo(lcEnding).noquote() << windowTitle() << ": die offene Änderung wurde beim Beenden gespeichert";
            return true;
        }
        succeeded([this] { miCancelClick(); });
        // Forced back to unmodified, even when the cancel failed, so that nothing holds up the
        // ending.
        SetModified(false);
        qCWarning(lcEnding).noquote() << windowTitle()
                                      << ": die offene Änderung ließ sich nicht speichern und wurde beim Beenden verworfen";
        return true;
    }
    if (AskYesNo(windowTitle(), QStringLiteral("Aenderungen speichern?")))
        return succeeded([this] { miPostClick(); });
    return succeeded([this] { miCancelClick(); });
}

// Empty defaults for the descendant's record and table hooks.
void TChildFormAllg::FocusFirstField() {}
void TChildFormAllg::CheckRecord() {}
void TChildFormAllg::BeforeDeleteRecord() {}
void TChildFormAllg::CancelRecord() {}
void TChildFormAllg::PostRecord() {}
void TChildFormAllg::InsertRecord() {}
void TChildFormAllg::DeleteRecord() {}
void TChildFormAllg::CloseTables() {}

void TChildFormAllg::SaveSettings()
{
    // Report bounds are taken only from a window that is neither maximised nor minimised, so a
    // maximised report does not overwrite the stored normal size.
    if (InReportMode() && windowState() == Qt::WindowNoState)
        ReportRect = Bounds();
    if (InWorkMode())
        WorkRect = Bounds();
    SaveWindowState();
    StatusTexts.clear();
    // During application shutdown the main window's list and menus are not touched.
    if (!QCoreApplication::closingDown() && MainFormUtil) {
        MainFormUtil->RemoveWindow(WorkCaption, this);
        MainFormUtil->RefreshMainMenus();
    }
    ignoringErrors([] { AppCfg().Save(); });
    // The competition configuration is saved only while a competition is open and the program is
    // not remote.
    if (WKCfg().WKNr != 0 && !AppCfg().IsRemote)
        ignoringErrors([] { WKCfg().Save(); });
}

void TChildFormAllg::ShowWorkMode()
{
    // Switching stays set for the whole switch; the Done guard clears it and calls FocusFirstField
    // on every exit, even when an exception is thrown.
    Switching = true;
    struct Done
    {
        TChildFormAllg *f;
        ~Done()
        {
            ignoringErrors([this] { f->FocusFirstField(); });
            f->Switching = false;
        }
    } done{this};

    if (InReportMode()) {
        // The report bounds are kept only from the normal state, and the window is hidden before
        // its bars change.
        if (windowState() == Qt::WindowNoState)
            ReportRect = Bounds();
        hide();
    }
    // Report mode may have left the window maximised; work mode always starts normal.
    setWindowState(Qt::WindowNoState);
    RestoreStatusPanels();
    ChildDBReport->hide();
    mntb_Report->hide();
    mntb_bearbeiten->show();
    mn_Report->hide();
    mn_Bearbeiten->show();
    WorkPanel->show();
    // The limits of the work mode come from what it shows.
    SetSizeLimits(true);
    // WorkRect was set by InitWindowBounds or by the last leave from work mode.
    SetBounds(WorkRect);
    // In work mode the log grid, if there is one, becomes the grid that the print, publish and
    // layout handlers use.
    if (TReportGrid *log = m_reports->Settings().LogGrid)
        m_reports->CurrentGrid = log;
    SetMaximizeButton(false);
    UpdateActions();
    // While creating without a main window, the window is not shown here.
    if (!Creating || MainFormUtil) {
        show();
        repaint();
    }
}

TReportSettings TChildFormAllg::ReportSettings() const { return {}; }
void TChildFormAllg::CreateReportDialogs() {}
// With this default the report opens without any selection; false from an override keeps the
// window in work mode.
bool TChildFormAllg::SelectReport() { return true; }
bool TChildFormAllg::AllowXMLInterface() { return false; }

void TChildFormAllg::ShowReportMode()
{
    Switching = true;
    struct Done
    {
        TChildFormAllg *f;
        ~Done() { f->Switching = false; }
    } done{this};
    // The work bounds are kept before the switch; ShowWorkMode brings them back.
    if (InWorkMode())
        WorkRect = Bounds();
    try {
        hide();
        SaveStatusPanels();
        ClearStatusPanels();
        WorkPanel->hide();
        mntb_bearbeiten->hide();
        mntb_Report->show();
        SetSizeLimits(false);
        SetBounds(ReportRect);
        mn_Bearbeiten->hide();
        mn_Report->show();
        m_reports->CurrentGrid = ChildDBReport;
        LoadReportLayout();
        // Loaded before the grid lines are set up; LoadReportLayout may call Abort(), and any
        // exception in this block shows kReportFailed and returns to work mode.
        SetupReportGrid();
        {
            const QSignalBlocker block(fld_ZoomFaktor);
            fld_ZoomFaktor->setValue(ChildDBReport->Zoom);
        }
        ChildDBReport->PrepareLayout();
        // Only when no report width was ever stored: for example, a window 400 wide and a default
        // column width of 600 make it 620 wide.
        if (ReportRect.width() < 0 && width() < ChildDBReport->DefaultColWidth()) {
            resize(ChildDBReport->DefaultColWidth() + 20, height());
            KeepOnScreen(this);
        }
        SetMaximizeButton(true);
        ChildDBReport->Title = m_reports->Settings().ReportCaption;
        ChildDBReport->LayoutName = SectionName();
        ChildDBReport->show();
        UpdateActions();
        show();
        RefreshReport();
    } catch (...) {
        ShowError(kReportFailed);
        ShowWorkMode();
    }
}

void TChildFormAllg::RefreshReport()
{
    if (!InReportMode())
        return;
    // The empty grid is shown and painted before BuildReport runs, and the hourglass stays up
    // while it does.
    ChildDBReport->ClearRows();
    AdjustReportLayout();
    {
        const QSignalBlocker block(fld_ZoomFaktor);
        fld_ZoomFaktor->setValue(ChildDBReport->Zoom);
    }
    ChildDBReport->PrepareLayout();
    ChildDBReport->ShowRows();
    ChildDBReport->setFocus();
    repaint();
    SetHourglass();
    // Until the list is made to its end, nothing of it goes out.
    m_reportWhole = false;
    try {
        BuildReport();
        m_reportWhole = true;
    } catch (const std::exception &e) {
        RestoreCursor();
        // The data away is said with the words that name what is away (the
        // server, the drive), once for the whole list.
        ShowError(IsDataAway(e) ? MLTranslate(kReportFailed) + QStringLiteral(": ") + WriteFailureReason(e)
                                : kReportFailed);
    } catch (...) {
        RestoreCursor();
        ShowError(kReportFailed);
    }
    RestoreCursor();
    // Whatever rows were built are shown even after a failure; the output actions stay off.
    ChildDBReport->ShowRows();
    UpdateActions();
}

void TChildFormAllg::LoadReportLayout()
{
    const QString file = ReportFileName(HelpContext, m_reports->Settings().ReportVariant);
    // The file name comes from HelpContext and the report variant; the stored layout is tried
    // first, then the standard layout.
    if (ChildDBReport->LoadLayout(file) || ChildDBReport->LoadStandardLayout(file))
        return;
    ShowError(QStringLiteral("Das Berichts-Layout ist beschaedigt oder nicht vorhanden.")
              + QStringLiteral("\\\\n") + QStringLiteral("Bitte reparieren Sie Ihre Installation mit dem Setup-Programm."));
    Abort();
}

void TChildFormAllg::AdjustReportLayout() {}
void TChildFormAllg::BuildReport() {}

TPrintOutcome TChildFormAllg::PrintLabels() { return m_reports->PrintLabels(); }

void TChildFormAllg::FillLabels() {}
void TChildFormAllg::FillLabel() {}
void TChildFormAllg::WriteInterfaceFile() {}
std::unique_ptr<TXMLListRecords> TChildFormAllg::XMLListRecords() { return nullptr; }
void TChildFormAllg::GetInterfaceHeader(QString &line) { line.clear(); }
void TChildFormAllg::GetInterfaceLine(QString &line) { line.clear(); }

void TChildFormAllg::SetupReportGrid()
{
    for (int line = 1; line <= 5; ++line)
        if (ChildDBReport->LineHasVisibleColumns(line))
            ChildDBReport->UseLine(line);
}

void TChildFormAllg::FocusForm()
{
    activateWindow();
    setFocus();
}

void TChildFormAllg::SetStatusText(const QString &text)
{
    // An empty text clears the panel without translating; any other text goes through MLTranslate.
    m_statusPanels[1]->setText(text.isEmpty() ? QString() : MLTranslate(text));
}

void TChildFormAllg::SetStateText(const QString &text)
{
    m_statusPanels[0]->setText(text.isEmpty() ? QString() : MLTranslate(text));
}

// panel is 0 (state) or 1 (status).
QString TChildFormAllg::StatusText(int panel) const { return m_statusPanels[panel]->text(); }

// ---------------------------------------------------------------------------
// Non-virtual operations

void TChildFormAllg::SetModified(bool value)
{
    // Returns at once when nothing changes, so UpdateActions and the state panel run only on a
    // real change.
    if (value == Modified)
        return;
    Modified = value;
    UpdateActions();
    SetStateText(value ? QStringLiteral("Geaendert") : QString());
}

void TChildFormAllg::RefreshReportView()
{
    // Works on the current grid, which is the report grid or, in work mode, the log grid.
    m_reports->CurrentGrid->PrepareLayout();
    m_reports->CurrentGrid->ShowRows();
    repaint();
}

void TChildFormAllg::ApplyEditedLayout()
{
    // Switching keeps the zoom box from refreshing the view while its value is set. On an
    // exception the zoom is set and Switching cleared before the rethrow.
    Switching = true;
    int r = 0;
    try {
        r = m_reports->CurrentGrid->ReapplyLayout();
    } catch (...) {
        const QSignalBlocker block(fld_ZoomFaktor);
        fld_ZoomFaktor->setValue(m_reports->CurrentGrid->Zoom);
        Switching = false;
        throw;
    }
    {
        const QSignalBlocker block(fld_ZoomFaktor);
        fld_ZoomFaktor->setValue(m_reports->CurrentGrid->Zoom);
    }
    Switching = false;
    // A negative result from ReapplyLayout on the report grid rebuilds the whole report; any other
    // result re-runs AdjustReportLayout for the report grid and redraws the current grid.
    if (r < 0 && m_reports->CurrentGrid == ChildDBReport) {
        RefreshReport();
        return;
    }
    if (m_reports->CurrentGrid == ChildDBReport)
        AdjustReportLayout();
    RefreshReportView();
}

void TChildFormAllg::SaveStatusPanels()
{
    StatusTexts.clear();
    for (QLabel *panel : m_statusPanels)
        StatusTexts.append(panel->text());
}

void TChildFormAllg::ClearStatusPanels()
{
    for (QLabel *panel : m_statusPanels)
        panel->clear();
}

void TChildFormAllg::RestoreStatusPanels()
{
    // Restores at most the two panels. It does nothing when StatusTexts is empty, as it is after
    // initialize or SaveSettings cleared it.
    for (int i = 0; i < StatusTexts.size() && i < 2; ++i)
        m_statusPanels[i]->setText(StatusTexts[i]);
}

// ---------------------------------------------------------------------------
// Handlers

void TChildFormAllg::miReportClick()
{
    // A pending edit is stored or dropped first; a false from that or from SelectReport keeps work
    // mode.
    if (CheckSaveChanges() && SelectReport())
        ShowReportMode();
}

void TChildFormAllg::miRefreshClick() { RefreshData(); }
void TChildFormAllg::miSuchenClick() {}

void TChildFormAllg::miInsertClick()
{
    if (CheckSaveChanges())
        InsertRecord();
}

void TChildFormAllg::miDeleteClick()
{
    if (!CheckSaveChanges())
        return;
    // The pending edit is settled before the question, so the delete acts on a stored record.
    if (AskYesNo(windowTitle(), DeletePrompt))
        DeleteRecord();
}

void TChildFormAllg::miPostClick()
{
    // Posting is set while PostRecord runs; the Done guard clears it even on an exception. The
    // status text is cleared only when PostRecord returns normally.
    Posting = true;
    struct Done
    {
        TChildFormAllg *f;
        ~Done() { f->Posting = false; }
    } done{this};
    PostRecord();
    SetStatusText(QString());
}

void TChildFormAllg::miCancelClick() { CancelRecord(); }
void TChildFormAllg::miCloseClick() { close(); }

void TChildFormAllg::miHIlfeKontextClick()
{
    // When the help file cannot be shown, the message names the help file.
    if (!HelpViewer::ShowContext(AppHelpName(), HelpContext))
        ShowError(MLTranslate(QStringLiteral("Hilfe-Datei wurde nicht gefunden")) + QStringLiteral(": ")
                  + AppHelpName());
}

void TChildFormAllg::miReportRefreshClick() { RefreshReport(); }

void TChildFormAllg::miReportEndeClick() { LeaveReportMode(); }

void TChildFormAllg::LeaveReportMode()
{
    ChildDBReport->Title = m_reports->Settings().ReportCaption;
    ChildDBReport->LayoutName = SectionName();
    // The layout is saved to its file before the switch, and the grid's layout is reset only after
    // work mode is shown.
    ChildDBReport->SaveLayout(ChildDBReport->LayoutFileName);
    ShowWorkMode();
    ChildDBReport->ResetLayout();
}

void TChildFormAllg::miDruckerReportClick() { m_reports->Print(); }
void TChildFormAllg::miLabelReportClick() { PrintLabels(); }
void TChildFormAllg::miPublishReportClick() { m_reports->Publish(); }
void TChildFormAllg::miInterfaceReportClick() { m_reports->WriteInterface(); }
void TChildFormAllg::miReportLayoutClick() { m_reports->EditLayout(); }

void TChildFormAllg::fld_ZoomFaktorChange()
{
    // Changes while the window is being created or switching modes come from code, not the user,
    // and are ignored.
    if (Creating || Switching)
        return;
    m_reports->CurrentGrid->Zoom = fld_ZoomFaktor->value();
    RefreshReportView();
}

void TChildFormAllg::WMLayoutEdited()
{
    SetHourglass();
    struct Back
    {
        // The cursor is restored on every exit, also when ApplyEditedLayout throws.
        ~Back() { RestoreCursor(); }
    } back;
    show();
    ApplyEditedLayout();
}

// ---------------------------------------------------------------------------
// Closing

bool TChildFormAllg::FormCloseQuery()
{
    // Closing is set while the question runs and then takes the answer, so an answer of no leaves
    // the window as not closing.
    Closing = true;
    bool answer;
    if (InWorkMode()) {
        answer = CheckSaveChanges();
    } else {
        // A close in report mode only goes back to work mode; the window stays open.
        LeaveReportMode();
        answer = false;
    }
    Closing = answer;
    return answer;
}

void TChildFormAllg::FormClose()
{
    // A window not opened only leaves the window list and closes its tables; its settings are not
    // saved.
    if (!Opened) {
        // Its fields never held the settings: nothing of it is saved. It
        // leaves the window list and lets go of what it took.
        ignoringErrors([this] {
            if (!QCoreApplication::closingDown() && MainFormUtil) {
                MainFormUtil->RemoveWindow(WorkCaption, this);
                MainFormUtil->RefreshMainMenus();
            }
        });
        ignoringErrors([this] { CloseTables(); });
        return;
    }
    ignoringErrors([this] {
        if (MainFormUtil)
            MainFormUtil->CheckNetwork();
    });
    // Each step runs in its own ignoringErrors, so a failing network check or settings save does
    // not keep the tables open.
    ignoringErrors([this] { SaveSettings(); });
    ignoringErrors([this] { CloseTables(); });
}

void TChildFormAllg::CloseNotOpened(bool dataAway)
{
    // closeEvent sees Opened false and calls FormClose without any question; when this happens
    // during initialize, Opened stays false after CreateSequence.
    m_notOpened = true;
    m_dataAway = dataAway;
    Opened = false;
    Closing = true;
    close();
}

bool TChildFormAllg::AskToEnd()
{
    // The close event runs through the window's own closeEvent, so its own
    // questions are asked as at a close; a window that refuses ignores it
    // before the base is reached.
    m_askingToEnd = true;
    m_endAgreed = false;
    QCloseEvent ask;
    QCoreApplication::sendEvent(this, &ask);
    m_askingToEnd = false;
    return m_endAgreed;
}

void TChildFormAllg::KeepOpen()
{
    // Withdraws an agreement from AskToEnd, so the next real close asks again.
    m_endAgreed = false;
    Closing = false;
}

void TChildFormAllg::closeEvent(QCloseEvent *event)
{
    if (m_askingToEnd) {
        // Only asked: the window stays as it is whatever the answer. A window
        // that shows a report does not hold the end up (its close returns
        // to work mode and it goes with the main window).
        event->ignore();
        // A window in report mode agrees without a question; an exception from the question counts
        // as no.
        bool agreed = true;
        if (InWorkMode()) {
            Closing = true;
            try {
                agreed = CheckSaveChanges();
            } catch (...) {
                agreed = false;
            }
        }
        // The windows' own questions look at Closing: at the close that
        // follows they are not asked again.
        Closing = agreed;
        m_endAgreed = agreed;
        return;
    }
    // A window not opened closes at once, with no question.
    if (!Opened) {
        // Nothing was shown to ask about.
        FormClose();
        event->accept();
        return;
    }
    bool mayClose = false;
    // An agreement from AskToEnd, made while the window was still in work mode, replaces the
    // question; otherwise FormCloseQuery asks it, and an exception counts as no.
    if (m_endAgreed && InWorkMode()) {
        Closing = true;
        mayClose = true;
    } else {
        try {
            mayClose = FormCloseQuery();
        } catch (...) {
            mayClose = false;
        }
    }
    // The agreement is used up by this one close, whether it goes ahead or not.
    m_endAgreed = false;
    if (!mayClose) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}
