// The competition dialogs over real competition folders under a temporary
// program folder: new and settings, choose and delete, back-up and restore,
// repair.

#include "core/AppCfg.h"
#include "core/FieldRules.h"
#include "controls/DWDBGrid.h"
#include "controls/DWEdit.h"
#include "controls/MLFormTranslator.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/ProgramVersion.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "deviceviews/PXSICfgDlg.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "platform/SystemFormats.h"
#include "platform/Table.h"
#include "shell/FormRegistry.h"
#include "shell/NetzwerkForm.h"
#include "shell/OLWKAuswaehlenForm.h"
#include "shell/OLWKReparierenForm.h"
#include "shell/OLWKSichernForm.h"
#include "shell/PXMainForm.h"
#include "shell/PXWKBearbeitenForm.h"
#include "shell/PXWKKopierenForm.h"
#include "shell/ShellWindows.h"
#include "testing/FailSync.h"
#include "testing/ModalDialogs.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include <unistd.h>

namespace {

// Lists the plain, hidden and system files of a folder, without subfolders, sorted by name. The
// sort lets two listings be compared with EXPECT_EQ whatever order the file system returns. A
// missing folder gives an empty list.
QStringList filesIn(const QString &folder)
{
    QStringList list = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    list.sort();
    return list;
}

// Fixture for the competition dialogs. Each test gets its own temporary program folder (`home`)
// and its own fresh configuration objects. `messages` records every message box the dialogs show
// and hands out the answers queued with `answer`.
class WKDialogsTest : public ::testing::Test
{
protected:
    // Frees any competition data and configuration first, so a test never sees state that an
    // earlier test left behind.
    void SetUp() override
    {
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
        // Order matters: the data object is made from the two configurations, so both must be in
        // place before `Create` is called.
        SetAppCfg(std::make_unique<TPXAppCfg>());
        SetWKCfg(std::make_unique<TPXWKCfg>());
        SetWKDaten(TPXWKDaten::Create(AppCfg(), WKCfg()));
    }
    // Frees the data object before the configurations it was made from.
    void TearDown() override
    {
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
        // Both hooks are static and outlive a single test. Tests replace the back-up clock and the
        // SportIdent dialog hook, so they are set back here for the tests that follow.
        TOLWKSichernForm::Clock = [] { return QDateTime::currentDateTime(); };
        TPXWKBearbeitenForm::ShowSICfgForm = nullptr;
    }

    QString root() const { return home.path() + '/'; }
    // The competition number is padded to four digits: 8 gives `<root>/PXWK0008`.
    QString wkFolder(int nr) const { return root() + QStringLiteral("PXWK%1").arg(nr, 4, 10, QLatin1Char('0')); }
    // The card log of a competition lies apart from its folder: 8 gives
    // `<root>/SILog/silog0008.sid`.
    QString cardLog(int nr) const { return root() + QStringLiteral("SILog/silog%1.sid").arg(nr, 4, 10, QLatin1Char('0')); }

    // Creates a competition through the data object, leaving none open.
    void createWK(int nr, const QString &name, const QDate &date = {})
    {
        // A local configuration, so the global one (the open competition) is left alone.
        TPXWKCfg cfg;
        cfg.WKNr = std::int16_t(nr);
        cfg.Name = name;
        // An empty date gives a competition without a date. The choose dialog then shows its date
        // as empty.
        cfg.StZTDate[1] = cfg.ZTDate = DateToDays(date);
        // The zero time is stored in tenths of a second, as the zero-time tests below show. 36000
        // is 1:00:00, and the choose grid shows it that way.
        cfg.StZT[1] = cfg.ZT = 36000;
        ASSERT_EQ(WKDaten().CreateWK(cfg), 0);
    }

    void openWK(int nr)
    {
        // `OpenWK` opens the competition whose number is in the global configuration, so the
        // number is set first.
        WKCfg().WKNr = std::int16_t(nr);
        ASSERT_EQ(WKDaten().OpenWK(), 0);
        // Also records the competition as the last one opened, which tests read back as
        // `AppCfg().WKI`.
        AppCfg().SetLastWK(std::int16_t(nr));
    }

    void setRunners(int nr, const QStringList &names)
    {
        // Works on the competition's runner table directly, not through any dialog.
        Table t(wkFolder(nr), "Teiln");
        t.open();
        // Empties the table by deleting its first record until none is left.
        while (!t.isEmpty()) {
            t.first();
            t.deleteRecord();
        }
        // Numbers the new runners from 1, in the order given.
        int id = 0;
        for (const QString &name : names) {
            t.append();
            t.setValue("IdNr", ++id);
            t.setValue("Name", name);
            t.post();
        }
    }

    // Names of the runners in a competition, in table order. Tests use it to see whether a restore
    // or a copy brought back the expected records.
    QStringList runners(int nr)
    {
        Table t(wkFolder(nr), "Teiln");
        t.open();
        QStringList list;
        for (t.first(); !t.eof(); t.next())
            list << t.value("Name").toString();
        return list;
    }

    // Text of the most recent message box, or an empty string if none was shown.
    QString lastText() const { return messages.shown.isEmpty() ? QString() : messages.shown.last().text; }

    // Temporary program folder; `root()` and every path in these tests lie under it.
    TempHome home;
    // Stands in for the message boxes: `shown` holds what was shown, `answer` queues the next
    // reply.
    ScriptedMessages messages;
};

TEST_F(WKDialogsTest, NewCompetitionTakesTheNextNumberAndIsOpened)
{
    // With competitions 3 and 7 present, the new one gets 8, one past the highest, not the free 4.
    createWK(3, "Drei");
    createWK(7, "Sieben");
    TPXWKBearbeitenForm form(nullptr, true);
    EXPECT_EQ(form.windowTitle(), "Neuen Wettkampf anlegen");
    EXPECT_EQ(form.fld_WKNr->Value(), 8);
    EXPECT_EQ(form.fld_Bez->text(), "Neuer Wettkampf");
    form.fld_Bez->setText("Testlauf");
    form.fld_NzD1->setText("15.09.2024");
    form.fld_NZ1->setText("10:00:00");
    form.btn_OK->click();
    // Streams the last message so that a refusal shows its reason when the test fails.
    ASSERT_EQ(form.result(), QDialog::Accepted) << lastText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(wkFolder(8) + "/WK.CFG"));
    EXPECT_EQ(WKCfg().WKNr, 8);
    EXPECT_EQ(AppCfg().WKI, 8);
    // The new competition is also stored as the last one in the program settings file.
    EXPECT_EQ(IniFile(AppIniName()).ReadInteger("General", "WKI", 0), 8);
    const IniFile cfg(wkFolder(8) + "/WK.CFG");
    EXPECT_EQ(cfg.ReadString("Event", "Name", ""), "Testlauf");
    // An accepted new competition shows no message at all.
    EXPECT_TRUE(messages.shown.isEmpty());

