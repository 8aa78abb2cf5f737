/*
 * The program's main window. It has a painted background, a menu bar whose items open dialogs or
 * child windows through the form registry by class name, and a tool bar whose buttons trigger
 * those menu items. Its status bar shows the date, the database server's state with a retry
 * button, and a label for settings that failed to copy. Three timers refresh the date, follow
 * settings stored by other workstations, and release idle server sessions. InitMainForm opens the
 * last competition through the opener set by SetWKOpener. After each dialog, UpdateCaption and
 * UpdateMenuState bring the title and the enabled items up to date. The destructor frees the
 * global data and settings objects.
 */
#include "shell/PXMainForm.h"

#include "core/AppCfg.h"
#include "controls/MLFormTranslator.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/LoginRefusal.h"
#include "core/WKCfg.h"
#include "controls/WindowUtil.h"
#include "platform/Database.h"
#include "platform/OutsideSignals.h"
#include "platform/IniFile.h"
#include "platform/ServerLook.h"
#include "platform/ServerStatus.h"
#include "platform/SingleInstance.h"
#include "platform/widgets/Application.h"
#include "shell/FormRegistry.h"
#include "shell/HilfeInfoBox.h"
#include "shell/HistoryList.h"
#include "shell/ProgramIcons.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// RGB(0, 255, 95): the program's colour.
const QColor ProductColor(0, 255, 95);

// The window area: a gradient from white to the program's colour with the
// product name on it.
class TMainArea : public QWidget
{
public:
    explicit TMainArea(TUrMainAllgForm *form) : QWidget(form), m_form(form)
    {
        setObjectName(QStringLiteral("MainArea"));
        // paintEvent fills every pixel with its bands, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // 255 bands from white at the top to the window colour at the bottom.
        const QColor to = m_form->WindowColor;
        const int h = height();
        for (int i = 0; i < 255; ++i) {
            // Band edges are h*i/255 and h*(i+1)/255, so the first band starts at 0 and the last
            // ends exactly at h, with no gap. Example: h = 510 gives bands 2 px tall. When h is
            // below 255, some bands are 0 px tall and are skipped.
            const int y0 = h * i / 255;
            const int y1 = h * (i + 1) / 255;
            // Each channel is divided by 254, not 255, so band 0 is pure white and band 254 is
            // exactly the window colour. Example: a red of 0 at i = 127 gives 255 - 32385/254 =
            // 255 - 127 = 128.
            const QColor c(255 + (to.red() - 255) * i / 254, 255 + (to.green() - 255) * i / 254,
                           255 + (to.blue() - 255) * i / 254);
            p.fillRect(0, y0, width(), y1 - y0, c);
        }
        // A stopwatch drawn in the corner, then the product name.
        p.setRenderHint(QPainter::Antialiasing);
        // Radius is a sixth of the shorter side, and the centre sits 40 px plus the radius in from
        // the right and bottom edges. Example: 640×400 gives r = 66 and centre (534, 294).
        const int r = qMin(width(), h) / 6;
        const QPoint c(width() - r - 40, h - r - 40);
        p.setPen(QPen(QColor(0, 90, 40), 4));
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(c, r, r);
        p.drawLine(c, c + QPoint(0, -r * 3 / 4));
        p.drawLine(c, c + QPoint(r / 2, 0));
        // The crown above the dial. Example: with r = 66 it is 16×11 px, starting 8 px left of the
        // centre at y = 294 - 66 - 16 = 212, which is just above the circle's top at 228.
        p.drawRect(c.x() - r / 8, c.y() - r - r / 4, r / 4, r / 6);
        QFont f = font();
        f.setPointSize(40);
        f.setBold(true);
        f.setItalic(true);
        p.setFont(f);
        p.setPen(QColor(0, 90, 40));
        // The name is placed in the upper half, inset 30 px from the sides and 20 px from the top.
        p.drawText(QRect(30, 20, width() - 60, h / 2), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Pendrix"));
    }

private:
    TUrMainAllgForm *m_form;
};

// Each action gets the given object name, so it can be found by name, in the same way this file
// looks up btn_ServerRetry with findChild.
QAction *item(QMenu *menu, const char *name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

// The menu takes the given name and its menu action takes the name plus "Item". Example: "miWK"
// gives an action named "miWKItem".
QMenu *subMenu(QMenuBar *bar, const char *name, const QString &caption)
{
    QMenu *m = bar->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    m->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("Item"));
    return m;
}

// The same naming as the menu-bar overload, for a submenu of another menu.
QMenu *subMenu(QMenu *parent, const char *name, const QString &caption)
{
    QMenu *m = parent->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    m->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("Item"));
    return m;
}

} // namespace

namespace {
// A function-local static, built on first use. SetWKOpener replaces its contents, and any of its
// functions may be empty, which InitMainForm and OpenLastCompetition check before calling them.
TWKOpener &wkOpener()
{
    static TWKOpener opener;
    return opener;
}
} // namespace

void SetWKOpener(TWKOpener opener) { wkOpener() = std::move(opener); }

// chipSystem 1 picks the SI variant of each form. timeTaking 1, 2 and 3 pick their own forms, and
// any other value, 0 included, falls to the PC form. Example: (2, 1) gives
// "TPXZielFinishAlgeSIForm".
QString TimeTakingFormClass(int timeTaking, int chipSystem)
{
    const bool si = chipSystem == 1;
    switch (timeTaking) {
    case 1: return si ? QStringLiteral("TPXZielFinishSISIForm") : QStringLiteral("TPXZielFinishSIForm");
    case 2: return si ? QStringLiteral("TPXZielFinishAlgeSIForm") : QStringLiteral("TPXZielFinishAlgeForm");
    case 3: return si ? QStringLiteral("TPXZielFinishMGSIForm") : QStringLiteral("TPXZielFinishMGForm");
    default: return si ? QStringLiteral("TPXZielFinishPCSIForm") : QStringLiteral("TPXZielFinishPCForm");
    }
}

