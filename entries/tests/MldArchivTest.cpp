// Runners taken from the archive window into the participant entry window,
// offscreen on a real competition and archive: the entry that results, and
// a cancelled entry that leaves every table as it was.
#include "entries/ArchivDialogs.h"
#include "entries/MldArchivLink.h"
#include "entries/OLArchivSuchenForm.h"
#include "entries/PXMldDirektForm.h"
#include "entries/PXMldTeilnehmerForm.h"

#include "controls/DWDBEdit.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "entries/tests/CompetitionFolder.h"
#include "testing/ModalDialogs.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QCoreApplication>
#include <QDate>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

#include <map>

// Makes the participant window's protected archive link and entry table public through
// using-declarations, so the tests can drive and inspect them; the constructors are inherited
// unchanged.
class TTestMldForm : public TPXMldTeilnehmerForm
{
    Q_OBJECT
public:
    using TPXMldTeilnehmerForm::TPXMldTeilnehmerForm;
    using TPXMldTeilnehmerForm::Archiv;
    using TPXMldTeilnehmerForm::ChildDB;
};

// Does the same for the on-the-day entry window and also exposes the four input controls that the
// direct tests type into, focus, or compare against the focused widget.
class TTestDirektArchivForm : public TPXMldDirektForm
{
    Q_OBJECT
public:
    using TPXMldDirektForm::TPXMldDirektForm;
    using TPXMldDirektForm::Archiv;
    using TPXMldDirektForm::ChildDB;
    using TPXMldDirektForm::fld_ClubNr;
    using TPXMldDirektForm::fld_KatNr;
    using TPXMldDirektForm::fld_Name;
    using TPXMldDirektForm::fld_SIKartenNr;
};

namespace {

// Builds a competition and its archive on disk before each test, with the rows and options that
// the expectations below depend on.
class MldArchivTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The singletons from an earlier test are released first, so each test builds its
        // competition from fresh data and configuration.
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
        EnsureTranslationTable();
        InstallDefaultLayouts();
        WKCfg().WKNr = 6;
        // CreateWK receives WKCfg, so the competition number has to be set before it; if either
        // step fails, SetUp stops here.
        ASSERT_EQ(WKDaten().CreateWK(WKCfg()), 0);
        ASSERT_EQ(WKDaten().OpenWK(), 0);
        wk = WKDaten().WKFolder;
        ar = WKDaten().ArchiveFolder;
        // Moser's year of birth is derived from today's year, so she is always 12; with a female
        // sex this leads the quick-mode test to D10, whose lower age is 10.
        const int year = QDate::currentDate().year();
        // Four competition categories with a sex and a lower age, numbered 1, 2, 3 and 5; the gap
        // means that the expected 5 can only come from D10.
        for (auto [nr, kurz, male, age] : std::vector<std::tuple<int, const char *, bool, int>>{
                 {1, "H21", true, 21}, {2, "D21", false, 21}, {3, "H12", true, 10}, {5, "D10", false, 10}})
            AddRow(wk, "Kat", {{"KatNr", nr}, {"KatKurz", kurz}, {"KatLang", kurz}, {"Maennlich", male},
                            {"AlterVon", age}, {"Startgeld", 10.0}});
        // The competition has only club 1, so a club copied from the archive gets number 2 in the
        // tests below.
        AddRow(wk, "Club", {{"ClubNr", 1}, {"Ort", "Wien"}, {"Abk", "OLC"}});
        // Huber holds IdNr 1 and is the existing row that the overwrite and club tests edit; a
        // taken runner therefore gets a higher IdNr.
        AddRow(wk, "Teiln", {{"IdNr", 1}, {"Name", "Huber"}, {"Vorname", "Eva"}, {"KatNr", 2}, {"ClubNr", 1},
                          {"IstStartGeld", 10.0}});
        AddRow(ar, "ArKat", {{"KatNr", 31}, {"KatKurz", "HE"}});
        // Address 3 is the contact of archive club 12; the first test expects its name "Obmann" on
        // the copied club's address.
        AddRow(ar, "ArAdress", {{"IdNr", 3}, {"Name", "Obmann"}, {"Ort", "Graz"}});
        // This address has no Name; the first test expects the copied address to carry "Max
        // Berger", built from the runner's first name and surname.
        AddRow(ar, "ArAdress", {{"IdNr", 7}, {"Strasse", "Hauptplatz 1"}, {"PLZ", "8010"}, {"Ort", "Graz"}});
        AddRow(ar, "ArClub", {{"ClubNr", 12}, {"Ort", "Graz"}, {"Abk", "SV"}, {"AdressIdNr", 3}});
        // This club differs from the competition's club 1 only in letter case, and the quick-mode
        // test expects Moser to land on club 1 rather than on a new club.
        AddRow(ar, "ArClub", {{"ClubNr", 13}, {"Ort", "wien"}, {"Abk", "olc"}});
        // SIKartenNr -1 means that Berger has no card of his own, so the entry is expected to mark
        // a rented card; KatNr 31 reaches category 1 only through the AltClasses map.
        AddRow(ar, "ArTeiln", {{"IdNr", 1}, {"DBIdNr", "A-1"}, {"Name", "Berger"}, {"Vorname", "Max"}, {"Jgg", 1990},
                            {"Maennlich", true}, {"ClubNr", 12}, {"KatNr", 31}, {"SIKartenNr", -1},
                            {"AdressIdNr", 7}});
        // KatNr -1 gives no archive category, so quick mode has to choose one from age and sex.
        AddRow(ar, "ArTeiln", {{"IdNr", 2}, {"DBIdNr", "A-2"}, {"Name", "Moser"}, {"Vorname", "Anna"},
                            {"Jgg", year - 12}, {"Maennlich", false}, {"ClubNr", 13}, {"KatNr", -1},
                            {"SIKartenNr", 700001}});
        // The archive category HE goes into H21.
        IniFile cfg(WKCfg().FileName);
        // The key is the archive category number and the value is the competition category;
        // UpdateFile writes it to disk so that the window reads it when it opens.
        cfg.WriteInteger("AltClasses", "31", 1);
        cfg.UpdateFile();

