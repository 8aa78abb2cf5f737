// The windows and dialogs of the entries, opened from a running main window
// under the German translation table: the menu items open their windows,
// each has "Hilfe" and F1 at its own help section with a few
// paragraphs, its buttons carry an Alt+letter, and no text spells an umlaut
// in ASCII.
#include "entries/ArchivDialogs.h"
#include "entries/ArchivRules.h"
#include "entries/BerTeilnForms.h"
#include "entries/ClubDialogs.h"
#include "entries/EntriesWindows.h"
#include "entries/KatDialogs.h"
#include "entries/PXMldImportForm.h"
#include "entries/OLArchivSuchenForm.h"
#include "entries/OLMldClubForm.h"
#include "entries/PXMldKategorienForm.h"
#include "entries/PXMldTeilnehmerForm.h"
#include "entries/PXSILostForm.h"
#include "entries/SuchTeilnForm.h"

#include "controls/Accelerators.h"
#include "core/AppCfg.h"
#include "controls/HelpContext.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "controls/WindowUtil.h"
#include "platform/widgets/HelpViewer.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "shell/FormRegistry.h"
#include "shell/PXMainForm.h"
#include "shell/PXWKImportForm.h"
#include "shell/ShellWindows.h"
#include "shell/UrMainAllgForm.h"
#include "testing/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Words of these windows' kind as they would be spelled without umlauts.
const QRegularExpression AsciiUmlaut(
    QStringLiteral("\\b(\\w*(waehl|loesch|Laeuf|laeuf|Schluess|fuer|Fuer|Ueber|ueber|zurueck|Zurueck|"
                   "Vorwaert|aender|Aender|unvollstaend|Waehl|Loesch|Schliess|schliess)\\w*)\\b"));

QStringList visibleTexts(QWidget *window)
{
    QStringList texts{window->windowTitle()};
    const auto add = [&texts](const QString &t) {
        if (!t.isEmpty())
            texts << t;
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        add(w->toolTip());
        if (auto *l = qobject_cast<QLabel *>(w))
            add(l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            add(b->text());
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            add(g->title());
        else if (auto *c = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < c->count(); ++i)
                add(c->itemText(i));
        else if (auto *h = qobject_cast<QHeaderView *>(w); h && h->model())
            for (int i = 0; i < h->count(); ++i)
                add(h->model()->headerData(i, h->orientation()).toString());
    }
    for (QAction *a : window->findChildren<QAction *>()) {
        if (a->isVisible()) {
            add(a->text());
            add(a->toolTip());
        }
    }
    return texts;
}

QStringList asciiUmlauts(const QStringList &texts)
{
    QStringList found;
    for (const QString &t : texts)
        if (AsciiUmlaut.match(QString(t).remove('&')).hasMatch())
            found << t;
    return found;
}

QString shownAnchor()
{
    QTextBrowser *browser = HelpViewer::Browser();
    return browser && HelpViewer::Window()->isVisible() ? browser->property("HelpAnchor").toString()
                                                         : QStringLiteral("<no help>");
}

int paragraphsOfSection(int context)
{
    QFile file(AppHelpName());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString html = QString::fromUtf8(file.readAll());
    const qsizetype start = html.indexOf(QStringLiteral("name=\"%1\"").arg(context));
    if (start < 0)
        return 0;
    qsizetype end = html.indexOf(QStringLiteral("<h2"), start);
    return int(html.mid(start, (end < 0 ? html.size() : end) - start).count(QStringLiteral("<p>")));
}

class EntriesWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName(QStringLiteral("Pendrix"));
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
        SetAppCfg(std::make_unique<TPXAppCfg>());
        SetWKCfg(std::make_unique<TPXWKCfg>());
        TUrWKDaten::WKPrefix = QStringLiteral("PXWK");
        SetWKDaten(TPXWKDaten::Create(AppCfg(), WKCfg()));
        ASSERT_TRUE(EnsureTranslationTable());
        ASSERT_TRUE(EnsureHelpFile(AppHelpName()));
        InstallDefaultLayouts();
        TPXWKCfg cfg;
        cfg.WKNr = 1;
        cfg.Name = QStringLiteral("Stadtlauf");
        cfg.ChipSystem = 1;
        cfg.StZTDate[1] = cfg.ZTDate = DateToDays(QDate(2024, 9, 15));
        cfg.StZT[1] = cfg.ZT = 36000;
        ASSERT_EQ(WKDaten().CreateWK(cfg), 0);
        WKCfg().WKNr = 1;
        ASSERT_EQ(WKDaten().OpenWK(), 0);
        AppCfg().SetLastWK(1);
        {
            Table kat(WKDaten().WKFolder, QStringLiteral("Kat"));
            kat.open();
            kat.append();
            kat.setValue(QStringLiteral("KatNr"), 1);
            kat.setValue(QStringLiteral("KatKurz"), QStringLiteral("H21"));
            kat.setValue(QStringLiteral("KatLang"), QStringLiteral("Herren"));
            kat.post();
        }
        ClearFormRegistry();
        RegisterShellWindows();
        RegisterEntriesWindows();
        InstallHelpKey();
        InstallAccelerators();
        main = TPXMainForm::Create();
    }
    void TearDown() override
    {
        HelpViewer::Quit();
        delete main.data();
        ClearFormRegistry();
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
    }

    TempHome home;
    ScriptedMessages messages;
    QPointer<TPXMainForm> main;
};

