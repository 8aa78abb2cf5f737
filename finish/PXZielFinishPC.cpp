#include "finish/PXZielFinishPC.h"

#include "finish/FinishLogReport.h"
#include "finish/LiveTables.h"
#include "finish/PXBerZielFinish.h"
#include "finish/PXStempelDlg.h"
#include "finish/PXZielFinishSI.h"
#include "finish/PXZielFinishTT.h"

#include "controls/DWCombo.h"
#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWEdit.h"
#include "controls/DWFieldEX.h"
#include "controls/OutputChoices.h"
#include "controls/WindowUtil.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/LoginRefusal.h"
#include "core/WKCfg.h"
#include "shell/MainFormUtil.h"
#include "shell/ProgramEnd.h"
#include "platform/Clock.h"
#include "platform/OutsideSignals.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/AppDir.h"
#include "platform/IniFile.h"
#include "platform/LockWait.h"
#include "platform/ReadTransaction.h"
#include "platform/SerialPort.h"
#include "platform/ServerLook.h"
#include "platform/ServerStatus.h"
#include "platform/SilentAbort.h"
#include "platform/Sound.h"
#include "platform/Table.h"
#include "platform/widgets/TypeAhead.h"
#include "reports/RptGrids.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString IdNrF = QStringLiteral("IdNr");
const QString StartNrF = QStringLiteral("StartNr");
const QString CodeNrF = QStringLiteral("CodeNr");

QString errorText(const std::exception &e) { return WriteFailureReason(e); }

} // namespace

QString ClockWaitingText(int waiting, bool serverAway, const QString &reason)
{
    const QString head = waiting == 1 ? MLTranslate(QStringLiteral("1 Zeit nicht gespeichert, wartet"))
                                      : MLTranslate(QStringLiteral("%1 Zeiten nicht gespeichert, warten")).arg(waiting);
    const QString why = serverAway ? MLTranslate(QStringLiteral("Server nicht erreichbar – Netzwerk und Server prüfen"))
                                   : reason;
    return why.isEmpty() ? head : head + QStringLiteral(": ") + why;
}

QString WaitingCountText(int waiting)
{
    return waiting == 1 ? MLTranslate(QStringLiteral("1 Zeit/Stempel wartet"))
                        : MLTranslate(QStringLiteral("%1 Zeiten/Stempel warten")).arg(waiting);
}

QString KeptStoredText(int stored, int waiting)
{
    QString text = stored == 1 ? MLTranslate(QStringLiteral("1 Zeit/Stempel vom letzten Mal gespeichert"))
                               : MLTranslate(QStringLiteral("%1 Zeiten/Stempel vom letzten Mal gespeichert")).arg(stored);
    if (waiting > 0)
        text += QStringLiteral(", ") + (waiting == 1 ? MLTranslate(QStringLiteral("1 wartet noch"))
                                                     : MLTranslate(QStringLiteral("%1 warten noch")).arg(waiting));
    return text;
}

namespace {

// The end of the names of a competition's feed files: the database's own
// name and a part of its hash (two competitions of one name in different
// data roots keep different files).
QString feedFileEnd(const QString &database)
{
    const QByteArray hash = QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha1).toHex().left(10);
    return QLatin1Char('-') + QFileInfo(database).fileName() + QLatin1Char('-') + QString::fromLatin1(hash)
           + QStringLiteral(".pxq");
}

} // namespace

QString FinishFeedFile(const QString &windowClass, const QString &feedName, const QString &database)
{
    // In the program's folder of this workstation.
    return AppFile(QStringLiteral("Warteschlangen/") + windowClass + QLatin1Char('-') + feedName + feedFileEnd(database));
}

