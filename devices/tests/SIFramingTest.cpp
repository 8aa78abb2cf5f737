// The receive side without a port: the frame reader on its own, and the
// driver with bytes handed over as the port delivers them, cut into messages
// by a queued processing pass.
#include "devices/SIFrameReader.h"
#include "devices/SIV3ReadDriv.h"
#include "devices/tests/SIBytes.h"
#include "testing/TestSupport.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
QByteArray frame(const QByteArray &message)
{
    return SIStationSimulator::frame(message);
}

// An 'S' record with bytes that need escaping (0x10 among them) and its CRC.
QByteArray punchRecord()
{
    QByteArray r = bytes({'S', 0x05, 0x10, 0x07, 0xA1, 0x21, 0x00, 0x0E, 0x11, 0x80});
    const quint16 crc = SIStationSimulator::crc(r);
    r.append(char(crc >> 8));
    r.append(char(crc & 0xFF));
    return r;
}

class Framing : public ::testing::Test
{
protected:
    void SetUp() override { driver = std::make_unique<TSIV3LeseTreiber>(); }
    // Bytes for the driver, processed as the event loop would.
    void feed(const QList<QByteArray> &chunks)
    {
        for (const QByteArray &chunk : chunks) {
            driver->ComPortReceiveData(chunk);
            QCoreApplication::processEvents();
        }
    }
    // Bytes for the frame reader alone.
    void read(const QList<QByteArray> &chunks)
    {
        for (const QByteArray &chunk : chunks)
            reader.Feed(chunk);
    }
    QStringList messages() const
    {
        QStringList out;
        for (const QByteArray &m : reader.Messages())
            out << QString::fromLatin1(m.toHex(' '));
        return out;
    }
    static QStringList hex(const QList<QByteArray> &list)
    {
        QStringList out;
        for (const QByteArray &m : list)
            out << QString::fromLatin1(m.toHex(' '));
        return out;
    }

    TempHome home;
    std::unique_ptr<TSIV3LeseTreiber> driver;
    TSIFrameReader reader{TSIV3LeseTreiber::ReaderCommandLengths(), 1 << 20};
};

struct Case
{
    std::string name;
    QList<QByteArray> chunks;
    QList<QByteArray> expected;
};

TEST_F(Framing, CutsMessagesFromChunks)
{
    const QByteArray fi = frame("FI");
    const QByteArray fo = frame("FO");
    const QByteArray s = frame(punchRecord());
    QByteArray lost = s;
    lost.remove(4, 3);
    // A record whose data holds 0x02 (escaped on the wire) loses bytes: the
    // escaped 0x02 is data, never the start of the next frame.
    QByteArray stxInData = frame(bytes({'S', 0x02, 31, 0x07, 0xA1, 0x21, 0x00, 0x0E, 0x11, 0x80, 0x12, 0x34}));
    stxInData.remove(6, 4);
    const QByteArray tFrame = bytes({0x02, 't', 0x01, 0x02, 0x03, 0x02, 0x41, 0x42, 0x03});

    std::vector<Case> cases = {
        {"whole frame", {s}, {punchRecord()}},
        {"two frames in one chunk", {fi + fo}, {"FI", "FO"}},
        {"ETX still missing", {fi.left(3), fi.mid(3)}, {"FI"}},
        {"block ends right after STX", {"\x02", "FI\x03"}, {"FI"}},
        {"garbage before STX is dropped", {"\x55\xAA\x41" + fi}, {"FI"}},
        {"unknown command takes the rest", {"\x02Z12" + fi}, {"Z12" + fi}},
        {"ACK where a message begins", {"\x06" + fi}, {"\x06", "FI"}},
        {"ACK inside other bytes is skipped", {"\x41\x06" + fi}, {"FI"}},
        {"doubled STX opens one frame", {"\x02" + fi + fo}, {"FI", "FO"}},
        {"bytes lost: frame dropped, next one read", {lost + fi}, {"FI"}},
        {"escaped STX in a spoilt frame is data", {stxInData + fi}, {"FI"}},
        {"byte added: frame dropped, next one read", {"\x02" "FIX\x03" + fo}, {"FO"}},
        {"variable length by its fourth byte", {tFrame.left(4), tFrame.mid(4)}, {tFrame.mid(1, 7)}},
    };
    // The escaped record split at every byte, DLE pairs included.
    for (int at = 1; at < s.size(); ++at)
        cases.push_back({"split at " + std::to_string(at), {s.left(at), s.mid(at)}, {punchRecord()}});

    for (const Case &c : cases) {
        reader.Clear();
        read(c.chunks);
        EXPECT_EQ(messages(), hex(c.expected)) << c.name;
    }
}

// The reader cuts by the table it is given: a command the table does not
// know takes the rest of the bytes, one it knows ends at its length.
TEST_F(Framing, ReaderCutsByTheGivenLengthTable)
{
    const QByteArray s = frame(punchRecord());
    struct Table
    {
        const char *name;
        TSICommandLengths lengths;
        QList<QByteArray> expected;
    };
    TSICommandLengths own;
    own.Fixed = {{'S', 12}, {'F', 2}};
    const std::vector<Table> tables = {
        {"base driver's table", TAESTreiber::BaseCommandLengths(), {punchRecord() + "\x03" + frame("FI")}},
        {"reader driver's table", TSIV3LeseTreiber::ReaderCommandLengths(), {punchRecord(), "FI"}},
        {"a table of its own", own, {punchRecord(), "FI"}},
    };
    for (const Table &t : tables) {
        TSIFrameReader r(t.lengths, 1 << 20);
        r.Feed(s + frame("FI"));
        EXPECT_EQ(hex(r.Messages()), hex(t.expected)) << t.name;
    }
}

