/*
 * Checks the program's main window on an offscreen screen. The checks cover its caption, reopening
 * the last competition, and menu items enabled by the open competition, open work windows and
 * registered window classes. They also cover greyed items' status tips, single versus repeated
 * windows, the numbered window list, the network check before a window opens, and the choice of
 * time-taking window. Closing is tested with a save that fails and with a window that asks, along
 * with the help file and the info box. Small work window classes defined here use the class names
 * the main window looks up, and registerEverything gives every menu item a window to open.
 */
#include "shell/PXMainForm.h"
#include "shell/ShellWindows.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "platform/AppDir.h"
#include "platform/widgets/HelpViewer.h"
#include "platform/IniFile.h"
#include "shell/ChildFormAllg.h"
#include "shell/FormRegistry.h"
#include "shell/HilfeInfoBox.h"
#include "shell/HistoryList.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "testing/ModalDialogs.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <gtest/gtest.h>

// Work windows named like the program's, so "one instance" can find them by class.
class TPXMldTeilnehmerForm : public TChildFormAllg
{
    Q_OBJECT
public:
    // The title is the text the window list shows for this window.
    TPXMldTeilnehmerForm(QWidget *owner, IMainFormUtil *util) : TChildFormAllg(owner, util)
    {
        setWindowTitle(QStringLiteral("Meldungen"));
    }
};

// Opened twice in the list test below, where the main window keeps two of these apart.
class TPXZielErgForm : public TChildFormAllg
{
    Q_OBJECT
public:
    TPXZielErgForm(QWidget *owner, IMainFormUtil *util) : TChildFormAllg(owner, util)
    {
        setWindowTitle(QStringLiteral("Ergebnisse"));
    }
};

// A window whose save always fails.
class TStubbornForm : public TChildFormAllg
{
    Q_OBJECT
public:
    TStubbornForm(QWidget *owner, IMainFormUtil *util) : TChildFormAllg(owner, util)
    {
        setWindowTitle(QStringLiteral("Stur"));
    }
    // Any save throws, so a close that must save this window's change fails.
    void PostRecord() override { throw std::runtime_error("disk gone"); }
};

// A window whose close asks as the finish windows do while a time waits:
// "Nein" keeps it open.
class TAskingForm : public TChildFormAllg
{
    Q_OBJECT
public:
    TAskingForm(QWidget *owner, IMainFormUtil *util) : TChildFormAllg(owner, util)
    {
        setWindowTitle(QStringLiteral("Zeitnahme"));
    }

protected:
    // Asks only in work mode and while Closing is not set. "Nein" ignores the event and the window
    // stays. Any other path leaves the close to the base class.
    void closeEvent(QCloseEvent *event) override
    {
        if (InWorkMode() && !Closing
            && !AskYesNoDefaultNo(windowTitle(), QStringLiteral("1 Zeit/Stempel wartet noch auf das Speichern.\n"
                                                                 "Wollen Sie wirklich das Fenster schließen?"))) {
            event->ignore();
            return;
        }
        TChildFormAllg::closeEvent(event);
    }
};

namespace {

// Counts visible top-level widgets whose exact class name matches. Hidden windows and subclasses
// are not counted.
int countWindows(const char *className)
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && QLatin1String(w->metaObject()->className()) == QLatin1String(className))
            ++n;
    return n;
}

class MainFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The opener's first function opens the competition through WKDaten, and the second
        // forgets its folder.
        ASSERT_TRUE(BeginProgram());
        SetWKOpener({[] { return WKDaten().OpenWK(); }, [] { WKDaten().WKFolder.clear(); }});
    }
    void TearDown() override
    {
        // QPointer is null if the form was already deleted in the test, and deleting null does
        // nothing.
        delete form.data();
        SetWKOpener({});
        ForgetProgramState();
        HelpViewer::Quit();
    }

    // CreateWK's result is returned as is. The tests take 0 as a created competition.
    int createWK(int nr, const QString &name)
    {
        TPXWKCfg cfg;
        cfg.WKNr = nr;
        cfg.Name = name;
        return WKDaten().CreateWK(cfg);
    }

    static void registerEverything()
    {
        // Every dialog class opens a plain QDialog, and every work window class a generic child
        // form. The two title-bearing classes are registered by type, so "one instance" can find
        // them by class name.
        for (const char *cls :
             {"TOLWKAuswaehlenForm", "TPXWKBearbeitenForm", "TOLWKSichernForm", "TOLWKReparierenForm",
              "TPXWKExportForm", "TPXWKKopierenForm", "TPXArchivImportierenForm", "TPXArchivExportierenForm",
              "TMailGenForm", "TNetzwerkForm", "TDWMLOverrideDialog", "TOLSaveRPFForm", "TPXSICfgForm"})
            RegisterDialog(QLatin1String(cls), [](QWidget *owner, int) { return new QDialog(owner); });
        for (const char *cls :
             {"TPXWKImportForm", "TPXMldKategorienForm", "TPXBahnBahnenForm", "TPXMldTeilnehmerSIForm",
              "TPXMldDirektForm", "TPXMldDirektSIForm", "TPXMldStartgeldForm", "TOLMldClubForm", "TPXMldImportForm",
              "TPXStlOrganisationBahnForm", "TPXStlOrganisationKatForm", "TPXStlErstellenBahnForm",
              "TPXStlErstellenForm", "TPXStlListenForm", "TPXZielEingabeForm", "TPXZielZeitenAuswertenForm",
              "TPXZielZeitenAuswertenSIForm", "TPXZielFinishPCForm", "TPXZielFinishPCSIForm", "TPXZielSpeakerForm",
              "TPXZielPrewarnForm", "TPXZielReportsForm", "TPXZielSIKartenLesenForm", "TPXSILostForm"})
            RegisterChildForm(QLatin1String(cls), [](QWidget *owner, IMainFormUtil *util) {
                return TChildFormAllg::Create<TChildFormAllg>(owner, util);
            });
        RegisterChildForm<TPXMldTeilnehmerForm>();
        RegisterChildForm<TPXZielErgForm>();
    }

    TempHome home;
    ScriptedMessages messages;
    QPointer<TPXMainForm> form;
};

TEST_F(MainFormTest, CaptionNamesTheCompetitionAndNetworkMode)
{
    form = TPXMainForm::Create();
    struct Case
    {
        int wkNr;
        QString name;
        bool remote;
        QString expected;
    };
    // With no competition, the caption is "Pendrix", two spaces and the translated note. The
    // network mark is appended after a space.
    const QString none = QStringLiteral("Pendrix  ") + MLTranslate(QStringLiteral("- kein Wettkampf ausgewaehlt -"));
    const QString net = QLatin1Char(' ') + MLTranslate(QStringLiteral("[Netzwerk]"));
    const std::vector<Case> cases = {
        {0, {}, false, none},
        {12, QStringLiteral("Stadtlauf"), false, QStringLiteral("Pendrix  -  12 Stadtlauf")},
        {12, QStringLiteral("Stadtlauf"), true, QStringLiteral("Pendrix  -  12 Stadtlauf") + net},
        {0, {}, true, none + net},
    };
    EXPECT_EQ(form->windowTitle(), none);
    for (const Case &c : cases) {
        WKCfg().WKNr = c.wkNr;
        WKCfg().Name = c.name;
        AppCfg().IsRemote = c.remote;
        form->UpdateCaption();
        EXPECT_EQ(form->windowTitle(), c.expected) << c.wkNr << " " << c.remote;
    }
    // Resets the network mode so later tests start local.
    AppCfg().IsRemote = false;
}