QMap<QString, int> WaitingFinishWindows(const QString &database)
{
    QMap<QString, int> windows;
    // "<class>-<feed><end>", or "<class>-<feed><end without .pxq>.<n>.pxq"
    // for the files of more windows of a kind.
    const QString end = feedFileEnd(database);
    const QString stemEnd = end.chopped(4);
    static const QRegularExpression more(QStringLiteral("\\.[0-9]+\\.pxq$"));
    // This workstation's folder, the one above it (from before the folders
    // per workstation), and those of other workstations (the program folder
    // carried here from another machine, the host renamed): their windows
    // open and offer what they find there.
    const QString top = AppFile(QStringLiteral("Warteschlangen"));
    QStringList folders{TFeedFile::HostFolder(top), top};
    for (const QString &host : QDir(top).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        if (const QString folder = QDir(top).filePath(host); !folders.contains(folder))
            folders << folder;
    QStringList files;
    for (const QString &path : std::as_const(folders)) {
        const QDir folder(path);
        for (const QString &name : folder.entryList({QStringLiteral("*.pxq")}, QDir::Files, QDir::Name))
            files << folder.filePath(name);
    }
    for (const QString &file : std::as_const(files)) {
        const QString name = QFileInfo(file).fileName();
        QString stem = name;
        stem.remove(more);
        if (!name.endsWith(end) && !(stem != name && stem.endsWith(stemEnd)))
            continue;
        // A file an open window holds is that window's.
        if (TFeedFile::InUse(file))
            continue;
        const int waiting = int(TFeedFile(file).Load().size());
        if (waiting > 0)
            windows[name.section(QLatin1Char('-'), 0, 0)] += waiting;
    }
    return windows;
}

QString ForeignWaitingText(const QMap<QString, int> &byHost, bool punchesToo)
{
    QStringList lines;
    for (auto it = byHost.cbegin(); it != byHost.cend(); ++it) {
        if (it.value() == 1)
            lines << MLTranslate(punchesToo ? QStringLiteral("1 Zeit/Stempel der Arbeitsstation „%1“ wartet noch "
                                                             "darauf, in diesem Wettkampf gespeichert zu werden.")
                                            : QStringLiteral("1 Zeit der Arbeitsstation „%1“ wartet noch darauf, in "
                                                             "diesem Wettkampf gespeichert zu werden."))
                         .arg(it.key());
        else
            lines << MLTranslate(punchesToo ? QStringLiteral("%1 Zeiten/Stempel der Arbeitsstation „%2“ warten noch "
                                                             "darauf, in diesem Wettkampf gespeichert zu werden.")
                                            : QStringLiteral("%1 Zeiten der Arbeitsstation „%2“ warten noch darauf, "
                                                             "in diesem Wettkampf gespeichert zu werden."))
                         .arg(it.value())
                         .arg(it.key());
    }
    lines << MLTranslate(QStringLiteral("Sie wurden aufgenommen, als Pendrix zuletzt unter diesem Namen lief (auf "
                                        "einem anderen Rechner, oder bevor dieser umbenannt wurde), und sind noch "
                                        "nicht gespeichert."))
          << MLTranslate(QStringLiteral("Wenn Pendrix dort nicht mehr läuft, übernehmen Sie sie mit „Ja“: Sie werden "
                                        "dann hier gespeichert, jede genau einmal. Mit „Nein“ bleiben sie, wo sie "
                                        "sind, und werden beim nächsten Start oder Öffnen dieses Fensters wieder "
                                        "angeboten."))
          << MLTranslate(QStringLiteral("Jetzt übernehmen und speichern?"));
    return lines.join(QLatin1Char('\n'));
}

TPXZielFinishPCForm::TPXZielFinishPCForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
{
    m_rowColumns.fill(-2);
    setWindowTitle(QStringLiteral("Zeitnahme (PC-Uhr - ohne Chip-System)"));
    HelpContext = 5030;
    WorkPanel->resize(1060, 480);
    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // The display choices and the code filter.
    m_filterPanel = new QWidget(WorkPanel);
    m_filterPanel->setObjectName(QStringLiteral("FilterPanel"));
    auto *top = new QHBoxLayout(m_filterPanel);
    top->setContentsMargins(4, 2, 4, 2);
    const TOutputChoices choices =
        MakeOutputChoices(m_filterPanel, QStringLiteral("Zeit&format"), QStringLiteral("&Namen"));
    fld_RptzeitFormat = choices.Format;
    fld_StartZeitAbs = choices.Clock;
    fld_NameLayout = choices.Names;
    fld_StartZeitAbs->setMinimumWidth(140);
    fld_NameLayout->setMinimumWidth(170);
    cb_FilterCodeNr = new QCheckBox(QStringLiteral("Nur diese Codenr. &zeigen:"), m_filterPanel);
    cb_FilterCodeNr->setObjectName(QStringLiteral("cb_FilterCodeNr"));
    fld_FilterCodeNr = new TDWIntegerEdit(m_filterPanel);
    fld_FilterCodeNr->setObjectName(QStringLiteral("fld_FilterCodeNr"));
    fld_FilterCodeNr->setTypingLimit(3);
    fld_FilterCodeNr->SetShowNull(false);
    fld_FilterCodeNr->setMaximumWidth(50);
    choices.AddTo(top, 12);
    top->addSpacing(12);
    top->addWidget(cb_FilterCodeNr);
    top->addWidget(fld_FilterCodeNr);
    top->addStretch();
    layout->addWidget(m_filterPanel);

    // The speed buttons left of the journal.
    auto *middle = new QHBoxLayout;
    middle->setSpacing(2);
    m_leftPanel = new QWidget(WorkPanel);
    m_leftPanel->setObjectName(QStringLiteral("LeftPanel"));
    auto *buttons = new QVBoxLayout(m_leftPanel);
    buttons->setContentsMargins(2, 0, 2, 0);
    const auto button = [this, buttons](const char *name, QStyle::StandardPixmap icon, const QString &hint) {
        auto *b = new QToolButton(m_leftPanel);
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus); // the space bar takes times, it never presses a button
        buttons->addWidget(b);
        return b;
    };
    btn_ZeitUp = button("btn_ZeitUp", QStyle::SP_ArrowUp, QStringLiteral("Teilnehmer der vorherigen Zeit zuordnen"));
    btn_ZeitDown = button("btn_ZeitDown", QStyle::SP_ArrowDown, QStringLiteral("Teilnehmer der nächsten Zeit zuordnen"));
    btn_CancelTime = button("btn_CancelTime", QStyle::SP_DialogCancelButton, QStringLiteral("Zuordnung der Zeit löschen"));
    btn_DeleteTime = button("btn_DeleteTime", QStyle::SP_TrashIcon, QStringLiteral("Zeit löschen"));
    btn_InsertTime = button("btn_InsertTime", QStyle::SP_FileIcon, QStringLiteral("Zeit manuell einfügen"));
    buttons->addSpacing(12);
    btn_Last = button("btn_Last", QStyle::SP_MediaSkipForward, QStringLiteral("Zum letzten Eintrag"));
    btn_First = button("btn_First", QStyle::SP_MediaSkipBackward, QStringLiteral("Zum ersten Eintrag"));
    buttons->addStretch();
    middle->addWidget(m_leftPanel);
    ChildDBGrid = new TDWDBGrid(WorkPanel);
    ChildDBGrid->setObjectName(QStringLiteral("ChildDBGrid"));
    // Below the journal, what is taken but not in it yet: a volunteer who
    // sees the press has it need not press again.
    m_waitingList = new QTableWidget(0, 5, WorkPanel);
    m_waitingList->setObjectName(QStringLiteral("WaitingList"));
    m_waitingList->setHorizontalHeaderLabels({QStringLiteral("Status"), QStringLiteral("Zeit"), QStringLiteral("Stnr"),
                                              QStringLiteral("Codenr."), QStringLiteral("Eintrag")});
    m_waitingList->verticalHeader()->hide();
    m_waitingList->horizontalHeader()->setStretchLastSection(true);
    m_waitingList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_waitingList->setSelectionMode(QAbstractItemView::NoSelection);
    m_waitingList->setFocusPolicy(Qt::NoFocus);
    m_waitingList->setMaximumHeight(120);
    m_waitingList->hide();
    auto *journalColumn = new QVBoxLayout;
    journalColumn->setSpacing(2);
    journalColumn->addWidget(ChildDBGrid, 1);
    journalColumn->addWidget(m_waitingList);
    middle->addLayout(journalColumn, 1);
    layout->addLayout(middle, 1);

    // The timing point, the start number that goes with the next time, the clock.
    m_bottomPanel = new QWidget(WorkPanel);
    m_bottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto *bottom = new QHBoxLayout(m_bottomPanel);
    bottom->setContentsMargins(4, 2, 4, 2);
    auto *codeLabel = m_codeNrLabel = new QLabel(QStringLiteral("&Codenr."), m_bottomPanel);
    fld_CodeNr = new TDWIntegerEdit(m_bottomPanel);
    fld_CodeNr->setObjectName(QStringLiteral("fld_CodeNr"));
    fld_CodeNr->setTypingLimit(4);
    fld_CodeNr->SetShowNull(false);
    fld_CodeNr->setMaximumWidth(60);
    codeLabel->setBuddy(fld_CodeNr);
    auto *startLabel = m_startNrLabel = new QLabel(QStringLiteral("&Startnummer"), m_bottomPanel);
    fld_StartNr = new TDWIntegerEdit(m_bottomPanel);
    fld_StartNr->setObjectName(QStringLiteral("fld_StartNr"));
    fld_StartNr->setTypingLimit(5);
    fld_StartNr->SetShowNull(false);
    fld_StartNr->setMaximumWidth(80);
    startLabel->setBuddy(fld_StartNr);
    fld_Ziel = new QLineEdit(m_bottomPanel);
    fld_Ziel->setObjectName(QStringLiteral("fld_Ziel"));
    fld_Ziel->setReadOnly(true);
    fld_Ziel->setToolTip(QStringLiteral("<Leertaste> Aktuelle Zeit aufzeichnen"));
    fld_Ziel->setAlignment(Qt::AlignCenter);
    QFont clock = fld_Ziel->font();
    clock.setPointSizeF(clock.pointSizeF() * 1.6);
    clock.setBold(true);
    fld_Ziel->setFont(clock);
    fld_Ziel->setMinimumWidth(160);
    bottom->addWidget(codeLabel);
    bottom->addWidget(fld_CodeNr);
    bottom->addSpacing(12);
    bottom->addWidget(startLabel);
    bottom->addWidget(fld_StartNr);
    bottom->addStretch();
    bottom->addWidget(fld_Ziel);
    layout->addWidget(m_bottomPanel);

    // The PC clock's times go into the journal as every device's do.
    m_clockFeed = new TFinishFeed(this);
    m_clockFeed->setObjectName(QStringLiteral("ClockFeed"));
    m_clockFeed->Rule = StoreClockTime;
    connect(m_clockFeed, &TFinishFeed::queueChanged, this, &TPXZielFinishPCForm::showWaitingItems);
    connect(m_clockFeed, &TFinishFeed::handled, this, [this](const TPunchOutcome &o, const QString &) { clockHandled(o); });
    watchKeeping(m_clockFeed);
    connect(m_clockFeed, &TFinishFeed::passEnded, this, [this] {
        clockPassEnded();
        tellKeptStored();
    });
    // The server refused the login, or takes it again: the times that wait
    // say why anew (no pass of the feed runs meanwhile).
    ConnectOutside(&ServerStatus::instance(), &ServerStatus::stateChanged, this, [this] {
        if (m_clockFeed->Count() > 0 && !m_waitingText.isEmpty() && StatusText(1) == m_waitingShown)
            showClockWaiting();
    });

    m_commands = new TJournalCommands(this);
    m_commands->OwnChange = [this](int idNr) { return MLTranslate(m_ownChanges.value(idNr)); };
    connect(m_commands, &TJournalCommands::waiting, this, &TPXZielFinishPCForm::commandWaiting);
    connect(m_commands, &TJournalCommands::finished, this, &TPXZielFinishPCForm::commandFinished);
    connect(m_commands, &TJournalCommands::notDoneOver, this, [this](const QString &text) {
        if (!StatusText(1).startsWith(text))
            return;
        if (!m_waitingText.isEmpty() && m_clockFeed->Count() > 0)
            showClockWaiting();
        else if (!m_deviceWaitingText.isEmpty() && StatusText(1) == m_deviceWaitingText && deviceWaitingCount() > 0)
            showDeviceWaiting();
        else
            ShowLastZeit(m_clockZeit);
    });

    m_gridRetry = new QTimer(this);
    m_gridRetry->setSingleShot(true);
    connect(m_gridRetry, &QTimer::timeout, this, &TPXZielFinishPCForm::retryGridRead);

    ZielzeitTimer = new QTimer(this);
    ZielzeitTimer->setObjectName(QStringLiteral("ZielzeitTimer"));
    ZielzeitTimer->setInterval(1000);
    connect(ZielzeitTimer, &QTimer::timeout, this, &TPXZielFinishPCForm::ZielzeitTimerTimer);

    // Every handler is entered from the event loop: a refusal ends it there.
    const auto guarded = [this](void (TPXZielFinishPCForm::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const SilentAbort &) {
            }
        };
    };
    connect(btn_ZeitUp, &QToolButton::clicked, this, guarded(&TPXZielFinishPCForm::btn_ZeitUpClick));
    connect(btn_ZeitDown, &QToolButton::clicked, this, guarded(&TPXZielFinishPCForm::btn_ZeitDownClick));
    connect(btn_CancelTime, &QToolButton::clicked, this, guarded(&TPXZielFinishPCForm::btn_CancelTimeClick));
    connect(btn_DeleteTime, &QToolButton::clicked, this, guarded(&TPXZielFinishPCForm::btn_DeleteTimeClick));
    connect(btn_InsertTime, &QToolButton::clicked, this, guarded(&TPXZielFinishPCForm::btn_InsertTimeClick));
    connect(btn_First, &QToolButton::clicked, this, guarded(&TPXZielFinishPCForm::btn_FirstClick));
    connect(btn_Last, &QToolButton::clicked, this, guarded(&TPXZielFinishPCForm::btn_LastClick));
    connect(cb_FilterCodeNr, &QCheckBox::clicked, this, guarded(&TPXZielFinishPCForm::cb_FilterCodeNrClick));
    connect(fld_FilterCodeNr, &QLineEdit::textChanged, this, [this] {
        if (cb_FilterCodeNr->isChecked() && !m_initialising)
            cb_FilterCodeNrClick();
    });
    connect(fld_RptzeitFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, [this] { fld_RptzeitFormatChange(); });
    connect(fld_StartZeitAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, [this] { fld_RptzeitFormatChange(); });
    connect(fld_NameLayout, &TDWNameLayoutCombo::NameLayoutChanged, this, [this] { fld_NameLayoutChange(); });

    // One filter for the space bar in the named controls (and the grid's cell editor).
    qApp->installEventFilter(this);
    // A number and the space bar typed over the box that waits for another
    // window are this window's.
    MarkTimeTakingWindow(this);

    // Times are only taken, never inserted or searched as records; the
    // grid has no stepping menu.
    UseGridNavigation(QString(), QString(), QString());
    for (QAction *a : {miSuchen, tbSuchen, miInsert, tbInsert, miDelete, tbDelete})
        a->setVisible(false);
    for (QAction *a : {miInterfaceReport, tbInterfaceReport, miLabelReport, tbLabelReport})
        a->setVisible(false);
}

TPXZielFinishPCForm::~TPXZielFinishPCForm()
{
    // Its tables, feeds and commands close below, and may find the server
    // away: nothing of the window hears the status say so.
    DropOutsideConnections(this);
    qApp->removeEventFilter(this);
    delete m_stempelForm;
    delete m_bereichForm;
}

QString TPXZielFinishPCForm::settingsSection() const { return SectionName() + QStringLiteral("Settings"); }

// ---------------------------------------------------------------------------
// Tables

void TPXZielFinishPCForm::AssignTables()
{
    m_stage = 1;
    WorkGrid = ChildDBGrid;
    for (Table *t : {ChildDB, RptDB}) {
        t->setTableName(QStringLiteral("FinishLog"));
        WKDaten().SetWKDatabase(*t);
    }
    bindGrid();
}

void TPXZielFinishPCForm::OpenTables()
{
    m_journal = std::make_unique<TFinishJournal>(WKDaten().WKDatabase(), m_stage);
    m_lookups = std::make_unique<TFinishLookups>(WKDaten().WKDatabase(), m_stage);
    m_punches = std::make_unique<TFinishPunches>(*m_journal, [this] { return zeroTime(); });
    m_commands->SetJournal(m_journal.get());
    for (TFinishFeed *feed : allFeeds())
        feed->Punches = m_punches.get();
    // What waited when the window last closed (or the program ended) comes
    // first, before anything new.
    m_clockFeed->Keep(feedFile(m_clockFeed));
    for (TFinishFeed *feed : std::as_const(m_deviceFeeds))
        feed->Keep(feedFile(feed));
    // What another workstation kept for this window is offered once the
    // window is up.
    QTimer::singleShot(0, this, [this] { offerForeignItems(); });
    m_keptAtOpen = WaitingCount();
    m_keptToldStored = 0;
    showWaitingItems();
    if (m_clockFeed->Count() > 0)
        QTimer::singleShot(0, m_clockFeed, [feed = m_clockFeed] { feed->Work(); });
    // The device feeds waited for the punch service (they were made paused).
    resumeFeeds();
    OpenTable(*ChildDB);
    OpenTable(*RptDB);
    bindFieldExtensions();
    startFollowing();
}

void TPXZielFinishPCForm::bindGrid()
{
    // The starts and finishes of the rows come fresh with every new look
    // at the journal: those of runners written since are forgotten before
    // the grid reads the rows it shows.
    connect(ChildDB, &Table::dataChanged, this, [this] {
        if (m_lookups)
            m_lookups->ForgetChangedStarts();
    });
    ChildDBGrid->SetDataSet(ChildDB);
    ChildDBGrid->SetColumns(journalColumns());
    TDWTableModel *model = ChildDBGrid->tableModel();
    // An empty text (not a null one) keeps the grid from showing the stored -1.
    model->cellText = [this](int row, int column) -> QString {
        const QList<TDWColumn> &columns = ChildDBGrid->tableModel()->columns();
        if (column < 0 || column >= columns.size())
            return QString(QLatin1String(""));
        const QString &field = columns[column].fieldName;
        if (field == QLatin1String("Zeit") || field == CodeNrF || field == StartNrF)
            return QString(); // the field's own text
        const QString text = columnText(row, field);
        return text.isNull() ? QString(QLatin1String("")) : text;
    };
    // The texts and the colour look up the runner's start and finish.
    model->readLookups = [this](int row) {
        const int startNr = rowInt(row, TRowField::StartNr);
        if (m_lookups && startNr > 0) {
            m_lookups->Start(startNr);
            m_lookups->Finish(startNr);
        }
    };
    model->rowTextColours = true;
    model->textColor = [this](int row, int) -> QColor {
        const int siCnt = rowInt(row, TRowField::SICnt);
        switch (FinishRowColour(rowInt(row, TRowField::FCode), siCnt < 0 ? 0 : siCnt)) {
        case TFinishRowColour::Error: return QColor(Qt::red);
        case TFinishRowColour::Warning: return QColor(Qt::blue);
        case TFinishRowColour::Start: return QColor(0x00, 0x80, 0x00);
        case TFinishRowColour::Normal:
            // A finish that is no longer the runner's is not shown as his.
            if (rowMarked(row))
                return QColor(Qt::darkGray);
            break;
        }
        return {};
    };
}

