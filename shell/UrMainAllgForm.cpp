/*
 * Implements the base main window and the program-wide access to it for work windows. A static
 * guarded pointer holds the current main window; TMainFormUtil forwards window-list, menu and
 * geometry requests to it and answers 0 or an empty point when it is gone, and MainFormUtil hands
 * out that forwarder only while the pointer is set. The constructor builds the tool bar and
 * installs an exception handler; initialize then sets up the window list and calls the overridable
 * InitMainForm and UpdateMenuState. Opening dialogs and work windows runs the network check first,
 * and closing asks the work windows in turn, closes the rest and stores the window state in the
 * program configuration.
 */
#include "shell/UrMainAllgForm.h"

#include "core/AppCfg.h"
#include "controls/MLFormTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/StartOpening.h"
#include "controls/WindowUtil.h"
#include "platform/FolderSync.h"
#include "platform/IniFile.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/HelpViewer.h"
#include "platform/widgets/TypeAhead.h"
#include "shell/ChildFormAllg.h"
#include "shell/FormRegistry.h"
#include "shell/ProgramEnd.h"
#include "shell/HistoryList.h"
#include "shell/MLSelectForm.h"
#include "shell/NetzwerkFehlerForm.h"
#include "shell/Startup.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSaveFile>
#include <QToolBar>

#include <memory>

namespace {

// One guarded pointer for the whole program: QPointer turns null when the main window is deleted,
// so every forwarder below tests it before use.
QPointer<TUrMainAllgForm> &mainFormForUtil()
{
    static QPointer<TUrMainAllgForm> form;
    return form;
}

class TMainFormUtil : public IMainFormUtil
{
public:
    void AddWindow(const QString &caption, QWidget *window) override
    {
        if (auto *f = mainFormForUtil().data())
            f->HistoryList()->AddItem(caption, window);
        // Each list change refreshes the menus, which first runs the network check and then
        // UpdateMenuState, so "close all" becomes enabled as soon as the first window is listed.
        RefreshMainMenus();
    }
    void RemoveWindow(const QString &caption, QWidget *window) override
    {
        if (auto *f = mainFormForUtil().data())
            f->HistoryList()->RemoveItem(caption, window);
        RefreshMainMenus();
    }
    void RenameWindow(const QString &caption, QWidget *window) override
    {
        if (auto *f = mainFormForUtil().data())
            f->HistoryList()->RenameItem(caption, window);
        RefreshMainMenus();
    }
    void RefreshMainMenus() override
    {
        CheckNetwork();
        if (auto *f = mainFormForUtil().data())
            f->UpdateMenuState();
    }
    void CheckNetwork() override
    {
        if (auto *f = mainFormForUtil().data())
            f->CheckNetworkConnection();
    }
    int GetChildAreaWidth() override
    {
        auto *f = mainFormForUtil().data();
        // Leaves a 5-pixel margin: a main window 1000 wide gives 995.
        return f ? f->width() - 5 : 0;
    }
    int GetChildAreaHeight() override
    {
        auto *f = mainFormForUtil().data();
        if (!f)
            return 0;
        // The tool bar's height comes off too: 800 high with a 30-pixel tool bar gives 765.
        return f->height() - (f->ControlBar1 ? f->ControlBar1->height() : 0) - 5;
    }
    QPoint GetChildOrigin() override
    {
        auto *f = mainFormForUtil().data();
        if (!f)
            return {};
        // Below the menu bar and the tool bar: the first free spot of the window area.
        QWidget *area = f->centralWidget() ? f->centralWidget() : f;
        return area->mapToGlobal(QPoint(0, 0));
    }
};

TMainFormUtil &theUtil()
{
    static TMainFormUtil util;
    return util;
}

} // namespace

IMainFormUtil *MainFormUtil()
{
    // The single static forwarder is handed out only while a main window is set, so callers can
    // test for nullptr.
    return mainFormForUtil() ? &theUtil() : nullptr;
}

void SetMainFormForUtil(TUrMainAllgForm *form) { mainFormForUtil() = form; }

static void initShellResources() { Q_INIT_RESOURCE(ShellResources); }

