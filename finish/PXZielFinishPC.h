#pragma once

#include "finish/FinishFeed.h"
#include "finish/FinishJournal.h"
#include "finish/FinishPunches.h"
#include "finish/JournalCommands.h"
#include "finish/KeyClock.h"

#include "controls/DWDBGrid.h"
#include "platform/MessageService.h"
#include "platform/Table.h"
#include "shell/ChildForm.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;
class QToolButton;
class TBereichPXZielFinishForm;
class TDWIntegerEdit;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;
class TFinishLookups;
class TFinishSIDevice;
class TFinishTimeDevice;
class TPXStempelForm;
class TTablesWatch;

// The status text while PC-clock times wait to be written: how many wait and
// why, the server being away or else what the database answered
// ("2 Zeiten nicht gespeichert, warten: Server nicht erreichbar").
QString ClockWaitingText(int waiting, bool serverAway, const QString &reason);

// How many times and punches wait ("1 Zeit/Stempel wartet", "3 Zeiten/Stempel warten").
QString WaitingCountText(int waiting);

// The status text while and after a finish window stores what its feeds kept
// when it was last closed or the program ended: how many of them are stored,
// and how many still wait ("3 Zeiten/Stempel vom letzten Mal gespeichert, 2
// warten noch").
QString KeptStoredText(int stored, int waiting);

// The status text while waiting times cannot be put on the disk: the folder
// and why ("Zeiten können nicht auf der Festplatte gesichert werden
// (/home/…/Warteschlangen: keine Schreibrechte)").
QString NotOnDiskText(const QString &folder, const QString &reason);

// The file of this workstation in which a finish window's feed keeps its
// waiting items: the first of its kind per window class, feed and
// competition database (each open window's feed has one of its own, see
// TFeedFile::Claim).
QString FinishFeedFile(const QString &windowClass, const QString &feedName, const QString &database);
// The finish windows (by class name) whose feeds keep items waiting for the
// competition database on this workstation, or left by another workstation
// in its folder, in files no open window or running copy of the program
// holds, with how many wait in each.
QMap<QString, int> WaitingFinishWindows(const QString &database);

// The question of a finish window that finds items another workstation
// kept for it (by the workstation's name: how many), with the way on:
// "3 Zeiten der Arbeitsstation „wsa“ warten noch darauf, in diesem
// Wettkampf gespeichert zu werden. …". punchesToo: the window has a station
// or timing device ("Zeiten/Stempel").
QString ForeignWaitingText(const QMap<QString, int> &byHost, bool punchesToo);

// The finish window, with the PC clock ("Zeitnahme (PC-Uhr - ohne
// Chip-System)") and, in its variants, a SportIdent station and/or a timing
// device: the operator presses the space bar when a runner crosses the line,
// and the time of the PC clock goes into the finish journal with the start
// number and code number typed beside it. The grid shows the journal; typing
// a start number there assigns the time, changing it moves the time. Up and
// Down give a time's runner to the previous or next time, Cancel takes the
// runner off, Delete removes a free time, Insert adds a time typed by hand;
// the report lists a part of the journal.
//
// Every time reaches the journal through a feed (finish/FinishFeed.h): the
// PC clock's own, the station's, the timing device's. The variants differ by
// which of them they hold (SIDevice, TimeDevice) and by the feeds' rules;
// they are thin classes that configure this one. A write that fails says so in the
// status bar with the error sound. The grid reads only the rows it shows, so
// a journal of 100,000 times scrolls as fast as a short one.
class TPXZielFinishPCForm : public TChildForm
{
    Q_OBJECT
    friend class TFinishSIDevice;
    friend class TFinishTimeDevice;

public:
    TPXZielFinishPCForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielFinishPCForm() override;

    // The space bar: a PC-clock time into the journal.
    void RecordPCZeit();
    // The window brought to the front (the window list): the keyboard in
    // the start number, as the window opens.
    void FocusForm() override;
    void btn_ZeitUpClick();
    void btn_ZeitDownClick();
    void btn_CancelTimeClick();
    void btn_DeleteTimeClick();
    void btn_InsertTimeClick();
    void btn_FirstClick();
    void btn_LastClick();
    void cb_FilterCodeNrClick();
    void fld_RptzeitFormatChange();
    void fld_NameLayoutChange();
    void ZielzeitTimerTimer();

    // The devices the window holds; null when it has none of that kind.
    TFinishSIDevice *SIDevice() const { return m_station; }
    TFinishTimeDevice *TimeDevice() const { return m_device; }
    // The PC clock's way into the journal (the hand-inserted times go it too,
    // behind the presses that wait).
    TFinishFeed *ClockFeed() const { return m_clockFeed; }
    // A journal command (Up, Down, Cancel, Delete, a grid edit) waits for
    // another workstation's lock and is tried again.
    bool CommandWaiting() const { return m_commands->Waiting(); }
    // The times and punches of the window's feeds not stored yet.
    int WaitingCount() const;
    // The waiting times and punches that are not on the disk either (the
    // feed's file cannot be written), one line each as the operator writes
    // them down.
    QStringList NotKeptTimes() const;

protected:
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;