        TPXAppCfg &o = AppCfg();
        // With Archive set, opening the entry window also opens the archive window; QuickEnterMode
        // off keeps a taken runner in the insert row until it is posted.
        o.Archive = true;
        o.QuickEnterMode = false;
        o.ArchiveCopyCat = true;
        o.ArchiveSetRented = true;
        o.ShowStno = o.ShowStart = o.ShowClubTIdnr = false;
    }
    // Closing before deleting lets the window's close handling run, which the last test shows
    // writing AppCfg().Archive; deleting a null QPointer does nothing.
    void TearDown() override
    {
        if (form)
            form->close();
        delete form.data();
        // Objects queued with deleteLater are destroyed here, while the competition data they may
        // still use exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
    }
    TTestMldForm *open()
    {
        // The QPointer becomes null if the window is deleted elsewhere, which lets TearDown skip
        // it.
        form = TChildFormAllg::Create<TTestMldForm>(nullptr, nullptr);
        return form;
    }
    // This is null when the archive option is off, so callers assert on it before use.
    TOLArchivSuchenForm *archive() const { return form->Archiv->ArchiveWindow(); }
    // The user picks archive runner `id` and hands it over; the entry window
    // answers once the archive window's event has ended.
    void take(int id)
    {
        ASSERT_TRUE(archive());
        // The located row becomes the archive window's current runner, which miInsertMldClick
        // hands to the entry window.
        ASSERT_TRUE(archive()->Runner().locate("IdNr", id));
        archive()->miInsertMldClick();
        // Without delivering and processing the posted events, the entry row would still be
        // unchanged when take returns.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QStringList dumpAll()
    {
        QStringList out;
        // The names are read in the lists' fixed order, so two snapshots compare line by line, and
        // any added, removed or changed row in either folder makes them differ.
        for (const auto &[folder, names] : {std::pair{wk, WKDaten().WKTableNames}, std::pair{ar, WKDaten().ArchiveTableNames}}) {
            for (const QString &name : names) {
                Table table(folder, name);
                table.open();
                out << name + QStringLiteral(": %1").arg(table.recordCount());
                for (table.first(); !table.eof(); table.next()) {
                    QStringList values;
                    for (int i = 0; i < table.fieldCount(); ++i)
                        values << table.field(i).value().toString();
                    out << "  " + values.join('|');
                }
            }
        }
        return out;
    }
    // Reads from the competition folder only and never from the archive.
    QVariant stored(const QString &table, const QString &key, const QVariant &value, const QString &field)
    {
        return RowValue(wk, table, key, value, field);
    }

    TempHome home;
    // Queued answers are given to the modal questions in order, and texts() collects every
    // question that was shown.
    ScriptedMessages messages;
    QString wk, ar;
    QPointer<TTestMldForm> form;
};

