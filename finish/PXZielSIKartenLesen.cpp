/*
 * Reads SPORTident cards from a station and enters them into the current stage of the competition.
 * The driver's cardsRead signal goes through WMSIData to a TCardReadout, which hands each card to
 * a TCardEntry and calls back here to fill the bottom fields, add lines to the log grid and queue
 * the runner for quick-result labels. Cards can also be entered in a batch, from a card log file
 * or from a station's memory; m_batchBusy holds back the reader's cards until afterBatch runs.
 * AssignTables, OpenTables and InitForm must run in that order, because InitForm builds the entry
 * on the archive that OpenTables found. CloseTables writes waiting cards to the card log before it
 * deletes the readout and then the entry.
 */
#include "finish/PXZielSIKartenLesen.h"

#include "finish/CardBatchReport.h"
#include "finish/CardReadout.h"
#include "finish/OLZielSIStationenAuslesen.h"

#include "controls/DWCombo.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/OutputChoices.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/WarteBox.h"
#include "core/SIKarten.h"
#include "core/SIKartenTXT.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "deviceviews/DeviceStation.h"
#include "deviceviews/DriverView.h"
#include "deviceviews/PXSICfgDlg.h"
#include "deviceviews/SIKartenDialogs.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/Clock.h"
#include "platform/OutsideSignals.h"
#include "platform/Database.h"
#include "platform/LockWait.h"
#include "platform/SerialPort.h"
#include "platform/ServerLook.h"
#include "platform/ServerStatus.h"
#include "platform/SilentAbort.h"
#include "platform/Sound.h"
#include "platform/Table.h"
#include "reports/DWLabelPrintDlg.h"
#include "reports/DWLabels.h"
#include "reports/RptGrids.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Used both as the help context and as the key of the log grid's layout file in
// ReportFileName(ReadoutHelp, 0), so a change here moves both.
constexpr int ReadoutHelp = 6110;
// Values for m_report.ReportVariant: BuildReport builds the log report for LogReportVariant and
// the batch lines for the two entry variants, and PrintQuickQueue sets LabelVariant before
// printing.
constexpr int LogReportVariant = 7;
constexpr int LogEntryVariant = 8;
constexpr int StationEntryVariant = 9;
constexpr int LabelVariant = 5;

// Runs a slot and swallows only SilentAbort, so an aborted command ends quietly; any other
// exception leaves the lambda.
template <typename F> void guarded(F &&f)
{
    try {
        f();
    } catch (const SilentAbort &) {
    }
}

// The questions about a card's owner, answered by the user in the program's dialogs.
class TWindowCardQuestions : public TCardQuestions
{
public:
    // Both answers come from the modal dialogs AskOwnerStartNo and AskYesNo, so entering a card
    // can stop for the user.
    int OwnerStartNo(int startNo, qint32 cardNumber) override { return AskOwnerStartNo(startNo, cardNumber); }
    bool YesNo(const QString &caption, const QString &text) override { return AskYesNo(caption, text); }
};

// A function-local static of a class with no data members: one instance, made on first use, serves
// the reader's entry and every batch entry.
TWindowCardQuestions &windowQuestions()
{
    static TWindowCardQuestions questions;
    return questions;
}

} // namespace