    // The settings dialog shows the new competition.
    TPXWKBearbeitenForm edit(nullptr, false);
    // The same dialog class, with `false`, edits the open competition. It must read back the
    // values just stored.
    EXPECT_EQ(edit.windowTitle(), "Wettkampf-Einstellungen bearbeiten");
    EXPECT_EQ(edit.fld_WKNr->Value(), 8);
    EXPECT_EQ(edit.fld_Bez->text(), "Testlauf");
    EXPECT_EQ(edit.fld_NzD1->text(), "15.09.2024");
    EXPECT_EQ(edit.fld_NZ1->text(), "10:00:00");
}

// A new user fills the dialog from the keyboard: every field is reached with
// Alt and its label's letter, no two alike, and the date says how it is typed.
// So in the German program, whose translation table holds the labels without
// their letters: Alt+D goes to the date and types nothing into the name.
TEST_F(WKDialogsTest, NewCompetitionFieldsHaveTheirAltLettersAndTheDateItsForm)
{
    // The German pass below needs the translation table, so it is made up front.
    ASSERT_TRUE(EnsureTranslationTable());
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "German" : "untranslated");
        QWidget owner;
        std::unique_ptr<TMLTranslator> translator;
        if (german) {
            // A translator owned by `owner`, loaded for the German pass only. The untranslated
            // pass keeps the built-in labels.
            translator = std::make_unique<TMLTranslator>(&owner);
            translator->Language = 3;
            translator->LoadTable();
            // Proves the table is really loaded before the labels are judged.
            ASSERT_EQ(MLTranslate("Time_behind"), "Rückstand");
        }
        TPXWKBearbeitenForm form(nullptr, true);
        QSet<QChar> letters;
        QLabel *dateLabel = nullptr;
        // Each field must have a label whose buddy it is, with an '&' letter that no other field
        // uses.
        for (QWidget *field : std::initializer_list<QWidget *>{form.fld_WKNr, form.fld_Bez, form.fld_NzD1, form.fld_NZ1,
                                                               form.fld_ZeitSystem, form.fld_ChipSystem}) {
            SCOPED_TRACE(field->objectName().toStdString());
            QLabel *named = nullptr;
            // If several labels have this field as their buddy, the last one found is the one
            // checked.
            for (QLabel *l : form.findChildren<QLabel *>())
                if (l->buddy() == field)
                    named = l;
            ASSERT_NE(named, nullptr);
            const qsizetype amp = named->text().indexOf('&');
            ASSERT_GE(amp, 0) << named->text().toStdString();
            // The letter is compared lower-cased, so "&D" and "&d" count as the same letter.
            const QChar letter = named->text().at(amp + 1).toLower();
            EXPECT_FALSE(letters.contains(letter)) << named->text().toStdString();
            letters.insert(letter);
            if (field == form.fld_NzD1)
                dateLabel = named;
        }
        EXPECT_EQ(form.fld_NzD1->placeholderText(), "TT.MM.JJJJ");
        ASSERT_NE(dateLabel, nullptr);
        EXPECT_EQ(dateLabel->text(), "&Datum");

        // Alt shortcuts only work in an active window, so the form is shown and the test waits
        // until it is active.
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.fld_Bez->setFocus();
        // The name is cleared first, so any 'd' typed into it by mistake would show up as a
        // non-empty text.
        form.fld_Bez->clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), form.fld_NzD1);
        EXPECT_EQ(form.fld_Bez->text(), "");
        form.hide();
    }
}

TEST_F(WKDialogsTest, MainWindowMakesAndDeletesCompetitions)
{
    // The main window title starts with the application name, which the title check below relies
    // on.
    QCoreApplication::setApplicationName(QStringLiteral("Pendrix"));
    ClearFormRegistry();
    // The main window opens its dialogs through the form registry, so the shell windows are
    // registered on a cleared registry.
    RegisterShellWindows();
    createWK(3, "Drei");
    createWK(7, "Sieben");
    // Held in a QPointer so the test sees whether the window still exists when it deletes it.
    QPointer<TPXMainForm> main = TPXMainForm::Create();
    EXPECT_TRUE(main->windowTitle().endsWith("- kein Wettkampf ausgewaehlt -"));
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.data()));

    // Runs when the next dialog of this type opens modally. It fills the dialog and presses OK
    // while `miWKNeuClick` is still waiting for it.
    WhenDialogOpens<TPXWKBearbeitenForm>([](TPXWKBearbeitenForm &form) {
        EXPECT_EQ(form.fld_WKNr->Value(), 8);
        form.fld_Bez->setText("Testlauf");
        form.fld_NzD1->setText("15.09.2024");
        form.fld_NZ1->setText("10:00:00");
        form.btn_OK->click();
    });
    main->miWKNeuClick();
    // The title names the number and name of the competition that was just opened.
    EXPECT_EQ(main->windowTitle(), "Pendrix  -  8 Testlauf");
    // The keys go to the main window again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main.data(); }, 5000));
    EXPECT_TRUE(QFileInfo::exists(wkFolder(8) + "/WK.CFG"));

    // Writes a card log for competition 8, so the test can check that deleting the competition
    // also removes it.
    writeFileBytes(cardLog(8), "8");
    // In delete mode the list starts on the open competition (8). The Yes is queued before OK
    // because OK asks for confirmation.
    WhenDialogOpens<TOLWKAuswaehlenForm>([this](TOLWKAuswaehlenForm &form) {
        EXPECT_FALSE(form.isChoose());
        EXPECT_EQ(form.WKListDB->value("WKNr").toInt(), 8);
        messages.answer(ModalResult::Yes);
        form.btn_OK->click();
    });
    main->miWKLoeschenClick();
    EXPECT_FALSE(QFileInfo::exists(wkFolder(8)));
    EXPECT_FALSE(QFileInfo::exists(cardLog(8)));
    EXPECT_TRUE(main->windowTitle().endsWith("- kein Wettkampf ausgewaehlt -"));
    // Deleted before the registry is cleared, so nothing in the registry refers to a live window.
    delete main.data();
    ClearFormRegistry();
}

