// The on-the-day entry window offscreen on a real competition database: the
// defaults of each new entry, the checks, the log, the automatic labels on a
// 3 x 8 sheet printed to a PDF file, and cards read by the station simulator
// on a real pseudo-terminal.
#include "entries/PXMldDirektForm.h"
#include "entries/PXMldTeilnehmerSIForm.h"
#include "entries/tests/CompetitionFolder.h"

#include "controls/DWDBEdit.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "core/WKZeit.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/Database.h"
#include "platform/SerialPort.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/DWLabels.h"
#include "reports/DefaultLayouts.h"
#include "reports/RptGrids.h"
#include "reports/Printers.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>

class TTestDirektForm : public TPXMldDirektSIForm
{
    Q_OBJECT
public:
    using TPXMldDirektSIForm::TPXMldDirektSIForm;
    using TPXMldDirektSIForm::ChildDB;
    using TPXMldDirektSIForm::LogGrid;
    using TPXMldDirektSIForm::fld_AutoLabels;
    using TPXMldDirektSIForm::fld_KatAnz;
    using TPXMldDirektSIForm::fld_Jgg;
    using TPXMldDirektSIForm::fld_Name;
    using TPXMldDirektSIForm::miView;
};

class TTestTeilnSIForm : public TPXMldTeilnehmerSIForm
{
    Q_OBJECT
public:
    using TPXMldTeilnehmerSIForm::TPXMldTeilnehmerSIForm;
    using TPXMldTeilnehmerSIForm::ChildDB;
};

namespace {

constexpr int kPatience = 15000;

class MldDirektFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeWKCfg();
        FreeAppCfg();
        EnsureTranslationTable();
        InstallDefaultLayouts();
        folder = m_dir.path();
        WKDaten().WKFolder = folder;
        Database &d = Database::open(folder, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
        WKCfg().Name = "Testlauf";
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"Startgeld", 12.5},
                    {"Startgeld2", 20.0}, {"BahnNr1", 1}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen 21"}, {"Startgeld", 10.0},
                    {"Maennlich", false}});
        add("Club", {{"ClubNr", 0}, {"Ort", "Vakant"}});
        add("Club", {{"ClubNr", 1}, {"Ort", "Bonn"}, {"Abk", "OLG"}});
    }
    void TearDown() override
    {
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Database::release(folder);
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
    }
    void add(const QString &table, const std::map<QString, QVariant> &values) { AddRow(folder, table, values); }
    int count(const QString &table) { return RowCount(folder, table); }
    TTestDirektForm *open()
    {
        form = TChildFormAllg::Create<TTestDirektForm>(nullptr, nullptr);
        return form;
    }
    // Types an entry the way the office does and stores it.
    bool enter(const QString &name, int katNr, int clubNr = -2)
    {
        Table &t = *form->ChildDB;
        if (!name.isEmpty())
            t.setValue("Name", name);
        t.setValue("KatNr", katNr);
        if (clubNr != -2)
            t.setValue("ClubNr", clubNr);
        try {
            form->miPostClick();
        } catch (const SilentAbort &) {
            return false;
        }
        return true;
    }
    QVariant value(const char *field) { return form->ChildDB->value(field); }

    TempHome home;
    ScriptedMessages messages;
    QTemporaryDir m_dir;
    QString folder;
    QPointer<TTestDirektForm> form;
};