QList<TDWColumn> TPXZielFinishPCForm::journalColumns() const
{
    QList<TDWColumn> columns{
        TDWColumn{QStringLiteral("Zeit"), QStringLiteral("Zeit"), 80, true, true},
        TDWColumn{CodeNrF, QStringLiteral("Codenr."), 56},
        TDWColumn{StartNrF, QStringLiteral("Stnr"), 56},
        TDWColumn{QStringLiteral("Name"), QStringLiteral("Name"), 180, true, true},
        TDWColumn{QStringLiteral("Start"), QStringLiteral("Start"), 70, true, true},
        TDWColumn{QStringLiteral("TbNr"), QStringLiteral("Disziplin"), 90, true, true},
        TDWColumn{QStringLiteral("PNr"), QStringLiteral("Zeitnahmepunkt"), 110, true, true},
        TDWColumn{QStringLiteral("FCode"), QStringLiteral("Fehlertext"), 360, true, true},
    };
    // With chips: the card's punch time and the card beside the start number.
    if (m_cardColumns) {
        columns.insert(3, TDWColumn{QStringLiteral("SIZeit"), QStringLiteral("Stempel"), 80, true, true});
        columns.insert(4, TDWColumn{QStringLiteral("SIKartenNr"), QStringLiteral("Chip-Nr"), 70, true, true});
    }
    return columns;
}

QString TPXZielFinishPCForm::columnText(int row, const QString &field)
{
    if (field == QLatin1String("SIZeit")) {
        const TWKZeit punch = rowInt(row, TRowField::SIZeit);
        // A punch at the zero time itself is a punch.
        return punch >= 0 && punch <= WKZeitMax ? ZeitToText(punch) : QString();
    }
    if (field == QLatin1String("SIKartenNr")) {
        const int card = rowInt(row, TRowField::SIKartenNr);
        return card > 0 ? QString::number(card) : QString();
    }
    // A time kept without assignment keeps the number typed with it, but it
    // is not that runner's time: no name and no start beside it.
    const auto kept = [&] { return rowInt(row, TRowField::FCode) == FinishCode::NotAssigned; };
    if (field == QLatin1String("Name"))
        return m_lookups && !kept() ? m_lookups->Name(rowInt(row, TRowField::StartNr), fld_NameLayout->NameLayout()) : QString();
    if (field == QLatin1String("Start")) {
        const int startNr = rowInt(row, TRowField::StartNr);
        return m_lookups && startNr > 0 && !kept() ? ZeitToText(m_lookups->Start(startNr)) : QString();
    }
    if (field == QLatin1String("TbNr"))
        return m_lookups ? m_lookups->PartName(rowInt(row, TRowField::BahnNr), rowInt(row, TRowField::TbNr))
                       : QString();
    if (field == QLatin1String("PNr")) {
        if (rowInt(row, TRowField::SICnt) > 0 && (rowInt(row, TRowField::SICnt) & FinishSource::Start))
            return MLTranslate(QStringLiteral("Start"));
        return m_lookups ? m_lookups->PointName(rowInt(row, TRowField::BahnNr), rowInt(row, TRowField::TbNr),
                                            rowInt(row, TRowField::PNr))
                       : QString();
    }
    if (field == QLatin1String("FCode")) {
        const int fCode = rowInt(row, TRowField::FCode);
        if (fCode != FinishCode::Entered || !m_lookups)
            return FinishCodeText(fCode);
        return ReplacedFinishText(*m_lookups, enteredRecord(row), [this](TWKZeit t) { return ZeitToText(t); });
    }
    return QString();
}

TFinishRecord TPXZielFinishPCForm::enteredRecord(int row) const
{
    TFinishRecord r;
    r.fCode = FinishCode::Entered;
    r.siCnt = rowInt(row, TRowField::SICnt);
    r.startNr = rowInt(row, TRowField::StartNr);
    r.zeit = rowInt(row, TRowField::Zeit);
    r.bahnNr = rowInt(row, TRowField::BahnNr);
    r.tbNr = rowInt(row, TRowField::TbNr);
    r.pNr = rowInt(row, TRowField::PNr);
    return r;
}

bool TPXZielFinishPCForm::rowMarked(int row)
{
    // What the "Fehlertext" column shows, without its text.
    const int fCode = rowInt(row, TRowField::FCode);
    if (fCode != FinishCode::Entered || !m_lookups)
        return !FinishCodeText(fCode).isEmpty();
    return FinishReplaced(*m_lookups, enteredRecord(row));
}

void TPXZielFinishPCForm::bindFieldExtensions()
{
    auto *zeit = new TDWFieldEXWKZeit(this);
    zeit->SetField(&ChildDB->fieldByName(QStringLiteral("Zeit")));
    for (const auto &[name, length] : {std::pair{StartNrF, 5}, std::pair{CodeNrF, 4}, std::pair{QStringLiteral("SIKartenNr"), 8}}) {
        auto *ex = new TDWFieldEXInteger(this);
        ex->ValidLength = length;
        ex->SetNegativErlaubt(false);
        ex->ShowNull = false;
        ex->SetField(&ChildDB->fieldByName(name));
    }
    // Numbers stored, texts shown: they line up as texts.
    for (const char *name : {"TbNr", "PNr", "FCode"})
        (new TDWFieldEX(this))->SetField(&ChildDB->fieldByName(QLatin1String(name)));
}

int TPXZielFinishPCForm::rowInt(int row, TRowField field) const
{
    if (!ChildDB->active())
        return -1;
    int &column = m_rowColumns[size_t(field)];
    if (column == -2) {
        static const char *const names[] = {"Zeit", "StartNr", "FCode", "SICnt", "BahnNr",
                                            "TbNr", "PNr",     "SIZeit", "SIKartenNr"};
        static_assert(std::size(names) == size_t(TRowField::Count));
        column = ChildDB->fieldIndex(QLatin1String(names[size_t(field)]));
    }
    if (column < 0 || column >= ChildDB->fieldCount())
        return -1;
    const auto read = [&] {
        const QVariant v = ChildDB->valueAt(row + 1, column);
        return v.isValid() && !v.isNull() ? v.toInt() : -1;
    };
    if (ChildDB->state() != TableState::Browse) {
        // The row being edited shows what is typed.
        if (row == ChildDBGrid->tableModel()->currentRow())
            return FieldAsInt(ChildDB->field(column));
        return read();
    }
    const quint64 generation = ChildDB->dataGeneration();
    if (m_rowNumbers.row != row || m_rowNumbers.generation != generation)
        m_rowNumbers = TRowNumbers{row, generation, {}, {}};
    const size_t f = size_t(field);
    if (!m_rowNumbers.known[f]) {
        m_rowNumbers.values[f] = read();
        m_rowNumbers.known[f] = true;
    }
    return m_rowNumbers.values[f];
}

void TPXZielFinishPCForm::InitForm()
{
    TChildForm::InitForm();
    HelpContext = 5030;
    m_report.HeaderText = WKCfg().Name;
    m_stempelForm = new TPXStempelForm(this);
    m_stempelForm->setWindowTitle(MLTranslate(QStringLiteral("Zeit einfügen")));
    fld_indexname->SetIndexList({QStringLiteral("Eingabereihenfolge"), QStringLiteral("Codenr."), QStringLiteral("Zeit")},
                                {QString(), QStringLiteral("CodeNr"), QStringLiteral("Zeit")});
    fld_indexname->SelectIndex(QString());
    LoadOutputChoices(AppCfg(), fld_RptzeitFormat, fld_StartZeitAbs, fld_NameLayout);
    fld_RptzeitFormatChange();
    // A record the grid leaves is stored through the journal, as a post is.
    ChildDBGrid->PostPending = [this] {
        try {
            return storeGridEdit();
        } catch (const SilentAbort &) {
            return false;
        }
    };
    try {
        ChildDB->last();
    } catch (const std::exception &) {
    }
    LoadControlCode();
    if (m_takesPCTimes) {
        ZielzeitTimerTimer();
        ZielzeitTimer->start();
    }
    m_initialising = false;
    SetModified(false);
    // The devices start once the window stands: their answers need its fields.
    if (m_station)
        m_station->Init();
    if (m_device)
        m_device->Init();
}

void TPXZielFinishPCForm::FocusFirstField()
{
    if (fld_StartNr->isEnabled())
        fld_StartNr->setFocus();
    else
        TChildForm::FocusFirstField();
}

void TPXZielFinishPCForm::FocusForm()
{
    activateWindow();
    FocusFirstField();
}

void TPXZielFinishPCForm::CloseTables()
{
    ZielzeitTimer->stop();
    if (m_device)
        m_device->Close();
    if (m_station)
        m_station->Close();
    // What the devices still deliver waits: the punch service goes with the tables.
    pauseFeeds();
    m_clockFeed->Pause();
    // A command still waiting for a lock goes with the window (the close
    // question named it): it was the operator's, not a time.
    m_commands->SetJournal(nullptr);
    // A window that did not open never loaded its choices: it saves none.
    if (Opened) {
        StoreOutputChoices(AppCfg(), fld_RptzeitFormat, fld_StartZeitAbs, fld_NameLayout);
        SaveControlCode();
    }
    SetModified(false);
    for (Table *t : {ChildDB, RptDB})
        CloseTable(*t);
    // What the feeds still hold waits: the punch service goes with the tables.
    for (TFinishFeed *feed : allFeeds())
        feed->Punches = nullptr;
    stopFollowing();
    m_punches.reset();
    m_lookups.reset();
    m_journal.reset();
    TChildForm::CloseTables();
}

void TPXZielFinishPCForm::RefreshData()
{
    if (m_journal)
        m_journal->Refresh();
    if (m_lookups)
        m_lookups->Reload();
    TChildForm::RefreshData();
}

void TPXZielFinishPCForm::UpdateCaption()
{
    TChildForm::UpdateCaption();
    if (m_initialising || InReportMode() || (!m_station && !m_device))
        return;
    // The station's port when the window has one, else the timing device's.
    const SerialPort *port = m_station ? m_station->Treiber->ComPort : m_device->Treiber->ComPort;
    const QString state = port->Connected() ? port->PortName() + QLatin1Char(':') : MLTranslate(QStringLiteral("Offline"));
    setWindowTitle(WorkCaption + QStringLiteral(" - ") + state);
}