TEST_F(WKDialogsTest, CompetitionDialogRefusals)
{
    struct Case
    {
        // The name, date and zero time typed into the dialog.
        const char *name, *date, *time;
        bool remote;
        QString message;
    };
    // Each case holds exactly one fault: a remote installation is refused even when all fields are
    // valid, a name of blanks counts as missing, and 31.02. is not a date.
    const std::vector<Case> cases = {
        {"Lauf", "15.09.2024", "10:00:00", true, "Diese Einstellungen duerfen nur direkt auf dem Server geaendert werden."},
        {"  ", "15.09.2024", "10:00:00", false, "unvollstaendige Eingabe: Bezeichnung"},
        {"Lauf", "", "10:00:00", false, "unvollstaendige Eingabe: Datum"},
        {"Lauf", "15.09.2024", "", false, "unvollstaendige Eingabe: Nullzeit"},
        {"Lauf", "31.02.2024", "10:00:00", false, "Datum/Uhrzeit fehlerhaft"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Set for every case, so the cases after the first run with a local installation.
        AppCfg().IsRemote = c.remote;
        TPXWKBearbeitenForm form(nullptr, true);
        form.fld_Bez->setText(c.name);
        form.fld_NzD1->setText(c.date);
        form.fld_NZ1->setText(c.time);
        // Cleared before each click, so exactly the one message of this case is counted.
        messages.shown.clear();
        form.btn_OK->click();
        EXPECT_EQ(form.result(), 0);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown.first().text, c.message);
        // Competition 1 would be the first number taken; its folder must not be created.
        EXPECT_FALSE(QFileInfo::exists(wkFolder(1)));
    }
}

// A zero time is a time of day: 24:00:00 and later are refused with the
// field focused, in a new competition and in the settings of an open one,
// and the stored zero time stays.
TEST_F(WKDialogsTest, ZeroTimeOfADayOrMoreIsRefusedWithTheFieldFocused)
{
    createWK(1, "Lauf", QDate(2024, 9, 15));
    openWK(1);
    // 360000 is 10:00:00 in tenths of a second. It is saved so the test can show that no refused
    // entry overwrites it.
    WKCfg().StZT[1] = 360000;
    WKCfg().Save();
    for (const bool isNew : {true, false}) {
        for (const char *time : {"24:00:00", "25:00:00", "99:59:59"}) {
            SCOPED_TRACE(std::string(isNew ? "new " : "settings ") + time);
            TPXWKBearbeitenForm form(nullptr, isNew);
            form.fld_Bez->setText("Lauf");
            form.fld_NzD1->setText("15.09.2024");
            form.fld_NZ1->setText(time);
            messages.shown.clear();
            form.btn_OK->click();
            EXPECT_EQ(form.result(), 0);
            // The refusal is the format message for times of the form h:mm:ss.
            EXPECT_EQ(messages.texts(), QStringList{WKZeitFormatMessageFor(SSMMSS, true)});
            EXPECT_EQ(form.focusWidget(), form.fld_NZ1);
            EXPECT_FALSE(QFileInfo::exists(wkFolder(2)));
            // The stored zero time stays as it was after every refused entry, in both modes.
            EXPECT_EQ(IniFile(wkFolder(1) + "/WK.CFG").ReadInteger("Event", "StZT1", 0), 360000);
        }
    }
    // The last second of the day is a zero time.
    TPXWKBearbeitenForm form(nullptr, false);
    form.fld_NZ1->setText("23:59:59");
    messages.shown.clear();
    form.btn_OK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted) << messages.texts().join('\n').toStdString();
    // 23:59:59 is 86399 seconds, stored as 863990 tenths.
    EXPECT_EQ(IniFile(wkFolder(1) + "/WK.CFG").ReadInteger("Event", "StZT1", 0), 863990);
}

// The zero time is a time of day: hours and minutes typed without seconds
// are the hour and its minutes, a leading zero or not; the field says so.
TEST_F(WKDialogsTest, ZeroTimeTypedAsHoursAndMinutesIsAClockTime)
{
    createWK(1, "Lauf", QDate(2024, 9, 15));
    openWK(1);
    // Typed text and the stored value in tenths. "9:30" is 9*3600 + 30*60 = 34200 s, stored as
    // 342000. "0:09:30" has three parts, so it means 9 min 30 s, which is 5700.
    const struct
    {
        const char *typed;
        int stored;
    } cases[] = {
        {"09:30", 342000}, {"9:30", 342000}, {"0:45", 27000}, {"09:30:15", 342150}, {"0:09:30", 5700},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        TPXWKBearbeitenForm form(nullptr, false);
        EXPECT_EQ(form.fld_NZ1->placeholderText(), "hh:mm:ss");
        form.fld_NZ1->setText(c.typed);
        messages.shown.clear();
        form.btn_OK->click();
        EXPECT_EQ(form.result(), QDialog::Accepted) << messages.texts().join('\n').toStdString();
        // Each case is stored through the settings dialog of the open competition 1.
        EXPECT_EQ(IniFile(wkFolder(1) + "/WK.CFG").ReadInteger("Event", "StZT1", 0), c.stored);
    }
}

// OK without a change keeps the stored date under the formats of every
// locale, including those whose short date has a two-digit year.
TEST_F(WKDialogsTest, SettingsOKWithoutAChangeKeepsTheDate)
{
    // Each locale gets its own competition, so no case reads a date another case wrote.
    int nr = 0;
    for (const char *locale : {"de_DE", "en_US", "C"}) {
        SCOPED_TRACE(locale);
        // Changes the short date format the dialog uses; in Qt, en_US gives a two-digit year.
        SystemFormats::current().shortDateFormat = QLocale(QLatin1String(locale)).dateFormat(QLocale::ShortFormat);
        createWK(++nr, "Lauf", QDate(2024, 9, 15));
        openWK(nr);
        {
            TPXWKBearbeitenForm form(nullptr, false);
            // The field must show the full year; with a two-digit year the date could not be read
            // back unchanged.
            EXPECT_TRUE(form.fld_NzD1->text().contains("2024")) << form.fld_NzD1->text().toStdString();
            form.btn_OK->click();
            EXPECT_EQ(form.result(), QDialog::Accepted);
        }
        // The date is stored as a day count and read back as a date.
        EXPECT_EQ(DaysToDate(IniFile(wkFolder(nr) + "/WK.CFG").ReadFloat("Event", "StZTDate1", 0)), QDate(2024, 9, 15));
    }
    // Sets the formats back to the fixed test formats for the tests that follow.
    SystemFormats::pinForTests();
}