// Until the state has changed once, changedAt is invalid and the label stays empty. Example:
// unreachable since 14:03:07 gives "Server nicht erreichbar seit 14:03:07".
QString ServerStatusText(bool reachable, const QDateTime &changedAt)
{
    if (!changedAt.isValid())
        return {};
    const QString at = changedAt.toString(QStringLiteral("HH:mm:ss"));
    return reachable ? QStringLiteral("Server wieder erreichbar seit %1").arg(at)
                     : QStringLiteral("Server nicht erreichbar seit %1").arg(at);
}

TPXMainForm::TPXMainForm(QWidget *parent) : TUrMainAllgForm(parent)
{
    // Set before the central widget exists, because TMainArea paints its gradient towards this
    // colour.
    WindowColor = ProductColor;
    setMinimumSize(640, 400);
    setCentralWidget(new TMainArea(this));
    auto *bottom = new QStatusBar(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    bottom->setSizeGripEnabled(false);
    auto *date = new QLabel(bottom);
    date->setObjectName(QStringLiteral("lbl_Datum"));
    bottom->addWidget(date);
    // Today's date, also after midnight.
    const auto showToday = [date] {
        date->setText(QLocale(QLocale::German).toString(QDate::currentDate(), QStringLiteral("dddd, "))
                      + DaysToShortStr(DateToDays(QDate::currentDate())));
    };
    showToday();
    // Parented to the date label, so the timer and its connection end with the label.
    auto *dayTimer = new QTimer(date);
    connect(dayTimer, &QTimer::timeout, date, showToday);
    dayTimer->start(60 * 1000);
    // The database server's state, once it changed: every workstation sees
    // at once that its data cannot be had, and when it can again.
    auto *server = new QLabel(bottom);
    server->setObjectName(QStringLiteral("lbl_Server"));
    bottom->addPermanentWidget(server);
    // Stored before the first ShowServerState call at the end of this block, which returns at once
    // while the pointer is null.
    m_serverLabel = server;
    // While the server refuses the login: the one way to log in again
    // (nothing tries it on its own).
    auto *retry = new QToolButton(bottom);
    retry->setObjectName(QStringLiteral("btn_ServerRetry"));
    retry->setText(MLTranslate(QStringLiteral("Wiederholen")));
    retry->setToolTip(MLTranslate(QStringLiteral("Meldet sich noch einmal am Datenbank-Server an.")));
    retry->setVisible(false);
    connect(retry, &QToolButton::clicked, this, [] { ServerStatus::instance().RetryLogin(); });
    bottom->addPermanentWidget(retry);
    auto *copy = new QLabel(bottom);
    copy->setObjectName(QStringLiteral("lbl_Einstellungen"));
    copy->setStyleSheet(QStringLiteral("color: #c00000"));
    copy->hide();
    bottom->addWidget(copy);
    // Stays hidden until ShowSettingsCopyState finds a copy failure to report.
    m_settingsCopyLabel = copy;
    ShowServerState();
    // Both a change of reachability and a change of slowness redraw the label and the retry
    // button.
    ConnectOutside(&ServerStatus::instance(), &ServerStatus::stateChanged, server, [this] { ShowServerState(); });
    ConnectOutside(&ServerStatus::instance(), &ServerStatus::slowChanged, server, [this] { ShowServerState(); });
    // The open competition's settings follow what another workstation
    // stores (on a server, or into the file of a network folder), as its
    // tables follow their change log. Not while
    // a dialog is open: it stores against the settings it showed, and is
    // refused when they changed meanwhile.
    m_settingsLook = new ServerLook(this);
    auto *settingsTimer = new QTimer(this);
    connect(settingsTimer, &QTimer::timeout, this, [this] { FollowServerSettings(); });
    // Both follow-up timers share the period FollowSettingsMs.
    settingsTimer->start(FollowSettingsMs);
    // What this thread opened on the server for a task (the template
    // database and the archive the opening of the competition checks, a
    // database a window read) ends once nothing uses it.
    auto *idleTimer = new QTimer(this);
    connect(idleTimer, &QTimer::timeout, this, [this] { ReleaseIdleSessions(); });
    idleTimer->start(FollowSettingsMs);
    setStatusBar(bottom);
    // buildMenus must run before buildToolBar, because every tool button is wired to a menu item
    // created there.
    buildMenus();
    buildToolBar();

    // FormCreate: the single-instance guard brings this window up.
    QPointer<TPXMainForm> self = this;
    SetMainForm(this);
    SetMainFormForUtil(this);
    SetOnShowOnce([self] {
        if (self)
            self->ShowOnce();
    });
}

// The cases are checked in this order: a local-only run, a refused login, a login accepted again,
// and the plain reachable or unreachable text. A slow but reachable server then overrides the
// text, tooltip and colour of the last two cases.
void TPXMainForm::ShowServerState()
{
    QLabel *server = m_serverLabel;
    if (!server)
        return;
    const TPXAppCfg &app = AppCfg();
    if (app.LocalThisRun()) {
        // The server's state does not matter to this run, and the times it
        // takes stay here: the label says so for the whole run.
        const QString where = app.IsClientServer
                                  ? MLTranslate(QStringLiteral("nicht auf dem Datenbank-Server %1")).arg(app.Servername.trimmed())
                                  : MLTranslate(QStringLiteral("nicht im Netzwerk-Ordner %1")).arg(app.Dir.trimmed());
        server->setText(MLTranslate(QStringLiteral("Lokal – nur dieser Lauf")));
        server->setToolTip(MLTranslate(QStringLiteral("Pendrix arbeitet in diesem Lauf mit den Wettkämpfen dieses "
                                                      "Arbeitsplatzes. Was jetzt eingegeben und gemessen wird, auch "
                                                      "jede Zeit, bleibt in der Wettkampfdatei dieses Arbeitsplatzes, "
                                                      "%1. Beim nächsten Start wird wieder der Netzwerk-Betrieb "
                                                      "benutzt."))
                               .arg(where));
        server->setStyleSheet(QStringLiteral("color: #c06000; font-weight: bold"));
        if (auto *retry = findChild<QToolButton *>(QStringLiteral("btn_ServerRetry")))
            retry->setVisible(false);
        return;
    }
    const ServerStatus &status = ServerStatus::instance();
    // A refusal is shown only while the status reports one and the server connection is enabled.
    // Otherwise the pointer stays null and the normal cases below apply.
    const std::unique_ptr<ServerLoginRefused> refused =
        status.refused() && Database::server().enabled() ? ServerStatus::heldRefusal() : nullptr;
    if (auto *retry = findChild<QToolButton *>(QStringLiteral("btn_ServerRetry"))) {
        retry->setVisible(refused != nullptr);
        // During a retry the button stays visible but greyed, so a second login cannot be started
        // over the first.
        retry->setEnabled(!status.retrying());
    }
    if (refused) {
        // Refused, not away: why and the way on, with the button beside it.
        // Since it was first refused, not since the server was found away before.
        const QDateTime since = status.refusedSince().isValid() ? status.refusedSince() : status.changedAt();
        server->setText(MLTranslate(QStringLiteral("Anmeldung am Server abgelehnt seit %1"))
                            .arg(since.toString(QStringLiteral("HH:mm:ss"))));
        server->setToolTip(LoginRefusedWhileRunningText(*refused, app.Servername.trimmed()));
        server->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
        return;
    }
    // Answered after a refused login: the login is what came back.
    if (status.reachable() && status.loginTakenAgain())
        server->setText(MLTranslate(QStringLiteral("Anmeldung am Server wieder angenommen seit %1"))
                            .arg(status.changedAt().toString(QStringLiteral("HH:mm:ss"))));
    else
        server->setText(ServerStatusText(status.reachable(), status.changedAt()));
    // The client library's words in one line, after ours.
    const QString detail = status.detail().simplified();
    // No tooltip while the server answers. Otherwise a fixed sentence follows, plus the detail in
    // parentheses if there is one. Example: a detail of "connection\n refused" becomes "…
    // antwortet nicht. (connection refused)".
    server->setToolTip(status.reachable() ? QString()
                                          : MLTranslate(QStringLiteral("Der Datenbank-Server antwortet nicht."))
                                                + (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')')));
    server->setStyleSheet(status.reachable() ? QString() : QStringLiteral("color: #c00000; font-weight: bold"));
    // It answers, but too slowly for a window to wait: the work waits as
    // behind another workstation's lock.
    if (status.reachable() && status.slow()) {
        server->setText(MLTranslate(QStringLiteral("Server antwortet langsam")));
        server->setToolTip(MLTranslate(QStringLiteral("Der Datenbank-Server antwortet, aber so langsam, dass die "
                                                      "Fenster nicht auf ihn warten: was zu speichern ist, wartet "
                                                      "und wird gespeichert, sobald er wieder antwortet.")));
        server->setStyleSheet(QStringLiteral("color: #c06000; font-weight: bold"));
    }
}

