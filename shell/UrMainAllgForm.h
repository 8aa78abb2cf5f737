#pragma once

#include "shell/MainFormUtil.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QToolBar;
class THistoryList;
class TMLTranslator;

// The base main window: menu bar, tool bar, the window list in the menu
// "Fenster", the network check before every dialog and work window, and
// opening dialogs and work windows by class name (FormRegistry).
//
// Made through a factory: construct, then initialize() runs what the
// descendants override (InitMainForm, UpdateMenuState).
class TUrMainAllgForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TUrMainAllgForm(QWidget *parent = nullptr);
    ~TUrMainAllgForm() override;

    // Caption, help file, window list, InitMainForm, UpdateMenuState, the
    // network fall-back message, the program INI file.
    void initialize();

    virtual bool HasChildWindows() const;
    virtual void TranslateMainForm();
    virtual void InitMainForm();
    virtual void UpdateMenuState();

    // In network mode: the network error dialog when the data root is gone.
    void CheckNetworkConnection();
    // Network check, then the dialog modally, centred over this window, freed
    // in every case. True when it ended with OK. False without a factory.
    bool ShowModalDialog(const QString &className, int mode = 0);
    // The same without the network check.
    bool ShowModalDialogUnchecked(const QString &className, int mode = 0);
    // Network check; a single-instance window that is open comes to the front
    // (false); otherwise a new window is made (true, OpenWorkWindow). False
    // without a factory. The keys typed meanwhile go into the window once it
    // has the keyboard, or are refused with a beep when none came up
    // (TTypeAhead).
    bool OpenChildForm(const QString &className, bool single);

    // Window list entry chosen: bring that window up.
    void SelectFensterClick(QMenu *menu, const QString &caption, QWidget *window);
    // Closes every other window of the program, newest first.
    void miCloseAllChildsClick();
    // The program's end: asks every work window whether it may close
    // (TChildFormAllg::AskToEnd), newest first, and stops at the first that
    // says no; the windows asked before it ask again at their next close.
    // True when all agree.
    bool AskWindowsToEnd();
    void miCfgLanguageClick();
    void miHilfeInhaltClick();
    void miExitClick();

    THistoryList *HistoryList() const { return m_history; }
    QToolBar *ControlBar1 = nullptr;
    QMenu *miFensterMenue = nullptr;
    QAction *miCloseAllChilds = nullptr;
    QMenu *miCfg = nullptr;
    TMLTranslator *MLTranslator = nullptr;

    // The colour of the window area (gradient from white at the top).
    QColor WindowColor;

protected:
    void closeEvent(QCloseEvent *event) override;
    // The part of closing after the work windows are gone.
    virtual void StoreOnClose();
    void setGeometryFromSettings();
    // The program's other shown windows, newest work window first.
    QList<QPointer<QWidget>> OtherWindows() const;

    THistoryList *m_history = nullptr;
};

// The main window's eight operations for the work windows; nullptr while no
// main window exists.
IMainFormUtil *MainFormUtil();
// The main window the operations work on (start-up and tests set it).
void SetMainFormForUtil(TUrMainAllgForm *form);

// Writes the help file that comes with the program when it is missing.
// False when it could not be written.
bool EnsureHelpFile(const QString &fileName);

class IMainFormUtil;
class TChildFormAllg;

// Makes the work window of the class. One that could not open because the
// data of the network mode did not answer (the server or the network folder
// away) goes again, and a box waits for the data (WaitForDataToOpen); once
// they answer the window is made anew, as often as it takes. The window
// made, or nullptr: no factory, or the user did not wait. The keys typed
// meanwhile (typed) learn which window the box waits for.
class TTypeAheadScope;
TChildFormAllg *OpenWorkWindow(const QString &className, QWidget *owner, IMainFormUtil *mainFormUtil,
                               TTypeAheadScope *typed = nullptr);