TEST_F(WKDialogsTest, NewSportIdentCompetitionGoesOnToTheSportIdentSettings)
{
    // Replaces the display of the SportIdent settings dialog. Its zero time and date must be
    // locked, and it is confirmed with OK.
    TPXWKBearbeitenForm::ShowSICfgForm = [](QDialog &dialog) {
        auto &si = static_cast<TPXSICfgForm &>(dialog);
        EXPECT_FALSE(si.fld_Nullzeit->isEnabled());
        EXPECT_FALSE(si.fld_NzDatum->isEnabled());
        si.btn_OK->click();
    };
    TPXWKBearbeitenForm form(nullptr, true);
    form.fld_Bez->setText("SI-Lauf");
    form.fld_NzD1->setText("15.09.2024");
    form.fld_NZ1->setText("10:00:00");
    // Switches the chip system away from the first entry, which takes the dialog on to the
    // SportIdent settings.
    form.fld_ChipSystem->setCurrentIndex(1);
    form.btn_OK->click();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    // The request to check the SportIdent settings must be the first message shown.
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(messages.shown.first().text, "Bitte ueberpruefen Sie die SPORTident Einstellungen.");
    // Confirming the SportIdent dialog marks its options as checked in the open competition.
    EXPECT_TRUE(WKCfg().SIOptionsOK);

    // Once confirmed, the settings dialog no longer asks.
    messages.shown.clear();
    TPXWKBearbeitenForm edit(nullptr, false);
    // An OK without changes in the settings dialog must not ask about SportIdent again.
    edit.btn_OK->click();
    EXPECT_EQ(edit.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(WKDialogsTest, ChooseOpensTheChosenCompetition)
{
    createWK(3, "Drei");
    createWK(7, "Sieben", QDate(2024, 9, 15));
    openWK(3);
    // Choose mode, with competition 3 open.
    TOLWKAuswaehlenForm form(nullptr, true);
    // Date and zero time as the user reads them; no date shows nothing.
    const QAbstractItemModel *model = form.grid->model();
    // Row 0 is competition 3, made without a date. Column 2 is the date, column 3 the zero time;
    // 36000 tenths show as 1:00:00.
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), "");
    EXPECT_EQ(model->data(model->index(1, 2)).toString(), "15.09.2024");
    EXPECT_EQ(model->data(model->index(1, 3)).toString(), "1:00:00");
    EXPECT_EQ(form.windowTitle(), "Wettkampf auswaehlen");
    EXPECT_EQ(form.WKListDB->recordCount(), 2);
    EXPECT_EQ(form.WKListDB->value("WKNr").toInt(), 3);   // the open one is selected
    // `selectNumber` moves the list to competition 7 and returns false if it is not there.
    ASSERT_TRUE(form.selectNumber(7));
    form.btn_OK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Accepting closes 3 and opens 7, and records 7 as the last competition.
    EXPECT_EQ(WKCfg().WKNr, 7);
    EXPECT_EQ(WKCfg().Name, "Sieben");
    EXPECT_EQ(AppCfg().WKI, 7);
}

TEST_F(WKDialogsTest, DeleteAsksAndRemovesFolderAndCardLog)
{
    createWK(3, "Drei");
    createWK(7, "Sieben");
    openWK(3);
    writeFileBytes(cardLog(3), "3");
    writeFileBytes(cardLog(7), "7");

    {
        // "No" deletes nothing.
        TOLWKAuswaehlenForm form(nullptr, false);
        ASSERT_TRUE(form.selectNumber(7));
        messages.answer(ModalResult::No);
        form.btn_OK->click();
        EXPECT_EQ(messages.shown.last().caption, "Wettkampf loeschen");
        EXPECT_EQ(messages.shown.last().text, "Der gewaehlte Wettkampf wird geloescht.");
        EXPECT_TRUE(QFileInfo::exists(wkFolder(7)));
    }
    {
        TOLWKAuswaehlenForm form(nullptr, false);
        // In delete mode the window title names the action.
        EXPECT_EQ(form.windowTitle(), "Wettkampf loeschen");
        ASSERT_TRUE(form.selectNumber(7));
        messages.answer(ModalResult::Yes);
        form.btn_OK->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_FALSE(QFileInfo::exists(wkFolder(7)));
        EXPECT_FALSE(QFileInfo::exists(cardLog(7)));
        // The open competition stays as it was.
        EXPECT_EQ(WKCfg().WKNr, 3);
        EXPECT_EQ(AppCfg().WKI, 3);
        EXPECT_TRUE(QFileInfo::exists(cardLog(3)));
    }
    {
        // Deleting the open competition closes it: the number, the last competition and the folder
        // are all cleared.
        TOLWKAuswaehlenForm form(nullptr, false);
        ASSERT_TRUE(form.selectNumber(3));
        messages.answer(ModalResult::Yes);
        form.btn_OK->click();
        EXPECT_FALSE(QFileInfo::exists(wkFolder(3)));
        EXPECT_EQ(WKCfg().WKNr, 0);
        EXPECT_EQ(AppCfg().WKI, 0);
        EXPECT_TRUE(WKDaten().WKFolder.isEmpty());
    }
    // The data root and the other folders are still there.
    EXPECT_TRUE(QFileInfo(root() + "DB").isDir());
    EXPECT_TRUE(QFileInfo(root() + "Archive").isDir());
}

TEST_F(WKDialogsTest, ChooseWithNoCompetitionSaysHowToMakeOne)
{
    // With no competition at all, the dialog shows a hint on how to make one.
    TOLWKAuswaehlenForm form(nullptr, true);
    // `isVisible` is only true for a shown window, so the form is shown first.
    form.show();
    EXPECT_TRUE(form.lbl_Leer->isVisible());
    EXPECT_TRUE(form.lbl_Leer->text().contains("Wettkampf / Neu"));
    form.btn_OK->click();
    // OK with an empty list shows the same text as the hint and leaves the dialog open.
    EXPECT_EQ(lastText(), TOLWKAuswaehlenForm::NoCompetitionText());
    EXPECT_EQ(form.result(), 0);
    // Once a competition exists, the hint stays hidden.
    createWK(1, "Eins");
    TOLWKAuswaehlenForm filled(nullptr, true);
    filled.show();
    EXPECT_FALSE(filled.lbl_Leer->isVisible());
}

TEST_F(WKDialogsTest, DeleteWithNothingToChooseSaysSo)
{
    // Delete mode with no competition: OK gives a message and the dialog is not accepted.
    TOLWKAuswaehlenForm form(nullptr, false);
    form.btn_OK->click();
    EXPECT_EQ(lastText(), "Kein Wettkampf ausgewählt");
    EXPECT_EQ(form.result(), 0);
}

