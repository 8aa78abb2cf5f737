// The station memory dialog, driven offscreen: the station simulator on a
// pseudo-terminal, read through the dialog's own station driver, the cards
// handed to an owner that records them.
#include "finish/OLZielSIStationenAuslesen.h"
#include "finish/StationCardLines.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/OLWKDaten.h"
#include "core/WKCfg.h"
#include "devices/StationMemoryRead.h"
#include "platform/SerialPort.h"
#include "testing/LoopNesting.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

class TTestStationForm : public TOLZielSIStationenAuslesenForm
{
    Q_OBJECT
public:
    using TOLZielSIStationenAuslesenForm::TOLZielSIStationenAuslesenForm;
    using TOLZielSIStationenAuslesenForm::btn_OCTurnOff;
    using TOLZielSIStationenAuslesenForm::btn_PostenLesen;
    using TOLZielSIStationenAuslesenForm::btn_SaveToDB;
    using TOLZielSIStationenAuslesenForm::fld_Inhalt;
    using TOLZielSIStationenAuslesenForm::fld_IstBMS;
    using TOLZielSIStationenAuslesenForm::fld_IstBoardNumber;
    using TOLZielSIStationenAuslesenForm::fld_IstCodeNr;
    using TOLZielSIStationenAuslesenForm::fld_IstFunction;
    using TOLZielSIStationenAuslesenForm::fld_IstMode;
    using TOLZielSIStationenAuslesenForm::fld_IstProdDate;
    using TOLZielSIStationenAuslesenForm::fld_IstRTClock;
    using TOLZielSIStationenAuslesenForm::fld_MSMode;
    using TOLZielSIStationenAuslesenForm::fld_Stempel;
    using TOLZielSIStationenAuslesenForm::fld_StempelAnz;
    using TOLZielSIStationenAuslesenForm::fld_StempelMax;
    using TOLZielSIStationenAuslesenForm::m_reader;
    using TOLZielSIStationenAuslesenForm::m_treiber;
};

namespace {

constexpr int kPatience = 15000;
using Sim = SIStationSimulator;

QByteArray card5(int number, int startNumber, int finish)
{
    return Sim::card5Image(number, startNumber, finish - 900, finish, -1, {{31, finish - 300}});
}
// A card 5 the station stored unreadable: its mark is not 'V'.
QByteArray faultyCard5(int number, int finish)
{
    QByteArray image = card5(number, 0, finish);
    image[24] = 'X';
    return image;
}
QList<QByteArray> card6(qint32 number, int startNumber, int finish)
{
    return Sim::backupRecords6(Sim::card6Blocks(number, startNumber, finish - 900, finish, {{31, finish - 300, 3}}));
}

// Records what the dialog hands over, and whether it was saving meanwhile.
class RecordingOwner : public TStationCardsOwner
{
public:
    void EnterStationCards(const TStationCards &station) override
    {
        received << station;
        savingMeanwhile = form && form->Saving();
        if (fail)
            throw std::runtime_error("disk full");
    }

    QList<TStationCards> received;
    QPointer<TOLZielSIStationenAuslesenForm> form;
    bool savingMeanwhile = false;
    bool fail = false;
};

class StationDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeWKCfg();
        FreeAppCfg();
        EnsureTranslationTable();
        WKCfg().StZT[1] = 360000;
        ASSERT_TRUE(station.isOpen());
        // The port settings the dialog's driver loads: the simulator's line.
        SerialPort line;
        line.Settings.Device = station.devicePath();
        line.SavePortSettings();
        LoopNesting::Reset();
    }
    void TearDown() override
    {
        if (form) {
            if (!form->Saved())
                messages.answers = {ModalResult::OK};
            form->close();
        }
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(LoopNesting::NestedDeliveries(), 0);
        FreeWKCfg();
        FreeAppCfg();
    }

    TTestStationForm *open()
    {
        form = new TTestStationForm(nullptr, &owner, 5);
        form->initialize();
        form->show();
        form->m_treiber->Timeouts.ProbeMs = 3000;
        owner.form = form.data();
        return form;
    }
    // "Lesen", until the read has ended.
    void read()
    {
        form->btn_PostenLesenClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->m_reader->Busy(); }, kPatience));
    }
    QStringList lines() const
    {
        QStringList texts;
        for (int i = 0; i < form->fld_Stempel->count(); ++i)
            texts << form->fld_Stempel->item(i)->text();
        return texts;
    }

    TempHome home;
    ScriptedMessages messages;
    SIStationSimulator station;
    RecordingOwner owner;
    QPointer<TTestStationForm> form;
};