TEST_F(MldDirektFormTest, EachEntryStartsFromTheOneBefore)
{
    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}, {"StartZ11", 9000}});
    AppCfg().ShowStno = true;
    open();
    ASSERT_TRUE(form);
    Table &t = *form->ChildDB;
    const int logRows = form->LogGrid->Rows.Count();
    // The first entry: nothing chosen, male, paid, no start time.
    ASSERT_EQ(t.state(), TableState::Insert);
    EXPECT_EQ(value("KatNr").toInt(), -1);
    EXPECT_EQ(value("ClubNr").toInt(), -1);
    EXPECT_TRUE(value("Maennlich").toBool());
    EXPECT_TRUE(value("Bezahlt").toBool());
    EXPECT_EQ(value("StartNr").toInt(), 1);
    EXPECT_EQ(value("Start1").toInt(), WKZeitNone);

    // The category brings its fee and its course's start time.
    t.setValue("Maennlich", false);
    ASSERT_TRUE(enter("Abel", 1, 1));
    EXPECT_EQ(count("Teiln"), 1);
    ASSERT_EQ(t.state(), TableState::Insert);
    EXPECT_EQ(value("KatNr").toInt(), 1);
    EXPECT_EQ(value("ClubNr").toInt(), 1);
    EXPECT_FALSE(value("Maennlich").toBool());
    EXPECT_EQ(value("StartNr").toInt(), 2);
    EXPECT_DOUBLE_EQ(value("IstStartGeld").toDouble(), 12.5);
    EXPECT_EQ(value("Start1").toInt(), 9000);
    EXPECT_EQ(form->fld_KatAnz->text(), "1");
    EXPECT_EQ(form->LogGrid->Rows.Count(), logRows + 1);
    // The fee in the log as the screen writes money, not as the table stores it.
    EXPECT_TRUE(form->LogGrid->Rows.Strings.last().contains(QString::fromUtf8("12,50 \u20ac")))
        << form->LogGrid->Rows.Strings.last().toStdString();
    EXPECT_FALSE(form->LogGrid->Rows.Strings.last().contains("12.50"));
    EXPECT_EQ(form->WaitingLabels(), 1);

    // "Eingabe zurücksetzen": the empty defaults again.
    t.setValue("Name", "Halb");
    form->miCancelClick();
    ASSERT_EQ(t.state(), TableState::Insert);
    EXPECT_EQ(value("KatNr").toInt(), -1);
    EXPECT_EQ(value("ClubNr").toInt(), -1);
    EXPECT_TRUE(value("Maennlich").toBool());
    EXPECT_EQ(value("Name").toString(), "");
}

// The view menu switches the form's fields: it is there whenever the window is.
TEST_F(MldDirektFormTest, TheViewMenuIsEnabled)
{
    open();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->miView->isEnabled());
    EXPECT_TRUE(form->miView->menuAction()->isEnabled());
    ASSERT_TRUE(enter("Abel", 1, 1));
    EXPECT_TRUE(form->miView->isEnabled());
}

// A year of birth typed with four digits keeps its last two, never its first
// two; the log prints every year with two digits.
TEST_F(MldDirektFormTest, AFourDigitYearKeepsItsLastTwoDigits)
{
    open();
    form->show();
    struct Case
    {
        const char *typed;
        int stored;
        const char *logged;
    } cases[] = {{"1999", 99, "99"}, {"2009", 9, "09"}, {"85", 85, "85"}, {"7", 7, "07"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        form->ChildDB->setValue("Name", QString("Jahr") + c.typed);
        form->fld_Jgg->setFocus();
        form->fld_Jgg->selectAll();
        QTest::keyClicks(form->fld_Jgg, c.typed);
        EXPECT_EQ(form->fld_Jgg->text(), c.typed); // nothing cut while typing
        ASSERT_TRUE(form->fld_Jgg->UpdateRecord());
        EXPECT_EQ(value("Jgg").toInt(), c.stored);
        EXPECT_EQ(form->fld_Jgg->text(), c.logged);
        ASSERT_TRUE(enter("", 1, 1));
        EXPECT_EQ(RowValue(folder, "Teiln", "Name", QString("Jahr") + c.typed, "Jgg").toInt(), c.stored);
        const QStringList cells = form->LogGrid->Rows.Strings.last().split('\t');
        EXPECT_TRUE(cells.contains(c.logged)) << form->LogGrid->Rows.Strings.last().toStdString();
    }
}

// At the desk with a station the card number is the first field; Tab goes on
// to the name fields, then the rest of the entry.
TEST_F(MldDirektFormTest, TabAfterTheCardNumberGoesToTheNames)
{
    open();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
    form->findChild<QWidget *>("fld_SIKartenNr")->setFocus();
    QStringList visited;
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, (QStringList{"fld_Name", "fld_Vorname", "fld_Jgg", "fld_Maennlich", "fld_KatNr", "fld_ClubNr",
                                    "fld_IstStartgeld"}));
}

