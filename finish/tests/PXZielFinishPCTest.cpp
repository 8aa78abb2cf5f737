// The PC-clock finish window on an opened competition (zero time 10:00, the
// course 31, 32, 100, individual starts): the space bar, editing a start
// number in the grid, the commands and their refusals, the filter, the
// colours, a failing write, the warning about a start left behind; the time
// and range dialogs; help, Alt+letters and spelling.
#include "finish/FeedFile.h"
#include "finish/FinishLogReport.h"
#include "finish/PXBerZielFinish.h"
#include "finish/PXStempelDlg.h"
#include "finish/PXZielFinishPC.h"

#include "controls/ControlsMessageService.h"
#include "controls/DWCombo.h"
#include "controls/DWDBGrid.h"
#include "controls/DWEdit.h"
#include "controls/MLFormTranslator.h"
#include "core/TableHelpers.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/LockWait.h"
#include "platform/AppDir.h"
#include "platform/ServerStatus.h"
#include "controls/WindowUtil.h"
#include "shell/HistoryList.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "testing/ModalDialogs.h"
#include "testing/RealMessageBoxes.h"
#include "testing/RecordedSounds.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QShortcut>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>

#include <QFile>
#include <QTableWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <poll.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

constexpr int kPatience = 30000;

// Another workstation holding the write lock of a competition file: the test
// program started again with PENDRIX_HOLD_WRITE_LOCK="<ms> <database file>"
// takes the lock, says "held" and keeps it until a line or the end of its
// input, at most that long (a negative time: no limit), and ends. A line
// "sql <statement>" is run while the lock is held (the other workstation's
// own change), answered with "done", and the lock kept. The test, not a
// clock, says when the lock goes where the order of what happens behind it
// must hold on a busy machine. With PENDRIX_HOLD_EXCLUSIVE set it holds the
// whole file, as a workstation does while it commits: nobody else reads it
// meanwhile either.
const bool lockHolderRan = [] {
    const char *asked = std::getenv("PENDRIX_HOLD_WRITE_LOCK");
    if (!asked)
        return false;
    char *file = nullptr;
    const long ms = std::strtol(asked, &file, 10);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file + 1, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        _exit(2);
    sqlite3_busy_timeout(db, 10000);
    if (sqlite3_exec(db, std::getenv("PENDRIX_HOLD_EXCLUSIVE") ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", nullptr, nullptr,
                     nullptr)
        != SQLITE_OK)
        _exit(3);
    std::printf("held\n");
    std::fflush(stdout);
    QElapsedTimer held;
    held.start();
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, ms < 0 ? -1 : int(std::max<qint64>(0, ms - held.elapsed()))) <= 0)
            break;
        char line[1000];
        if (!std::fgets(line, sizeof line, stdin) || std::strncmp(line, "sql ", 4) != 0)
            break;
        const bool done = sqlite3_exec(db, line + 4, nullptr, nullptr, nullptr) == SQLITE_OK;
        std::printf(done ? "done\n" : "failed\n");
        std::fflush(stdout);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(0);
}();

// Starts another workstation holding the competition's write lock (ms < 0:
// until its input is closed); false when it did not get it.
// exclusive: the whole file, reads too.
bool holdWriteLock(QProcess &holder, int ms, bool exclusive = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PENDRIX_HOLD_WRITE_LOCK", QString::number(ms) + " " + Database::open(WKDaten().WKFolder).filePath());
    if (exclusive)
        env.insert("PENDRIX_HOLD_EXCLUSIVE", "1");
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {});
    return holder.waitForReadyRead(kPatience) && holder.readLine().trimmed() == "held";
}

// The longest time the window's thread did not come back to its event loop,
// sampled by a timer every 5 ms. Idle measures it first on this machine as
// it is now, with nothing to do; Restart begins the stretch that counts.
class TUnanswered
{
public:
    TUnanswered()
    {
        m_clock.start();
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.elapsed() - m_lastTick);
            m_lastTick = m_clock.elapsed();
        });
    }
    qint64 Idle(int ms)
    {
        Restart();
        m_ticker.start();
        QTest::qWait(ms);
        return m_longest;
    }
    void Restart()
    {
        m_lastTick = m_clock.elapsed();
        m_longest = 0;
    }
    qint64 Stop()
    {
        m_ticker.stop();
        return m_longest;
    }

private:
    QElapsedTimer m_clock;
    QTimer m_ticker;
    qint64 m_lastTick = 0, m_longest = 0;
};

QByteArray LoadAverage()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    return loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().trimmed() : QByteArray("?");
}

class TTestFinishForm : public TPXZielFinishPCForm
{
public:
    using TPXZielFinishPCForm::TPXZielFinishPCForm;
    using TPXZielFinishPCForm::cb_FilterCodeNr;
    using TPXZielFinishPCForm::ChildDB;
    using TPXZielFinishPCForm::ChildDBGrid;
    using TPXZielFinishPCForm::fld_CodeNr;
    using TPXZielFinishPCForm::fld_FilterCodeNr;
    using TPXZielFinishPCForm::fld_RptzeitFormat;
    using TPXZielFinishPCForm::fld_StartNr;
    using TPXZielFinishPCForm::fld_StartZeitAbs;
    std::unique_ptr<TFinishJournal> &Journal{m_journal};
    using TPXZielFinishPCForm::ReportMemDB;
    using TPXZielFinishPCForm::btn_CancelTime;
    using TPXZielFinishPCForm::btn_DeleteTime;
    using TPXZielFinishPCForm::btn_InsertTime;
    using TPXZielFinishPCForm::btn_ZeitUp;
    // The rows of the waiting list as shown: each its cells joined by '|'.
    QStringList waitingRows() const
    {
        QStringList rows;
        const auto *list = findChild<QTableWidget *>(QStringLiteral("WaitingList"));
        if (!list || list->isHidden())
            return rows;
        for (int row = 0; row < list->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < list->columnCount(); ++column)
                cells << (list->item(row, column) ? list->item(row, column)->text() : QString());
            rows << cells.join('|');
        }
        return rows;
    }
};

class FinishPCForm : public ProgramWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            SetUpProgram([] {}, {.mainWindow = withMainWindow, .zeroTime = 10 * WKZeitHour, .chipSystem = 0}));
        addFinishCourse();
        add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 10}, {"Start1", 600}, {"SIKartenNr1", 123456},
                      {"Name", "Berger"}, {"Vorname", "Anna"}});
        add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"StartNr", 20}, {"Start1", 1200}, {"Name", "Huber"}, {"Vorname", "Max"}});
        // 15:00:07.3 on the day: 5 hours and 7.3 seconds after the zero time.
        SetClock([] { return QDateTime(QDate(2024, 9, 15), QTime(15, 0, 7, 300)); });
    }
    void TearDown() override
    {
        delete form.data();
        SetClock({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgramWindowFixture::TearDown();
    }
    TTestFinishForm *open()
    {
        form = TChildFormAllg::Create<TTestFinishForm>(nullptr, nullptr);
        return form;
    }
    void space(QWidget *control)
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(control, &key);
    }
    // The journal as stored, in entry order.
    QList<TFinishRecord> journal()
    {
        QList<TFinishRecord> records;
        Table log(WKDaten().WKFolder, QStringLiteral("FinishLog"));
        log.open();
        for (log.first(); !log.eof(); log.next())
            records.append(TFinishJournal::RecordOf(log));
        return records;
    }
    int teiln(int id, const char *field) { return RowValue(WKDaten().WKFolder, "Teiln", "IdNr", id, field).toInt(); }
    QString cell(int row, const char *field)
    {
        TDWTableModel *m = form->ChildDBGrid->tableModel();
        return m->data(m->index(row, form->ChildDBGrid->FindColumn(field)), Qt::DisplayRole).toString();
    }
    // The column's texts in the rows the grid shows, asked as its paint asks them.
    QStringList shownTexts(const char *field)
    {
        const TDWDBGrid *grid = form->ChildDBGrid;
        const TDWTableModel *m = grid->tableModel();
        const TDWTableModel::Painting painting(*m);
        const int first = std::max(grid->rowAt(0), 0);
        int last = grid->rowAt(grid->viewport()->height() - 1);
        if (last < 0)
            last = m->rowCount() - 1;
        QStringList texts;
        for (int row = first; row <= last; ++row)
            texts << m->data(m->index(row, grid->FindColumn(field)), Qt::DisplayRole).toString();
        return texts;
    }
    TFinishRecord freeTime(TWKZeit zeit, int code = 100)
    {
        return form->Journal->Store(PCClockRecord(zeit, -1, code, ClockNow()));
    }
    // Another workstation: its own connection in another process, its
    // change committed when its input closes.
    bool otherWorkstation(const QString &sql)
    {
        QProcess holder;
        if (!holdWriteLock(holder, -1))
            return false;
        holder.write(("sql " + sql + "\n").toUtf8());
        const bool done = holder.waitForReadyRead(kPatience) && holder.readLine().trimmed() == "done";
        holder.closeWriteChannel();
        return holder.waitForFinished(kPatience) && done;
    }
    void showAll()
    {
        form->ChildDB->refresh();
        form->ChildDB->last();
    }
    // Runner 10's time at 10:28:20, the grid on its row; the record's IdNr.
    int showRunner10sTime()
    {
        const int id = form->Journal->Store(PCClockRecord(17000, 10, 100, ClockNow())).idNr;
        showAll();
        return id;
    }
    // The window open, shown and active, its code field on the finish (100).
    void openActiveOnTheFinish()
    {
        open();
        form->show();
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        form->fld_CodeNr->setText("100");
    }
    // A key typed where the keyboard is.
    static void typed(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    // The grid on the row of the record id, in the column, with the keyboard.
    void gridOn(int id, const char *column)
    {
        ASSERT_TRUE(form->ChildDB->locate(QStringLiteral("IdNr"), id));
        form->ChildDBGrid->setCurrentIndex(
            form->ChildDBGrid->tableModel()->index(form->ChildDB->recNo() - 1, form->ChildDBGrid->FindColumn(column)));
        form->ChildDBGrid->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), form->ChildDBGrid);
    }
    // Runner 20's number typed goes into "Startnummer", opening no cell of
    // the grid, and the press takes it: one record more, his.
    void expectTheNumberTypedGoesWithThePress()
    {
        typed(Qt::Key_2);
        typed(Qt::Key_0);
        EXPECT_FALSE(form->ChildDBGrid->cellEditor());
        EXPECT_EQ(form->fld_StartNr->text(), "20");
        const qsizetype before = journal().size();
        typed(Qt::Key_Space);
        const QList<TFinishRecord> records = journal();
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.last().startNr, 20);
    }
    // "Zuordnung löschen" on the grid's row while the holder, another
    // workstation, keeps the whole file: the command waits.
    void cancelBehindAHold(QProcess &holder)
    {
        ASSERT_TRUE(holdWriteLock(holder, -1));
        form->btn_CancelTime->click();
        ASSERT_TRUE(form->CommandWaiting());
    }

    bool withMainWindow = false;
    QPointer<TTestFinishForm> form;
};

TEST_F(FinishPCForm, TheSpaceBarTakesTheClockTimeCutToTheFormatWithTheTypedNumbers)
{
    open();
    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText("10");
    space(form->fld_StartNr);
    // Clock times in hours, minutes and seconds (the program's defaults).
    ASSERT_EQ(journal().size(), 1);
    const TFinishRecord r = journal().value(0);
    EXPECT_EQ(r.zeit, 5 * WKZeitHour + 70);
    EXPECT_EQ(r.siCnt, 100);
    EXPECT_EQ(r.fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(1, "Ziel1"), r.zeit);
    EXPECT_TRUE(form->fld_StartNr->text().isEmpty());
    EXPECT_EQ(form->fld_CodeNr->text(), "100"); // the timing point stays
    EXPECT_EQ(form->StatusText(1), "Letzte aufgezeichnete Zeit: 15:00:07");

    // Run times in whole minutes: the time is cut before it is stored; a
    // press in the grid takes a time as well, without a start number.
    form->fld_StartZeitAbs->SetZeitAbsolut(false);
    form->fld_RptzeitFormat->SetWKZeitTyp(MMM);
    form->fld_RptzeitFormatChange();
    space(form->ChildDBGrid);
    ASSERT_EQ(journal().size(), 2);
    EXPECT_EQ(journal().value(1).zeit, 5 * WKZeitHour);
    EXPECT_EQ(journal().value(1).siCnt, 68);
    EXPECT_EQ(journal().value(1).fCode, FinishCode::Unchecked);
    EXPECT_TRUE(messages.shown.isEmpty());
}

// The grid follows each time the space bar takes, whichever control has
// the focus, so the operator types its start number into the right row.
TEST_F(FinishPCForm, TheGridFollowsEachNewTime)
{
    open();
    int second = 7;
    for (QWidget *control : std::initializer_list<QWidget *>{form->ChildDBGrid, form->fld_StartNr, form->ChildDBGrid,
                                                             form->fld_CodeNr}) {
        SetClock([second] { return QDateTime(QDate(2024, 9, 15), QTime(15, 0, second)); });
        space(control);
        // The row shows once the key is handled and the event loop turns.
        QCoreApplication::processEvents();
        const QList<TFinishRecord> records = journal();
        ASSERT_FALSE(records.isEmpty());
        SCOPED_TRACE(records.size());
        EXPECT_EQ(FieldAsInt(form->ChildDB->fieldByName("IdNr")), records.last().idNr);
        EXPECT_EQ(form->ChildDBGrid->currentIndex().row(), form->ChildDB->recNo() - 1);
        second += 3;
    }
    // Presses in one burst, before the event loop turns: every one stored at
    // its key, the grid read once, on the last of them.
    int reads = 0;
    form->ChildDB->hooks.beforeRefresh = [&](Table &) { ++reads; };
    for (int i = 0; i < 3; ++i) {
        SetClock([second, i] { return QDateTime(QDate(2024, 9, 15), QTime(15, 0, second + i)); });
        space(form->fld_StartNr);
    }
    QCoreApplication::processEvents();
    const QList<TFinishRecord> records = journal();
    ASSERT_EQ(records.size(), 7);
    EXPECT_EQ(records.last().zeit, 5 * WKZeitHour + (second + 2) * 10);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(form->ChildDB->recordCount(), 7);
    EXPECT_EQ(FieldAsInt(form->ChildDB->fieldByName("IdNr")), records.last().idNr);
}

