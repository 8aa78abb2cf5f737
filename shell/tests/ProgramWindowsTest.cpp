// Every window the program can open, drawn offscreen under the German
// translation table: each has a "Hilfe" that opens its own help section, F1
// opens the same section, and no visible text spells an umlaut or sharp s
// in ASCII ("Aendern", "laeuft", "schliessen").

#include "controls/Accelerators.h"
#include "core/AppCfg.h"
#include "controls/HelpContext.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "deviceviews/ComDrv32Cfg.h"
#include "platform/widgets/HelpViewer.h"
#include "platform/SerialPort.h"
#include "platform/ServerStatus.h"
#include "reports/DWLabelPrintDlg.h"
#include "reports/DWLabels.h"
#include "reports/DWPrintDlg.h"
#include "reports/DWReportColSelectDlg.h"
#include "reports/InterfaceReport.h"
#include "reports/LayoutTextDlg.h"
#include "reports/PublishReport.h"
#include "reports/DefaultLayouts.h"
#include "reports/LayoutDefDlg.h"
#include "reports/RptDocument.h"
#include "shell/FormRegistry.h"
#include "shell/HilfeInfoBox.h"
#include "shell/MLSelectForm.h"
#include "shell/NetzwerkFehlerForm.h"
#include "shell/PXMainForm.h"
#include "shell/ProgramIcons.h"
#include "shell/ShellWindows.h"
#include "shell/UrMainAllgForm.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "testing/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QTextBrowser>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// German words as they are spelled without umlauts or sharp s. Words whose
// letters really are "ue", "ae", "oe" or "ss" ("aktuell", "neue", "Quelle",
// "muss", "Ergebnisse") are not in it.
const QSet<QString> &asciiStandIns()
{
    // A function-local static, built on the first call and shared by every later call. Lookups are
    // case-sensitive, which is why both the capitalised and the lower-case spellings are listed,
    // for example "Fuer" and "fuer".
    static const QSet<QString> words = {
    "Aelter", "Aendern", "Aenderung", "Aenderungen", "Ankuendigung", "Ausfuehren", "Ausgaenge", "Auswaehlen",
    "Bestaetigen", "Bestaetigung", "Blattgroesse", "Blattgroessen", "Buero", "DFUe", "Datensaetze",
    "Eigentuemer", "Einfuegen", "Eingaenge", "Eingefuegt", "Eintraege", "Empfaenger", "Ergaenzung", "Faelle",
    "Fuehrende", "Fuer", "Fuss", "Fusszeile", "Fusszeilen", "Geaendert", "Gebuehr", "Gebuehren", "Geraet",
    "Geraete", "Geraetepfad", "Geraets", "Groesse", "Gross", "Gruss", "Haeufig", "Hinzufuegen", "Hoechst",
    "Hoehe", "Kuerzel", "Laender", "Laenderkennung", "Laenge", "Laeufe", "Laeufer", "Laeuferin", "Laeufers",
    "Laeuft", "Leihgebuehr", "Loesche", "Loeschen", "Loesung", "Massstab", "Moeglich", "Moeglichkeiten",
    "Naechste", "Naechsten", "Naechster", "Oeffnen", "Oesterreich", "Plaetze", "Problemfaelle", "Pruefbericht",
    "Pruefe", "Pruefen", "Pruefsumme", "Pruefung", "Pruefziffer", "Raender", "Raendern", "Reserveplaetze",
    "Rueckstand", "Ruecktaste", "Saetze", "Schliessen", "Schluessel", "Seitenraender", "Sondergebuehren",
    "Startkanaele", "Ueber", "Ueberblick", "Ueberpruefe", "Ueberpruefen", "Ueberschneidung",
    "Ueberschneidungen", "Ueberschr", "Ueberschreiben", "Uebersicht", "Uebersichten", "Ueberzaehlige",
    "Uebrige", "Unterstuetzung", "Unzulaessige", "Unzulaessiges", "Vakantplaetze", "Verfuegung", "Vorgaenger",
    "Vorlaeufig", "Vorlaeufiges", "Vorwaerts", "Waehle", "Waehlen", "Waehrung", "Wettkaempfe", "Zaehler",
    "Zaehlung", "Zurueck", "Zuruecksetzen", "Zusaetze", "aelter", "aelteren", "aendern", "angekuendigt",
    "ausfuehren", "ausgewaehlt", "ausgewaehlte", "ausgewaehlten", "auswaehlen", "auszuwaehlen", "benoetigt",
    "benoetigten", "beschaedigt", "beschraenken", "bestaetigen", "blaettern", "dafuer", "druecken", "duerfen",
    "einfuegen", "eingefuegt", "eingeschraenkt", "ergaenzen", "erhoehen", "erklaert", "ermoeglicht", "frueher",
    "frueheren", "frueherer", "fuer", "geaendert", "geaenderte", "gebuehr", "geloescht", "geoeffnet",
    "gewaehlte", "gewaehlten", "gewuenschte", "gewuenschten", "groesser", "gross", "gueltig", "gueltige",
    "gueltiger", "haengen", "haeufig", "heisst", "hinzufuegen", "hinzugefuegt", "hoechstens", "koennen",
    "koennte", "koennten", "laeuft", "loeschen", "moeglich", "moegliche", "moeglichen", "muessen", "muesste",
    "naechste", "naechsten", "noetig", "oeffnen", "pruefen", "rueckwaerts", "schliessen", "schreibgeschuetzt",
    "sorgfaeltig", "spaeter", "traegt", "ueber", "uebernehmen", "ueberpruefen", "ueberschreiben",
    "ueberschreibt", "ueberschrieben", "uebertragen", "uebertragene", "ueberzaehlige", "ueberzaehligen",
    "uebrig", "ungueltig", "ungueltige", "ungueltigen", "ungueltiger", "unterstuetzt", "unvollstaendig",
    "unvollstaendige", "unvollstaendigen", "unzulaessig", "unzulaessige", "veraendert", "verfuegbar",
    "vergroessern", "vollstaendig", "waehlen", "waere", "waeren", "weiss", "zurueckgenommen", "zurueckgesetzt",
    "zuruecksetzen", "zusaetzlich", "zusaetzliche", "zwoelf",
    };
    return words;
}