// The pick lists find a club by its place or its abbreviation and a
// category by its short name, typed into the closed list or the open one;
// in the open list Enter and Tab take the highlighted entry (Enter does not
// store the entry yet), the entry for none leaves the club as it was.
TEST_F(MldDirektFormTest, PickListsFindClubsByTheirAbbreviation)
{
    add("Club", {{"ClubNr", 2}, {"Ort", "Olten"}, {"Abk", "OLT"}});
    add("Club", {{"ClubNr", 3}, {"Ort", "Zug"}, {"Abk", "OLZ"}});
    open();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
    auto *club = form->findChild<QComboBox *>("fld_ClubNr");
    auto *kat = form->findChild<QComboBox *>("fld_KatNr");
    ASSERT_TRUE(club && kat);
    EXPECT_EQ(club->maxVisibleItems(), 15);
    EXPECT_EQ(kat->maxVisibleItems(), 12);
    EXPECT_EQ(club->itemText(0), "---");
    EXPECT_EQ(club->findData(0), -1); // the vacant club is no club to enter for

    const struct
    {
        const char *typed;
        int clubNr;
        const char *shown;
    } cases[] = {{"OLZ", 3, "Zug OLZ"}, {"olg", 1, "Bonn OLG"}, {"Ol", 2, "Olten OLT"}, {"z", 3, "Zug OLZ"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        form->fld_Name->setFocus();
        club->setFocus();
        QTest::keyClicks(club, c.typed);
        EXPECT_EQ(value("ClubNr").toInt(), c.clubNr);
        EXPECT_EQ(club->currentText(), c.shown);
    }

    // In the open list: typed letters highlight, Tab takes and goes on.
    club->setFocus();
    club->showPopup();
    QTest::keyClicks(club->view(), "OLG");
    EXPECT_EQ(club->view()->currentIndex().data().toString(), "Bonn OLG");
    QTest::keyClick(club->view(), Qt::Key_Tab);
    EXPECT_FALSE(club->view()->isVisible());
    EXPECT_EQ(value("ClubNr").toInt(), 1);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "fld_IstStartgeld");
    // Enter takes the highlighted club and leaves the entry open.
    club->setFocus();
    club->showPopup();
    QTest::keyClicks(club->view(), "olt");
    QTest::keyClick(club->view(), Qt::Key_Return);
    EXPECT_EQ(value("ClubNr").toInt(), 2);
    EXPECT_EQ(form->ChildDB->state(), TableState::Insert);
    EXPECT_EQ(count("Teiln"), 0);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString(); // no post was tried
    // The entry for none, highlighted and left with Tab, changes nothing.
    club->setFocus();
    club->showPopup();
    club->view()->setCurrentIndex(club->view()->model()->index(0, 0));
    QTest::keyClick(club->view(), Qt::Key_Tab);
    EXPECT_EQ(value("ClubNr").toInt(), 2);

    // The category by its short name brings its fee.
    kat->setFocus();
    QTest::keyClicks(kat, "d2");
    EXPECT_EQ(value("KatNr").toInt(), 2);
    EXPECT_DOUBLE_EQ(value("IstStartGeld").toDouble(), 10.0);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

// Enter picks from an open list and leaves the entry open; on the closed
// list again, Enter stores the entry as anywhere else in the form.
TEST_F(MldDirektFormTest, EnterOnTheClosedPickListStoresTheEntry)
{
    add("Club", {{"ClubNr", 2}, {"Ort", "Olten"}, {"Abk", "OLT"}});
    open();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
    auto *club = form->findChild<QComboBox *>("fld_ClubNr");
    ASSERT_TRUE(club);
    form->ChildDB->setValue("Name", "Abel");
    form->ChildDB->setValue("KatNr", 1);

    club->setFocus();
    club->showPopup();
    QTest::keyClicks(club->view(), "olt");
    QTest::keyClick(club->view(), Qt::Key_Return);
    EXPECT_FALSE(club->view()->isVisible());
    EXPECT_EQ(count("Teiln"), 0);
    QCoreApplication::processEvents(); // the keys come back once the list has closed

    // Without a window manager the closed list's frame stays the active window.
    QApplication::setActiveWindow(form.data());
    club->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), club);
    QTest::keyClick(club, Qt::Key_Return);
    EXPECT_EQ(count("Teiln"), 1) << messages.texts().join('|').toStdString();
    EXPECT_EQ(RowValue(folder, "Teiln", "Name", "Abel", "ClubNr").toInt(), 2);
}