bool EnsureHelpFile(const QString &fileName)
{
    initShellResources();
    // An existing file is kept as it is and counts as success.
    if (QFileInfo(fileName).isFile())
        return true;
    if (QFileInfo::exists(fileName))
        return false; // a folder or the like of that name: leave it alone
    QFile shipped(QStringLiteral(":/shell/Pendrix.hlp"));
    if (!shipped.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit; if opening or
    // writing fails, the target stays untouched.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(shipped.readAll());
    return static_cast<bool>(CommitIntoPlace(out));
}

TUrMainAllgForm::TUrMainAllgForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    WindowColor = palette().color(QPalette::Base);
    menuBar()->setObjectName(QStringLiteral("mn_HauptMenue"));
    // Keeps the menu bar inside the window instead of a platform's global menu bar.
    menuBar()->setNativeMenuBar(false);
    ControlBar1 = new QToolBar(this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    ControlBar1->setMovable(false);
    ControlBar1->setFloatable(false);
    ControlBar1->setIconSize(QSize(22, 22));
    addToolBar(Qt::TopToolBarArea, ControlBar1);

    // The application-wide handler shows nothing: the program's own checks
    // have spoken already. A network outage is the one thing worth a look.
    PendrixApplication::setExceptionHandler([](const std::exception *) {
        // Does something only in remote mode and only while a main window is set; every other
        // exception passes silently.
        if (AppCfg().IsRemote)
            if (auto *f = mainFormForUtil().data())
                f->CheckNetworkConnection();
    });
}

TUrMainAllgForm::~TUrMainAllgForm()
{
    // The handler from the constructor goes first; the static pointer is cleared only if it still
    // points to this window, so a newer main window set meanwhile keeps its place.
    PendrixApplication::setExceptionHandler({});
    HelpViewer::Quit();
    if (mainFormForUtil() == this)
        mainFormForUtil() = nullptr;
}

void TUrMainAllgForm::initialize()
{
    setWindowTitle(QApplication::applicationName());
    // Writes the help file from the resources before InitMainForm looks for it; the result is
    // ignored here because InitMainForm reports the missing file itself.
    EnsureHelpFile(AppHelpName());
    // The window list must exist before InitMainForm and UpdateMenuState, since HasChildWindows
    // reads it.
    m_history = new THistoryList(this);
    m_history->SetMenu(miFensterMenue);
    m_history->OnSelect = [this](QMenu *menu, const QString &caption, QWidget *window) {
        SelectFensterClick(menu, caption, window);
    };
    InitMainForm();
    UpdateMenuState();
    // A failed write of the INI file is ignored: start-up goes on.
    try {
        AppCfg().Save();
    } catch (const IniWriteError &) {
    }
}

bool TUrMainAllgForm::HasChildWindows() const { return m_history && m_history->Count() > 0; }

void TUrMainAllgForm::TranslateMainForm()
{
    // Made on the first call and reused on later ones.
    if (!MLTranslator)
        MLTranslator = new TMLTranslator(this);
    MLTranslator->SaveOriginals();
    MLTranslator->SetLanguage(AppCfg().Language);
}

void TUrMainAllgForm::setGeometryFromSettings()
{
    // The last size and place while they fit on a screen; the first time
    // (nothing stored yet) three quarters of the screen, centred.
    const QRect stored = AppCfg().Window;
    QScreen *screen = QGuiApplication::screenAt(stored.center());
    // The stored place is used only when its centre lies on some screen and it is at least the
    // minimum size.
    const bool usable = screen && stored.width() >= minimumWidth() && stored.height() >= minimumHeight();
    if (usable) {
        move(stored.topLeft());
        resize(stored.size());
        return;
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Example: an available area of 1920×1080 gives 1440×810, placed with its centre on the area's
    // centre.
    const QSize size(qMax(minimumWidth(), area.width() * 3 / 4), qMax(minimumHeight(), area.height() * 3 / 4));
    resize(size);
    move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void TUrMainAllgForm::InitMainForm()
{
    TranslateMainForm();
    setWindowTitle(MLTranslate(ProgramTitle));
    setGeometryFromSettings();
    // 1 and 2 are the codes StoreOnClose writes; any other value gives a normal window.
    switch (AppCfg().WinSt) {
    case 1: setWindowState(Qt::WindowMinimized); break;
    case 2: setWindowState(Qt::WindowMaximized); break;
    default: setWindowState(Qt::WindowNoState); break;
    }
    show();
    repaint();
    const QString help = AppHelpName();
    if (!help.isEmpty() && !QFileInfo(help).isFile())
        ShowError(MLTranslate(QStringLiteral("Hilfe-Datei wurde nicht gefunden")) + QStringLiteral(": ") + help);
}

void TUrMainAllgForm::UpdateMenuState()
{
    // Configuration is locked while any work window is open, "close all" only works then; the
    // status tip names the reason when it is locked.
    if (miCfg)
        miCfg->setEnabled(!HasChildWindows());
    if (miCloseAllChilds) {
        miCloseAllChilds->setEnabled(HasChildWindows());
        miCloseAllChilds->setStatusTip(HasChildWindows() ? QString() : QStringLiteral("Gesperrt: kein Fenster offen"));
    }
}

void TUrMainAllgForm::CheckNetworkConnection()
{
    // In network-folder mode the data root is the network folder; with a
    // database server the data are the server's, whose state the status
    // bar shows.
    if (AppCfg().IsRemote && !AppCfg().IsClientServer) {
        // Busy cursor while the folder is checked; it is restored before the error dialog so that
        // dialog does not show an hourglass, and again below for the case without a problem.
        SetHourglass();
        const QString root = AppCfg().Dir;
        if (!QFileInfo(root).isDir()) {
            RestoreCursor();
            ShowNetworkErrorDialog(this);
        }
    }
    RestoreCursor();
}

bool TUrMainAllgForm::ShowModalDialog(const QString &className, int mode)
{
    CheckNetworkConnection();
    return ShowModalDialogUnchecked(className, mode);
}

bool TUrMainAllgForm::ShowModalDialogUnchecked(const QString &className, int mode)
{
    // unique_ptr frees the dialog whatever exec returns; a null dialog means no factory is
    // registered for the class name.
    std::unique_ptr<QDialog> dialog(CreateRegisteredDialog(className, this, mode));
    if (!dialog)
        return false;
    CenterOnMainForm(dialog.get());
    return dialog->exec() == QDialog::Accepted;
}

bool TUrMainAllgForm::OpenChildForm(const QString &className, bool single)
{
    // What is typed while the window opens (a start number, the space bar)
    // is the window's: it takes it once it has the keyboard.
    TTypeAheadScope typed(this);
    CheckNetworkConnection();
    if (single) {
        // An open window of the class comes to the front and gets the typed keys; false because
        // nothing new was made.
        if (QWidget *open = FindFormOfClass(className.toLatin1().constData())) {
            ActivateFormOfClass(className.toLatin1().constData());
            typed.HandTo(open);
            return false;
        }
    }
    // MainFormUtil() is nullptr here when no main window has been set.
    TChildFormAllg *form = OpenWorkWindow(className, this, MainFormUtil(), &typed);
    typed.HandTo(form);
    return form != nullptr;
}

TChildFormAllg *OpenWorkWindow(const QString &className, QWidget *owner, IMainFormUtil *mainFormUtil,
                               TTypeAheadScope *typed)
{
    // Repeats until a window opens, creation fails (nullptr), there are no competition data, or
    // the user stops waiting.
    for (;;) {
        const QPointer<TChildFormAllg> form = CreateChildForm(className, owner, mainFormUtil);
        if (!form || !form->NotOpenedForAwayData())
            return form;
        if (typed)
            typed->Awaits(*form);
        // The title is read before the window is deleted, because the wait box shows it.
        const QString title = form->windowTitle();
        // Gone before the wait: what it took (a file of waiting times) is
        // free for the window that opens once the data answer.
        delete form.data();
        if (!HasWKDaten() || !WaitForDataToOpen(WKDaten(), title))
            return nullptr;
    }
}

void TUrMainAllgForm::SelectFensterClick(QMenu *, const QString &, QWidget *window)
{
    // The window may have closed since its list entry was made: only a live top-level window is
    // brought up.
    if (!window || !QApplication::topLevelWidgets().contains(window))
        return;
    window->show();
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    if (auto *child = qobject_cast<TChildFormAllg *>(window))
        child->FocusForm();
    else
        window->setFocus();
}

QList<QPointer<QWidget>> TUrMainAllgForm::OtherWindows() const
{
    // Newest first: the window list holds the work windows in that order;
    // other windows of the program follow.
    QList<QPointer<QWidget>> windows;
    // First the window list in its order, then any visible top-level window not yet listed, taken
    // from the end of topLevelWidgets backwards.
    for (int i = 0; m_history && i < m_history->Count(); ++i)
        windows.append(m_history->Window(i));
    const QWidgetList all = QApplication::topLevelWidgets();
    for (int i = int(all.size()) - 1; i >= 0; --i) {
        QWidget *w = all[i];
        if (w == this || !w->isVisible() || !w->isWindow())
            continue;
        bool listed = false;
        for (const auto &p : windows)
            listed = listed || p == w;
        if (!listed)
            windows.append(w);
    }
    // Entries whose windows were deleted, and this window itself, are dropped.
    windows.removeAll(QPointer<QWidget>());
    windows.removeAll(QPointer<QWidget>(const_cast<TUrMainAllgForm *>(this)));
    return windows;
}

void TUrMainAllgForm::miCloseAllChildsClick()
{
    // The list is taken before any close; the guarded pointers skip windows that closing an
    // earlier one already deleted.
    for (const auto &w : OtherWindows())
        if (w)
            w->close();
}

namespace {
bool g_endAsking = false;
} // namespace

bool ProgramEndAsking() { return g_endAsking; }

bool TUrMainAllgForm::AskWindowsToEnd()
{
    // Sets the flag for the whole question round and clears it on every way out, so
    // ProgramEndAsking is true only during this loop.
    struct Asking
    {
        Asking() { g_endAsking = true; }
        ~Asking() { g_endAsking = false; }
    } asking;
    QList<QPointer<TChildFormAllg>> agreed;
    for (const auto &w : OtherWindows()) {
        const QPointer<TChildFormAllg> child = qobject_cast<TChildFormAllg *>(w.data());
        if (!child || !child->isVisible())
            continue;
        // The child is tested again because the window may be deleted while it asks.
        const bool agrees = child->AskToEnd();
        if (child && !agrees) {
            // On a refusal every window that agreed, and the refusing one, is told to stay open.
            for (const auto &a : agreed)
                if (a)
                    a->KeepOpen();
            child->KeepOpen();
            return false;
        }
        agreed.append(child);
    }
    return true;
}

void TUrMainAllgForm::miCfgLanguageClick()
{
    if (!MLTranslator)
        return;
    int dbLanguageId = AppCfg().DBLanguageId;
    const int language = SelectLanguage(*MLTranslator, dbLanguageId);
    // 0 means the choice was cancelled: nothing changes.
    if (language == 0)
        return;
    MLTranslator->SetLanguage(language);
    AppCfg().Language = MLTranslator->Language;
    AppCfg().DBLanguageId = dbLanguageId;
    // Language, database language and help file follow the choice; they reach the INI file with
    // the next Save, at the latest in StoreOnClose.
    AppCfg().SelectHelpFile();
}

void TUrMainAllgForm::miHilfeInhaltClick()
{
    if (!HelpViewer::ShowContents(AppHelpName()))
        ShowError(MLTranslate(QStringLiteral("Hilfe-Datei wurde nicht gefunden")) + QStringLiteral(": ")
                  + AppHelpName());
}

void TUrMainAllgForm::miExitClick() { close(); }

void TUrMainAllgForm::closeEvent(QCloseEvent *event)
{
    // Every window is asked before any closes: one that says "Nein" keeps
    // the program as it was, the main window and every work window open.
    // (Ending on a signal nobody is there to answer.)
    if (!EndingOnSignal() && !AskWindowsToEnd()) {
        event->ignore();
        return;
    }
    // Every window has agreed by now, so all other windows are closed, newest first.
    miCloseAllChildsClick();
    // A work window that could not store its record (the save failed, the
    // user kept it open) keeps the program open too: closing now would
    // destroy it and the change with it.
    const QWidgetList all = QApplication::topLevelWidgets();
    // After the close round, a visible work window with unsaved changes still stops the close,
    // unless the program ends on a signal.
    for (QWidget *w : all) {
        auto *child = qobject_cast<TChildFormAllg *>(w);
        if (child && child->isVisible() && child->HasPendingChanges() && !EndingOnSignal()) {
            event->ignore();
            return;
        }
    }
    StoreOnClose();
    event->accept();
}

void TUrMainAllgForm::StoreOnClose()
{
    const Qt::WindowStates st = windowState();
    // The same codes InitMainForm reads: minimized is tested before maximized, so a window with
    // both flags is stored as 1.
    AppCfg().WinSt = (st & Qt::WindowMinimized) ? 1 : (st & Qt::WindowMaximized) ? 2 : 0;
    AppCfg().Window = QRect(pos(), size());
    try {
        AppCfg().Save();
    } catch (const IniWriteError &) {
    }
}