QStringList standInsIn(const QStringList &texts)
{
    // A word is a run of ASCII letters or characters from U+00C0 to U+017F. A word written with a
    // real umlaut, such as "Größe", is therefore one token that matches no entry, while digits,
    // spaces and punctuation end a word.
    static const QRegularExpression word(QStringLiteral("[A-Za-z\u00C0-\u017F]+"));
    QStringList found;
    for (const QString &text : texts) {
        // "\n" written into a text, and accelerator marks, do not split words.
        QString t = text;
        // Without this, an accelerator mark inside a word ("Schlie&ssen") would split it into two
        // pieces that match nothing. The report still quotes the original text.
        t.remove('&');
        for (auto it = word.globalMatch(t); it.hasNext();) {
            const QString w = it.next().captured();
            if (asciiStandIns().contains(w))
                found << w + QStringLiteral(" in \"") + text + '"';
        }
    }
    return found;
}

// Searches every button below the window, nested widgets included, and returns the first whose
// text without accelerator marks is exactly "Hilfe". Returns null when there is none, which the
// test turns into a fatal failure for windows that must have one.
QAbstractButton *helpButton(QWidget *window)
{
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (RemoveAmpersands(b->text()) == QStringLiteral("Hilfe"))
            return b;
    return nullptr;
}

// One window under test: a name for the trace, a factory that builds it for a given owner, and
// whether it must have a visible Hilfe button and a positive help context.
struct Window
{
    QString name;
    std::function<QWidget *(QWidget *main)> make;
    bool hasHelpButton = true;
};