TPXMainForm::~TPXMainForm()
{
    // The competition and the windows close below, and may find the server
    // away: the status bar being taken apart hears nothing of it.
    DropOutsideConnections(this);
    // Clears the show-once callback so it can no longer reach this window.
    SetOnShowOnce({});
    // Resets the global main form only if it still points to this window.
    if (MainForm() == this)
        SetMainForm(nullptr);
    // The global objects live exactly as long as the main window; the data
    // object first, it works on both settings objects.
    FreeWKDaten();
    FreeWKCfg();
    FreeAppCfg();
}

// Construction and initialize() are two steps. Create runs both, in that order, and hands back the
// window.
TPXMainForm *TPXMainForm::Create(QWidget *parent)
{
    auto *form = new TPXMainForm(parent);
    form->initialize();
    return form;
}

void TPXMainForm::buildMenus()
{
    QMenuBar *bar = menuBar();

    miWK = subMenu(bar, "miWK", QStringLiteral("Wettkampf"));
    miWKAuswaehlen = item(miWK, "miWKAuswaehlen", QStringLiteral("Auswaehlen"));
    miWK->addSeparator();
    miWKNeu = item(miWK, "miWKNeu", QStringLiteral("Neu"));
    miWKLoeschen = item(miWK, "miWKLoeschen", QStringLiteral("LoeschenDel"));
    miWK->addSeparator();
    miWKSichern = item(miWK, "miWKSichern", QStringLiteral("Sichern"));
    miWKWiederherstellen = item(miWK, "miWKWiederherstellen", QStringLiteral("Wiederherstellen"));
    miWKReparieren = item(miWK, "miWKReparieren", QStringLiteral("Reparieren"));
    miWK->addSeparator();
    miWKImportieren = item(miWK, "miWKImportieren", QStringLiteral("Importieren"));
    miWKExportieren = item(miWK, "miWKExportieren", QStringLiteral("Exportieren"));
    miWKKopieren = item(miWK, "miWKKopieren", QStringLiteral("Kopieren"));
    miWK->addSeparator();
    miWKArchiv = subMenu(miWK, "miWKArchiv", QStringLiteral("Archiv"));
    miArchivImportieren = item(miWKArchiv, "miArchivImportieren", QStringLiteral("Importieren"));
    miArchivExportieren = item(miWKArchiv, "miArchivExportieren", QStringLiteral("Exportieren"));
    miWKEMails = item(miWK, "miWKEMails", QStringLiteral("EMails erzeugen"));
    miWK->addSeparator();
    miExit = item(miWK, "miExit", QStringLiteral("Beenden"));
    // Ctrl+Q quits from any window of the application, not only while the main window has focus.
    miExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    miExit->setShortcutContext(Qt::ApplicationShortcut);
    // Held by the window too: a shortcut of an item in a greyed menu (the
    // menu "Wettkampf" while a work window is open) is not taken.
    addAction(miExit);

    miCfg = subMenu(bar, "miCfg", QStringLiteral("Einstellungen"));
    miCfgWK = item(miCfg, "miCfgWK", QStringLiteral("Wettkampf"));
    miCfg->addSeparator();
    miCfgKategorien = item(miCfg, "miCfgKategorien", QStringLiteral("Kategorien"));
    miCfgStrecken = item(miCfg, "miCfgStrecken", QStringLiteral("Strecken"));
    miCfg->addSeparator();
    miCfgNetzwerk = item(miCfg, "miCfgNetzwerk", QStringLiteral("Netzwerk"));
    miCfgExtrafelder = item(miCfg, "miCfgExtrafelder", QStringLiteral("Extrafelder"));
    miCfgLayouts = item(miCfg, "miCfgLayouts", QStringLiteral("Berichts-Layouts"));
    miCfg->addSeparator();
    miCfgLanguage = item(miCfg, "miCfgLanguage", QStringLiteral("Sprache"));

    miMld = subMenu(bar, "miMld", QStringLiteral("Meldungen"));
    miMldMeldungen = item(miMld, "miMldMeldungen", QStringLiteral("Meldungen"));
    miMldDirekt = item(miMld, "miMldDirekt", QStringLiteral("Direkt-Meldungen"));
    miMld->addSeparator();
    miMldStartgeld = item(miMld, "miMldStartgeld", QStringLiteral("Startgelder"));
    miMldVereine = item(miMld, "miMldVereine", QStringLiteral("Vereine"));
    miMld->addSeparator();
    miMldImport = item(miMld, "miMldImport", QStringLiteral("Meldungen importieren"));

    miStl = subMenu(bar, "miStl", QStringLiteral("Startliste"));
    miStlOrganisation = subMenu(miStl, "miStlOrganisation", QStringLiteral("Organisation"));
    miStlOrgBahn = item(miStlOrganisation, "miStlOrgBahn", QStringLiteral("Strecken"));
    miStlOrgKat = item(miStlOrganisation, "miStlOrgKat", QStringLiteral("Kategorien"));
    miStlErstellen = subMenu(miStl, "miStlErstellen", QStringLiteral("Erstellen"));
    miStlErstBahn = item(miStlErstellen, "miStlErstBahn", QStringLiteral("Strecken"));
    miStlErstKat = item(miStlErstellen, "miStlErstKat", QStringLiteral("Kategorien"));
    miStlListen = item(miStl, "miStlListen", QStringLiteral("Listen"));

    miZiel = subMenu(bar, "miZiel", QStringLiteral("Wettkampftag"));
    miZielEingabe = item(miZiel, "miZielEingabe", QStringLiteral("Zeiten eingeben"));
    miZielAuswerten = item(miZiel, "miZielAuswerten", QStringLiteral("Zeiten auswerten"));
    miZiel->addSeparator();
    miZielZeitnahme = item(miZiel, "miZielZeitnahme", QStringLiteral("Zeitnahme"));
    miZiel->addSeparator();
    miZielSprecher = subMenu(miZiel, "miZielSprecher", QStringLiteral("Sprecher"));
    miZielSpeaker = item(miZielSprecher, "miZielSpeaker", QStringLiteral("Speaker Unterstuetzung"));
    miZielPrewarn = item(miZielSprecher, "miZielPrewarn", QStringLiteral("Ankuendigung"));
    miZiel->addSeparator();
    miZielErg = item(miZiel, "miZielErg", QStringLiteral("Ergebnisse"));
    miZielReports = item(miZiel, "miZielReports", QStringLiteral("Weitere Berichte"));

    miSportIdent = subMenu(bar, "miSportIdent", QStringLiteral("SportIdent"));
    miSIKartenLesen = item(miSportIdent, "miSIKartenLesen", QStringLiteral("SI-Karten lesen"));
    miSICfg = item(miSportIdent, "miSICfg", QStringLiteral("Einstellungen"));
    miSportIdent->addSeparator();
    miSILost = item(miSportIdent, "miSILost", QStringLiteral("Verlorene SI-Karten"));

    miFensterMenue = subMenu(bar, "miFensterMenue", QStringLiteral("Fenster"));
    miCloseAllChilds = item(miFensterMenue, "miCloseAllChilds", QStringLiteral("Alle schliessen"));

    miHilfeMenue = subMenu(bar, "miHilfeMenue", QStringLiteral("Hilfe"));
    miHilfeInhalt = item(miHilfeMenue, "miHilfeInhalt", QStringLiteral("Hilfe - Index"));
    miHilfeMenue->addSeparator();
    miHilfeInfo = item(miHilfeMenue, "miHilfeInfo", QStringLiteral("Information"));

    // Three wiring helpers. on connects a member handler, child opens a child window by class name
    // with the single flag passed through, and modal shows a registered dialog by class name.
    const auto on = [this](QAction *a, auto handler) { connect(a, &QAction::triggered, this, handler); };
    const auto child = [this](QAction *a, const char *cls, bool single) {
        connect(a, &QAction::triggered, this, [this, cls, single] { OpenChildForm(QLatin1String(cls), single); });
    };
    const auto modal = [this](QAction *a, const char *cls) {
        connect(a, &QAction::triggered, this, [this, cls] { ShowModalDialog(QLatin1String(cls)); });
    };

    on(miWKAuswaehlen, &TPXMainForm::miWKAuswaehlenClick);
    on(miWKNeu, &TPXMainForm::miWKNeuClick);
    on(miWKLoeschen, &TPXMainForm::miWKLoeschenClick);
    // Backing up and restoring open the same dialog class and differ only by the mode passed, 0 or
    // 1.
    connect(miWKSichern, &QAction::triggered, this, [this] { miWKSichernClick(0); });
    connect(miWKWiederherstellen, &QAction::triggered, this, [this] { miWKSichernClick(1); });
    modal(miWKReparieren, "TOLWKReparierenForm");
    child(miWKImportieren, "TPXWKImportForm", true);
    modal(miWKExportieren, "TPXWKExportForm");
    on(miWKKopieren, &TPXMainForm::miWKKopierenClick);
    modal(miArchivImportieren, "TPXArchivImportierenForm");
    modal(miArchivExportieren, "TPXArchivExportierenForm");
    connect(miWKEMails, &QAction::triggered, this,
            [this] { ShowModalDialogUnchecked(QStringLiteral("TMailGenForm")); });
    on(miExit, &TUrMainAllgForm::miExitClick);

    on(miCfgWK, &TPXMainForm::miCfgWKClick);
    child(miCfgKategorien, "TPXMldKategorienForm", true);
    child(miCfgStrecken, "TPXBahnBahnenForm", true);
    on(miCfgNetzwerk, &TPXMainForm::miCfgNetzwerkClick);
    on(miCfgExtrafelder, &TPXMainForm::miCfgExtrafelderClick);
    modal(miCfgLayouts, "TOLSaveRPFForm");
    // The caption is rebuilt after the language changes, since it is put together from translated
    // parts.
    connect(miCfgLanguage, &QAction::triggered, this, [this] {
        miCfgLanguageClick();
        UpdateCaption();
    });

    on(miMldMeldungen, &TPXMainForm::miMldMeldungenClick);
    on(miMldDirekt, &TPXMainForm::miMldDirektClick);
    child(miMldStartgeld, "TPXMldStartgeldForm", true);
    child(miMldVereine, "TOLMldClubForm", true);
    child(miMldImport, "TPXMldImportForm", true);

    child(miStlOrgBahn, "TPXStlOrganisationBahnForm", true);
    child(miStlOrgKat, "TPXStlOrganisationKatForm", true);
    child(miStlErstBahn, "TPXStlErstellenBahnForm", true);
    child(miStlErstKat, "TPXStlErstellenForm", true);
    child(miStlListen, "TPXStlListenForm", false);

    child(miZielEingabe, "TPXZielEingabeForm", false);
    on(miZielAuswerten, &TPXMainForm::miZielAuswertenClick);
    on(miZielZeitnahme, &TPXMainForm::miZielZeitnahmeClick);
    child(miZielSpeaker, "TPXZielSpeakerForm", false);
    child(miZielPrewarn, "TPXZielPrewarnForm", false);
    child(miZielErg, "TPXZielErgForm", false);
    child(miZielReports, "TPXZielReportsForm", false);

    child(miSIKartenLesen, "TPXZielSIKartenLesenForm", false);
    connect(miSICfg, &QAction::triggered, this,
            [this] { ShowModalDialogUnchecked(QStringLiteral("TPXSICfgForm"), 1); });
    child(miSILost, "TPXSILostForm", true);

    on(miCloseAllChilds, &TUrMainAllgForm::miCloseAllChildsClick);
    on(miHilfeInhalt, &TUrMainAllgForm::miHilfeInhaltClick);
    connect(miHilfeInfo, &QAction::triggered, this, [this] {
        // The network connection is checked first, so the info box opens on a current state.
        CheckNetworkConnection();
        TPXHilfeInfoBox box(this);
        CenterOnMainForm(&box);
        box.exec();
    });
}