TEST_F(FinishPCForm, AStartNumberTypedInTheGridAssignsTheTimeAndAChangedOneMovesIt)
{
    open();
    const int id = freeTime(18000).idNr;
    showAll();
    TDWTableModel *m = form->ChildDBGrid->tableModel();
    const QModelIndex startNr = m->index(0, form->ChildDBGrid->FindColumn("StartNr"));
    ASSERT_TRUE(m->setData(startNr, "10", Qt::EditRole));
    form->miPostClick();
    EXPECT_EQ(form->Journal->Record(id).fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(1, "Ziel1"), 18000);
    EXPECT_EQ(cell(0, "Name"), "Anna Berger");
    EXPECT_EQ(cell(0, "PNr"), "P100");

    ASSERT_TRUE(m->setData(startNr, "20", Qt::EditRole));
    form->miPostClick();
    EXPECT_EQ(teiln(2, "Ziel1"), 18000);
    EXPECT_EQ(teiln(1, "Ziel1"), WKZeitNone);
    EXPECT_EQ(cell(0, "Name"), "Max Huber");
}

// Every refused command beeps and leaves the journal and the runners as they were.
TEST_F(FinishPCForm, RefusedCommandsBeepAndChangeNothing)
{
    open();
    freeTime(17000);
    form->Journal->Store(PCClockRecord(18000, 10, 100, ClockNow()));
    const struct
    {
        const char *name;
        int row; // the grid's row the command starts on
        std::function<void()> command;
    } cases[] = {
        {"Up on the first record", 0, [this] {
             form->Journal->Reassign(journal().value(0).idNr, 20, 100);
             showAll();
             form->ChildDB->first();
             form->btn_ZeitUpClick();
         }},
        {"Up onto an assigned time", 1, [this] { form->btn_ZeitUpClick(); }},
        {"Down from the last record", 1, [this] { form->btn_ZeitDownClick(); }},
        {"Delete of an assigned time", 1, [this] { form->btn_DeleteTimeClick(); }},
        {"Insert with an empty time", 1, [this] {
             WhenDialogOpens<TPXStempelForm>([](TPXStempelForm &d) {
                 d.fld_CodeZeit->clear();
                 d.btn_OK->click();
             });
             form->btn_InsertTimeClick();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        showAll();
        form->ChildDB->setRecNo(c.row + 1);
        const QList<TFinishRecord> before = journal();
        const int finishA = teiln(1, "Ziel1"), finishB = teiln(2, "Ziel1");
        RecordedSounds sounds;
        c.command();
        EXPECT_EQ(sounds.types, QList<unsigned>{SoundType::Standard});
        if (QLatin1String(c.name) != QLatin1String("Up on the first record")) {
            EXPECT_EQ(journal(), before);
            EXPECT_EQ(teiln(1, "Ziel1"), finishA);
            EXPECT_EQ(teiln(2, "Ziel1"), finishB);
        }
    }
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(FinishPCForm, UpFromACardPunchGivesItsRunnerToTheFreeTimeBeforeAndGoes)
{
    open();
    const int free = freeTime(17000).idNr;
    TFinishRecord punch;
    punch.siCnt = 0;
    punch.startNr = 10;
    punch.codeNr = 100;
    punch.siKartenNr = 123456;
    punch.siZeit = 16990;
    const int punchId = form->Journal->Append(punch);
    showAll();
    ASSERT_EQ(FieldAsInt(form->ChildDB->fieldByName("IdNr")), punchId);
    form->btn_ZeitUpClick();
    ASSERT_EQ(journal().size(), 1);
    const TFinishRecord r = journal().value(0);
    EXPECT_EQ(r.idNr, free);
    EXPECT_EQ(r.startNr, 10);
    EXPECT_EQ(r.siKartenNr, 123456);
    EXPECT_EQ(r.siZeit, 16990);
    EXPECT_EQ(r.fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(1, "Ziel1"), 17000);
    EXPECT_EQ(FieldAsInt(form->ChildDB->fieldByName("IdNr")), free);
}

// The waiting punch of a card nobody owns has no time: neither Up nor Down
// gives it the runner of the time beside it.
TEST_F(FinishPCForm, UpOrDownOntoAPunchWithoutATimeBeepsAndChangesNothing)
{
    open();
    const auto unknownCard = [this](int card) {
        TFinishRecord punch;
        punch.siCnt = 0;
        punch.codeNr = 100;
        punch.siKartenNr = card;
        punch.siZeit = 17990;
        form->Journal->Append(punch);
    };
    // Entry order: a punch, Anna's time, Max's time, another punch.
    unknownCard(700001);
    form->Journal->Store(PCClockRecord(18000, 10, 100, ClockNow()));
    form->Journal->Store(PCClockRecord(19000, 20, 100, ClockNow()));
    unknownCard(700002);
    const struct
    {
        const char *name;
        int row;
        bool up;
    } cases[] = {
        {"Up from Anna's time onto the punch before", 1, true},
        {"Down from Max's time onto the punch after", 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        showAll();
        form->ChildDB->setRecNo(c.row + 1);
        const QList<TFinishRecord> before = journal();
        RecordedSounds sounds;
        c.up ? form->btn_ZeitUpClick() : form->btn_ZeitDownClick();
        EXPECT_EQ(sounds.types, QList<unsigned>{SoundType::Standard});
        EXPECT_EQ(journal(), before);
        EXPECT_EQ(teiln(1, "Ziel1"), 18000);
        EXPECT_EQ(teiln(2, "Ziel1"), 19000);
        EXPECT_EQ(teiln(2, "Zeit1"), 17800);
    }
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(FinishPCForm, TheCodeFilterAStartRecordInGreenAndTheColoursOfTheResults)
{
    open();
    form->Journal->Store(PCClockRecord(700, 10, 1, ClockNow()));    // a start record
    form->Journal->Store(PCClockRecord(18000, 99, 100, ClockNow())); // unknown runner: red
    form->Journal->Store(PCClockRecord(19000, 20, 77, ClockNow()));  // not in the course: blue
    freeTime(20000);
    showAll();
    TDWTableModel *m = form->ChildDBGrid->tableModel();
    const auto colour = [&](int row) { return m->data(m->index(row, 0), Qt::ForegroundRole).value<QColor>(); };
    EXPECT_EQ(cell(0, "PNr"), "Start");
    EXPECT_EQ(colour(0), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(colour(1), QColor(Qt::red));
    EXPECT_EQ(cell(1, "FCode"), FinishCodeText(FinishCode::UnknownStartNr));
    EXPECT_EQ(colour(2), QColor(Qt::blue));
    EXPECT_FALSE(colour(3).isValid());
    // A free time names no course part, no timing point and no runner.
    for (const char *field : {"TbNr", "PNr", "Name", "Start", "FCode", "StartNr"})
        EXPECT_EQ(cell(3, field), QString()) << field;
    EXPECT_EQ(teiln(1, "Start1"), 700);

    form->fld_FilterCodeNr->setText("100");
    form->cb_FilterCodeNr->click();
    EXPECT_EQ(form->ChildDB->recordCount(), 2);
    form->fld_FilterCodeNr->clear(); // checked with an empty code: every record
    EXPECT_EQ(form->ChildDB->recordCount(), 4);
    form->fld_FilterCodeNr->setText("1");
    EXPECT_EQ(form->ChildDB->recordCount(), 1);
    form->cb_FilterCodeNr->click();
    EXPECT_EQ(form->ChildDB->recordCount(), 4);
}

// The card desk put the card's finish in the place of Anna's finish from
// the clock and took Max's away (a card without a finish): their clock rows
// are no longer shown as their finishes. A time at a control stays as it is.
TEST_F(FinishPCForm, AFinishTheCardReplacedIsNoLongerShownAsTheRunnersFinish)
{
    open();
    form->Journal->Store(PCClockRecord(18000, 10, 100, ClockNow()));
    form->Journal->Store(PCClockRecord(19000, 20, 100, ClockNow()));
    form->Journal->Store(PCClockRecord(15000, 10, 31, ClockNow()));
    showAll();
    TDWTableModel *m = form->ChildDBGrid->tableModel();
    const auto colour = [&](int row) { return m->data(m->index(row, 0), Qt::ForegroundRole).value<QColor>(); };
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(colour(row).isValid()) << row;
        EXPECT_EQ(cell(row, "FCode"), QString()) << row;
    }
    ASSERT_EQ(teiln(1, "Ziel1"), 18000);

    ASSERT_TRUE(SetRowValues(WKDaten().WKFolder, "Teiln", "IdNr", 1, {{"Ziel1", 18500}, {"Zeit1", 17900}}));
    ASSERT_TRUE(SetRowValues(WKDaten().WKFolder, "Teiln", "IdNr", 2, {{"Ziel1", WKZeitNone}, {"Zeit1", WKZeitNone}}));
    showAll();
    EXPECT_EQ(cell(0, "FCode"), "Zielzeit ersetzt durch 10:30:50");
    EXPECT_EQ(colour(0), QColor(Qt::darkGray));
    EXPECT_EQ(cell(1, "FCode"), "Zielzeit entfernt");
    EXPECT_EQ(colour(1), QColor(Qt::darkGray));
    EXPECT_EQ(cell(2, "FCode"), QString());
    EXPECT_FALSE(colour(2).isValid());
}

// The kept time holds the typed number, but the grid shows it as no runner's
// time: red, with the reason, without the runner's name and start.
TEST_F(FinishPCForm, AFailingWriteSaysSoAndTheTimeIsKept)
{
    open();
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuse BEFORE UPDATE ON Teiln BEGIN SELECT RAISE(ABORT, 'refused'); END", "Teiln");
    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText("10");
    RecordedSounds sounds;
    space(form->fld_CodeNr);
    EXPECT_EQ(sounds.types, QList<unsigned>{SoundType::Error});
    EXPECT_TRUE(form->StatusText(1).startsWith("Zeit ohne Zuordnung gespeichert")) << form->StatusText(1).toStdString();
    ASSERT_EQ(journal().size(), 1);
    EXPECT_EQ(journal().value(0).startNr, 10);
    EXPECT_EQ(journal().value(0).fCode, FinishCode::NotAssigned);
    EXPECT_EQ(teiln(1, "Ziel1"), WKZeitNone);

    showAll();
    TDWTableModel *m = form->ChildDBGrid->tableModel();
    EXPECT_EQ(m->data(m->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(cell(0, "FCode"), "*** Zeit ohne Zuordnung gespeichert: beim Teilnehmer nicht eingetragen");
    EXPECT_EQ(cell(0, "StartNr"), "10");
    EXPECT_EQ(cell(0, "Name"), QString());
    EXPECT_EQ(cell(0, "Start"), QString());
}

// A time that cannot be written at all is not lost: it waits and goes into
// the journal before the next time the space bar takes.
TEST_F(FinishPCForm, ATimeThatCannotBeWrittenAtAllWaitsForTheNext)
{
    open();
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END", "FinishLog");
    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText("10");
    RecordedSounds sounds;
    space(form->fld_CodeNr);
    EXPECT_EQ(sounds.types, QList<unsigned>{SoundType::Error});
    EXPECT_TRUE(form->StatusText(1).contains("voll")) << form->StatusText(1).toStdString();
    EXPECT_TRUE(journal().isEmpty());
    Database::open(WKDaten().WKFolder).exec("DROP TRIGGER refuseLog", "FinishLog");
    SetClock([] { return QDateTime(QDate(2024, 9, 15), QTime(15, 0, 9)); });
    space(form->fld_CodeNr);
    // The second follows the first after the event loop's turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal().size() == 2; }, kPatience));
    EXPECT_EQ(journal().value(0).zeit, 5 * WKZeitHour + 70);
    EXPECT_EQ(journal().value(0).startNr, 10);
    EXPECT_EQ(teiln(1, "Ziel1"), 5 * WKZeitHour + 70);
    EXPECT_EQ(journal().value(1).zeit, 5 * WKZeitHour + 90);
    EXPECT_EQ(form->StatusText(1), "Letzte aufgezeichnete Zeit: 15:00:09");
}

// While times wait the status bar says in German how many, and why. A
// competition in a file has no server to blame, even while the server
// status says one is away: the cause is what held the time up. Once they
// are written (here without a further press) the text goes.
TEST_F(FinishPCForm, TheStatusBarCountsTheWaitingTimesAndClearsOnceTheyAreWritten)
{
    open();
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'no connection to the "
              "server'); END",
              "FinishLog");
    ServerStatus::report(false, QStringLiteral("no connection to the server"));
    const struct Back
    {
        ~Back() { ServerStatus::report(true); }
    } back;
    space(form->fld_CodeNr);
    EXPECT_TRUE(form->StatusText(1).startsWith("1 Zeit nicht gespeichert, wartet: von der Datenbank abgelehnt: "))
        << form->StatusText(1).toStdString();
    space(form->fld_CodeNr);
    EXPECT_TRUE(form->StatusText(1).startsWith("2 Zeiten nicht gespeichert, warten: von der Datenbank abgelehnt: "))
        << form->StatusText(1).toStdString();
    EXPECT_FALSE(form->StatusText(1).contains("Server nicht erreichbar")) << form->StatusText(1).toStdString();
    EXPECT_TRUE(journal().isEmpty());
    Database::open(WKDaten().WKFolder).exec("DROP TRIGGER refuseLog", "FinishLog");
    form->ClockFeed()->Work();
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal().size() == 2; }, kPatience));
    EXPECT_EQ(form->StatusText(1), "Letzte aufgezeichnete Zeit: 15:00:07") << form->StatusText(1).toStdString();
}

TEST(ClockWaitingText, SaysHowManyWaitAndWhy)
{
    const struct
    {
        int waiting;
        bool serverAway;
        const char *reason;
        const char *text;
    } cases[] = {
        {1, true, "server closed the connection unexpectedly", "1 Zeit nicht gespeichert, wartet: Server nicht erreichbar – Netzwerk und Server prüfen"},
        {3, true, "", "3 Zeiten nicht gespeichert, warten: Server nicht erreichbar – Netzwerk und Server prüfen"},
        {2, false, "Datenträger voll", "2 Zeiten nicht gespeichert, warten: Datenträger voll"},
        {1, false, "", "1 Zeit nicht gespeichert, wartet"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClockWaitingText(c.waiting, c.serverAway, QString::fromUtf8(c.reason)), QString::fromUtf8(c.text))
            << c.text;
}

// The time of a press is the moment of its key, whatever the database does:
// with another workstation holding the competition's write lock, two presses
// about 2 s apart are stored as far apart as their keys were and in their
// order, and the window takes keys while the first one waits.
TEST_F(FinishPCForm, PressesBehindAnotherWorkstationsWriteLockKeepTheirMomentAndOrder)
{
    ASSERT_FALSE(lockHolderRan);
    open();
    QElapsedTimer clock;
    clock.start();
    const QDateTime base(QDate(2024, 9, 15), QTime(15, 0, 7));
    SetClock([base, clock] { return base.addMSecs(clock.elapsed()); });
    form->fld_RptzeitFormat->SetWKZeitTyp(SSMMSSZ);
    form->fld_RptzeitFormatChange();
    form->fld_CodeNr->setText("100");

    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PENDRIX_HOLD_WRITE_LOCK", QString::number(2 * kPatience) + ' ' + Database::open(WKDaten().WKFolder).filePath());
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(holder.waitForReadyRead(kPatience));
    ASSERT_EQ(holder.readLine().trimmed(), "held");

    // Each press happens somewhere between the clock's readings either side
    // of its key: those readings, not the intended gap, are what the stored
    // moments are held to (a busy machine fires the second press late).
    struct Press
    {
        qint64 before = -1, after = -1;
    } first, second;
    form->fld_StartNr->setText("10");
    first.before = clock.elapsed();
    space(form->fld_StartNr);
    first.after = clock.elapsed();
    // A key typed a second later is answered while the time still waits.
    int journalWhenAnswered = -1;
    QTimer::singleShot(1000, form, [&] {
        QObject::connect(form->fld_FilterCodeNr, &QLineEdit::textChanged, form,
                         [&] { journalWhenAnswered = int(journal().size()); }, Qt::SingleShotConnection);
        QCoreApplication::postEvent(form->fld_FilterCodeNr,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7")));
    });
    QTimer::singleShot(int(std::max<qint64>(0, first.before + 2000 - clock.elapsed())), form, [&] {
        form->fld_StartNr->setText("20");
        second.before = clock.elapsed();
        space(form->fld_StartNr);
        second.after = clock.elapsed();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.after >= 0 && journalWhenAnswered >= 0; }, kPatience));
    EXPECT_TRUE(journal().isEmpty()) << "stored while the other workstation held the lock";
    holder.write("release\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal().size() == 2; }, kPatience)) << form->StatusText(1).toStdString();
    holder.waitForFinished(kPatience);

    EXPECT_EQ(journalWhenAnswered, 0);
    const QList<TFinishRecord> records = journal();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].startNr, 10);
    EXPECT_EQ(records[1].startNr, 20);
    EXPECT_LT(records[0].idNr, records[1].idNr);
    // The stored moment keeps whole milliseconds at best: 1 ms either way.
    const Press presses[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const qint64 at = base.msecsTo(records[i].readTime);
        EXPECT_GE(at, presses[i].before - 1);
        EXPECT_LE(at, presses[i].after + 1);
        EXPECT_GE(records[i].zeit, DateTimeToWKZeit(10 * WKZeitHour, SSMMSSZ, base.addMSecs(presses[i].before - 1)));
        EXPECT_LE(records[i].zeit, DateTimeToWKZeit(10 * WKZeitHour, SSMMSSZ, base.addMSecs(presses[i].after + 1)));
    }
    EXPECT_EQ(records[0].fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(1, "Ziel1"), records[0].zeit);
    EXPECT_EQ(teiln(2, "Ziel1"), records[1].zeit);
    EXPECT_EQ(form->StatusText(1).left(27), "Letzte aufgezeichnete Zeit:");
}

// A press during a journal command keeps the moment of its key. Another
// workstation holds the write lock 5 s, "Zuordnung der Zeit löschen" is
// clicked, and a second later a key goes down (the window system queues it
// with its time, as it does while the window is busy): the command waits for
// the lock without holding the window up, the press is stored at its key's
// moment, and the command is done once the lock is free.
TEST_F(FinishPCForm, APressDuringACommandBehindALockKeepsItsKeysMomentAndTheWindowAnswers)
{
    ASSERT_FALSE(lockHolderRan);
    open();
    QElapsedTimer clock;
    clock.start();
    const QDateTime base(QDate(2024, 9, 15), QTime(15, 0, 7));
    SetClock([base, clock] { return base.addMSecs(clock.elapsed()); });
    form->fld_RptzeitFormat->SetWKZeitTyp(SSMMSSZ);
    form->fld_RptzeitFormatChange();
    form->fld_CodeNr->setText("100");
    const int assigned = form->Journal->Store(PCClockRecord(17000, 10, 100, ClockNow())).idNr;
    ASSERT_EQ(teiln(1, "Ziel1"), 17000);
    showAll();
    // The window system's clock: the test's own, from another origin.
    const auto stamp = [&clock] { return quint64(clock.elapsed() + 1000000); };
    // Keys handled at once tell the window how that clock stands to its own.
    for (int i = 0; i < 5; ++i) {
        QKeyEvent shift(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        shift.setTimestamp(stamp());
        QApplication::sendEvent(form->fld_StartNr, &shift);
    }

    TUnanswered unanswered;
    const qint64 idle = unanswered.Idle(1000);

    QProcess holder;
    ASSERT_TRUE(holdWriteLock(holder, 5000));
    form->fld_StartNr->setText("20");
    unanswered.Restart();
    // The key goes down a second into the command, whatever the window does then.
    std::atomic<qint64> pressed{-1};
    const qint64 clicked = clock.elapsed();
    std::thread keyboard([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(clicked + 1000 - clock.elapsed()));
        auto *key = new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        pressed = clock.elapsed();
        key->setTimestamp(stamp());
        QCoreApplication::postEvent(form->fld_StartNr, key);
    });
    form->btn_CancelTime->click();
    const bool done = QTest::qWaitFor(
        [&] { return journal().size() == 2 && journal().value(0).startNr < 0; }, kPatience);
    keyboard.join();
    const qint64 longest = unanswered.Stop();
    holder.waitForFinished(kPatience);
    ASSERT_TRUE(done) << form->StatusText(1).toStdString();

    const QList<TFinishRecord> records = journal();
    EXPECT_EQ(records[0].idNr, assigned);
    EXPECT_EQ(teiln(1, "Ziel1"), WKZeitNone);
    EXPECT_EQ(records[1].startNr, 20);
    EXPECT_EQ(teiln(2, "Ziel1"), records[1].zeit);
    const qint64 late = base.addMSecs(pressed).msecsTo(records[1].readTime);
    std::printf("[ figure ] a press 1 s into a command behind a 5 s lock: stored %lld ms after its key; longest "
                "unanswered stretch of the window %lld ms (idle before: %lld ms); load average %s\n",
                static_cast<long long>(late), static_cast<long long>(longest), static_cast<long long>(idle),
                LoadAverage().constData());
    EXPECT_LE(std::abs(late), 50);
    EXPECT_LT(longest, 200 + idle);
    EXPECT_NEAR(double(records[1].zeit), double(5 * WKZeitHour + 70 + pressed / 100), 1.0);
}

// A journal command waiting behind another workstation's lock, and what the
// operator meets meanwhile: closing the window names the command and "Nein"
// keeps it waiting (it is done once the lock goes); the keyboard the disabled
// grid gave up stays in "Startnummer", where the operator has seen it since.
TEST_F(FinishPCForm, AWaitingCommandIsNamedAtTheCloseAndLeavesTheKeyboardInStartnummer)
{
    ASSERT_FALSE(lockHolderRan);
    open();
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    const int id = showRunner10sTime();
    form->ChildDBGrid->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), form->ChildDBGrid);

    QProcess holder;
    ASSERT_NO_FATAL_FAILURE(cancelBehindAHold(holder));
    EXPECT_FALSE(form->ChildDBGrid->isEnabled());
    // Digits typed meanwhile must not become the code of every later press.
    EXPECT_NE(QApplication::focusWidget(), form->fld_CodeNr);

    messages.answer(ModalResult::No);
    form->close();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().value(0).startsWith(
        "„Zuordnung löschen“ wartet noch darauf, dass eine andere Arbeitsstation fertig schreibt, und wird beim "
        "Schließen nicht ausgeführt.\n"))
        << messages.texts().value(0).toStdString();
    EXPECT_TRUE(messages.texts().value(0).endsWith("Wollen Sie wirklich das Fenster schließen?"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->CommandWaiting());

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(kPatience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->CommandWaiting(); }, kPatience));
    EXPECT_EQ(form->Journal->Record(id).startNr, -1);
    EXPECT_EQ(teiln(1, "Ziel1"), WKZeitNone);
    EXPECT_TRUE(form->ChildDBGrid->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), form->fld_StartNr);
}