// Builds the widgets, the menu commands and the empty table objects; the tables get their names
// and databases only in AssignTables.
TPXZielSIKartenLesenForm::TPXZielSIKartenLesenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("SI-Karten lesen"));
    HelpContext = ReadoutHelp;
    WorkPanel->resize(900, 520);
    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);

    m_formatPanel = new QWidget(WorkPanel);
    m_formatPanel->setObjectName(QStringLiteral("FormatPanel"));
    auto *rows = new QVBoxLayout(m_formatPanel);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    auto *top = new QHBoxLayout;
    auto *options = new QHBoxLayout;
    rows->addLayout(top);
    rows->addLayout(options);
    // Puts a caption label, with the control as its buddy, and then the control into the top row.
    const auto labelled = [&](const QString &caption, QWidget *control) {
        auto *label = new QLabel(caption, m_formatPanel);
        label->setBuddy(control);
        top->addWidget(label);
        top->addWidget(control);
    };
    fld_SchnellwModus = new QComboBox(m_formatPanel);
    fld_SchnellwModus->setObjectName(QStringLiteral("fld_SchnellwModus"));
    fld_SchnellwModus->setToolTip(QStringLiteral("Druckmodus für Schnellwertung"));
    labelled(QStringLiteral("Schnellwertung"), fld_SchnellwModus);
    // The three output combos are kept in fields; EntrySettings, LoadOutputChoices and
    // SaveOutputChoices read them from there.
    const TOutputChoices output =
        MakeOutputChoices(m_formatPanel, QStringLiteral("Zeitformat"), QStringLiteral("Namen"));
    output.AddTo(top);
    fld_RptzeitFormat = output.Format;
    fld_StartZeitAbs = output.Clock;
    fld_NameLayout = output.Names;
    fld_SIQuickRead = new QCheckBox(QStringLiteral("Schnelles Lesen"), m_formatPanel);
    fld_SIQuickRead->setObjectName(QStringLiteral("fld_SIQuickRead"));
    fld_SIQuickRead->setToolTip(QStringLiteral("Lesen von SICard6/7 beschleunigen (siehe Online-Hilfe!)"));
    // InitForm sets the driver's BlockSet from this box after loading, so checked here means the
    // station starts in quick-read mode unless the box is changed before InitForm runs.
    fld_SIQuickRead->setChecked(true);
    options->addWidget(fld_SIQuickRead);
    fld_SISilentMode = new QCheckBox(QStringLiteral("Stilles Lesen"), m_formatPanel);
    fld_SISilentMode->setObjectName(QStringLiteral("fld_SISilentMode"));
    fld_SISilentMode->setToolTip(QStringLiteral("Problemfälle werden automatisch auf Reserveplätze gespeichert"));
    options->addWidget(fld_SISilentMode);
    options->addStretch(1);
    top->addStretch(1);
    // Each wide enough for its longest entry ("Automatisch [24]" for the mode).
    fld_SchnellwModus->addItems({QStringLiteral("Warteschlange"), QStringLiteral("Automatisch [24]")});
    // The width is measured with these two items plus 24 pixels. InitForm later clears the list
    // and puts in the three translated modes, and the minimum width stays as measured here.
    fld_SchnellwModus->setMinimumWidth(fld_SchnellwModus->sizeHint().width() + 24);
    output.FitWidths();
    m_formatPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_formatPanel);

    ReportGrid = new TReportGrid(WorkPanel);
    ReportGrid->setObjectName(QStringLiteral("ReportGrid"));
    layout->addWidget(ReportGrid, 1);

    // The card entered last.
    BottomPanel = new QWidget(WorkPanel);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomPanel->setToolTip(QStringLiteral("Zuletzt gelesene SI-Karte"));
    auto *bottom = new QHBoxLayout(BottomPanel);
    bottom->setContentsMargins(4, 2, 4, 2);
    // Adds a read-only line edit that never takes focus. Only fields wider than 150 get stretch
    // factor 1: the name field (240) grows with the window, while card number (90), start number
    // (60) and time (90) keep their size.
    const auto shown = [&](const char *name, const QString &hint, int width) {
        auto *e = new QLineEdit(BottomPanel);
        e->setObjectName(QLatin1String(name));
        e->setToolTip(hint);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setMinimumWidth(width);
        bottom->addWidget(e, width > 150 ? 1 : 0);
        return e;
    };
    fld_LesKartenNr = shown("fld_LesKartenNr", QStringLiteral("SI-Kartennummer"), 90);
    fld_LesStartNr = shown("fld_LesStartNr", QStringLiteral("Startnummer"), 60);
    fld_Zeit = shown("fld_Zeit", QStringLiteral("Zeit"), 90);
    fld_LesName = shown("fld_LesName", QStringLiteral("Name"), 240);
    bottom->addStretch(0);
    BottomPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(BottomPanel);

    // Only created here. SILostDB goes onto the archive database and the others onto the
    // competition database in AssignTables.
    KatDB = NewTable("KatDB");
    ClubDB = NewTable("ClubDB");
    BAhnenDB = NewTable("BAhnenDB");
    BahnTeilDB = NewTable("BahnTeilDB");
    BahnPostenDB = NewTable("BahnPostenDB");
    TeilnzeitDB = NewTable("TeilnzeitDB");
    SITeilnDB = NewTable("SITeilnDB");
    SILostDB = NewTable("SILostDB");

    // --- menus and tool bar ---
    const auto action = [this](QMenu *menu, const char *name, const QString &text, auto &&slot) {
        auto *a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [slot] { guarded(slot); });
        return a;
    };
    miZielSchnellwertung = mn_Bearbeiten->addAction(QStringLiteral("Schnellwertung"));
    miZielSchnellwertung->setObjectName(QStringLiteral("miZielSchnellwertung"));
    connect(miZielSchnellwertung, &QAction::triggered, this, [this] { guarded([&] { miZielSchnellwertungClick(); }); });
    tbZielSchnellwertung =
        AddMenuTool("tbZielSchnellwertung", QStringLiteral("0"), QStringLiteral("Schnellwertungs-Abschnitte drucken"),
                    miZielSchnellwertung);

    // The station owns the driver; m_treiber stays valid only while m_station lives, which is why
    // the destructor deletes the station last.
    m_station = new TSIStation(this, BottomPanel);
    m_station->AddCommands(mn_Bearbeiten, QStringLiteral("SPORTident"), mntb_bearbeiten, tbHilfeKontext,
                         QStringLiteral("SI-Lesestation starten"));
    m_treiber = m_station->Treiber;
    // The station put its commands into a submenu; taking the parent of miSIRestart puts
    // "Verarbeitung" into the same submenu.
    auto *stationMenu = qobject_cast<QMenu *>(m_station->miSIRestart->parent());
    miSICfg = action(stationMenu, "miSICfg", QStringLiteral("Verarbeitung"), [this] { miSICfgClick(); });
    tbSICfg = AddMenuTool("tbSICfg", QStringLiteral("Verarbeitung"),
                          QStringLiteral("Einstellungen zur Verarbeitung der SI-Karten"), miSICfg);

    // AddLogCommands returns the print, publish and layout commands together with their tool
    // buttons, and they are kept under the form's own names.
    const LogCommands log = AddLogCommands("miLogLayout1");
    miLogReport = log.print;
    miPublishLog = log.publish;
    miLogLayout1 = log.layout;
    tbLogReport = log.tbPrint;
    tbPublishLog = log.tbPublish;
    tbLogLayout = log.tbLayout;
    miSIStationenAuslesen = mn_Bearbeiten->addAction(QStringLiteral("Lese-Station auslesen"));
    miSIStationenAuslesen->setObjectName(QStringLiteral("miSIStationenAuslesen"));
    connect(miSIStationenAuslesen, &QAction::triggered, this, [this] { guarded([&] { miSIStationenAuslesenClick(); }); });
    tbSIStationenAusLesen =
        AddMenuTool("tbSIStationenAusLesen", QStringLiteral("Lese-Station"),
                    QStringLiteral("SI-Karten aus einer Lese-Station auslesen und in den Wettkampf eintragen"),
                    miSIStationenAuslesen);
    QMenu *silogMenu = mn_Bearbeiten->addMenu(QStringLiteral("Log-Datei"));
    silogMenu->setObjectName(QStringLiteral("miSILog"));
    miSILogReport = action(silogMenu, "miSILogReport", QStringLiteral("Bericht"), [this] { miSILogReportClick(); });
    miSILogRestore = action(silogMenu, "miSILogRestore", QStringLiteral("Eintragen"), [this] { miSILogRestoreClick(); });
    miSILogClear = action(silogMenu, "miSILogClear", QStringLiteral("Löschen"), [this] { miSILogClearClick(); });

    fld_LogZoomFaktor = new QSpinBox(this);
    fld_LogZoomFaktor->setObjectName(QStringLiteral("fld_LogZoomFaktor"));
    fld_LogZoomFaktor->setToolTip(QStringLiteral("Zoom in %"));
    // The range is 0 to 150. LoadLogLayout overwrites the start value of 100 with the grid's
    // stored zoom while m_loading is set, so that change does not redraw the grid.
    fld_LogZoomFaktor->setRange(0, 150);
    fld_LogZoomFaktor->setValue(100);
    mntb_bearbeiten->insertWidget(tbHilfeKontext, fld_LogZoomFaktor);
    tbReport->setToolTip(QStringLiteral("Vorläufiges Ergebnis ausgeben"));

    // The window reads cards; it has no records to type, step through or delete.
    for (QAction *a : {miSuchen, tbSuchen, miInsert, tbInsert, miDelete, tbDelete, miPost, tbPost, miCancel, tbCancel,
                       miFirst, miPrior, miNext, miLAst})
        a->setVisible(false);
    // fld_indexname sits in the tool bar through a widget action, so it is hidden by finding the
    // action that carries it.
    for (QAction *a : mntb_bearbeiten->actions())
        if (mntb_bearbeiten->widgetForAction(a) == fld_indexname)
            a->setVisible(false);

    // One dialog serves both the log report and the log restore. ExistingFile lets only an
    // existing file be chosen, and InitForm points the dialog at the competition's own log.
    LogOpenDialog = new QFileDialog(this, QStringLiteral("SPORTident Log-Datei auswählen"));
    LogOpenDialog->setObjectName(QStringLiteral("LogOpenDialog"));
    LogOpenDialog->setNameFilter(MLTranslate(QStringLiteral("SPORTident Log-Dateien (*.sid *.smd)")));
    LogOpenDialog->setDefaultSuffix(QStringLiteral("sid"));
    LogOpenDialog->setFileMode(QFileDialog::ExistingFile);
    LogOpenDialog->setOption(QFileDialog::ReadOnly);

    // Both handlers run through guarded, so a SilentAbort while cards are entered or errors are
    // shown does not leave the slot.
    connect(m_station, &TSIStation::cardsRead, this, [this] { guarded([&] { WMSIData(); }); });
    connect(m_treiber, &TAESTreiber::WM_SIERROR, this, [this] { guarded([&] { WMSIError(); }); });
    // The status bar follows the station: a green lamp after "Starten" ends
    // the "nicht bereit" it showed.
    connect(m_treiber, &TAESTreiber::LEDChanged, this, [this](int state) {
        // The flag limits this to the not-ready text that WMSIError set: other status texts are
        // left alone when the lamp changes.
        if (m_stationNotReady && (state == 0 || state == 3)) {
            m_stationNotReady = false;
            SetStatusText(QString());
        }
    });
    // The quick-read box and the zoom spin box have handlers that return while m_loading is set,
    // so the values InitForm loads do not start work.
    connect(fld_SIQuickRead, &QCheckBox::clicked, this, [this] { fld_SIQuickReadClick(); });
    connect(fld_RptzeitFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, [this] { fld_RptzeitFormatChange(); });
    connect(fld_StartZeitAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, [this] { fld_RptzeitFormatChange(); });
    connect(fld_LogZoomFaktor, &QSpinBox::valueChanged, this, [this] { fld_LogZoomFaktorChange(); });
    connect(fld_SchnellwModus, &QComboBox::activated, this, [this] { guarded([&] { fld_SchnellwModusClick(); }); });
}

