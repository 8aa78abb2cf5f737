// The program started as main() starts it (RunProgram with the program's
// own main window), driven by the keyboard once its loop runs.
#include "app/ProgramWindows.h"

#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "platform/widgets/HelpViewer.h"
#include "shell/ChildFormAllg.h"
#include "shell/FormRegistry.h"
#include "shell/PXMainForm.h"
#include "shell/Startup.h"
#include "shell/TeilnImportForm.h"
#include "finish/FeedFile.h"
#include "finish/FinishJournal.h"
#include "finish/PXZielFinishPC.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "platform/PgApi_p.h"
#include "platform/SecretStore.h"
#include "platform/ServerStatus.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "testing/FlakyServerProxy.h"
#include "testing/SilentServerProxy.h"
#include "testing/ModalDialogs.h"
#include "testing/ServerSessions.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Competition 1, last used, in the fresh program folder.
void LastUsedCompetition(const TempHome &home)
{
    TPXAppCfg app;
    TPXWKCfg wk;
    auto data = TPXWKDaten::Create(app, wk);
    wk.WKNr = 1;
    wk.Name = QStringLiteral("Stadtlauf");
    ASSERT_EQ(data->CreateWK(wk), 0);
    writeFileBytes(home.file("Pendrix.ini"), "[General]\r\nWKI=1\r\n");
}

// The competition in `folder` refuses every write to its finish journal, as
// a full disk or a database that does not answer does.
void RefuseJournalWrites(const QString &folder)
{
    Database::open(folder).exec(
        "CREATE TRIGGER refuseLog BEFORE INSERT ON FinishLog BEGIN SELECT RAISE(ABORT, 'voll'); END", "FinishLog");
}

// The journal in `folder` takes writes again.
void AcceptJournalWrites(const QString &folder)
{
    Database::open(folder).exec("DROP TRIGGER refuseLog", "FinishLog");
}

// After a program run: its windows gone, the competition in `folder` closed,
// the window registry and the help viewer as at the start.
void EndTheProgramsTest(const QString &folder)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Database::closeAll(folder);
    ClearFormRegistry();
    HelpViewer::Quit();
}

// The items kept in the one feed file of the program folder (none when
// there is not exactly one).
QList<TFeedEntry> KeptInTheFeedFile(const TempHome &home)
{
    const QDir dir(TFeedFile::HostFolder(home.file("Warteschlangen")));
    const QStringList files = dir.entryList({"*.pxq"}, QDir::Files);
    EXPECT_EQ(files.size(), 1) << files.join(' ').toStdString();
    return files.size() == 1 ? TFeedFile(dir.filePath(files[0])).Load() : QList<TFeedEntry>();
}

// The program run as main() runs it, with its own main window; `then`
// works in that window once the event loop has begun. The run's exit code.
int RunMainWindow(const std::function<void(TPXMainForm *)> &then)
{
    return RunProgram([&then] {
        std::unique_ptr<QWidget> window = CreateProgramMainForm();
        auto *main = static_cast<TPXMainForm *>(window.get());
        QTimer::singleShot(0, main, [&then, main] { then(main); });
        return window;
    });
}

// Whether no feed file of the program folder keeps an item.
bool NothingKept(const TempHome &home)
{
    const QDir dir(TFeedFile::HostFolder(home.file("Warteschlangen")));
    for (const QString &name : dir.entryList({"*.pxq"}, QDir::Files))
        if (!TFeedFile(dir.filePath(name)).Load().isEmpty())
            return false;
    return true;
}

// The program's PC-clock finish window, opened as "Zeitnahme" opens it, takes
// three times by the space bar that nothing can store. Returns the window,
// null when it did not open.
TPXZielFinishPCForm *TakeThreeTimes(TPXMainForm *main)
{
    main->miZielZeitnahme->trigger();
    TPXZielFinishPCForm *form = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TPXZielFinishPCForm *>(w))
            form = f;
    if (!form)
        return nullptr;
    auto *startNr = form->findChild<QLineEdit *>(QStringLiteral("fld_StartNr"));
    for (int i = 0; i < 3; ++i) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(startNr, &key);
    }
    return form;
}

// The finish journal of the competition in `folder` as stored, in entry order.
QList<TFinishRecord> StoredJournal(const QString &folder)
{
    QList<TFinishRecord> records;
    Table log(folder, QStringLiteral("FinishLog"));
    log.open();
    for (log.first(); !log.eof(); log.next())
        records.append(TFinishJournal::RecordOf(log));
    return records;
}

// The program's PC-clock finish window that is shown; null when none is.
TPXZielFinishPCForm *ShownFinishWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TPXZielFinishPCForm *>(w); f && f->isVisible())
            return f;
    return nullptr;
}

// The finish window a start opened by itself, once it has stored the three
// kept times (`journal` as read then; `failure` said when they were not);
// null when it did not open.
TPXZielFinishPCForm *FinishWindowOnceStored(const QString &folder, QList<TFinishRecord> &journal, const char *failure)
{
    TPXZielFinishPCForm *form = nullptr;
    if (!QTest::qWaitFor([&] { return (form = ShownFinishWindow()) != nullptr; }, 30000))
        return nullptr;
    if (!QTest::qWaitFor([&] {
            journal = StoredJournal(folder);
            return journal.size() >= 3 && form->WaitingCount() == 0;
        }, 30000))
        ADD_FAILURE() << failure;
    return form;
}

// A run of the program that takes three times by the space bar (which the
// database refuses), answers "Ja" to the close question and ends; whether
// the window kept the three.
bool RunKeepingThreeTimes(ScriptedMessages &messages)
{
    bool taken = false;
    RunMainWindow([&](TPXMainForm *main) {
        TPXZielFinishPCForm *form = TakeThreeTimes(main);
        taken = form && form->WaitingCount() == 3;
        messages.answer(ModalResult::Yes);
        if (form)
            form->close();
        main->close();
    });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ClearFormRegistry();
    return taken;
}

// A program that stays with a window nobody can end would keep the loop
// running: stuck ends it after 30 s with the code 3.
void EndTheLoopIfStuck(QTimer &stuck)
{
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    stuck.start(30000);
}

// The window made active as a click on it makes it; false when it never is.
bool Activate(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

} // namespace

