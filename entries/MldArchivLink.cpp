/*
 * Connects an entry window's participant table to the archive. It adds an "Archiv" menu, a
 * club-from-archive command and an F4 key to the host window, opens the archive and competition
 * tables, and copies archive runners into the participant record. Copying takes two steps:
 * CopyFromArchiv fills the record and keeps the club and address still to be created in m_pending,
 * and a beforeWrite hook writes them inside the participant's own write. Open must run before any
 * copy, and Close stores whether the archive window was visible. Signals from the archive window
 * arrive queued and drive WMArchiveRunner.
 */
#include "entries/MldArchivLink.h"

#include "entries/ArchivDialogs.h"
#include "entries/OLArchivSuchenForm.h"

#include "core/AppCfg.h"
#include "core/DWDBAutoInc.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "platform/TableSchema.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QWidget>

namespace {
// Chains a hook after the one a table already has.
void after(Table::Hook &hook, std::function<void(Table &)> more)
{
    // The previous hook is captured by value, so the new hook runs it first and then more; an
    // empty previous hook is skipped.
    Table::Hook previous = hook;
    hook = [previous, more = std::move(more)](Table &t) {
        if (previous)
            previous(t);
        more(t);
    };
}
} // namespace

TMldArchivLink::TMldArchivLink(const Host &host, QMenuBar *menuBar, QObject *parent)
    : QObject(parent), m_host(host), m_assign(std::make_unique<Table>()), m_arKat(std::make_unique<Table>()),
      m_arClub(std::make_unique<Table>()), m_arAdress(std::make_unique<Table>()), m_club(std::make_unique<Table>()),
      m_adress(std::make_unique<Table>()), m_arTeiln(std::make_unique<Table>()), m_clubNumbers(std::make_unique<TDWDBAutoInc>()),
      m_adressNumbers(std::make_unique<TDWDBAutoInc>())
{
    miArchivMenu = new QMenu(QStringLiteral("Archiv"), menuBar);
    miArchivMenu->setObjectName(QStringLiteral("miArchivMenu"));
    // Before "Hilfe" and "Schließen", after the menus of the window.
    QAction *beforeAction = nullptr;
    // The last plain action named miHIlfeKontext wins. If there is none, the null position appends
    // the menu at the end.
    for (QAction *a : menuBar->actions())
        if (!a->menu() && a->objectName() == QLatin1String("miHIlfeKontext"))
            beforeAction = a;
    menuBar->insertMenu(beforeAction, miArchivMenu);

    // Every menu action is connected through EndOnAbort.
    const auto item = [this](const char *name, const QString &text, bool checkable, auto &&slot) {
        auto *a = miArchivMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, EndOnAbort(slot));
        return a;
    };
    // An option item flips one AppCfg flag, sets its check mark from the stored flag, and saves at
    // once. The line on m_clubNumbers runs for every option, so that flag always follows the
    // inverse of ArchiveCopyClubno.
    const auto option = [&](const char *name, const QString &text, bool TPXAppCfg::*member) {
        return item(name, text, true, [member, this, name] {
            AppCfg().*member = !(AppCfg().*member);
            if (QAction *a = miArchivMenu->findChild<QAction *>(QLatin1String(name)))
                a->setChecked(AppCfg().*member);
            m_clubNumbers->Enabled = !AppCfg().ArchiveCopyClubno;
            AppCfg().Save();
        });
    };
    // miArchiv is checkable but is not an option item: miArchivClick reads its check state instead
    // of flipping a flag.
    miArchiv = item("miMldMitArchiv", QStringLiteral("Archiv zeigen"), true, [this] { miArchivClick(); });
    miQuickMode = option("miMldQuickEnter", QStringLiteral("Quick Modus"), &TPXAppCfg::QuickEnterMode);
    miCopyCat = option("miUseArchivKat", QStringLiteral("Kategorie übernehmen"), &TPXAppCfg::ArchiveCopyCat);
    miCopyClubno = option("miUseArchivClubNr", QStringLiteral("Club-Nr. übernehmen"), &TPXAppCfg::ArchiveCopyClubno);
    miSetRented = option("miSetArchivGemietet", QStringLiteral("Gemieteten Chip setzen"), &TPXAppCfg::ArchiveSetRented);
    miArchivMenu->addSeparator();
    miAltKat = item("miMldAlternativKat", QStringLiteral("Alternative Kategorien"), false, [this] { miAltKatClick(); });

    // A club of the archive for the row, beside the window's other club commands.
    miMldClubArchiv = new QAction(QStringLiteral("Verein vom Archiv"), m_host.window);
    miMldClubArchiv->setObjectName(QStringLiteral("miMldClubArchiv"));
    connect(miMldClubArchiv, &QAction::triggered, this, EndOnAbort([this] { miMldClubArchivClick(); }));
    // Beside the other club commands when the window has them.
    const auto named = [](QWidget *w, const char *name) -> QAction * {
        for (QAction *a : w->actions())
            if (a->objectName() == QLatin1String(name))
                return a;
        return nullptr;
    };
    if (auto *edit = m_host.window->findChild<QMenu *>(QStringLiteral("miBearbeiten")))
        edit->insertAction(named(edit, "miEditAdress"), miMldClubArchiv);
    if (auto *bar = m_host.window->findChild<QToolBar *>(QStringLiteral("mntb_bearbeiten"))) {
        tbMldClubArchiv = new QAction(m_host.window->style()->standardIcon(QStyle::SP_FileDialogNewFolder),
                                      QStringLiteral("Neuen Verein aus dem Archiv einfügen"),
                                      m_host.window);
        tbMldClubArchiv->setObjectName(QStringLiteral("tbMldClubArchiv"));
        tbMldClubArchiv->setToolTip(tbMldClubArchiv->text());
        bar->insertAction(named(bar, "tbMldTeilnehmerzahlen"), tbMldClubArchiv);
        // The toolbar button triggers the menu action, so both reach the same slot.
        connect(tbMldClubArchiv, &QAction::triggered, miMldClubArchiv, &QAction::trigger);
    }

    // F4 goes to the archive window from anywhere in the entry window.
    miFocusArchive = new QAction(QStringLiteral("Zum Archiv"), m_host.window);
    miFocusArchive->setObjectName(QStringLiteral("miFocusArchive"));
    miFocusArchive->setShortcut(Qt::Key_F4);
    miFocusArchive->setShortcutContext(Qt::WindowShortcut);
    m_host.window->addAction(miFocusArchive);
    connect(miFocusArchive, &QAction::triggered, this, [this] { FocusArchive(); });

    // The category map is a memory table built from ArchiveCatMapDef; it is opened and filled in
    // Open.
    m_assign->setMemoryTable(ArchiveCatMapDef());
    installHooks();
}

