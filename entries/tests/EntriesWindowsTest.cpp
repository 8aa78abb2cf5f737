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
#include "entries/PXMldDirektForm.h"
#include "entries/PXMldImportForm.h"
#include "entries/OLArchivSuchenForm.h"
#include "entries/OLMldClubForm.h"
#include "entries/PXMldKategorienForm.h"
#include "entries/PXMldTeilnehmerForm.h"
#include "entries/PXSILostForm.h"
#include "entries/SuchTeilnForm.h"
#include "entries/tests/CompetitionFolder.h"

#include "controls/HelpContext.h"
#include "core/PXWKDaten.h"
#include "controls/WindowUtil.h"
#include "core/TeilnImport.h"
#include "platform/widgets/HelpViewer.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/RptGrids.h"
#include "reports/TeilnExport.h"
#include "shell/PXWKImportForm.h"
#include "shell/ShellWindows.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "testing/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Words of these windows' kind as they would be spelled without umlauts.
const QRegularExpression AsciiUmlaut(
    QStringLiteral("\\b(\\w*(waehl|loesch|Laeuf|laeuf|Schluess|fuer|Fuer|Ueber|ueber|zurueck|Zurueck|"
                   "Vorwaert|aender|Aender|unvollstaend|Waehl|Loesch|Schliess|schliess)\\w*)\\b"));

// Accelerator ampersands are removed before matching, so a marked word such as "L&oeschen" is
// still found. The original texts are returned so a failure shows them as the window holds them.
QStringList asciiUmlauts(const QStringList &texts)
{
    QStringList found;
    for (const QString &t : texts)
        if (AsciiUmlaut.match(QString(t).remove('&')).hasMatch())
            found << t;
    return found;
}

class EntriesWindows : public ProgramWindowFixture
{
protected:
    // Registers the shell and entries windows, then adds category 1 so windows that need a
    // category have one. There are no clubs yet.
    void SetUp() override
    {
        SetUpProgram([] {
            RegisterShellWindows();
            RegisterEntriesWindows();
        });
        AddRow(WKDaten().WKFolder, QStringLiteral("Kat"),
               {{QStringLiteral("KatNr"), 1}, {QStringLiteral("KatKurz"), QStringLiteral("H21")},
                {QStringLiteral("KatLang"), QStringLiteral("Herren")}});
    }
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
        // A competition number is set and the menu state refreshed so the item is enabled before
        // it is triggered.
        WKCfg().WKNr = 1;
        main->UpdateMenuState();
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        // Processing events lets the opened window appear before FindFormOfClass searches for it.
        QCoreApplication::processEvents();
        QWidget *window = c.find();
        ASSERT_TRUE(window);
        // Titles are compared without accelerator ampersands.
        EXPECT_EQ(RemoveAmpersands(window->windowTitle()), QLatin1String(c.caption));
        window->close();
    }
}