// Alt+letter in the main window's menu bar and, in a work window, one set of
// letters for its menu bar and its buttons: Alt+S in "Meldungen importieren"
// is "Schließen", not the radio "Startnummer".
TEST(ProgramStart, AltLettersReachTheMenusAndTheWorkWindowsCommands)
{
    TempHome home;
    ScriptedMessages messages;
    LastUsedCompetition(home);

    QString opened = "<none>";
    bool importOpened = false, importClosed = false, radioTaken = true;
    const int exitCode = RunMainWindow([&](TPXMainForm *main) {
        if (!Activate(main)) {
            ADD_FAILURE() << "the main window never became active";
            main->close();
            return;
        }
        QTest::keyClick(main, Qt::Key_W, Qt::AltModifier);
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            opened = menu->objectName();
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();

        main->miMldImport->trigger();
        QPointer<TTeilnImportForm> import;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TTeilnImportForm *>(w))
                import = form;
        importOpened = import && import->isVisible() && Activate(import);
        if (importOpened) {
            QTest::keyClick(import, Qt::Key_S, Qt::AltModifier);
            radioTaken = import && import->rb_identStartNr->hasFocus();
            importClosed = !import || !import->isVisible();
            if (import)
                import->close();
        }
        main->close();
    });

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(opened, "miWK") << "Alt+W opens the menu Wettkampf";
    ASSERT_TRUE(importOpened);
    EXPECT_TRUE(importClosed) << "Alt+S closes the window";
    EXPECT_FALSE(radioTaken);
    EXPECT_EQ(messages.texts(), QStringList());
    ClearFormRegistry();
    HelpViewer::Quit();
}

// The program that took the times and is killed: this test program started
// again with PENDRIX_KEEP_TIMES_CHILD set runs this case alone; it starts the
// program, takes the three times, says "taken 3" and waits for its SIGKILL.
// (A case, not a static initializer: the program needs its static objects.)
TEST(ProgramStartChild, TakesThreeTimesAndWaitsToBeKilled)
{
    if (!qEnvironmentVariableIsSet("PENDRIX_KEEP_TIMES_CHILD"))
        GTEST_SKIP() << "the program killed by TimesKeptWhenTheProgramEndedAreStoredAtTheNextStart";
    RunMainWindow([&](TPXMainForm *main) {
        TPXZielFinishPCForm *form = TakeThreeTimes(main);
        std::printf("taken %d\n", form ? form->WaitingCount() : -1);
        std::fflush(stdout);
    });
}

// PC-clock times that could not be stored when the program last ended (the
// finish window closed, or the program killed) are stored at the next start
// without anybody opening the window: it opens by itself, stores each time
// once, with the moment and the number of its key, and says so in its status
// bar; the workstation's file keeps nothing afterwards.
TEST(ProgramStart, TimesKeptWhenTheProgramEndedAreStoredAtTheNextStart)
{
    const struct
    {
        const char *name;
        bool killed; // else the window was closed in the program that goes on to end
    } cases[] = {
        {"the window closed", false},
        {"the program killed", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        ScriptedMessages messages;
        LastUsedCompetition(home);
        const QString folder = home.file("PXWK0001");
        ASSERT_TRUE(QFileInfo(folder).isDir());
        RefuseJournalWrites(folder);

        if (c.killed) {
            Database::closeAll(folder);
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("PENDRIX_KEEP_TIMES_CHILD", "1");
            if (!env.contains("QT_QPA_PLATFORM"))
                env.insert("QT_QPA_PLATFORM", "offscreen");
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ProgramStartChild.*"});
            QByteArray said;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                while (child.canReadLine() && !said.startsWith("taken"))
                    said = child.readLine().trimmed();
                return said.startsWith("taken") || child.state() == QProcess::NotRunning;
            }, 60000));
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished(30000);
            ASSERT_EQ(said, "taken 3") << child.readAllStandardError().constData();
        } else {
            ASSERT_TRUE(RunKeepingThreeTimes(messages));
        }
        // What the first program kept: the times of its keys.
        const QList<TFeedEntry> kept = KeptInTheFeedFile(home);
        ASSERT_EQ(kept.size(), 3);
        AcceptJournalWrites(folder);

        // The second start.
        QList<TFinishRecord> journal;
        QString status;
        bool windowOpened = false;
        const int exitCode = RunMainWindow([&](TPXMainForm *main) {
            TPXZielFinishPCForm *form = FinishWindowOnceStored(folder, journal, "the kept times were not stored");
            windowOpened = form != nullptr;
            if (form) {
                status = form->StatusText(1);
                messages.answer(ModalResult::Yes);
                form->close();
            }
            main->close();
        });
        EXPECT_EQ(exitCode, 0);
        ASSERT_TRUE(windowOpened) << "the finish window did not open at the start";
        journal = StoredJournal(folder);
        ASSERT_EQ(journal.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const TFinishRecord &k = std::get<TFinishRecord>(kept[i].item);
            EXPECT_EQ(journal[i].zeit, k.zeit) << "the time of the key";
        }
        EXPECT_EQ(status, "3 Zeiten/Stempel vom letzten Mal gespeichert");
        EXPECT_TRUE(NothingKept(home));
        EndTheProgramsTest(folder);
    }
}