// Dropped first, so that no server-status signal reaches the readout while the window is being
// torn down.
TPXZielSIKartenLesenForm::~TPXZielSIKartenLesenForm()
{
    // The card readout hears the server status; the card entry it works on
    // closes its tables below.
    DropOutsideConnections(this);
    // Gone with the window: nothing of the window may run when it goes.
    if (m_stationDialog) {
        // Without this, deleting the dialog would emit destroyed and run EndStationEntry, which
        // restarts the station that is deleted next.
        disconnect(m_stationDialog, nullptr, this, nullptr);
        delete m_stationDialog.data();
    }
    // Deleted last: m_treiber belongs to it, and the readout uses the driver until CloseTables
    // deletes the readout.
    delete m_station;
}

void TPXZielSIKartenLesenForm::AssignTables()
{
    // The stage is at least 1: a CurStage of 0 gives stage 1 and suffix "1".
    m_stage = WKCfg().CurStage < 1 ? 1 : WKCfg().CurStage;
    m_stageSuffix = QString::number(m_stage);
    // ChildDB and RptDB both read the participant table Teiln; all tables listed here go onto the
    // competition database.
    const QList<std::pair<Table *, const char *>> tables = {
        {ChildDB, "Teiln"},         {RptDB, "Teiln"},      {KatDB, "Kat"},         {ClubDB, "Club"},
        {BAhnenDB, "Bahnen"},       {BahnTeilDB, "BahnTeil"}, {BahnPostenDB, "BahnPosten"},
        {TeilnzeitDB, "TeilnZeit"}, {SITeilnDB, "SITeiln"}};
    for (const auto &[t, name] : tables) {
        t->setTableName(QLatin1String(name));
        WKDaten().SetWKDatabase(*t);
    }
    // BahnTeilDB and BahnPostenDB get their index names here.
    BahnTeilDB->setIndexName(QStringLiteral("TbNr"));
    BahnPostenDB->setIndexName(QStringLiteral("PNr"));
    // SILost lives in the archive database, so it is set up apart from the list above.
    SILostDB->setTableName(QStringLiteral("SILost"));
    WKDaten().SetArchiveDatabase(*SILostDB);
}

void TPXZielSIKartenLesenForm::OpenTables()
{
    // Arguments (0, 0) name the competition's own card log; ChooseLogFile may later point
    // m_logFileName at another file.
    m_logFileName = WKDaten().GetSILogFileName(0, 0);
    {
        // Made when missing (and an old one saved away) before the first card comes.
        QFile log;
        // The QFile only lives in this block, so the log is closed again at once; the point is
        // that it exists before the first card.
        OpenSILog(m_logFileName, log);
    }
    // The archive that tells lost cards; when there is none, cards are
    // entered all the same. One on the server is asked for by the looks'
    // thread (LookForArchive): its first session may wait for the server as
    // long as a new session does.
    m_archive.clear();
    m_archivePending = false;
    const QString archive = WKDaten().ArchiveDatabase();
    // A server archive is not opened here: it stays pending and LookForArchive asks for it later.
    // A local archive that exists is opened at once. A local one that is missing leaves m_archive
    // empty and SILostDB closed, which is why the later loops check active().
    if (Database::isServerName(archive)) {
        m_archivePending = true;
    } else if (Database::exists(archive)) {
        m_archive = archive;
        OpenTable(*SILostDB);
    }
    // SILostDB is not in this list: it is opened only above, or by ArchiveAnswered.
    for (Table *t : {SITeilnDB, BAhnenDB, BahnTeilDB, BahnPostenDB, TeilnzeitDB, ClubDB, KatDB, ChildDB, RptDB})
        OpenTable(*t);
}