// A form has no rows to refresh, sort or step through, no grid columns and
// no options of a list: those commands of the base are not shown, and the
// sort box takes no room on the tool bar. The club commands stand together.
TEST_F(MldDirektFormTest, OnlyTheFormsOwnCommandsAreShown)
{
    open();
    form->show();
    for (const char *name : {"miRefresh", "tbReset", "miResetColumns", "miSuchen", "tbSuchen", "miReport", "tbReport",
                             "miFirst", "miLAst", "miDelete", "tbDelete", "miLabelReport", "tbLabelReport",
                             "miInterfaceReport", "tbInterfaceReport"}) {
        auto *a = form->findChild<QAction *>(name);
        ASSERT_TRUE(a) << name;
        EXPECT_FALSE(a->isVisible()) << name;
    }
    EXPECT_FALSE(form->findChild<QMenu *>("miOptions")->menuAction()->isVisible());
    auto *bar = form->findChild<QToolBar *>("mntb_bearbeiten");
    auto *sort = form->findChild<QWidget *>("fld_indexname");
    ASSERT_TRUE(bar && sort);
    EXPECT_FALSE(sort->isVisible());
    const QList<QAction *> tools = bar->actions();
    for (qsizetype i = 0; i < tools.size(); ++i)
        if (bar->widgetForAction(tools[i]) == sort) {
            EXPECT_FALSE(tools[i]->isVisible());
            EXPECT_FALSE(i > 0 && tools[i - 1]->isSeparator() && tools[i - 1]->isVisible());
        }
    // Kept: the entry's own commands, the view menu, the log's commands.
    for (const char *name : {"miInsert", "miPost", "miCancel", "tbMldClubNeu", "tbLogReport", "tbLogLabelReport"})
        EXPECT_TRUE(form->findChild<QAction *>(name)->isVisible()) << name;
    EXPECT_TRUE(form->miView->menuAction()->isVisible());

    auto *clubArchiv = form->findChild<QAction *>("tbMldClubArchiv");
    ASSERT_TRUE(clubArchiv);
    EXPECT_EQ(tools.indexOf(clubArchiv), tools.indexOf(form->findChild<QAction *>("tbMldClubNeu")) + 1);
    auto *miClubArchiv = form->findChild<QAction *>("miMldClubArchiv");
    EXPECT_FALSE(form->findChild<QMenu *>("miBearbeiten")->actions().contains(miClubArchiv));
    EXPECT_EQ(miClubArchiv->associatedObjects().size(), 1); // the "Verein" menu only
}

// The window cannot be made so low that the form, the panels shown or the
// log's titles and three rows are cut; a panel switched on raises the
// limit and the window with it, switched off it lowers the limit again.
TEST_F(MldDirektFormTest, TheMinimumHeightFollowsThePanels)
{
    open();
    form->show();
    QApplication::processEvents();
    TReportGrid *log = form->LogGrid;
    int logNeeds = 3 * log->DefaultRowHeight();
    for (int r = 0; r < log->FixedRows(); ++r)
        logNeeds += log->RowHeight(r);
    QList<QWidget *> panels;
    for (const char *name : {"TopPanel", "BottomPanel", "AdressPanel", "ExtraPanel"})
        panels << form->findChild<QWidget *>(name);
    const auto lowestShowsAll = [&](const char *step) {
        SCOPED_TRACE(step);
        form->resize(form->width(), 1); // held at the minimum
        QApplication::processEvents();
        EXPECT_EQ(form->height(), form->minimumHeight());
        for (QWidget *panel : panels) {
            if (panel->isVisibleTo(form)) {
                EXPECT_GE(panel->height(), panel->minimumSizeHint().height()) << panel->objectName().toStdString();
            }
        }
        EXPECT_GE(log->viewport()->height(), logNeeds);
    };
    const int base = form->minimumHeight();
    lowestShowsAll("the form alone");

    auto *address = form->findChild<QAction *>("miShowAddress");
    auto *text1 = form->findChild<QAction *>("miShowT1");
    address->trigger();
    EXPECT_TRUE(form->findChild<QWidget *>("AdressPanel")->isVisible());
    const int withAddress = form->minimumHeight();
    EXPECT_GT(withAddress, base);
    EXPECT_GE(form->height(), withAddress);
    lowestShowsAll("with the address");
    text1->trigger();
    EXPECT_GT(form->minimumHeight(), withAddress);
    lowestShowsAll("with the address and the extra fields");

    address->trigger();
    text1->trigger();
    EXPECT_EQ(form->minimumHeight(), base);
}