// The program folder started under another host name (carried to a spare
// machine after the finish PC failed, the host renamed): the times the
// finish window kept under the old name lie in that workstation's folder.
// The start names them, with the way on, and taken over they are stored
// once each; a file that another workstation's live feed holds is neither
// named nor taken.
TEST(ProgramStart, TimesKeptUnderAnotherHostNameAreNamedAtTheStartAndStoredOnceTakenOver)
{
    TempHome home;
    ScriptedMessages messages;
    LastUsedCompetition(home);
    const QString folder = home.file("PXWK0001");
    RefuseJournalWrites(folder);
    // The first program keeps three times and is closed.
    ASSERT_TRUE(RunKeepingThreeTimes(messages));
    const QList<TFeedEntry> kept = KeptInTheFeedFile(home);
    ASSERT_EQ(kept.size(), 3);
    AcceptJournalWrites(folder);
    Database::closeAll(folder);

    // Its folder now another workstation's ("wsa"); a third one ("wsb")
    // runs and holds a file of the same window with two times of its own.
    const QString top = home.file("Warteschlangen");
    const QString own = TFeedFile::HostFolder(top);
    const QString name = QDir(own).entryList({"*.pxq"}, QDir::Files).value(0);
    ASSERT_TRUE(QDir().rename(own, top + "/wsa"));
    ASSERT_TRUE(QDir().mkpath(top + "/wsb"));
    TFeedFile live(top + "/wsb/" + name);
    ASSERT_TRUE(live.Own());
    TFeedEntry other1 = kept[0], other2 = kept[1];
    other1.token = NewFeedToken();
    other2.token = NewFeedToken();
    std::get<TFinishRecord>(other1.item).zeit += 3000;
    std::get<TFinishRecord>(other2.item).zeit += 3000;
    ASSERT_TRUE(live.Add(QList<TFeedEntry>{other1, other2}));

    // The start, "Ja" to the take-over.
    messages.shown.clear();
    messages.answer(ModalResult::Yes);
    QList<TFinishRecord> journal;
    QString question, status;
    bool windowOpened = false;
    QTimer stuck;
    EndTheLoopIfStuck(stuck);
    RunMainWindow([&](TPXMainForm *main) {
        TPXZielFinishPCForm *form = FinishWindowOnceStored(folder, journal, "the times taken over were not stored");
        windowOpened = form != nullptr;
        if (form) {
            question = messages.texts().join(" | ");
            status = form->StatusText(1);
            messages.answer(ModalResult::Yes);
            form->close();
        }
        main->close();
    });
    ASSERT_TRUE(windowOpened) << "the finish window did not open at the start";
    EXPECT_TRUE(question.startsWith("3 Zeiten der Arbeitsstation „wsa“ warten noch darauf, in diesem Wettkampf "
                                    "gespeichert zu werden.\n"))
        << question.toStdString();
    EXPECT_FALSE(question.contains("wsb")) << question.toStdString();
    EXPECT_EQ(status, "3 Zeiten/Stempel vom letzten Mal gespeichert");
    journal = StoredJournal(folder);
    ASSERT_EQ(journal.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(journal[i].zeit, std::get<TFinishRecord>(kept[i].item).zeit);
    EXPECT_TRUE(NothingKept(home));
    EXPECT_TRUE(QDir(top + "/wsa").entryList({"*.pxq"}, QDir::Files).isEmpty());
    EXPECT_EQ(TFeedFile(top + "/wsb/" + name).Load().size(), 2) << "the live file was taken";
    EndTheProgramsTest(folder);
}

// "Beenden" while a finish time waits: the finish window asks whether it may
// close, and "Nein" leaves the program as it was: the main window, the
// finish window and the other work windows ("Vereine", opened after it and
// so asked first) all open. "Ja" then ends the
// program (its loop), asking once.
TEST(ProgramStart, NeinAtTheEndKeepsEveryWindowOpen)
{
    TempHome home;
    ScriptedMessages messages;
    LastUsedCompetition(home);
    const QString folder = home.file("PXWK0001");
    RefuseJournalWrites(folder);

    bool taken = false, mainOpen = false, finishOpen = false, entriesOpen = false;
    QString question, caption;
    QTimer stuck;
    EndTheLoopIfStuck(stuck);
    const int exitCode = RunMainWindow([&](TPXMainForm *main) {
        QPointer<TPXZielFinishPCForm> finish = TakeThreeTimes(main);
        taken = finish && finish->WaitingCount() == 3;
        main->miMldVereine->trigger();
        QPointer<QWidget> entries;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != main && w != finish.data() && qobject_cast<TChildFormAllg *>(w))
                entries = w;
        if (!entries)
            ADD_FAILURE() << "\"Vereine\" did not open";
        messages.shown.clear();
        messages.answer(ModalResult::No);
        main->miExit->trigger();
        QTest::qWait(300); // whatever the end would still do
        question = messages.texts().join(" | ");
        caption = messages.captions().join(" | ");
        mainOpen = main->isVisible();
        finishOpen = finish && finish->isVisible();
        entriesOpen = entries && entries->isVisible() && entries != main && entries != finish.data();
        // "Ja": the program ends, asked once.
        messages.shown.clear();
        messages.answer(ModalResult::Yes);
        main->miExit->trigger();
    });

    EXPECT_EQ(exitCode, 0) << "3: the loop did not end after \"Ja\"";
    ASSERT_TRUE(taken);
    EXPECT_TRUE(question.startsWith("3 Zeiten/Stempel warten noch auf das Speichern.")) << question.toStdString();
    // The end of the program asks for the end of the program.
    EXPECT_TRUE(question.endsWith("Wollen Sie Pendrix wirklich beenden?")) << question.toStdString();
    EXPECT_EQ(caption.toStdString(), "Pendrix");
    EXPECT_TRUE(mainOpen) << "the main window closed after \"Nein\"";
    EXPECT_TRUE(finishOpen);
    EXPECT_TRUE(entriesOpen) << "a work window closed after \"Nein\"";
    EXPECT_EQ(messages.shown.size(), 1) << messages.texts().join(" | ").toStdString();
    EndTheProgramsTest(folder);
}

// With the waiting times' folder unwritable (a file in its place) the
// finish window says so once, in one box; Strg+Q then asks once with the
// times to write down and says nothing about the folder again.
TEST(ProgramStart, StrgQAfterTheWaitingFolderFailedAsksOnceAndSaysNothingAgain)
{
    TempHome home;
    ScriptedMessages messages;
    LastUsedCompetition(home);
    const QString folder = home.file("PXWK0001");
    RefuseJournalWrites(folder);
    const QString hostFolder = TFeedFile::HostFolder(home.file("Warteschlangen"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(hostFolder).absolutePath()));
    {
        QFile inTheWay(hostFolder);
        ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    }

    bool taken = false;
    QStringList before, atTheEnd;
    QTimer stuck;
    EndTheLoopIfStuck(stuck);
    const int exitCode = RunMainWindow([&](TPXMainForm *main) {
        QPointer<TPXZielFinishPCForm> finish = TakeThreeTimes(main);
        taken = finish && finish->WaitingCount() == 3;
        QTest::qWait(300);
        before = messages.texts();
        messages.shown.clear();
        messages.answer(ModalResult::Yes);
        if (finish)
            QTest::keyClick(finish, Qt::Key_Q, Qt::ControlModifier);
        QTest::qWait(300);
        atTheEnd = messages.texts();
        if (main->isVisible())
            main->close();
    });
    stuck.stop();
    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(taken);
    ASSERT_EQ(before.size(), 1) << before.join(" | ").toStdString();
    EXPECT_TRUE(before[0].startsWith("Zeiten können nicht auf der Festplatte gesichert werden"))
        << before[0].toStdString();
    ASSERT_EQ(atTheEnd.size(), 1) << atTheEnd.join(" | ").toStdString();
    EXPECT_TRUE(atTheEnd[0].startsWith("3 Zeiten/Stempel sind nicht gespeichert und konnten nicht auf der "
                                       "Festplatte gesichert werden"))
        << atTheEnd[0].toStdString();
    EndTheProgramsTest(folder);
}