TMldArchivLink::~TMldArchivLink()
{
    // m_copy was built from the tables below, so it is dropped before they are closed.
    m_copy.reset();
    for (Table *t : {m_assign.get(), m_arKat.get(), m_arClub.get(), m_arAdress.get(), m_club.get(), m_adress.get(),
                     m_arTeiln.get()}) {
        // Close errors are swallowed so that every table gets its turn and the destructor does not
        // throw.
        try {
            t->close();
        } catch (...) {
        }
    }
}

void TMldArchivLink::installHooks()
{
    // Each new hook is chained after whatever the participant table already has.
    Table::Hooks &h = m_host.teiln->hooks;
    after(h.afterInsert, [this](Table &) {
        // Any change of record state discards a copy that has not yet been written.
        m_pending.reset();
        if (m_window)
            setState(false, ArchivStateInsert());
    });
    after(h.afterEdit, [this](Table &) {
        m_pending.reset();
        if (m_window)
            setState(true, ArchivStateOverwrite());
    });
    after(h.afterCancel, [this](Table &) {
        m_pending.reset();
        // Cancel clears the state text even without a window, because setState itself checks
        // m_window.
        setState(false, QString());
    });
    after(h.afterPost, [this](Table &) {
        // Only a post that carried a copy tells the host that its clubs changed.
        const bool copied = m_pending.has_value();
        m_pending.reset();
        if (copied && m_host.clubsChanged)
            m_host.clubsChanged();
    });
    // Inside the participant's write: club and address exist exactly when it does.
    after(h.beforeWrite, [this](Table &t) {
        if (m_pending && m_copy)
            m_copy->WritePending(t, *m_pending);
    });
}

