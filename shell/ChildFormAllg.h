#pragma once

#include "shell/ChildFormReports.h"

#include <QRect>
#include <QStringList>
#include <QWidget>

#include <memory>

class IMainFormUtil;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QSpinBox;
class QStatusBar;
class QToolBar;
class TXMLListRecords;
class TReportGrid;

// The base of every work window: a modeless top-level window with two modes
// that replace each other in the same window.
//
// - Work mode: the window's own controls on WorkPanel, the tool bar
//   mntb_bearbeiten and the menu bar mn_Bearbeiten.
// - Report mode: the report grid ChildDBReport filling the window, the tool
//   bar mntb_Report and the menu bar mn_Report.
//
// The base keeps the geometry of both modes per window class in the program
// INI file, runs the skeleton of the record actions (new, delete, save,
// reset, refresh) with the save question, and switches between the modes.
// The report actions (print, labels, publish, interface file, layout editor)
// and their settings live in the helper Reports() owns.
//
// A descendant builds its controls on WorkPanel in its constructor (the
// designed size is WorkPanel's size then), fills in the protected hooks and
// is made through Create<T>(): construct, then initialize() runs the hooks in
// their order. docs/work-window.md says how to write one.
class TChildFormAllg : public QWidget
{
    Q_OBJECT
    // The window's name for those who name it: a port it holds is named by it
    // to another window that finds the port taken.
    Q_PROPERTY(QString WorkCaption MEMBER WorkCaption)
    friend class TChildFormReports;
public:
    TChildFormAllg(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TChildFormAllg() override;

    template <class T>
    static T *Create(QWidget *owner, IMainFormUtil *mainFormUtil)
    {
        auto *form = new T(owner, mainFormUtil);
        form->initialize();
        return form;
    }
    // The creation sequence: loaded, translated, placed, shown in work mode,
    // registered in the window list.
    void initialize();

    // The report actions and their settings.
    TChildFormReports &Reports() { return *m_reports; }

    // --- what the main window and other windows ask ---
    // Whether closing now would lose an edit: the window has a change it has
    // neither stored nor reset.
    virtual bool HasPendingChanges() const { return Modified; }
    // The program's end asks every window before it closes any. AskToEnd
    // asks what the window's close asks (an open change, times not stored
    // yet, a read under way) without closing it: true when it may close,
    // and its close then asks nothing again. KeepOpen: the end did not come
    // (another window said no), so its next close asks again.
    bool AskToEnd();
    void KeepOpen();
    // Gives the window the focus (chosen in the window list).
    virtual void FocusForm();
    // A window that could not open has closed again, asking nothing and
    // saving nothing. Whether it could not because the data of the network
    // mode did not answer (the database server or the network folder away):
    // then it can be opened again once they do.
    bool NotOpenedForAwayData() const { return m_notOpened && m_dataAway; }
    bool IsModified() const { return Modified; }
    // The window's section in the program INI file: its class name.
    QString SectionName() const;
    bool InWorkMode() const;
    bool InReportMode() const;
    // Whether the report shown was made whole: only such a list is printed,
    // published, written or mailed. Always true in work mode.
    bool ReportWhole() const { return !InReportMode() || m_reportWhole; }
    QString StatusText(int panel) const;

    // --- operations other windows and the report helper call ---
    void SetModified(bool value);
    void RefreshReportView();
    void ApplyEditedLayout();
    void SaveStatusPanels();
    void ClearStatusPanels();
    void RestoreStatusPanels();

    // --- handlers of the menu items and tool buttons ---
    void miReportClick();
    void miRefreshClick();
    virtual void miSuchenClick();
    void miInsertClick();
    void miDeleteClick();
    void miPostClick();
    void miCancelClick();
    void miCloseClick();
    void miHIlfeKontextClick();
    void miReportRefreshClick();
    virtual void miReportEndeClick();
    void miDruckerReportClick();
    void miLabelReportClick();
    void miPublishReportClick();
    void miInterfaceReportClick();
    void miReportLayoutClick();
    void fld_ZoomFaktorChange();
    // The report layout editor has closed: show the window, apply the layout.
    void WMLayoutEdited();

protected:
    // The help context of the window; names its report layout files too.
    int HelpContext = 0;

    // --- state ---
    IMainFormUtil *MainFormUtil = nullptr;
    bool Creating = true;   // suppresses zoom reactions and visibility changes
    // The opening steps all ran: the window stands, its fields hold what
    // the settings said. Until then a close saves nothing.
    bool Opened = false;
    bool Closing = false;   // while the close query runs, then its answer
    bool Switching = false; // while the mode changes or an edited layout is applied
    bool Modified = false;
    bool Posting = false; // while miPostClick runs PostRecord
    bool InsertMode = false;
    bool CancelledInsert = false;
    bool Sizeable = true; // false: work mode has the fixed designed size (clear it in InitWindowBounds)
    int DesignWorkWidth = 0, DesignWorkHeight = 0;
    int DesignWidth = 0, DesignHeight = 0;
    QRect WorkRect{-1, -1, -1, -1}; // left, top, width, height
    QRect ReportRect{-1, -1, -1, -1};
    QString WorkCaption; // also the entry in the window list
    QString DeletePrompt;
    QStringList StatusTexts; // status panels kept while report mode shows

    // --- components ---
    QMenuBar *mn_Bearbeiten;
    QMenuBar *mn_Report;
    QWidget *ControlBar1;
    QToolBar *mntb_bearbeiten;
    QToolBar *mntb_Report;
    QWidget *WorkPanel;
    QWidget *TopPanel;
    QStatusBar *StatusBar;
    TReportGrid *ChildDBReport;

    QAction *miReport, *miRefresh, *miSuchen, *miFirst, *miPrior, *miNext, *miLAst, *miInsert, *miDelete, *miPost,
        *miCancel, *miResetColumns, *miHIlfeKontext, *miClose;
    QMenu *miBearbeiten, *miView, *miOptions;
    QAction *miReportRefresh, *miDruckerReport, *miLabelReport, *miPublishReport, *miInterfaceReport,
        *miReportLayout, *miReportEnde;
    QAction *tbReset, *tbReport, *tbSuchen, *tbInsert, *tbDelete, *tbPost, *tbCancel, *tbHilfeKontext, *tbClose;
    QAction *tbReportRefresh, *tbDruckerReport, *tbLabelReport, *tbPublishReport, *tbInterfaceReport,
        *tbReportLayout, *tbReportEnde;
    QSpinBox *fld_ZoomFaktor; // the zoom field with its up-down

    // A window that shows no records and no reports: their commands and the
    // menus "Bearbeiten", "Ansicht" and "Optionen" are not shown.
    void HideRecordAndReportCommands();
    // A button of the tool bar mntb_bearbeiten for a menu item: picking it
    // picks the item, so both run one handler. It stands before `before`,
    // the help button when none is given.
    QAction *AddMenuTool(const char *name, const QString &text, const QString &hint, QAction *menuItem,
                         QAction *before = nullptr);
    // The menu "Log-Fenster" of a window whose report is its log: print,
    // publish and layout, each with its button on the tool bar.
    struct LogCommands
    {
        QMenu *menu;
        QAction *print, *publish, *layout;
        QAction *tbPrint, *tbPublish, *tbLayout;
    };
    LogCommands AddLogCommands(const char *layoutName = "miLogLayout");

    // --- hooks, in their order ---
    virtual void InitWindowBounds();
    void SetWorkWidth(int width);
    virtual void SetSizeLimits(bool workMode);
    virtual void InitWorkPanel();
    void UpdateEnterHint();
    void LoadWindowState();
    void TranslateForm();
    virtual void UpdateActions();
    virtual void UpdateCaption();
    virtual void RefreshData();
    virtual bool CheckSaveChanges();
    virtual void FocusFirstField();
    virtual void CheckRecord();
    virtual void BeforeDeleteRecord();
    virtual void CancelRecord();
    virtual void PostRecord();
    virtual void InsertRecord();
    virtual void DeleteRecord();
    virtual void CloseTables();
    virtual void SaveSettings();
    void ShowWorkMode();
    // What the window's reports are called and how they run (the caption,
    // the layout variant, the header text, which dialogs show). The report
    // actions ask each time they run; the default is the window's caption
    // and variant 1.
    virtual TReportSettings ReportSettings() const;
    virtual void CreateReportDialogs();
    virtual bool SelectReport();
    virtual bool AllowXMLInterface();
    void ShowReportMode();
    void RefreshReport();
    void LoadReportLayout();
    virtual void AdjustReportLayout();
    virtual void BuildReport();
    TPrintOutcome PrintLabels();
    virtual void FillLabels();
    virtual void FillLabel();
    virtual void WriteInterfaceFile();
    // The records of the window's IOF XML list (AllowXMLInterface): the
    // base writes the list's frame around them. nullptr: none.
    virtual std::unique_ptr<TXMLListRecords> XMLListRecords();
    virtual void GetInterfaceHeader(QString &line);
    virtual void GetInterfaceLine(QString &line);
    void SaveWindowState();
    virtual void SetupReportGrid();
    void SetStatusText(const QString &text);
    void SetStateText(const QString &text);

    // The creation sequence; TChildForm wraps its own steps around the base one.
    virtual void CreateSequence();
    // When the form description has been read: translate, place, work mode.
    void Loaded();
    void closeEvent(QCloseEvent *event) override;
    // Closes a window whose opening failed, without a question; dataAway:
    // because the data of the network mode did not answer.
    void CloseNotOpened(bool dataAway);
    // The close query: true when the window may close.
    bool FormCloseQuery();
    void FormClose();
    // The base handler behind miReportEndeClick (the close query calls this one).
    void LeaveReportMode();
    QRect Bounds() const;
    void SetBounds(const QRect &r);
    void SetMaximizeButton(bool on);

private:
    void buildMenus();
    void buildToolBars();
    bool m_notOpened = false;   // the opening failed (CloseNotOpened)
    bool m_dataAway = false;    // and the data did not answer
    bool m_askingToEnd = false; // closeEvent only asks (AskToEnd)
    bool m_endAgreed = false;   // the end asked and the window agreed
    bool m_reportWhole = false; // the last making of the report ran to its end
    QLabel *m_statusPanels[2];
    std::unique_ptr<TChildFormReports> m_reports;
};