TEST_F(WKDialogsTest, NetworkDialogKeepsOrClosesTheOpenCompetition)
{
    createWK(3, "Drei");
    openWK(3);
    {
        // No change: the settings are written, the competition stays open.
        TNetzwerkForm form(nullptr);
        // The server folder field can only be edited while "data on server" is checked.
        EXPECT_FALSE(form.fld_ServerVerz->isEnabled());
        form.btn_OK->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(WKCfg().WKNr, 3);
        EXPECT_TRUE(QFileInfo::exists(AppIniName()));
    }
    // A folder in the temporary program folder that plays the network installation.
    const QString server = home.file("server");
    {
        // A folder without "DB" and "Archive" is no network installation.
        QDir().mkpath(server + "/DB");
        TNetzwerkForm form(nullptr);
        // Clicking the checkbox turns on data on the server and unlocks the folder field.
        form.fld_DatenaufServer->click();
        EXPECT_TRUE(form.fld_ServerVerz->isEnabled());
        form.fld_ServerVerz->setText(server);
        form.btn_OK->click();
        // `DB` alone is not enough; the folder is refused and the installation stays local.
        EXPECT_EQ(form.result(), 0);
        EXPECT_EQ(lastText(), "Die Installation in diesem Netzwerk-Ordner ist nicht vollstaendig.");
        EXPECT_FALSE(AppCfg().IsRemote);
    }
    {
        // Now with both `DB` and `Archive`. Switching to the server closes the open competition
        // and stores the switch and the folder in the settings file.
        QDir().mkpath(server + "/Archive");
        TNetzwerkForm form(nullptr);
        form.fld_DatenaufServer->click();
        form.fld_ServerVerz->setText(server);
        form.btn_OK->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_TRUE(AppCfg().IsRemote);
        EXPECT_EQ(WKCfg().WKNr, 0);
        EXPECT_EQ(AppCfg().WKI, 0);
        EXPECT_TRUE(WKDaten().WKFolder.isEmpty());
        const IniFile ini(AppIniName());
        EXPECT_TRUE(ini.ReadBool("Remote", "IsRemote", false));
        EXPECT_EQ(ini.ReadString("Remote", "Dir", ""), server);
    }
}

// Back-up fixture: competition 3 is open with two runners, a 960-byte card log, an extra file and
// a lock file. The lock file must be left out of every back-up.
class BackupDialogTest : public WKDialogsTest
{
protected:
    void SetUp() override
    {
        WKDialogsTest::SetUp();
        createWK(3, "Drei");
        openWK(3);
        setRunners(3, {"Amsel", "Buche"});
        writeFileBytes(cardLog(3), QByteArray(960, 'c'));
        writeFileBytes(wkFolder(3) + "/extra.txt", "x");
        writeFileBytes(wkFolder(3) + "/Teiln.LCK", "");
    }

    // A back-up through the dialog into the suggested folder at a fixed time.
    QString backupNow()
    {
        // A fixed clock fixes the name of the suggested folder, here WK0003_20240915_184501.
        TOLWKSichernForm::Clock = [] { return QDateTime(QDate(2024, 9, 15), QTime(18, 45, 1)); };
        TOLWKSichernForm form(nullptr, true);
        // The folder is made through the dialog's own button before its path is read.
        form.btn_CreateFolder->click();
        const QString folder = form.folder();
        form.btn_OK->click();
        EXPECT_EQ(form.result(), QDialog::Accepted) << lastText().toStdString();
        return folder;
    }
};

TEST_F(BackupDialogTest, BackupHasTheNamedFolderAndEveryFileButLockFiles)
{
    const QString folder = backupNow();
    // The folder is named after the competition number and the clock, under `Backup` in the data
    // root.
    EXPECT_EQ(QDir::cleanPath(folder), QDir::cleanPath(root() + "Backup/WK0003_20240915_184501"));
    // The dialog says where the back-up went.
    EXPECT_EQ(lastText(), "Der Wettkampf wurde gesichert in\r\n" + QDir::toNativeSeparators(folder));
    QStringList expected = filesIn(wkFolder(3));
    // Every file of the competition except lock files, compared without regard to case, plus the
    // card log under the name `silog.sid`.
    expected.removeIf([](const QString &name) { return name.endsWith(".lck", Qt::CaseInsensitive); });
    expected << "silog.sid";
    expected.sort();
    EXPECT_EQ(filesIn(folder), expected);
    // The back-up folder is remembered, in memory and in the program settings file.
    EXPECT_EQ(AppCfg().SaveFolder, folder);
    EXPECT_EQ(IniFile(AppIniName()).ReadString("Files", "Save", ""), folder);
}

// OK on what the dialog proposes makes a new dated folder each time, also
// after a back-up into a folder the user chose.
TEST_F(BackupDialogTest, EachBackupProposesANewDatedFolder)
{
    // Each call fixes the clock at the given time and accepts the folder the dialog proposes. No
    // folder button is pressed, so OK makes the folder itself.
    const auto backupAt = [this](const QTime &time) {
        TOLWKSichernForm::Clock = [time] { return QDateTime(QDate(2024, 9, 15), time); };
        TOLWKSichernForm form(nullptr, true);
        const QString folder = form.folder();
        form.btn_OK->click();
        EXPECT_EQ(form.result(), QDialog::Accepted) << lastText().toStdString();
        return QDir::cleanPath(folder);
    };
    EXPECT_EQ(backupAt(QTime(9, 0, 0)), QDir::cleanPath(root() + "Backup/WK0003_20240915_090000"));
    EXPECT_EQ(backupAt(QTime(9, 30, 0)), QDir::cleanPath(root() + "Backup/WK0003_20240915_093000"));
    EXPECT_FALSE(filesIn(root() + "Backup/WK0003_20240915_090000").isEmpty());
    // Every back-up goes into its own folder; nothing lands directly in `Backup`.
    EXPECT_TRUE(filesIn(root() + "Backup").isEmpty()); // no loose files

    QDir().mkpath(home.file("stick"));
    // Stands for a back-up into a folder the user chose. Later proposals are made under it.
    AppCfg().SaveFolder = home.file("stick");
    EXPECT_EQ(backupAt(QTime(10, 0, 0)), QDir::cleanPath(home.file("stick/WK0003_20240915_100000")));
    EXPECT_EQ(backupAt(QTime(11, 0, 0)), QDir::cleanPath(home.file("stick/WK0003_20240915_110000")));

    TOLWKSichernForm restore(nullptr, false);
    // The restore dialog proposes the folder of the last back-up.
    EXPECT_EQ(QDir::cleanPath(restore.folder()), QDir::cleanPath(home.file("stick/WK0003_20240915_110000")));
}