void TPXZielFinishPCForm::UpdateActions()
{
    TChildForm::UpdateActions();
    const bool browse = ChildDB->state() == TableState::Browse;
    for (QToolButton *b : {btn_ZeitUp, btn_ZeitDown, btn_CancelTime, btn_DeleteTime, btn_InsertTime, btn_Last, btn_First})
        b->setEnabled(browse || ChildDB->state() == TableState::Edit);
    if (!m_station && !m_device)
        return;
    if (isVisible()) {
        UpdateCaption();
        if (MainFormUtil)
            MainFormUtil->RenameWindow(windowTitle(), this);
    }
    if (m_station)
        m_station->UpdateActions();
    if (m_device)
        m_device->UpdateActions();
}

// ---------------------------------------------------------------------------
// m_journal rules the device windows share

TWKZeit TPXZielFinishPCForm::GetStartZeit(int startNr) { return m_journal->GetStartZeit(startNr); }
bool TPXZielFinishPCForm::HasCourse(int startNr) { return m_journal->HasCourse(startNr); }

TWKZeit TPXZielFinishPCForm::zeroTime() const { return WKCfg().StZT[size_t(m_stage)]; }

QString TPXZielFinishPCForm::ZeitToText(TWKZeit time) const
{
    return FinishTimeText(time, fld_StartZeitAbs->ZeitAbsolut(), zeroTime(), fld_RptzeitFormat->WKZeitTyp());
}

void TPXZielFinishPCForm::ShowStatus(const QString &text)
{
    SetStateText(text.isEmpty() ? QString() : ClockNow().time().toString(QStringLiteral("hh:mm:ss")));
    SetStatusText(text);
}

void TPXZielFinishPCForm::ShowStationState(const QString &text)
{
    m_stationState = text;
    if (!m_keptToldText.isEmpty() && StatusText(1).startsWith(m_keptToldText)) {
        ShowStatus(text.isEmpty() ? m_keptToldText : m_keptToldText + QStringLiteral(" · ") + text);
        return;
    }
    ShowStatus(text);
}

void TPXZielFinishPCForm::ShowLastZeit(TWKZeit time)
{
    const QString last = time >= WKZeitNone ? QString()
                                             : MLTranslate(QStringLiteral("Letzte aufgezeichnete Zeit:"))
                                                   + QLatin1Char(' ') + ZeitToText(time);
    // A command that was not done stays said until the next command.
    const QString &notDone = m_commands->NotDoneText();
    if (!notDone.isEmpty()) {
        SetStatusText(last.isEmpty() ? notDone : notDone + QStringLiteral(" · ") + last);
        return;
    }
    SetStateText(QString());
    SetStatusText(last);
}

void TPXZielFinishPCForm::ReportFailure(const QString &what, const std::exception &error)
{
    ReportFailure(what, errorText(error));
}

void TPXZielFinishPCForm::ReportFailure(const QString &what, const QString &reason)
{
    ShowStatus(MLTranslate(what) + QStringLiteral(": ") + reason);
    ErrorSound();
    m_failed = true;
}

int TPXZielFinishPCForm::PresetStartNr() const { return TypedNumber(fld_StartNr->text()); }

void TPXZielFinishPCForm::HideCodeAndClock()
{
    for (QWidget *w : {static_cast<QWidget *>(m_codeNrLabel), static_cast<QWidget *>(fld_CodeNr),
                       static_cast<QWidget *>(fld_Ziel)})
        w->hide();
    m_startNrLabel->setText(QStringLiteral("&Vorbelegung Startnummer"));
}

QString TPXZielFinishPCForm::feedFile(const TFinishFeed *feed) const
{
    return FinishFeedFile(SectionName(), feed->objectName(), WKDaten().WKDatabase());
}

void TPXZielFinishPCForm::offerForeignItems()
{
    if (!m_punches)
        return;
    QHash<TFinishFeed *, QStringList> files;
    QMap<QString, int> byHost;
    for (TFinishFeed *feed : allFeeds())
        for (const TForeignFeedFile &f : TFeedFile::Foreign(feedFile(feed))) {
            files[feed] << f.path;
            byHost[f.host] += f.waiting;
        }
    if (byHost.isEmpty()
        || !AskYesNoDefaultNo(windowTitle(), ForeignWaitingText(byHost, !m_deviceFeeds.isEmpty())))
        return;
    int taken = 0;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        taken += it.key()->TakeOver(it.value());
    if (taken == 0)
        return;
    // Told in the status bar as the window's own kept items are.
    if (m_keptAtOpen == 0)
        m_keptToldStored = 0;
    m_keptAtOpen += taken;
    showWaitingItems();
}

int TPXZielFinishPCForm::WaitingCount() const
{
    int count = m_clockFeed->Count();
    for (const TFinishFeed *feed : m_deviceFeeds)
        count += feed->Count();
    return count;
}

QStringList TPXZielFinishPCForm::NotKeptTimes() const
{
    QStringList lines;
    for (const TFinishFeed *feed : feeds())
        for (const TFeedItem &item : feed->NotKept()) {
            // What the operator writes down: the time of day, and with it
            // what was typed.
            if (const auto *r = std::get_if<TFinishRecord>(&item)) {
                QString line = waitingItemTime(item);
                if (r->startNr > 0)
                    line += QStringLiteral(", ") + MLTranslate(QStringLiteral("Stnr")) + QLatin1Char(' ')
                            + QString::number(r->startNr);
                if (r->codeNr > 0)
                    line += QStringLiteral(", ") + MLTranslate(QStringLiteral("Codenr.")) + QLatin1Char(' ')
                            + QString::number(r->codeNr);
                lines << line;
            } else {
                lines << FeedItemText(item);
            }
        }
    return lines;
}

QList<TFinishFeed *> TPXZielFinishPCForm::allFeeds() const
{
    QList<TFinishFeed *> all{m_clockFeed};
    all << m_deviceFeeds;
    return all;
}

QList<const TFinishFeed *> TPXZielFinishPCForm::feeds() const
{
    QList<const TFinishFeed *> all{m_clockFeed};
    for (const TFinishFeed *feed : m_deviceFeeds)
        all << feed;
    return all;
}

QString NotOnDiskText(const QString &folder, const QString &reason)
{
    return MLTranslate(QStringLiteral("Zeiten können nicht auf der Festplatte gesichert werden"))
           + QStringLiteral(" (") + QDir::toNativeSeparators(folder) + QStringLiteral(": ") + reason + QLatin1Char(')');
}

void TPXZielFinishPCForm::watchKeeping(TFinishFeed *feed)
{
    // Said at once in the status bar, and once in a box (posted: the feed's
    // pass and the press that found it go on first); the feed keeps trying
    // to write them.
    connect(feed, &TFinishFeed::keepFailed, this, [this](const QString &folder, const QString &reason) {
        m_notOnDiskText = NotOnDiskText(folder, reason);
        ShowStatus(m_notOnDiskText);
        ErrorSound();
        // Once for the window, whichever of its feeds finds it first.
        if (std::exchange(m_notOnDiskNoticed, true))
            return;
        showNotice(m_notOnDiskText + QStringLiteral(".\n")
                       + MLTranslate(QStringLiteral("Zeiten, die noch nicht in der Datenbank gespeichert sind, "
                                                    "gehen beim Schließen des Fensters oder bei einem Absturz "
                                                    "verloren. Bitte sorgen Sie dafür, dass der Ordner "
                                                    "beschreibbar ist.")),
                   MsgDlgType::Error);
    });
    // A file of a newer Pendrix is left as it is: said, so nobody wonders
    // where its times went.
    connect(feed, &TFinishFeed::laterFormatFound, this, [this](const QStringList &files) {
        QStringList names;
        for (const QString &file : files)
            names << QDir::toNativeSeparators(file);
        const QString text = MLTranslate(QStringLiteral("Wartende Zeiten einer neueren Version von Pendrix bleiben "
                                                        "unverändert liegen"))
                             + QStringLiteral(": ") + names.join(QStringLiteral(", "));
        ShowStatus(text);
        showNotice(text + QStringLiteral(".\n")
                       + MLTranslate(QStringLiteral("Sie werden gespeichert, wenn das Fenster mit dieser "
                                                    "Version geöffnet wird.")),
                   MsgDlgType::Warning);
    });
    connect(feed, &TFinishFeed::keptAgain, this, [this] {
        for (const TFinishFeed *f : feeds())
            if (!f->KeepError().isEmpty())
                return;
        if (StatusText(1) == m_notOnDiskText)
            ShowStatus(QString());
        m_notOnDiskText.clear();
        // Times still waiting for the database: their line loses the part
        // about the disk now, not at their next try.
        if (!m_waitingText.isEmpty() && StatusText(1) == m_waitingShown)
            showClockWaiting();
    });
}

void TPXZielFinishPCForm::showNotice(const QString &text, MsgDlgType type)
{
    // The close question says what matters then itself: no notice comes in
    // front of it.
    if (m_closeAsking)
        return;
    // Posted: the feed's pass and the press that found it go on first.
    QTimer::singleShot(0, this, [this, text, type] {
        if (m_closeAsking)
            return;
        ++m_noticesUp;
        const struct Down
        {
            int &count;
            ~Down() { --count; }
        } down{m_noticesUp};
        MsgDialog(windowTitle(), text, type, true, {ModalResult::OK});
    });
}

TFinishRecord TPXZielFinishPCForm::currentRecord() const
{
    if (!ChildDB->active() || ChildDB->isEmpty() || ChildDB->state() == TableState::Insert)
        return {};
    return TFinishJournal::RecordOf(*ChildDB);
}

bool TPXZielFinishPCForm::showJournalAt(int idNr)
{
    return readGrid([this, idNr] {
        ChildDB->refresh();
        // The record stored last mostly is the journal's last row: found
        // there by reading the rows the grid shows anyway, without a look-up.
        if (idNr >= 0 && !ChildDB->isEmpty()) {
            ChildDB->last();
            const Field &id = ChildDB->fieldByName(IdNrF);
            if (!id.isNull() && id.asInteger() == idNr)
                return;
        }
        if (idNr < 0 || !ChildDB->locate(IdNrF, idNr))
            ChildDB->last();
    });
}

void TPXZielFinishPCForm::showJournalSoon(int idNr)
{
    // Posted, not timed: the event loop takes it before the next key, and
    // presses that come in one burst read the grid once.
    m_pendingShowId = idNr;
    if (m_showPending)
        return;
    m_showPending = true;
    QMetaObject::invokeMethod(this, [this] { showPendingJournal(); }, Qt::QueuedConnection);
}

void TPXZielFinishPCForm::showPendingJournal()
{
    if (!m_showPending)
        return;
    m_showPending = false;
    // A change typed in the grid meanwhile is read anew when it is stored.
    if (!ChildDB->active() || ChildDB->state() != TableState::Browse)
        return;
    showJournalAt(m_pendingShowId);
}

bool TPXZielFinishPCForm::readGrid(const std::function<void()> &read)
{
    // The window's thread never waits for another workstation's lock: a
    // read that would leaves the grid as it is, and the timer tries it again.
    m_gridRead = read;
    try {
        LockWaitLimit limit(FeedLockWaitMs);
        // One snapshot for the refresh, the move after it and the rows then
        // read (the file engine takes its shared lock once); the rows shown
        // are read once, where the move ends.
        const ReadTransaction snapshot(*ChildDB);
        const TDWTableModel::ReadsHeld held(*ChildDBGrid->tableModel());
        read();
    } catch (const SilentAbort &) {
        throw;
    } catch (const std::exception &) {
        m_gridRetry->start(GridRetryMs);
        return false;
    }
    m_gridRead = nullptr;
    m_gridRetry->stop();
    // The rows on screen are as stored now.
    if (ChildDB->state() == TableState::Browse)
        m_ownChanges.clear();
    return true;
}