void TPXZielSIKartenLesenForm::InitForm()
{
    // m_loading stays true until the readout is set up, so the quick-read and zoom handlers ignore
    // the values loaded here.
    TChildForm::InitForm();
    m_loading = true;
    HelpContext = ReadoutHelp;
    m_report.HeaderText = WKCfg().Name;
    m_report.LabelTitle = MLTranslate(QStringLiteral("Schnellwertungsabschnitte"));
    m_report.LogGrid = ReportGrid;
    Reports().CurrentGrid = ReportGrid;
    LoadLogLayout();
    // Starts every opening with an empty label queue and disabled label commands.
    ClearQuickQueue();

    const TPXAppCfg &app = AppCfg();
    LoadOutputChoices(app, fld_RptzeitFormat, fld_StartZeitAbs, fld_NameLayout);
    fld_RptzeitFormatChange();
    // A stored mode outside 0..2 is clamped, so a stored 5 becomes 2.
    m_mode = qBound(0, int(app.SheetMode), 2);
    fld_SchnellwModus->clear();
    fld_SchnellwModus->addItems({MLTranslate(QStringLiteral("Keine")), MLTranslate(QStringLiteral("Warteschlange")),
                                 MLTranslate(QStringLiteral("Automatisch"))});
    // setCurrentIndex does not emit activated, so fld_SchnellwModusClick does not run here; the
    // automatic case is handled just below.
    fld_SchnellwModus->setCurrentIndex(m_mode);

    LogOpenDialog->selectFile(m_logFileName);
    LogOpenDialog->setDirectory(QFileInfo(m_logFileName).absolutePath());
    m_report.ShowLabelDialog = true;
    SetModified(false);
    UpdateCaption();
    if (m_mode == QuickResultMode::Automatic)
        AutomaticLabelSettings();
    // The reserve category must exist before any card is entered, because silent mode saves
    // problem cards there.
    WKDaten().EnsureReserveCategory(*KatDB);

    // The reader's entry is built on the archive known now, which is empty while the server
    // archive is pending; SetArchivePending tells the entry so.
    m_entry = std::make_unique<TCardEntry>(WKDaten().WKDatabase(), m_archive, EntrySettings(), &windowQuestions());
    m_entry->SetArchivePending(m_archivePending);
    if (m_archivePending) {
        // The timer is made once and reused when the window is opened again; the direct call asks
        // at once instead of waiting a full interval.
        if (!m_archiveTimer) {
            m_archiveTimer = new QTimer(this);
            m_archiveTimer->setInterval(ArchiveLookMs);
            connect(m_archiveTimer, &QTimer::timeout, this, [this] { LookForArchive(); });
        }
        m_archiveTimer->start();
        LookForArchive();
    }
    // The readout keeps references to the driver and the entry, so CloseTables deletes it before
    // it resets m_entry.
    m_readout = new TCardReadout(*m_treiber, *m_entry, this);
    // Reloads the settings before each card, so a change to silent mode or to the output combos
    // applies from the next card on.
    m_readout->BeforeCard = [this] { m_entry->Settings = EntrySettings(); };
    m_readout->OnCard = [this](const TControlCard &, const TCardEntryResult &result) {
        switch (result.outcome) {
        case TCardOutcome::Stored:
            ShowReadResult(result);
            break;
        case TCardOutcome::BadCard:
        case TCardOutcome::Failed:
            ShowError(CardEntryFailureText(result));
            break;
        case TCardOutcome::Repeated:
            // A repeated card shows a line only when the first read was kept; otherwise nothing
            // appears.
            if (result.keptFirstRead) {
                // The line below speaks of the card just read: the fields show it and its runner.
                ShowCardAndRunner(result.read);
                ReportGrid->AddTextRow(KeptFirstReadText(result), true);
                ReportGrid->viewport()->update();
            }
            break;
        case TCardOutcome::Dropped:
            break;
        }
        // Clears only the waiting text that OnWaiting put up, not any other status.
        if (m_cardWaitingShown) {
            m_cardWaitingShown = false;
            SetStatusText(QString());
        }
    };
    // The card stays in the station unanswered; the runner waits or reads it again later.
    m_readout->OnWaiting = [this](const TControlCard &card, const TCardEntryResult &result) {
        m_cardWaitingShown = true;
        // The card put in last and its runner, also when it waits behind another.
        ShowCardAndRunner(m_readout->LastCardWaiting());
        // A store given up for a server that has meanwhile been found silent
        // waits for a server away, not for a slow one.
        const bool away = result.databaseAway || (result.serverSlow && !ServerStatus::instance().reachable());
        SetStatusText(away ? CardsWaitingText(m_readout->CardsWaiting(), card.CardNumber, ClockNow().time())
                           : CardsWaitingForLockText(m_readout->CardsWaiting(), result.serverSlow));
    };
    m_readout->OnWaitedLong = [this](qint32 cardNumber, bool serverSlow) {
        // Gone by itself once the card is stored (or no longer waits): it
        // never stays saying "noch nicht gespeichert" of a stored card. The
        // readout goes on behind it meanwhile.
        const QPointer<TCardReadout> readout = m_readout;
        const QString text =
            serverSlow ? MLTranslate(QStringLiteral("Die SI-Karte %1 ist noch nicht gespeichert: der Server antwortet "
                                                    "seit über 10 Sekunden nicht."))
                                 .arg(cardNumber)
                             + QStringLiteral("\\\\n")
                             + MLTranslate(QStringLiteral("Sie wird von selbst gespeichert, sobald der Server wieder "
                                                          "antwortet; erst dann gibt die Station das Signal."))
                       : MLTranslate(QStringLiteral("Die SI-Karte %1 ist noch nicht gespeichert: eine andere "
                                                    "Arbeitsstation schreibt seit über 10 Sekunden."))
                                 .arg(cardNumber)
                             + QStringLiteral("\\\\n")
                             + MLTranslate(QStringLiteral("Sie wird von selbst gespeichert, sobald die andere "
                                                          "Arbeitsstation fertig ist; erst dann gibt die Station "
                                                          "das Signal."));
        // The condition is polled; the box closes itself once the readout is gone or its first
        // waiting card is another one, that is, once this card was stored.
        ShowMessageUntil(QStringLiteral("SI-Karte wartet"), text,
                         [readout, cardNumber] { return !readout || readout->FirstCardWaiting() != cardNumber; });
    };
    m_loading = false;

    // When the options were not confirmed, the settings dialog opens before the station starts, so
    // the first card already uses them.
    if (!WKCfg().SIOptionsOK) {
        ShowMessageBox(WorkCaption, QStringLiteral("Bitte überprüfen Sie die SPORTident Einstellungen."));
        miSICfgClick();
    }
    // Attach comes first; OwnerHandlesErrors is set before Start, so the first start already runs
    // with it.
    m_station->Attach();
    m_treiber->OwnerHandlesErrors = true;
    m_station->Start();
    // Set here because fld_SIQuickReadClick ignored the box while m_loading was true; it uses the
    // same "6"/"8" choice.
    m_treiber->BlockSet = fld_SIQuickRead->isChecked() ? QStringLiteral("6") : QStringLiteral("8");
}

// Loads the user's saved layout first and falls back to the standard one; when both fail the
// window shows an error and aborts its opening.
void TPXZielSIKartenLesenForm::LoadLogLayout()
{
    const QString layout = ReportFileName(ReadoutHelp, 0);
    if (!ReportGrid->LoadLayout(layout) && !ReportGrid->LoadStandardLayout(layout)) {
        ShowError(QStringLiteral("Das Berichts-Layout ist beschaedigt oder nicht vorhanden.") + QStringLiteral("\\\\n")
                  + MLTranslate(QStringLiteral("Bitte reparieren Sie Ihre Installation mit dem Setup-Programm.")));
        Abort();
    }
    ReportGrid->UseLine(1);
    // Runs while m_loading is set, so fld_LogZoomFaktorChange does not redraw; the spin box just
    // shows the grid's stored zoom.
    fld_LogZoomFaktor->setValue(ReportGrid->Zoom);
    ReportGrid->PrepareLayout();
    ReportGrid->LogMode = true;
    ReportGrid->ShowRows();
    ReportGrid->show();
}