void TPXMainForm::buildToolBar()
{
    // Each tool button only triggers its menu item, so both run the same handler. UpdateMenuState
    // mirrors the item's enabled state onto the button.
    const auto button = [this](const char *name, const QIcon &icon, const QString &hint, QAction *menuItem) {
        QAction *a = ControlBar1->addAction(icon, hint);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, menuItem, &QAction::trigger);
        return a;
    };
    tbWKAuswaehlen = button("tbWKAuswaehlen", ProgramIcon(ProgramIconKind::OpenCompetition),
                            QStringLiteral("Wettkampf auswaehlen"), miWKAuswaehlen);
    ControlBar1->addSeparator();
    tbMeldungen = button("tbMeldungen", ProgramIcon(ProgramIconKind::Entries),
                         QStringLiteral("Meldungen bearbeiten"), miMldMeldungen);
    ControlBar1->addSeparator();
    tbStlListen = button("tbStlListen", ProgramIcon(ProgramIconKind::StartLists),
                         QStringLiteral("Startlisten ausgeben"), miStlListen);
    ControlBar1->addSeparator();
    tbZeitnahme = button("tbZeitnahme", ProgramIcon(ProgramIconKind::Timing), QStringLiteral("Zeitnahme"),
                         miZielZeitnahme);
    tbZeitenAuswerten = button("tbZeitenAuswerten", ProgramIcon(ProgramIconKind::EvaluateTimes),
                               QStringLiteral("Zeiten auswerten"), miZielAuswerten);
    tbErgebnisse = button("tbErgebnisse", ProgramIcon(ProgramIconKind::Results),
                          QStringLiteral("Ergebnisse"), miZielErg);
    ControlBar1->addSeparator();
    tbHilfeIndex = button("tbHilfeIndex", ProgramIcon(ProgramIconKind::HelpContents),
                          QStringLiteral("Hilfe-Index"), miHilfeInhalt);
    tbInfo = button("tbInfo", ProgramIcon(ProgramIconKind::About),
                    QStringLiteral("Info ueber Pendrix"), miHilfeInfo);
    ControlBar1->addSeparator();
    tbExit = button("tbExit", ProgramIcon(ProgramIconKind::Exit), QStringLiteral("Pendrix beenden"),
                    miExit);
}