TEST_F(MainFormTest, ReopensTheLastCompetitionOrForgetsIt)
{
    // Competition 7 exists and is the last one worked on, so Create opens it without any message.
    ASSERT_EQ(createWK(7, QStringLiteral("Stadtlauf")), 0);
    AppCfg().WKI = 7;
    form = TPXMainForm::Create();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Pendrix  -  7 Stadtlauf"));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    delete form.data();

    // Competition 8 has no folder. Create says so, leaves no competition open, and stores WKI as 0
    // in the program's ini file.
    AppCfg().WKI = 8; // no such folder
    form = TPXMainForm::Create();
    EXPECT_TRUE(messages.texts().contains(QStringLiteral("Zuletzt bearbeiteter Wettkampf wurde nicht gefunden")));
    EXPECT_EQ(WKCfg().WKNr, 0);
    EXPECT_EQ(AppCfg().WKI, 0);
    EXPECT_TRUE(form->windowTitle().endsWith(MLTranslate(QStringLiteral("- kein Wettkampf ausgewaehlt -"))));
    const IniFile ini(AppIniName());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("General"), QStringLiteral("WKI"), -1), 0);
}

TEST_F(MainFormTest, MenusFollowCompetitionAndOpenWindows)
{
    registerEverything();
    form = TPXMainForm::Create();
    QWidget dummy;

    struct Case
    {
        bool open;
        bool windowOpen;
        int chipSystem;
    };
    // The cases are: nothing open; a competition; a competition and a window; a competition with
    // chip system 1; and a window without a competition. free is true when no work window is open.
    for (const Case c : std::vector<Case>{{false, false, 0}, {true, false, 0}, {true, true, 0}, {true, false, 1},
                                          {false, true, 1}}) {
        WKCfg().WKNr = c.open ? 3 : 0;
        WKCfg().ChipSystem = c.chipSystem;
        // The same dummy widget is added or removed, so each case starts from its own window
        // state.
        if (c.windowOpen)
            MainFormUtil()->AddWindow(QStringLiteral("Fenster"), &dummy);
        else
            MainFormUtil()->RemoveWindow(QStringLiteral("Fenster"), &dummy);
        const bool free = !c.windowOpen;
        const std::vector<std::pair<QAction *, bool>> expected = {
            {form->miWK->menuAction(), free},
            {form->miWKAuswaehlen, free},
            {form->miWKLoeschen, free},
            {form->miWKNeu, true},
            {form->miExit, true},
            {form->miWKKopieren, c.open && free},
            {form->miWKSichern, c.open && free},
            {form->miWKArchiv->menuAction(), c.open && free},
            {form->miWKEMails, c.open},
            {form->miCfg->menuAction(), true},
            {form->miCfgWK, c.open && free},
            {form->miCfgKategorien, c.open},
            {form->miCfgStrecken, c.open},
            {form->miCfgNetzwerk, free},
            {form->miCfgExtrafelder, free},
            {form->miCfgLayouts, free},
            {form->miCfgLanguage, free},
            {form->miMld->menuAction(), c.open},
            {form->miStl->menuAction(), c.open},
            {form->miZiel->menuAction(), c.open},
            {form->miCloseAllChilds, !free},
            {form->tbWKAuswaehlen, free},
            {form->tbMeldungen, c.open},
            {form->tbStlListen, c.open},
            {form->tbZeitnahme, c.open},
            {form->tbErgebnisse, c.open},
        };
        for (const auto &[action, enabled] : expected) {
            EXPECT_EQ(action->isEnabled(), enabled) << action->objectName().toStdString() << " open=" << c.open
                                                    << " window=" << c.windowOpen;
            // A greyed item says why in its status tip.
            EXPECT_EQ(action->statusTip().isEmpty(), enabled) << action->objectName().toStdString();
        }
        if (!c.open) {
            EXPECT_EQ(form->miWKSichern->statusTip(), "Gesperrt: kein Wettkampf ausgewählt (Wettkampf / Auswählen)");
        } else if (c.windowOpen) {
            EXPECT_EQ(form->miWKSichern->statusTip(), "Gesperrt: erst alle Fenster schließen (Fenster / Alle schließen)");
        }
        // The SportIdent menu is shown only with a competition open and chip system 1.
        EXPECT_EQ(form->miSportIdent->menuAction()->isVisible(), c.open && c.chipSystem == 1);
    }
}