// Built anew on each call from the configuration, the stage and the competition's own log. The
// silent box and the three output combos then override mode, time format, clock time and name
// layout.
TCardEntrySettings TPXZielSIKartenLesenForm::EntrySettings() const
{
    TCardEntrySettings s = TCardEntrySettings::Of(WKCfg(), AppCfg(), m_stage, WKDaten().GetSILogFileName(0, 0));
    s.mode = fld_SISilentMode->isChecked() ? TCardEntryMode::Silent : TCardEntryMode::Interactive;
    s.timeFormat = fld_RptzeitFormat->WKZeitTyp();
    s.clockTime = fld_StartZeitAbs->ZeitAbsolut();
    s.nameLayout = fld_NameLayout->NameLayout();
    return s; // cards go into the competition's own log, whichever file the log commands list

}

// Takes its time and name options from EntrySettings, so labels and read lines show times alike;
// the heading is the competition name from m_report.
TQuickResultSettings TPXZielSIKartenLesenForm::LabelSettings() const
{
    const TCardEntrySettings e = EntrySettings();
    TQuickResultSettings s;
    s.competition = m_report.HeaderText;
    s.stage = m_stage;
    s.clockTime = e.clockTime;
    s.timeFormat = e.timeFormat;
    s.nameLayout = e.nameLayout;
    s.zeroTime = e.zeroTime;
    s.zeroDate = e.zeroDate;
    s.card = e.card;
    return s;
}

// ---------------------------------------------------------------------------
// Reading cards

int TPXZielSIKartenLesenForm::CardsWaiting() const
{
    // While the readout holds cards back, its count is the one that matters; otherwise the
    // driver's own queue is counted.
    if (m_readout && m_readout->Waiting())
        return m_readout->CardsWaiting();
    return m_treiber->CardsWaiting();
}

// When it returns early the cards stay in the driver; afterBatch processes them once the batch
// ends, and a busy readout ends its own run.
void TPXZielSIKartenLesenForm::WMSIData()
{
    // A batch's cards come first; the reader's follow when it is done.
    if (!m_readout || m_readout->Busy() || m_batchBusy)
        return;
    m_entry->Settings = EntrySettings();
    m_readout->ProcessReadCards();
}

void TPXZielSIKartenLesenForm::ShowCardAndRunner(const TReadResult &r)
{
    // A card or start number of 0 or below shows an empty field, so a card without a known runner
    // leaves the start number blank.
    fld_LesKartenNr->setText(r.SIKartenNr > 0 ? QString::number(r.SIKartenNr) : QString());
    fld_LesStartNr->setText(r.StartNr > 0 ? QString::number(r.StartNr) : QString());
    fld_LesName->setText(r.Name);
    // The time is cleared so that a waiting or repeated card does not show the previous runner's
    // time; ShowReadResult fills it afterwards.
    fld_Zeit->clear();
}

void TPXZielSIKartenLesenForm::ShowReadResult(const TCardEntryResult &result)
{
    const TReadResult &r = result.read;
    ShowCardAndRunner(r);
    // The time shown is finish minus start, in the chosen time format.
    fld_Zeit->setText(WKZeitToStr(SubWKZeit(r.Finish, r.Start), fld_RptzeitFormat->WKZeitTyp()));

    // "Gelesen": when the card was read, also for one that had to wait before it was stored.
    const QDateTime read = ValueToQDateTime(result.readTime);
    // When the read time is not valid, the clock's time now is used as "Gelesen".
    const TReadResultLines lines = ReadResultLines(
        r, TReadResultFormat{fld_RptzeitFormat->WKZeitTyp(), fld_StartZeitAbs->ZeitAbsolut(),
                             WKCfg().StZT[size_t(m_stage)], read.isValid() ? read.time() : ClockNow().time()});
    QString row;
    ReportGrid->NewLineRow(1, row);
    for (auto it = lines.cells.begin(); it != lines.cells.end(); ++it)
        ReportGrid->SetLineCell(1, row, 0, it.key(), it.value());
    ReportGrid->AppendLine1Row(row, true);
    for (const QString &text : lines.texts)
        ReportGrid->AddTextRow(text, true);
    if (lines.errorSound)
        ErrorSound();
    ReportGrid->viewport()->update();

    // No label is queued in mode None or for a card without a participant (IdNr of 0 or below).
    if (m_mode == QuickResultMode::None || r.IdNr <= 0)
        return;
    // AddUnique keeps one label per participant, also when a card is read twice.
    m_queue.AddUnique(r.IdNr);
    UpdateActions();
    // When QuickResultSheetFull says the queue fills a sheet, it prints at once and the label
    // dialog is not shown for later sheets.
    if (QuickResultSheetFull(m_mode, m_queue.Count(), m_labelsPerPage)) {
        PrintQuickQueue();
        m_report.ShowLabelDialog = false;
    }
}

void TPXZielSIKartenLesenForm::WMSIError()
{
    // A read error only restarts the station and notes it in the status bar. Any other error
    // closes the port and shows a box.
    const QString device = MLTranslate(m_treiber->DeviceName);
    const QString now = ClockNow().toString(QStringLiteral("HH:mm:ss"));
    if (m_treiber->LastError == TAESTreiber::ErrRead) {
        SetStatusText(device + QLatin1Char(' ') + MLTranslate(QStringLiteral(": Lesefehler")) + QStringLiteral("  ") + now);
        m_treiber->StartStation();
        return;
    }
    const QString text = device + QLatin1Char(' ') + MLTranslate(QStringLiteral("nicht bereit"));
    // Closed first: the lamp shows it while the box says which port failed.
    m_treiber->ClosePort();
    // Read by the LEDChanged handler, which clears the status text once the station is back.
    m_stationNotReady = true;
    SetStatusText(text + QStringLiteral("  ") + now);
    ShowError(text + PortNotReadyHint(m_treiber->ComPort));
}

void TPXZielSIKartenLesenForm::miSIrestartClick()
{
    // Clears a not-ready or read-error text before the station is started again.
    SetStatusText(QString());
    m_station->Start();
}

void TPXZielSIKartenLesenForm::miCommCfgClick() { m_station->ConfigurePort(); }

void TPXZielSIKartenLesenForm::miSICfgClick()
{
    // The destructor runs RefreshData after the dialog, also when exec leaves by an exception, so
    // changed settings reach the tables and the entry.
    struct Refresh
    {
        TPXZielSIKartenLesenForm *f;
        ~Refresh() { f->RefreshData(); }
    } refresh{this};
    TPXSICfgForm dialog(this, m_stage);
    dialog.exec();
}

void TPXZielSIKartenLesenForm::fld_SIQuickReadClick()
{
    if (m_loading)
        return;
    // Ignored while loading; InitForm sets the same value itself after loading.
    m_treiber->BlockSet = fld_SIQuickRead->isChecked() ? QStringLiteral("6") : QStringLiteral("8");
}

void TPXZielSIKartenLesenForm::fld_RptzeitFormatChange()
{
    // Clock time needs hours, so choosing clock time makes the format show hours; InitForm calls
    // this once after loading the choices.
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_RptzeitFormat->EnsureHourFormat();
}