void TPXMainForm::InitMainForm()
{
    // The local struct's destructor restores the cursor on every way out, including an exception.
    SetHourglass();
    struct CursorBack
    {
        ~CursorBack() { RestoreCursor(); }
    } back;
    ProgramTitle = QApplication::applicationName();
    TUrMainAllgForm::InitMainForm();
    AppCfg().CheckSystemSettings(true);
    const TWKOpener &opener = wkOpener();
    // No opener function means no competition can be opened. WKNr is cleared, but AppCfg().WKI
    // keeps the last competition's number for the next start.
    if (!opener.OpenWK) {
        // Nothing can open a competition in this run: keep the last one
        // named for the next start.
        WKCfg().WKNr = 0;
    } else if (AppCfg().WKI != 0) {
        OpenLastCompetition(opener);
    } else {
        WKCfg().WKNr = 0;
        if (opener.ForgetWK)
            opener.ForgetWK();
    }
    UpdateCaption();
    UpdateMenuState();
    repaint();
    // A settings file that cannot be written does not stop the start.
    try {
        AppCfg().Save();
    } catch (const IniWriteError &) {
    }
}

void TPXMainForm::OpenLastCompetition(const TWKOpener &opener)
{
    // Loops only while the data source is waited for and comes back. WKNr is set from WKI again
    // before each try, because a failed try clears it. OpenLastWK is used if set, else OpenWK, and
    // a result of 0 means the competition is open.
    for (;;) {
        WKCfg().WKNr = AppCfg().WKI;
        const int result = opener.OpenLastWK ? opener.OpenLastWK() : opener.OpenWK();
        if (result == 0)
            return;
        WKCfg().WKNr = 0;
        if (opener.ForgetWK)
            opener.ForgetWK();
        if (result == OpenWKPostponed) {
            // The server answered too slowly and the user did not wait: the
            // settings keep the last competition for the next start.
            ShowServerState();
            return;
        }
        // Any other failure, or an unreachable source with no way to wait for it, forgets the last
        // competition with SetLastWK(0).
        if (result != OpenWKAway || !opener.WaitForData) {
            // The data answered and the competition cannot be opened: the
            // next start does not try it again.
            ShowError(QStringLiteral("Zuletzt bearbeiteter Wettkampf wurde nicht gefunden"));
            AppCfg().SetLastWK(0);
            return;
        }
        // The server or the network folder did not answer: the start waits
        // for them again; the settings keep the last competition.
        switch (opener.WaitForData()) {
        case DataWait::Back: continue;
        case DataWait::Local:
            ShowServerState();
            return; // no competition of this workstation's own by that number
        case DataWait::End:
            // Queued rather than closed at once, so the window closes only after InitMainForm has
            // returned to the event loop.
            QTimer::singleShot(0, this, &QWidget::close);
            return;
        }
    }
}