// The keyboard goes into "Startnummer" while a command waits behind another
// workstation's lock, and stays there when the command ends, written or
// given up: the next runner's number typed across the end is one number
// that the press takes, and no digit lands in a cell of the grid.
TEST_F(FinishPCForm, DigitsTypedAcrossACommandsEndStayInStartnummerAndThePressTakesThem)
{
    ASSERT_FALSE(lockHolderRan);
    ASSERT_NO_FATAL_FAILURE(openActiveOnTheFinish());
    const int id = showRunner10sTime();
    auto *commands = form->findChild<TJournalCommands *>();
    ASSERT_TRUE(commands);
    const struct
    {
        const char *name;
        bool givenUp;
    } cases[] = {{"given up", true}, {"written", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form->ChildDB->locate(QStringLiteral("IdNr"), id);
        form->ChildDBGrid->setCurrentIndex(form->ChildDBGrid->tableModel()->index(form->ChildDB->recNo() - 1,
                                                                                  form->ChildDBGrid->FindColumn("CodeNr")));
        form->ChildDBGrid->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), form->ChildDBGrid);
        commands->SetPatience(c.givenUp ? 300 : TJournalCommands::PatienceMs);
        QProcess holder;
        ASSERT_NO_FATAL_FAILURE(cancelBehindAHold(holder));
        EXPECT_EQ(QApplication::focusWidget(), form->fld_StartNr);
        typed(Qt::Key_2);
        if (!c.givenUp) {
            holder.closeWriteChannel();
            ASSERT_TRUE(holder.waitForFinished(kPatience));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->CommandWaiting(); }, kPatience));
        typed(Qt::Key_0);
        EXPECT_FALSE(form->ChildDBGrid->cellEditor());
        EXPECT_EQ(QApplication::focusWidget(), form->fld_StartNr);
        EXPECT_EQ(form->fld_StartNr->text(), "20");
        if (c.givenUp) {
            EXPECT_EQ(form->Journal->Record(id).startNr, 10);
            form->fld_StartNr->clear();
            holder.closeWriteChannel();
            ASSERT_TRUE(holder.waitForFinished(kPatience));
            continue;
        }
        EXPECT_EQ(form->Journal->Record(id).startNr, -1);
        typed(Qt::Key_Space);
        const QList<TFinishRecord> records = journal();
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records[1].startNr, 20);
        EXPECT_EQ(teiln(2, "Ziel1"), records[1].zeit);
    }
}