class ProgramWindows : public ProgramWindowFixture
{
protected:
    // Registration must happen here so that RegisteredDialogs and CreateRegisteredDialog in
    // windows() can find the shell's dialogs.
    void SetUp() override { SetUpProgram([] { RegisterShellWindows(); }); }

    // Each registered dialog appears twice, once in mode 0 and once in mode 1, named for example
    // "Name/0". The others are built directly because they need arguments: the report, the serial
    // port or a label layout. These are fixture fields, so they live as long as the windows built
    // from them.
    std::vector<Window> windows()
    {
        std::vector<Window> list;
        for (const QString &name : RegisteredDialogs())
            for (int mode : {0, 1})
                list.push_back({name + '/' + QString::number(mode),
                                [name, mode](QWidget *owner) { return CreateRegisteredDialog(name, owner, mode); }});
        // These lambdas capture this, so the list is only usable while the fixture exists.
        list.push_back({"TDWPrintDialog", [this](QWidget *owner) { return new TDWPrintDialog(owner, report); }});
        list.push_back({"TPublishReportForm", [this](QWidget *owner) { return new TPublishReportForm(owner, report); }});
        list.push_back({"TInterfaceReportForm", [this](QWidget *owner) {
                            return new TInterfaceReportForm(owner, true, report);
                        }});
        list.push_back({"TLayoutTextDialog", [](QWidget *owner) {
                            return new TLayoutTextDialog(owner, QStringLiteral("Zeit"), QStringLiteral("Laufzeit"));
                        }});
        list.push_back({"TDWReportColSelectForm", [this](QWidget *owner) {
                            return new TDWReportColSelectForm(owner, report.LineColumns(1));
                        }});
        list.push_back({"TComDrv32CfgForm", [this](QWidget *owner) {
                            return new TComDrv32CfgForm(owner, &port, QString());
                        }});
        // Computed once while the list is built; the label-print and layout-definition windows
        // both use this file from the configured layout folder.
        const QString labels = AppCfg().LayoutDir + QStringLiteral("/Adressen3x8.lmf");
        list.push_back({"TDWLabelPrintDialog", [labels](QWidget *owner) { return new TDWLabelPrintDialog(owner, labels); }});
        list.push_back({"TLayoutDefDialog", [this, labels](QWidget *owner) {
                            // The dialog takes the layout by reference, so the fixture owns it.
                            // Each call destroys the previous layout. This is safe in the test
                            // loop because each window is deleted at the end of its iteration,
                            // before the next factory runs.
                            labelLayout = std::make_unique<TLabelLayout>(labels);
                            return new TLayoutDefDialog(owner, *labelLayout);
                        }});
        list.push_back({"TMLSelectForm", [this](QWidget *owner) {
                            return new TMLSelectForm(owner, *main->MLTranslator, AppCfg().DBLanguageId);
                        }});
        // Boxes that only inform: F1 opens the help, there is no button for it.
        list.push_back({"TPXHilfeInfoBox", [](QWidget *owner) { return new TPXHilfeInfoBox(owner); }, false});
        list.push_back({"TNetzwerkFehlerForm", [](QWidget *owner) { return new TNetzwerkFehlerForm(owner, owner); },
                        false});
        return list;
    }

    TRptDocument report;
    SerialPort port;
    std::unique_ptr<TLabelLayout> labelLayout;
};