TEST_F(MldDirektFormTest, ARefusedEntryStaysOnTheScreen)
{
    AppCfg().ShowStart = true;
    open();
    // No start time: the defaults leave none and the check finds it.
    EXPECT_FALSE(enter("Abel", 2));
    EXPECT_EQ(messages.texts().join("|"), "unvollstaendige Eingabe: Startzeit");
    EXPECT_EQ(form->ChildDB->state(), TableState::Insert);
    EXPECT_EQ(value("Name").toString(), "Abel");
    EXPECT_EQ(count("Teiln"), 0);
    form->ChildDB->setValue("Start1", 6000);
    EXPECT_TRUE(enter("", 2));
    EXPECT_EQ(count("Teiln"), 1);
}

// One word per line of the PDF's text.
QStringList pdfText(const QString &file)
{
    QProcess p;
    p.start("pdftotext", {"-layout", file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

TEST_F(MldDirektFormTest, AFullSheetOfLabelsPrintsByItself)
{
    const QString layoutFile = home.file("direkt.lmf");
    {
        TLabelLayout layout;
        layout.Name = "3 x 8";
        layout.Cols = 3;
        layout.Rows = 8;
        for (auto [nr, y] : {std::pair{12, 5}, {1, 10}}) {
            auto f = std::make_unique<TLabelFeld>();
            f->FieldNr = nr;
            f->X = 3;
            f->Y = y;
            f->Width = TLabelFeld::FullWidth;
            layout.Fields.push_back(std::move(f));
        }
        layout.Save(layoutFile);
    }
    const QString pdf = home.file("labels.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    SetReportPrinter(&printer);
    struct Reset { ~Reset() { SetReportPrinter(nullptr); } } reset;

    open();
    form->fld_AutoLabels->setChecked(true);
    form->UseAutoLabelLayout(layoutFile);
    EXPECT_EQ(form->LabelsPerSheet, 24);
    for (int i = 1; i <= 23; ++i)
        ASSERT_TRUE(enter(QString("Läufer%1").arg(i), 1)) << i;
    EXPECT_EQ(form->WaitingLabels(), 23);
    EXPECT_FALSE(QFile::exists(pdf));
    ASSERT_TRUE(enter("Läufer24", 1));
    EXPECT_EQ(form->WaitingLabels(), 0);
    ASSERT_TRUE(QFile::exists(pdf));
    const QStringList words = pdfText(pdf);
    for (int i = 1; i <= 24; ++i)
        EXPECT_TRUE(words.contains(QString("Läufer%1").arg(i))) << i;
    EXPECT_EQ(words.count("Testlauf"), 24);
    EXPECT_EQ(count("Teiln"), 24);
    // The window goes on typing.
    EXPECT_EQ(form->ChildDB->state(), TableState::Insert);
}

// ---------------------------------------------------------------------------
// Cards read at the desk

class MldDirektCardTest : public MldDirektFormTest
{
protected:
    void start()
    {
        ASSERT_TRUE(station.isOpen());
        open();
        ASSERT_TRUE(form);
        form->Treiber->ComPort->Settings.Device = station.devicePath();
        form->Treiber->OwnerHandlesErrors = true;
        form->Treiber->Timeouts.ProbeMs = 3000;
        QSignalSpy probed(form->Treiber, &TSIV3LeseTreiber::StationProbed);
        form->miSIRestartClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return probed.count() > 0; }, kPatience));
        ASSERT_TRUE(probed.at(0).at(0).toBool());
    }
    void personalData(bool on)
    {
        form->fld_NameVonSIKarte->setChecked(on);
        form->fld_NameVonSIKarteClick();
    }
    // Puts the card in, waits until it is read, takes it out.
    void read(qint32 number, const SIStationSimulator::Person6 &person = {})
    {
        station.insertCard6(number, SIStationSimulator::card6Blocks(number, 0, 36000, 39000, {}, person));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->LastCardNumber == number; }, kPatience)) << number;
        station.removeCard();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Treiber->CardPresent; }, kPatience)) << number;
    }
    SIStationSimulator station;
};