TEST_F(MainFormTest, ItemsOfMissingWindowsStayDisabled)
{
    // Nothing is registered here. The competition still enables the Meldungen menu, but its item
    // and button stay off, as does the selection item. The info item stays on.
    form = TPXMainForm::Create();
    WKCfg().WKNr = 3;
    form->UpdateMenuState();
    EXPECT_TRUE(form->miMld->isEnabled());
    EXPECT_FALSE(form->miMldMeldungen->isEnabled());
    EXPECT_FALSE(form->tbMeldungen->isEnabled());
    EXPECT_FALSE(form->miWKAuswaehlen->isEnabled());
    EXPECT_TRUE(form->miHilfeInfo->isEnabled());
    RegisterChildForm<TPXMldTeilnehmerForm>();
    // Once the class is registered, a new menu update enables its item and button.
    form->UpdateMenuState();
    EXPECT_TRUE(form->miMldMeldungen->isEnabled());
    EXPECT_TRUE(form->tbMeldungen->isEnabled());
}

// The reason of a greyed item shows in the status bar while the pointer is
// on it, and an item of a window the program does not have says so.
TEST_F(MainFormTest, GreyedItemSaysWhyInTheStatusBar)
{
    registerEverything();
    form = TPXMainForm::Create();
    QWidget dummy;
    WKCfg().WKNr = 3;
    MainFormUtil()->AddWindow(QStringLiteral("Fenster"), &dummy);
    // With a competition and a registered class, the results item is enabled and has no tip. After
    // the registry is cleared, it gets the tip for a missing part.
    EXPECT_EQ(form->miZielErg->statusTip(), QString());
    ClearFormRegistry();
    form->UpdateMenuState();
    EXPECT_EQ(form->miZielErg->statusTip(), "Gesperrt: diesen Teil hat Pendrix noch nicht");

    // The window must be active and the menu shown before the pointer moves over the item.
    // Configuration/Competition is greyed by the open window, so its reason shows in the status
    // bar.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->menuBar()->setActiveAction(form->miCfg->menuAction());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->miCfg));
    QTest::mouseMove(form->miCfg, form->miCfg->actionGeometry(form->miCfgWK).center());
    EXPECT_EQ(form->statusBar()->currentMessage(), "Gesperrt: erst alle Fenster schließen (Fenster / Alle schließen)");
    // Closes the menu and removes the dummy from the window list before it goes out of scope.
    form->miCfg->close();
    MainFormUtil()->RemoveWindow(QStringLiteral("Fenster"), &dummy);
}