void TMldArchivLink::Open()
{
    // m_open stays false until every table is open and the copy helper exists.
    m_open = false;
    const QList<std::pair<Table *, const char *>> archive = {{m_arKat.get(), "ArKat"},
                                                             {m_arClub.get(), "ArClub"},
                                                             {m_arAdress.get(), "ArAdress"},
                                                             {m_arTeiln.get(), "ArTeiln"}};
    const QList<std::pair<Table *, const char *>> competition = {{m_club.get(), "Club"}, {m_adress.get(), "Adress"}};
    for (const auto &[t, name] : archive) {
        t->setTableName(QLatin1String(name));
        WKDaten().SetArchiveDatabase(*t);
    }
    for (const auto &[t, name] : competition) {
        t->setTableName(QLatin1String(name));
        WKDaten().SetWKDatabase(*t);
    }
    m_clubNumbers->SetDataSet(m_club.get());
    m_adressNumbers->SetDataSet(m_adress.get());
    m_clubNumbers->Enabled = !AppCfg().ArchiveCopyClubno;
    // current follows the table being opened, so the error box names the one that failed.
    Table *current = m_arKat.get();
    try {
        for (const auto &[t, name] : archive + competition) {
            current = t;
            t->open();
        }
        current = m_assign.get();
        // On a second Open the memory table may already be open, so it is opened only when
        // inactive.
        if (!m_assign->active())
            m_assign->open();
        PrepareArchiveCatMap(*m_assign, *m_arKat, *m_host.kat, WKCfg().FileName);
        m_copy = std::make_unique<TArchivCopy>(WKDaten(), *m_club, *m_adress, *m_arClub, *m_arAdress);
        m_open = true;
    } catch (const EngineError &e) {
        ShowDBISAMError(e, current->tableName());
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), current->tableName());
    }
    // All seven actions are enabled only when everything opened; the check marks are set from
    // AppCfg in either case.
    for (QAction *a : {miArchiv, miQuickMode, miCopyCat, miCopyClubno, miSetRented, miAltKat, miMldClubArchiv})
        a->setEnabled(m_open);
    miArchiv->setChecked(AppCfg().Archive);
    miQuickMode->setChecked(AppCfg().QuickEnterMode);
    miCopyCat->setChecked(AppCfg().ArchiveCopyCat);
    miCopyClubno->setChecked(AppCfg().ArchiveCopyClubno);
    miSetRented->setChecked(AppCfg().ArchiveSetRented);
    if (m_open && AppCfg().Archive)
        ShowArchiveWindow();
}

void TMldArchivLink::Close()
{
    // Unless PresetClosing is set, the window's visibility is stored as AppCfg().Archive, so the
    // next Open shows the window again.
    if (!PresetClosing) {
        AppCfg().Archive = m_window && m_window->isVisible();
        try {
            AppCfg().Save();
        } catch (...) {
        }
    }
    if (m_window) {
        try {
            m_window->close();
        } catch (...) {
        }
    }
    // m_window is cleared after close, so the hooks and later calls see no window.
    m_window = nullptr;
    m_copy.reset();
    // m_assign is not in this list; it stays open until the destructor.
    for (Table *t : {m_arKat.get(), m_arClub.get(), m_arAdress.get(), m_club.get(), m_adress.get(), m_arTeiln.get()}) {
        try {
            t->close();
        } catch (...) {
        }
    }
}