TEST_F(MldArchivTest, TakenRunnerBecomesAnEntryAndACancelLeavesEveryTableAsItWas)
{
    open();
    ASSERT_TRUE(archive()) << "the option opens the archive window with the entries";
    const QStringList before = dumpAll();

    messages.answer(ModalResult::Yes);   // "Beginne mit der Neueingabe von Teilnehmern?"
    take(1);
    ASSERT_EQ(messages.texts(), QStringList{"Beginne mit der Neueingabe von Teilnehmern?"});
    Table &row = *form->ChildDB;
    ASSERT_EQ(row.state(), TableState::Insert);
    EXPECT_EQ(row.value("Name").toString(), "Berger");
    EXPECT_EQ(row.value("KatNr").toInt(), 1) << "through the map";
    EXPECT_TRUE(row.value("MietSIKarte").toBool()) << "no card of his own";
    EXPECT_EQ(archive()->ArchivStateText(), "Einfügen");

    // Equal snapshots prove that the cancelled take wrote no club, address or participant into
    // either folder.
    form->miCancelClick();
    EXPECT_EQ(archive()->ArchivStateText(), "");
    EXPECT_EQ(dumpAll(), before) << "no club, no address, no participant";

    // A new answer is needed because the second take asks the same question again.
    messages.answer(ModalResult::Yes);
    take(1);
    ASSERT_EQ(row.state(), TableState::Insert);
    form->miPostClick();
    // The two texts are the two takes' questions, so the post itself showed no message.
    EXPECT_EQ(messages.texts().size(), 2) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(row.state(), TableState::Insert) << "the next new row";
    form->miCancelClick();
    const int id = stored("Teiln", "Name", "Berger", "IdNr").toInt();
    ASSERT_GT(id, 1);
    const int clubNr = stored("Teiln", "IdNr", id, "ClubNr").toInt();
    // Archive club 12 is copied as the competition's next number after club 1.
    EXPECT_EQ(clubNr, 2);
    EXPECT_EQ(stored("Club", "ClubNr", clubNr, "Ort").toString(), "Graz");
    const QVariant clubAdress = stored("Club", "ClubNr", clubNr, "AdressIdNr");
    EXPECT_EQ(stored("Adress", "IdNr", clubAdress, "Name").toString(), "Obmann");
    const QVariant own = stored("Teiln", "IdNr", id, "AdressIdNr");
    EXPECT_EQ(stored("Adress", "IdNr", own, "Name").toString(), "Max Berger");
    EXPECT_EQ(stored("Adress", "IdNr", own, "Strasse").toString(), "Hauptplatz 1");
    EXPECT_TRUE(stored("Teiln", "IdNr", id, "MietSIKarte").toBool());
    EXPECT_EQ(stored("Teiln", "IdNr", id, "KatNr").toInt(), 1);
}