TEST_F(MainFormTest, SingleWindowsComeToTheFrontOthersOpenAgain)
{
    registerEverything();
    ASSERT_EQ(createWK(2, QStringLiteral("Nacht-OL")), 0);
    AppCfg().WKI = 2;
    form = TPXMainForm::Create();
    // Meldungen is triggered twice and still has one window. Ergebnisse, triggered from the
    // toolbar and then the menu, gets two.
    form->miMldMeldungen->trigger();
    form->miMldMeldungen->trigger();
    EXPECT_EQ(countWindows("TPXMldTeilnehmerForm"), 1);
    form->tbErgebnisse->trigger();
    form->miZielErg->trigger();
    EXPECT_EQ(countWindows("TPXZielErgForm"), 2);

    // Newest first in the window list, numbered from 1.
    THistoryList *list = form->HistoryList();
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Text(0), QStringLiteral("Ergebnisse"));
    EXPECT_EQ(list->Text(2), QStringLiteral("Meldungen"));
    QStringList items;
    for (QAction *a : form->miFensterMenue->actions())
        if (!a->isSeparator())
            items << a->text();
    // The first menu entry and the separators are skipped. The window entries follow, numbered
    // from &1, newest first.
    EXPECT_EQ(items.mid(1), (QStringList{"&1 Ergebnisse", "&2 Ergebnisse", "&3 Meldungen"}));
    // With a work window open, the competition menu is off.
    EXPECT_FALSE(form->miWK->isEnabled());

    // Chosen in the window list, a minimised window comes back.
    QWidget *oldest = list->Window(2);
    oldest->showMinimized();
    // The last entry of the window menu is the oldest window, the one at index 2.
    form->miFensterMenue->actions().last()->trigger();
    EXPECT_FALSE(oldest->isMinimized());
    EXPECT_TRUE(oldest->isVisible());

    form->miCloseAllChilds->trigger();
    // Pending events are processed before the windows are counted again.
    QCoreApplication::processEvents();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(countWindows("TPXZielErgForm"), 0);
    EXPECT_TRUE(form->miWK->isEnabled());
}

TEST_F(MainFormTest, NetworkCheckRunsBeforeAWindowOpens)
{
    registerEverything();
    form = TPXMainForm::Create();
    QTemporaryDir share;
    struct Case
    {
        bool remote;
        QString dir;
        bool dialog;
        bool clientServer = false;   // the data on a database server: no folder to look for
    };
    // The cases are: local with a missing folder, no dialog; network with the share there, none;
    // network with the share missing, the network error dialog; client/server with no folder,
    // none. The window opens in every case.
    for (const Case &c : std::vector<Case>{{false, QStringLiteral("/nicht/da"), false},
                                           {true, share.path(), false},
                                           {true, share.path() + QStringLiteral("/weg"), true},
                                           {true, QString(), false, true}}) {
        AppCfg().IsRemote = c.remote;
        AppCfg().IsClientServer = c.clientServer;
        AppCfg().Dir = c.dir;
        // "Im Programm bleiben" each time the dialog comes up.
        ModalWatch<> stay;
        EXPECT_TRUE(form->OpenChildForm(QStringLiteral("TPXZielErgForm"), false));
        stay.stop();
        const QStringList shown = stay.classNames();
        EXPECT_EQ(!shown.isEmpty(), c.dialog) << c.remote << " " << c.dir.toStdString();
        if (!shown.isEmpty()) {
            EXPECT_EQ(shown.first(), QStringLiteral("TNetzwerkFehlerForm"));
        }
    }
    // Resets both modes so later tests are local.
    AppCfg().IsRemote = false;
    AppCfg().IsClientServer = false;
}

TEST_F(MainFormTest, TimeTakingWindowFollowsSystemAndChip)
{
    struct Case
    {
        int timeTaking, chip;
        const char *expected;
    };
    // Time taking 1, 2 and 3 choose SI, Alge and MG, and any other value chooses PC. Chip 1 adds
    // "SI" after that part of the name, and chip 0 or 2 adds nothing: 7/2 gives the plain PC form.
    for (const Case &c : std::vector<Case>{{1, 0, "TPXZielFinishSIForm"},
                                           {1, 1, "TPXZielFinishSISIForm"},
                                           {2, 0, "TPXZielFinishAlgeForm"},
                                           {2, 1, "TPXZielFinishAlgeSIForm"},
                                           {3, 0, "TPXZielFinishMGForm"},
                                           {3, 1, "TPXZielFinishMGSIForm"},
                                           {0, 0, "TPXZielFinishPCForm"},
                                           {0, 1, "TPXZielFinishPCSIForm"},
                                           {7, 2, "TPXZielFinishPCForm"},
                                           {-1, 1, "TPXZielFinishPCSIForm"}})
        EXPECT_EQ(TimeTakingFormClass(c.timeTaking, c.chip), QLatin1String(c.expected))
            << c.timeTaking << "/" << c.chip;
}