    // --- state ---
    int m_stage = 1;
    // The stage's zero time as the competition's settings hold it now:
    // another workstation may change it while the window is open.
    TWKZeit zeroTime() const;
    bool m_initialising = true;  // the display handlers do nothing while the window is made
    bool m_appending = false;    // a PC-clock or hand-inserted time is being written
    std::unique_ptr<TFinishJournal> m_journal;
    std::unique_ptr<TFinishLookups> m_lookups;
    std::unique_ptr<TFinishPunches> m_punches;

    // --- what the variant holds (set in its constructor) ---
    TFinishSIDevice *m_station = nullptr;
    TFinishTimeDevice *m_device = nullptr;
    TFinishFeed *m_clockFeed;
    // The space bar takes PC-clock times (and the clock runs).
    bool m_takesPCTimes = true;
    // The grid shows the punch time and the card after the start number.
    bool m_cardColumns = false;

    // --- controls ---
    TDWWKZeitTypCombo *fld_RptzeitFormat;
    TDWWKZeitAbsCombo *fld_StartZeitAbs;
    TDWNameLayoutCombo *fld_NameLayout;
    QCheckBox *cb_FilterCodeNr;
    TDWIntegerEdit *fld_FilterCodeNr;
    TDWDBGrid *ChildDBGrid;
    // The times and punches not in the journal yet, one row each, marked as waiting.
    QTableWidget *m_waitingList;
    TDWIntegerEdit *fld_CodeNr, *fld_StartNr;
    QLabel *m_codeNrLabel, *m_startNrLabel;
    QLineEdit *fld_Ziel;
    QToolButton *btn_ZeitUp, *btn_ZeitDown, *btn_CancelTime, *btn_DeleteTime, *btn_InsertTime, *btn_Last,
        *btn_First;
    QWidget *m_filterPanel, *m_bottomPanel, *m_leftPanel;
    QTimer *ZielzeitTimer;
    TPXStempelForm *m_stempelForm = nullptr;
    TBereichPXZielFinishForm *m_bereichForm = nullptr;

    // --- hooks ---
    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    // The keyboard goes into the start number: the next runner's number is
    // typed there and the space bar takes it with the time.
    void FocusFirstField() override;
    void CloseTables() override;
    void RefreshData() override;
    void PostRecord() override;
    void UpdateCaption() override;
    void UpdateActions() override;
    void CreateReportDialogs() override;
    bool SelectReport() override;
    void BuildReport() override;

    // --- operations of the finish windows ---
    TWKZeit GetStartZeit(int startNr);
    bool HasCourse(int startNr);
    // Takes the PC clock's time with the typed start number and code into
    // the clock's feed. Returns what became of it.
    TPunchOutcome AppendPCZeit();
    void LoadControlCode();
    void SaveControlCode();
    void ShowLastZeit(TWKZeit time);
    // Panel 0 the time of day, panel 1 the text; empty clears both.
    void ShowStatus(const QString &text);
    // The state of the window's station or timer ("Online", "Nur Empfang
    // möglich", empty while it starts): shown after the count of times kept
    // from last time when that is on screen, so both stay said.
    void ShowStationState(const QString &text);
    QString ZeitToText(TWKZeit time) const;
    // A write that failed: the status bar says what and why, with the error sound.
    void ReportFailure(const QString &what, const std::exception &error);
    void ReportFailure(const QString &what, const QString &reason);
    // The moment of the key being handled.
    TKeyClock m_keyClock;
    // The preset start number; -1 when empty or not a number.
    int PresetStartNr() const;
    // Hides the code number and the PC clock (the station gives both).
    void HideCodeAndClock();