// Strg+Q ends the program from any of its windows, a work window in front
// as well as the main window.
TEST(ProgramStart, StrgQEndsTheProgramWhileAWorkWindowIsInFront)
{
    TempHome home;
    ScriptedMessages messages;
    LastUsedCompetition(home);

    bool entriesActive = false, ended = false;
    QTimer stuck;
    EndTheLoopIfStuck(stuck);
    const int exitCode = RunMainWindow([&](TPXMainForm *main) {
        main->miMldVereine->trigger();
        QWidget *entries = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != main && qobject_cast<TChildFormAllg *>(w))
                entries = w;
        entriesActive = entries && Activate(entries);
        if (entriesActive)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : entries, Qt::Key_Q,
                            Qt::ControlModifier);
        ended = !main->isVisible();
        if (!ended)
            main->close();
    });
    stuck.stop();
    ASSERT_TRUE(entriesActive) << "\"Vereine\" did not come to the front";
    EXPECT_TRUE(ended) << "Strg+Q did not end the program";
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(messages.texts(), QStringList());
    EndTheProgramsTest(home.file("PXWK0001"));
}

namespace {

// Competition 1 on the server, the last one used by a workstation in the
// server mode of its settings (written to the INI file). Its database name,
// empty when it could not be made.
QString ServerCompetition(const TempHome &home, const QString &address)
{
    auto app = std::make_unique<TPXAppCfg>();
    app->IsRemote = true;
    app->IsClientServer = true;
    app->Servername = address;
    app->ServerUser = QStringLiteral("pendrix");
    app->Dir = home.file("server");
    QDir(home.path()).mkpath("server");
    TPXWKCfg wk;
    auto data = TPXWKDaten::Create(*app, wk);
    wk.WKNr = 1;
    wk.Name = QStringLiteral("Stadtlauf");
    if (data->CreateWK(wk) != 0)
        return {};
    const QString db = data->WKDatabaseOf(1);
    data.reset();
    Database::closeAll(db);
    writeFileBytes(home.file("Pendrix.ini"), "[General]\r\nWKI=1\r\n[Remote]\r\nIsRemote=1\r\nIsClientServer=1\r\n"
                                             "Servername=" + address.toUtf8() + "\r\nServerUser=pendrix\r\nDir="
                                                 + home.file("server").toUtf8() + "\r\n");
    return db;
}

// A run of the program that opens the finish window, halts the server,
// takes three presses (they wait and are kept), closes the window with "Ja"
// (they stay kept) and ends. False when the presses were not all taken.
bool ThreePressesKeptWhileTheServerIsAway(OwnTestServer &server, ScriptedMessages &messages)
{
    bool taken = false;
    RunMainWindow([&](TPXMainForm *main) {
        main->miZielZeitnahme->trigger();
        TPXZielFinishPCForm *form = ShownFinishWindow();
        if (!form || !server.halt()) {
            ADD_FAILURE() << "no finish window, or the server could not be halted";
        } else {
            auto *startNr = form->findChild<QLineEdit *>(QStringLiteral("fld_StartNr"));
            for (int i = 0; i < 3; ++i) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                QApplication::sendEvent(startNr, &key);
            }
            taken = QTest::qWaitFor([form] { return form->WaitingCount() == 3; }, 10000);
            messages.answer(ModalResult::Yes);
            form->close();
        }
        main->close();
    });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ClearFormRegistry();
    return taken;
}

// What the next start showed, the finish window opened by itself to store
// the times kept.
struct StartSeen
{
    int exitCode = -1;
    bool ended = false;        // the start ended the program
    QStringList boxes;         // the texts shown before the main window
    QByteArray iniAtTheWindow; // the settings file as the main window found it
    bool windowOpened = false;
    int waiting = -1;          // times still waiting when the window closed
    QString status;            // its status bar then
};

// The program started again: it waits for the finish window to open by
// itself and for nothing to wait in it, then closes it with "Ja" and ends.
StartSeen StartStoringTheKeptTimes(const TempHome &home, ScriptedMessages &messages)
{
    StartSeen seen;
    try {
        seen.exitCode = RunProgram([&] {
            seen.boxes = messages.texts();
            seen.iniAtTheWindow = readFileBytes(home.file("Pendrix.ini"));
            std::unique_ptr<QWidget> window = CreateProgramMainForm();
            auto *main = static_cast<TPXMainForm *>(window.get());
            QTimer::singleShot(0, main, [&, main] {
                TPXZielFinishPCForm *form = nullptr;
                seen.windowOpened = QTest::qWaitFor([&] { return (form = ShownFinishWindow()) != nullptr; }, 60000);
                if (form) {
                    (void)QTest::qWaitFor([form] { return form->WaitingCount() == 0; }, 60000);
                    seen.waiting = form->WaitingCount();
                    seen.status = form->StatusText(1);
                    messages.answer(ModalResult::Yes);
                    form->close();
                }
                main->close();
            });
            return window;
        });
    } catch (const SilentAbort &) {
        seen.ended = true;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ClearFormRegistry();
    Database::setServer({});
    return seen;
}

} // namespace

// A workstation in the server mode of its settings, competition 1 on the
// test's own server, whose last run kept three presses while the server was
// away (the window closed with "Ja", the program ended); the server is still
// away.
class ProgramStartAfterAnOutage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        if (!server.ready(&why))
            GTEST_SKIP() << why.toStdString();
        db = ServerCompetition(home, server.address());
        ASSERT_FALSE(db.isEmpty());
        ASSERT_TRUE(ThreePressesKeptWhileTheServerIsAway(server, messages));
        kept = KeptInTheFeedFile(home);
        ASSERT_EQ(kept.size(), 3);
    }
    void TearDown() override { HelpViewer::Quit(); }

    // The settings as the run left them: the server mode with serverName,
    // the last competition 1.
    void expectTheServerModeKept(const QString &serverName)
    {
        const IniFile after(home.file("Pendrix.ini"));
        EXPECT_TRUE(after.ReadBool("Remote", "IsRemote", false));
        EXPECT_TRUE(after.ReadBool("Remote", "IsClientServer", false));
        EXPECT_EQ(after.ReadString("Remote", "Servername", QString()), serverName);
        EXPECT_EQ(after.ReadInteger("General", "WKI", 0), 1) << "the last competition was forgotten";
    }
    // The journal on the server (read there directly): each kept time once;
    // the workstation keeps nothing any more.
    void expectTheKeptTimesStoredOnce()
    {
        ServerSettings direct = ServerSettings::fromServerName(server.address(), QStringLiteral("pendrix"), QString());
        direct.database = QStringLiteral("pendrix");
        Database::setServer(direct);
        QList<TFinishRecord> journal;
        {
            Table log(db, QStringLiteral("FinishLog"));
            log.open();
            for (log.first(); !log.eof(); log.next())
                journal.append(TFinishJournal::RecordOf(log));
        }
        Database::closeAll(db);
        Database::setServer({});
        ASSERT_EQ(journal.size(), 3) << "each kept time once";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(journal[i].zeit, std::get<TFinishRecord>(kept[i].item).zeit);
        EXPECT_TRUE(NothingKept(home));
    }

    OwnTestServer server;
    TempHome home;
    ScriptedMessages messages;
    QString db;
    QList<TFeedEntry> kept;
};