TEST_F(MldDirektCardTest, ACard6WithPersonalDataFillsTheEntry)
{
    start();
    personalData(true);
    const QByteArray female = MLTranslate("W_Female").left(4).toLatin1();
    read(7001234, {"Berger", "Anna", "OL Zug", "SUI", female, "19950412"});
    ASSERT_EQ(form->ChildDB->state(), TableState::Insert);
    EXPECT_EQ(value("SIKartenNr1").toInt(), 7001234);
    EXPECT_EQ(value("Name").toString(), "Berger");
    EXPECT_EQ(value("Vorname").toString(), "Anna");
    EXPECT_EQ(value("Jgg").toInt(), 95);
    EXPECT_FALSE(value("Maennlich").toBool());
    const int clubNr = value("ClubNr").toInt();
    EXPECT_GT(clubNr, 1);
    Table club(folder, "Club");
    club.open();
    ASSERT_TRUE(club.locate("ClubNr", clubNr));
    EXPECT_EQ(club.fieldByName("Ort").asString(), "OL Zug");
    EXPECT_EQ(club.fieldByName("Nat").asString(), "SUI");
    EXPECT_GE(station.ackCount(), 1);

    ASSERT_TRUE(enter("", 2));
    Table teiln(folder, "Teiln");
    teiln.open();
    ASSERT_TRUE(teiln.locate("SIKartenNr1", 7001234));
    EXPECT_EQ(teiln.fieldByName("Name").asString(), "Berger");
    EXPECT_EQ(teiln.fieldByName("ClubNr").asInteger(), clubNr);
    EXPECT_EQ(form->WaitingLabels(), 1);

    // A card without personal data: the number only, the typed name stays.
    form->ChildDB->setValue("Name", "Getippt");
    read(7001235);
    EXPECT_EQ(value("SIKartenNr1").toInt(), 7001235);
    EXPECT_EQ(value("Name").toString(), "Getippt");
    EXPECT_EQ(count("Club"), 3);
}

TEST_F(MldDirektCardTest, WithoutNameFromTheCardOnlyTheNumberIsTaken)
{
    start();
    personalData(false);
    EXPECT_TRUE(form->Treiber->BlockSet.isEmpty());
    form->ChildDB->setValue("Name", "Getippt");
    read(7002000, {"Berger", "Anna", "OL Zug", "SUI", "M", "19950412"});
    EXPECT_EQ(value("SIKartenNr1").toInt(), 7002000);
    EXPECT_EQ(value("Name").toString(), "Getippt");
    EXPECT_EQ(station.commandCount(char(0xE1)), 0); // no card block was asked for
}

TEST_F(MldDirektCardTest, TenCardsInQuickSuccessionBecomeTenEntries)
{
    start();
    personalData(true);
    // The office is still at the first entry while ten runners put their cards in.
    for (int i = 0; i < 10; ++i)
        read(8000001 + i, {QByteArray("Karte") + QByteArray::number(i + 1), "Vor", "Bonn", "SUI", "M", "19900101"});
    EXPECT_EQ(form->QueuedCards(), 9);
    EXPECT_EQ(value("SIKartenNr1").toInt(), 8000001);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(value("SIKartenNr1").toInt(), 8000001 + i) << i;
        ASSERT_TRUE(enter("", 1)) << i << messages.texts().join("|").toStdString();
    }
    EXPECT_EQ(form->QueuedCards(), 0);
    Table teiln(folder, "Teiln");
    teiln.open();
    EXPECT_EQ(teiln.recordCount(), 10);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(teiln.locate("SIKartenNr1", 8000001 + i)) << i;
        EXPECT_EQ(teiln.fieldByName("Name").asString(), QString("Karte%1").arg(i + 1));
    }
    // Bonn without abbreviation did not exist: one club made for all ten.
    EXPECT_EQ(count("Club"), 3);
}