void TPXZielFinishPCForm::retryGridRead()
{
    // Not while a change is typed in the grid (it is read anew after it).
    if (!m_gridRead || !ChildDB->active())
        return;
    if (ChildDB->state() != TableState::Browse || m_appending) {
        m_gridRetry->start(GridRetryMs);
        return;
    }
    const std::function<void()> read = m_gridRead;
    readGrid(read);
}

void TPXZielFinishPCForm::startFollowing()
{
    if (!m_followTimer) {
        m_followTimer = new QTimer(this);
        m_followTimer->setInterval(FollowMs);
        connect(m_followTimer, &QTimer::timeout, this, [this] {
            try {
                followWhenChanged();
            } catch (const SilentAbort &) {
            }
        });
    }
    m_followTimer->start();
    // The marks from now: what the lookups read as the window opened stands.
    followShownTables(true);
}

void TPXZielFinishPCForm::followWhenChanged()
{
    const QString database = WKDaten().WKDatabase();
    if (!Database::isServerName(database)) {
        followShownTables();
        return;
    }
    if (m_followDue && followShownTables())
        m_followDue = false;
    if (!m_changeLook)
        m_changeLook = std::make_unique<ChangeLook>(
            database, QStringList{"Teiln", "TeilnZeit", "Kat", "Bahnen", "BahnTeil", "BahnPosten"});
    m_changeLook->ask([this](bool changed) {
        if (!changed && !m_followDue)
            return;
        m_followDue = true;
        try {
            if (followShownTables())
                m_followDue = false;
        } catch (const SilentAbort &) {
        }
    });
}

void TPXZielFinishPCForm::stopFollowing()
{
    m_changeLook.reset();
    m_followDue = false;
    if (m_followTimer)
        m_followTimer->stop();
    m_courseWatch.reset();
    m_timesWatch.reset();
    m_shownTables.clear();
    m_runnersMark = ChangeMark();
    m_reloadDue = m_startsDue = false;
    m_runnersDue.clear();
}

bool TPXZielFinishPCForm::followShownTables(bool opening)
{
    // Not while a time is written or a change is typed in the grid: the
    // next pass reads.
    if (!m_lookups || !m_journal || m_appending || !ChildDB->active() || ChildDB->state() != TableState::Browse)
        return false;
    try {
        // Never waits for another workstation's lock on the window's thread.
        LockWaitLimit limit(FeedLockWaitMs);
        if (!m_courseWatch) {
            std::vector<std::unique_ptr<Table>> tables;
            for (const char *name : {"Teiln", "TeilnZeit", "Kat", "Bahnen", "BahnTeil", "BahnPosten"}) {
                tables.push_back(std::make_unique<Table>(WKDaten().WKDatabase(), QLatin1String(name)));
                tables.back()->open();
            }
            auto courses = std::make_unique<TTablesWatch>(std::initializer_list<const Table *>{
                tables[2].get(), tables[3].get(), tables[4].get(), tables[5].get()});
            auto times = std::make_unique<TTablesWatch>(std::initializer_list<const Table *>{tables[1].get()});
            ReadTransaction read(*tables.front());
            // The first look takes the marks.
            courses->stale();
            times->stale();
            m_runnersMark = tables.front()->changeMark();
            m_shownTables = std::move(tables);
            m_courseWatch = std::move(courses);
            m_timesWatch = std::move(times);
            // A later first look (the window's own could not read) cannot
            // tell what changed meanwhile.
            if (opening)
                return true;
            m_reloadDue = true;
        } else {
            const Table &runners = *m_shownTables.front();
            ReadTransaction read(runners);
            if (m_courseWatch->stale())
                m_reloadDue = true;
            if (m_timesWatch->stale())
                m_startsDue = true;
            // The runners by record: a runner written costs his own row, not all of them.
            if (const auto changed = runners.changesSince(m_runnersMark, 2000)) {
                m_runnersDue.insert(m_runnersDue.end(), changed->begin(), changed->end());
            } else {
                m_runnersMark = runners.changeMark();
                m_reloadDue = true;
            }
        }
        if (!m_reloadDue && !m_startsDue && m_runnersDue.empty())
            return true;
        // The starts come from the journal's runners, the names and marks
        // from the lookups.
        m_journal->CatchUp();
        if (m_reloadDue)
            m_lookups->Reload();
        else if (!m_runnersDue.empty())
            m_lookups->FollowRunners(*m_shownTables.front(), m_runnersDue);
        else
            m_lookups->ForgetStarts();
        m_reloadDue = m_startsDue = false;
        m_runnersDue.clear();
    } catch (const SilentAbort &) {
        throw;
    } catch (const std::exception &) {
        return false; // read by a later pass
    }
    ChildDBGrid->viewport()->update();
    return true;
}

void TPXZielFinishPCForm::warnStartLeft(const TFinishRecord &before, const QList<TFinishRecord> &after)
{
    const int startNr = StartLeftBehind(before, after);
    if (startNr <= 0)
        return;
    MsgDialog(windowTitle(),
              StartLeftWarning(startNr, m_lookups ? m_lookups->Name(startNr, fld_NameLayout->NameLayout()) : QString()),
              MsgDlgType::Warning, true, {ModalResult::OK});
}

// ---------------------------------------------------------------------------
// The space bar

TPunchOutcome TPXZielFinishPCForm::AppendPCZeit()
{
    const int startNr = TypedNumber(fld_StartNr->text());
    const int code = TypedNumber(fld_CodeNr->text());
    // The moment of the key, not of its handling: a press the window took
    // late (behind a busy moment) keeps its time.
    const QDateTime now = m_keyClock.Now();
    m_clockZeit = DateTimeToWKZeit(zeroTime(), fld_RptzeitFormat->WKZeitTyp(), now);
    return m_clockFeed->Push(PCClockRecord(m_clockZeit, startNr, code, now));
}

void TPXZielFinishPCForm::clockHandled(const TPunchOutcome &outcome)
{
    if (!m_appending && outcome.result != TPunchResult::Failed) {
        m_clockId = outcome.idNr;
        m_clockStoredLater = true;
    }
    // A time that cannot be written at all waits in the clock's feed: the
    // status bar says how many wait and why, whatever holds them (the
    // waiting list shows each). Another workstation's lock only delays the
    // store: said without the error sound, as it comes free by itself.
    if (outcome.result == TPunchResult::Failed) {
        m_waitingReason = outcome.error;
        showClockWaiting();
        if (!outcome.locked)
            ErrorSound();
        m_failed = true;
        return;
    }
    // A time that cannot be stored for its runner is kept.
    if (outcome.result == TPunchResult::Kept)
        ReportFailure(QStringLiteral("Zeit ohne Zuordnung gespeichert"), outcome.error);
}

void TPXZielFinishPCForm::showClockWaiting()
{
    // A run that works locally has no server to blame: its own file holds the time up.
    const bool server = Database::server().enabled();
    // A server that refused the login is not away: the refusal is said, with its way on.
    const std::unique_ptr<ServerLoginRefused> refused =
        server && ServerStatus::instance().refused() ? ServerStatus::heldRefusal() : nullptr;
    const bool serverAway = server && !ServerStatus::instance().reachable() && !refused;
    m_waitingText = ClockWaitingText(m_clockFeed->Count(), serverAway, refused ? LoginRefusedLine(*refused) : m_waitingReason);
    // Times that are not on the disk either: that is what matters most.
    if (m_clockFeed->NotKeptCount() > 0)
        m_waitingText += QStringLiteral("; ") + NotOnDiskText(m_clockFeed->KeepFolder(), m_clockFeed->KeepError());
    // A command that was not done stays said beside them until the next command.
    const QString &notDone = m_commands->NotDoneText();
    m_waitingShown = notDone.isEmpty() ? m_waitingText : notDone + QStringLiteral(" · ") + m_waitingText;
    ShowStatus(m_waitingShown);
}

void TPXZielFinishPCForm::clockPassEnded()
{
    // After every pass the count of waiting times is told anew (a retry that
    // fails again says nothing of its own); once none waits, the text goes.
    if (!m_waitingText.isEmpty()) {
        if (m_clockFeed->Count() > 0) {
            showClockWaiting();
        } else {
            if (StatusText(1) == m_waitingShown)
                ShowStatus(QString());
            m_waitingText.clear();
            m_waitingShown.clear();
        }
    }
    // A waiting time stored by the feed's own try, after its press: the grid
    // goes to it unless a change is being typed there, and once nothing
    // waits any more the status bar says the last time again.
    // During a catch-up that is once, after its last pass.
    if (m_appending || !m_clockStoredLater || m_clockFeed->Following())
        return;
    m_clockStoredLater = false;
    if (m_clockFeed->Count() == 0) {
        m_failed = false;
        ShowLastZeit(m_clockZeit);
    }
    if (ChildDB->active() && ChildDB->state() == TableState::Browse && m_clockId >= 0)
        showJournalAt(m_clockId);
}

void TPXZielFinishPCForm::tellKeptStored()
{
    if (m_keptAtOpen == 0)
        return;
    int waiting = m_clockFeed->ReadBackCount();
    for (const TFinishFeed *feed : std::as_const(m_deviceFeeds))
        waiting += feed->ReadBackCount();
    // Told when more of them are stored; a pass that stored none of them
    // leaves the feeds' own words (why they wait) on screen.
    const int stored = m_keptAtOpen - waiting;
    if (stored == m_keptToldStored)
        return;
    m_keptToldStored = stored;
    m_keptToldText = KeptStoredText(stored, waiting);
    ShowStatus(m_stationState.isEmpty() ? m_keptToldText : m_keptToldText + QStringLiteral(" · ") + m_stationState);
    if (waiting == 0)
        m_keptAtOpen = 0;
}

TPXZielFinishPCForm::TGridPlace TPXZielFinishPCForm::rememberGridPlace() const
{
    TGridPlace place;
    place.bookmark = ChildDB->bookmark();
    place.recNo = ChildDB->recNo();
    const int top = ChildDBGrid->rowAt(0);
    place.rowsAbove = top >= 0 ? qMax(1, place.recNo - top) : 1;
    return place;
}

void TPXZielFinishPCForm::showDeletedPlace()
{
    readGrid([this, recNo = m_deleteRecNo] {
        ChildDB->refresh();
        if (!ChildDB->isEmpty())
            ChildDB->setRecNo(qMin(recNo, ChildDB->recordCount()));
    });
}

void TPXZielFinishPCForm::restoreGridPlace(const TGridPlace &place)
{
    // The grid stays where the operator was, on the same screen row.
    readGrid([this, place] {
        ChildDB->refresh();
        if (place.bookmark == 0) {
            ChildDB->last();
        } else {
            const int first = RestoreGridPosition(*ChildDB, place.bookmark, place.recNo, place.rowsAbove);
            if (first > 0)
                ChildDBGrid->verticalScrollBar()->setValue(first - 1);
        }
    });
}