// A start while the database server is away (a restart after a crash during
// an outage, with times kept): the start says so and waits for the server,
// the INI file stays as it was (server mode, the last competition), and once
// the server answers the program opens its competition and the finish
// window stores the kept times, once each, without a further start.
TEST_F(ProgramStartAfterAnOutage, AStartWhileTheServerIsAwayWaitsAndStoresTheKeptTimes)
{
    const QByteArray ini = readFileBytes(home.file("Pendrix.ini"));

    // The second start, the server still away; it comes back while the
    // start's box waits.
    messages.shown.clear();
    messages.onShow = [&](const MessageBoxRequest &) {
        messages.onShow = {};
        QTimer::singleShot(1000, [&] { server.resume(); });
    };
    const StartSeen start = StartStoringTheKeptTimes(home, messages);
    EXPECT_EQ(start.exitCode, 0);
    EXPECT_FALSE(start.ended) << "the start ended the program";
    const QString box = start.boxes.join(" | ");
    EXPECT_TRUE(box.contains("Der Datenbank-Server " + server.address() + " antwortet nicht.")) << box.toStdString();
    EXPECT_EQ(start.iniAtTheWindow, ini) << "the start changed the settings";
    // What the run stored at its end (the window's place) names the same data.
    expectTheServerModeKept(server.address());
    EXPECT_EQ(start.waiting, 0) << start.status.toStdString();
    EXPECT_EQ(start.status, "3 Zeiten/Stempel vom letzten Mal gespeichert");
    expectTheKeptTimesStoredOnce();
}

// A start while the server has no free session (every one of its
// connections taken): the start's box says so, with the way on, not that
// the server does not answer; once a session is free the start goes on and
// the kept times are stored once each.
TEST_F(ProgramStartAfterAnOutage, AStartOnAFullServerSaysTheServerIsFull)
{
    ASSERT_TRUE(server.resume());
    FullServer full(server.address());
    ASSERT_TRUE(full.full());
    messages.shown.clear();
    messages.onShow = [&](const MessageBoxRequest &) {
        messages.onShow = {};
        QTimer::singleShot(1000, [&] { full.release(); });
    };
    const StartSeen start = StartStoringTheKeptTimes(home, messages);
    full.release();
    const QString box = start.boxes.join(" | ");
    std::printf("[ figure ] start on a full server: %s\n", qPrintable(QString(box).replace('\n', ' ')));
    EXPECT_FALSE(start.ended) << "the start ended the program";
    EXPECT_TRUE(box.contains("Der Datenbank-Server " + server.address()
                             + " nimmt keine weitere Sitzung an: alle Verbindungen sind belegt."))
        << box.toStdString();
    EXPECT_TRUE(box.contains("max_connections")) << box.toStdString();
    EXPECT_FALSE(box.contains("antwortet nicht")) << box.toStdString();
    EXPECT_TRUE(start.windowOpened) << "the finish window did not open";
    expectTheKeptTimesStoredOnce();
}

// A restart against a server that answers for a moment (the first requests
// of the start, then not at all for a while, then for good):
// a failure to read while the server is away is no damage of the
// competition. Whatever connection the server drops at, the start says only
// that it waits for the server, asks no repair, leaves the settings as they
// were, and once the server stays it opens the last competition and stores
// the times kept from the run before, once each. A start asks six or seven
// requests, so the server goes away during it for one to five.
class ServerForAMoment : public ProgramStartAfterAnOutage, public ::testing::WithParamInterface<int>
{
};

TEST_P(ServerForAMoment, LeavesTheStartWaitingNotRepairing)
{
    const int passes = GetParam();
    ASSERT_TRUE(server.resume());

    // The start again, through a server that answers `passes` requests, is
    // away for 1.5 s and then stays.
    FlakyServerProxy proxy(server.address(), passes, 1500);
    ASSERT_TRUE(proxy.ok());
    const QByteArray ini = "[General]\r\nWKI=1\r\n[Remote]\r\nIsRemote=1\r\nIsClientServer=1\r\nServername="
                           + proxy.address().toUtf8() + "\r\nServerUser=pendrix\r\nDir="
                           + home.file("server").toUtf8() + "\r\n";
    writeFileBytes(home.file("Pendrix.ini"), ini);
    messages.shown.clear();
    messages.answers.clear();
    QStringList asked;
    messages.onUnscripted = [&](const MessageBoxRequest &box) { asked << box.text; };
    const StartSeen start = StartStoringTheKeptTimes(home, messages);

    EXPECT_TRUE(proxy.wentAway()) << "the server never went away: " << proxy.passed() << " requests";
    EXPECT_FALSE(start.ended) << "the start ended the program";
    // Only boxes that wait for the server (the start's, a window's that
    // could not open yet), in German, without the client library's words
    // (the finish window's close question at the end aside).
    static const QRegularExpression clientWords(QStringLiteral("SSL|[Cc]onnection|server closed|timeout"));
    for (const MessageBoxRequest &box : messages.shown) {
        if (!box.caption.startsWith("Zeitnahme")) {
            EXPECT_EQ(box.caption, "Server nicht erreichbar") << box.text.toStdString();
        }
        EXPECT_FALSE(box.text.contains(clientWords)) << box.text.toStdString();
    }
    EXPECT_EQ(asked, QStringList()) << "a question was asked";
    EXPECT_TRUE(start.iniAtTheWindow.isEmpty() || start.iniAtTheWindow == ini) << "the start changed the settings";
    expectTheServerModeKept(proxy.address());
    EXPECT_TRUE(start.windowOpened) << "the finish window did not open";
    EXPECT_EQ(start.waiting, 0);
    expectTheKeptTimesStoredOnce();
}

INSTANTIATE_TEST_SUITE_P(ProgramStart, ServerForAMoment, ::testing::Values(1, 2, 3, 4, 5),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Passes" + std::to_string(info.param);
                         });