QString TPXMainForm::meldungenClass() const
{
    // ChipSystem 1 selects the SI variant. direktClass and auswertenClass below make the same
    // choice.
    return WKCfg().ChipSystem == 1 ? QStringLiteral("TPXMldTeilnehmerSIForm") : QStringLiteral("TPXMldTeilnehmerForm");
}

QString TPXMainForm::direktClass() const
{
    return WKCfg().ChipSystem == 1 ? QStringLiteral("TPXMldDirektSIForm") : QStringLiteral("TPXMldDirektForm");
}

QString TPXMainForm::auswertenClass() const
{
    return WKCfg().ChipSystem == 1 ? QStringLiteral("TPXZielZeitenAuswertenSIForm")
                                   : QStringLiteral("TPXZielZeitenAuswertenForm");
}

// Each item gets a list of needs. The first unmet need gives both the disabled state and the
// status tip, and with all needs met the item is enabled with an empty tip. Example: miWKKopieren
// with no competition and a child window open gets noWK, because that need comes first.
void TPXMainForm::UpdateMenuState()
{
    TUrMainAllgForm::UpdateMenuState();
    const bool open = WKCfg().WKNr != 0;
    const bool free = !HasChildWindows();
    const auto dlg = [](const char *cls) { return IsDialogRegistered(QLatin1String(cls)); };
    const auto win = [](const QString &cls) { return IsChildFormRegistered(cls); };
    // A greyed item says in its status tip why it is greyed: the first
    // condition it misses.
    const QString noWK = QStringLiteral("Gesperrt: kein Wettkampf ausgewählt (Wettkampf / Auswählen)");
    const QString busy = QStringLiteral("Gesperrt: erst alle Fenster schließen (Fenster / Alle schließen)");
    const QString absent = QStringLiteral("Gesperrt: diesen Teil hat Pendrix noch nicht");
    struct Need
    {
        bool met;
        const QString &reason;
    };
    const auto set = [](QAction *a, std::initializer_list<Need> needs) {
        QString reason;
        for (const Need &n : needs)
            if (!n.met) {
                reason = n.reason;
                break;
            }
        a->setEnabled(reason.isEmpty());
        a->setStatusTip(reason);
    };
    // The QMenu is enabled to match its own menu action, so a greyed menu cannot be opened either.
    const auto menu = [&set](QMenu *m, std::initializer_list<Need> needs) {
        set(m->menuAction(), needs);
        m->setEnabled(m->menuAction()->isEnabled());
    };

    // The menu needs only free. The items inside add their own needs, and miWKNeu and miExit
    // ignore free.
    menu(miWK, {{free, busy}});
    set(miWKAuswaehlen, {{free, busy}, {dlg("TOLWKAuswaehlenForm"), absent}});
    set(miWKLoeschen, {{free, busy}, {dlg("TOLWKAuswaehlenForm"), absent}});
    set(miExit, {});
    set(miWKNeu, {{dlg("TPXWKBearbeitenForm"), absent}});
    set(miWKKopieren, {{open, noWK}, {free, busy}, {dlg("TPXWKKopierenForm"), absent}});
    set(miWKSichern, {{open, noWK}, {free, busy}, {dlg("TOLWKSichernForm"), absent}});
    set(miWKWiederherstellen, {{open, noWK}, {free, busy}, {dlg("TOLWKSichernForm"), absent}});
    set(miWKImportieren, {{open, noWK}, {free, busy}, {win(QStringLiteral("TPXWKImportForm")), absent}});
    set(miWKExportieren, {{open, noWK}, {free, busy}, {dlg("TPXWKExportForm"), absent}});
    set(miWKReparieren, {{open, noWK}, {free, busy}, {dlg("TOLWKReparierenForm"), absent}});
    menu(miWKArchiv, {{open, noWK}, {free, busy}});
    set(miArchivImportieren, {{dlg("TPXArchivImportierenForm"), absent}});
    set(miArchivExportieren, {{dlg("TPXArchivExportierenForm"), absent}});
    set(miWKEMails, {{open, noWK}, {dlg("TMailGenForm"), absent}});

    menu(miCfg, {});
    set(miCfgWK, {{open, noWK}, {free, busy}, {dlg("TPXWKBearbeitenForm"), absent}});
    set(miCfgKategorien, {{open, noWK}, {win(QStringLiteral("TPXMldKategorienForm")), absent}});
    set(miCfgStrecken, {{open, noWK}, {win(QStringLiteral("TPXBahnBahnenForm")), absent}});
    set(miCfgNetzwerk, {{free, busy}, {dlg("TNetzwerkForm"), absent}});
    set(miCfgExtrafelder, {{free, busy}, {dlg("TDWMLOverrideDialog"), absent}});
    set(miCfgLayouts, {{free, busy}, {dlg("TOLSaveRPFForm"), absent}});
    set(miCfgLanguage, {{free, busy}});

    menu(miMld, {{open, noWK}});
    set(miMldMeldungen, {{win(meldungenClass()), absent}});
    set(miMldDirekt, {{win(direktClass()), absent}});
    set(miMldStartgeld, {{win(QStringLiteral("TPXMldStartgeldForm")), absent}});
    set(miMldVereine, {{win(QStringLiteral("TOLMldClubForm")), absent}});
    set(miMldImport, {{win(QStringLiteral("TPXMldImportForm")), absent}});

    menu(miStl, {{open, noWK}});
    set(miStlOrgBahn, {{win(QStringLiteral("TPXStlOrganisationBahnForm")), absent}});
    set(miStlOrgKat, {{win(QStringLiteral("TPXStlOrganisationKatForm")), absent}});
    set(miStlErstBahn, {{win(QStringLiteral("TPXStlErstellenBahnForm")), absent}});
    set(miStlErstKat, {{win(QStringLiteral("TPXStlErstellenForm")), absent}});
    set(miStlListen, {{win(QStringLiteral("TPXStlListenForm")), absent}});

    menu(miZiel, {{open, noWK}});
    set(miZielEingabe, {{win(QStringLiteral("TPXZielEingabeForm")), absent}});
    set(miZielAuswerten, {{win(auswertenClass()), absent}});
    set(miZielZeitnahme, {{win(TimeTakingFormClass(WKCfg().TimeTaking, WKCfg().ChipSystem)), absent}});
    set(miZielSpeaker, {{win(QStringLiteral("TPXZielSpeakerForm")), absent}});
    set(miZielPrewarn, {{win(QStringLiteral("TPXZielPrewarnForm")), absent}});
    set(miZielErg, {{win(QStringLiteral("TPXZielErgForm")), absent}});
    set(miZielReports, {{win(QStringLiteral("TPXZielReportsForm")), absent}});

    // The SportIdent menu is shown only for an open competition with ChipSystem 1. Its items are
    // still set while it is hidden.
    miSportIdent->menuAction()->setVisible(open && WKCfg().ChipSystem == 1);
    set(miSIKartenLesen, {{win(QStringLiteral("TPXZielSIKartenLesenForm")), absent}});
    set(miSICfg, {{dlg("TPXSICfgForm"), absent}});
    set(miSILost, {{win(QStringLiteral("TPXSILostForm")), absent}});

    set(miHilfeInhalt, {});
    set(miHilfeInfo, {});

    // A tool button stands for its menu item, inside its menu.
    const auto likeItem = [&set, &noWK](QAction *button, QAction *item, bool needsWK) {
        const QString why = item->isEnabled() ? QString() : item->statusTip();
        set(button, {{!needsWK || WKCfg().WKNr != 0, noWK}, {item->isEnabled(), why}});
    };
    likeItem(tbWKAuswaehlen, miWKAuswaehlen, false);
    likeItem(tbMeldungen, miMldMeldungen, true);
    likeItem(tbStlListen, miStlListen, true);
    likeItem(tbZeitnahme, miZielZeitnahme, true);
    likeItem(tbZeitenAuswerten, miZielAuswerten, true);
    likeItem(tbErgebnisse, miZielErg, true);
}