const QString kNotSaved = QStringLiteral("Diese SI-Station wurde nicht gespeichert.");

} // namespace

// The columns a list line is drawn in: u = width / 29; the card number of a
// three-field line in the wide fourth column.
TEST(StationLineColumns, FieldsGoToTheirColumns)
{
    struct Case
    {
        const char *name;
        int width;
        QString line;
        QStringList texts;
    };
    const std::vector<Case> cases = {
        {"card line", 290, "1\t77\t500001", {"1", "77", "", "500001"}},
        {"no start number", 290, "12\t\t7001", {"12", "", "", "7001"}},
        {"four fields, rest trimmed", 290, "1\t2\t3\t 4\t5 ", {"1", "2", "3", "4\t5"}},
        {"no tab", 290, "Text", {"", "", "", "Text"}},
        {"empty", 290, "", {"", "", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto columns = StationLineColumns(c.width, c.line);
        QStringList texts;
        for (const TStationLineColumn &col : columns)
            texts << col.text;
        EXPECT_EQ(texts, c.texts);
    }
    const auto columns = StationLineColumns(290, "1\t2\t3");
    const QList<std::pair<int, int>> bounds = {{10, 60}, {70, 150}, {160, 180}, {190, 280}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::make_pair(columns[size_t(i)].left, columns[size_t(i)].right), bounds.at(i)) << i;
}

// A linear memory and a ring written round: every card listed oldest first
// with start and card number, the faulty one only counted, the station
// shown; "Speichern" hands the cards, faulty one included, to the owner.
TEST_F(StationDialogTest, StoredCardsAreListedAndHandedToTheOwner)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> records;
        int ring;
        QStringList lines;
        int faulty;
        QList<qint32> cards; // handed over, oldest first
    };
    QList<QByteArray> linear;
    linear << card5(11, 5, 3600) << card6(500001, 77, 3700) << faultyCard5(12, 3800) << card6(500002, 0, 3900);
    // A ring of six records written nine times: the first card 6 is
    // overwritten, the second lies across the wrap.
    QList<QByteArray> wrapped;
    wrapped << card6(500009, 9, 3500) << card5(21, 0, 3600) << card6(500003, 33, 3700) << card5(22, 4, 3800)
            << card5(23, 0, 3900);
    const std::vector<Case> cases = {
        {"linear", linear, 0, {"1\t5\t11", "2\t77\t500001", "3\t\t500002"}, 1, {11, 500001, 12, 500002}},
        {"wrapped", wrapped, 6, {"1\t\t21", "2\t33\t500003", "3\t4\t22", "4\t\t23"}, 0, {21, 500003, 22, 23}},
    };
    Sim::SystemData data;
    data.serialNumber = 123456;
    data.mode = 5;
    data.codeNumber = 10;
    station.setSystemData(data);
    open();
    EXPECT_FALSE(form->btn_SaveToDB->isEnabled());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        station.setBackupMemory(c.records, c.ring);
        read();
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(form->fld_Stempel->currentRow(), c.lines.size() - 1);
        EXPECT_EQ(form->fld_StempelAnz->text(), QString::number(c.lines.size()));
        EXPECT_EQ(form->StatusText(1), QStringLiteral("Fehlerhafte SI-Karten: %1").arg(c.faulty));
        EXPECT_EQ(form->StatusText(0), QStringLiteral("Fertig!"));
        EXPECT_EQ(form->fld_IstBoardNumber->text(), "123456");
        EXPECT_EQ(form->fld_IstCodeNr->text(), "10");
        EXPECT_EQ(form->fld_IstMode->text(), SIStationModeText(5));
        EXPECT_EQ(form->fld_IstProdDate->text(), "01.03.2008");
        EXPECT_EQ(form->fld_IstBMS->text(), "128 " + MLTranslate("SI_KB_Short"));
        EXPECT_EQ(form->fld_Inhalt->text(), MLTranslate("SI-Karten"));
        // The port is open only while the station is read.
        EXPECT_FALSE(form->m_treiber->ComPort->Connected());
        EXPECT_FALSE(form->Saved());
        EXPECT_TRUE(form->btn_SaveToDB->isEnabled());

        owner.received.clear();
        form->btn_SaveToDBClick();
        ASSERT_EQ(owner.received.size(), 1);
        const TStationCards &got = owner.received.first();
        QList<qint32> numbers;
        for (const TControlCard &card : got.Cards)
            numbers << card.CardNumber;
        EXPECT_EQ(numbers, c.cards);
        EXPECT_EQ(got.BoardNumber, "123456");
        EXPECT_EQ(got.CodeNumber, "10");
        EXPECT_EQ(got.ModeText, SIStationModeText(5));
        EXPECT_TRUE(owner.savingMeanwhile);
        EXPECT_FALSE(form->Saving());
        EXPECT_TRUE(form->Saved());
        EXPECT_EQ(form->StatusText(0), QStringLiteral("Fertig!"));
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
}