void TPXZielSIKartenLesenForm::fld_LogZoomFaktorChange()
{
    // Skipped while the window is created, loaded or switched, so only a change by the user
    // redraws the grid.
    if (Creating || m_loading || Switching)
        return;
    ReportGrid->Zoom = fld_LogZoomFaktor->value();
    ReportGrid->PrepareLayout();
    ReportGrid->ShowRows();
}

void TPXZielSIKartenLesenForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // The label commands work only in a visible window with queued runners; the button's text
    // shows the count, for example "3".
    const bool waiting = isVisible() && !m_queue.isEmpty();
    miZielSchnellwertung->setEnabled(waiting);
    tbZielSchnellwertung->setEnabled(waiting);
    tbZielSchnellwertung->setText(QString::number(m_queue.Count()));
}

void TPXZielSIKartenLesenForm::RefreshData()
{
    TChildForm::RefreshData();
    // Only open tables are refreshed; the archive table may be closed.
    for (Table *t : {SILostDB, SITeilnDB, BAhnenDB, BahnTeilDB, BahnPostenDB, TeilnzeitDB, ClubDB, KatDB, RptDB})
        if (t->active())
            t->refresh();
    // While the readout works on a card its settings are left alone; BeforeCard sets them for the
    // next card.
    if (m_entry && !(m_readout && m_readout->Busy()))
        m_entry->Settings = EntrySettings();
}

// ---------------------------------------------------------------------------
// The card log report

void TPXZielSIKartenLesenForm::miSILogReportClick()
{
    // Pending edits are settled first; cancelling the dialog or choosing no file does nothing.
    if (!CheckSaveChanges())
        return;
    if (LogOpenDialog->exec() != QDialog::Accepted || LogOpenDialog->selectedFiles().isEmpty())
        return;
    ShowLogReport(LogOpenDialog->selectedFiles().constFirst());
}

bool TPXZielSIKartenLesenForm::ChooseLogFile(const QString &logFile, int variant, const QString &caption)
{
    // File, variant and caption are set before the version check, so a rejected file still becomes
    // m_logFileName.
    m_logFileName = logFile;
    LogOpenDialog->setDirectory(QFileInfo(m_logFileName).absolutePath());
    m_report.ReportVariant = variant;
    m_report.ReportCaption = MLTranslate(caption);
    if (IsSILogCurrent(m_logFileName))
        return true;
    ShowError(QStringLiteral("Die Log-Datei stammt aus einer älteren Version."));
    return false;
}

void TPXZielSIKartenLesenForm::ShowLogReport(const QString &logFile)
{
    if (!ChooseLogFile(logFile, LogReportVariant, QStringLiteral("SI-Karten Log-Datei")))
        return;
    ShowReportMode();
}

void TPXZielSIKartenLesenForm::SetupReportGrid() { ChildDBReport->UseLine(1); }

void TPXZielSIKartenLesenForm::BuildReport()
{
    // Refreshed first, so the report sees the cards just entered.
    RefreshData();
    TChildForm::BuildReport();
    // Any other variant gets only the base report.
    if (m_report.ReportVariant == LogReportVariant)
        BuildLogReport(m_logFileName, LabelSettings(), *ChildDBReport);
    // The cards were entered by the command; a rebuild only shows their lines again.
    else if (m_report.ReportVariant == LogEntryVariant || m_report.ReportVariant == StationEntryVariant)
        BuildCardBatchReport(m_entryBlocks, *ChildDBReport);
}

// ---------------------------------------------------------------------------
// Entering stored cards: a station's memory, a card log

std::unique_ptr<TCardEntry> TPXZielSIKartenLesenForm::batchEntry() const
{
    // A second entry in batch mode, on the same database, archive and questions as the reader's;
    // it copies the pending flag, so batch cards are handled the same way while the archive is
    // still unknown.
    TCardEntrySettings settings = EntrySettings();
    settings.mode = TCardEntryMode::Batch;
    auto entry = std::make_unique<TCardEntry>(WKDaten().WKDatabase(), m_archive, settings, &windowQuestions());
    entry->SetArchivePending(m_archivePending);
    return entry;
}

void TPXZielSIKartenLesenForm::LookForArchive()
{
    // Only one look runs at a time; timer ticks during a look do nothing.
    if (!m_archivePending || m_archiveLookOut)
        return;
    const QString archive = WKDaten().ArchiveDatabase();
    // Nothing when the server did not answer: asked again at the next tick.
    m_archiveLookOut = PostLook(
        this,
        [archive] {
            try {
                // An empty optional means no answer and becomes an invalid QVariant; the callback
                // then only clears the flag, and the next tick asks again.
                const std::optional<bool> found = Database::existsAsAnswered(archive);
                return found ? QVariant(*found) : QVariant();
            } catch (const std::exception &) {
                return QVariant(); // a login refused: said by the server status
            }
        },
        [this, archive](const QVariant &found) {
            // The archive name captured above goes with the answer, so ArchiveAnswered can drop an
            // answer about a setting that has changed since.
            m_archiveLookOut = false;
            if (found.isValid())
                ArchiveAnswered(archive, found.toBool());
        });
}

void TPXZielSIKartenLesenForm::ArchiveAnswered(const QString &archive, bool found)
{
    // Dropped when the archive is no longer pending, when the window closed (no entry) or when the
    // archive setting changed during the look.
    if (!m_archivePending || !m_entry || archive != WKDaten().ArchiveDatabase())
        return;
    if (found) {
        // The server just answered a new session: this thread's first one to
        // the archive, its reads under the readout's patience.
        const LockWaitLimit patience(TCardReadout::LockWaitMs);
        // When opening fails the archive stays pending and the timer keeps running.
        if (!m_entry->OpenArchive(archive))
            return; // the next tick asks again
        // A failure here is swallowed: the entry has its own archive connection, so cards are
        // still checked.
        try {
            SILostDB->open();
        } catch (const std::exception &) {
            // Only refreshed with the other tables: the entry has its own.
        }
        m_archive = archive;
    }
    // No archive on the server: cards are entered all the same, unchecked
    // by nobody's fault.
    m_archivePending = false;
    m_entry->SetArchivePending(false);
    if (m_archiveTimer)
        m_archiveTimer->stop();
}

void TPXZielSIKartenLesenForm::afterBatch()
{
    // Cards the reader took in during the batch wait in the driver; they are processed now.
    m_batchBusy = false;
    if (m_readout && m_treiber->CardsWaiting() > 0)
        m_readout->ProcessReadCards();
}

void TPXZielSIKartenLesenForm::miSILogRestoreClick()
{
    if (!CheckSaveChanges())
        return;
    if (LogOpenDialog->exec() != QDialog::Accepted || LogOpenDialog->selectedFiles().isEmpty())
        return;
    // The log's cards may overwrite cards already in the competition, so the user confirms first.
    if (!AskYesNo(QStringLiteral("SI-Karten aus der Log-Datei eintragen"),
                  QStringLiteral("Die SI-Karten aus der Log-Datei werden evtl. im Wettkampf vorhandene SI-Karten "
                                 "überschreiben.")))
        return;
    EnterLogFile(LogOpenDialog->selectedFiles().constFirst());
}