// An empty failure text hides the label, and any other text shows it in red.
void TPXMainForm::ShowSettingsCopyState()
{
    if (!m_settingsCopyLabel)
        return;
    const QString failure = WKCfg().CopyFailure();
    m_settingsCopyLabel->setText(failure);
    m_settingsCopyLabel->setVisible(!failure.isEmpty());
}

// The copy state is refreshed on every tick, even when nothing is read. There is no reading
// without a competition, while a server-held competition's server is away, or while a modal dialog
// is open.
void TPXMainForm::FollowServerSettings()
{
    ShowSettingsCopyState();
    TPXWKCfg &cfg = WKCfg();
    if (cfg.WKNr == 0 || (!cfg.ServerDatabase.isEmpty() && !ServerStatus::instance().reachable())
        || QApplication::activeModalWidget())
        return;
    // No server database: the settings live in a file. ChangedOnServer decides whether it is read
    // again, synchronously.
    if (cfg.ServerDatabase.isEmpty()) {
        // A file of the competition's folder: read at once.
        try {
            if (!cfg.ChangedOnServer())
                return;
            cfg.Load();
        } catch (const std::exception &) {
            // Read at the next look.
            return;
        }
        UpdateCaption();
        return;
    }
    const QString database = cfg.ServerDatabase;
    // Asked without waiting. The callback gets the stored-files version and reads the settings
    // only if it differs from cfg.ServerVersion.
    m_settingsLook->ask(
        database, [](Database &db) { return QVariant(db.storedFilesVersion()); },
        [this, database](const QVariant &version) {
            TPXWKCfg &cfg = WKCfg();
            // Read as the look found it, unless the competition or a dialog came meanwhile.
            if (cfg.ServerDatabase != database || version.toLongLong() == cfg.ServerVersion
                || QApplication::activeModalWidget())
                return;
            try {
                cfg.Load();
            } catch (const std::exception &) {
                // Read at the next look.
                return;
            }
            ShowSettingsCopyState();
            UpdateCaption();
        });
}