TEST_F(MldArchivTest, QuickModeStoresAtOnceWithTheCategoryOfAgeAndSex)
{
    AppCfg().QuickEnterMode = true;
    open();
    messages.answer(ModalResult::Yes);
    take(2);
    Table &row = *form->ChildDB;
    // The one text is the take's question; quick mode posts without asking anything further.
    EXPECT_EQ(messages.texts().size(), 1) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(row.state(), TableState::Insert) << "stored, and the next new row waits for the next runner";
    form->miCancelClick();
    ASSERT_TRUE(row.locate("Name", "Moser"));
    EXPECT_EQ(row.value("KatNr").toInt(), 5) << "female, 12 years: D10";
    EXPECT_EQ(row.value("ClubNr").toInt(), 1) << "the club the competition has";
    EXPECT_FALSE(row.value("MietSIKarte").toBool());
    EXPECT_EQ(row.value("SIKartenNr1").toInt(), 700001);
}

TEST_F(MldArchivTest, OverwritingAnEditedRowIsAskedAndNoLeavesItAlone)
{
    open();
    Table &row = *form->ChildDB;
    ASSERT_TRUE(row.locate("IdNr", 1));
    row.edit();
    // Editing an existing row switches the archive window to overwrite mode, which it shows as
    // "Überschr.".
    EXPECT_EQ(archive()->ArchivStateText(), "Überschr.");
    messages.answer(ModalResult::No);
    take(1);
    EXPECT_EQ(messages.texts(), QStringList{"Soll der aktuelle Teilnehmer wirklich überschrieben werden?"});
    EXPECT_EQ(row.value("Name").toString(), "Huber");
    EXPECT_FALSE(form->Archiv->Overwrite());
    EXPECT_EQ(archive()->ArchivStateText(), "");
    form->miCancelClick();
}

TEST_F(MldArchivTest, ClubFromTheArchiveBecomesTheRowsClub)
{
    open();
    Table &row = *form->ChildDB;
    ASSERT_TRUE(row.locate("IdNr", 1));
    // The handler is registered before the trigger because the dialog is modal; the item text is
    // the place followed by the abbreviation.
    WhenDialogOpens<TOLMldDirClubArchivForm>([](TOLMldDirClubArchivForm &dialog) {
        dialog.fld_Club->setCurrentIndex(dialog.fld_Club->findText("Graz SV"));
        dialog.btn_OK->click();
    });
    form->findChild<QAction *>("miMldClubArchiv")->trigger();
    EXPECT_EQ(row.state(), TableState::Edit);
    EXPECT_EQ(row.value("ClubNr").toInt(), 2);
    EXPECT_EQ(stored("Club", "ClubNr", 2, "Ort").toString(), "Graz") << "the dialog copies the club at once";
    // A refused post is thrown as SilentAbort; catching it turns it into a failure that lists the
    // messages.
    try {
        form->miPostClick();
    } catch (const SilentAbort &) {
        ADD_FAILURE() << "refused: " << messages.texts().join('\n').toStdString();
    }
    EXPECT_EQ(stored("Teiln", "IdNr", 1, "ClubNr").toInt(), 2);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('\n').toStdString();
}

TEST_F(MldArchivTest, ClosingTheEntriesRemembersTheArchiveWindow)
{
    open();
    QPointer<TOLArchivSuchenForm> window = archive();
    ASSERT_TRUE(window);
    // Closing the archive window on its own has to clear the entry window's link and uncheck its
    // menu entry.
    window->close();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Archiv->ArchiveWindow(), nullptr) << "the closing reached the entry window";
    EXPECT_FALSE(form->findChild<QAction *>("miMldMitArchiv")->isChecked());
    form->close();
    // Closing the entries with no archive window stores the option as off, so the next opening
    // shows none.
    EXPECT_FALSE(AppCfg().Archive);

    open();
    EXPECT_EQ(archive(), nullptr);
    form->findChild<QAction *>("miMldMitArchiv")->trigger();
    ASSERT_TRUE(archive());
    EXPECT_TRUE(AppCfg().Archive);
    form->close();
    // The option stays on because the archive window was open when the entries closed.
    EXPECT_TRUE(AppCfg().Archive);
}