TOLArchivSuchenForm *TMldArchivLink::ArchiveWindow() const { return m_window; }

void TMldArchivLink::setState(bool overwrite, const QString &text)
{
    m_overwrite = overwrite;
    if (m_window)
        m_window->SetArchivStateText(text);
}

void TMldArchivLink::ShowArchiveWindow()
{
    if (m_host.setStatusText)
        m_host.setStatusText(QStringLiteral("<F4>: zum Archiv"));
    if (m_window) {
        // A minimized window is restored before it is shown and focused.
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
        m_window->show();
        m_window->FocusForm();
    } else {
        m_window = TOLArchivSuchenForm::Open(m_host.window, m_host.mainFormUtil);
        // When Open gives no window, nothing more happens and the state text is not reset.
        if (!m_window)
            return;
        // As they were posted: each handled once the archive window's own event has ended.
        connect(m_window, &TOLArchivSuchenForm::runnerTaken, this, EndOnAbort([this] { WMArchiveRunner(); }),
                Qt::QueuedConnection);
        connect(m_window, &TOLArchivSuchenForm::archiveClosed, this, [this] { WMArchiveClosed(); },
                Qt::QueuedConnection);
        connect(m_window, &TOLArchivSuchenForm::layoutReset, this, [this] { WMArchiveLayoutReset(); },
                Qt::QueuedConnection);
        m_window->show();
    }
    // A newly shown archive starts in insert mode, with no overwrite flag and no state text.
    setState(false, QString());
}

bool TMldArchivLink::FocusArchive()
{
    if (!m_window || !m_window->isVisible())
        return false;
    m_window->FocusForm();
    return true;
}

void TMldArchivLink::miArchivClick()
{
    // The action has already toggled its check state, so that state is the new setting.
    AppCfg().Archive = miArchiv->isChecked();
    AppCfg().Save();
    if (AppCfg().Archive)
        ShowArchiveWindow();
    else if (m_window)
        m_window->close();
}

void TMldArchivLink::miAltKatClick()
{
    if (!m_open)
        return;
    TPXMldAltKatForm dialog(m_host.window, *m_assign);
    dialog.exec();
}

void TMldArchivLink::miMldClubArchivClick()
{
    if (!m_open)
        return;
    const int nr = InsertClubFromArchiv(*m_club, *m_adress, *m_arClub, *m_arAdress, m_host.window);
    // A result of 0 or less means no club was inserted.
    if (nr <= 0)
        return;
    Table &teiln = *m_host.teiln;
    // In browse mode the current participant is put into edit. An empty table has no participant,
    // so the number is dropped; an inserting or edited row just gets the field.
    if (teiln.state() == TableState::Browse) {
        if (teiln.isEmpty())
            return;
        teiln.edit();
    }
    teiln.setValue(QStringLiteral("ClubNr"), nr);
    if (m_host.clubsChanged)
        m_host.clubsChanged();
}

void TMldArchivLink::WMArchiveClosed()
{
    if (m_host.setStatusText)
        m_host.setStatusText(QString());
    // Reached through a queued signal, so the window pointer is dropped here and not during the
    // archive window's own event.
    m_window = nullptr;
    m_overwrite = false;
    miArchiv->setChecked(false);
}

void TMldArchivLink::WMArchiveLayoutReset()
{
    // Nothing to redo: the archive window has laid itself out again.
}