// After a journal command done at once, from the buttons with the keyboard
// in the grid or typed into a cell of it, the keyboard is in "Startnummer"
// as after one that waited behind a lock: the next runner's number typed
// then opens no cell of the grid and goes with the press.
TEST_F(FinishPCForm, AfterACommandDoneAtOnceTheNextNumberGoesWithThePress)
{
    ASSERT_NO_FATAL_FAILURE(openActiveOnTheFinish());
    const int id = showRunner10sTime();
    const struct
    {
        const char *name;
        std::function<void()> command;
        int startNrAfter; // of the time the command was on
    } cases[] = {
        {"Zuordnung löschen",
         [&] {
             gridOn(id, "CodeNr");
             form->btn_CancelTime->click();
         },
         -1},
        {"a start number typed into a cell",
         [&] {
             gridOn(id, "StartNr");
             for (Qt::Key key : {Qt::Key_1, Qt::Key_0, Qt::Key_Return})
                 typed(key);
             form->miPostClick();
         },
         10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.command();
        ASSERT_FALSE(form->CommandWaiting());
        EXPECT_EQ(form->Journal->Record(id).startNr, c.startNrAfter);
        EXPECT_EQ(QApplication::focusWidget(), form->fld_StartNr);
        ASSERT_NO_FATAL_FAILURE(expectTheNumberTypedGoesWithThePress());
    }
}

// After "Zeit manuell einfügen" (done, left with an empty time, or
// cancelled) and after a command refused with a beep, with the keyboard in
// the grid, the keyboard is in "Startnummer" as after any other command: the
// next runner's number opens no cell of the grid and goes with the press.
TEST_F(FinishPCForm, AfterAnInsertedTimeOrARefusedCommandTheNextNumberGoesWithThePress)
{
    ASSERT_NO_FATAL_FAILURE(openActiveOnTheFinish());
    const int assigned = showRunner10sTime(); // the first row
    const int freeId = freeTime(18000).idNr;
    showAll();
    const auto insert = [&](std::function<void(TPXStempelForm &)> answer) {
        gridOn(assigned, "CodeNr");
        WhenDialogOpens<TPXStempelForm>(std::move(answer));
        form->btn_InsertTime->click();
        // The desktop gives the window the keyboard back as the dialog goes.
        QApplication::setActiveWindow(form);
    };
    const struct
    {
        const char *name;
        std::function<void()> command;
        bool refused; // with the beep
    } cases[] = {
        {"Zeit manuell einfügen", [&] { insert([](TPXStempelForm &d) { d.btn_OK->click(); }); }, false},
        {"Zeit manuell einfügen abgebrochen", [&] { insert([](TPXStempelForm &d) { d.btn_Cancel->click(); }); }, false},
        {"Zeit manuell einfügen ohne Zeit",
         [&] {
             insert([](TPXStempelForm &d) {
                 d.fld_CodeZeit->clear();
                 d.btn_OK->click();
             });
         },
         true},
        {"Zuordnung löschen einer freien Zeit",
         [&] {
             gridOn(freeId, "CodeNr");
             form->btn_CancelTime->click();
         },
         true},
        {"Zeit löschen einer zugeordneten Zeit",
         [&] {
             gridOn(assigned, "CodeNr");
             form->btn_DeleteTime->click();
         },
         true},
        {"Teilnehmer der vorherigen Zeit zuordnen in der ersten Zeile",
         [&] {
             gridOn(assigned, "CodeNr");
             form->btn_ZeitUp->click();
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordedSounds sounds;
        c.command();
        ASSERT_FALSE(form->CommandWaiting());
        EXPECT_EQ(sounds.types, c.refused ? QList<unsigned>{SoundType::Standard} : QList<unsigned>{});
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form->fld_StartNr; }, 5000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        ASSERT_NO_FATAL_FAILURE(expectTheNumberTypedGoesWithThePress());
        EXPECT_EQ(form->Journal->Record(assigned).startNr, 10);
    }
}

// The window opens with the keyboard in "Startnummer": the first runner's
// number typed at once goes with the first press. Also a second window of
// the kind, and after the operator's work in the grid the window list
// brings the window back with the keyboard there.
TEST_F(FinishPCForm, TheWindowOpensWithTheKeyboardInStartnummer)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        open();
        form->show();
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        EXPECT_EQ(QApplication::focusWidget(), form->fld_StartNr);
    }
    form->fld_CodeNr->setText("100");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(journal().size(), 1);
    EXPECT_EQ(journal().value(0).startNr, 10);
    form->ChildDBGrid->setFocus();
    form->FocusForm();
    EXPECT_EQ(QApplication::focusWidget(), form->fld_StartNr);
}

// In the window's fields the space bar takes the time before any shortcut
// on it (a program part that binds the key must not swallow a finish).
TEST_F(FinishPCForm, TheSpaceBarInTheWindowsFieldsTakesTheTimeBeforeAnyShortcut)
{
    open();
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    int fired = 0;
    QShortcut shortcut(QKeySequence(Qt::Key_Space), form);
    QObject::connect(&shortcut, &QShortcut::activated, [&fired] { ++fired; });
    form->fld_CodeNr->setText("100");
    const struct
    {
        const char *field;
        QWidget *widget;
        int startNr;
    } cases[] = {{"Startnummer", form->fld_StartNr, 10}, {"the grid", form->ChildDBGrid, -1}};
    int stored = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        c.widget->setFocus();
        if (c.startNr > 0)
            QTest::keyClicks(c.widget, QString::number(c.startNr));
        QTest::keyClick(c.widget, Qt::Key_Space);
        ASSERT_EQ(journal().size(), ++stored);
        EXPECT_EQ(journal().last().startNr, c.startNr);
        EXPECT_EQ(fired, 0);
    }
}

// "Zuordnung löschen" on a row that showed runner 10 while another
// workstation, holding the lock, gives that time to runner 20: the command
// is refused with its reason, and runner 20 keeps the time.
TEST_F(FinishPCForm, ACommandOnARowAnotherWorkstationChangedMeanwhileIsRefused)
{
    ASSERT_FALSE(lockHolderRan);
    open();
    const int id = showRunner10sTime();
    QProcess holder;
    ASSERT_NO_FATAL_FAILURE(cancelBehindAHold(holder));
    holder.write(QStringLiteral("sql UPDATE FinishLog SET StartNr = 20 WHERE IdNr = %1\n").arg(id).toUtf8());
    ASSERT_TRUE(holder.waitForReadyRead(kPatience));
    ASSERT_EQ(holder.readLine().trimmed(), "done");
    RecordedSounds sounds;
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(kPatience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->CommandWaiting(); }, kPatience));
    EXPECT_EQ(journal().value(0).startNr, 20);
    EXPECT_EQ(form->StatusText(1),
              "Zuordnung nicht gelöscht: inzwischen von einer anderen Arbeitsstation geändert – nochmals versuchen");
    EXPECT_EQ(sounds.types, QList<unsigned>{SoundType::Error});
}

// A command given up after its 10 s stays said until the next command: a
// press that waited with it and is stored after the lock goes adds its time
// to the line instead of replacing it. The help says how long commands wait.
TEST_F(FinishPCForm, ACommandGivenUpStaysSaidUntilTheNextCommand)
{
    ASSERT_FALSE(lockHolderRan);
    open();
    form->fld_CodeNr->setText("100");
    const int id = showRunner10sTime();
    QProcess holder;
    ASSERT_NO_FATAL_FAILURE(cancelBehindAHold(holder));
    space(form->fld_StartNr);
    ASSERT_EQ(form->ClockFeed()->Count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->CommandWaiting(); }, kPatience));
    const QString givenUp = "Zuordnung nicht gelöscht: eine andere Arbeitsstation schreibt seit über 10 Sekunden – "
                            "bitte nochmals versuchen";
    EXPECT_TRUE(form->StatusText(1).startsWith(givenUp)) << form->StatusText(1).toStdString();
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(kPatience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ClockFeed()->Count() == 0; }, kPatience));
    EXPECT_EQ(journal().size(), 2);
    EXPECT_EQ(journal().value(0).startNr, 10);
    EXPECT_TRUE(form->StatusText(1).startsWith(givenUp)) << form->StatusText(1).toStdString();
    EXPECT_TRUE(form->StatusText(1).contains("Letzte aufgezeichnete Zeit: ")) << form->StatusText(1).toStdString();

    // The next command: done, and the line is free again.
    form->ChildDB->locate(QStringLiteral("IdNr"), id);
    form->btn_CancelTime->click();
    EXPECT_EQ(journal().value(0).startNr, -1);
    EXPECT_FALSE(form->StatusText(1).contains("Zuordnung nicht gelöscht")) << form->StatusText(1).toStdString();

    QFile help(AppHelpName());
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(help.readAll());
    EXPECT_FALSE(html.contains("und werden dann ausgeführt"));
    EXPECT_TRUE(html.contains("solange ein anderer Arbeitsplatz schreibt (die Statuszeile sagt es), bis zu 10 Sekunden"));
}

// A command given up while a press waits behind the same lock is said at
// once, beside the waiting press, and stays said through the press's tries.
TEST_F(FinishPCForm, ACommandGivenUpBesideAWaitingPressIsSaidAtOnce)
{
    ASSERT_FALSE(lockHolderRan);
    open();
    form->fld_CodeNr->setText("100");
    showRunner10sTime();
    form->findChild<TJournalCommands *>()->SetPatience(1000);
    QProcess holder;
    ASSERT_NO_FATAL_FAILURE(cancelBehindAHold(holder));
    space(form->fld_StartNr);
    ASSERT_EQ(form->ClockFeed()->Count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->CommandWaiting(); }, kPatience));
    for (int tries = 0; tries < 3; ++tries) {
        SCOPED_TRACE(tries);
        const QString status = form->StatusText(1);
        EXPECT_TRUE(status.startsWith("Zuordnung nicht gelöscht: eine andere Arbeitsstation schreibt seit über"))
            << status.toStdString();
        EXPECT_TRUE(status.contains("1 Zeit nicht gespeichert, wartet")) << status.toStdString();
        QTest::qWait(TFinishFeed::LockRetryMs + 50);
    }
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(kPatience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ClockFeed()->Count() == 0; }, kPatience));
}

// The waiting list after a restart shows the kept times as the journal does
// (the format chosen last time), not as run times from the zero time.
TEST_F(FinishPCForm, AfterARestartTheWaitingListShowsKeptTimesInTheChosenFormat)
{
    open();
    form->fld_StartZeitAbs->SetZeitAbsolut(true);
    form->fld_RptzeitFormatChange();
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END", "FinishLog");
    form->fld_CodeNr->setText("100");
    space(form->fld_StartNr);
    const QStringList shown = form->waitingRows();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.value(0).startsWith("wartet|15:00:07")) << shown.value(0).toStdString();
    messages.answer(ModalResult::Yes);
    form->close();
    delete form.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    open();
    EXPECT_EQ(form->waitingRows(), shown);
    Database::open(WKDaten().WKFolder).exec("DROP TRIGGER refuseLog", "FinishLog");
}

// A grid read that fails after a press (the file held by another
// workstation, the server gone right after the commit) leaves the window
// taking presses: the grid stays as it was and is read again by a timer, and
// the next press is stored and shown.
TEST_F(FinishPCForm, APressAfterAFailedGridReadIsStoredAndTheGridCatchesUp)
{
    open();
    form->fld_CodeNr->setText("100");
    int failing = 0;
    form->ChildDB->hooks.beforeRefresh = [&](Table &) {
        if (failing > 0 && --failing >= 0)
            throw EngineError(EngineCode::LockFailed, QStringLiteral("FinishLog"), QStringLiteral("held"));
    };
    failing = 1;
    form->fld_StartNr->setText("10");
    try {
        space(form->fld_StartNr);
        QCoreApplication::processEvents();
    } catch (const std::exception &) {
    }
    ASSERT_EQ(journal().size(), 1);
    EXPECT_EQ(failing, 0);
    // The grid is read again by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ChildDB->recordCount() == 1; }, kPatience));

    SetClock([] { return QDateTime(QDate(2024, 9, 15), QTime(15, 0, 9)); });
    form->fld_StartNr->setText("20");
    space(form->fld_StartNr);
    QCoreApplication::processEvents();
    const QList<TFinishRecord> records = journal();
    ASSERT_EQ(records.size(), 2) << form->StatusText(1).toStdString();
    EXPECT_EQ(records[1].startNr, 20);
    EXPECT_EQ(teiln(2, "Ziel1"), records[1].zeit);
    EXPECT_EQ(form->ChildDB->recordCount(), 2);
    EXPECT_EQ(FieldAsInt(form->ChildDB->fieldByName("IdNr")), records[1].idNr);
    EXPECT_EQ(form->StatusText(1).left(27), "Letzte aufgezeichnete Zeit:");
}

// Many times written meanwhile by another writer: the press after them
// shows its own row, read, not the place the grid stood before them.
TEST_F(FinishPCForm, APressAfterManyTimesWrittenMeanwhileShowsItsRow)
{
    open();
    form->resize(900, 500);
    form->show();
    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText("10");
    space(form->fld_StartNr);
    QCoreApplication::processEvents();
    for (int i = 0; i < 60; ++i)
        freeTime(20000 + i);
    form->fld_StartNr->setText("20");
    space(form->fld_StartNr);
    QTest::qWait(50);
    TDWDBGrid *grid = form->ChildDBGrid;
    const QModelIndex current = grid->currentIndex();
    ASSERT_EQ(current.row(), 61);
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualRect(current)))
        << grid->visualRect(current).y() << " in a viewport of " << grid->viewport()->height();
    EXPECT_EQ(cell(61, "Name").toStdString(), "Max Huber");
}

// No read on the window's thread waits for another workstation: while
// another process holds the whole file 30 s, presses are taken (they wait
// in the clock's feed) and the window keeps answering; once the file is free
// they are stored and the grid shows them.
TEST_F(FinishPCForm, TheWindowAnswersWhileAnotherWorkstationHoldsTheFile)
{
    ASSERT_FALSE(lockHolderRan);
    open();
    form->show();
    form->fld_CodeNr->setText("100");
    TUnanswered unanswered;
    const qint64 idle = unanswered.Idle(500);

    QProcess holder;
    ASSERT_TRUE(holdWriteLock(holder, 30000, true));
    unanswered.Restart();
    int pressed = 0;
    for (const char *nr : {"10", "20"}) {
        QTest::qWait(1000);
        SetClock([pressed] { return QDateTime(QDate(2024, 9, 15), QTime(15, 0, 10 + pressed)); });
        form->fld_StartNr->setText(nr);
        space(form->fld_StartNr);
        ++pressed;
    }
    const int waitingWhileHeld = form->ClockFeed()->Count();
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.state() == QProcess::NotRunning; }, 2 * kPatience));
    const bool stored = QTest::qWaitFor([&] { return form->ClockFeed()->Count() == 0; }, kPatience);
    const qint64 longest = unanswered.Stop();
    std::printf("[ figure ] another workstation holding the whole file 30 s, two presses: longest unanswered "
                "stretch of the window %lld ms (idle before: %lld ms); load average %s\n",
                static_cast<long long>(longest), static_cast<long long>(idle), LoadAverage().constData());
    EXPECT_EQ(waitingWhileHeld, 2);
    ASSERT_TRUE(stored) << form->StatusText(1).toStdString();
    // Generous: the hold is 30 s; a window that waited for it is silent for seconds.
    EXPECT_LT(longest, 3000 + idle);
    const QList<TFinishRecord> records = journal();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].startNr, 10);
    EXPECT_EQ(records[1].startNr, 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ChildDB->recordCount() == 2; }, kPatience));
}

