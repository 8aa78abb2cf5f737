#pragma once

#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>

class IMainFormUtil;
class QAction;
class QDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QSpinBox;
class QStatusBar;
class QToolBar;
class QFile;
class THTMLWriter;
class TRptDocument;
class TLabelPrintOut;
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
// reset, refresh) with the save question, and the report actions (print,
// publish, interface file). Descendants fill in the hooks.
//
// A descendant builds its controls on WorkPanel in its constructor (the
// designed size is WorkPanel's size then) and is made through Create<T>():
// construct, then initialize() runs the hooks in their order.
class TChildFormAllg : public QWidget
{
    Q_OBJECT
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

    // The help context of the window; names its report layout files too.
    int HelpContext = 0;

    // --- state ---
    IMainFormUtil *MainFormUtil = nullptr;
    bool Creating = true;
    bool Closing = false;
    bool Switching = false;
    bool Modified = false;
    bool Posting = false;
    bool InsertMode = false;
    bool CancelledInsert = false;
    bool Sizeable = true;
    int DesignWorkWidth = 0, DesignWorkHeight = 0;
    int DesignWidth = 0, DesignHeight = 0;
    QRect WorkRect{-1, -1, -1, -1};   // left, top, width, height
    QRect ReportRect{-1, -1, -1, -1};
    QString WorkCaption;
    QString ReportCaption;
    QString LabelTitle;
    QString HeaderText;
    QString ProgressCaption;
    QString ProgressText;
    QString DeletePrompt;
    int ReportVariant = 1;
    QString LabelLayoutFile;
    TLabelPrintOut *LabelPrintOut = nullptr; // while labels are printed
    bool PrintHeader = true;
    bool ShowPrintDialog = true, ShowLabelDialog = true, ShowPublishDialog = true, ShowInterfaceDialog = true;
    TReportGrid *LogGrid = nullptr;
    TReportGrid *CurrentGrid = nullptr;
    QStringList StatusTexts;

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
    THTMLWriter *HTMLWriter;

    QAction *miReport, *miRefresh, *miSuchen, *miFirst, *miPrior, *miNext, *miLAst, *miInsert, *miDelete, *miPost,
        *miCancel, *miResetColumns, *miHIlfeKontext, *miClose;
    QMenu *miBearbeiten, *miView, *miOptions;
    QAction *miReportRefresh, *miDruckerReport, *miLabelReport, *miPublishReport, *miInterfaceReport,
        *miReportLayout, *miReportEnde;
    QAction *tbReset, *tbReport, *tbSuchen, *tbInsert, *tbDelete, *tbPost, *tbCancel, *tbHilfeKontext, *tbClose;
    QAction *tbReportRefresh, *tbDruckerReport, *tbLabelReport, *tbPublishReport, *tbInterfaceReport,
        *tbReportLayout, *tbReportEnde;
    QSpinBox *fld_ZoomFaktor; // the zoom field with its up-down

    // --- hooks, in their order ---
    virtual void InitWindowBounds();
    virtual void SetWorkWidth(int width);
    virtual void SetSizeLimits(bool workMode);
    virtual void InitWorkPanel();
    virtual void UpdateEnterHint();
    virtual void LoadWindowState();
    virtual void TranslateForm();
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
    virtual void ShowWorkMode();
    virtual void CreateReportDialogs();
    virtual bool SelectReport();
    virtual bool AllowXMLInterface();
    virtual void ShowReportMode();
    virtual void RefreshReport();
    virtual void LoadReportLayout();
    virtual void AdjustReportLayout();
    virtual void BuildReport();
    virtual void GetReportLine(QString &line);
    virtual void PrintLabels();
    virtual void FillLabels();
    virtual void FillLabel();
    virtual void WriteInterfaceFile();
    virtual void WriteXMLHead(QFile &file);
    virtual void WriteXMLTail(QFile &file);
    virtual void GetInterfaceHeader(QString &line);
    virtual void GetInterfaceLine(QString &line);
    virtual void SaveWindowState();
    virtual void SetupReportGrid();
    virtual void FocusForm();
    virtual void SetStatusText(const QString &text);
    virtual void SetStateText(const QString &text);

    // Whether closing now would lose an edit: the window has a change it has
    // neither stored nor reset.
    virtual bool HasPendingChanges() const { return Modified; }

    // --- non-virtual operations ---
    void SetModified(bool value);
    void RefreshReportView();
    void ApplyEditedLayout();
    void SaveStatusPanels();
    void ClearStatusPanels();
    void RestoreStatusPanels();
    QString StatusText(int panel) const;
    // The window's section in the program INI file: its class name.
    QString SectionName() const;
    bool InWorkMode() const;
    bool InReportMode() const;

    // --- handlers ---
    void miReportClick();
    void miRefreshClick();
    virtual void miSuchenClick();
    virtual void miFirstClick();
    virtual void miPriorClick();
    virtual void miNextClick();
    virtual void miLAstClick();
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
    // The creation sequence; TChildForm wraps its own steps around the base one.
    virtual void CreateSequence();
    // When the form description has been read: translate, place, work mode.
    void Loaded();
    void closeEvent(QCloseEvent *event) override;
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
    QLabel *m_statusPanels[2];
};