TEST_F(MainFormTest, WindowListNumbersRenamesAndSelects)
{
    // The menu's own first item stays on top. The list adds a separator and then its windows,
    // numbered newest first.
    QMenu menu;
    menu.addAction(QStringLiteral("Alle schliessen"));
    THistoryList list;
    list.SetMenu(&menu);
    QWidget a, b, c;
    list.AddItem(QStringLiteral("A"), &a);
    list.AddItem(QStringLiteral("B"), &b);
    list.AddItem(QStringLiteral("C"), &c);
    // After B is renamed and A removed, C (added last) is &1 and "B neu" is &2.
    list.RenameItem(QStringLiteral("B neu"), &b);
    list.RemoveItem(QString(), &a);
    QStringList texts;
    for (QAction *item : menu.actions())
        texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(texts, (QStringList{"Alle schliessen", "-", "&1 C", "&2 B neu"}));

    QWidget *chosen = nullptr;
    QString chosenText;
    list.OnSelect = [&](QMenu *, const QString &text, QWidget *window) {
        chosen = window;
        chosenText = text;
    };
    // Index 3 is "&2 B neu". OnSelect gets the window and its text without the number.
    menu.actions().at(3)->trigger();
    EXPECT_EQ(chosen, &b);
    EXPECT_EQ(chosenText, QStringLiteral("B neu"));
    list.RemoveItem(QString(), &a); // not listed: nothing happens
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(MainFormTest, ClosingClosesWorkWindowsAndStoresBounds)
{
    registerEverything();
    ASSERT_EQ(createWK(4, QStringLiteral("Sprint")), 0);
    AppCfg().WKI = 4;
    // Position and size are set before two work windows open. Closing the main window must close
    // both and store the main window's rectangle under General/Window.
    form = TPXMainForm::Create();
    form->move(30, 40);
    form->resize(700, 500);
    form->miZielErg->trigger();
    form->miMldMeldungen->trigger();
    EXPECT_TRUE(form->close());
    QCoreApplication::processEvents();
    EXPECT_EQ(countWindows("TPXZielErgForm"), 0);
    EXPECT_EQ(countWindows("TPXMldTeilnehmerForm"), 0);
    const IniFile ini(AppIniName());
    EXPECT_EQ(ini.ReadRect(QStringLiteral("General"), QStringLiteral("Window"), QRect()), QRect(30, 40, 700, 500));
    // The work windows' own sections hold their geometry.
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("TPXZielErgForm")));
}

TEST_F(MainFormTest, AWindowThatCannotStoreItsChangeKeepsTheProgramOpen)
{
    form = TPXMainForm::Create();
    // The stubborn window has an unsaved change. Answering "Ja" to saving makes PostRecord throw,
    // and the main window must stay open with it.
    auto *stubborn = TChildFormAllg::Create<TStubbornForm>(form, MainFormUtil());
    stubborn->SetModified(true);
    messages.answer(ModalResult::Yes); // "Aenderungen speichern?"
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(stubborn->isVisible());
    // Told no, the window resets its change and everything closes.
    messages.answer(ModalResult::No);
    EXPECT_TRUE(form->close());
}