// What the grid shows is read where the grid is refreshed, under the
// window's patience: another workstation's hold of the whole file that
// begins after the refresh and before the paint holds neither the paint nor
// the window, and nothing is thrown out of the paint. A press meanwhile
// waits and is stored once the file is free. The holds last 5 s, or as
// many seconds as PENDRIX_HOLD_AFTER_REFRESH_S names ("5 12 30").
TEST_F(FinishPCForm, APaintAfterTheRefreshDoesNotWaitForAHoldBegunAfterIt)
{
    ASSERT_FALSE(lockHolderRan);
    open();
    form->show();
    form->fld_CodeNr->setText("100");
    for (int i = 0; i < 200; ++i)
        form->Journal->Store(PCClockRecord(17000 + 10 * i, i % 2 ? 10 : 20, 100, ClockNow()));
    showAll();
    QTest::qWait(100);
    TUnanswered unanswered;
    const qint64 idle = unanswered.Idle(500);
    QList<int> holds;
    for (const QByteArray &seconds : qgetenv("PENDRIX_HOLD_AFTER_REFRESH_S").split(' '))
        if (seconds.toInt() > 0)
            holds << seconds.toInt();
    if (holds.isEmpty())
        holds << 5;
    int pressed = 0;
    for (const int hold : holds) {
        SCOPED_TRACE(hold);
        unanswered.Idle(1);
        const QStringList startsBefore = shownTexts("Start");
        // Another workstation moves both runners' starts: the grid's read
        // reads them again, so that the paint needs nothing of the file.
        ASSERT_TRUE(otherWorkstation("UPDATE Teiln SET Start1 = Start1 + 600 WHERE StartNr IN (10, 20)"));
        {
            // The grid read again, as after a press.
            const LockWaitLimit patience(FeedLockWaitMs);
            form->ChildDB->refresh();
        }
        QProcess holder;
        ASSERT_TRUE(holdWriteLock(holder, hold * 1000, true));
        unanswered.Restart();
        bool threw = false;
        QElapsedTimer painting;
        painting.start();
        try {
            form->ChildDBGrid->viewport()->repaint();
        } catch (const std::exception &e) {
            threw = true;
            ADD_FAILURE() << "the paint threw: " << e.what();
        }
        const qint64 paint = painting.elapsed();
        // The moved starts shown, read with the grid, not by the paint.
        const QStringList starts = shownTexts("Start");
        ASSERT_EQ(starts.size(), startsBefore.size());
        for (int row = 0; row < starts.size(); ++row) {
            EXPECT_NE(starts[row], TDWTableModel::NotReadText()) << row;
            EXPECT_NE(starts[row], startsBefore[row]) << row;
        }
        SetClock([pressed] { return QDateTime(QDate(2024, 9, 15), QTime(15, 1, pressed)); });
        form->fld_StartNr->setText("10");
        space(form->fld_StartNr);
        ++pressed;
        ASSERT_TRUE(QTest::qWaitFor([&] { return holder.state() == QProcess::NotRunning; }, hold * 1000 + kPatience));
        const bool stored = QTest::qWaitFor([&] { return form->ClockFeed()->Count() == 0; }, kPatience);
        const qint64 longest = std::max(unanswered.Stop(), paint);
        std::printf("[ figure ] another workstation holding the whole file %d s, begun after the grid's refresh: the "
                    "paint took %lld ms, longest unanswered stretch of the window %lld ms (idle before: %lld ms); "
                    "load average %s\n",
                    hold, static_cast<long long>(paint), static_cast<long long>(longest),
                    static_cast<long long>(idle), LoadAverage().constData());
        EXPECT_FALSE(threw);
        ASSERT_TRUE(stored) << form->StatusText(1).toStdString();
        // Generous: a paint that waited for the hold is silent for seconds.
        EXPECT_LT(longest, 3000 + idle);
    }
    EXPECT_EQ(journal().size(), 200 + pressed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ChildDB->recordCount() == 200 + pressed; }, kPatience));
}

// The patience of the window's thread behind another workstation's hold is
// one for everything done under it, not one per statement: a grid read runs
// a dozen statements against the held file, and each waiting its own
// patience held the window a third of a second after every press. Once one
// statement has waited it out, the next give up at once; a patience set
// inside another never gives more than what is left of it.
TEST_F(FinishPCForm, ThePatienceBehindAHeldFileIsOneForAllStatementsUnderIt)
{
    ASSERT_FALSE(lockHolderRan);
    open();
    showAll();
    QProcess holder;
    ASSERT_TRUE(holdWriteLock(holder, -1, true));
    {
        const LockWaitLimit patience(FeedLockWaitMs);
        EXPECT_EQ(LockWaitLimit::current(), FeedLockWaitMs);
        try {
            form->ChildDB->refresh();
        } catch (const std::exception &) {
        }
        EXPECT_EQ(LockWaitLimit::current(), 0);
        const LockWaitLimit inner(FeedLockWaitMs);
        EXPECT_EQ(LockWaitLimit::current(), 0);
    }
    EXPECT_EQ(LockWaitLimit::current(), -1);
    // Once the file is free a read under the patience uses none of it.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(kPatience));
    const LockWaitLimit patience(FeedLockWaitMs);
    form->ChildDB->refresh();
    EXPECT_EQ(LockWaitLimit::current(), FeedLockWaitMs);
}

// Every press shows at once as a row marked as waiting, and the status bar
// counts them and says in German why, whatever keeps them from the journal:
// another workstation's lock, a refusal of the database, a read-only file.
// Once the cause is gone they are stored and the rows go.
TEST_F(FinishPCForm, EveryWaitingPressShowsAsARowAndIsCountedWhateverHoldsIt)
{
    ASSERT_FALSE(lockHolderRan);
    const struct
    {
        const char *name;
        std::function<void(QProcess &)> hold;
        std::function<void(QProcess &)> release;
        const char *reason;
    } cases[] = {
        {"another workstation's lock", [](QProcess &holder) { ASSERT_TRUE(holdWriteLock(holder, -1)); },
         [](QProcess &holder) {
             holder.closeWriteChannel();
             holder.waitForFinished(kPatience);
         },
         "eine andere Arbeitsstation schreibt gerade – wird gleich wieder versucht"},
        {"a refusal",
         [](QProcess &) {
             Database::open(WKDaten().WKFolder)
                 .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'Ziel "
                       "gesperrt'); END",
                       "FinishLog");
         },
         [](QProcess &) { Database::open(WKDaten().WKFolder).exec("DROP TRIGGER refuseLog", "FinishLog"); },
         "von der Datenbank abgelehnt: Ziel gesperrt (Datei: Zeitnahme)"},
        {"a read-only file", [](QProcess &) { Database::open(WKDaten().WKFolder).exec("PRAGMA query_only = ON"); },
         [](QProcess &) { Database::open(WKDaten().WKFolder).exec("PRAGMA query_only = OFF"); },
         "Wettkampfdatei schreibgeschützt – Schreibrecht für Datei und Ordner geben"},
    };
    open();
    form->fld_CodeNr->setText("100");
    int stored = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess holder;
        c.hold(holder);
        for (int i = 0; i < 3; ++i) {
            SetClock([i] { return QDateTime(QDate(2024, 9, 15), QTime(15, 1, i)); });
            form->fld_StartNr->setText(i == 1 ? "20" : "");
            space(form->fld_StartNr);
            EXPECT_EQ(form->waitingRows().size(), i + 1);
        }
        EXPECT_EQ(form->waitingRows(), (QStringList{"wartet|15:01:00||100|Zeit", "wartet|15:01:01|20|100|Zeit Stnr 20",
                                                   "wartet|15:01:02||100|Zeit"}))
            << form->waitingRows().join('\n').toStdString();
        EXPECT_EQ(form->StatusText(1), QStringLiteral("3 Zeiten nicht gespeichert, warten: ") + QString::fromUtf8(c.reason))
            << form->StatusText(1).toStdString();
        EXPECT_EQ(journal().size(), stored);
        c.release(holder);
        form->ClockFeed()->Work();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->ClockFeed()->Count() == 0; }, kPatience));
        stored += 3;
        EXPECT_EQ(journal().size(), stored);
        EXPECT_TRUE(form->waitingRows().isEmpty());
        EXPECT_EQ(form->StatusText(1), "Letzte aufgezeichnete Zeit: 15:01:02");
    }
}

// Times kept while nothing could be written are stored once writes are
// taken again, in passes between which the window answers; the grid is read
// once, after the last of them, on the last time, and the waiting list
// shows after every pass what still waits.
TEST_F(FinishPCForm, AfterACatchUpOfKeptTimesTheGridIsReadOnceOnTheLast)
{
    open();
    form->fld_CodeNr->setText("100");
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END", "FinishLog");
    constexpr int Kept = 60;
    for (int i = 0; i < Kept; ++i) {
        SetClock([i] { return QDateTime(QDate(2024, 9, 15), QTime(15, 1, 0).addMSecs(i * 100)); });
        form->fld_StartNr->setText(i % 2 ? "20" : "10");
        space(form->fld_StartNr);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(form->ClockFeed()->Count(), Kept);
    ASSERT_EQ(form->waitingRows().size(), Kept);
    Database::open(WKDaten().WKFolder).exec("DROP TRIGGER refuseLog", "FinishLog");

    int reads = 0, passes = 0;
    QStringList listWrong;
    form->ChildDB->hooks.beforeRefresh = [&](Table &) { ++reads; };
    QObject::connect(form->ClockFeed(), &TFinishFeed::passEnded, form, [&] {
        ++passes;
        const QStringList rows = form->waitingRows();
        const QList<TFeedEntry> waiting = form->ClockFeed()->Waiting();
        if (rows.size() != waiting.size()
            || (!rows.isEmpty()
                && rows.first().section('|', 2, 2).toInt() != std::get<TFinishRecord>(waiting.first().item).startNr))
            listWrong << QString("%1 rows, %2 waiting").arg(rows.size()).arg(waiting.size());
    });
    form->ClockFeed()->Work();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ClockFeed()->Count() == 0; }, kPatience));
    QCoreApplication::processEvents();
    // More than one pass, or the count below says nothing.
    ASSERT_GT(passes, 1);
    const QList<TFinishRecord> records = journal();
    ASSERT_EQ(records.size(), Kept);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(form->ChildDB->recordCount(), Kept);
    EXPECT_EQ(FieldAsInt(form->ChildDB->fieldByName("IdNr")), records.last().idNr);
    EXPECT_TRUE(listWrong.isEmpty()) << listWrong.join('\n').toStdString();
    EXPECT_TRUE(form->waitingRows().isEmpty());
    EXPECT_EQ(form->StatusText(1), "Letzte aufgezeichnete Zeit: 15:01:05");
}

// A time that cannot be written waits in the workstation's file: closing the
// window says that it waits and is kept, and the window opened again stores
// it, once, with the moment and the number it was taken with.
TEST_F(FinishPCForm, AWaitingTimeIsKeptThroughACloseAndStoredOnceWhenTheWindowOpensAgain)
{
    open();
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END", "FinishLog");
    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText("10");
    space(form->fld_CodeNr);
    ASSERT_TRUE(journal().isEmpty());
    EXPECT_EQ(form->WaitingCount(), 1);
    messages.answer(ModalResult::Yes);
    form->close();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().value(0).startsWith("1 Zeit/Stempel wartet noch auf das Speichern. Sie bleibt "
                                                     "erhalten und wird gespeichert"))
        << messages.texts().value(0).toStdString();
    delete form.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Database::open(WKDaten().WKFolder).exec("DROP TRIGGER refuseLog", "FinishLog");

    // Later (the clock has gone on), the window again: the waiting time first.
    SetClock([] { return QDateTime(QDate(2024, 9, 15), QTime(15, 3, 0)); });
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal().size() == 1; }, kPatience));
    const TFinishRecord r = journal().value(0);
    EXPECT_EQ(r.zeit, 5 * WKZeitHour + 70);
    EXPECT_EQ(r.startNr, 10);
    EXPECT_EQ(r.fCode, FinishCode::Entered);
    EXPECT_EQ(teiln(1, "Ziel1"), r.zeit);
    EXPECT_EQ(form->WaitingCount(), 0);
    // Stored, it is no longer kept: a window opened once more stores nothing.
    messages.answer(ModalResult::Yes);
    form->close();
    delete form.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    open();
    QCoreApplication::processEvents();
    EXPECT_EQ(journal().size(), 1);
    EXPECT_EQ(form->WaitingCount(), 0);
}

// Two windows of one kind, a time waiting in each: the second window's (its
// feed held) stays on the disk while the first stores its own and has none
// left, and is stored once when the window opens again after a close.
TEST_F(FinishPCForm, TwoWindowsOfOneKindKeepTheirOwnWaitingTimes)
{
    open();
    QPointer<TTestFinishForm> second = TChildFormAllg::Create<TTestFinishForm>(nullptr, nullptr);
    second->ClockFeed()->SetHeld(true);
    second->fld_CodeNr->setText("100");
    second->fld_StartNr->setText("20");
    space(second->fld_CodeNr);
    EXPECT_EQ(second->WaitingCount(), 1);
    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText("10");
    space(form->fld_CodeNr);
    ASSERT_EQ(journal().size(), 1);
    EXPECT_EQ(form->WaitingCount(), 0);
    messages.answer(ModalResult::Yes);
    second->close();
    delete second.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QPointer<TTestFinishForm> again = TChildFormAllg::Create<TTestFinishForm>(nullptr, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal().size() == 2 && again->WaitingCount() == 0; }, kPatience))
        << "the second window's time was lost";
    EXPECT_EQ(journal().value(1).startNr, 20);
    EXPECT_EQ(teiln(2, "Ziel1"), 5 * WKZeitHour + 70);
    messages.answer(ModalResult::Yes);
    again->close();
    delete again.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPointer<TTestFinishForm> third = TChildFormAllg::Create<TTestFinishForm>(nullptr, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(third->WaitingCount(), 0);
    EXPECT_EQ(journal().size(), 2);
    delete third.data();
}

