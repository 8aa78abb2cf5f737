// The windows of the finish, opened from a running main window under the
// German translation table: the menu item opens its window, each has F1 at
// its own help section, its buttons carry an Alt+letter, and no text spells
// an umlaut in ASCII.
#include "finish/FinishWindows.h"
#include "finish/OLZielSIStationenAuslesen.h"
#include "finish/PXZielSIKartenLesen.h"

#include "controls/WindowUtil.h"
#include "deviceviews/PXSICfgDlg.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/SerialPort.h"
#include "shell/ShellWindows.h"
#include "shell/UrMainAllgForm.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "testing/ModalDialogs.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Matches any whole word that contains one of the listed ASCII spellings, such as "Auswaehlen"
// through "waehl". Callers strip '&' before matching, so an accelerator placed inside a word, as
// in "Schl&iessen", still yields "Schliessen" and is caught.
const QRegularExpression AsciiUmlaut(QStringLiteral(
    "\\b(\\w*(waehl|loesch|Laeuf|laeuf|fuer|Fuer|ueber|Ueber|zurueck|aender|Aender|pruef|Pruef|aetz|Vorlaeuf|"
    "faell|plaetz|Schliess|schliess)\\w*)\\b"));

// Starts a main window with the shell and finish windows registered and points the stored
// SportIdent port at a simulated station, so the card readout windows open against it.
class FinishWindows : public ProgramWindowFixture
{
protected:
    void SetUp() override
    {
        SetUpProgram([] {
            RegisterShellWindows();
            RegisterFinishWindows();
        });
        // The chip system is switched on in the configuration after the program is set up, before
        // any window is opened.
        WKCfg().ChipSystem = 1;
        // The station of the program's settings is the simulator.
        TSIV3LeseTreiber settings;
        // The saved port settings are loaded first and only Device is replaced, so the other
        // stored port values are written back unchanged.
        settings.ComPort->LoadPortSettings();
        settings.ComPort->Settings.Device = station.devicePath();
        settings.ComPort->SavePortSettings();
    }

    // As a member, the simulator is constructed before SetUp runs, so its devicePath() is already
    // available there, and it lives until the fixture is destroyed.
    SIStationSimulator station;
};

TEST_F(FinishWindows, MenuOpensTheReadoutWithHelpAcceleratorsAndGermanSpelling)
{
    ASSERT_TRUE(main);
    QAction *item = main->findChild<QAction *>(QStringLiteral("miSIKartenLesen"));
    ASSERT_TRUE(item);
    // A competition number is set before UpdateMenuState, so the enabled check reflects an open
    // competition.
    WKCfg().WKNr = 1;
    main->UpdateMenuState();
    ASSERT_TRUE(item->isEnabled());
    // SportIdent settings never confirmed: the window asks to check them first.
    WKCfg().SIOptionsOK = false;
    WKCfg().Save();
    bool settingsShown = false;
    WhenDialogOpens<TPXSICfgForm>([&](TPXSICfgForm &) { settingsShown = true; });
    item->trigger();
    // Lets queued events run so the window and its message are in place before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(settingsShown);
    EXPECT_EQ(messages.texts(), QStringList{"Bitte überprüfen Sie die SPORTident Einstellungen."});
    // Clears the expected message, so the emptiness check after F1 covers only the checks that
    // follow.
    messages.shown.clear();
    QPointer<QWidget> window = FindFormOfClass<TPXZielSIKartenLesenForm>();
    ASSERT_TRUE(window);
    EXPECT_EQ(RemoveAmpersands(window->windowTitle()), "SI-Karten lesen");

    QStringList spelled;
    for (const QString &t : WindowTexts(window, true))
        if (AsciiUmlaut.match(QString(t).remove('&')).hasMatch())
            spelled << t;
    EXPECT_EQ(spelled, QStringList());
    // The lambda is called with each button and answers true only for tool buttons.
    EXPECT_EQ(AcceleratorFaults(window, [](const QAbstractButton *b) { return b->inherits("QToolButton"); }),
              QStringList());
    const int context = HelpContextOf(window);
    EXPECT_EQ(context, 6110);
    EXPECT_GE(HelpSectionParagraphs(context), 3);
    // F1 goes to the focused child if there is one, otherwise to the window itself, as a real key
    // press would.
    QWidget *target = window->focusWidget() ? window->focusWidget() : window.data();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(target, &key);
    EXPECT_EQ(ShownHelpAnchor(), "6110");
    // The help viewer is closed here so it stays out of the later checks and the later window
    // count.
    HelpViewer::Quit();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();

    // It may be opened several times.
    WKCfg().SIOptionsOK = true;
    WKCfg().Save();
    item->trigger();
    QCoreApplication::processEvents();
    int open = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        open += qobject_cast<TPXZielSIKartenLesenForm *>(w) && w->isVisible();
    EXPECT_EQ(open, 2);
    // Every readout window is closed, visible or not, so none is left for the following tests.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TPXZielSIKartenLesenForm *>(w))
            w->close();
}