void TMldArchivLink::WMArchiveRunner()
{
    if (!m_window || !m_open)
        return;
    Table &teiln = *m_host.teiln;
    // With DirectStage above 0 no question is asked: a new row is started unless one is already
    // being inserted or edited.
    if (DirectStage > 0) {
        if (teiln.state() == TableState::Browse) {
            m_host.startNewRow();
            // startNewRow may leave the table outside insert mode; then nothing is copied.
            if (teiln.state() != TableState::Insert)
                return;
        }
        // m_window is checked again because host code ran in between.
        if (m_window)
            CopyFromArchiv(m_window->Runner());
        if (m_host.focusFirstField)
            m_host.focusFirstField();
        return;
    }
    // AskArchivTake chooses the step from the table state, the overwrite flag and whether any
    // participant exists.
    const ArchivTakeDecision d = AskArchivTake(teiln.state(), m_overwrite, !teiln.isEmpty());
    // The decision sets either the flag together with the state text, or the flag alone.
    if (d.changeStateText)
        setState(d.overwrite, d.stateText);
    else
        m_overwrite = d.overwrite;
    switch (d.step) {
    case ArchivTakeStep::Stop:
        return;
    case ArchivTakeStep::NewRow:
        m_host.startNewRow();
        if (teiln.state() != TableState::Insert)
            return;
        break;
    case ArchivTakeStep::EditRow:
        teiln.edit();
        setState(true, ArchivStateOverwrite());
        break;
    case ArchivTakeStep::Copy:
        break;
    }
    if (!m_window)
        return;
    CopyFromArchiv(m_window->Runner());
    // In quick mode a newly inserted row is posted at once and focus returns to the archive; an
    // edited row is not posted.
    if (AppCfg().QuickEnterMode && teiln.state() == TableState::Insert) {
        try {
            m_host.post();
        } catch (const SilentAbort &) {
            // The check has said what is wrong; the row stays open.
            if (m_host.focusFirstField)
                m_host.focusFirstField();
            return;
        }
        if (m_window)
            m_window->FocusForm();
        return;
    }
    if (m_host.focusFirstField)
        m_host.focusFirstField();
}

void TMldArchivLink::CopyFromArchiv(Table &runner)
{
    if (!m_copy)
        return;
    Table &teiln = *m_host.teiln;
    // The club and address tables are refreshed so that the copy sees records other users added.
    for (Table *t : {m_club.get(), m_adress.get(), m_arClub.get(), m_arAdress.get()})
        t->refresh();
    ArchivCopyOptions options{AppCfg().ArchiveCopyCat, AppCfg().ArchiveSetRented};
    // With DirectStage the category map is bypassed, the card goes to that stage, and an existing
    // category is kept when none is found.
    if (DirectStage > 0) {
        options.useCatMap = false;
        options.cardStage = DirectStage;
        options.keepKatWhenNone = true;
    }
    const QVariant jgg = runner.value(QStringLiteral("Jgg")), male = runner.value(QStringLiteral("Maennlich"));
    // byAge gives -1 when the host has no katByAge function.
    const auto byAge = [this, jgg, male] { return m_host.katByAge ? m_host.katByAge(jgg, male) : -1; };
    m_pending = m_copy->CopyFromArchiv(teiln, runner, *m_assign, options, byAge);
    // An empty result is dropped, so afterPost reports no club change and beforeWrite writes
    // nothing.
    if (m_pending->empty())
        m_pending.reset();
}

bool TMldArchivLink::CopyRunnerWithCard(int card)
{
    // Card numbers of 0 or less are never searched for.
    if (!m_open || !m_copy || card <= 0)
        return false;
    m_arTeiln->refresh();
    // The archive runner is found by SIKartenNr after a refresh, so it can include runners added
    // meanwhile.
    if (!m_arTeiln->locate(QStringLiteral("SIKartenNr"), card))
        return false;
    CopyFromArchiv(*m_arTeiln);
    return true;
}

int TMldArchivLink::PendingClubNr() const
{
    if (!m_pending || !m_pending->copyClub)
        return -1;
    // Example: with an assigned number 0 and a provisional number 17, the result is 17; with no
    // copied club, it is -1.
    return m_pending->assignedClubNr > 0 ? m_pending->assignedClubNr : m_pending->provisionalClubNr;
}