// An empty memory: an empty list, nothing to save, no faulty card.
TEST_F(StationDialogTest, EmptyMemoryGivesAnEmptyList)
{
    station.setBackupMemory({});
    open();
    read();
    EXPECT_EQ(form->fld_Stempel->count(), 0);
    EXPECT_EQ(form->fld_StempelAnz->text(), "0");
    EXPECT_EQ(form->fld_StempelMax->text(), "0");
    EXPECT_EQ(form->StatusText(1), QStringLiteral("Fehlerhafte SI-Karten: 0"));
    EXPECT_FALSE(form->btn_SaveToDB->isEnabled());
    form->btn_SaveToDBClick();
    EXPECT_TRUE(owner.received.isEmpty());
    // Nothing to save: reading again asks nothing.
    EXPECT_TRUE(form->Saved());
    // The state in green, the count in red.
    auto *bar = form->findChild<QStatusBar *>(QStringLiteral("StatusBar"));
    ASSERT_TRUE(bar);
    const QList<QLabel *> panels = bar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 2);
    EXPECT_EQ(panels[0]->text(), QStringLiteral("Fertig!"));
    EXPECT_EQ(panels[0]->palette().color(QPalette::WindowText), QColor(Qt::darkGreen));
    EXPECT_EQ(panels[1]->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
}

// Only readout stations (mode 5) and printer stations (11) are read; any
// other is refused before its memory is touched.
TEST_F(StationDialogTest, OnlyReadoutAndPrinterStationsAreRead)
{
    struct Case
    {
        int mode;
        bool read;
        QString content;
    };
    const std::vector<Case> cases = {{4, false, MLTranslate("Stempels")},
                                     {11, true, MLTranslate("SI-Karten")},
                                     {3, false, MLTranslate("Stempels")},
                                     {5, true, MLTranslate("SI-Karten")}};
    station.setBackupMemory({card5(11, 5, 3600)});
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        station.setMode(c.mode, 31);
        messages.shown.clear();
        messages.answers = {ModalResult::OK}; // a read before, not saved
        const int memoryReads = station.commandCount('t');
        read();
        EXPECT_EQ(form->fld_IstMode->text(), SIStationModeText(c.mode));
        EXPECT_EQ(form->fld_Inhalt->text(), c.content);
        if (c.read) {
            EXPECT_GT(station.commandCount('t'), memoryReads);
            EXPECT_EQ(lines(), QStringList{"1\t5\t11"});
            EXPECT_FALSE(form->Saved());
            continue;
        }
        EXPECT_EQ(station.commandCount('t'), memoryReads);
        const QStringList shown = messages.texts();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last(), QStringLiteral("Diese Station kann hier nicht ausgewertet werden."));
        EXPECT_EQ(form->StatusText(1), QStringLiteral("Fehler"));
        EXPECT_EQ(form->StatusText(0), QString());
        EXPECT_FALSE(form->m_treiber->ComPort->Connected());
        EXPECT_TRUE(form->Saved());
    }
}