TEST_F(BackupDialogTest, FoldersNamedAfterACompetitionAreRefused)
{
    for (bool backup : {true, false}) {
        TOLWKSichernForm form(nullptr, backup);
        // A folder named like a competition folder, in other letter case, under a parent that does
        // not exist.
        form.fld_SaveVerz2->setEditText(home.file("sicherung/pxWk0003"));
        form.btn_OK->click();
        EXPECT_EQ(form.result(), 0);
        EXPECT_EQ(lastText(), backup ? "Sicherung in einen Wettkampfordner ist nicht moeglich."
                                     : "Wiederherstellung aus einem anderen Wettkampf ist nicht moeglich.");
    }
    // Neither refusal makes the parent folder.
    EXPECT_FALSE(QFileInfo::exists(home.file("sicherung")));
}

TEST_F(BackupDialogTest, RestoreBringsBackTheRecords)
{
    const QString folder = backupNow();
    // Changes runners and card log after the back-up, so the restore has something to undo.
    setRunners(3, {"Weide"});
    writeFileBytes(cardLog(3), "later");

    TOLWKSichernForm form(nullptr, false);
    EXPECT_EQ(form.windowTitle(), "Wettkampf wiederherstellen");
    form.fld_SaveVerz2->setEditText(folder);
    // Yes to the question whether to overwrite the competition.
    messages.answer(ModalResult::Yes);
    form.btn_OK->click();
    ASSERT_EQ(form.result(), QDialog::Accepted) << lastText().toStdString();
    // Asked first; once it is back, the dialog says where it came from.
    const QStringList texts = messages.texts();
    ASSERT_GE(texts.size(), 2);
    // The question comes second to last, and the closing message last.
    EXPECT_EQ(texts[texts.size() - 2], "Der aktuelle Wettkampf wird mit der Sicherung ueberschrieben.");
    EXPECT_EQ(texts.last(), "Der Wettkampf wurde wiederhergestellt aus\r\n" + QDir::toNativeSeparators(folder));
    EXPECT_EQ(runners(3), (QStringList{"Amsel", "Buche"}));
    // The card log is back to the 960 bytes of the back-up.
    EXPECT_EQ(readFileBytes(cardLog(3)), QByteArray(960, 'c'));
}

// On a disk whose folder syncs fail the back-up and the restore are there
// and in use: each says so and that it is not yet safe on the disk. The
// back-up dialog stays for another try; the restored competition is open.
TEST_F(BackupDialogTest, BackupAndRestoreWhoseFolderCannotBeSyncedSayTheyAreNotYetSafe)
{
    const QString folder = backupNow();
    {
        TOLWKSichernForm::Clock = [] { return QDateTime(QDate(2024, 9, 15), QTime(19, 0, 0)); };
        TOLWKSichernForm form(nullptr, true);
        form.btn_CreateFolder->click();
        const QString second = form.folder();
        // While `disk` lives, folder syncs under `Backup` fail. `failed()` proves that at least
        // one sync was tried.
        FailingSyncs disk(root() + "Backup", PENDRIX_FAIL_SYNC_FOLDER);
        form.btn_OK->click();
        EXPECT_GT(disk.failed(), 0u);
        // The back-up dialog stays open for another try, though the files were written.
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_TRUE(lastText().startsWith("Der Wettkampf wurde gesichert in\r\n" + QDir::toNativeSeparators(second)))
            << lastText().toStdString();
        EXPECT_TRUE(lastText().contains("noch nicht sicher auf dem Datenträger")) << lastText().toStdString();
        EXPECT_TRUE(QFileInfo::exists(second + "/silog.sid"));
    }
    setRunners(3, {"Weide"});
    writeFileBytes(cardLog(3), "later");
    {
        TOLWKSichernForm form(nullptr, false);
        form.fld_SaveVerz2->setEditText(folder);
        messages.answer(ModalResult::Yes);
        // During the restore, folder syncs under the whole data root fail.
        FailingSyncs disk(root(), PENDRIX_FAIL_SYNC_FOLDER);
        form.btn_OK->click();
        EXPECT_GT(disk.failed(), 0u);
        EXPECT_EQ(form.result(), QDialog::Accepted) << lastText().toStdString();
        EXPECT_TRUE(lastText().startsWith("Der Wettkampf wurde wiederhergestellt aus\r\n" + QDir::toNativeSeparators(folder)))
            << lastText().toStdString();
        EXPECT_TRUE(lastText().contains("noch nicht sicher auf dem Datenträger")) << lastText().toStdString();
    }
    EXPECT_EQ(runners(3), (QStringList{"Amsel", "Buche"}));
    EXPECT_EQ(readFileBytes(cardLog(3)), QByteArray(960, 'c'));
    // No side copy of the competition folder is left behind.
    EXPECT_FALSE(QFileInfo::exists(wkFolder(3) + ".old"));
}

// A restore whose card log cannot take its place (the data of its side copy
// does not reach the disk): the competition is the back-up's, on the disk,
// but the card log is still the workstation's own, and the box says so.
TEST_F(BackupDialogTest, RestoreWhoseCardLogCannotBePutInPlaceSaysTheCardLogIsTheOldOne)
{
    const QString folder = backupNow();
    setRunners(3, {"Weide"});
    writeFileBytes(cardLog(3), "later");
    TOLWKSichernForm form(nullptr, false);
    form.fld_SaveVerz2->setEditText(folder);
    messages.answer(ModalResult::Yes);
    {
        // Data syncs under `SILog` fail, so the card log from the back-up cannot replace the
        // workstation's own.
        FailingSyncs disk(root() + "SILog", PENDRIX_FAIL_SYNC_DATA);
        form.btn_OK->click();
        EXPECT_GT(disk.failed(), 0u);
    }
    EXPECT_EQ(form.result(), QDialog::Accepted) << lastText().toStdString();
    const QString said = lastText();
    EXPECT_TRUE(said.startsWith("Der Wettkampf wurde wiederhergestellt aus\r\n" + QDir::toNativeSeparators(folder)))
        << said.toStdString();
    EXPECT_TRUE(said.contains("Die SI-Karten Log-Datei der Sicherung wurde aber nicht übernommen")) << said.toStdString();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(cardLog(3)))) << said.toStdString();
    EXPECT_FALSE(said.contains("noch nicht sicher")) << said.toStdString();
    // Records the message in the test report.
    RecordProperty("said", said.toStdString());
    EXPECT_EQ(runners(3), (QStringList{"Amsel", "Buche"}));
    EXPECT_EQ(readFileBytes(cardLog(3)), QByteArray("later"));
    // The side copy of the card log is removed again.
    EXPECT_FALSE(QFileInfo::exists(cardLog(3) + ".restore"));
}