QWidget *TPXZielFinishPCForm::addDeviceRow(const QString &name)
{
    auto *row = new QWidget(WorkPanel);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 4, 2);
    layout->addStretch();
    if (auto *rows = qobject_cast<QBoxLayout *>(WorkPanel->layout()))
        rows->insertWidget(rows->indexOf(m_filterPanel) + 1, row);
    return row;
}

void TPXZielFinishPCForm::addToRow(QWidget *row, QWidget *control)
{
    if (auto *layout = qobject_cast<QBoxLayout *>(row->layout()))
        layout->insertWidget(layout->count() - 1, control);
}

QLineEdit *TPXZielFinishPCForm::addShownField(QWidget *row, const char *name, const QString &hint, int width)
{
    auto *e = new QLineEdit(row);
    e->setObjectName(QLatin1String(name));
    e->setToolTip(hint);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedWidth(width);
    addToRow(row, e);
    return e;
}

QMenu *TPXZielFinishPCForm::addDeviceMenu(const QString &title, const char *name, const char *restartName,
                                          const char *commCfgName, QAction *&restart, QAction *&commCfg,
                                          std::function<void()> onRestart, std::function<void()> onCommCfg)
{
    QMenu *menu = mn_Bearbeiten->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    restart = menu->addAction(QStringLiteral("Starten"));
    restart->setObjectName(QLatin1String(restartName));
    commCfg = menu->addAction(QStringLiteral("Einstellen"));
    commCfg->setObjectName(QLatin1String(commCfgName));
    connect(restart, &QAction::triggered, this, EndOnAbort(std::move(onRestart)));
    connect(commCfg, &QAction::triggered, this, EndOnAbort(std::move(onCommCfg)));
    return menu;
}

void TPXZielFinishPCForm::deviceError(bool readError, const QString &text, const std::function<void()> &restart,
                                      const std::function<void()> &stop)
{
    if (!readError) {
        stop();
        return;
    }
    restart();
    ShowStatus(text); // after the restart, which clears the status bar
}

QAction *TPXZielFinishPCForm::addToolAction(const char *name, const QString &text, const QString &hint, QAction *target)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    connect(a, &QAction::triggered, target, &QAction::trigger);
    mntb_bearbeiten->insertAction(tbHilfeKontext, a);
    return a;
}

void TPXZielFinishPCForm::keepTopRowWhole()
{
    QList<QWidget *> widgets = m_filterPanel->findChildren<QWidget *>();
    for (const char *name : {"StationPanel", "DevicePanel"})
        if (auto *row = WorkPanel->findChild<QWidget *>(QLatin1String(name), Qt::FindDirectChildrenOnly))
            widgets += row->findChildren<QWidget *>();
    for (QWidget *w : widgets)
        if (!w->isWindow() && w->sizeHint().width() > w->minimumWidth() && !qobject_cast<QLineEdit *>(w))
            w->setMinimumWidth(w->sizeHint().width());
}

void TPXZielFinishPCForm::setGridControlsEnabled(bool enabled)
{
    // A command waiting for a lock keeps the grid and the commands to itself.
    if (m_commands->Waiting())
        enabled = false;
    for (QWidget *w : std::initializer_list<QWidget *>{ChildDBGrid, m_leftPanel})
        w->setEnabled(enabled);
}

void TPXZielFinishPCForm::showDeviceOutcome(const TPunchOutcome &outcome, const QString &what)
{
    if (outcome.beep)
        Beep();
    if (outcome.clearPreset)
        fld_StartNr->clear();
    if (outcome.result == TPunchResult::Kept) {
        ShowStatus(what + QLatin1Char(' ') + MLTranslate(QStringLiteral("ohne Zuordnung gespeichert")) + QStringLiteral(": ")
                   + outcome.error);
        ErrorSound();
    } else if (outcome.result == TPunchResult::Failed) {
        m_deviceWhat = what;
        m_deviceReason = outcome.error;
        showDeviceWaiting();
        if (!outcome.locked)
            ErrorSound();
    }
}

int TPXZielFinishPCForm::deviceWaitingCount() const
{
    int waiting = 0;
    for (const TFinishFeed *feed : m_deviceFeeds)
        waiting += feed->Count();
    return waiting;
}

void TPXZielFinishPCForm::showDeviceWaiting()
{
    m_deviceWaitingText = m_deviceWhat + QLatin1Char(' ') + MLTranslate(QStringLiteral("nicht gespeichert")) + QStringLiteral(", ")
                          + WaitingCountText(deviceWaitingCount()) + QStringLiteral(": ") + m_deviceReason;
    // A command that was not done stays said beside them until the next
    // command, as beside the PC clock's presses.
    const QString &notDone = m_commands->NotDoneText();
    if (!notDone.isEmpty())
        m_deviceWaitingText = notDone + QStringLiteral(" · ") + m_deviceWaitingText;
    ShowStatus(m_deviceWaitingText);
}

void TPXZielFinishPCForm::devicePassStarting()
{
    // The line of the last punch goes; what still waits or a command not
    // done stays said (the pass tells anew what it stores or not).
    const QString line = StatusText(1);
    if (line.isEmpty() || (!m_deviceWaitingText.isEmpty() && line == m_deviceWaitingText)
        || (!m_waitingShown.isEmpty() && line == m_waitingShown)
        || (!m_commands->NotDoneText().isEmpty() && line.startsWith(m_commands->NotDoneText())))
        return;
    ShowStatus(QString());
}

QString TPXZielFinishPCForm::waitingItemTime(const TFeedItem &item) const
{
    TWKZeit zeit = WKZeitNone;
    if (const auto *record = std::get_if<TFinishRecord>(&item)) {
        // Without a zero time of the competition a press has no time to
        // show but the time of day of its key.
        if (const TWKZeit zero = zeroTime(); (zero < 0 || zero > WKZeitMax) && (record->siCnt & FinishSource::PCClock)
            && record->readTime.isValid())
            return record->readTime.time().toString(QStringLiteral("hh:mm:ss"));
        zeit = record->zeit;
    }
    else if (const auto *punch = std::get_if<TOnlineStempel>(&item))
        zeit = punch->Time >= 0 && punch->Time < WKZeitDay ? DeviceTimeToWKZeit(punch->Time, zeroTime()) : WKZeitNone;
    else if (const auto *device = std::get_if<TTimeOnlineStempel>(&item))
        zeit = device->Time >= 0 && device->Time < WKZeitDay ? DeviceTimeToWKZeit(device->Time, zeroTime()) : WKZeitNone;
    return zeit <= WKZeitMax ? ZeitToText(zeit) : QString();
}

void TPXZielFinishPCForm::showWaitingItems()
{
    // While a press is written its item comes and, stored, goes again: the
    // list is drawn once, when the press is handled.
    if (m_appending) {
        m_waitingStale = true;
        return;
    }
    m_waitingStale = false;
    QList<TFeedEntry> items = m_clockFeed->Waiting();
    for (const TFinishFeed *feed : std::as_const(m_deviceFeeds))
        items += feed->Waiting();
    if (items.isEmpty() && m_waitingList->rowCount() == 0)
        return;
    // A catch-up takes the items off the front a pass at a time and presses
    // come in at the back: the rows of those still waiting stay as drawn,
    // the rows of those gone go, and only the new ones are drawn.
    qsizetype kept = 0;
    std::vector<int> gone;
    for (int row = 0; row < int(m_waitingRowTokens.size()); ++row) {
        if (kept < items.size() && items[kept].token == m_waitingRowTokens[size_t(row)])
            ++kept;
        else
            gone.push_back(row);
    }
    for (auto last = gone.rbegin(); last != gone.rend();) {
        // A run of rows at a time, the last run first.
        auto first = last;
        while (std::next(first) != gone.rend() && *std::next(first) == *first - 1)
            ++first;
        m_waitingList->model()->removeRows(*first, *last - *first + 1);
        last = std::next(first);
    }
    m_waitingRowTokens.clear();
    for (qsizetype row = 0; row < kept; ++row)
        m_waitingRowTokens.push_back(items[row].token);
    m_waitingList->setRowCount(int(items.size()));
    const QColor waitingColour(0xff, 0xe0, 0x80);
    for (int row = int(kept); row < items.size(); ++row) {
        const TFeedItem &item = items[row].item;
        m_waitingRowTokens.push_back(items[row].token);
        int startNr = -1, codeNr = -1;
        QString text = FeedItemText(item);
        if (const auto *record = std::get_if<TFinishRecord>(&item)) {
            startNr = record->startNr;
            codeNr = record->codeNr;
            if (record->siCnt & FinishSource::Hand)
                text = MLTranslate(QStringLiteral("Zeit manuell eingefügt"));
        } else if (const auto *punch = std::get_if<TOnlineStempel>(&item)) {
            codeNr = punch->Code;
        } else if (const auto *device = std::get_if<TTimeOnlineStempel>(&item)) {
            startNr = device->Bib;
        }
        const QStringList cells{MLTranslate(QStringLiteral("wartet")), waitingItemTime(item),
                                startNr > 0 ? QString::number(startNr) : QString(),
                                codeNr > 0 ? QString::number(codeNr) : QString(), text};
        for (int column = 0; column < cells.size(); ++column) {
            auto *cell = new QTableWidgetItem(cells[column]);
            cell->setBackground(waitingColour);
            m_waitingList->setItem(row, column, cell);
        }
    }
    m_waitingList->setVisible(!items.isEmpty());
}

void TPXZielFinishPCForm::showFeed(TFinishFeed *feed)
{
    m_deviceFeeds.append(feed);
    watchKeeping(feed);
    connect(feed, &TFinishFeed::passStarted, this, [this] {
        // A change typed in the grid is kept; the grid is read anew afterwards.
        m_passEditing = ChildDB->state() != TableState::Browse;
        m_passPlace = rememberGridPlace();
        setGridControlsEnabled(false);
    });
    connect(feed, &TFinishFeed::passEnded, this, [this, feed] {
        // During a catch-up once, after its last pass: the grid is read
        // once, not after every slice of it.
        if (!m_passEditing && !feed->Following())
            restoreGridPlace(m_passPlace);
        setGridControlsEnabled(true);
    });
    connect(feed, &TFinishFeed::handled, this, &TPXZielFinishPCForm::showDeviceOutcome);
    // The rows the window's own devices gave away: a number typed into one
    // of them meanwhile is refused in words that say so.
    connect(feed, &TFinishFeed::handled, this, [this, feed](const TPunchOutcome &outcome, const QString &) {
        if (outcome.result == TPunchResult::Failed || outcome.idNr < 0)
            return;
        m_ownChanges[outcome.idNr] = m_station && feed == m_station->Feed
                                         ? QStringLiteral("durch einen Stempel an der Station dieses Fensters")
                                         : QStringLiteral("durch eine Zeit des Geräts dieses Fensters");
    });
    connect(feed, &TFinishFeed::queueChanged, this, &TPXZielFinishPCForm::showWaitingItems);
    connect(feed, &TFinishFeed::passEnded, this, [this] {
        // The count of a failure on screen follows the feeds; once none
        // waits, its text goes.
        if (m_deviceWaitingText.isEmpty() || StatusText(1) != m_deviceWaitingText) {
            m_deviceWaitingText.clear();
            return;
        }
        if (deviceWaitingCount() > 0) {
            showDeviceWaiting();
        } else {
            m_deviceWaitingText.clear();
            // A command that was not done stays said until the next command.
            if (m_commands->NotDoneText().isEmpty())
                ShowStatus(QString());
            else
                ShowLastZeit(m_clockZeit);
        }
    });
    connect(feed, &TFinishFeed::passEnded, this, &TPXZielFinishPCForm::tellKeptStored);
    // A punch must not take a time before a command waiting for the lock
    // frees one: the device feeds wait behind it.
    m_commands->HoldWhileWaiting(feed);
    if (m_appending || !m_punches)
        feed->Pause();
}