// "Wettkampftag / Zeitnahme" opens the PC-clock window, with and without
// the chip system, each time a new one, with the keyboard in "Startnummer":
// the first runner's number typed at once is the number of the first press.
TEST_F(FinishWindows, TheTimeTakingWindowOpensFromTheMenuWithTheKeyboardInStartnummer)
{
    ASSERT_TRUE(main);
    QAction *item = main->findChild<QAction *>(QStringLiteral("miZielZeitnahme"));
    ASSERT_TRUE(item);
    WKCfg().WKNr = 1;
    WKCfg().SIOptionsOK = true;
    WKCfg().TimeTaking = 0;
    // Two rounds per chip setting; the contains check proves that each trigger activated a window
    // not seen before.
    for (const int chips : {0, 1}) {
        SCOPED_TRACE(chips);
        WKCfg().ChipSystem = chips;
        WKCfg().Save();
        main->UpdateMenuState();
        ASSERT_TRUE(item->isEnabled());
        QList<QPointer<QWidget>> opened;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            item->trigger();
            QCoreApplication::processEvents();
            // The newly opened window is expected to be the active one right after the events are
            // processed.
            QWidget *window = QApplication::activeWindow();
            ASSERT_TRUE(window);
            ASSERT_FALSE(opened.contains(window));
            opened << window;
            EXPECT_TRUE(RemoveAmpersands(window->windowTitle()).startsWith("Zeitnahme (PC-Uhr"));
            QWidget *startNr = window->findChild<QWidget *>(QStringLiteral("fld_StartNr"));
            ASSERT_TRUE(startNr);
            EXPECT_EQ(QApplication::focusWidget(), startNr)
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        }
        // QPointer skips windows already deleted. A Yes answer is queued before each close in case
        // closing asks a question.
        for (const QPointer<QWidget> &w : opened)
            if (w) {
                messages.answer(ModalResult::Yes);
                w->close();
            }
        QCoreApplication::processEvents();
    }
}

// The time evaluation (with its chip panel, the competition reads cards) and
// the manual time entry, opened from the menu: German spelling, Alt+letters,
// F1 at their help section.
TEST_F(FinishWindows, TheEvaluationAndTheManualEntryOpenFromTheMenu)
{
    ASSERT_TRUE(main);
    WKCfg().WKNr = 1;
    WKCfg().SIOptionsOK = true;
    WKCfg().Save();
    main->UpdateMenuState();
    // Each entry holds a menu action name, the start of its window title and the help context that
    // window must report.
    const struct
    {
        const char *item, *title;
        int context;
    } windows[] = {{"miZielAuswerten", "Zeiten auswerten (SPORTident)", 5070}, {"miZielEingabe", "Zeiten eingeben", 5020},
                   {"miZielReports", "Ziel: Weitere Berichte", 5060}};
    for (const auto &w : windows) {
        SCOPED_TRACE(w.item);
        QAction *item = main->findChild<QAction *>(QLatin1String(w.item));
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        QCoreApplication::processEvents();
        QPointer<QWidget> window;
        // The window is found among the visible top-level windows by title prefix; if several
        // match, the last one found is used.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && RemoveAmpersands(top->windowTitle()).startsWith(QLatin1String(w.title)))
                window = top;
        ASSERT_TRUE(window);
        QStringList spelled;
        for (const QString &t : WindowTexts(window, true))
            if (AsciiUmlaut.match(QString(t).remove('&')).hasMatch())
                spelled << t;
        EXPECT_EQ(spelled, QStringList());
        EXPECT_EQ(AcceleratorFaults(window, [](const QAbstractButton *b) { return b->inherits("QToolButton"); }),
                  QStringList());
        EXPECT_EQ(HelpContextOf(window), w.context);
        EXPECT_GE(HelpSectionParagraphs(w.context), 3);
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
        window->close();
        // Processing events after close lets the window go before the next menu item is tried.
        QCoreApplication::processEvents();
    }
}

// The station memory dialog, as the card readout opens it: fixed size,
// German spelling, Alt+letters, F1 at its own help section.
TEST_F(FinishWindows, TheStationDialogHasHelpAcceleratorsAndGermanSpelling)
{
    ASSERT_TRUE(main);
    ASSERT_TRUE(IsChildFormRegistered(QStringLiteral("TOLZielSIStationenAuslesenForm")));
    // The dialog is created directly by its registered class name, with the main window as parent.
    QPointer<TChildFormAllg> window = CreateChildForm(QStringLiteral("TOLZielSIStationenAuslesenForm"), main, MainFormUtil());
    ASSERT_TRUE(window);
    QCoreApplication::processEvents();
    EXPECT_EQ(RemoveAmpersands(window->windowTitle()), "SI-Stationen auslesen - SI-Karten");
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    // The list is joined into one string so a failure prints every cut part.
    EXPECT_EQ(CutParts(window).join("\n").toStdString(), "");
    QStringList spelled;
    for (const QString &t : WindowTexts(window, false))
        if (AsciiUmlaut.match(QString(t).remove('&')).hasMatch())
            spelled << t;
    EXPECT_EQ(spelled, QStringList());
    EXPECT_EQ(AcceleratorFaults(window, [](const QAbstractButton *b) { return b->inherits("QToolButton"); }),
              QStringList());
    EXPECT_EQ(HelpContextOf(window), 6120);
    EXPECT_GE(HelpSectionParagraphs(6120), 3);
    QWidget *target = window->focusWidget() ? window->focusWidget() : window.data();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(target, &key);
    EXPECT_EQ(ShownHelpAnchor(), "6120");
    HelpViewer::Quit();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
    window->close();
    // Runs pending deferred deletions; the QPointer then reads null only if closing deleted the
    // dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

} // namespace