void TPXZielSIKartenLesenForm::EnterLogFile(const QString &logFile)
{
    if (!ChooseLogFile(logFile, LogEntryVariant, QStringLiteral("SI-Karten aus der Log-Datei eintragen")))
        return;
    // Set before entering, so WMSIData holds back the reader's cards; the Done destructor runs
    // afterBatch on every exit, also after an exception or a rejected file.
    m_batchBusy = true;
    struct Done
    {
        TPXZielSIKartenLesenForm *f;
        ~Done() { f->afterBatch(); }
    } done{this};
    EnterLogCards();
    ShowReportMode();
}

void TPXZielSIKartenLesenForm::EnterLogCards()
{
    // A log entry replaces earlier batch lines, and the whole file becomes one block.
    m_entryBlocks.clear();
    TCardBatchBlock block;
    // Repainted only: no event is taken while a card is entered.
    TWarteBox progress(QStringLiteral("SI-Karten aus der Log-Datei eintragen"));
    progress.Show();
    int step = 0;
    const TLogEntryStatus status =
        ::EnterLogCards(*batchEntry(), m_logFileName, block, [&](int done, int total) {
            if (step == 0) {
                // The step is a hundredth of the total, but at least 1: a file of 2500 cards gives
                // step 25, a file of 50 cards gives step 1.
                step = qMax(1, total / 100); // a hundred repaints at most, however long the file
                progress.SetRange(step, total);
            }
            // Catches up by as many steps as the count has passed since the last call, never
            // beyond total.
            while (progress.Position() < total && progress.Position() + step <= done)
                progress.Step();
        });
    m_entryBlocks << block;
    // The block is kept even when the file failed, so the report shows what was entered before the
    // failure.
    if (status == TLogEntryStatus::OlderVersion)
        ShowError(QStringLiteral("Die Log-Datei stammt aus einer älteren Version."));
    else if (status == TLogEntryStatus::NotOpened)
        ShowError(QStringLiteral("Die Log-Datei kann nicht gelesen werden."));
}

void TPXZielSIKartenLesenForm::miSIStationenAuslesenClick()
{
    if (!CheckSaveChanges())
        return;
    // The port is released before the dialog opens; every way out that leaves no dialog runs
    // EndStationEntry to take it back.
    BeginStationEntry();
    // Modal without a loop of its own: reading goes on once it is gone.
    TOLZielSIStationenAuslesenForm *dialog = nullptr;
    try {
        dialog = TOLZielSIStationenAuslesenForm::Open(this, this, 5);
    } catch (...) {
        EndStationEntry();
        throw;
    }
    if (!dialog) {
        EndStationEntry();
        return;
    }
    // Kept so the destructor can disconnect and delete a dialog that is still open.
    m_stationDialog = dialog;
    // Station entry ends when the dialog goes, however it is closed.
    connect(dialog, &QObject::destroyed, this, [this] { guarded([&] { EndStationEntry(); }); });
}

void TPXZielSIKartenLesenForm::BeginStationEntry()
{
    // The reader's cards are held back for the whole dialog; the report opens empty in the station
    // variant before any card arrives.
    m_batchBusy = true;
    // The station dialog talks to the station on the same line.
    m_treiber->ReleasePort();
    m_entryBlocks.clear();
    m_report.ReportVariant = StationEntryVariant;
    m_report.ReportCaption = MLTranslate(QStringLiteral("SI-Karten aus der Lese-Station eintragen"));
    ShowReportMode();
}

void TPXZielSIKartenLesenForm::EnterStationCards(const TStationCards &station)
{
    // The earlier value is restored instead of false, so during a station dialog the flag stays
    // true until EndStationEntry.
    const bool wasBusy = m_batchBusy;
    m_batchBusy = true;
    struct Done
    {
        TPXZielSIKartenLesenForm *f;
        bool wasBusy;
        ~Done() { f->m_batchBusy = wasBusy; }
    } done{this, wasBusy};
    // Each memory read adds its own block, and RefreshReport shows all blocks so far.
    m_entryBlocks << ::EnterStationCards(*batchEntry(), station, ClockNow());
    RefreshReport();
}

void TPXZielSIKartenLesenForm::EndStationEntry()
{
    // afterBatch processes the reader's held cards; Start takes back the port that
    // BeginStationEntry released.
    afterBatch();
    m_station->Start();
}

void TPXZielSIKartenLesenForm::miSILogClearClick()
{
    if (!AskYesNo(QStringLiteral("SI-Karten Log-Datei"), QStringLiteral("Die SI-Karten Log-Datei wird gelöscht.")))
        return;
    // Always the competition's own log, whichever file the log commands chose last.
    if (!ClearSILog(WKDaten().GetSILogFileName(0, 0)))
        ShowError(QStringLiteral("Die SI-Karten Log-Datei konnte nicht gelöscht werden."));
}

// ---------------------------------------------------------------------------
// Quick-result labels

void TPXZielSIKartenLesenForm::ClearQuickQueue()
{
    // Also used as cleanup after printing, so the count and commands are reset together with the
    // queue.
    m_queue.Clear();
    tbZielSchnellwertung->setText(QStringLiteral("0"));
    tbZielSchnellwertung->setEnabled(false);
    miZielSchnellwertung->setEnabled(false);
}

void TPXZielSIKartenLesenForm::fld_SchnellwModusClick()
{
    // Changes only while visible; the mode InitForm sets does not come through here.
    if (!isVisible())
        return;
    // A new choice shows the label dialog again on the next print, unless the automatic settings
    // below turn it off.
    m_mode = fld_SchnellwModus->currentIndex();
    m_report.ShowLabelDialog = true;
    if (m_mode == QuickResultMode::Automatic)
        AutomaticLabelSettings();
    else
        UpdateAutoCaption(false);
}

void TPXZielSIKartenLesenForm::AutomaticLabelSettings()
{
    TDWLabelPrintDialog dialog(this, Reports().LabelLayoutFile);
    dialog.setWindowTitle(MLTranslate(QStringLiteral("Einstellungen für Automatik")));
    dialog.SetupMode();
    // Cancel keeps the previous layout file, but that file is still applied below and the labels
    // per page are counted again.
    if (dialog.exec() == QDialog::Accepted)
        Reports().LabelLayoutFile = dialog.LayoutFile;
    UseAutoLabelLayout(Reports().LabelLayoutFile);
}

void TPXZielSIKartenLesenForm::UseAutoLabelLayout(const QString &layoutFile)
{
    Reports().LabelLayoutFile = layoutFile;
    TLabelLayout layout;
    // Labels per page are rows times columns: 3 rows and 8 columns give 24. A layout that does not
    // load gives 0.
    m_labelsPerPage = layout.Load(layoutFile) ? layout.Rows * layout.Cols : 0;
    m_report.ShowLabelDialog = false;
    UpdateAutoCaption(true);
}