    bool eventFilter(QObject *watched, QEvent *event) override;
    // The field of the window the widget is or lies in; none for another widget.
    QWidget *controlOf(const QWidget *w) const;
    void closeEvent(QCloseEvent *event) override;
    // The close question as things stand now: the command still waiting,
    // the times and punches waiting, those lost with the window (listed to
    // be written down); timesAtFirst: some waited when it was first asked.
    QString closeQuestion(bool timesAtFirst) const;

private:
    // Where the grid stands, to come back to after the journal was written.
    struct TGridPlace
    {
        Bookmark bookmark = 0;
        int recNo = 0;
        int rowsAbove = 1;
    };
    TGridPlace rememberGridPlace() const;
    void restoreGridPlace(const TGridPlace &place);
    void setGridControlsEnabled(bool enabled);
    // The controls of the top row keep their whole width: the device rows
    // fill it with their station and device, and the window widens instead.
    void keepTopRowWhole();
    // A row below the top row for a device's fields and lamps (it ends with a
    // stretch); addToRow puts a control at its end.
    QWidget *addDeviceRow(const QString &name);
    static void addToRow(QWidget *row, QWidget *control);
    // A read-only field at the end of a device row.
    static QLineEdit *addShownField(QWidget *row, const char *name, const QString &hint, int width);
    // A device's menu with "Starten" and "Einstellen"; a choice runs its
    // command, a silent abort ends it.
    QMenu *addDeviceMenu(const QString &title, const char *name, const char *restartName, const char *commCfgName,
                         QAction *&restart, QAction *&commCfg, std::function<void()> onRestart,
                         std::function<void()> onCommCfg);
    // A device reported an error: a read error restarts it and the status
    // bar says why; any other error stops it.
    void deviceError(bool readError, const QString &text, const std::function<void()> &restart,
                     const std::function<void()> &stop);
    // A tool button before the help button that triggers target.
    QAction *addToolAction(const char *name, const QString &text, const QString &hint, QAction *target);
    // A device feed's outcomes show in this window: the grid waits while a
    // pass writes, each outcome gives its beep or failure.
    void showFeed(TFinishFeed *feed);
    // What became of a punch or device record (what names it): the beep, the
    // preset start number used up, a failure in the status bar with the error sound.
    void showDeviceOutcome(const TPunchOutcome &outcome, const QString &what);
    // How many punches and device records wait in the device feeds.
    int deviceWaitingCount() const;
    // A device feed's pass begins: the line of the last punch goes, what
    // still waits or a command not done stays said.
    void devicePassStarting();
    // The device feeds wait while the operator's own time is written.
    void pauseFeeds();
    void resumeFeeds();
    void clockHandled(const TPunchOutcome &outcome);
    void clockPassEnded();
    void showClockWaiting();
    void showDeviceWaiting();
    // The waiting list anew from the feeds.
    void showWaitingItems();
    QString waitingItemTime(const TFeedItem &item) const;
    // A journal command waits for another workstation's lock: the grid and
    // the commands wait with it, the space bar does not.
    void commandWaiting(const QString &text);
    // The keyboard is in the grid or at the commands beside it.
    bool keyboardInGrid() const;
    // A journal command ended: its outcome shown, the grid where it belongs.
    void commandFinished(const TJournalCommands::TResult &result, bool waited);
    // After a pass: how many of the items kept from the last time are stored now.
    void tellKeptStored();
    // The file of the workstation that keeps a feed's waiting items.
    QString feedFile(const TFinishFeed *feed) const;
    // Offers what other workstations kept for this window's feeds (a
    // question naming each workstation) and takes it over on "Ja".
    void offerForeignItems();
    // The journal's columns; the windows with chips add the punch and card.
    QList<TDWColumn> journalColumns() const;
    // The journal record the grid stands on; idNr -1 when none.
    TFinishRecord currentRecord() const;
    // The grid anew from the journal, on the record (the last one when gone).
    // It never waits for another workstation's lock: false when the journal
    // could not be read at once; the grid stays as it is and is read again
    // by a timer.
    bool showJournalAt(int idNr);
    // The same once the event loop turns, for a press nobody waits for the
    // grid of; showPendingJournal does it now when it is still to come.
    void showJournalSoon(int idNr);
    void showPendingJournal();
    bool m_showPending = false;
    int m_pendingShowId = -1;
    bool m_waitingStale = false; // the waiting list is drawn when the press is handled
    std::vector<quint64> m_waitingRowTokens; // the tokens of the waiting list's rows, in their order
    // After a deleted time: the grid on the row that took its place.
    void showDeletedPlace();
    // Reads the grid by read under the feeds' short patience; on a failure
    // the grid stays as it is and read is tried again from m_gridRetry.
    bool readGrid(const std::function<void()> &read);
    void retryGridRead();
    std::function<void()> m_gridRead; // the grid's read that failed last
    QTimer *m_gridRetry = nullptr;
    static constexpr int GridRetryMs = 250;
    // A PC-clock or hand-inserted time being written: the space bar waits and
    // the device feeds pause until it goes, however the write ends.
    class TAppending
    {
    public:
        explicit TAppending(TPXZielFinishPCForm &form);
        ~TAppending();
        TAppending(const TAppending &) = delete;
        TAppending &operator=(const TAppending &) = delete;