TEST_F(EntriesWindows, MenuOpensTheWindows)
{
    ASSERT_TRUE(main);
    const struct
    {
        const char *item;
        std::function<QWidget *()> find;
        const char *caption;
    } cases[] = {
        {"miCfgKategorien", [] { return FindFormOfClass<TPXMldKategorienForm>(); }, "Kategorien"},
        {"miMldVereine", [] { return FindFormOfClass<TOLMldClubForm>(); }, "Vereine"},
        {"miSILost", [] { return FindFormOfClass<TPXSILostForm>(); }, "Verlorene SI-Karten"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        QAction *item = main->findChild<QAction *>(QLatin1String(c.item));
        ASSERT_TRUE(item);
        WKCfg().WKNr = 1;
        main->UpdateMenuState();
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        QCoreApplication::processEvents();
        QWidget *window = c.find();
        ASSERT_TRUE(window);
        EXPECT_EQ(RemoveAmpersands(window->windowTitle()), QLatin1String(c.caption));
        window->close();
    }
}

TEST_F(EntriesWindows, HelpF1AcceleratorsAndGermanSpelling)
{
    Table kat(WKDaten().WKFolder, QStringLiteral("Kat"));
    Table club(WKDaten().WKFolder, QStringLiteral("Club"));
    Table teiln(WKDaten().WKFolder, QStringLiteral("Teiln"));
    Table adress(WKDaten().WKFolder, QStringLiteral("Adress"));
    Table silost;
    silost.setTableName(QStringLiteral("SILost"));
    WKDaten().SetArchiveDatabase(silost);
    for (Table *t : {&kat, &club, &teiln, &adress, &silost})
        t->open();
    teiln.setIndexName(QStringLiteral("Name"));
    Table arTeiln(WKDaten().ArchiveFolder, QStringLiteral("ArTeiln"));
    Table arClub(WKDaten().ArchiveFolder, QStringLiteral("ArClub"));
    Table arAdress(WKDaten().ArchiveFolder, QStringLiteral("ArAdress"));
    Table catMap;
    catMap.setMemoryTable(ArchiveCatMapDef());
    for (Table *t : {&arTeiln, &arClub, &arAdress, &catMap})
        t->open();
    arTeiln.append();
    arTeiln.setValue(QStringLiteral("IdNr"), 1);
    arTeiln.setValue(QStringLiteral("Name"), QStringLiteral("Läufer"));
    arTeiln.post();
    const std::vector<std::pair<const char *, std::function<QWidget *()>>> windows = {
        {"TPXMldKategorienForm",
         [this] { return TChildFormAllg::Create<TPXMldKategorienForm>(main, nullptr); }},
        {"TPXMldImportForm", [this] { return TChildFormAllg::Create<TPXMldImportForm>(main, nullptr); }},
        {"TPXWKImportForm", [this] { return TChildFormAllg::Create<TPXWKImportForm>(main, nullptr); }},
        {"TPXMldTeilnehmerForm",
         [&] {
             // The entry window needs a club to open.
             club.append();
             club.setValue(QStringLiteral("ClubNr"), 1);
             club.setValue(QStringLiteral("Ort"), QStringLiteral("Bonn"));
             club.post();
             return TChildFormAllg::Create<TPXMldTeilnehmerForm>(main, nullptr);
         }},
        {"TSuchKatForm", [&] { return new TSuchKatForm(main, kat); }},
        {"TMoveKatForm", [&] { return new TMoveKatForm(main, kat); }},
        {"TBereichKatForm", [&] { return new TBereichKatForm(main, false); }},
        {"TSuchTeilnForm", [&] { return new TSuchTeilnForm(main, 1, kat, club, teiln); }},
        {"TBereichPXTeilnForm", [&] { return new TBereichPXTeilnForm(main, 1); }},
        {"TBereichMeldungTzForm", [&] { return new TBereichMeldungTzForm(main, false); }},
        {"TBereichAdressForm", [&] { return new TBereichAdressForm(main, false); }},
        {"TOLMldClubForm", [this] { return TChildFormAllg::Create<TOLMldClubForm>(main, nullptr); }},
        {"TSuchClubForm", [&] { return new TSuchClubForm(main, club); }},
        {"TBereichClubForm", [&] { return new TBereichClubForm(main, false); }},
        {"TClubForm", [&] { return new TClubForm(main, 0, club, adress); }},
        {"TAdressForm", [&] { return new TAdressForm(main, -1, QStringLiteral("Vakant"), adress); }},
        {"TPXSILostForm", [this] { return TChildFormAllg::Create<TPXSILostForm>(main, nullptr); }},
        {"TSuchSILostForm", [&] { return new TSuchSILostForm(main, silost); }},
        {"TBereichSILostForm", [&] { return new TBereichSILostForm(main); }},
        {"TOLSILostImportForm", [this] { return TChildFormAllg::Create<TOLSILostImportForm>(main, nullptr); }},
        {"TOLArchivSuchenForm", [this] { return TOLArchivSuchenForm::Open(main, nullptr); }},
        {"TPXMldAltKatForm", [&] { return new TPXMldAltKatForm(main, catMap); }},
        {"TOLMldDirClubArchivForm", [&] { return new TOLMldDirClubArchivForm(main, club, adress, arClub, arAdress); }},
    };
    for (const auto &[name, make] : windows) {
        SCOPED_TRACE(name);
        QPointer<QWidget> window(make());
        ASSERT_TRUE(window);
        window->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(asciiUmlauts(visibleTexts(window)), QStringList());
        QSet<QChar> letters;
        QAbstractButton *help = nullptr;
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
            // Tool-bar buttons are reached by their menu items.
            if (b->text().isEmpty() || !b->isVisibleTo(window) || b->inherits("QToolButton"))
                continue;
            if (RemoveAmpersands(b->text()) == QStringLiteral("Hilfe"))
                help = b;
            const qsizetype at = b->text().indexOf('&');
            ASSERT_GE(at, 0) << b->text().toStdString();
            EXPECT_FALSE(letters.contains(b->text().at(at + 1).toLower())) << b->text().toStdString();
            letters.insert(b->text().at(at + 1).toLower());
        }
        const int context = HelpContextOf(window);
        EXPECT_GT(context, 0);
        EXPECT_GE(paragraphsOfSection(context), 2) << "help section " << context;
        if (qobject_cast<QDialog *>(window)) {
            ASSERT_TRUE(help) << "no Hilfe";
            help->click();
            EXPECT_EQ(shownAnchor(), QString::number(context)) << "Hilfe";
            HelpViewer::Quit();
        }
        QWidget *target = window->focusWidget() ? window->focusWidget() : window.data();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(target, &key);
        EXPECT_EQ(shownAnchor(), QString::number(context)) << "F1";
        HelpViewer::Quit();
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
        messages.shown.clear();
        window->close();
        delete window.data();
    }
}

} // namespace