void TPXZielSIKartenLesenForm::UpdateAutoCaption(bool showCount)
{
    // QuickResultModeAfterSettings may change the mode from the labels per page; when it gives
    // None, the combo is set back to none.
    m_mode = QuickResultModeAfterSettings(m_mode, m_labelsPerPage);
    if (m_mode == QuickResultMode::None) {
        fld_SchnellwModus->setCurrentIndex(QuickResultMode::None);
        return;
    }
    const QString automatic = MLTranslate(QStringLiteral("Automatisch"));
    // With the count, the automatic item reads like "Automatisch [24]"; without it, only the
    // translated word.
    fld_SchnellwModus->setItemText(QuickResultMode::Automatic,
                                   showCount ? automatic + QStringLiteral(" [%1]").arg(m_labelsPerPage) : automatic);
}

void TPXZielSIKartenLesenForm::miZielSchnellwertungClick() { PrintQuickQueue(); }

void TPXZielSIKartenLesenForm::PrintQuickQueue()
{
    // The label variant is set before printing; UpdateActions then disables the commands once the
    // queue was emptied.
    m_report.ReportVariant = LabelVariant;
    PrintLabels();
    UpdateActions();
}

void TPXZielSIKartenLesenForm::FillLabels() { QueueLabels(); }

void TPXZielSIKartenLesenForm::QueueLabels()
{
    // The destructor empties the queue on every exit: after printing, when there is no printout,
    // or after an exception.
    struct Emptied
    {
        TPXZielSIKartenLesenForm *f;
        ~Emptied() { f->ClearQuickQueue(); }
    } emptied{this};
    // Range and index are dropped from RptDB and the tables refreshed before the runners are
    // looked up by IdNr.
    RptDB->cancelRange();
    RptDB->setIndexName(QString());
    RefreshData();
    TLabelPrintOut *out = Reports().LabelPrintOut();
    if (!out)
        return;
    // One label per queued runner, in the order of the queue.
    for (qint32 id : m_queue.Items()) {
        out->NewLabel();
        PrintQuickResult(id);
    }
}

void TPXZielSIKartenLesenForm::PrintQuickResult(qint32 idNr)
{
    ::PrintQuickResult(*Reports().LabelPrintOut(), idNr, LabelSettings(), *RptDB, *KatDB, *BAhnenDB, *BahnTeilDB,
                       *BahnPostenDB, *TeilnzeitDB, *ClubDB);
}

// ---------------------------------------------------------------------------
// Closing

QString TPXZielSIKartenLesenForm::closeQuestion() const
{
    // Waiting cards change the question: 1 gives the singular text, 3 gives the plural text with
    // 3, each followed by the plain question.
    const int waiting = CardsWaiting();
    const QString question = MLTranslate(QStringLiteral("Wollen Sie wirklich das Fenster schließen?"));
    if (waiting <= 0)
        return question;
    return (waiting == 1 ? MLTranslate(QStringLiteral("1 SI-Karte wartet noch auf das Speichern. Beim Schließen wird "
                                                      "sie in die SI-Karten Log-Datei geschrieben und kann mit "
                                                      "„Log-Datei / Eintragen“ eingetragen werden; die Station gibt "
                                                      "für sie kein Signal mehr."))
                         : MLTranslate(QStringLiteral("%1 SI-Karten warten noch auf das Speichern. Beim Schließen "
                                                      "werden sie in die SI-Karten Log-Datei geschrieben und können "
                                                      "mit „Log-Datei / Eintragen“ eingetragen werden; die Station "
                                                      "gibt für sie kein Signal mehr."))
                               .arg(waiting))
           + QStringLiteral("\\\\n") + question;
}

void TPXZielSIKartenLesenForm::closeEvent(QCloseEvent *event)
{
    // Cards that wait for the database go into the card log with the window
    // (CloseTables); the question says so and follows what is stored while
    // it stands. At the program's end (Closing) nobody is asked about them:
    // they go into the card log all the same.
    if (!Closing && m_readout && CardsWaiting() > 0
        && !AskYesNoDefaultNoFollowing(WorkCaption, [this] { return closeQuestion(); })) {
        // A No keeps the window open with its cards still waiting.
        event->ignore();
        return;
    }
    // At the program's end the window was asked before (Closing is set
    // then): the labels are not offered a second time.
    if (!Closing && !m_queue.isEmpty()
        && AskYesNo(WorkCaption, QStringLiteral("Es sind noch Schnellwertungs-Abschnitte zu drucken.\\\\nJetzt drucken?")))
        guarded([&] { PrintQuickQueue(); });
    // The base close goes on to CloseTables, where waiting cards go into the card log.
    TChildForm::closeEvent(event);
}

void TPXZielSIKartenLesenForm::CloseTables()
{
    // A window that did not open never loaded its port, layout and choices:
    // it saves none of them.
    if (Opened)
        m_treiber->ClosePort();
    else
        m_treiber->ComPort->Disconnect();
    // The layout, label mode and output choices are saved only from a window that opened.
    if (Opened) {
        ReportGrid->SaveLayout(ReportFileName(ReadoutHelp, 0));
        TPXAppCfg &app = AppCfg();
        app.SheetMode = std::uint8_t(m_mode);
        SaveOutputChoices(app, fld_RptzeitFormat, fld_StartZeitAbs, fld_NameLayout);
    }
    SetModified(false);
    if (m_readout) {
        // No card read goes with the window: those that wait are in the card log.
        int notLogged = 0;
        // Waiting cards are written to the card log; an error is raised only when some of them
        // could not be written.
        if (m_readout->LogWaitingCards(&notLogged) > 0 && notLogged > 0) {
            const QString text = MLTranslate(QStringLiteral("%1 SI-Karte(n) konnten nicht in die SI-Karten "
                                                            "Log-Datei geschrieben werden und sind nicht gespeichert:"))
                                     .arg(notLogged)
                                 + QLatin1Char(' ') + m_entry->Settings.logFile;
            // At the program's end nobody is asked: the terminal says it.
            if (Closing || !isVisible())
                qWarning("%s", qPrintable(text));
            else
                ShowError(text);
        }
    }
    // The readout holds a reference to the entry, so it is deleted before the entry is reset.
    delete m_readout;
    m_readout = nullptr;
    m_entry.reset();
    // With the timer stopped, the flag cleared and no entry left, a late archive answer is ignored
    // by ArchiveAnswered.
    if (m_archiveTimer)
        m_archiveTimer->stop();
    m_archivePending = false;
    for (Table *t : {SILostDB, SITeilnDB, BAhnenDB, BahnTeilDB, BahnPostenDB, TeilnzeitDB, ClubDB, KatDB})
        if (t->active())
            CloseTable(*t);
    // Labels left in the queue are not kept for the next opening.
    m_queue.Clear();
    TChildForm::CloseTables();
}