    private:
        TPXZielFinishPCForm &m_form;
    };
    void bindGrid();
    void bindFieldExtensions();
    bool storeGridEdit();
    void zeitUpDown(bool up);
    void warnStartLeft(const TFinishRecord &before, const QList<TFinishRecord> &after);
    QString settingsSection() const;
    // The journal's fields the grid's texts and colours are made of.
    enum class TRowField { Zeit, StartNr, FCode, SICnt, BahnNr, TbNr, PNr, SIZeit, SIKartenNr, Count };
    int rowInt(int row, TRowField field) const;
    // Their columns, found by name once (-2: not yet): the grid asks for
    // them many times per row it shows.
    mutable std::array<int, size_t(TRowField::Count)> m_rowColumns;
    // The numbers of the row read last, kept while the journal's records
    // stay as read (its data generation): a row's texts and colour ask for
    // them about thirty times.
    struct TRowNumbers
    {
        int row = -1;
        quint64 generation = 0;
        std::array<int, size_t(TRowField::Count)> values{};
        std::array<bool, size_t(TRowField::Count)> known{};
    };
    mutable TRowNumbers m_rowNumbers;
    // The shown text of a calculated or looked-up column.
    QString columnText(int row, const QString &field);
    // The row as a record entered for its runner (what its mark is worked out of).
    TFinishRecord enteredRecord(int row) const;
    // Whether the row's "Fehlertext" column shows anything.
    bool rowMarked(int row);

    QList<TFinishFeed *> m_deviceFeeds;
    bool m_applyingFormat = false;
    bool m_failed = false; // a write reported its failure since the last space press
    void watchKeeping(TFinishFeed *feed);
    QList<const TFinishFeed *> feeds() const;
    QList<TFinishFeed *> allFeeds() const;
    QString m_notOnDiskText; // shown while times cannot be put on the disk
    // A notice the window puts up by itself (posted, in front of whatever the
    // operator does); a space press over it takes a time.
    void showNotice(const QString &text, MsgDlgType type);
    int m_noticesUp = 0;
    // The widget lies in a notice of the window that stands now.
    bool overOwnNotice(const QWidget *w) const;
    // The widget lies in a message box that stands in front of the window:
    // one of its notices, its close question, a device's message, a box over
    // one of its dialogs.
    bool overBoxInFront(const QWidget *w) const;
    // A command refused with the beep: the keyboard leaves the grid for the
    // start number, as after a command done.
    void refuseCommand();
    bool m_notOnDiskNoticed = false; // the notice that times cannot be kept on the disk came
    bool m_closeAsking = false;      // the close question is being asked
    QString m_waitingText; // shown while PC-clock times wait; cleared once they are written
    QString m_waitingShown; // the line with it (a command not done before it)
    QString m_waitingReason; // why the first of them could not be written
    int m_clockId = -1;    // the record the last PC-clock time went into
    TWKZeit m_clockZeit = WKZeitNone; // and its time
    bool m_clockStoredLater = false;  // the clock feed stored a waiting time after its press
    // The items the feeds read back from their files as the window opened,
    // while some of them wait; and how many of them were stored when last told.
    int m_keptAtOpen = 0;
    int m_keptToldStored = 0;
    QString m_keptToldText;  // what was last said of them
    QString m_stationState;  // what the station or timer last said of itself
    // While a device pass writes: whether a grid edit was pending, and the grid's place.
    bool m_passEditing = false;
    TGridPlace m_passPlace;
    // What the device feeds' last failure named, and the text shown for it.
    QString m_deviceWhat, m_deviceReason, m_deviceWaitingText;
    // The rows the window's own device feeds wrote since the grid was last
    // read, with what wrote them (the words of a refused command).
    QHash<int, QString> m_ownChanges;
    // The journal commands; what a waiting one shows.
    TJournalCommands *m_commands;
    QString m_commandText;
    // Where the grid goes after the command: Up or Down, the row of a deleted time.
    bool m_moveUp = false;
    int m_deleteRecNo = 0;

    // The tables the rows' names, starts and marks come from (the runners,
    // their times, categories and courses), watched through the change log:
    // what another workstation changes there shows in the grid by itself.
    // Asked by a timer under the feeds' short patience; a lock leaves the
    // grid as it is until a later pass reads.
    void startFollowing();
    void stopFollowing();
    // opening: the first look as the window opens, when the lookups were just read.
    void followShownTables(bool opening = false);
    std::vector<std::unique_ptr<Table>> m_shownTables; // the runners first
    std::unique_ptr<TTablesWatch> m_courseWatch, m_timesWatch;
    ChangeMark m_runnersMark;
    // Changed, not read again yet: everything; the runners' records; the starts and finishes.
    bool m_reloadDue = false;
    std::vector<Bookmark> m_runnersDue;
    bool m_startsDue = false;
    QTimer *m_followTimer = nullptr;
    static constexpr int FollowMs = 1000;
};