// A click as the user's: through the application, which ends the action on
// whatever it throws.
void clickAsTheUser(QPushButton *button)
{
    // A queued call, so the click runs from the event loop and not inside the test's own call.
    // `processEvents` delivers it before this returns.
    QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
    QCoreApplication::processEvents();
}

// The program settings (the last back-up folder) are stored after the work.
// When that store fails, the back-up and the restore are done all the same
// and the box says both; after a restore memory holds the restored
// competition's settings. A store in place whose folder could not be synced
// is said as such.
TEST_F(BackupDialogTest, BackupAndRestoreSayWhenTheProgramSettingsCannotBeStored)
{
    struct Case
    {
        const char *what;
        // -1 makes the settings file read-only. Any other value is handed to FailingSyncs on the
        // settings folder.
        int failing;       // what of the settings' folder fails to sync; -1: the file is read-only
        const char *said;  // in the box after the work's own words
    };
    const Case cases[] = {
        {"read-only", -1, "Die Programmeinstellungen wurden nicht gespeichert"},
        {"the data's sync fails", PENDRIX_FAIL_SYNC_DATA, "Die Programmeinstellungen wurden nicht gespeichert"},
        {"the folder's sync fails", PENDRIX_FAIL_SYNC_FOLDER, "ist an seinem Platz und gilt ab jetzt, ist aber noch nicht sicher"},
    };
    // Apart from the competitions: the syncs that fail are the settings' only.
    const QString iniFolder = root() + "Programm", ini = iniFolder + "/Pendrix.ini";
    ASSERT_TRUE(QDir().mkpath(iniFolder));
    AppCfg().IniName = ini;
    AppCfg().Save();
    int second = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Root can write a read-only file, so that case proves nothing and is skipped.
        if (c.failing < 0 && ::geteuid() == 0) {
            std::printf("skipped the read-only settings file: root writes it all the same\n");
            continue;
        }
        // Makes the settings unwritable. Either the file loses its write bits, or FailingSyncs
        // starts in `disk`, whose end of scope after the click lets syncs work again.
        const auto unwritable = [&](std::optional<FailingSyncs> &disk) {
            if (c.failing < 0)
                QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
            else
                disk.emplace(iniFolder, c.failing);
        };
        // The settings file before the work; in the cases where storing fails, it must stay byte
        // for byte the same.
        const QByteArray before = readFileBytes(ini);
        QString backup;
        {
            // Each back-up is one second later (20:00:01, 20:00:02, ...), so every case gets a new
            // folder.
            TOLWKSichernForm::Clock = [&] { return QDateTime(QDate(2024, 9, 15), QTime(20, 0, ++second)); };
            TOLWKSichernForm form(nullptr, true);
            backup = form.folder();
            messages.shown.clear();
            {
                std::optional<FailingSyncs> disk;
                unwritable(disk);
                clickAsTheUser(form.btn_OK);
            }
            // Write permission is given back after each step, so saving works for the next one.
            QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            EXPECT_EQ(messages.shown.size(), 1);
            const QString said = lastText();
            EXPECT_TRUE(said.startsWith("Der Wettkampf wurde gesichert in\r\n" + QDir::toNativeSeparators(backup)))
                << said.toStdString();
            EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
            EXPECT_TRUE(said.contains(QDir::toNativeSeparators(ini))) << said.toStdString();
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_TRUE(QFileInfo::exists(backup + "/silog.sid"));
            // When only the folder sync fails, the new settings file is already in place and names
            // the back-up. In the other cases the old file is still there.
            if (c.failing == PENDRIX_FAIL_SYNC_FOLDER) {
                EXPECT_EQ(IniFile(ini).ReadString("Files", "Save", ""), backup);
            } else {
                EXPECT_EQ(readFileBytes(ini), before);
            }
            RecordProperty(std::string("backup, ") + c.what, said.toStdString());
        }
        // The competition in place has another zero time than its back-up.
        WKCfg().StZT[1] = 39600;
        WKCfg().Save();
        setRunners(3, {"Weide"});
        {
            TOLWKSichernForm form(nullptr, false);
            form.fld_SaveVerz2->setEditText(backup);
            messages.answer(ModalResult::Yes);
            messages.shown.clear();
            {
                std::optional<FailingSyncs> disk;
                unwritable(disk);
                clickAsTheUser(form.btn_OK);
            }
            QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            const QString said = lastText();
            EXPECT_TRUE(said.startsWith("Der Wettkampf wurde wiederhergestellt aus\r\n" + QDir::toNativeSeparators(backup)))
                << said.toStdString();
            EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
            EXPECT_EQ(form.result(), QDialog::Accepted);
            RecordProperty(std::string("restore, ") + c.what, said.toStdString());
        }
        EXPECT_EQ(runners(3), (QStringList{"Amsel", "Buche"}));
        TPXWKCfg restored;
        restored.SetFileFolder(wkFolder(3));
        restored.Load();
        // The restored zero time is in the file and in the configuration in memory.
        EXPECT_EQ(restored.ZeroTime(), 36000);
        EXPECT_EQ(WKCfg().ZeroTime(), 36000);
    }
}

TEST_F(BackupDialogTest, FailedRestoreLeavesTheCompetitionAsItWas)
{
    const QString folder = backupNow();
    // Released first, so the database file of the back-up can be removed.
    Database::release(folder);
    QFile::remove(folder + "/" + Database::fileName());
    setRunners(3, {"Weide"});
    // The competition's file list before the attempt; a refused restore must leave it as it is.
    const QStringList before = filesIn(wkFolder(3));

    TOLWKSichernForm form(nullptr, false);
    form.fld_SaveVerz2->setEditText(folder);
    form.btn_OK->click();
    EXPECT_EQ(form.result(), 0);
    // The refused restore leaves the runners, the files and the card log as they were.
    EXPECT_EQ(lastText(), "Im gewaehlten Ordner sind die Wettkampfdateien nicht vollstaendig.");
    EXPECT_EQ(runners(3), QStringList{"Weide"});
    EXPECT_EQ(filesIn(wkFolder(3)), before);
    EXPECT_EQ(readFileBytes(cardLog(3)), QByteArray(960, 'c'));
}