// A server that answers and refuses the login is not a server away: a start
// tried as a new workstation tries it (a wrong password in the keyring; the
// right one in a password file that others may read, which the client
// library leaves unread) says in German why and what to do, and does not
// try the login again on its own while the box stands. The settings stay.
struct Refusal
{
    const char *name;
    const char *keyringPassword;   // nullptr: none
    int fileMode;                  // the password file with the right password; 0: none
    QStringList says;              // in the box, %1: the password file
};

class LoginRefused : public ::testing::TestWithParam<Refusal>
{
};

TEST_P(LoginRefused, TheStartSaysWhyAndTheWayOnAndDoesNotTryAgain)
{
    const Refusal r = GetParam();
    OwnTestServer server;
    QString why;
    if (!server.ready(&why))
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(server.requirePassword(QStringLiteral("gast"), QStringLiteral("richtig")));
    SilentServerProxy proxy(server.address()); // counts the tries
    ASSERT_TRUE(proxy.ok());
    TempHome home;
    ScriptedMessages messages;
    LastUsedCompetition(home); // this workstation's own competition 1, for the local run
    Database::closeAll(home.file("PXWK0001"));
    QDir(home.path()).mkpath("server");
    const QByteArray ini = "[General]\r\nWKI=1\r\n[Remote]\r\nIsRemote=1\r\nIsClientServer=1\r\nServername="
                           + proxy.address().toUtf8() + "\r\nServerUser=gast\r\nDir=" + home.file("server").toUtf8()
                           + "\r\n";
    writeFileBytes(home.file("Pendrix.ini"), ini);
    MemorySecretStore secrets;
    SecretStore::install(&secrets);
    if (r.keyringPassword)
        secrets.write(QStringLiteral("Remote/gast@") + proxy.address(), QString::fromUtf8(r.keyringPassword));
    const QString passwordFile = home.file("pgpass");
    if (r.fileMode) {
        writeFileBytes(passwordFile, proxy.address().toUtf8() + ":pendrix:gast:richtig\n");
        QFile::setPermissions(passwordFile, QFile::Permissions());
        ASSERT_EQ(::chmod(QFile::encodeName(passwordFile).constData(), mode_t(r.fileMode)), 0);
    }
    qputenv("PGPASSFILE", QFile::encodeName(passwordFile));
    struct Restore
    {
        QString folder;
        ~Restore()
        {
            qunsetenv("PGPASSFILE");
            SecretStore::install(nullptr);
            Database::setServer({});
            EndTheProgramsTest(folder);
        }
    } restore{home.file("PXWK0001")};

    // The user reads the box a while, then works locally this once.
    int triesAtTheBox = -1, triesAfterReading = -1;
    messages.onShow = [&](const MessageBoxRequest &) {
        triesAtTheBox = proxy.connections();
        QTest::qWait(2 * ServerStatus::ProbeIntervalMs + 1000);
        triesAfterReading = proxy.connections();
    };
    messages.answer(ModalResult::Ignore);
    const int exitCode = RunMainWindow([&](TPXMainForm *main) { main->close(); });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(messages.captions(), QStringList({"Anmeldung am Server abgelehnt"})) << messages.texts().join(" | ").toStdString();
    const QString box = messages.texts().value(0);
    qInfo().noquote() << "box:" << box;
    EXPECT_TRUE(box.contains("Der Datenbank-Server " + proxy.address() + " hat die Anmeldung des Benutzers „gast“ abgelehnt."))
        << box.toStdString();
    for (const QString &part : r.says)
        EXPECT_TRUE(box.contains(QString(part).replace("%1", passwordFile))) << part.toStdString() << "\n"
                                                                             << box.toStdString();
    EXPECT_FALSE(box.contains("antwortet nicht")) << box.toStdString();
    EXPECT_GT(triesAtTheBox, 0);
    EXPECT_EQ(triesAfterReading, triesAtTheBox) << "the login was tried again on its own";
    const IniFile after(home.file("Pendrix.ini"));
    EXPECT_TRUE(after.ReadBool("Remote", "IsClientServer", false));
    EXPECT_EQ(after.ReadString("Remote", "Servername", QString()), proxy.address());
    EXPECT_EQ(after.ReadString("Remote", "ServerUser", QString()), "gast");
    EXPECT_EQ(after.ReadInteger("General", "WKI", 0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    ProgramStart, LoginRefused,
    ::testing::Values(Refusal{"WrongPassword", "falsch", 0,
                              {"Das Passwort ist falsch.", "Schlüsselbund des Desktops", "Wiederholen"}},
                      Refusal{"PasswordFileOthersMayRead", nullptr, 0644,
                              {"Die Passwort-Datei %1 ist für andere lesbar (Modus 0644)", "chmod 600 %1"}},
                      Refusal{"NoPassword", nullptr, 0, {"es ist aber keines hinterlegt", "Modus 0600"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A login refused while the program runs (the password of its role changed
// on the server, which restarted) is said as a refusal, not as a server
// away: in the main window's status line with "Wiederholen", in the finish
// window's line beside the times that wait, and in the box of a window asked
// for meanwhile. Nothing tries the login on its own, the finish window's
// times included; "Wiederholen" on the box tries once, and once the password
// is mended on the server it opens the window and the times are stored.
TEST(ProgramRunning, ALoginRefusedIsSaidAndTriedOnlyWhenAskedFor)
{
    OwnTestServer server;
    QString why;
    if (!server.ready(&why))
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(server.requirePassword(QStringLiteral("gast"), QStringLiteral("richtig")));
    ASSERT_TRUE(server.sql(QStringLiteral("ALTER ROLE gast SUPERUSER")));
    SilentServerProxy proxy(server.address()); // counts the tries
    ASSERT_TRUE(proxy.ok());
    TempHome home;
    ScriptedMessages messages;
    const QString db = ServerCompetition(home, proxy.address());
    ASSERT_FALSE(db.isEmpty());
    writeFileBytes(home.file("Pendrix.ini"), "[General]\r\nWKI=1\r\n[Remote]\r\nIsRemote=1\r\nIsClientServer=1\r\n"
                                             "Servername=" + proxy.address().toUtf8() + "\r\nServerUser=gast\r\nDir="
                                                 + home.file("server").toUtf8() + "\r\n");
    MemorySecretStore secrets;
    SecretStore::install(&secrets);
    secrets.write(QStringLiteral("Remote/gast@") + proxy.address(), QStringLiteral("richtig"));
    struct Restore
    {
        QString folder;
        ~Restore()
        {
            SecretStore::install(nullptr);
            Database::setServer({});
            ServerStatus::report(true);
            EndTheProgramsTest(folder);
        }
    } restore{db};

    QString statusLine, retryShown, windowLine, box, statusMended;
    QDateTime refusedAt;
    int triesAtRefusal = -1, triesLater = -1, triesAtTheBox = -1, triesAfterReading = -1, waitingAfter = -1;
    bool opened = false;
    messages.onShow = [&](const MessageBoxRequest &request) {
        if (request.caption != "Anmeldung am Server abgelehnt" || !box.isEmpty())
            return;
        box = request.text;
        triesAtTheBox = proxy.connections();
        QTest::qWait(2 * ServerStatus::ProbeIntervalMs + 1000);
        triesAfterReading = proxy.connections();
        // Mended on the server; then "Wiederholen".
        EXPECT_TRUE(server.sql(QStringLiteral("ALTER ROLE gast PASSWORD 'richtig'")));
        messages.answer(ModalResult::Retry);
    };
    const int exitCode = RunMainWindow([&](TPXMainForm *main) {
        main->miZielZeitnahme->trigger();
        TPXZielFinishPCForm *form = ShownFinishWindow();
        if (!form) {
            ADD_FAILURE() << "no finish window";
            main->close();
            return;
        }
        EXPECT_TRUE(server.sql(QStringLiteral("ALTER ROLE gast PASSWORD 'anderes-Passwort'")));
        EXPECT_TRUE(server.halt());
        // Found away first, refused later: the refusal is said since then.
        EXPECT_TRUE(QTest::qWaitFor([] { return !ServerStatus::instance().reachable(); }, 20000));
        QTest::qWait(2500);
        EXPECT_TRUE(server.resume());
        auto *startNr = form->findChild<QLineEdit *>(QStringLiteral("fld_StartNr"));
        for (int i = 0; i < 2; ++i) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QApplication::sendEvent(startNr, &key);
        }
        EXPECT_TRUE(QTest::qWaitFor([] { return ServerStatus::instance().refused(); }, 20000)) << "no refusal";
        refusedAt = QDateTime::currentDateTime();
        EXPECT_TRUE(QTest::qWaitFor([form] { return form->WaitingCount() == 2; }, 10000));
        triesAtRefusal = proxy.connections();
        QTest::qWait(2 * ServerStatus::ProbeIntervalMs + 1000);
        triesLater = proxy.connections();
        if (auto *label = main->findChild<QLabel *>(QStringLiteral("lbl_Server")))
            statusLine = label->text() + " | " + label->toolTip();
        if (auto *retry = main->findChild<QAbstractButton *>(QStringLiteral("btn_ServerRetry")); retry && retry->isVisible())
            retryShown = retry->text().remove(QLatin1Char('&'));
        windowLine = form->StatusText(1);
        // A window asked for meanwhile.
        main->miZielEingabe->trigger();
        opened = QTest::qWaitFor([] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->metaObject()->className() == QByteArray("TPXZielEingabeForm"))
                    return true;
            return false;
        }, 20000);
        EXPECT_TRUE(QTest::qWaitFor([form] { return form->WaitingCount() == 0; }, 30000));
        waitingAfter = form->WaitingCount();
        if (auto *label = main->findChild<QLabel *>(QStringLiteral("lbl_Server")))
            statusMended = label->text();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != main && w->isVisible()) {
                messages.answer(ModalResult::Yes);
                w->close();
            }
        main->close();
    });
    EXPECT_EQ(exitCode, 0);
    qInfo().noquote() << "status line:" << statusLine;
    qInfo().noquote() << "finish window:" << windowLine;
    qInfo().noquote() << "box:" << box;
    qInfo().noquote() << "refused at" << refusedAt.toString(QStringLiteral("HH:mm:ss")) << "| status once mended:"
                      << statusMended;
    EXPECT_GT(triesAtRefusal, 0);
    EXPECT_EQ(triesLater, triesAtRefusal) << "the login was tried again on its own";
    EXPECT_TRUE(statusLine.startsWith("Anmeldung am Server abgelehnt seit ")) << statusLine.toStdString();
    // Since the first refusal (found just before it was seen here), not since
    // the server was found away.
    const QTime since = QTime::fromString(statusLine.section(' ', 5, 5), QStringLiteral("HH:mm:ss"));
    EXPECT_TRUE(since.isValid() && since.secsTo(refusedAt.time()) >= 0 && since.secsTo(refusedAt.time()) <= 2)
        << statusLine.toStdString() << " refused at " << refusedAt.toString().toStdString();
    EXPECT_TRUE(statusMended.startsWith("Anmeldung am Server wieder angenommen seit ")) << statusMended.toStdString();
    EXPECT_TRUE(statusLine.contains("Das Passwort ist falsch.")) << statusLine.toStdString();
    EXPECT_EQ(retryShown, "Wiederholen");
    EXPECT_TRUE(windowLine.contains("2 Zeiten nicht gespeichert, warten: Anmeldung am Server abgelehnt (Passwort falsch)"))
        << windowLine.toStdString();
    for (const QString &said : {statusLine, windowLine, box})
        EXPECT_FALSE(said.contains("nicht erreichbar") || said.contains("antwortet nicht")) << said.toStdString();
    EXPECT_TRUE(box.contains("Der Datenbank-Server " + proxy.address() + " hat die Anmeldung des Benutzers „gast“ abgelehnt."))
        << box.toStdString();
    EXPECT_TRUE(box.contains("Das Fenster „")) << box.toStdString();
    EXPECT_TRUE(box.contains("„Wiederholen“")) << box.toStdString();
    EXPECT_TRUE(box.contains("Antwort des Servers: ")) << box.toStdString();
    EXPECT_FALSE(box.contains("alle 2 Sekunden")) << box.toStdString();
    EXPECT_EQ(triesAfterReading, triesAtTheBox) << "the login was tried again while the box stood";
    EXPECT_TRUE(opened) << "the window asked for did not open after \"Wiederholen\"";
    EXPECT_EQ(waitingAfter, 0);
    // The times taken meanwhile, each once.
    ServerSettings direct = ServerSettings::fromServerName(server.address(), QStringLiteral("pendrix"), QString());
    direct.database = QStringLiteral("pendrix");
    Database::setServer(direct);
    int stored = 0;
    {
        Table log(db, QStringLiteral("FinishLog"));
        log.open();
        for (log.first(); !log.eof(); log.next())
            ++stored;
    }
    Database::closeAll(db);
    EXPECT_EQ(stored, 2);
}

// "Lokal arbeiten (nur diesmal)" at a start while the server is away: the
// program starts with this workstation's own data and nothing else to say
// (no box in the client library's English), the main window says for the
// whole run that it works locally, not that the server is away, and a time
// that waits in that run is explained by what holds it, not by the server.
TEST(ProgramStart, ALocalRunSaysItIsLocal)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    TempHome home;
    ScriptedMessages messages;
    LastUsedCompetition(home); // this workstation's own competition 1
    const QString folder = home.file("PXWK0001");
    RefuseJournalWrites(folder);
    Database::closeAll(folder);
    QDir(home.path()).mkpath("server");
    const QByteArray ini = "[General]\r\nWKI=1\r\n[Remote]\r\nIsRemote=1\r\nIsClientServer=1\r\nServername=127.0.0.1:"
                           + QByteArray::number(port) + "\r\nServerUser=pendrix\r\nDir="
                           + home.file("server").toUtf8() + "\r\n";
    writeFileBytes(home.file("Pendrix.ini"), ini);
    messages.answer(ModalResult::Ignore); // "Lokal arbeiten (nur diesmal)"

    QString label, tip, status;
    QStringList boxes;
    const int exitCode = RunMainWindow([&](TPXMainForm *main) {
        QTest::qWait(ServerStatus::ProbeIntervalMs + 500); // a probe of the server's status would have come
        boxes = messages.captions();
        if (auto *server = main->findChild<QLabel *>(QStringLiteral("lbl_Server"))) {
            label = server->text();
            tip = server->toolTip();
        }
        // The workstation's own competition, opened in this run; its
        // file refuses the times.
        WKCfg().WKNr = 1;
        if (WKDaten().OpenWK() == 0) {
            main->UpdateMenuState();
            if (TPXZielFinishPCForm *form = TakeThreeTimes(main)) {
                (void)QTest::qWaitFor([form] { return form->WaitingCount() == 3; }, 10000);
                status = form->StatusText(1);
                messages.answer(ModalResult::Yes);
                form->close();
            }
        }
        main->close();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(boxes, QStringList({"Server nicht erreichbar"})) << messages.texts().join(" | ").toStdString();
    EXPECT_TRUE(label.startsWith("Lokal")) << label.toStdString();
    EXPECT_FALSE(label.contains("Server nicht erreichbar")) << label.toStdString();
    EXPECT_TRUE(tip.contains("127.0.0.1:" + QString::number(port))) << tip.toStdString();
    EXPECT_FALSE(tip.contains('\t')) << tip.toStdString();
    EXPECT_TRUE(status.startsWith("3 Zeiten nicht gespeichert, warten: ")) << status.toStdString();
    EXPECT_FALSE(status.contains("Server")) << status.toStdString();
    const IniFile after(home.file("Pendrix.ini"));
    EXPECT_TRUE(after.ReadBool("Remote", "IsClientServer", false));
    EXPECT_EQ(after.ReadInteger("General", "WKI", 0), 1);
    Database::setServer({});
    EndTheProgramsTest(folder);
}

namespace {

// The sessions the program holds on `server` (its application name), asked
// by a session of the test's own; -1 when the server did not answer.
int ProgramSessions(const OwnTestServer &server)
{
    const px::PqApi &pq = px::libpq();
    const QByteArray host = server.address().section(':', 0, 0).toUtf8(),
                     port = server.address().section(':', 1).toUtf8();
    const char *keys[] = {"host", "port", "user", "dbname", "application_name", nullptr};
    const char *values[] = {host.constData(), port.constData(), "pendrix", "pendrix", "app_tests", nullptr};
    PGconn *conn = pq.PQconnectdbParams(keys, values, 0);
    int count = -1;
    if (pq.PQstatus(conn) == CONNECTION_OK) {
        PGresult *r = pq.PQexec(conn, "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'Pendrix'");
        if (pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) == 1)
            count = QByteArray(pq.PQgetvalue(r, 0, 0)).toInt();
        pq.PQclear(r);
    }
    pq.PQfinish(conn);
    return count;
}

// The sessions the program holds: the most seen until it settled (at most
// `expected` within the patience), and the most seen while its periodic
// looks ask again for a few seconds after that.
struct Sessions
{
    int before = -1, settled = -1;
};
Sessions SettledSessions(const OwnTestServer &server, int expected)
{
    Sessions seen;
    (void)QTest::qWaitFor([&] {
        const int now = ProgramSessions(server);
        seen.before = std::max(seen.before, now);
        return now <= expected;
    }, 60000);
    seen.settled = ProgramSessions(server);
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 3 * TPXMainForm::FollowSettingsMs) {
        QTest::qWait(200);
        seen.settled = std::max(seen.settled, ProgramSessions(server));
    }
    return seen;
}

} // namespace

// A workstation with its competition open on the server holds one session
// on the window's thread (the competition) and one on the thread of its
// periodic looks (the settings look and the PC-clock window's look at its
// tables share it): the template database and the archive it opened at the
// start are let go once idle, and a PC-clock window opened adds none.
TEST(ProgramOnAServer, HoldsTheSessionsItsWorkNeeds)
{
    OwnTestServer server;
    QString why;
    if (!server.ready(&why))
        GTEST_SKIP() << why.toStdString();
    TempHome home;
    ScriptedMessages messages;
    const QString db = ServerCompetition(home, server.address());
    ASSERT_FALSE(db.isEmpty());
    // What making the competition opened here is not the program's start.
    for (const QString &name : {QStringLiteral("DB"), QStringLiteral("Archive")})
        Database::closeAll(name);
    ASSERT_EQ(ProgramSessions(server), 0);
    struct Restore
    {
        QString folder;
        ~Restore()
        {
            Database::setServer({});
            EndTheProgramsTest(folder);
        }
    } restore{db};

    int opened = 0;
    Sessions idle, withClock;
    const int exitCode = RunMainWindow([&](TPXMainForm *main) {
        opened = WKCfg().WKNr;
        idle = SettledSessions(server, 2);
        main->miZielZeitnahme->trigger();
        if (TPXZielFinishPCForm *form = ShownFinishWindow()) {
            withClock = SettledSessions(server, 2);
            messages.answer(ModalResult::Yes);
            form->close();
        }
        main->close();
    });
    std::printf("[ figure ] server sessions of a workstation with its competition open: idle %d (up to %d after "
                "the start), with a PC-clock window open %d (up to %d after it opened)\n",
                idle.settled, idle.before, withClock.settled, withClock.before);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(opened, 1) << "the competition was not opened";
    EXPECT_EQ(idle.settled, 2);
    EXPECT_EQ(withClock.settled, 2) << "no finish window, or the sessions it holds";
    // The template database and the archive the opening checked, beside
    // the competition and the looks, until they are let go.
    EXPECT_LE(idle.before, 4);
}