// loopLevel above 1 means a nested event loop is running. Without an enabled server connection
// there is nothing to release.
void TPXMainForm::ReleaseIdleSessions()
{
    // From the window's loop itself only: a dialog's or a box's loop may run
    // inside work that holds a database.
    if (QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget()
        || QApplication::activePopupWidget() || !Database::server().enabled())
        return;
    const QString competition = WKCfg().ServerDatabase;
    try {
        // Passes the open competition's server database name (or an empty list when it has none),
        // together with IdleSessionMs.
        Database::releaseIdle(competition.isEmpty() ? QStringList() : QStringList{competition}, IdleSessionMs);
    } catch (const std::exception &) {
        // Ended all the same: nothing of it is used.
    }
}

// Example: competition 12 named "Stadtlauf" gives "<translated title>  -  12 Stadtlauf". A remote
// run adds " [Netzwerk]".
void TPXMainForm::UpdateCaption()
{
    QString caption = MLTranslate(ProgramTitle);
    if (WKCfg().WKNr != 0)
        caption += QStringLiteral("  -  ") + QString::number(WKCfg().WKNr) + QLatin1Char(' ') + WKCfg().Name;
    else
        caption += QStringLiteral("  ") + MLTranslate(QStringLiteral("- kein Wettkampf ausgewaehlt -"));
    if (AppCfg().IsRemote)
        caption += QLatin1Char(' ') + MLTranslate(QStringLiteral("[Netzwerk]"));
    setWindowTitle(caption);
}

void TPXMainForm::ShowOnce() { BringToFront(this); }

void TPXMainForm::miWKAuswaehlenClick()
{
    // Mode 0. Caption and menus are refreshed only when the dialog reports success.
    if (!ShowModalDialog(QStringLiteral("TOLWKAuswaehlenForm"), 0))
        return;
    UpdateCaption();
    UpdateMenuState();
    // After a competition is chosen in a local run, its times for the current stage are
    // recalculated.
    if (!AppCfg().IsRemote && WKCfg().WKNr != 0)
        WKDaten().RecalcTimes(WKCfg().CurStage);
}

void TPXMainForm::miWKNeuClick()
{
    // The destructor runs however the dialog ends, whether it succeeds, is cancelled or is left by
    // an exception, so caption, menus and focus are always brought up to date.
    struct After
    {
        TPXMainForm *f;
        ~After()
        {
            f->UpdateCaption();
            f->UpdateMenuState();
            // The dialog and the boxes of the making are gone: the keys go to
            // the main window, not to no window at all.
            GiveFocusBack(f);
        }
    } after{this};
    ShowModalDialog(QStringLiteral("TPXWKBearbeitenForm"), 0);
}

void TPXMainForm::miWKLoeschenClick()
{
    // The same dialog as Auswaehlen, opened with mode 1.
    if (!ShowModalDialog(QStringLiteral("TOLWKAuswaehlenForm"), 1))
        return;
    UpdateCaption();
    UpdateMenuState();
}

void TPXMainForm::miWKSichernClick(int mode)
{
    // Caption and menus are refreshed whatever the dialog returns, since a restore can replace the
    // open competition.
    ShowModalDialog(QStringLiteral("TOLWKSichernForm"), mode);
    UpdateCaption();
    UpdateMenuState();
}

void TPXMainForm::miWKKopierenClick()
{
    ShowModalDialog(QStringLiteral("TPXWKKopierenForm"));
    UpdateCaption();
    UpdateMenuState();
}

void TPXMainForm::miCfgWKClick()
{
    bool ok = false;
    struct After
    {
        // ok is held by reference, so the destructor sees the dialog's result. If ShowModalDialog
        // throws, ok stays false and only the menus are refreshed.
        TPXMainForm *f;
        bool &ok;
        ~After()
        {
            if (ok)
                f->UpdateCaption();
            f->UpdateMenuState();
        }
    } after{this, ok};
    ok = ShowModalDialog(QStringLiteral("TPXWKBearbeitenForm"), 1);
}

void TPXMainForm::miCfgNetzwerkClick()
{
    if (!ShowModalDialog(QStringLiteral("TNetzwerkForm")))
        return;
    UpdateCaption();
    UpdateMenuState();
}

void TPXMainForm::miCfgExtrafelderClick()
{
    if (!ShowModalDialog(QStringLiteral("TDWMLOverrideDialog")))
        return;
    // The translator may be absent. When it exists, the language from AppCfg is applied again
    // after the overrides change.
    if (MLTranslator)
        MLTranslator->SetLanguage(AppCfg().Language);
    // Translating anew puts the untranslated caption back.
    UpdateCaption();
    UpdateMenuState();
}

void TPXMainForm::miMldMeldungenClick() { OpenChildForm(meldungenClass(), true); }
void TPXMainForm::miMldDirektClick() { OpenChildForm(direktClass(), true); }
void TPXMainForm::miZielAuswertenClick() { OpenChildForm(auswertenClass(), true); }

// The class follows the competition's time-taking kind and chip system through
// TimeTakingFormClass.
void TPXMainForm::miZielZeitnahmeClick()
{
    OpenChildForm(TimeTakingFormClass(WKCfg().TimeTaking, WKCfg().ChipSystem), false);
}

void TPXMainForm::StoreOnClose()
{
    TUrMainAllgForm::StoreOnClose();
    // The competition settings are saved only for an open competition in a non-remote run, after
    // the base class has stored its part. A WKCfgNotStored error leaves the close to go on.
    if (WKCfg().WKNr != 0 && !AppCfg().IsRemote) {
        try {
            WKCfg().Save();
        } catch (const WKCfgNotStored &) {
        }
    }
}