TEST_F(Framing, PartialFrameWaitsInTheLineBuffer)
{
    read({"\x55\x02" "F"});
    EXPECT_TRUE(reader.Messages().isEmpty());
    EXPECT_EQ(reader.LineBuffer(), QByteArray("\x02" "F"));
    read({"O\x03"});
    EXPECT_EQ(messages(), hex({"FO"}));
    EXPECT_TRUE(reader.LineBuffer().isEmpty());
}

TEST_F(Framing, DleDleIsOneLiteralDle)
{
    read({bytes({0x02, 'F', 0x10, 0x10, 0x03})});
    EXPECT_EQ(messages(), hex({bytes({'F', 0x10})}));
}

// More than a 9000-byte ring would hold arrives before it is processed:
// nothing is lost.
TEST_F(Framing, ManyFramesInOneBlockAreAllRead)
{
    QByteArray block;
    for (int i = 0; i < 2000; ++i) {
        QByteArray r = bytes({'T', 0x00, 31, 0x00, 0x30, 0x39, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
        r[8] = char(i & 0xFF);
        r[7] = char(i >> 8);
        block += frame(r);
    }
    ASSERT_GT(block.size(), 9000);
    feed({block});
    ASSERT_EQ(driver->PunchList.Count(), 2000);
    EXPECT_EQ(driver->PunchList.Items(1999).Time, 19990);
}

// Beyond the bound the bytes are dropped with a read error, and the link
// works on with the next frame.
TEST_F(Framing, BoundPassedGivesReadError)
{
    driver->BufferLimit = 64;
    driver->OwnerHandlesErrors = true;
    QSignalSpy errors(driver.get(), &TAESTreiber::WM_SIERROR);
    driver->ComPortReceiveData(QByteArray(40, 'x'));
    driver->ComPortReceiveData(QByteArray(40, 'y'));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(driver->LastError, 1u);
    EXPECT_EQ(errors.count(), 1);
    feed({frame(bytes({'T', 0x00, 31, 0x00, 0x30, 0x39, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00}))});
    ASSERT_EQ(driver->PunchList.Count(), 1);
    EXPECT_EQ(driver->PunchList.Items(0).Time, 100);
}

TEST_F(Framing, CardNotificationsWhileIdle)
{
    driver->OwnerHandlesErrors = true;
    QSignalSpy errors(driver.get(), &TAESTreiber::WM_SIERROR);

    // Card 6 announced with number 0: read error, no card.
    feed({frame(bytes({'f', 0, 0, 0, 0, 0, 0, 0}))});
    QCoreApplication::processEvents();
    EXPECT_EQ(driver->LastError, 1u);
    EXPECT_EQ(driver->CardType, 0);
    EXPECT_EQ(driver->CardNumber, -1);

    // 'F' with anything but I or O: command not recognised.
    feed({frame("FX")});
    QCoreApplication::processEvents();
    EXPECT_EQ(driver->LastError, 3u);
    EXPECT_EQ(errors.count(), 2);
}

TEST_F(Framing, ErrorTexts)
{
    struct Text
    {
        quint32 code;
        QByteArray data;
        QString text;
    };
    const std::vector<Text> cases = {
        {1, {}, "SI-Station : Lesefehler"},
        {2, {}, "SI-Station : Kommunikationsfehler"},
        {3, "FX", "SI-Station : Befehl unbekannt: FX"},
        {4, {}, "SI-Station nicht bereit"},
        {5, {}, "Für diese Funktion wird die neueste Version der SI-Stationen benötigt."},
        {9, {}, "SI-Station : Allgemeiner Fehler, Code: 9"},
    };
    for (const Text &c : cases)
        EXPECT_EQ(driver->ErrorText(c.code, c.data), c.text) << c.code;
}

TEST_F(Framing, CheckEchoOfModeAnswers)
{
    const QByteArray request = bytes({0x02, 'p', 'M', 0x03});
    EXPECT_TRUE(driver->CheckEcho(request, bytes({'p', 0x01, 'M'})));
    EXPECT_FALSE(driver->CheckEcho(request, bytes({'p', 0x01, 'S'})));
    EXPECT_FALSE(driver->CheckEcho(request, bytes({'q', 0x01, 'M'})));
    EXPECT_TRUE(driver->CheckEcho(request, bytes({'p', 0x01})));
    EXPECT_FALSE(driver->CheckEcho(request, QByteArray()));
}

TEST_F(Framing, ErrorWithoutOwnerHandlingGoesToTheUser)
{
    QSignalSpy told(driver.get(), &TAESTreiber::UserError);
    driver->ReportError(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.at(0).at(0).toString(), "SI-Station : Lesefehler");
    driver->SuppressErrors = true;
    driver->ReportError(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1);
}
} // namespace