// The on-the-day entry beside the archive window, shown and active as at the
// desk: the card number finds the runner, F4 goes to the archive.
class MldDirektArchivTest : public MldArchivTest
{
protected:
    void TearDown() override
    {
        // Closes the direct window before the base class deletes the entry window and flushes
        // deferred deletions.
        if (direkt)
            direkt->close();
        delete direkt.data();
        MldArchivTest::TearDown();
    }
    TTestDirektArchivForm *openDirekt()
    {
        direkt = TChildFormAllg::Create<TTestDirektArchivForm>(nullptr, nullptr);
        if (!direkt)
            return nullptr;
        direkt->show();
        direkt->activateWindow();
        // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns
        // a pointer; focus and keys need the window active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(direkt));
        return direkt;
    }
    TOLArchivSuchenForm *directArchive() const { return direkt->Archiv->ArchiveWindow(); }
    // Types the card number and leaves the field for the next one.
    void typeCard(const QString &typedName, const QString &card)
    {
        // An empty name leaves the Name field as it is.
        if (!typedName.isEmpty())
            direkt->ChildDB->setValue("Name", typedName);
        direkt->fld_SIKartenNr->setFocus();
        QTest::keyClicks(direkt->fld_SIKartenNr, card);
        // Moving the focus to the club field is what leaves the card field and starts the lookup.
        direkt->fld_ClubNr->setFocus();
        QCoreApplication::processEvents();
    }

    QPointer<TTestDirektArchivForm> direkt;
};

TEST_F(MldDirektArchivTest, LeavingTheCardNumberTakesTheRunnerOfTheArchive)
{
    struct Case
    {
        const char *what;
        bool archiveShown;
        QString typedName, card;
        QString name;      // the entry's name afterwards
        // -1 means that no category was chosen.
        int katNr;
    };
    const std::vector<Case> cases = {
        {"a known card fills the entry", true, "", "700001", "Moser", 5},
        {"a typed name stays", true, "Keller", "700001", "Keller", -1},
        {"a card the archive does not know", true, "", "700002", "", -1},
        {"no archive window", false, "", "700001", "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AppCfg().Archive = c.archiveShown;
        ASSERT_TRUE(openDirekt());
        ASSERT_EQ(directArchive() != nullptr, c.archiveShown);
        typeCard(c.typedName, c.card);
        Table &entry = *direkt->ChildDB;
        EXPECT_EQ(entry.state(), TableState::Insert);
        // The typed card number stays in every case, whether or not a runner was found.
        EXPECT_EQ(entry.value("SIKartenNr1").toInt(), c.card.toInt());
        EXPECT_EQ(entry.value("Name").toString(), c.name);
        EXPECT_EQ(entry.value("KatNr").toInt(), c.katNr) << "the category of age and sex: D10";
        if (c.name == "Moser") {
            EXPECT_EQ(entry.value("Vorname").toString(), "Anna");
            EXPECT_EQ(QApplication::focusWidget(), direkt->fld_KatNr) << "the category comes next";
        }
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('\n').toStdString();
        // Each case closes and deletes its window so the next one opens fresh; the QPointer is
        // then null for TearDown.
        direkt->close();
        delete direkt.data();
    }
}

TEST_F(MldDirektArchivTest, F4InAnInputControlGoesToTheArchiveWindow)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        AppCfg().Archive = shown;
        ASSERT_TRUE(openDirekt());
        for (QWidget *control : std::initializer_list<QWidget *>{direkt->fld_Name, direkt->fld_KatNr}) {
            // The window is activated again because an earlier F4 may have activated the archive
            // window.
            direkt->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(direkt));
            QTest::qWait(50); // the archive window's own showing has settled
            ASSERT_EQ(QApplication::activeWindow(), direkt.data());
            control->setFocus();
            // Sent straight to the control, past the window's shortcuts.
            QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
            QApplication::sendEvent(control, &f4);
            QCoreApplication::processEvents();
            // The cast gives both branches of the conditional the same type; without an archive
            // window, F4 must leave the entry window active.
            QWidget *expected = shown ? static_cast<QWidget *>(directArchive()) : direkt.data();
            EXPECT_EQ(QApplication::activeWindow(), expected) << control->objectName().toStdString();
        }
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('\n').toStdString();
        direkt->close();
        delete direkt.data();
    }
}

} // namespace

#include "MldArchivTest.moc"