TEST_F(BackupDialogTest, BackupFolderIsMadeOneLevelDeepOnly)
{
    struct Case
    {
        QString folder;
        bool made;
    };
    // `neu` is one level below an existing folder and gets made. `zwei/ebenen` would need two new
    // levels and is refused.
    for (const Case &c : std::vector<Case>{{home.file("neu"), true}, {home.file("zwei/ebenen"), false}}) {
        SCOPED_TRACE(c.folder.toStdString());
        TOLWKSichernForm form(nullptr, true);
        form.fld_SaveVerz2->setEditText(c.folder);
        messages.shown.clear();
        form.btn_OK->click();
        EXPECT_EQ(form.result() == QDialog::Accepted, c.made);
        EXPECT_EQ(QFileInfo(c.folder).isDir(), c.made);
        if (!c.made) {
            EXPECT_EQ(lastText(), "Ordner kann nicht erstellt werden");
        }
    }
}

TEST_F(BackupDialogTest, RestoreOfAnOlderVersionAsksAndUpgrades)
{
    const QString folder = backupNow();
    {
        IniFile cfg(folder + "/WK.CFG");
        // Marks the back-up as made by an older data version.
        cfg.WriteString("Event", "DBVersion", "V101A");
        cfg.UpdateFile();
    }
    TOLWKSichernForm form(nullptr, false);
    form.fld_SaveVerz2->setEditText(folder);
    // Queued in the order of the questions: overwrite first, then convert.
    messages.answer(ModalResult::Yes);   // overwrite
    messages.answer(ModalResult::OK);    // convert
    form.btn_OK->click();
    ASSERT_EQ(form.result(), QDialog::Accepted) << lastText().toStdString();
    ASSERT_GE(messages.shown.size(), 2);
    // The conversion question comes just before the closing message.
    EXPECT_EQ(messages.shown[messages.shown.size() - 2].caption, "Wettkampf aus frueherer Version");
    EXPECT_EQ(lastText(), "Der Wettkampf wurde wiederhergestellt aus\r\n" + QDir::toNativeSeparators(folder));
    EXPECT_EQ(runners(3), (QStringList{"Amsel", "Buche"}));
    // After the restore the competition carries the current data version.
    EXPECT_EQ(WKCfg().DBVersion, CurrentDBVersion());
}

TEST_F(BackupDialogTest, RestoreIntoANewCompetition)
{
    const QString folder = backupNow();
    TOLWKSichernForm form(nullptr, false);
    // Makes and opens a new competition, 4 being next after 3, and hides the button.
    form.btn_CreateEvent->click();
    EXPECT_TRUE(form.btn_CreateEvent->isHidden());
    EXPECT_EQ(WKCfg().WKNr, 4);
    form.fld_SaveVerz2->setEditText(folder);
    form.btn_OK->click();   // no overwrite question
    ASSERT_EQ(form.result(), QDialog::Accepted) << lastText().toStdString();
    EXPECT_EQ(runners(4), (QStringList{"Amsel", "Buche"}));
    // The back-up went into competition 4; competition 3 keeps its own runners.
    EXPECT_EQ(runners(3), (QStringList{"Amsel", "Buche"}));
    EXPECT_EQ(AppCfg().WKI, 4);
}

TEST_F(WKDialogsTest, RepairRebuildsAMissingTable)
{
    createWK(3, "Drei");
    openWK(3);
    // The connection is released before the table is dropped and again after, so the repair opens
    // the database anew and finds the table missing.
    Database::release(wkFolder(3));
    Database::open(wkFolder(3)).dropTable("TeilnZeit");
    Database::release(wkFolder(3));

    TOLWKReparierenForm form(nullptr);
    // OK with no action chosen only asks for one.
    form.btn_OK->click();
    EXPECT_EQ(lastText(), "Bitte waehlen Sie eine Aktion aus!");
    form.fld_RepairWK->setChecked(true);
    form.btn_OK->click();
    EXPECT_TRUE(Database::open(wkFolder(3)).hasTable("TeilnZeit"));
    // The repair must not ask for exclusive access to the data.
    EXPECT_FALSE(messages.texts().contains(ExpandLineBreaks(
        "Für diese Aufgabe wird exklusiver Zugriff auf die Daten benötigt.\\\\nBeenden Sie alle anderen Programme, "
        "die auf diesen Wettkampf zugreifen.")));
    // The dialog stays open for the next action.
    EXPECT_EQ(form.result(), 0);
}

// A copy that went through says so, naming the competition it came from and
// the data it brought: nobody starts it a second time to be sure.
TEST_F(WKDialogsTest, CopySaysWhatItCopiedFromWhichCompetition)
{
    struct Case
    {
        const char *name;
        bool alles;
        const char *said;
    };
    // "Everything" copies all data. The chosen case copies runners without their finish and split
    // times.
    const std::vector<Case> cases = {
        {"Chosen", false,
         "Kopieren beendet.\n\nAus dem Wettkampf 2 Vorjahr wurden in diesen Wettkampf kopiert: Vereine, Kategorien, "
         "Teilnehmer (Ziel- und Zwischenzeiten gelöscht)."},
        {"Everything", true, "Kopieren beendet.\n\nAlle Daten des Wettkampfs 2 Vorjahr wurden in diesen Wettkampf kopiert."},
    };
    createWK(2, "Vorjahr");
    setRunners(2, {"Abel"});
    createWK(3, "Dieses Jahr");
    openWK(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Competition 3 gets a runner of its own again for each case, so the copy can be seen to
        // replace it.
        setRunners(3, {"Alt"});
        TPXWKKopierenForm form(nullptr);
        // Picks the source competition by its name in the list.
        for (int i = 0; i < form.fld_WKQuelle->count(); ++i)
            if (form.fld_WKQuelle->itemText(i).contains("Vorjahr"))
                form.fld_WKQuelle->setCurrentIndex(i);
        form.cb_Alles->setChecked(c.alles);
        // Runners only, without everything of theirs, with the finish times cleared.
        if (!c.alles) {
            form.cb_Teiln->setChecked(true);
            form.cb_TeilnAlles->setChecked(false);
            form.cb_TeilnClearZiel->setChecked(true);
        }
        messages.shown.clear();
        // Yes to overwriting the open competition.
        messages.answer(ModalResult::Yes);   // the competition open is overwritten
        form.btn_OK->click();
        EXPECT_EQ(runners(3), QStringList{"Abel"});
        EXPECT_EQ(lastText(), QString::fromUtf8(c.said));
        // The message box carries the dialog's title as its caption.
        EXPECT_EQ(messages.shown.last().caption, form.windowTitle());
        EXPECT_EQ(form.result(), 0);   // open for the next copy
    }
}

} // namespace