void TPXZielFinishPCForm::pauseFeeds()
{
    for (TFinishFeed *feed : std::as_const(m_deviceFeeds))
        feed->Pause();
}

void TPXZielFinishPCForm::resumeFeeds()
{
    for (TFinishFeed *feed : std::as_const(m_deviceFeeds))
        feed->Resume();
}

TPXZielFinishPCForm::TAppending::TAppending(TPXZielFinishPCForm &form) : m_form(form)
{
    m_form.m_appending = true;
    m_form.pauseFeeds();
}

TPXZielFinishPCForm::TAppending::~TAppending()
{
    // Whatever failed meanwhile, the next press is taken and the devices go on.
    m_form.m_appending = false;
    if (m_form.m_waitingStale)
        m_form.showWaitingItems();
    m_form.resumeFeeds();
}

void TPXZielFinishPCForm::RecordPCZeit()
{
    if (m_appending || !m_journal)
        return;
    // One patience for the whole press: the store and the grid's read
    // together never hold the window longer than a feed's store may.
    const LockWaitLimit patience(FeedLockWaitMs);
    const TAppending appending(*this);
    const TGridPlace place = rememberGridPlace();
    try {
        if (ChildDB->state() != TableState::Browse)
            CancelRecord();
    } catch (const std::exception &) {
    }
    m_failed = false;
    const TPunchOutcome o = AppendPCZeit();
    fld_StartNr->clear();
    if (!m_failed) // a failure keeps its message on screen
        ShowLastZeit(m_clockZeit);
    // The operator's own time is the one to see and number next, as soon
    // as the key is handled; a failed one leaves the grid where it was (or
    // where an earlier press still takes it).
    if (o.result == TPunchResult::Stored && o.idNr >= 0) {
        m_clockId = o.idNr;
        showJournalSoon(o.idNr);
    } else if (!m_showPending) {
        restoreGridPlace(place);
    }
}

QWidget *TPXZielFinishPCForm::controlOf(const QWidget *w) const
{
    QWidget *const named[] = {fld_CodeNr,        fld_StartNr,      ChildDBGrid,    cb_FilterCodeNr, fld_FilterCodeNr,
                              fld_RptzeitFormat, fld_StartZeitAbs, fld_NameLayout, fld_indexname,   fld_Ziel};
    QWidget *control = nullptr;
    for (QWidget *n : named)
        if (w == n || n->isAncestorOf(w))
            control = n;
    return control;
}

bool TPXZielFinishPCForm::overOwnNotice(const QWidget *w) const
{
    const QWidget *modal = QApplication::activeModalWidget();
    return m_noticesUp > 0 && w && modal && (w == modal || modal->isAncestorOf(w));
}

bool TPXZielFinishPCForm::overBoxInFront(const QWidget *w) const
{
    if (overOwnNotice(w))
        return true;
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!w || !box || !box->isVisible() || (w != box && !box->isAncestorOf(w)))
        return false;
    for (const QWidget *owner = box->parentWidget(); owner; owner = owner->parentWidget())
        if (owner == window())
            return true;
    return false;
}