// Where the waiting times cannot be put on the disk (a file lies where the
// folder or this workstation's folder in it should be, a folder without
// write rights), the window says so at once with the path in the way, once
// in a box, and its close question promises nothing: it shows the times
// instead, to be written down.
TEST_F(FinishPCForm, TimesThatCannotBePutOnTheDiskAreSaidAtOnceAndShownOnClose)
{
    const QString folder = AppFile(QStringLiteral("Warteschlangen"));
    const QString hostFolder = TFeedFile::HostFolder(folder);
    struct Case
    {
        const char *name;
        std::function<bool()> spoil; // false: the case does not hold for this user
        std::function<void()> mend;
        QString named; // the path the window names
    };
    const std::vector<Case> cases{
        {"a file in place of the folder",
         [&] {
             QFile f(folder);
             return f.open(QIODevice::WriteOnly);
         },
         [&] { QFile::remove(folder); }, folder},
        {"a file in place of this workstation's folder",
         [&] {
             QDir(hostFolder).removeRecursively();
             QFile f(hostFolder);
             return QDir().mkpath(folder) && f.open(QIODevice::WriteOnly);
         },
         [&] { QDir(folder).removeRecursively(); }, hostFolder},
        {"a folder without write rights",
         [&] {
             // Root writes into any folder: the case says nothing then.
             return ::geteuid() != 0 && QDir().mkpath(folder)
                    && QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
         },
         [&] {
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             QDir(folder).removeRecursively();
         },
         folder},
    };
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END", "FinishLog");
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        if (!one.spoil()) {
            std::printf("[ SKIPPED  ] %s: not unwritable for this user (root)\n", one.name);
            continue;
        }
        struct Mend
        {
            const std::function<void()> &mend;
            ~Mend() { mend(); }
        } mend{one.mend};
        messages.shown.clear();
        SetClock([] { return QDateTime(QDate(2024, 9, 15), QTime(15, 0, 7, 300)); });
        open();
        form->fld_CodeNr->setText("100");
        form->fld_StartNr->setText("10");
        space(form->fld_CodeNr);
        SetClock([] { return QDateTime(QDate(2024, 9, 15), QTime(15, 0, 9)); });
        form->fld_StartNr->setText("20");
        space(form->fld_CodeNr);
        EXPECT_EQ(form->WaitingCount(), 2);
        EXPECT_TRUE(form->StatusText(1).contains("nicht auf der Festplatte gesichert"))
            << form->StatusText(1).toStdString();
        QCoreApplication::processEvents();
        const QStringList boxes = messages.texts();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith("Zeiten können nicht auf der Festplatte gesichert werden ("
                                        + QDir::toNativeSeparators(one.named) + ": "))
            << boxes[0].toStdString();

        messages.answer(ModalResult::Yes);
        form->close();
        ASSERT_EQ(messages.texts().size(), 2);
        const QString question = messages.texts().value(1);
        EXPECT_FALSE(question.contains("erhalten")) << question.toStdString();
        EXPECT_TRUE(question.startsWith("2 Zeiten/Stempel sind nicht gespeichert und konnten nicht auf der "
                                        "Festplatte gesichert werden"))
            << question.toStdString();
        EXPECT_TRUE(question.contains("\n15:00:07, Stnr 10, Codenr. 100\n15:00:09, Stnr 20, Codenr. 100\n"))
            << question.toStdString();
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The close question lists the times that are neither stored nor on the
// disk, to be written down. Stored while the question stands (the other
// workstation's lock goes), they drop out of it, and once none is left it
// says so; the notice that they cannot be put on the disk came once.
TEST_F(FinishPCForm, TheCloseQuestionFollowsTheTimesStoredWhileItStands)
{
    ASSERT_FALSE(lockHolderRan);
    const QString folder = AppFile(QStringLiteral("Warteschlangen"));
    writeFileBytes(folder, "x");
    RealMessageBoxes boxes(messages);
    QStringList notices;
    {
        DialogOpensLater<QMessageBox> notice([&](QMessageBox &box) { notices << box.text(); });
        open();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return notice.answered(); }, kPatience));
    }
    form->fld_CodeNr->setText("100");
    QProcess holder;
    ASSERT_TRUE(holdWriteLock(holder, -1));
    for (const auto &[nr, second] : {std::pair{"10", 7}, std::pair{"20", 9}}) {
        SetClock([second] { return QDateTime(QDate(2024, 9, 15), QTime(15, 0, second)); });
        form->fld_StartNr->setText(nr);
        space(form->fld_StartNr);
    }
    ASSERT_EQ(form->NotKeptTimes().size(), 2);
    QStringList asked;
    {
        DialogOpensLater<QMessageBox> question([&](QMessageBox &box) {
            asked << box.text();
            holder.closeWriteChannel();
            // Stored by the feed's own tries while the question stands.
            if (!QTest::qWaitFor([&] { return form->WaitingCount() == 0; }, kPatience))
                return;
            // The list loses each time as it is stored; in the end none is left.
            (void)QTest::qWaitFor([&] { return !box.text().contains("15:00:0"); }, 5000);
            asked << box.text();
            for (QAbstractButton *button : box.buttons())
                if (RemoveAmpersands(button->text()) == "Nein")
                    button->click();
        });
        form->close();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.state() == QProcess::NotRunning; }, kPatience));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].contains("\n15:00:07, Stnr 10, Codenr. 100\n15:00:09, Stnr 20, Codenr. 100\n"))
        << asked[0].toStdString();
    EXPECT_FALSE(asked[1].contains("15:00:0")) << asked[1].toStdString();
    EXPECT_FALSE(asked[1].contains("verloren")) << asked[1].toStdString();
    EXPECT_TRUE(asked[1].startsWith("Alle Zeiten/Stempel sind inzwischen gespeichert.\n")) << asked[1].toStdString();
    EXPECT_TRUE(asked[1].endsWith("Wollen Sie wirklich das Fenster schließen?")) << asked[1].toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(journal().size(), 2);
    EXPECT_EQ(notices.size(), 1) << notices.join(" | ").toStdString();
    QFile::remove(folder);
}

// Without a zero time of the competition the times not kept are still
// listed, as the time of day of their key.
TEST_F(FinishPCForm, WithoutAZeroTimeTheTimesNotKeptAreListedAsTheirTimeOfDay)
{
    const QString folder = AppFile(QStringLiteral("Warteschlangen"));
    writeFileBytes(folder, "x");
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END", "FinishLog");
    WKCfg().StZT[1] = WKCfg().ZT = WKZeitNone;
    WKCfg().Save();
    open();
    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText("10");
    space(form->fld_StartNr);
    EXPECT_EQ(form->NotKeptTimes(), QStringList{"15:00:07, Stnr 10, Codenr. 100"});
    EXPECT_TRUE(form->waitingRows().value(0).startsWith("wartet|15:00:07|10|100|"))
        << form->waitingRows().join(" / ").toStdString();
    QCoreApplication::processEvents();
    messages.answer(ModalResult::Yes);
    form->close();
    EXPECT_TRUE(messages.texts().last().contains("\n15:00:07, Stnr 10, Codenr. 100\n"))
        << messages.texts().last().toStdString();
    QFile::remove(folder);
}

// The waiting file removed and its folder replaced while the window is open
// (its times wait: the journal refuses them). Two presses then: with an
// empty folder in its place they are kept in a new file, the close question
// says so, and the window opened again stores each once; with a file in its
// place nothing can be kept, the window says so at once, and the close
// question lists both as lost.
TEST_F(FinishPCForm, TimesTakenAfterTheWaitingFileWentAreKeptOrListedOnClose)
{
    const QString folder = AppFile(QStringLiteral("Warteschlangen"));
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END", "FinishLog");
    const struct
    {
        const char *name;
        bool keepable;
    } cases[] = {{"a file in place of the folder", false}, {"an empty folder in its place", true}};
    for (const auto &one : cases) {
        SCOPED_TRACE(one.name);
        messages.shown.clear();
        open();
        ASSERT_TRUE(QDir(TFeedFile::HostFolder(folder)).exists());
        ASSERT_TRUE(QDir(folder).removeRecursively());
        if (one.keepable)
            ASSERT_TRUE(QDir().mkpath(folder));
        else
            writeFileBytes(folder, "x");
        form->fld_CodeNr->setText("100");
        SetClock([] { return QDateTime(QDate(2024, 9, 15), QTime(15, 0, 7)); });
        form->fld_StartNr->setText("10");
        space(form->fld_CodeNr);
        SetClock([] { return QDateTime(QDate(2024, 9, 15), QTime(15, 0, 9)); });
        form->fld_StartNr->setText("20");
        space(form->fld_CodeNr);
        EXPECT_EQ(form->WaitingCount(), 2);
        QCoreApplication::processEvents();
        messages.answer(ModalResult::Yes);
        form->close();
        ASSERT_FALSE(messages.texts().isEmpty());
        const QString question = messages.texts().last();
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!one.keepable) {
            EXPECT_TRUE(messages.texts().first().startsWith("Zeiten können nicht auf der Festplatte gesichert werden"))
                << messages.texts().first().toStdString();
            EXPECT_TRUE(question.startsWith("2 Zeiten/Stempel sind nicht gespeichert und konnten nicht auf der "
                                            "Festplatte gesichert werden"))
                << question.toStdString();
            EXPECT_TRUE(question.contains("\n15:00:07, Stnr 10, Codenr. 100\n15:00:09, Stnr 20, Codenr. 100\n"))
                << question.toStdString();
            ASSERT_TRUE(QFile::remove(folder));
            continue;
        }
        EXPECT_TRUE(question.startsWith("2 Zeiten/Stempel warten noch auf das Speichern. Sie bleiben erhalten"))
            << question.toStdString();
        Database::open(WKDaten().WKFolder).exec("DROP TRIGGER refuseLog", "FinishLog");
        open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return journal().size() == 2 && form->WaitingCount() == 0; }, kPatience));
        EXPECT_EQ(journal().value(0).startNr, 10);
        EXPECT_EQ(journal().value(1).startNr, 20);
        messages.answer(ModalResult::Yes);
        form->close();
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The waiting folder unusable at a press; the folder mended before or after
// the journal takes the time, or the journal takes it at once. Once the
// folder is usable the status no longer says it is not, and once the time is
// stored too nothing on screen says a time cannot be saved.
TEST_F(FinishPCForm, OnceTheFolderIsBackAndTheTimeIsStoredTheStatusNoLongerSaysItCannotBeSaved)
{
    const QString folder = AppFile(QStringLiteral("Warteschlangen"));
    enum class Order { MendFirst, StoreFirst, StoredAtOnce };
    const struct
    {
        const char *name;
        Order order;
    } cases[] = {{"folder mended first", Order::MendFirst},
                 {"time stored first", Order::StoreFirst},
                 {"time stored at once", Order::StoredAtOnce}};
    for (const auto &one : cases) {
        SCOPED_TRACE(one.name);
        if (one.order != Order::StoredAtOnce)
            Database::open(WKDaten().WKFolder)
                .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END",
                      "FinishLog");
        messages.shown.clear();
        const int before = int(journal().size());
        open();
        ASSERT_TRUE(QDir(folder).removeRecursively());
        writeFileBytes(folder, "x");
        form->fld_CodeNr->setText("100");
        space(form->fld_CodeNr);
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.texts().size(), 1);
        const auto mendFolder = [&] {
            ASSERT_TRUE(QFile::remove(folder));
            ASSERT_TRUE(QTest::qWaitFor([&] { return form->ClockFeed()->KeepError().isEmpty(); }, kPatience));
            // Said as soon as the folder takes them, not at the next try to store them.
            EXPECT_FALSE(form->StatusText(1).contains("Festplatte")) << form->StatusText(1).toStdString();
        };
        const auto storeTime = [&] {
            if (one.order != Order::StoredAtOnce) {
                Database::open(WKDaten().WKFolder).exec("DROP TRIGGER refuseLog", "FinishLog");
                form->ClockFeed()->Work();
            }
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return int(journal().size()) == before + 1 && form->WaitingCount() == 0; }, kPatience));
        };
        if (one.order == Order::MendFirst) {
            mendFolder();
            storeTime();
        } else {
            storeTime();
            mendFolder();
        }
        QTest::qWait(100);
        const QString status = form->StatusText(1);
        EXPECT_FALSE(status.contains("nicht")) << status.toStdString();
        messages.answer(ModalResult::Yes);
        form->close();
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A press waits in the waiting file when the waiting folder goes (renamed
// away, a file in its place) and is stored while it is away; then the folder
// comes back with the file that still names the press. The press is stored:
// it shows as waiting nowhere, counts in no close question, and is in the
// journal once.
TEST_F(FinishPCForm, APressStoredWhileTheWaitingFolderWasAwayNoLongerWaitsOnceTheFolderIsBack)
{
    const QString folder = AppFile(QStringLiteral("Warteschlangen"));
    const QString away = folder + QStringLiteral(".weg");
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END", "FinishLog");
    open();
    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText("10");
    space(form->fld_StartNr);
    ASSERT_EQ(form->WaitingCount(), 1);
    ASSERT_EQ(form->NotKeptTimes(), QStringList());
    ASSERT_TRUE(QDir().rename(folder, away));
    writeFileBytes(folder, "x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->ClockFeed()->KeepError().isEmpty(); }, kPatience));
    Database::open(WKDaten().WKFolder).exec("DROP TRIGGER refuseLog", "FinishLog");
    form->ClockFeed()->Work();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->WaitingCount() == 0; }, kPatience));
    ASSERT_EQ(journal().size(), 1);

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(away, folder));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ClockFeed()->KeepError().isEmpty(); }, kPatience));
    QTest::qWait(100);
    EXPECT_EQ(form->WaitingCount(), 0);
    EXPECT_EQ(form->waitingRows(), QStringList());
    messages.shown.clear();
    messages.answer(ModalResult::No);
    form->close();
    EXPECT_EQ(messages.texts(), QStringList{"Wollen Sie wirklich das Fenster schließen?"})
        << messages.texts().join(" | ").toStdString();
    EXPECT_EQ(journal().size(), 1);
    EXPECT_EQ(journal().value(0).startNr, 10);
}