// A read not saved is not lost unasked: reading again and closing ask first.
TEST_F(StationDialogTest, AnUnsavedReadIsAskedAboutBeforeItGoes)
{
    station.setBackupMemory({card5(11, 5, 3600), card5(12, 6, 3700)});
    open();
    read();
    ASSERT_EQ(form->fld_Stempel->count(), 2);
    const int memoryReads = station.commandCount('t');

    messages.answers = {ModalResult::Cancel};
    read();
    EXPECT_EQ(messages.texts(), QStringList{kNotSaved});
    EXPECT_EQ(messages.captions(), QStringList{form->windowTitle()});
    EXPECT_EQ(station.commandCount('t'), memoryReads);

    messages.answers = {ModalResult::Cancel};
    form->close();
    EXPECT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(messages.texts(), QStringList({kNotSaved, kNotSaved}));

    messages.answers = {ModalResult::OK};
    read();
    EXPECT_GT(station.commandCount('t'), memoryReads);
    EXPECT_EQ(form->fld_Stempel->count(), 2);

    // Saved: neither reading nor closing asks.
    form->btn_SaveToDBClick();
    messages.shown.clear();
    read();
    form->btn_SaveToDBClick();
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
}

// The owner failing to enter the cards: the dialog is not left saving, and
// the read counts as unsaved.
TEST_F(StationDialogTest, FailedSaveLeavesTheReadUnsaved)
{
    station.setBackupMemory({card5(11, 5, 3600)});
    open();
    read();
    owner.fail = true;
    form->btn_SaveToDBClick();
    EXPECT_EQ(owner.received.size(), 1);
    EXPECT_FALSE(form->Saving());
    EXPECT_FALSE(form->Saved());
    EXPECT_EQ(form->StatusText(0), QStringLiteral("Fertig!"));
    EXPECT_TRUE(form->btn_PostenLesen->isEnabled());
}

// "Direkt" sends 'M' before every read and switch-off, "Master" 'S'.
TEST_F(StationDialogTest, CommunicationModeIsSetBeforeEveryExchange)
{
    station.setBackupMemory({});
    open();
    EXPECT_EQ(form->fld_MSMode->currentIndex(), 0);
    for (const auto &[index, mode] : {std::pair{1, 'M'}, std::pair{0, 'S'}}) {
        SCOPED_TRACE(mode);
        form->fld_MSMode->setCurrentIndex(index);
        form->fld_MSModeClick();
        const QByteArray before = station.modesSet();
        read();
        EXPECT_EQ(station.modesSet(), before + mode);
    }
    form->fld_MSMode->setCurrentIndex(1);
    form->fld_MSModeClick();
    const QByteArray before = station.modesSet();
    form->btn_OCTurnOffClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->m_reader->Busy(); }, kPatience));
    EXPECT_EQ(station.modesSet(), before + 'M');
    EXPECT_TRUE(station.isSwitchedOff());
    EXPECT_FALSE(form->m_treiber->ComPort->Connected());
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
}

// A station that does not answer, and a port that does not open: the
// driver's error box, "Fehler", the port closed, the dialog ready for the
// next try.
TEST_F(StationDialogTest, FailedReadEndsWithFehler)
{
    const std::vector<std::pair<const char *, bool>> cases = {{"silent station", true}, {"no port", false}};
    for (const auto &[name, silent] : cases) {
        SCOPED_TRACE(name);
        station.setSilent(silent);
        open();
        form->m_treiber->Timeouts.ReplyMs = 300;
        if (!silent)
            form->m_treiber->ComPort->Settings.Device = QStringLiteral("/nonexistent/pendrix-station");
        messages.shown.clear();
        read();
        EXPECT_EQ(form->StatusText(1), QStringLiteral("Fehler"));
        EXPECT_FALSE(form->m_treiber->ComPort->Connected());
        EXPECT_TRUE(form->Saved());
        EXPECT_EQ(form->fld_Stempel->count(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.shown.isEmpty(); }, kPatience));
        EXPECT_TRUE(form->btn_PostenLesen->isEnabled());
        // Switching off fails the same way and leaves the port closed too.
        form->btn_OCTurnOffClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Busy(); }, kPatience));
        EXPECT_FALSE(form->m_treiber->ComPort->Connected());
        EXPECT_TRUE(form->btn_OCTurnOff->isEnabled());
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(form);
    }
}

#include "StationenAuslesenTest.moc"