bool TPXZielFinishPCForm::eventFilter(QObject *watched, QEvent *event)
{
    // Every key tells how the window system's clock stands to ours.
    const qint64 age = m_keyClock.Seen(*event);
    // A box in front of the window (a notice it put up by itself, its close
    // question, a device's message) stands in front of an operator who is
    // taking times: the digits typed over it are the next runner's number
    // and go into the start number, where the space bar takes them (the box
    // stays until it is answered).
    if (event->type() == QEvent::KeyPress && InWorkMode() && fld_StartNr->isEnabled()
        && overBoxInFront(qobject_cast<QWidget *>(watched))) {
        const auto *typed = static_cast<QKeyEvent *>(event);
        const bool digit = typed->text().size() == 1 && typed->text().at(0).isDigit()
                           && !(typed->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
        if (digit || (typed->key() == Qt::Key_Backspace && typed->modifiers() == Qt::NoModifier)) {
            QKeyEvent copy(QEvent::KeyPress, typed->key(), typed->modifiers(), typed->text(), typed->isAutoRepeat(),
                           quint16(typed->count()));
            QApplication::sendEvent(fld_StartNr, &copy);
            return true;
        }
    }
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (!key || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Space
        || static_cast<QKeyEvent *>(event)->modifiers() & ~Qt::KeypadModifier || !InWorkMode())
        return TChildForm::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    QWidget *control = controlOf(w);
    if (event->type() == QEvent::ShortcutOverride) {
        // In the window's fields the space bar is the time key before it is
        // any shortcut or a field's own key: the press comes at once.
        if (!control || !m_takesPCTimes)
            return TChildForm::eventFilter(watched, event);
        event->accept();
        return true;
    }
    // A box in front of the window (its notice, its close question, a
    // device's message) comes before an operator who is taking times: the
    // space bar over it takes the time, never its button (the box stays
    // until it is answered).
    if (!control && !overBoxInFront(w))
        return false;
    // The windows whose devices give the times take none with the space bar;
    // over a box it is refused aloud.
    if (!m_takesPCTimes) {
        if (!control)
            Beep();
        return true;
    }
    // A time being written (the hand-inserted one's dialog): the press is
    // refused aloud, not lost without a sound.
    if (m_appending || !m_journal) {
        Beep();
        return true;
    }
    try {
        const TKeyClock::Press press(m_keyClock, age);
        RecordPCZeit();
        if (control == fld_RptzeitFormat || control == fld_StartZeitAbs || control == fld_NameLayout
            || control == fld_indexname || control == fld_Ziel)
            Beep();
    } catch (const SilentAbort &) {
    }
    return true;
}

void TPXZielFinishPCForm::ZielzeitTimerTimer() { fld_Ziel->setText(ClockNow().time().toString(QStringLiteral("hh:mm:ss"))); }

// ---------------------------------------------------------------------------
// Editing in the grid: only the start number and code of a time

bool TPXZielFinishPCForm::storeGridEdit()
{
    if (ChildDBGrid->cellEditor() && !ChildDBGrid->commitCellEditor())
        return false;
    if (ChildDB->state() != TableState::Edit)
        return true;
    const int startNr = FieldAsInt(ChildDB->fieldByName(StartNrF));
    const int codeNr = FieldAsInt(ChildDB->fieldByName(CodeNrF));
    ChildDB->cancel();
    // The row as it stood before the typing.
    return m_commands->Reassign(currentRecord(), startNr, codeNr);
}

void TPXZielFinishPCForm::PostRecord()
{
    if (!storeGridEdit())
        Abort();
}

// ---------------------------------------------------------------------------
// The commands

void TPXZielFinishPCForm::commandWaiting(const QString &text)
{
    if (m_commandText.isEmpty()) {
        // The grid and the buttons wait with the command; the focus the grid
        // gives up goes to the start number (the next press's own, emptied by
        // it) and stays there when the command ends: the operator has seen
        // the cursor there and types the next runner's number into it, maybe
        // across the command's end, and no digit of it goes into the grid.
        const bool inGrid = keyboardInGrid();
        setGridControlsEnabled(false);
        if (inGrid)
            fld_StartNr->setFocus();
    }
    m_commandText = text;
    if (StatusText(1) != text)
        ShowStatus(text);
}

void TPXZielFinishPCForm::refuseCommand()
{
    Beep();
    if (keyboardInGrid())
        fld_StartNr->setFocus();
}

bool TPXZielFinishPCForm::keyboardInGrid() const
{
    const QWidget *focus = window()->focusWidget();
    return focus && (focus == ChildDBGrid || ChildDBGrid->isAncestorOf(focus) || m_leftPanel->isAncestorOf(focus));
}

void TPXZielFinishPCForm::commandFinished(const TJournalCommands::TResult &result, bool waited)
{
    using TEnd = TJournalCommands::TEnd;
    using TKind = TJournalCommands::TKind;
    // A command done at once leaves the keyboard where one behind a lock
    // does: in the start number, where the next runner's number is typed
    // and the space bar takes it (in the grid it would open a cell).
    if (!waited && keyboardInGrid())
        fld_StartNr->setFocus();
    if (waited) {
        setGridControlsEnabled(true);
        if (!m_commandText.isEmpty() && StatusText(1) == m_commandText)
            ShowStatus(QString());
    }
    m_commandText.clear();
    if (result.end == TEnd::Refused) // another workstation was quicker, or nothing to do there
        Beep();
    else if (!result.text.isEmpty()) {
        // Said at once, beside the presses and punches that still wait.
        if (!m_waitingText.isEmpty() && m_clockFeed->Count() > 0)
            showClockWaiting();
        else if (!m_deviceWhat.isEmpty() && deviceWaitingCount() > 0)
            showDeviceWaiting();
        else
            ShowStatus(result.text);
        ErrorSound();
        m_failed = true;
    }
    try {
        const TFinishRecord &a = result.seen;
        if (result.end != TEnd::Done) {
            if (result.kind == TKind::Delete) {
                showDeletedPlace();
            } else {
                showJournalAt(a.idNr);
            }
            return;
        }
        switch (result.kind) {
        case TKind::Reassign:
            showJournalAt(a.idNr);
            warnStartLeft(a, {result.after});
            break;
        case TKind::Move:
            if (result.after.idNr < 0) {
                showJournalAt(result.seenTo.idNr);
            } else {
                const bool up = m_moveUp;
                readGrid([this, up, id = a.idNr] {
                    ChildDB->refresh();
                    if (!ChildDB->locate(IdNrF, id))
                        return;
                    // The next Up goes on with the time after, the next Down with the one before.
                    if (up && ChildDB->recNo() < ChildDB->recordCount())
                        ChildDB->next();
                    else if (!up && ChildDB->recNo() > 1)
                        ChildDB->prior();
                });
            }
            warnStartLeft(a, {result.after, result.afterTo});
            break;
        case TKind::Cancel:
            showJournalAt(a.idNr);
            warnStartLeft(a, {result.after});
            break;
        case TKind::Delete:
            showDeletedPlace();
            break;
        }
    } catch (const SilentAbort &) {
    }
}

void TPXZielFinishPCForm::zeitUpDown(bool up)
{
    if (!storeGridEdit() || ChildDB->isEmpty())
        return;
    const TFinishRecord a = currentRecord();
    if (a.idNr < 0 || a.startNr <= 0)
        return;
    const int recNo = ChildDB->recNo();
    if ((up && recNo <= 1) || (!up && recNo >= ChildDB->recordCount())) {
        refuseCommand();
        return;
    }
    ChildDB->setRecNo(up ? recNo - 1 : recNo + 1);
    const TFinishRecord b = currentRecord();
    // A kept time is nobody's, whatever number it shows: the punch may take it.
    if ((b.startNr > 0 && b.codeNr > 0 && b.fCode != FinishCode::NotAssigned) || b.zeit >= WKZeitNone) {
        ChildDB->setRecNo(recNo);
        refuseCommand();
        return;
    }
    m_moveUp = up;
    m_commands->Move(a, b);
}

void TPXZielFinishPCForm::btn_ZeitUpClick() { zeitUpDown(true); }
void TPXZielFinishPCForm::btn_ZeitDownClick() { zeitUpDown(false); }

void TPXZielFinishPCForm::btn_CancelTimeClick()
{
    if (!storeGridEdit())
        return;
    const TFinishRecord r = currentRecord();
    if (r.idNr < 0 || r.startNr <= 0 || r.zeit >= WKZeitNone) {
        refuseCommand();
        return;
    }
    m_commands->Cancel(r);
}

void TPXZielFinishPCForm::btn_DeleteTimeClick()
{
    if (!storeGridEdit())
        return;
    const TFinishRecord r = currentRecord();
    if (r.idNr < 0)
        return;
    if (r.startNr > 0 && r.zeit < WKZeitNone) { // cancel the assignment first
        refuseCommand();
        return;
    }
    m_deleteRecNo = ChildDB->recNo();
    m_commands->Delete(r);
}

void TPXZielFinishPCForm::btn_InsertTimeClick()
{
    if (!storeGridEdit())
        return;
    const TAppending appending(*this);
    const TFinishRecord current = currentRecord();
    m_stempelForm->SetStempel(current.codeNr, current.idNr < 0 ? WKZeitNone : current.zeit);
    if (m_stempelForm->exec() == QDialog::Accepted) {
        if (m_stempelForm->StempelZeit > WKZeitMax) {
            Beep();
        } else {
            TFinishRecord r;
            r.readTime = ClockNow();
            r.codeNr = m_stempelForm->StempelCode > 0 ? m_stempelForm->StempelCode : -1;
            r.zeit = m_stempelForm->StempelZeit;
            r.siCnt = FinishSource::Hand | (r.codeNr > 0 ? FinishSource::CodeKnown : 0);
            // Through the clock's feed, behind the presses that wait: in the
            // journal in the order the times came to this desk, kept on the
            // disk like a press until it is written.
            m_failed = false;
            const TPunchOutcome o = m_clockFeed->Push(r);
            if (o.result == TPunchResult::Stored && o.idNr >= 0 && m_clockFeed->Count() == 0) {
                m_clockId = o.idNr;
                showJournalAt(o.idNr);
            }
        }
    }
    SetModified(false);
    UpdateActions();
    // The keyboard in the start number, as after every command: the next
    // runner's number goes with the next press, and the time is numbered
    // in the grid by a click on it.
    FocusFirstField();
}

void TPXZielFinishPCForm::btn_FirstClick()
{
    if (!storeGridEdit())
        return;
    if (ChildDB->isEmpty() || ChildDB->recNo() <= 1)
        Beep();
    else
        ChildDB->first();
}

void TPXZielFinishPCForm::btn_LastClick()
{
    if (!storeGridEdit())
        return;
    if (ChildDB->isEmpty() || ChildDB->recNo() >= ChildDB->recordCount())
        Beep();
    else
        ChildDB->last();
}

// ---------------------------------------------------------------------------
// Display

void TPXZielFinishPCForm::cb_FilterCodeNrClick()
{
    if (!storeGridEdit())
        return;
    const QString code = fld_FilterCodeNr->text().trimmed();
    if (cb_FilterCodeNr->isChecked() && !code.isEmpty())
        ChildDB->setFilter({FilterCondition{CodeNrF, TypedNumber(code)}});
    else
        ChildDB->clearFilter();
    ChildDB->refresh();
    if (!ChildDB->isEmpty())
        ChildDB->last();
    FocusFirstField();
}

void TPXZielFinishPCForm::fld_RptzeitFormatChange()
{
    if (m_applyingFormat)
        return;
    m_applyingFormat = true;
    // Clock times need the hours.
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_RptzeitFormat->EnsureHourFormat();
    m_applyingFormat = false;
    const int format = fld_RptzeitFormat->WKZeitTyp();
    const bool absolute = fld_StartZeitAbs->ZeitAbsolut();
    if (ChildDB->active())
        if (auto *zeit = qobject_cast<TDWFieldEXWKZeit *>(TDWFieldEX::of(ChildDB->fieldByName(QStringLiteral("Zeit"))))) {
            zeit->SetWKZeitTyp(format);
            zeit->Absolute = absolute;
            zeit->ZeroTimeNow = [this] { return zeroTime(); };
        }
    if (m_stempelForm) {
        m_stempelForm->fld_CodeZeit->SetWKZeitTyp(format);
        m_stempelForm->fld_CodeZeit->SetAbsolute(absolute);
        m_stempelForm->fld_CodeZeit->SetZeroTimeNow([this] { return zeroTime(); });
    }
    // The waiting times are shown in the format too: every row drawn anew.
    m_waitingRowTokens.clear();
    m_waitingList->setRowCount(0);
    showWaitingItems();
    if (!m_initialising) {
        ChildDBGrid->viewport()->update();
        ChildDBGrid->setFocus();
    }
}

void TPXZielFinishPCForm::fld_NameLayoutChange()
{
    if (m_initialising)
        return;
    ChildDBGrid->viewport()->update();
    ChildDBGrid->setFocus();
}

// ---------------------------------------------------------------------------
// The timing point of this window

void TPXZielFinishPCForm::LoadControlCode()
{
    const IniFile ini(AppCfg().IniName);
    int code = ini.ReadInteger(settingsSection(), QStringLiteral("Control"), -1);
    if (code < 1) {
        // The last timing point of the courses is most often the finish.
        try {
            Table posten(WKDaten().WKDatabase(), QStringLiteral("BahnPosten"));
            posten.setIndexName(QStringLiteral("PNr"));
            posten.open();
            if (!posten.isEmpty()) {
                posten.last();
                code = FieldAsInt(posten.fieldByName(CodeNrF));
            }
        } catch (const std::exception &) {
        }
    }
    if (code > 0)
        fld_CodeNr->SetValue(code);
    else
        fld_CodeNr->clear();
}

void TPXZielFinishPCForm::SaveControlCode()
{
    IniFile ini(AppCfg().IniName);
    ini.WriteInteger(settingsSection(), QStringLiteral("Control"), TypedNumber(fld_CodeNr->text()));
    ini.UpdateFile();
}

void TPXZielFinishPCForm::closeEvent(QCloseEvent *event)
{
    if (InWorkMode() && !Closing) {
        MessageBeep(SoundType::Warning);
        // Times and punches not stored yet stay in the workstation's file and
        // are stored when the window is opened again: the question says so.
        // Those that are not on the disk are lost with the window: the
        // question says that instead and shows them, to be written down.
        // A command waiting for another workstation is tried once more; one
        // still waiting is named: it is not done when the window goes.
        m_closeAsking = true;
        const struct Asking
        {
            bool &asking;
            ~Asking() { asking = false; }
        } asking{m_closeAsking};
        m_commands->TryNow();
        // Whether they are still on the disk is looked at now (the file
        // may have been removed while the window was open).
        m_clockFeed->VerifyKept();
        for (TFinishFeed *feed : std::as_const(m_deviceFeeds))
            feed->VerifyKept();
        // The question follows what is stored while it stands: the feeds go
        // on trying behind it.
        const bool timesAtFirst = WaitingCount() > 0;
        // At the program's end the question is the program's.
        if (!AskYesNoDefaultNoFollowing(ProgramEndAsking() ? ProgramTitle : windowTitle(),
                                        [this, timesAtFirst] { return closeQuestion(timesAtFirst); })) {
            event->ignore();
            return;
        }
    }
    TChildForm::closeEvent(event);
}

QString TPXZielFinishPCForm::closeQuestion(bool timesAtFirst) const
{
    const QStringList notKept = NotKeptTimes();
    const int waiting = WaitingCount() - int(notKept.size());
    QString question = ProgramEndAsking() ? QStringLiteral("Wollen Sie Pendrix wirklich beenden?")
                                          : QStringLiteral("Wollen Sie wirklich das Fenster schließen?");
    if (m_commands->Waiting())
        question = MLTranslate(QStringLiteral("„%1“ wartet noch darauf, dass eine andere Arbeitsstation fertig "
                                              "schreibt, und wird beim Schließen nicht ausgeführt."))
                       .arg(MLTranslate(m_commands->WaitingWhat()))
                   + QLatin1Char('\n') + question;
    if (waiting > 0)
        question = (waiting == 1 ? MLTranslate(QStringLiteral("1 Zeit/Stempel wartet noch auf das Speichern. "
                                                              "Sie bleibt erhalten und wird gespeichert, sobald "
                                                              "das Fenster wieder geöffnet oder Pendrix neu "
                                                              "gestartet wird."))
                                 : MLTranslate(QStringLiteral("%1 Zeiten/Stempel warten noch auf das Speichern. "
                                                              "Sie bleiben erhalten und werden gespeichert, sobald "
                                                              "das Fenster wieder geöffnet oder Pendrix neu "
                                                              "gestartet wird."))
                                       .arg(waiting))
                   + QLatin1Char('\n') + question;
    if (!notKept.isEmpty())
        question = (notKept.size() == 1
                        ? MLTranslate(QStringLiteral("1 Zeit/Stempel ist nicht gespeichert und konnte nicht auf der "
                                                     "Festplatte gesichert werden: sie geht beim Schließen verloren."))
                        : MLTranslate(QStringLiteral("%1 Zeiten/Stempel sind nicht gespeichert und konnten nicht auf "
                                                     "der Festplatte gesichert werden: sie gehen beim Schließen "
                                                     "verloren."))
                              .arg(notKept.size()))
                   + QLatin1Char(' ') + MLTranslate(QStringLiteral("Bitte schreiben Sie sie auf:")) + QLatin1Char('\n')
                   + notKept.join(QLatin1Char('\n')) + QLatin1Char('\n') + question;
    // Those the question named at first were stored while it stood.
    if (timesAtFirst && WaitingCount() == 0)
        question = MLTranslate(QStringLiteral("Alle Zeiten/Stempel sind inzwischen gespeichert.")) + QLatin1Char('\n')
                   + question;
    return question;
}

// ---------------------------------------------------------------------------
// Report

void TPXZielFinishPCForm::CreateReportDialogs() { m_bereichForm = new TBereichPXZielFinishForm(this); }

bool TPXZielFinishPCForm::SelectReport()
{
    m_bereichForm->SetZeitFormat(fld_RptzeitFormat->WKZeitTyp(), fld_StartZeitAbs->ZeitAbsolut(), zeroTime());
    return m_bereichForm->exec() == QDialog::Accepted;
}

void TPXZielFinishPCForm::BuildReport()
{
    TChildForm::BuildReport();
    m_journal->Refresh();
    m_lookups->Reload();
    TFinishLogReportSettings s;
    s.von = m_bereichForm->ZeitVon;
    s.bis = m_bereichForm->ZeitBis;
    s.codeNr = m_bereichForm->SelCodeNr;
    s.timeFormat = fld_RptzeitFormat->WKZeitTyp();
    s.absolute = fld_StartZeitAbs->ZeitAbsolut();
    s.zeroTime = zeroTime();
    s.nameLayout = fld_NameLayout->NameLayout();
    for (int id : BuildFinishLogRows(WKDaten().WKDatabase(), *m_lookups, s, *ChildDBReport))
        appendReportRow(id);
}