// Storing a row with Enter starts the next one at once; it is proposed the
// next free number as a row started with Insert is, so it can be stored too.
TEST_F(EntriesWindows, TheRowAfterAStoredOneIsNumberedAsANewOne)
{
    const struct
    {
        const char *window;
        std::function<TChildFormAllg *()> make;
        QString numberField;
        std::vector<std::pair<QString, QVariant>> first, second;
        // Categories start at 2 because SetUp stored category 1. Clubs start at 1 because the
        // fixture has none.
        int firstNumber, secondNumber;
    } cases[] = {
        {"Kategorien", [this] { return TChildFormAllg::Create<TPXMldKategorienForm>(main, nullptr); },
         QStringLiteral("KatNr"),
         {{QStringLiteral("KatKurz"), QStringLiteral("D21")}, {QStringLiteral("KatLang"), QStringLiteral("Damen")},
          {QStringLiteral("Startgeld"), 8.0}},
         {{QStringLiteral("KatKurz"), QStringLiteral("H35")}, {QStringLiteral("KatLang"), QStringLiteral("Herren 35")}},
         2, 3},
        {"Vereine", [this] { return TChildFormAllg::Create<TOLMldClubForm>(main, nullptr); }, QStringLiteral("ClubNr"),
         {{QStringLiteral("Ort"), QStringLiteral("Bonn")}, {QStringLiteral("Abk"), QStringLiteral("OLG")}},
         {{QStringLiteral("Ort"), QStringLiteral("Köln")}, {QStringLiteral("Abk"), QStringLiteral("SV")}}, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        QPointer<TChildFormAllg> window(c.make());
        ASSERT_TRUE(window);
        window->show();
        Table *rows = window->findChild<Table *>(QStringLiteral("ChildDB"));
        ASSERT_TRUE(rows);
        window->miInsertClick();
        EXPECT_EQ(rows->fieldByName(c.numberField).asInteger(), c.firstNumber);
        for (const auto &[field, value] : c.first)
            rows->setValue(field, value);
        window->miPostClick();
        // Posting a new row starts the next one in Insert. Without that, the second half of the
        // case has nothing to number.
        ASSERT_EQ(rows->state(), TableState::Insert) << "no next row";
        EXPECT_EQ(rows->fieldByName(c.numberField).asInteger(), c.secondNumber);
        for (const auto &[field, value] : c.second)
            rows->setValue(field, value);
        window->miPostClick();
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
        // A separate Table on the same folder confirms the second row was stored, not just held by
        // the window.
        Table stored(WKDaten().WKFolder, rows->tableName());
        stored.open();
        EXPECT_TRUE(stored.locate(c.numberField, c.secondNumber));
        messages.shown.clear();
        // The second post started a third empty row; cancelling it lets the window close without
        // an unfinished entry.
        window->miCancelClick();
        window->close();
        delete window.data();
    }
}

// A row refused for an empty field says which field, by the name the window
// shows it under.
TEST_F(EntriesWindows, AnIncompleteEntryNamesItsField)
{
    // Club 1 is added so the entry windows have a club to assign and refuse only for the empty
    // field.
    AddRow(WKDaten().WKFolder, QStringLiteral("Club"),
           {{QStringLiteral("ClubNr"), 1}, {QStringLiteral("Ort"), QStringLiteral("Bonn")}});
    const struct
    {
        const char *window;
        std::function<TChildFormAllg *()> make;
        std::vector<std::pair<QString, QVariant>> values;
        QString message;
    } cases[] = {
        {"Kategorien", [this] { return TChildFormAllg::Create<TPXMldKategorienForm>(main, nullptr); },
         {{QStringLiteral("KatKurz"), QStringLiteral("D21")}, {QStringLiteral("KatLang"), QVariant()}},
         QStringLiteral("unvollständige Eingabe: Lang")},
        {"Vereine", [this] { return TChildFormAllg::Create<TOLMldClubForm>(main, nullptr); },
         {{QStringLiteral("Abk"), QStringLiteral("OLG")}}, QStringLiteral("unvollständige Eingabe: Ort")},
        {"Meldungen", [this] { return TChildFormAllg::Create<TPXMldTeilnehmerForm>(main, nullptr); },
         {{QStringLiteral("KatNr"), 1}}, QStringLiteral("unvollständige Eingabe: Nachname")},
        {"Direkt-Meldungen", [this] { return TChildFormAllg::Create<TPXMldDirektForm>(main, nullptr); },
         {{QStringLiteral("KatNr"), 1}}, QStringLiteral("unvollständige Eingabe: Nachname")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        QPointer<TChildFormAllg> window(c.make());
        ASSERT_TRUE(window);
        window->show();
        Table *rows = window->findChild<Table *>(QStringLiteral("ChildDB"));
        ASSERT_TRUE(rows);
        // Some windows open already inserting; a second insert there is not wanted.
        if (rows->state() != TableState::Insert)
            window->miInsertClick();
        for (const auto &[field, value] : c.values)
            rows->setValue(field, value);
        // Each case leaves one required field empty. The message names it by the label the window
        // shows, such as "Lang" for KatLang.
        EXPECT_THROW(window->miPostClick(), SilentAbort);
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        messages.shown.clear();
        window->miCancelClick();
        window->close();
        delete window.data();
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
    // SILost is opened from the archive database, where the lost-card windows read it.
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
    // An archive participant whose name has an umlaut, so the archive windows have a row with real
    // umlauts among the texts checked.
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
        // Texts of the window and its children go through asciiUmlauts; any match is a spelling
        // like "fuer" for "für".
        EXPECT_EQ(asciiUmlauts(WindowTexts(window, true)), QStringList());
        // Tool-bar buttons are reached by their menu items.
        EXPECT_EQ(AcceleratorFaults(window, [](const QAbstractButton *b) { return b->inherits("QToolButton"); }),
                  QStringList());
        // Every window must have a help context above 0 with at least two paragraphs. Dialogs must
        // also show a "Hilfe" button that opens that same anchor.
        QAbstractButton *help = ShownHelpButton(window);
        const int context = HelpContextOf(window);
        EXPECT_GT(context, 0);
        EXPECT_GE(HelpSectionParagraphs(context), 2) << "help section " << context;
        if (qobject_cast<QDialog *>(window)) {
            ASSERT_TRUE(help) << "no Hilfe";
            help->click();
            EXPECT_EQ(ShownHelpAnchor(), QString::number(context)) << "Hilfe";
            HelpViewer::Quit();
        }
        // F1 goes to the focused widget when there is one, as a key press would, and must open the
        // same help anchor.
        QWidget *target = window->focusWidget() ? window->focusWidget() : window.data();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(target, &key);
        EXPECT_EQ(ShownHelpAnchor(), QString::number(context)) << "F1";
        // The viewer is quit after each check so the next anchor read comes from a fresh opening.
        HelpViewer::Quit();
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
        messages.shown.clear();
        window->close();
        delete window.data();
    }
}

// Cards are numbered up to 16,777,215: every grid of the entries that shows
// a card number shows all eight digits.
TEST_F(EntriesWindows, CardNumberColumnsShowEightDigits)
{
    const QString wk = WKDaten().WKFolder;
    const QString archive = WKDaten().ArchiveFolder;
    AddRow(wk, QStringLiteral("Club"), {{QStringLiteral("ClubNr"), 1}, {QStringLiteral("Ort"), QStringLiteral("Bonn")}});
    // 16777215 is the highest card number and has eight digits. Each listed window must show it in
    // at least one cell, and no cell may cut it short.
    AddRow(wk, QStringLiteral("Teiln"),
           {{QStringLiteral("IdNr"), 1}, {QStringLiteral("Name"), QStringLiteral("Läufer")}, {QStringLiteral("KatNr"), 1},
            {QStringLiteral("ClubNr"), 1}, {QStringLiteral("SIKartenNr1"), 16777215}});
    AddRow(archive, QStringLiteral("ArTeiln"),
           {{QStringLiteral("IdNr"), 1}, {QStringLiteral("Name"), QStringLiteral("Läufer")},
            {QStringLiteral("SIKartenNr"), 16777215}});
    AddRow(archive, QStringLiteral("SILost"),
           {{QStringLiteral("SIKartenNr"), 16777215}, {QStringLiteral("Text"), QStringLiteral("verloren")}});
    AppCfg().ShowSICardno = true; // the entry grid's card column is an option
    const std::vector<std::pair<const char *, std::function<QWidget *()>>> windows = {
        {"TPXMldTeilnehmerForm", [this] { return TChildFormAllg::Create<TPXMldTeilnehmerForm>(main, nullptr); }},
        {"TOLArchivSuchenForm", [this] { return TOLArchivSuchenForm::Open(main, nullptr); }},
        {"TPXSILostForm", [this] { return TChildFormAllg::Create<TPXSILostForm>(main, nullptr); }},
        {"TBereichSILostForm", [this] { return new TBereichSILostForm(main); }},
    };
    for (const auto &[name, make] : windows) {
        SCOPED_TRACE(name);
        QPointer<QWidget> window(make());
        ASSERT_TRUE(window);
        window->show();
        QCoreApplication::processEvents();
        // CellsShowing counts the cells showing the text and lists those that show it only in
        // part; that list must be empty.
        const GridCells cells = CellsShowing(window, QStringLiteral("16777215"));
        EXPECT_GE(cells.shown, 1);
        EXPECT_EQ(cells.cut.join(", ").toStdString(), "");
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
        window->close();
        delete window.data();
    }
}

} // namespace

// The entry import's result counts under "Geändert" only the clubs it wrote
// anew; adding only, under "Gefunden", every club it met.
TEST_F(EntriesWindows, TheImportReportCountsAClubFoundUnchangedOnlyAsFound)
{
    const QString folder = WKDaten().WKFolder;
    AddRow(folder, QStringLiteral("Club"),
           {{QStringLiteral("ClubNr"), 1}, {QStringLiteral("Abk"), QStringLiteral("TSV")},
            {QStringLiteral("Ort"), QStringLiteral("Musterhausen")}});
    // Builds one CSV line with TeilnCol::Count fields, all empty but those set, joined by ';'.
    // Both participants name club 1 with the Abk and Ort already stored.
    const auto line = [](int stnr, const QString &name) {
        QStringList f(TeilnCol::Count);
        f[TeilnCol::Stnr] = QString::number(stnr);
        f[TeilnCol::Name] = name;
        f[TeilnCol::Vorname] = QStringLiteral("Anna");
        f[TeilnCol::ClubNr] = QStringLiteral("1");
        f[TeilnCol::Abk] = QStringLiteral("TSV");
        f[TeilnCol::Ort] = QStringLiteral("Musterhausen");
        f[TeilnCol::KatNr] = QStringLiteral("1");
        return f.join(QLatin1Char(';'));
    };
    const QString file = home.file(QStringLiteral("meldungen.csv"));
    // Header and two lines with CRLF endings, written as Latin-1 bytes.
    writeFileBytes(file, (TeilnHeader() + "\r\n" + line(5, "Berger") + "\r\n" + line(6, "Lenz") + "\r\n").toLatin1());
    const struct
    {
        const char *mode;
        QRadioButton *TPXMldImportForm::*radio;
        // The three counts are inserted, changed or found, and errors. Adding and changing counts
        // nothing for the unchanged club; adding only counts it as found once per line, 2.
        const char *clubs; // inserted, changed or found, errors
    } cases[] = {
        {"add and change", &TPXMldImportForm::rb_TeilnAddUpdate, "0|0|0"},
        {"add only", &TPXMldImportForm::rb_TeilnAdd, "0|2|0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        QPointer<TPXMldImportForm> form = TChildFormAllg::Create<TPXMldImportForm>(main, nullptr);
        ASSERT_TRUE(form);
        form->rb_CSV->setChecked(true);
        form->fld_ImportFilename->setText(file);
        (form->*c.radio)->setChecked(true);
        form->rb_WKImportClubUse->setChecked(true);
        // The import runs in report mode. If it does not get there, the messages shown are printed
        // with the failure.
        form->miReportClick();
        ASSERT_TRUE(form->InReportMode()) << messages.texts().join(" | ").toStdString();
        const TReportGrid &doc = *form->Reports().CurrentGrid;
        const TRptLabelListe &columns = doc.LineColumns(2);
        // The placeholder stays when no report row is labelled "Vereine", so a missing row fails
        // visibly.
        QString clubs = QStringLiteral("<no row>");
        for (int i = 0; i < doc.Rows.Count(); ++i) {
            const QStringList cells = doc.Rows.Strings[i].split('\t');
            // The row label and the three counts are read at the column positions FindColumn gives
            // for the line columns of kind 2.
            if (cells.value(columns.FindColumn(0, 1)) == QLatin1String("Vereine"))
                clubs = QStringList{cells.value(columns.FindColumn(0, 2)), cells.value(columns.FindColumn(0, 3)),
                                    cells.value(columns.FindColumn(0, 4))}
                            .join('|');
        }
        EXPECT_EQ(clubs, c.clubs);
        // Report mode is left before the window is deleted, and the next case opens a new one.
        form->miReportEndeClick();
        delete form.data();
    }
}
