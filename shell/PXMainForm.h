#pragma once

#include "core/StartOpening.h"
#include "shell/UrMainAllgForm.h"

#include <QDateTime>

#include <functional>

class QAction;
class QLabel;
class QMenu;

// Opening the competition that WKCfg().WKNr names (0 = opened, WK.CFG read)
// and forgetting the open one belong to the competition data object;
// start-up binds them. Unbound, no competition can be opened.
// At the start the last competition opens through OpenLastWK, which tells a
// server or network folder that did not answer (OpenWKAway) from
// a competition that cannot be opened; WaitForData then waits for the data.
// Unbound, the start opens through OpenWK.
struct TWKOpener
{
    std::function<int()> OpenWK;
    std::function<void()> ForgetWK;
    std::function<int()> OpenLastWK = {};
    std::function<DataWait()> WaitForData = {};
};
void SetWKOpener(TWKOpener opener);

// Which time-taking window "Zeitnahme" opens, by the competition's
// time-taking system and chip system (1 = SportIdent).
QString TimeTakingFormClass(int timeTaking, int chipSystem);

// What the main window's status bar says of the database server that was
// lost or found again at changedAt; empty while it never changed.
QString ServerStatusText(bool reachable, const QDateTime &changedAt);

// The program's main window: the menus and tool bar from which every dialog
// and work window opens, and a caption naming the open competition.
class TPXMainForm : public TUrMainAllgForm
{
    Q_OBJECT
public:
    explicit TPXMainForm(QWidget *parent = nullptr);
    ~TPXMainForm() override;

    // Constructs and runs the creation sequence; the window is shown.
    static TPXMainForm *Create(QWidget *parent = nullptr);

    void InitMainForm() override;
    void UpdateMenuState() override;
    void UpdateCaption();
    // The open competition's settings read again when another workstation
    // stored them, on the server or into the file (looked at every
    // FollowSettingsMs). The server's counter is asked on the program's
    // thread of periodic looks (ServerLook), through its session to the
    // competition: a server that keeps silent holds that one, never the
    // window's.
    void FollowServerSettings();
    static constexpr int FollowSettingsMs = 2000;
    // The sessions of the window's thread to the server that nothing uses
    // (no table open, no transaction) for IdleSessionMs end, but the open
    // competition's (looked at every FollowSettingsMs).
    void ReleaseIdleSessions();
    static constexpr int IdleSessionMs = 10000;
    // Restores the program from the minimised state and brings it to the front.
    void ShowOnce();

    // Menu "Wettkampf"
    QMenu *miWK;
    QAction *miWKAuswaehlen, *miWKNeu, *miWKLoeschen, *miWKSichern, *miWKWiederherstellen, *miWKReparieren,
        *miWKImportieren, *miWKExportieren, *miWKKopieren, *miWKEMails, *miExit;
    QMenu *miWKArchiv;
    QAction *miArchivImportieren, *miArchivExportieren;
    // Menu "Einstellungen"
    QAction *miCfgWK, *miCfgKategorien, *miCfgStrecken, *miCfgNetzwerk, *miCfgExtrafelder, *miCfgLayouts,
        *miCfgLanguage;
    // Menu "Meldungen"
    QMenu *miMld;
    QAction *miMldMeldungen, *miMldDirekt, *miMldStartgeld, *miMldVereine, *miMldImport;
    // Menu "Startliste"
    QMenu *miStl;
    QMenu *miStlOrganisation, *miStlErstellen;
    QAction *miStlOrgBahn, *miStlOrgKat, *miStlErstBahn, *miStlErstKat, *miStlListen;
    // Menu "Wettkampftag"
    QMenu *miZiel;
    QMenu *miZielSprecher;
    QAction *miZielEingabe, *miZielAuswerten, *miZielZeitnahme, *miZielSpeaker, *miZielPrewarn, *miZielErg,
        *miZielReports;
    // Menu "SportIdent"
    QMenu *miSportIdent;
    QAction *miSIKartenLesen, *miSICfg, *miSILost;
    // Menu "Hilfe"
    QMenu *miHilfeMenue;
    QAction *miHilfeInhalt, *miHilfeInfo;
    // Tool bar
    QAction *tbWKAuswaehlen, *tbMeldungen, *tbStlListen, *tbZeitnahme, *tbZeitenAuswerten, *tbErgebnisse,
        *tbHilfeIndex, *tbInfo, *tbExit;

    // Handlers with something to do afterwards.
    void miWKAuswaehlenClick();
    void miWKNeuClick();
    void miWKLoeschenClick();
    void miWKSichernClick(int mode);
    void miWKKopierenClick();
    void miCfgWKClick();
    void miCfgNetzwerkClick();
    void miCfgExtrafelderClick();
    void miMldMeldungenClick();
    void miZielZeitnahmeClick();
    void miZielAuswertenClick();
    void miMldDirektClick();

protected:
    void StoreOnClose() override;

private:
    void buildMenus();
    void buildToolBar();
    // Opens the competition the settings name last; waits for data that do
    // not answer, forgets it only when it cannot be opened.
    void OpenLastCompetition(const TWKOpener &opener);
    // The database server's state in the status bar, or that this run
    // works locally.
    void ShowServerState();
    QLabel *m_serverLabel = nullptr;
    // That the workstation's copy of the settings cannot be written (the
    // settings in use are the server's), while it cannot.
    void ShowSettingsCopyState();
    QLabel *m_settingsCopyLabel = nullptr;
    class ServerLook *m_settingsLook = nullptr;
    QString meldungenClass() const;
    QString direktClass() const;
    QString auswertenClass() const;
};