// Both entry windows with a station show its port lamp beside their formats.
TEST_F(MldDirektFormTest, StationWindowsShowThePortLamp)
{
    const std::vector<std::function<TChildFormAllg *()>> windows = {
        [] { return TChildFormAllg::Create<TTestDirektForm>(nullptr, nullptr); },
        [] { return TChildFormAllg::Create<TTestTeilnSIForm>(nullptr, nullptr); }};
    for (const auto &make : windows) {
        QPointer<TChildFormAllg> window(make());
        ASSERT_TRUE(window);
        window->show();
        QCoreApplication::processEvents();
        SCOPED_TRACE(window->metaObject()->className());
        auto *lamp = window->findChild<QWidget *>(QStringLiteral("LEDPanel"));
        ASSERT_TRUE(lamp);
        EXPECT_TRUE(lamp->isVisible());
        EXPECT_FALSE(lamp->findChildren<QWidget *>().isEmpty()) << "the lamp itself";
        window->close();
        delete window.data();
    }
}

// The participant entries with a station: the card goes into the current row.
class MldTeilnSITest : public MldDirektFormTest
{
protected:
    void SetUp() override
    {
        MldDirektFormTest::SetUp();
        for (int i = 1; i <= 3; ++i)
            add("Teiln", {{"IdNr", i}, {"Name", QString("Läufer%1").arg(i)}, {"KatNr", 1}, {"ClubNr", 1},
                          {"Maennlich", true}, {"IstStartGeld", 12.5}, {"SIKartenNr1", i == 3 ? 999 : -1}});
        ASSERT_TRUE(station.isOpen());
        AppCfg().ShowSICardno = true;
        si = TChildFormAllg::Create<TTestTeilnSIForm>(nullptr, nullptr);
        ASSERT_TRUE(si);
        si->Treiber->ComPort->Settings.Device = station.devicePath();
        si->Treiber->OwnerHandlesErrors = true;
        si->Treiber->Timeouts.ProbeMs = 3000;
        QSignalSpy probed(si->Treiber, &TSIV3LeseTreiber::StationProbed);
        si->miSIRestartClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return probed.count() > 0; }, kPatience));
        ASSERT_TRUE(probed.at(0).at(0).toBool());
    }
    void TearDown() override
    {
        delete si.data();
        MldDirektFormTest::TearDown();
    }
    void read(qint32 number)
    {
        station.insertCard6(number, SIStationSimulator::card6Blocks(number, 0, 36000, 39000, {}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return si->LastCardNumber == number; }, kPatience)) << number;
        station.removeCard();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !si->Treiber->CardPresent; }, kPatience)) << number;
    }
    QVariant storedCard(int id) { return RowValue(folder, "Teiln", "IdNr", id, "SIKartenNr1"); }
    SIStationSimulator station;
    QPointer<TTestTeilnSIForm> si;
};

TEST_F(MldTeilnSITest, CardsFillConsecutiveRows)
{
    Table &t = *si->ChildDB;
    t.first();
    EXPECT_TRUE(si->Treiber->BlockSet.isEmpty());
    read(501);
    read(502);
    EXPECT_EQ(storedCard(1).toInt(), 501);
    EXPECT_EQ(storedCard(2).toInt(), 502);
    EXPECT_EQ(t.state(), TableState::Browse);
    EXPECT_EQ(t.value("IdNr").toInt(), 3);
    EXPECT_EQ(station.commandCount(char(0xE1)), 0); // no card 6 block was read
}

TEST_F(MldTeilnSITest, ARowBeingTypedOnlyTakesTheNumber)
{
    si->miInsertClick();
    Table &t = *si->ChildDB;
    ASSERT_EQ(t.state(), TableState::Insert);
    read(601);
    EXPECT_EQ(t.state(), TableState::Insert);
    EXPECT_EQ(t.value("SIKartenNr1").toInt(), 601);
    EXPECT_EQ(count("Teiln"), 3);
}

TEST_F(MldTeilnSITest, ACardAnotherHoldsIsAskedAbout)
{
    Table &t = *si->ChildDB;
    t.first();
    messages.answers = {ModalResult::No};
    read(999);
    EXPECT_TRUE(messages.texts().contains("Soll diese Chipnummer trotzdem für diesen Teilnehmer eingetragen werden?"));
    // Declined: the row stays open with the number, nothing stored.
    EXPECT_EQ(t.state(), TableState::Edit);
    EXPECT_EQ(storedCard(1).toInt(), -1);
    EXPECT_GE(station.ackCount(), 1);
}

} // namespace

#include "MldDirektFormTest.moc"