TEST_F(FinishPCForm, AStartRecordTakenOffItsRunnerWarnsWithNumberAndName)
{
    open();
    const int id = form->Journal->Store(PCClockRecord(700, 10, 1, ClockNow())).idNr;
    showAll();
    form->btn_CancelTimeClick();
    EXPECT_EQ(form->Journal->Record(id).startNr, -1);
    EXPECT_EQ(teiln(1, "Start1"), 700); // kept as the record set it
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().value(0).startsWith("Startnummer 10 (Anna Berger) behält die Startzeit"));
    // Nothing to warn about when there was no start record.
    form->Journal->Store(PCClockRecord(18000, 20, 100, ClockNow()));
    showAll();
    form->btn_CancelTimeClick();
    EXPECT_EQ(messages.texts().size(), 1);
}

TEST(FinishDialogs, TheTimeDialogShowsAnEmptyPunchTimeEmpty)
{
    TempHome home;
    TPXStempelForm d(nullptr);
    d.SetStempel(100, WKZeitZeroText);
    EXPECT_TRUE(d.fld_CodeZeit->text().isEmpty());
    EXPECT_EQ(d.StempelZeit, WKZeitNone);
    EXPECT_EQ(d.fld_CodeNr->text(), "100");
    d.SetStempel(0, 6000);
    EXPECT_TRUE(d.fld_CodeNr->text().isEmpty());
    d.fld_CodeZeit->setText("12:00");
    d.btn_OKClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.StempelZeit, 12 * WKZeitMinute);
}

// A text that is no time is reported once per OK, wherever the focus was,
// and keeps the dialog open; the corrected time is then taken.
TEST(FinishDialogs, TheTimeDialogSaysAWrongTimeOncePerOK)
{
    TempHome home;
    ScriptedMessages messages;
    const struct
    {
        const char *name;
        bool timeFocused; // else the focus is on "Abbrechen"
        bool pressEnter;  // else OK is clicked
    } cases[] = {
        {"OK clicked while typing the time", true, false},
        {"Enter in the time field", true, true},
        {"OK clicked after the focus left for another button", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TPXStempelForm d(nullptr);
        d.SetStempel(100, 6000);
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.fld_CodeZeit->setText("ab:cd");
        if (c.timeFocused)
            d.fld_CodeZeit->setFocus();
        else
            d.btn_Cancel->setFocus();
        const qsizetype before = messages.texts().size();
        if (c.pressEnter)
            QTest::keyClick(d.fld_CodeZeit, Qt::Key_Return);
        else
            d.btn_OK->click();
        ASSERT_EQ(messages.texts().size(), before + 1);
        EXPECT_TRUE(messages.texts().last().startsWith("Unzulässiges Zeitformat"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_TRUE(d.fld_CodeZeit->hasFocus());

        d.fld_CodeZeit->setText("12:00");
        d.btn_OK->click();
        EXPECT_EQ(messages.texts().size(), before + 1);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.StempelZeit, 12 * WKZeitMinute);
    }
}

// The range of the journal report: a wrong bound is said once per OK too.
TEST(FinishDialogs, TheRangeDialogSaysAWrongBoundOncePerOK)
{
    TempHome home;
    ScriptedMessages messages;
    const struct
    {
        const char *name;
        const char *von, *bis;
        int focused; // 0 "von", 1 "bis", 2 "Abbrechen"
    } cases[] = {
        {"a wrong von while typing it", "ab:cd", "1:00:00", 0},
        {"a wrong bis while typing it", "0:10:00", "ab:cd", 1},
        {"a wrong von with the focus elsewhere", "ab:cd", "1:00:00", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TBereichPXZielFinishForm d(nullptr);
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.fld_Alles->click();
        d.fld_ZeitVon->setText(c.von);
        d.fld_ZeitBis->setText(c.bis);
        QWidget *focus[] = {d.fld_ZeitVon, d.fld_ZeitBis, d.btn_Cancel};
        focus[c.focused]->setFocus();
        const qsizetype before = messages.texts().size();
        d.btn_OK->click();
        ASSERT_EQ(messages.texts().size(), before + 1);
        EXPECT_TRUE(messages.texts().last().startsWith("Unzulässiges Zeitformat"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.result(), QDialog::Accepted);

        (c.focused == 1 ? d.fld_ZeitBis : d.fld_ZeitVon)->setText("0:10:00");
        d.btn_OK->click();
        EXPECT_EQ(messages.texts().size(), before + 1);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.ZeitVon, 6000);
    }
}

TEST(FinishDialogs, TheRangeDialogTurnsEmptyBoundsIntoTheWholeJournal)
{
    TempHome home;
    const struct
    {
        const char *name;
        bool all;
        const char *von, *bis;
        bool codeBox;
        const char *code;
        TWKZeit zeitVon, zeitBis;
        int selCode;
    } cases[] = {
        {"Alles", true, "", "", false, "", 0, WKZeitZeroText, -1},
        {"empty von and bis", false, "", "", false, "", 0, WKZeitZeroText, -1},
        {"von and bis", false, "0:10:00", "1:00:00", false, "", 6000, WKZeitHour, -1},
        {"empty bis", false, "0:10:00", "", false, "", 6000, WKZeitZeroText, -1},
        {"one timing point", true, "", "", true, "100", 0, WKZeitZeroText, 100},
        {"code box without code", true, "", "", true, "", 0, WKZeitZeroText, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TBereichPXZielFinishForm d(nullptr);
        EXPECT_TRUE(d.fld_Alles->isChecked());
        EXPECT_FALSE(d.fld_ZeitVon->isEnabled());
        EXPECT_FALSE(d.fld_CodeNr->isEnabled());
        if (!c.all) {
            d.fld_Alles->click();
            EXPECT_TRUE(d.fld_ZeitVon->isEnabled());
        }
        d.fld_ZeitVon->setText(c.von);
        d.fld_ZeitBis->setText(c.bis);
        if (c.codeBox) {
            d.cb_CodeNr->click();
            EXPECT_TRUE(d.fld_CodeNr->isEnabled());
            d.fld_CodeNr->setText(c.code);
        }
        d.btn_OKClick();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.ZeitVon, c.zeitVon);
        EXPECT_EQ(d.ZeitBis, c.zeitBis);
        EXPECT_EQ(d.SelCodeNr, c.selCode);
    }
}

TEST_F(FinishPCForm, TheReportListsTheChosenPartOfTheJournal)
{
    open();
    form->Journal->Store(PCClockRecord(18000, 10, 100, ClockNow()));
    freeTime(6000, 31);
    freeTime(12000);
    WhenDialogOpens<TBereichPXZielFinishForm>([](TBereichPXZielFinishForm &d) {
        d.cb_CodeNr->click();
        d.fld_CodeNr->setText("100");
        d.btn_OK->click();
    });
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    // The two times at 100, in the order of the time.
    QList<int> rows;
    for (form->ReportMemDB->first(); !form->ReportMemDB->eof(); form->ReportMemDB->next())
        rows << form->ReportMemDB->fieldByName("IdNr").asInteger();
    EXPECT_EQ(rows, (QList<int>{3, 1}));
    form->miReportEndeClick();
}

TEST_F(FinishPCForm, HelpF1AcceleratorsAndGermanSpelling)
{
    QWidget owner;
    TMLTranslator translator(&owner);
    translator.Language = 3;
    translator.LoadTable();
    const QRegularExpression ascii(QStringLiteral("(ae|oe|ue)(hl|sch|hr|ber|rz|nge|ss|ufig|gt)|naechst|fuer|loesch|einfueg"));
    const std::vector<std::pair<const char *, std::function<QWidget *()>>> windows = {
        {"TPXZielFinishPCForm", [this] { return open(); }},
        {"TPXStempelForm", [] { return new TPXStempelForm(nullptr); }},
        {"TBereichPXZielFinishForm", [] { return new TBereichPXZielFinishForm(nullptr); }},
    };
    for (const auto &[name, make] : windows) {
        SCOPED_TRACE(name);
        QPointer<QWidget> window(make());
        ASSERT_TRUE(window);
        window->show();
        QCoreApplication::processEvents();
        for (const QString &t : WindowTexts(window, true))
            EXPECT_FALSE(ascii.match(RemoveAmpersands(t)).hasMatch()) << t.toStdString();
        EXPECT_EQ(AcceleratorFaults(window, [](const QAbstractButton *b) { return b->inherits("QToolButton"); }),
                  QStringList());
        EXPECT_EQ(HelpContextOf(window), 5030);
        EXPECT_GE(HelpSectionParagraphs(5030), 3);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(window->focusWidget() ? window->focusWidget() : window.data(), &key);
        EXPECT_EQ(ShownHelpAnchor(), "5030");
        HelpViewer::Quit();
        if (qobject_cast<QDialog *>(window))
            delete window.data();
    }
    // Closing asks first; "Nein" keeps the window open.
    messages.answer(ModalResult::No);
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(messages.texts().value(0), "Wollen Sie wirklich das Fenster schließen?");
}


// The notice that the waiting times cannot be kept on the disk comes up by
// itself, in front of the operator who is taking times with the space bar.
// A press while it is up is a time like any other: taken, and named as not
// kept, never spent on the notice's button; the runner's number typed over
// the notice goes with it. As the window opens with a file in place of the
// waiting folder, and with the folder replaced while a time waits.
TEST_F(FinishPCForm, APressWhileTheNotKeptNoticeIsUpIsTaken)
{
    const QString folder = AppFile(QStringLiteral("Warteschlangen"));
    Database::open(WKDaten().WKFolder)
        .exec("CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END", "FinishLog");
    RealMessageBoxes boxes(messages); // the program's own boxes
    const auto replaceFolder = [&] {
        ASSERT_TRUE(QDir(folder).removeRecursively());
        writeFileBytes(folder, "x");
    };
    const struct
    {
        const char *name;
        bool replacedWhileOpen;
        const char *number; // the next runner's, typed over the notice before the space bar
    } cases[] = {{"a file in place of the folder as the window opens", false, ""},
                 {"the folder replaced while a time waits", true, ""},
                 {"the runner's number typed over the notice", false, "20"}};
    for (const auto &one : cases) {
        SCOPED_TRACE(one.name);
        if (!one.replacedWhileOpen)
            replaceFolder();
        SetClock([] { return QDateTime(QDate(2024, 9, 15), QTime(15, 0, 7)); });
        open();
        form->show();
        form->fld_CodeNr->setText("100");
        QString notice;
        {
            DialogOpensLater<QDialog> box([&](QDialog &dialog) {
                for (const QLabel *label : dialog.findChildren<QLabel *>())
                    notice += label->text();
                // The operator's next runner: his number and space where the
                // keyboard is with the notice in front (its button).
                SetClock([] { return QDateTime(QDate(2024, 9, 15), QTime(15, 0, 9)); });
                QWidget *keyboard = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
                QTest::keyClicks(keyboard, QString::fromLatin1(one.number));
                QTest::keyClick(keyboard, Qt::Key_Space);
            });
            space(form->fld_CodeNr);
            if (one.replacedWhileOpen) {
                ASSERT_EQ(form->WaitingCount(), 1);
                replaceFolder();
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return box.answered(); }, kPatience));
        }
        EXPECT_TRUE(notice.contains("Zeiten können nicht auf der Festplatte gesichert werden")) << notice.toStdString();
        EXPECT_EQ(form->WaitingCount(), 2);
        const QStringList notKept = form->NotKeptTimes();
        EXPECT_EQ(notKept.size(), 2) << notKept.join(" | ").toStdString();
        EXPECT_TRUE(notKept.value(1).startsWith("15:00:09")) << notKept.join(" | ").toStdString();
        if (*one.number) {
            EXPECT_EQ(notKept.value(1), "15:00:09, Stnr 20, Codenr. 100");
        }
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(QFile::remove(folder));
    }
}

// The runners change while the window is open (another workstation's card
// desk replaces a finish, a runner is entered): the rows show it
// by themselves, without "Tabelle aktualisieren". A replaced finish turns
// grey with the runner's new finish; a runner entered there and typed here
// shows with his name and start, as his finish.
TEST_F(FinishPCForm, TheRowsFollowWhatAnotherWorkstationChangesInTheRunners)
{
    ASSERT_FALSE(lockHolderRan);
    open();
    form->Journal->Store(PCClockRecord(18000, 10, 100, ClockNow()));
    showAll();
    TDWTableModel *m = form->ChildDBGrid->tableModel();
    const auto colour = [&](int row) { return m->data(m->index(row, 0), Qt::ForegroundRole).value<QColor>(); };
    ASSERT_EQ(cell(0, "FCode"), QString());
    ASSERT_FALSE(cell(0, "Name").isEmpty());
    ASSERT_TRUE(otherWorkstation("UPDATE Teiln SET Ziel1 = 18500, Zeit1 = 17900 WHERE IdNr = 1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(0, "FCode") == "Zielzeit ersetzt durch 10:30:50"; }, kPatience))
        << cell(0, "FCode").toStdString();
    EXPECT_EQ(colour(0), QColor(Qt::darkGray));

    // Entered by the entries window of this program.
    add("Teiln", {{"IdNr", 3}, {"KatNr", 1}, {"StartNr", 12}, {"Start1", 900}, {"Name", "Maier"}, {"Vorname", "Lena"}});
    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText("12");
    space(form->fld_StartNr);
    ASSERT_EQ(journal().size(), 2);
    ASSERT_EQ(journal().value(1).startNr, 12);
    ASSERT_EQ(teiln(3, "Ziel1"), journal().value(1).zeit);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(1, "Name").contains("Maier"); }, kPatience))
        << cell(1, "Name").toStdString() << " / " << cell(1, "FCode").toStdString();
    EXPECT_EQ(cell(1, "FCode"), QString());
    EXPECT_EQ(cell(1, "Start"), "10:01:30");
    EXPECT_FALSE(colour(1).isValid());
    // The first row keeps its mark.
    EXPECT_EQ(cell(0, "FCode"), "Zielzeit ersetzt durch 10:30:50");

    // Renamed in the entries window, then given another number: the row
    // shows the new name, then none (no runner has the number any more).
    const auto change = [](const char *field, const QVariant &value) {
        Table runners(WKDaten().WKFolder, "Teiln");
        runners.open();
        ASSERT_TRUE(runners.locate("IdNr", 1));
        runners.edit();
        runners.setValue(field, value);
        runners.post();
    };
    change("Name", "Neumann");
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(0, "Name").contains("Neumann"); }, kPatience))
        << cell(0, "Name").toStdString();
    change("StartNr", 11);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(0, "Name").isEmpty(); }, kPatience))
        << cell(0, "Name").toStdString();
    EXPECT_TRUE(cell(1, "Name").contains("Maier"));
}