TEST_F(ProgramWindows, HelpF1AndGermanSpelling)
{
    // Every check below goes through the main window, both as the owner of each dialog and for its
    // menus and shortcuts.
    ASSERT_TRUE(main);
    // The main window: menus and tool bar in German, F1 opens the contents.
    EXPECT_EQ(standInsIn(WindowTexts(main, false)), QStringList());
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(main, &f1);
    // F1 on the main window is expected to give an empty anchor rather than a section number.
    EXPECT_EQ(ShownHelpAnchor(), QString());
    // Quit after each help check, so the next ShownHelpAnchor reflects the next action rather than
    // this one.
    HelpViewer::Quit();

    // Alt+letter on every menu of the bar, Ctrl+Q ends.
    for (QAction *a : main->menuBar()->actions())
        EXPECT_TRUE(a->text().contains('&')) << a->text().toStdString();
    EXPECT_EQ(main->miExit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Collects the runtime class name of every window built. The final loop then requires each
    // registered name among them, which assumes a registered name equals the class name its dialog
    // reports.
    QSet<QString> seen;
    for (const Window &entry : windows()) {
        SCOPED_TRACE(entry.name.toStdString());
        // Although the main window is passed as owner, the unique_ptr deletes the window at the
        // end of each iteration. A null result aborts the whole test.
        std::unique_ptr<QWidget> window(entry.make(main));
        ASSERT_TRUE(window);
        // Showing the window and processing events settles layout, tab geometry and focus before
        // texts, tab rectangles and the focus widget are read.
        window->show();
        QCoreApplication::processEvents();
        seen << QString::fromLatin1(window->metaObject()->className());

        EXPECT_EQ(standInsIn(WindowTexts(window.get(), false)), QStringList());
        // No tab hidden behind scroll arrows or cut short.
        for (QTabBar *bar : window->findChildren<QTabBar *>())
            for (int i = 0; i < bar->count(); ++i)
                EXPECT_LE(bar->tabRect(i).right(), bar->width()) << bar->tabText(i).toStdString();
        // Each labelled button has its Alt+letter, no two the same.
        EXPECT_EQ(AcceleratorFaults(window.get(), [](const QAbstractButton *b) { return b->text() == "..."; }),
                  QStringList());

        // The positive context and the two help paragraphs are required only for windows with a
        // Hilfe button. For the others, the context only decides what F1 must show.
        const int context = HelpContextOf(window.get());
        if (entry.hasHelpButton) {
            EXPECT_GT(context, 0);
            EXPECT_GE(HelpSectionParagraphs(context), 2) << "help section " << context;
            QAbstractButton *help = helpButton(window.get());
            ASSERT_TRUE(help) << "no Hilfe";
            EXPECT_TRUE(help->isVisible());
            EXPECT_TRUE(help->isEnabled());
            help->click();
            // The anchor must be the context written in decimal, for example context 4120 gives
            // anchor "4120".
            EXPECT_EQ(ShownHelpAnchor(), QString::number(context)) << "Hilfe";
            HelpViewer::Quit();
        }
        // F1 goes to the focused child when there is one, as it would from the keyboard. A child
        // that swallows F1 therefore fails the check.
        QWidget *target = window->focusWidget() ? window->focusWidget() : window.get();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(target, &key);
        // A window without a positive context must give an empty anchor on F1.
        EXPECT_EQ(ShownHelpAnchor(), context > 0 ? QString::number(context) : QString()) << "F1";
        HelpViewer::Quit();
        // Any message box raised while building or using the window fails that window. Clearing
        // the list keeps one window's boxes from failing the next.
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
        messages.shown.clear();
    }
    // Every dialog the main window opens by name was among them.
    for (const QString &name : RegisteredDialogs())
        EXPECT_TRUE(seen.contains(name)) << name.toStdString();
}

// Tool-bar pictures are drawn when the theme has none, and a disabled
// button's picture is greyed.
TEST_F(ProgramWindows, ToolBarIconsAndTheirDisabledLook)
{
    // Covers every kind whose value runs from 0 up to and including Help.
    for (int k = 0; k <= int(ProgramIconKind::Help); ++k) {
        const QIcon icon = DrawnProgramIcon(ProgramIconKind(k));
        // The same icon rendered at 22 pixels in the normal and the disabled mode; the two images
        // must differ.
        const QImage normal = icon.pixmap(22, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(22, QIcon::Disabled).toImage();
        EXPECT_FALSE(normal.isNull()) << k;
        EXPECT_NE(normal, disabled) << k;
        // Greyed: no strongly coloured pixel is left.
        bool coloured = false;
        for (int y = 0; y < disabled.height(); ++y)
            for (int x = 0; x < disabled.width(); ++x) {
                const QColor c = disabled.pixelColor(x, y);
                // A pixel counts as coloured when it is more than half opaque (alpha above 128 of
                // 255) and its HSV saturation is above 80 of 255. Opaque pure red, with saturation
                // 255, fails; a grey, with saturation 0, passes.
                coloured = coloured || (c.alpha() > 128 && c.hsvSaturation() > 80);
            }
        EXPECT_FALSE(coloured) << k;
    }
    // A disabled tool-bar button must still carry an icon.
    main->tbErgebnisse->setEnabled(false);
    EXPECT_FALSE(main->tbErgebnisse->icon().isNull());
}

// The first start opens the main window at three quarters of the screen,
// centred, and the status bar shows today's date.
TEST_F(ProgramWindows, FirstStartSizeAndTodaysDate)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Several rounds of event processing, so sizing and centring that happen after the first
    // events are done before measuring.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Three quarters of the available size in integer arithmetic, but never below the minimum,
    // within 2 pixels. For example, an available width of 1920 gives 1440. Only the horizontal
    // centre is checked.
    EXPECT_NEAR(main->width(), qMax(main->minimumWidth(), screen.width() * 3 / 4), 2);
    EXPECT_NEAR(main->height(), qMax(main->minimumHeight(), screen.height() * 3 / 4), 2);
    EXPECT_NEAR(main->geometry().center().x(), screen.center().x(), 2);
    auto *date = main->findChild<QLabel *>("lbl_Datum");
    ASSERT_TRUE(date);
    // Only the end of the label is fixed, so any text may come before today's short date.
    EXPECT_TRUE(date->text().endsWith(DaysToShortStr(DateToDays(QDate::currentDate())))) << date->text().toStdString();

    // The size it had last time, once there is one.
    main->resize(900, 650);
    main->close();
    // The old window is deleted and a new one made by Create, so the 900×650 size must survive
    // from one instance to the next.
    delete main.data();
    main = TPXMainForm::Create();
    EXPECT_EQ(main->size(), QSize(900, 650));
}

// The status bar says when the sessions found the database server gone and
// when it answered again; nothing while it never went away.
TEST_F(ProgramWindows, StatusBarTellsWhenTheServerIsAwayAndBack)
{
    auto *server = main->findChild<QLabel *>("lbl_Server");
    ASSERT_TRUE(server);
    // At start the label must equal what ServerStatusText gives for a reachable server at the last
    // change time.
    EXPECT_EQ(server->text(), ServerStatusText(true, ServerStatus::instance().changedAt()));
    struct Step
    {
        bool reachable;
        const char *startsWith;
        bool red;
    };
    // The order matters: the "again reachable" text is only expected after an outage has been
    // reported.
    const std::vector<Step> steps = {
        {false, "Server nicht erreichbar seit ", true},
        {true, "Server wieder erreichbar seit ", false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.startsWith);
        ServerStatus::report(step.reachable, QStringLiteral("connection refused"));
        // The expected time is read from changedAt after each report and formatted as hours,
        // minutes and seconds. The label must therefore show the moment of this change, not an
        // earlier one.
        const QString at = ServerStatus::instance().changedAt().toString("HH:mm:ss");
        EXPECT_EQ(server->text(), QString(step.startsWith) + at);
        // Red means the style sheet contains "color". The tooltip puts the library's text in
        // parentheses after the German sentence and is empty once the server answers again.
        EXPECT_EQ(server->styleSheet().contains("color"), step.red);
        // The client library's words after ours, in one line.
        EXPECT_EQ(server->toolTip(),
                  step.red ? QString("Der Datenbank-Server antwortet nicht. (connection refused)") : QString());
    }
    // A reachable status with a null change time gives empty text: the server never went away.
    EXPECT_EQ(ServerStatusText(true, QDateTime()), QString());
}

} // namespace