// The end asks every window before it closes any: "Nein" in one window
// leaves the main window and every work window open (also the ones opened
// after it and asked first), "Ja" closes all without asking again.
TEST_F(MainFormTest, TheEndAsksEveryWindowFirstAndNeinKeepsEverythingOpen)
{
    const struct
    {
        const char *name;
        ModalResult answer;
        bool ends;
    } cases[] = {
        {"Nein", ModalResult::No, false},
        {"Ja", ModalResult::Yes, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        form = TPXMainForm::Create();
        // The asking window lies between an older and a newer one. It is the only one that asks,
        // so exactly one question is shown per close.
        QPointer<TChildFormAllg> older = TChildFormAllg::Create<TChildFormAllg>(form, MainFormUtil());
        QPointer<TAskingForm> asking = TChildFormAllg::Create<TAskingForm>(form, MainFormUtil());
        QPointer<TChildFormAllg> newer = TChildFormAllg::Create<TChildFormAllg>(form, MainFormUtil());
        messages.answer(c.answer);
        EXPECT_EQ(form->close(), c.ends);
        // Runs deferred deletions, so the pointers to windows that were closed and deleted become
        // null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(messages.shown.size(), 1) << messages.texts().join(" | ").toStdString();
        EXPECT_EQ(form->isVisible(), !c.ends);
        // A null pointer counts as a window not visible.
        for (const QPointer<TChildFormAllg> &w : {older, QPointer<TChildFormAllg>(asking), newer})
            EXPECT_EQ(w && w->isVisible(), !c.ends);
        if (!c.ends) {
            // Asked again later, the window asks again.
            messages.answer(ModalResult::Yes);
            EXPECT_TRUE(form->close());
            EXPECT_EQ(messages.shown.size(), 2);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete form.data();
    }
}

// Create writes the help file next to the program without any message. A context number scrolls
// the viewer down, Contents scrolls back to the top, and a missing file is refused.
TEST_F(MainFormTest, HelpFileIsWrittenAndShownAtTheWindowsSection)
{
    form = TPXMainForm::Create();
    const QString help = AppFile(QStringLiteral("Pendrix.hlp"));
    ASSERT_TRUE(QFileInfo(help).isFile());
    EXPECT_TRUE(messages.texts().isEmpty());

    ASSERT_TRUE(HelpViewer::ShowContext(help, 10320));
    QTextBrowser *browser = HelpViewer::Browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_GT(browser->verticalScrollBar()->value(), 0);
    form->miHilfeInhalt->trigger();
    EXPECT_EQ(browser->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(HelpViewer::ShowContext(help + QStringLiteral(".fehlt"), 1010));
}

TEST_F(MainFormTest, AboutBoxLinksOpenTheirTarget)
{
    TPXHilfeInfoBox box;
    box.show();
    EXPECT_EQ(box.windowTitle(), MLTranslate(QStringLiteral("Info ueber Pendrix")));
    QStringList opened;
    const auto previous = TURLLabel::OpenHandler;
    TURLLabel::OpenHandler = [&opened](const QString &target) { opened << target; };
    // Sends press and release straight to the label. Press is always at (2,2), and release is at
    // the given point, inside or outside the label.
    const auto click = [](QWidget *w, QPoint releaseAt) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(releaseAt), w->mapToGlobal(QPointF(releaseAt)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    };
    click(box.url_Web, QPoint(2, 2));
    click(box.url_Support, QPoint(-50, -50)); // let go outside: nothing opens
    box.url_Support->URL.clear();
    click(box.url_Support, QPoint(2, 2)); // no URL: the caption is the target
    // Restores the previous handler before the check, so a failed expectation leaves no hook
    // behind.
    TURLLabel::OpenHandler = previous;
    EXPECT_EQ(opened, (QStringList{box.url_Web->URL, box.url_Support->text()}));
}

TEST_F(MainFormTest, MissingHelpFileIsReportedOnce)
{
    // A folder in the file's place: the file cannot be written, so it is really missing.
    ASSERT_TRUE(QDir().mkpath(AppFile(QStringLiteral("Pendrix.hlp"))));
    form = TPXMainForm::Create();
    const QString expected =
        MLTranslate(QStringLiteral("Hilfe-Datei wurde nicht gefunden")) + QStringLiteral(": ") + AppHelpName();
    EXPECT_EQ(messages.texts().count(expected), 1) << messages.texts().join('|').toStdString();
}

} // namespace

#include "MainFormTest.moc"