// Two runners with one number (typed twice at the entries, or one given
// another's number): a row of that number shows what a look-up by the
// number finds, the first of them (runner 1 here, 10:01:00 with no finish),
// also after the other one was written meanwhile.
struct SharedNumber
{
    const char *what;
    int number;       // the number pressed, two runners' after the writes
    int otherId;      // the other runner, written meanwhile
    bool renumbered;  // runner 1 is given the number meanwhile (else it had it from the start)
    const char *mark; // what the row's mark says of runner 1's finish
};

const SharedNumber sharedNumbers[] = {
    {"TwoFromTheStart", 10, 3, false, ""},
    {"TheFirstGivenTheOthersNumberMeanwhile", 20, 2, true, "Zielzeit entfernt"},
};

void PrintTo(const SharedNumber &c, std::ostream *out) { *out << c.what; }

class FinishPCFormSharedNumber : public FinishPCForm, public testing::WithParamInterface<SharedNumber>
{
};

TEST_P(FinishPCFormSharedNumber, ARowShowsTheFirstRunnerAlsoAfterTheOtherWasWritten)
{
    const SharedNumber &c = GetParam();
    if (!c.renumbered)
        add("Teiln", {{"IdNr", 3}, {"KatNr", 1}, {"StartNr", 10}, {"Start1", 900}, {"Name", "Maier"}, {"Vorname", "Lena"}});
    open();
    form->fld_CodeNr->setText("100");
    form->fld_StartNr->setText(QString::number(c.number));
    space(form->fld_StartNr);
    QCoreApplication::sendPostedEvents(form, QEvent::MetaCall);
    {
        Transaction tx(WKDaten().WKFolder);
        Table t(WKDaten().WKFolder, "Teiln");
        t.open();
        ASSERT_TRUE(t.locate("IdNr", c.otherId));
        t.edit();
        t.setValue("Start1", 1500);
        t.setValue("Ziel1", 5000);
        t.post();
        if (c.renumbered) {
            ASSERT_TRUE(t.locate("IdNr", 1));
            t.edit();
            t.setValue("StartNr", c.number);
            t.post();
        }
        tx.commit();
    }
    // A press without a number reads the grid again.
    form->fld_StartNr->clear();
    space(form->fld_StartNr);
    QCoreApplication::sendPostedEvents(form, QEvent::MetaCall);
    ASSERT_EQ(journal().size(), 2);
    EXPECT_EQ(cell(0, "Start").toStdString(), "10:01:00");
    EXPECT_EQ(cell(0, "FCode").toStdString(), c.mark);
}

INSTANTIATE_TEST_SUITE_P(Numbers, FinishPCFormSharedNumber, testing::ValuesIn(sharedNumbers),
                         [](const testing::TestParamInfo<SharedNumber> &info) { return info.param.what; });

// What a row shows beside its time is read again after a press for the
// runners written since the grid last read (another window of this program
// changed them), and for every row once a category or course was written:
// at once, without waiting for the window's look at the runners.
struct WrittenMeanwhile
{
    const char *what;
    const char *table, *key;
    int id;
    std::vector<std::pair<const char *, QVariant>> fields;
    const char *row10Start, *row10Mark, *row20Start;
};

const WrittenMeanwhile writtenMeanwhile[] = {
    {"RunnersStart", "Teiln", "IdNr", 2, {{"Start1", 1500}}, "10:01:00", "", "10:02:30"},
    {"RunnersFinishTakenOff", "Teiln", "IdNr", 1, {{"Ziel1", QVariant()}}, "10:01:00", "Zielzeit entfernt", "10:02:00"},
    {"CategorysMassStart", "Kat", "KatNr", 1, {{"StartZ11", 300}, {"StartTyp1", 0}}, "10:00:30", "", "10:00:30"},
    {"CategorysCourse", "Kat", "KatNr", 1, {{"BahnNr1", 7}}, "", "", ""},
};

void PrintTo(const WrittenMeanwhile &c, std::ostream *out) { *out << c.what; }

class FinishPCFormAfterAWrite : public FinishPCForm, public testing::WithParamInterface<WrittenMeanwhile>
{
};

TEST_P(FinishPCFormAfterAWrite, APressShowsItBesideEveryRow)
{
    const WrittenMeanwhile &c = GetParam();
    open();
    form->fld_CodeNr->setText("100");
    for (const char *nr : {"10", "20"}) {
        form->fld_StartNr->setText(nr);
        space(form->fld_StartNr);
    }
    QCoreApplication::sendPostedEvents(form, QEvent::MetaCall);
    ASSERT_EQ(cell(0, "Start"), "10:01:00");
    ASSERT_EQ(cell(1, "Start"), "10:02:00");
    {
        Table t(WKDaten().WKFolder, QLatin1String(c.table));
        t.open();
        ASSERT_TRUE(t.locate(QLatin1String(c.key), c.id));
        t.edit();
        for (const auto &[field, value] : c.fields)
            t.setValue(QLatin1String(field), value);
        t.post();
    }
    // A press for a time without runner reads the grid again.
    form->fld_StartNr->clear();
    space(form->fld_StartNr);
    QCoreApplication::sendPostedEvents(form, QEvent::MetaCall);
    ASSERT_EQ(journal().size(), 3);
    EXPECT_EQ(cell(0, "Start").toStdString(), c.row10Start);
    EXPECT_EQ(cell(0, "FCode").toStdString(), c.row10Mark);
    EXPECT_EQ(cell(1, "Start").toStdString(), c.row20Start);
}

INSTANTIATE_TEST_SUITE_P(Written, FinishPCFormAfterAWrite, testing::ValuesIn(writtenMeanwhile),
                         [](const testing::TestParamInfo<WrittenMeanwhile> &info) { return info.param.what; });

// The PC-clock window opened from the main window, as the operator opens it
// ("Zeitnahme" in the menu or on the tool bar).
class FinishPCFromTheMainWindow : public FinishPCForm
{
protected:
    FinishPCFromTheMainWindow() { withMainWindow = true; }
    void TearDown() override
    {
        RegisterChildForm<TPXZielFinishPCForm>();
        FinishPCForm::TearDown();
    }
    // The window the main window opened.
    TTestFinishForm *opened() const { return static_cast<TTestFinishForm *>(FindFormOfClass<TPXZielFinishPCForm>()); }
};

// The window as it opens on a busy machine: reading its tables takes a
// second, during which the keyboard still belongs to the main window.
class TSlowFinishForm : public TTestFinishForm
{
public:
    using TTestFinishForm::TTestFinishForm;
    // Set while the window opens: it reads on until this says the keys went down.
    static inline std::function<void()> whileOpening;

protected:
    void OpenTables() override
    {
        TTestFinishForm::OpenTables();
        if (whileOpening)
            whileOpening();
    }
};

// Digits and the space bar typed 0.3 s after the click that opens the
// window, while it still reads its tables: the window system gives them to
// the main window (which has the keyboard until the new window takes it),
// and they come only after the opening. The runner's number goes into
// "Startnummer" and the press takes it, at the moment of its key.
TEST_F(FinishPCFromTheMainWindow, KeysTypedWhileTheWindowOpensGoIntoStartnummerAtTheirMoment)
{
    ASSERT_TRUE(main);
    RegisterChildForm<TSlowFinishForm>();
    ASSERT_EQ(TimeTakingFormClass(WKCfg().TimeTaking, WKCfg().ChipSystem), "TPXZielFinishPCForm");
    QElapsedTimer clock;
    clock.start();
    const QDateTime base(QDate(2024, 9, 15), QTime(15, 0, 7));
    SetClock([base, clock] { return base.addMSecs(clock.elapsed()); });
    // The window system's clock: the test's own, from an origin far from
    // those of the other tests (the program takes how that clock stands to
    // its own from every input event it handles).
    const auto stamp = [&clock] { return quint64(clock.elapsed() + 1000000000); };
    RecordedSounds sounds;

    std::atomic<qint64> pressed{-1};
    std::atomic<bool> typed{false};
    std::thread keyboard;
    qint64 clicked = -1;
    TSlowFinishForm::whileOpening = [&] {
        // The operator types the runner's number and presses the space bar
        // 0.3 s after the click; the window reads on for a second.
        keyboard = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max<qint64>(0, clicked + 300 - clock.elapsed())));
            for (const auto &[key, text] : {std::pair{Qt::Key_2, "2"}, std::pair{Qt::Key_0, "0"},
                                            std::pair{Qt::Key_Space, " "}}) {
                for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                    auto *event = new QKeyEvent(type, key, Qt::NoModifier, QString::fromLatin1(text));
                    if (key == Qt::Key_Space && type == QEvent::KeyPress)
                        pressed = clock.elapsed();
                    event->setTimestamp(stamp());
                    QCoreApplication::postEvent(main, event);
                }
            }
            typed = true;
        });
        while (!typed)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<qint64>(0, clicked + 1000 - clock.elapsed())));
    };
    // The click on "Zeitnahme", handled as it comes.
    main->activateWindow();
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    clicked = clock.elapsed();
    click.setTimestamp(stamp());
    QApplication::sendEvent(main, &click);
    main->miZielZeitnahmeClick();
    TSlowFinishForm::whileOpening = nullptr;
    if (keyboard.joinable())
        keyboard.join();
    form = opened();
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !journal().isEmpty(); }, 5000)) << "the keys were lost";

    const QList<TFinishRecord> records = journal();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].startNr, 20);
    EXPECT_EQ(teiln(2, "Ziel1"), records[0].zeit);
    const qint64 late = base.addMSecs(pressed).msecsTo(records[0].readTime);
    std::printf("[ figure ] a press typed 0.3 s into a 1 s opening: stored %lld ms after its key; load average %s\n",
                static_cast<long long>(late), LoadAverage().constData());
    EXPECT_LE(std::abs(late), 50);
    EXPECT_TRUE(form->fld_StartNr->text().isEmpty());
    EXPECT_TRUE(sounds.types.isEmpty());
}

// Keys typed while a command that brings up no window runs are refused
// with a beep, not lost without a sound.
TEST_F(FinishPCFromTheMainWindow, KeysTypedWhileNoWindowComesUpAreRefusedAloud)
{
    ASSERT_TRUE(main);
    RecordedSounds sounds;
    for (const auto &[key, text] : {std::pair{Qt::Key_1, "1"}, std::pair{Qt::Key_Space, " "}})
        QCoreApplication::postEvent(main, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text)));
    EXPECT_FALSE(main->OpenChildForm(QStringLiteral("TKeinFenster"), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sounds.types.isEmpty(); }, 5000)) << "the keys went without a sound";
    EXPECT_EQ(sounds.types, QList<unsigned>{SoundType::Standard});
}

// A second click on "Zeitnahme" opens a second window of the kind (several
// may take times at once): it stands beside the first, down and to the
// right, not exactly over it, and the first stays where it was.
TEST_F(FinishPCFromTheMainWindow, ASecondWindowOfTheKindDoesNotOpenExactlyOverTheFirst)
{
    ASSERT_TRUE(main);
    RegisterChildForm<TTestFinishForm>();
    main->miZielZeitnahmeClick();
    QPointer<TTestFinishForm> first = opened();
    ASSERT_TRUE(first);
    first->show();
    const QPoint firstAt = first->pos();
    main->miZielZeitnahmeClick();
    ASSERT_EQ(main->HistoryList()->Count(), 2);
    QPointer<QWidget> second = main->HistoryList()->Window(0);
    ASSERT_TRUE(second && second != first.data());
    second->show();
    EXPECT_EQ(first->pos(), firstAt);
    EXPECT_GT(second->x(), firstAt.x());
    EXPECT_GT(second->y(), firstAt.y());
    // A third one steps on past both.
    main->miZielZeitnahmeClick();
    ASSERT_EQ(main->HistoryList()->Count(), 3);
    QPointer<QWidget> third = main->HistoryList()->Window(0);
    ASSERT_TRUE(third);
    EXPECT_GT(third->x(), second->x());
    EXPECT_GT(third->y(), second->y());
    delete third.data();
    delete second.data();
    form = first;
}

// A work window stands above the main window it was opened from: the
// desktop keeps it there when the main window is clicked (its background or
// menu bar, to open the next window), and the window list still names it.
TEST_F(FinishPCFromTheMainWindow, TheWindowStaysAboveTheMainWindowAndInTheWindowList)
{
    ASSERT_TRUE(main);
    RegisterChildForm<TTestFinishForm>();
    main->miZielZeitnahmeClick();
    form = opened();
    ASSERT_TRUE(form);
    form->show();
    main->activateWindow();
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    ASSERT_TRUE(form->windowHandle());
    EXPECT_EQ(form->windowHandle()->transientParent(), main->windowHandle());
    // A window of a kind the desktop keeps above the window it is transient for.
    EXPECT_EQ(form->windowHandle()->type(), Qt::Dialog);
    EXPECT_EQ(form->windowModality(), Qt::NonModal);
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(main->HistoryList()->Count(), 1);
    EXPECT_EQ(main->HistoryList()->Window(0), form.data());
    // Chosen in "Fenster", it comes back with the keyboard in "Startnummer".
    main->SelectFensterClick(main->miFensterMenue, form->windowTitle(), form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form->fld_StartNr; }, 5000));
}

} // namespace
